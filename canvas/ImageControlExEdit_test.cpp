// The picture operations of the main view's editing.
#include "canvas/ImageControlEx.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

// Checks the picture operations as plain functions, with no view or window: rotation, the combined
// erode, contrast and sharpen adjustment, and cropping. A flat coloured page serves where only
// size and position count, and random noise where a filter must leave a trace, since a uniform
// page looks alike before and after it. Results are compared with exact sizes and pixels, or with
// the same step done directly in OpenCV.
cv::Mat Noise(int w, int h, int channels) {
    cv::Mat m(h, w, CV_8UC(channels));
    cv::randu(m, 0, 256);
    return m;
}

bool White(const cv::Vec3b& v) { return v[0] == 255 && v[1] == 255 && v[2] == 255; }

TEST(ViewEditing, FreeRotationSizesCornersAndTrueAngles) {
    const cv::Mat page(300, 400, CV_8UC3, cv::Scalar(10, 20, 30));
    struct Case {
        int angle, width, height;
    };
    // 135 turns by 135, not 45: same size as 45, but the picture upside down.
    for (const Case& c : {Case{30, 497, 460}, Case{0, 401, 301}, Case{-30, 497, 460}, Case{90, 301, 401},
                          Case{135, 495, 495}, Case{180, 401, 301}}) {
        const cv::Mat r = RotatePicture(page, c.angle);
        // The sizes are the integer part of the turned bounding box plus one: at 30 degrees 400
        // cos 30 + 300 sin 30 = 496.4 gives 497, and an unturned 400 x 300 page gives 401 x 301.
        EXPECT_EQ(r.cols, c.width) << c.angle;
        EXPECT_EQ(r.rows, c.height) << c.angle;
        EXPECT_EQ(RotatedSize(400, 300, c.angle), CImageSize(c.width, c.height)) << c.angle;
    }
    const cv::Mat r30 = RotatePicture(page, 30);
    for (cv::Point p : {cv::Point(0, 0), cv::Point(496, 0), cv::Point(0, 459), cv::Point(496, 459)})
        EXPECT_TRUE(White(r30.at<cv::Vec3b>(p))) << p;
    EXPECT_EQ(r30.at<cv::Vec3b>(230, 248), cv::Vec3b(10, 20, 30));

    // 135 and 45 differ: a marked corner ends on opposite sides.
    cv::Mat marked = page.clone();
    marked(cv::Rect(0, 0, 60, 60)).setTo(cv::Scalar(0, 0, 255));
    // Centroid of the red patch. The colour range is wide because interpolation mixes the patch's
    // rim with the page and the white surround.
    auto redCentre = [](const cv::Mat& m) {
        cv::Mat mask;
        cv::inRange(m, cv::Scalar(0, 0, 200), cv::Scalar(60, 60, 255), mask);
        const cv::Moments mo = cv::moments(mask, true);
        return cv::Point2d(mo.m10 / mo.m00, mo.m01 / mo.m00);
    };
    const cv::Point2d at45 = redCentre(RotatePicture(marked, 45)), at135 = redCentre(RotatePicture(marked, 135));
    // The two turned pages are both 495 x 495, so only the patch's place tells the angles apart;
    // 248 is about half a side.
    EXPECT_LT(at45.y, 100) << "45 brings the top-left corner near the top middle";
    EXPECT_NEAR(at45.x, 248, 60);
    EXPECT_GT(at135.x, 400) << "135 brings it to the right edge";
    EXPECT_NEAR(at135.y, 248, 60);
}

TEST(ViewEditing, AdjustmentOrdersAndNeutralValues) {
    const cv::Mat colour = Noise(60, 40, 3);
    const cv::Mat grey = Noise(60, 40, 1);
    cv::Mat greyAsColour;
    cv::cvtColor(grey, greyAsColour, cv::COLOR_GRAY2BGR);
    // 0, 100 and 0 are the neutral erosion, contrast and sharpening, so the pixels must pass
    // through unchanged.
    EXPECT_EQ(cv::norm(AdjustPicture(colour, 0, 100, 0, 1), colour, cv::NORM_INF), 0);
    const cv::Mat neutral = AdjustPicture(grey, 0, 100, 0, 1);
    ASSERT_EQ(neutral.channels(), 3);
    EXPECT_EQ(cv::norm(neutral, greyAsColour, cv::NORM_INF), 0);
    // These settings give a picture with order 3, so the empty result comes from the order number
    // alone.
    EXPECT_TRUE(AdjustPicture(colour, 2, 120, 40, 4).empty());
    EXPECT_TRUE(AdjustPicture(colour, 2, 120, 40, 0).empty());

    // Order 3: erode 3 x 3, contrast +20 %, then unsharp 0.4.
    cv::Mat expected;
    cv::erode(colour, expected, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    expected.convertTo(expected, -1, 1.2, 0);
    cv::Mat blurred;
    cv::GaussianBlur(expected, blurred, cv::Size(0, 0), 3);
    const cv::Mat got = AdjustPicture(colour, 2, 120, 40, 3);
    const cv::Mat order1 = AdjustPicture(colour, 2, 120, 40, 1);
    ASSERT_EQ(got.size(), colour.size());
    EXPECT_GT(cv::norm(got, order1, cv::NORM_L1), 0) << "the order matters";
    cv::Mat eroded;
    cv::erode(colour, eroded, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    // With neutral contrast and sharpening only the morphology remains. The kernel side is the
    // amount's absolute value plus one: 2 erodes with 3 x 3, -3 dilates with 4 x 4.
    EXPECT_EQ(cv::norm(AdjustPicture(colour, 2, 100, 0, 3), eroded, cv::NORM_INF), 0);
    cv::Mat dilated;
    cv::dilate(colour, dilated, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(4, 4)));
    EXPECT_EQ(cv::norm(AdjustPicture(colour, -3, 100, 0, 2), dilated, cv::NORM_INF), 0);
    // The original is never written.
    const cv::Mat before = colour.clone();
    // The result is dropped on purpose: cv::Mat copies share pixels, so work done in place would
    // show in colour despite the const.
    AdjustPicture(colour, 3, 150, 80, 1);
    EXPECT_EQ(cv::norm(before, colour, cv::NORM_INF), 0);
}

TEST(ViewEditing, CropKeepsOrCutsTheFrame) {
    const cv::Mat page(800, 1000, CV_8UC3, cv::Scalar(1, 2, 3));
    const cv::Mat kept = CropPicture(page, cv::Rect(200, 100, 300, 400), true);
    ASSERT_EQ(kept.size(), page.size());
    EXPECT_TRUE(White(kept.at<cv::Vec3b>(50, 50)));
    EXPECT_TRUE(White(kept.at<cv::Vec3b>(799, 999)));
    // Column 300, row 300 lies inside the crop, which spans columns 200-499 and rows 100-499.
    EXPECT_EQ(kept.at<cv::Vec3b>(300, 300), cv::Vec3b(1, 2, 3));
    const cv::Mat cut = CropPicture(page, cv::Rect(200, 100, 300, 400), false);
    EXPECT_EQ(cut.size(), cv::Size(300, 400));
    // A rectangle wholly beside the page, or one without width, yields an empty picture in either
    // mode.
    EXPECT_TRUE(CropPicture(page, cv::Rect(2000, 100, 30, 40), false).empty());
    EXPECT_TRUE(CropPicture(page, cv::Rect(10, 10, 0, 40), true).empty());
}

}  // namespace
