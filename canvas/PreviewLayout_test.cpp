// The preview's display scale and page layouts, without the control.
#include "canvas/PreviewLayout.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

// Pixels are blue, green, red. The picture's colour differs from both page colours, so each can be
// found by its exact value.
const cv::Vec3b kRed(0, 0, 255);
const cv::Vec3b kWhite(255, 255, 255);
const cv::Vec3b kPicture(10, 200, 30);

cv::Mat Solid(int w, int h, cv::Vec3b c = kPicture) { return cv::Mat(h, w, CV_8UC3, cv::Scalar(c[0], c[1], c[2])); }

// The bounding box of the pixels of colour c.
cv::Rect Where(const cv::Mat& m, cv::Vec3b c) {
    cv::Mat mask;
    // Equal lower and upper bounds match one exact colour. This works because resizing a solid
    // picture blends nothing in; without a match the box is empty.
    cv::inRange(m, cv::Scalar(c[0], c[1], c[2]), cv::Scalar(c[0], c[1], c[2]), mask);
    return cv::boundingRect(mask);
}

TEST(PreviewLayout, DisplayScaleOfTheLoadRules) {
    EXPECT_FLOAT_EQ(PreviewDisplayScale(4000, 3000, 400, 300, 0, false, 0, 0), 0.1f);
    EXPECT_FLOAT_EQ(PreviewDisplayScale(4000, 3000, 400, 300, 10, false, 0, 0), std::min(380.0f / 4000, 280.0f / 3000));
    EXPECT_FLOAT_EQ(PreviewDisplayScale(1000, 800, 500, 700, 0, true, 2480, 3508),
                    std::min(500.0f / 2480, 700.0f / 3508))
        << "page mode: by the page, not the picture";
    EXPECT_FLOAT_EQ(PreviewDisplayScale(1000, 800, 500, 700, 0, true, 0, 3508), 1.0f) << "no page size";
    // 20 - 2 * 10 leaves a width of 0, so the scale is 0.
    EXPECT_LE(PreviewDisplayScale(4000, 3000, 20, 300, 10, false, 0, 0), 0.0f) << "no room inside the margin";
}

TEST(PreviewLayout, PageFitModesAndAlignments) {
    PageLayout page;
    page.pageCx = page.pageCy = 1000;
    // 1000 page pixels at 0.5 make a canvas of 500 x 500.
    page.scale = 0.5f;
    page.pageColor = 0x000000FF;  // red
    const cv::Mat small = Solid(200, 100), big = Solid(1000, 500);
    // Traced on the 500 x 500 canvas: centring 200 gives (500 - 200) / 2 = 150, and bottom for 100
    // gives 400. The big picture shrinks by 0.5 to 500 x 250 and is centred at 125; the small one
    // enlarged by min(2.5, 5) is also 500 x 250, at 250 when aligned to the bottom.
    struct Case {
        const cv::Mat* scaled;
        int fit, h, v;
        cv::Rect where;
    } cases[] = {
        {&small, 1, 0, 0, {0, 0, 200, 100}},                                           // native size
        {&small, 1, 1, 2, {150, 400, 200, 100}},                                       // centred, bottom
        {&small, 1, 2, 1, {300, 200, 200, 100}}, {&small, 1, 7, 9, {0, 0, 200, 100}},  // other alignments: top-left
        {&big, 1, 1, 1, {0, 125, 500, 250}},                                           // shrunk to fit
        {&small, 2, 2, 2, {0, 250, 500, 250}},                                         // enlarged to fit
        {&small, 3, 2, 2, {0, 0, 500, 500}},                                           // stretched, no alignment
    };
    for (const Case& c : cases) {
        page.fitMode = c.fit;
        page.hAlign = c.h;
        page.vAlign = c.v;
        const cv::Mat view = LayoutPage(*c.scaled, *c.scaled, page);
        ASSERT_EQ(view.size(), cv::Size(500, 500));
        EXPECT_EQ(Where(view, kPicture), c.where) << "fit " << c.fit << " align " << c.h << "," << c.v;
        // Red is left exactly when the picture covers less than the whole page.
        EXPECT_EQ(Where(view, kRed).area() > 0, c.where.area() < 500 * 500) << "the page shows around it";
    }
    // Fit 0: the picture at its own size, the part of it on the page (a
    // centred one larger than the page shows its middle).
    page.fitMode = 0;
    // Aligned right, 200 wide starts at 500 - 200 = 300.
    page.hAlign = 2;
    page.vAlign = 0;
    EXPECT_EQ(Where(LayoutPage(small, small, page), kPicture), cv::Rect(300, 0, 200, 100)) << "fit 0: own size";
    cv::Mat wide = Solid(1000, 400);
    // Centred, columns 250 to 749 are shown, so the white quarter, columns 0 to 249, must vanish
    // completely.
    wide(cv::Rect(0, 0, 250, 400)).setTo(cv::Scalar(255, 255, 255));  // its left quarter
    page.hAlign = page.vAlign = 1;
    const cv::Mat cut = LayoutPage(wide, wide, page);
    EXPECT_EQ(Where(cut, kPicture), cv::Rect(0, 50, 500, 400)) << "fit 0: cut to the page";
    EXPECT_EQ(Where(cut, kWhite).area(), 0) << "its left quarter lies off the page";
    EXPECT_EQ(Where(LayoutPage(cv::Mat(), cv::Mat(), page), kRed), cv::Rect(0, 0, 500, 500))
        << "no picture: blank page";
    page.pageCx = 0;
    EXPECT_TRUE(LayoutPage(small, small, page).empty()) << "a page without area";
}

TEST(PreviewLayout, PrintPageIsWhiteAndCutsAnActualSizePicture) {
    PageLayout page;
    page.pageCx = 1000;
    page.pageCy = 2000;
    // Red on purpose: the printing page has to ignore this colour and stay white.
    page.pageColor = 0x000000FF;
    cv::Mat view;
    // Parent 300 x 400: scale min(0.3, 0.2) = 0.2, page 200 x 400.
    page.fitMode = 0;
    page.hAlign = 2;
    page.vAlign = 1;
    const cv::Mat source = Solid(2000, 500);  // 400 x 100 at the page scale: cut to 200 wide
    // The scaled picture is tiny and unlike the source in size, so the expected 200 x 100 shows
    // that mode 0 draws from the source. It is centred at (400 - 100) / 2 = 150.
    ASSERT_TRUE(LayoutPrintPage(Solid(20, 5), source, page, 300, 400, view));
    ASSERT_EQ(view.size(), cv::Size(200, 400));
    EXPECT_EQ(Where(view, kPicture), cv::Rect(0, 150, 200, 100));
    EXPECT_EQ(Where(view, kRed), cv::Rect()) << "never the page colour";
    EXPECT_EQ(view.at<cv::Vec3b>(0, 0), kWhite);
    page.fitMode = 1;
    page.hAlign = page.vAlign = 1;
    // Mode 1 draws the scaled picture and may enlarge it: min(200 / 100, 400 / 100) = 2 gives 200
    // x 200, centred at 100.
    ASSERT_TRUE(LayoutPrintPage(Solid(100, 100), source, page, 300, 400, view));
    EXPECT_EQ(Where(view, kPicture), cv::Rect(0, 100, 200, 200));
    page.fitMode = 2;
    ASSERT_TRUE(LayoutPrintPage(Solid(100, 100), source, page, 300, 400, view));
    EXPECT_EQ(Where(view, kPicture), cv::Rect(0, 0, 200, 400));
    page.fitMode = 3;
    // The second reference keeps the buffer alive, so an equal data pointer really means the view
    // was not replaced.
    cv::Mat kept = view;
    EXPECT_FALSE(LayoutPrintPage(Solid(100, 100), source, page, 300, 400, view)) << "other modes leave the view";
    EXPECT_EQ(view.data, kept.data);
    // Mode 1 is a valid one, so the refusal comes from the missing scaled picture alone; a source
    // does not make up for it.
    page.fitMode = 1;
    EXPECT_FALSE(LayoutPrintPage(cv::Mat(), source, page, 300, 400, view)) << "no scaled picture";
}

}  // namespace
