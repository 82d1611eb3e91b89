// The watermark preview without the control: box sizing and placement,
// tilt, keying, transparency, text sizes and wheel limits.
#include "canvas/WatermarkPreview.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

// Blue rises with x and green with y while red stays at 90, so a pixel compared with the view also
// tells roughly where it came from. The channel order is OpenCV's blue, green, red.
cv::Mat Gradient(int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 200 / w, y * 200 / h, 90);
    return m;
}

WatermarkParam PictureParam(int code, int transparency, int rotate = 0) {
    WatermarkParam p;
    p.nKind = 0;
    p.nPosition = code;
    p.nTransparency = transparency;
    p.nRotate = rotate;
    return p;
}

TEST(WatermarkPreview, BoxOfANewPictureAndPositionCodes) {
    EXPECT_EQ(SizeWatermarkBox(600, 400, 400, 100, 4), cv::Rect(150, 162, 300, 75));
    // Code 8 is the bottom-right cell: x = 600 - 300 and y = 400 - 75.
    EXPECT_EQ(SizeWatermarkBox(600, 400, 400, 100, 8), cv::Rect(300, 325, 300, 75));
    EXPECT_EQ(SizeWatermarkBox(600, 400, 400, 100, 9), cv::Rect(150, 162, 300, 75)) << "free: the centre";
    EXPECT_EQ(SizeWatermarkBox(600, 400, 100, 400, 0), cv::Rect(0, 0, 50, 200)) << "tall: by the height";
    EXPECT_EQ(SizeWatermarkBox(600, 400, 200, 200, 0).size(), cv::Size(300, 300)) << "square: by the width";
    // The given point (5, 5) must have no effect for grid codes. Code 2 is the top-right cell and
    // code 7 the middle of the bottom row, where x = (600 - 300) / 2 = 150.
    EXPECT_EQ(PlaceWatermarkBox(600, 400, 300, 75, 2, {5, 5}), cv::Point(300, 0));
    EXPECT_EQ(PlaceWatermarkBox(600, 400, 300, 75, 7, {5, 5}), cv::Point(150, 325));
    EXPECT_EQ(PlaceWatermarkBox(600, 400, 300, 75, 9, {5, 6}), cv::Point(5, 6));
    EXPECT_EQ(PlaceWatermarkBox(600, 400, 300, 75, 10, {5, 6}), cv::Point(0, 0)) << "unknown codes: top-left";
    EXPECT_EQ(PlaceWatermarkBox(600, 400, 300, 75, -1, {5, 6}), cv::Point(0, 0));
}

TEST(WatermarkPreview, TransparencyKeyingAndTilt) {
    const cv::Mat view = Gradient(600, 400);
    // The mark has exactly the size of the box below, so resizing does not blur the edge between
    // the white band and the red part.
    cv::Mat mark(75, 300, CV_8UC3, cv::Scalar(0, 0, 200));
    mark(cv::Rect(0, 0, 30, 75)) = cv::Scalar(255, 255, 255);  // a white band never shows
    const cv::Rect box(150, 162, 300, 75);
    const cv::Mat opaque = PreviewPictureWatermark(view, mark, PictureParam(9, 0), box, nullptr);
    // at() takes the row first, so this is x 300, y 200. The box spans x 150 to 449 and its white
    // band x 150 to 179, which puts this pixel in the red part and the next one, at x 160, in the
    // band.
    EXPECT_EQ(opaque.at<cv::Vec3b>(200, 300), cv::Vec3b(0, 0, 200));
    EXPECT_EQ(opaque.at<cv::Vec3b>(200, 160), view.at<cv::Vec3b>(200, 160)) << "near-white is transparent";
    EXPECT_EQ(cv::norm(PreviewPictureWatermark(view, mark, PictureParam(9, 100), box, nullptr), view, cv::NORM_INF), 0)
        << "100 % leaves the picture";
    const cv::Mat half = PreviewPictureWatermark(view, mark, PictureParam(9, 50), box, nullptr);
    const cv::Vec3b under = view.at<cv::Vec3b>(200, 300), got = half.at<cv::Vec3b>(200, 300);
    // Half transparency averages mark and picture. The mark has red 200 and no blue, so blue falls
    // to half of what lay under it. The tolerance of 1 allows for rounding.
    EXPECT_NEAR(got[2], (under[2] + 200) / 2.0, 1);
    EXPECT_NEAR(got[0], under[0] / 2.0, 1);

    // Tilted: a 309 x 309 square centred as code 4 places it; its white
    // corners vanish.
    const cv::Mat tilted = PreviewPictureWatermark(view, mark, PictureParam(4, 0, 1), box, nullptr);
    // The comparison yields one mask value per channel. The mask is reshaped to one row per pixel
    // with three columns, reduced to the largest of the three, and reshaped back to the picture's
    // rows, so a pixel counts as changed when any channel differs.
    cv::Mat changed;
    cv::compare(tilted, view, changed, cv::CMP_NE);
    cv::Mat any;
    cv::reduce(changed.reshape(1, changed.rows * changed.cols), any, 1, cv::REDUCE_MAX);
    const cv::Rect drawn = cv::boundingRect(any.reshape(1, tilted.rows));
    // 309 is the diagonal of 300 x 75, the root of 95625 cut to a whole number. The centred square
    // therefore starts at x 145 and y 45. The bounds are inequalities because the keyed corners
    // can leave the changed area smaller than the square.
    EXPECT_GE(drawn.x, (600 - 309) / 2);
    EXPECT_LE(drawn.br().x, (600 - 309) / 2 + 309);
    EXPECT_GE(drawn.y, (400 - 309) / 2);
    // Two pixels in from the square's corner: row 45 + 2 and column 145 + 2.
    EXPECT_EQ(tilted.at<cv::Vec3b>((400 - 309) / 2 + 2, (600 - 309) / 2 + 2), view.at<cv::Vec3b>(47, 147))
        << "the square's corner shows the picture";
    EXPECT_EQ(tilted.at<cv::Vec3b>(200, 300), cv::Vec3b(0, 0, 200)) << "the middle is the mark";
}

TEST(WatermarkPreview, BoxesOutsideClippedOrTakenFromTheRelativeBox) {
    const cv::Mat view = Gradient(600, 400);
    const cv::Mat mark(100, 100, CV_8UC3, cv::Scalar(0, 0, 200));
    // The box covers x 550 to 649 and y 350 to 449, so only its top-left quarter lies in the
    // picture. The last pixel of the picture, at (599, 399), belongs to that quarter.
    const cv::Mat clipped = PreviewPictureWatermark(view, mark, PictureParam(9, 0), {550, 350, 100, 100}, nullptr);
    EXPECT_EQ(clipped.at<cv::Vec3b>(399, 599), cv::Vec3b(0, 0, 200)) << "the part inside is drawn";
    EXPECT_EQ(clipped.size(), view.size());
    // On 600 x 400 these fractions give x 60, y 100, width 300 and height 200. The first check
    // below takes the top-left pixel of that box, the second a pixel that only the replaced box
    // would have covered.
    const RelativeWatermarkBox rel{0.1f, 0.25f, 0.5f, 0.5f};
    const cv::Mat fromRel = PreviewPictureWatermark(view, mark, PictureParam(9, 0), {550, 350, 100, 100}, &rel);
    EXPECT_EQ(fromRel.at<cv::Vec3b>(100, 60), cv::Vec3b(0, 0, 200));
    EXPECT_EQ(fromRel.at<cv::Vec3b>(399, 599), view.at<cv::Vec3b>(399, 599));
    EXPECT_EQ(
        cv::norm(PreviewPictureWatermark(view, mark, PictureParam(9, 0), {10, 10, 0, 50}, nullptr), view, cv::NORM_INF),
        0)
        << "a box without width draws nothing";
    EXPECT_EQ(cv::norm(PreviewPictureWatermark(view, cv::Mat(), PictureParam(9, 0), {10, 10, 50, 50}, nullptr), view,
                       cv::NORM_INF),
              0)
        << "no picture: the plain view";
    // Without a picture there is nothing to copy, so the result is empty rather than a plain view.
    EXPECT_TRUE(PreviewPictureWatermark(cv::Mat(), mark, PictureParam(9, 0), {0, 0, 5, 5}, nullptr).empty());
}

TEST(WatermarkPreview, TextSizesAndTheSuggestedSize) {
    // Three narrow characters are 3 units, so 600 * 1.5 / 3 = 300. The two wide ones in the next
    // check make 4 units, hence 225.
    EXPECT_EQ(PreviewTextHeight(600, "ABC", 0, 1), 300);
    EXPECT_EQ(PreviewTextHeight(600, "水印", 0, 1), 225) << "wide characters count twice";
    EXPECT_EQ(PreviewTextHeight(600, "ABC", 40, 0.5f), 20);
    EXPECT_EQ(PreviewTextHeight(600, "ABC", 1, 0.1f), 1) << "never below 1";
    EXPECT_EQ(PreviewTextHeight(600, "", 0, 1), 0) << "an empty text: nothing, no division";
    EXPECT_EQ(WatermarkFontSizeFor(600, 4), 112);
    // A count or a width of 0 returns before the division.
    EXPECT_EQ(WatermarkFontSizeFor(600, 0), 0);
    EXPECT_EQ(WatermarkFontSizeFor(0, 4), 0);
    // Bottom-right text uses 0.957 of the height, bottom-left 0.975.
    EXPECT_EQ(StraightTextOrigin(600, 400, 100, 40, 2, 2).y, static_cast<int>(400 * 0.957 - 40));
    // The bottom-left baseline is 390 - 40, against 382.8 - 40 for bottom-right.
    EXPECT_EQ(StraightTextOrigin(600, 400, 100, 40, 0, 2).y, static_cast<int>(400 * 0.975 - 40));
    WatermarkParam p;
    p.nKind = 1;
    // p keeps the text it was constructed with, which is empty, so the result has to equal the
    // view pixel for pixel.
    const cv::Mat view = Gradient(200, 100);
    EXPECT_EQ(cv::norm(PreviewTextWatermark(view, p, 1), view, cv::NORM_INF), 0) << "empty text";
}

TEST(WatermarkPreview, WheelStepsStopAtTheirLimits) {
    // The first step up is allowed because 1.1 * 200 = 220 is below 600 and 1.1 * 150 = 165 is
    // below 400.
    cv::Rect box(100, 100, 100, 50);
    int ups = 0;
    while (ZoomWatermarkBox(box, 600, 400, 0, true)) ++ups;
    EXPECT_GT(ups, 0);
    // This is the condition for growing, evaluated on the final box: the loop must have ended
    // because one more step would not fit.
    EXPECT_FALSE(600 > 1.1 * (box.x + box.width) && 400 > 1.1 * (box.y + box.height));
    EXPECT_GT(box.width, 100);
    int downs = 0;
    while (ZoomWatermarkBox(box, 600, 400, 0, false)) ++downs;
    EXPECT_GT(downs, 0);
    // One side at its limit, 30 across or 20 down, is enough to end the shrinking.
    EXPECT_TRUE(box.width <= 600 / 20 || box.height <= 400 / 20);
    EXPECT_EQ(box.tl(), cv::Point(100, 100)) << "a free box keeps its corner";
    // Tilted, the extent is the diagonal both ways.
    cv::Rect tilted(0, 0, 300, 300);  // diagonal 424
    // The refused step leaves the box at 300 x 300, so the next check starts from the same size.
    // Upright, 1.1 * 300 = 330 fits both ways and the step is taken.
    EXPECT_FALSE(ZoomWatermarkBox(tilted, 600, 400, 1, true)) << "1.1 x 424 passes 400";
    EXPECT_TRUE(ZoomWatermarkBox(tilted, 600, 400, 0, true));
}

}  // namespace
