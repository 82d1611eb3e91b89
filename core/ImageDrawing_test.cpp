/*
 * Checks line styles, distances, brightness and contrast, sharpening, morphology, rotation,
 * flipping and text drawing on small synthetic pictures. The tests draw on black or evenly filled
 * pictures and read back single pixels or counts, so expected values can be worked out by hand.
 * Unsharp masking is also compared pixel for pixel with a plain reference computation, over
 * several strengths, pixel types and target buffers. Multi-channel pictures are reshaped to one
 * channel before counting, because cv::countNonZero accepts only single-channel input.
 */
#include "core/ImageDrawing.h"
#include "core/TextToMat.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// Takes width before height, while the cv::Mat constructor wants rows first, hence the swapped
// arguments.
cv::Mat Black(int w, int h, int type = CV_8UC3) { return cv::Mat(h, w, type, cv::Scalar::all(0)); }

// Columns (x) of a one-row scan at y that are lit.
std::vector<int> LitColumns(const cv::Mat& m, int y) {
    // Index 2 is red in OpenCV's BGR order. The element type is fixed to Vec3b, so the picture
    // must be CV_8UC3.
    std::vector<int> xs;
    for (int x = 0; x < m.cols; ++x)
        if (m.at<cv::Vec3b>(y, x)[2] > 0) xs.push_back(x);
    return xs;
}

TEST(ImageDrawing, DottedAndDashedLines) {
    const cv::Scalar red(0, 0, 255);
    // Length 20, thickness 2: dots (radius 2) at 0, 6, 12 and 18.
    cv::Mat dots = Black(40, 10);
    DrawStyledLine(dots, {5, 5}, {25, 5}, red, 2, kLineDotted);
    // The dots cover 3 to 7, 9 to 13, 15 to 19 and 21 to 25, which leaves the single columns 8, 14
    // and 20 dark.
    for (int cx : {5, 11, 17, 23}) EXPECT_GT(dots.at<cv::Vec3b>(5, cx)[2], 0) << cx;
    for (int gap : {8, 14, 20, 26}) EXPECT_EQ(dots.at<cv::Vec3b>(5, gap)[2], 0) << gap;
    // A vertical dotted line moves along y towards the end point.
    cv::Mat up = Black(10, 40);
    DrawStyledLine(up, {5, 30}, {5, 10}, red, 2, kLineDotted);
    EXPECT_GT(up.at<cv::Vec3b>(30, 5)[2], 0);
    EXPECT_GT(up.at<cv::Vec3b>(24, 5)[2], 0);
    // y = 36 would be lit if the dots stepped towards larger y instead of towards the end point at
    // 10.
    EXPECT_EQ(up.at<cv::Vec3b>(36, 5)[2], 0);

    cv::Mat shortDash = Black(40, 10);
    DrawStyledLine(shortDash, {5, 5}, {14, 5}, red, 1, kLineDashed);
    // A dashed line of length 9 leaves no mark at all: it is not shortened to a partial dash.
    EXPECT_EQ(cv::countNonZero(shortDash.reshape(1)), 0);
    cv::Mat dashes = Black(40, 10);
    DrawStyledLine(dashes, {5, 5}, {30, 5}, red, 1, kLineDashed);
    // Dashes run from 5 to 10 and from 15 to 20, a period of 10. The line ends at 30, yet nothing
    // is lit from 25 on, where a third dash would begin.
    EXPECT_EQ(LitColumns(dashes, 5), (std::vector<int>{5, 6, 7, 8, 9, 10, 15, 16, 17, 18, 19, 20}));

    // A thickness below 1 draws nothing in any style (and never divides by it).
    for (int style : {kLineSolid, kLineDotted, kLineDashed}) {
        cv::Mat m = Black(40, 10);
        DrawStyledLine(m, {5, 5}, {30, 5}, red, 0, style);
        DrawStyledLine(m, {5, 5}, {30, 5}, red, -3, style);
        EXPECT_EQ(cv::countNonZero(m.reshape(1)), 0) << style;
    }
    cv::Mat solid = Black(40, 10);
    DrawStyledLine(solid, {5, 5}, {30, 5}, red, 1, kLineSolid);
    EXPECT_GT(solid.at<cv::Vec3b>(5, 20)[2], 200);
}

TEST(ImageDrawing, Distances) {
    EXPECT_FLOAT_EQ(GetDistance(0, 0, 3, 4), 5.0f);
    EXPECT_FLOAT_EQ(GetDistanceF(1, 1, 4, 5), 5.0f);
    EXPECT_FLOAT_EQ(GetPointToLineDistance({0, 5}, {-10, 0}, {10, 0}), 5.0f);
    // Two equal end points give no line direction. The result is then not finite, so a caller has
    // to test for that before using it.
    EXPECT_FALSE(std::isfinite(GetPointToLineDistance({0, 5}, {1, 1}, {1, 1})));
}

TEST(ImageDrawing, BrightnessContrastSharpenAndMorphology) {
    cv::Mat p(4, 4, CV_8UC1, cv::Scalar(100));
    // Copying a cv::Mat header shares the pixels, so this second header shows whether the
    // adjustment writes into the shared buffer or gives p a new one.
    cv::Mat old = p;
    // Contrast is a percentage applied before the brightness offset: 100 * 1.5 + 10 = 160. The
    // other order would give 165.
    EXPECT_EQ(AdjustBrightnessContrast(p, 10, 150), 0);
    EXPECT_EQ(p.at<unsigned char>(0, 0), 160);
    EXPECT_EQ(old.at<unsigned char>(0, 0), 100);  // the old buffer is not written
    AdjustBrightnessContrast(p, 200, 100);
    // 160 + 200 = 360 saturates at 255 instead of wrapping round.
    EXPECT_EQ(p.at<unsigned char>(0, 0), 255);

    cv::Mat flat(20, 20, CV_8UC3, cv::Scalar(30, 60, 90)), sharp;
    UnsharpMask(flat, sharp, 150);
    EXPECT_EQ(cv::countNonZero(cv::Mat(sharp != flat).reshape(1)), 0);
    cv::Mat edge = Black(20, 20, CV_8UC1);
    edge(cv::Rect(10, 0, 10, 20)) = 200;
    UnsharpMask(edge, sharp, 100);
    // On the dark side twice the source minus the blur is negative, which clamps to 0.
    EXPECT_LT(sharp.at<unsigned char>(10, 9), 1);
    EXPECT_EQ(sharp.at<unsigned char>(10, 11), 255);  // overshoot, saturated
    // A smaller sigma keeps the halo close to the edge.
    cv::Mat narrow;
    UnsharpMask(edge, narrow, 100, 0.6);
    // Column 14 is five columns from the last dark one, beyond the reach of the narrow blur, so it
    // stays at exactly 200.
    EXPECT_EQ(narrow.at<unsigned char>(10, 14), 200);
    EXPECT_GT(narrow.at<unsigned char>(10, 10), 200);
    EXPECT_GT(sharp.at<unsigned char>(10, 14), 200) << "sigma 3 reaches 4 pixels off";

    cv::Mat dot = Black(9, 9, CV_8UC1);
    dot.at<unsigned char>(4, 4) = 255;
    cv::Mat grown, shrunk, again;
    // The sign selects the operation: a negative size dilates and a positive one erodes. One pixel
    // grows to 3 x 3 = 9, and eroding by the same size brings back 1.
    DilateOrErode(dot, grown, -3);
    EXPECT_EQ(cv::countNonZero(grown), 9);
    DilateOrErode(grown, shrunk, 3);
    EXPECT_EQ(cv::countNonZero(shrunk), 1);
    DilateOrErode(dot, again, -3);
    EXPECT_EQ(cv::countNonZero(again != grown), 0);
    DilateOrErode(dot, again, 0);  // an empty kernel counts as 3 x 3
    EXPECT_EQ(cv::countNonZero(again), 9);
}

// Unsharp masking as written out: blur, weighted sum, and the source kept
// where it differs from the blur by less than 1.
cv::Mat ReferenceUnsharp(const cv::Mat& source, int amount, double sigma) {
    const double a = amount / 100.0;
    cv::Mat blurred, sharpened, diff;
    // The empty size makes OpenCV derive the kernel size from sigma.
    cv::GaussianBlur(source, blurred, cv::Size(), sigma, sigma);
    cv::addWeighted(source, 1 + a, blurred, -a, 0, sharpened);
    cv::absdiff(source, blurred, diff);
    // The mask has one entry per channel, so each channel is kept or sharpened on its own. For
    // 8-bit pixels a difference below 1 means equal; for float pixels it also covers fractions.
    source.copyTo(sharpened, diff < 1);
    return sharpened;
}

TEST(ImageDrawing, UnsharpMaskGivesTheWrittenOutResultWhateverTheTarget) {
    // The fixed seed gives the same noise on every run, so a mismatch can be reproduced.
    cv::RNG rng(7);
    for (int type : {CV_8UC3, CV_8UC1}) {
        // Noise over flat areas and hard edges: many pixels equal their blur.
        cv::Mat source(61, 83, type, cv::Scalar::all(128));
        cv::Mat noise(source.size(), type);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
        noise(cv::Rect(0, 0, 40, 61)).copyTo(source(cv::Rect(0, 0, 40, 61)));
        source(cv::Rect(50, 10, 20, 30)).setTo(cv::Scalar::all(255));
        // Negative amounts soften: -40 weighs the source by 0.6 and the blur by 0.4.
        for (int amount : {-400, -40, 40, 80, 150, 400, 1000})
            for (double sigma : {3.0, 0.75}) {
                const cv::Mat expected = ReferenceUnsharp(source, amount, sigma);
                // The reused target is filled with 9 so that pixels left unwritten would show. The
                // in-place case fails if the source is overwritten while it is still needed.
                cv::Mat fresh, reused(source.size(), type, cv::Scalar::all(9)), same = source.clone();
                UnsharpMask(source, fresh, amount, sigma);
                UnsharpMask(source, reused, amount, sigma);
                UnsharpMask(same, same, amount, sigma);
                EXPECT_EQ(cv::norm(fresh, expected, cv::NORM_INF), 0) << type << " " << amount << " " << sigma;
                EXPECT_EQ(cv::norm(reused, expected, cv::NORM_INF), 0) << "a target buffer of the right size";
                EXPECT_EQ(cv::norm(same, expected, cv::NORM_INF), 0) << "the source as its own target";
            }
    }
    // Other depths keep the pixels close to their blur by a pass of their own.
    cv::Mat wide(20, 20, CV_32FC1);
    // Values from 0 up to 2 give fractional differences from the blur, which 8-bit pictures cannot
    // have, so the threshold of 1 is tested properly here.
    rng.fill(wide, cv::RNG::UNIFORM, 0.0, 2.0);
    cv::Mat sharp;
    UnsharpMask(wide, sharp, 100);
    EXPECT_EQ(cv::norm(sharp, ReferenceUnsharp(wide, 100, 3), cv::NORM_INF), 0);
}

TEST(ImageDrawing, RotateAndFlip) {
    cv::Mat src = Black(40, 20);
    cv::Mat dst;
    RotateMatByAngle(src, dst, 90, true);
    // 44 is the diagonal of 40 x 20, about 44.7, cut to a whole number: the grown target is sized
    // by the diagonal, not by the angle.
    EXPECT_EQ(dst.size(), cv::Size(44, 44));
    cv::Mat grey;
    cv::cvtColor(dst, grey, cv::COLOR_BGR2GRAY);
    // The source is black and the uncovered area light, so dark pixels count the source: 40 * 20 =
    // 800, with a margin for blended edges.
    EXPECT_NEAR(cv::countNonZero(grey < 128), 800, 60);  // every source pixel kept
    RotateMatByAngle(src, dst, 90, false);
    EXPECT_EQ(dst.size(), src.size());
    cv::cvtColor(dst, grey, cv::COLOR_BGR2GRAY);
    // Turned upright, the picture is 20 wide and 40 high. Only 20 x 20 = 400 of its pixels fit
    // into the 40 x 20 target.
    EXPECT_LT(cv::countNonZero(grey < 128), 500);  // the corners are cut
    // An empty source leaves the target as it was.
    cv::Mat keep(3, 3, CV_8UC1, cv::Scalar(7));
    RotateMatByAngle(cv::Mat(), keep, 45, true);
    RotateMatByAngle(cv::Mat(), keep, 45, false);
    EXPECT_EQ(keep.at<unsigned char>(1, 1), 7);

    cv::Mat f = (cv::Mat_<unsigned char>(1, 3) << 1, 2, 3);
    // Success returns the pointer passed in, and a null or empty picture returns null. Flip code 1
    // mirrors left to right: 1, 2, 3 becomes 3, 2, 1.
    EXPECT_EQ(FlipImageInPlace(&f, 1), &f);
    EXPECT_EQ(f.at<unsigned char>(0, 0), 3);
    cv::Mat none;
    EXPECT_EQ(FlipImageInPlace(&none, 1), nullptr);
    EXPECT_EQ(FlipImageInPlace(nullptr, 0), nullptr);
}

TEST(ImageDrawing, TextIsClippedAtThePictureEdges) {
    cv::Mat whole = Black(200, 60);
    PutTextToMat(whole, "Hi", 10, 5, cv::Scalar(255, 255, 255), 40, "Noto Sans", false, false, 1.0);
    cv::Mat shifted = Black(200, 60);
    PutTextToMat(shifted, "Hi", -10, 5, cv::Scalar(255, 255, 255), 40, "Noto Sans", false, false, 1.0);
    // Without this check, two pictures with no text at all would also compare equal below.
    ASSERT_GT(cv::countNonZero(whole.reshape(1)), 0);
    // The same text 20 pixels further left: its first 10 columns are cut off.
    const cv::Mat a = whole(cv::Rect(20, 0, 100, 60)), b = shifted(cv::Rect(0, 0, 100, 60));
    EXPECT_EQ(cv::countNonZero(cv::Mat(a != b).reshape(1)), 0);
    cv::Mat beyond = Black(50, 50);
    // x = 50 is the first column outside a picture 50 wide, so the call must succeed and draw
    // nothing.
    PutTextToMat(beyond, "Hi", 50, 0, cv::Scalar(255, 255, 255), 20, "", false, false, 1.0);
    EXPECT_EQ(cv::countNonZero(beyond.reshape(1)), 0);
    cv::Mat empty;
    EXPECT_THROW(PutTextToMat(empty, "x", 0, 0, cv::Scalar(), 10, "", false, false, 1), cv::Exception);
    cv::Mat four(10, 10, CV_8UC4);
    EXPECT_THROW(PutTextToMat(four, "x", 0, 0, cv::Scalar(), 10, "", false, false, 1), cv::Exception);
}

}  // namespace
