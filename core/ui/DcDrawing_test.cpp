/*
 * Checks stretching, the bordered painting, bitmap conversion, text measuring and the mapping mode
 * by painting on Surface objects and reading pixels back. Canvas and placement are first tested
 * alone with hand-computed values, then the full painting is compared with a reference composed of
 * simpler calls. Pixel triples are in blue, green, red order, while the colour arguments are
 * 0x00RRGGBB, so 0xFF0000 is expected as (0, 0, 255).
 */
#include "core/ui/DcDrawing.h"

#include "core/ui/CvvImage.h"
#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>

namespace {

using ui_test::Surface;

// The mask is flattened to one channel because countNonZero takes no more.
bool AllWhite(const cv::Mat& m) { return cv::countNonZero(cv::Mat(m != 255).reshape(1)) == 0; }

TEST(DcDrawing, StretchPadsOddRowsAndFillsTheRectangle) {
    DuiTest::EnsureApplication();
    // 101 columns of 3 bytes make 303, which is no multiple of 4; 100 columns make 300.
    EXPECT_TRUE(NeedsPaddedRows(cv::Mat(5, 101, CV_8UC3)));
    EXPECT_FALSE(NeedsPaddedRows(cv::Mat(5, 100, CV_8UC3)));
    EXPECT_TRUE(NeedsPaddedRows(cv::Mat(10, 10, CV_8UC1)(cv::Rect(0, 0, 8, 8))));  // a view has gaps
    for (int width : {100, 101}) {
        cv::Mat red(10, width, CV_8UC3, cv::Scalar(0, 0, 255));
        Surface s(120, 20);
        RECT r{5, 5, 5 + width, 15};
        StretchMatToDC(s.dc, red, &r);
        const cv::Mat px = s.Pixels();
        EXPECT_EQ(px.at<cv::Vec3b>(10, 5), cv::Vec3b(0, 0, 255)) << width;
        // The right edge is exclusive: the last painted column is 4 + width and the next one keeps
        // the surface's white. Wrong row padding would shift the colours, and red would no longer
        // read as pure red.
        EXPECT_EQ(px.at<cv::Vec3b>(10, 4 + width), cv::Vec3b(0, 0, 255)) << width;
        EXPECT_EQ(px.at<cv::Vec3b>(10, 5 + width), cv::Vec3b(255, 255, 255)) << width;
    }
    // A grey picture goes through the grey palette.
    Surface s(4, 4);
    RECT r{0, 0, 4, 4};
    StretchMatToDC(s.dc, cv::Mat(2, 2, CV_8UC1, cv::Scalar(77)), &r);
    EXPECT_EQ(s.Pixels().at<cv::Vec3b>(3, 3), cv::Vec3b(77, 77, 77));
    // An empty picture, a null context and a null rectangle must all be ignored without a crash.
    StretchMatToDC(s.dc, cv::Mat(), &r);
    StretchMatToDC(nullptr, cv::Mat(2, 2, CV_8UC1), &r);
    StretchMatToDC(s.dc, cv::Mat(2, 2, CV_8UC1), nullptr);
}

TEST(DcDrawing, ShadowBorderCanvasAndPlacement) {
    // No room: a 20 x 20 rectangle with frame + band = 10 draws nothing.
    DuiTest::EnsureApplication();
    Surface s(40, 40);
    const cv::Mat picture(30, 30, CV_8UC3, cv::Scalar(0, 0, 0));
    // Twice 4 + 6 is 20, which leaves no pixel of the rectangle. The picture is black, so any
    // stray painting would show on white.
    DrawMatWithShadowBorder(s.dc, picture, RECT{0, 0, 20, 20}, 4, 0x000000, 6, 0x808080, 1.0);
    EXPECT_TRUE(AllWhite(s.Pixels()));
    EXPECT_EQ(ShadowBorderPictureRect(RECT{0, 0, 20, 20}, 4, 6).right, 0);

    const RECT inner = ShadowBorderPictureRect(RECT{0, 0, 200, 100}, 2, 4);
    EXPECT_EQ(inner.right - inner.left, 176);  // s = min(188/200, 88/100) = 0.88
    EXPECT_EQ(inner.bottom - inner.top, 88);
    // The rest is split evenly: (200 - 176) / 2 = 12 and (100 - 88) / 2 = 6.
    EXPECT_EQ(inner.left, 12);
    EXPECT_EQ(inner.top, 6);

    // Frame 2, band 4 from dark blue to the canvas grey; the band's innermost
    // ring has the band colour, the frame line sits 2 from the picture.
    const cv::Mat canvas = ShadowBorderCanvas(cv::Size(20, 10), CV_8UC3, 2, 0xFF0000, 4, 0x000080, 1.0);
    // The border adds 2 + 4 on both sides: 20 + 12 = 32 and 10 + 12 = 22. Row 11 lies midway down,
    // clear of the rounded corners.
    ASSERT_EQ(canvas.size(), cv::Size(32, 22));
    EXPECT_EQ(canvas.at<cv::Vec3b>(11, 3), cv::Vec3b(128, 0, 0));       // ring 0, the band colour
    // Blue rises by 28 per ring, 128 + 84 = 212; the other two rise by 60, giving 180.
    EXPECT_EQ(canvas.at<cv::Vec3b>(11, 0), cv::Vec3b(212, 180, 180));   // ring 3: three steps towards grey
    EXPECT_EQ(canvas.at<cv::Vec3b>(11, 4), cv::Vec3b(0, 0, 255));       // the frame line (red)
    EXPECT_EQ(canvas.at<cv::Vec3b>(11, 5), cv::Vec3b(240, 240, 240));   // grey gap to the picture
    EXPECT_EQ(canvas.at<cv::Vec3b>(11, 16), cv::Vec3b(240, 240, 240));  // under the picture
    // Opacity blends the band with the plain canvas; outside 0..1 counts as 1.
    const cv::Mat faint = ShadowBorderCanvas(cv::Size(20, 10), CV_8UC3, 2, 0xFF0000, 4, 0x000080, 0.5);
    // Half of 128 plus half of 240 is 184; half of 0 plus half of 240 is 120.
    EXPECT_EQ(faint.at<cv::Vec3b>(11, 3), cv::Vec3b(184, 120, 120));
    const cv::Mat full = ShadowBorderCanvas(cv::Size(20, 10), CV_8UC3, 2, 0xFF0000, 4, 0x000080, 7.0);
    EXPECT_EQ(full.at<cv::Vec3b>(11, 3), cv::Vec3b(128, 0, 0));
    // A component beyond the canvas grey turns the following rings grey.
    const cv::Mat light = ShadowBorderCanvas(cv::Size(20, 10), CV_8UC3, 0, 0, 3, 0x0000FF, 1.0);
    EXPECT_EQ(light.at<cv::Vec3b>(8, 2), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(light.at<cv::Vec3b>(8, 1), cv::Vec3b(240, 240, 240));

    // Painted: canvas around, the picture inside its rectangle.
    Surface t(200, 100);
    DrawMatWithShadowBorder(t.dc, picture, RECT{0, 0, 200, 100}, 2, 0xFF0000, 4, 0x000080, 1.0);
    const cv::Mat px = t.Pixels();
    EXPECT_EQ(px.at<cv::Vec3b>(50, 100), cv::Vec3b(0, 0, 0));
    // The picture starts at 12 and the border is 6 wide, so the canvas starts at column 6 and ring
    // 0 lies at 6 + 3 = 9.
    EXPECT_EQ(px.at<cv::Vec3b>(50, 9), cv::Vec3b(128, 0, 0));
    EXPECT_EQ(px.at<cv::Vec3b>(50, 1), cv::Vec3b(255, 255, 255));  // outside the grown rectangle

    // The holder variant reports where the picture went.
    CvvImage img;
    img.CopyOf(picture, 1);
    RECT rect{0, 0, 200, 100};
    Surface u(200, 100);
    // The 0.3 has no effect in this variant. Its rectangle comes back as 12 to 12 + 176 = 188.
    DrawImageWithShadowBorder(u.dc, img, rect, 2, 0xFF0000, 4, 0x0000FF, 0.3);
    EXPECT_EQ(rect.left, 12);
    EXPECT_EQ(rect.right, 188);
    EXPECT_EQ(u.Pixels().at<cv::Vec3b>(50, 100), cv::Vec3b(0, 0, 0));
}

// Only the ring around the picture is painted from the canvas: the result
// equals painting the whole canvas and then the picture over it.
TEST(DcDrawing, ShadowBorderEqualsTheWholeCanvasUnderThePicture) {
    DuiTest::EnsureApplication();
    struct Case {
        int frame, band, type;
        RECT rect;
    };
    // The grey case has side strips of 137 rows, painted as bands of 64, 64 and 9, and starts away
    // from the origin. The four-channel case takes the whole-canvas path. The last one leaves a
    // picture of only 5 x 5.
    const Case cases[] = {{2, 4, CV_8UC3, {0, 0, 200, 100}},
                          {0, 10, CV_8UC1, {3, 5, 304, 162}},
                          {3, 0, CV_8UC3, {0, 0, 64, 64}},
                          {0, 10, CV_8UC4, {0, 0, 120, 90}},
                          {1, 1, CV_8UC3, {0, 0, 9, 9}}};
    for (const Case& c : cases) {
        cv::Mat picture(90, 150, c.type);
        // Random pixels make a misplaced or differently scaled picture show up.
        cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
        const RECT inner = ShadowBorderPictureRect(c.rect, c.frame, c.band);
        // With no room both sides would paint nothing and the comparison would prove nothing.
        ASSERT_GT(inner.right, inner.left);
        const RECT outer{inner.left - c.frame - c.band, inner.top - c.frame - c.band, inner.right + c.frame + c.band,
                         inner.bottom + c.frame + c.band};
        const cv::Mat canvas = ShadowBorderCanvas(cv::Size(inner.right - inner.left, inner.bottom - inner.top),
                                                  picture.type(), c.frame, 0xFF0000, c.band, 0x000080, 0.4);
        // Large enough for the biggest case rectangle, which ends at 304, 162.
        Surface expected(320, 170), drawn(320, 170), held(320, 170);
        StretchMatToDC(expected.dc, canvas, &outer);
        StretchMatToDC(expected.dc, picture, &inner);
        DrawMatWithShadowBorder(drawn.dc, picture, c.rect, c.frame, 0xFF0000, c.band, 0x000080, 0.4);
        const std::string what = std::to_string(c.frame) + "/" + std::to_string(c.band) + "/" + std::to_string(c.type);
        // The infinity norm is the largest difference in any channel, so 0 means identical
        // surfaces.
        EXPECT_EQ(cv::norm(drawn.Pixels(), expected.Pixels(), cv::NORM_INF), 0) << what;
        // The holder variant paints its canvas at full opacity.
        CvvImage image;
        image.CopyOf(picture, -1);
        // A copy, since the call writes the picture's place back into it and the cases are const.
        RECT rect = c.rect;
        DrawImageWithShadowBorder(held.dc, image, rect, c.frame, 0xFF0000, c.band, 0x000080, 0.4);
        Surface reference(320, 170);
        const cv::Mat opaque = ShadowBorderCanvas(cv::Size(inner.right - inner.left, inner.bottom - inner.top),
                                                  picture.type(), c.frame, 0xFF0000, c.band, 0x000080, 1.0);
        StretchMatToDC(reference.dc, opaque, &outer);
        RECT target = inner;
        // The reference draws through the holder too, so only the way the canvas is painted can
        // differ.
        image.DrawToHDC(reference.dc, &target);
        EXPECT_EQ(cv::norm(held.Pixels(), reference.Pixels(), cv::NORM_INF), 0) << what;
    }
}

TEST(DcDrawing, BitmapsTextAndMapping) {
    DuiTest::EnsureApplication();
    // Rows of 5 bytes need padding in the bitmap, so the row-by-row copy is exercised.
    cv::Mat grey(3, 5, CV_8UC1, cv::Scalar(9));
    HBITMAP b = IplImageToBitmap(&grey);
    ASSERT_NE(b, nullptr);
    BITMAP info;
    ASSERT_GT(GetObject(b, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 5);
    EXPECT_EQ(info.bmHeight, 3);
    EXPECT_EQ(info.bmBitsPixel, 8);
    EXPECT_EQ(static_cast<unsigned char*>(info.bmBits)[0], 9);
    DeleteObject(b);
    // Two channels and 16-bit depth have no matching bitmap format here and must give null.
    cv::Mat two(3, 3, CV_8UC2), deep(3, 3, CV_16UC3);
    EXPECT_EQ(IplImageToBitmap(&two), nullptr);
    EXPECT_EQ(IplImageToBitmap(&deep), nullptr);
    EXPECT_EQ(IplImageToBitmap(nullptr), nullptr);

    const int shortText = MeasureTextWidth(nullptr, "Colour", "Noto Sans CJK SC", 12);
    const int longText = MeasureTextWidth(nullptr, "Colour mode", "Noto Sans CJK SC", 12);
    EXPECT_GT(shortText, 20);
    EXPECT_GT(longText, shortText);
    // Bold may come out no wider than regular, so equality is allowed.
    EXPECT_GE(MeasureTextWidth(nullptr, "Colour", "Noto Sans CJK SC", 12, true), shortText);
    // Two characters of 12 pixels must measure more than one would; the empty face takes the
    // icon-title path.
    EXPECT_GT(MeasureTextWidth(nullptr, "彩色", "", 12), 12);
    EXPECT_EQ(MeasureTextWidth(nullptr, "", "", 12), 0);
    // Starting at -1 makes an output that was never written fail the checks.
    int w = -1, h = -1;
    Surface s(10, 10);
    MeasureTextExtent(s.dc, "abc", &w, &h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    MeasureTextExtent(s.dc, "abc", nullptr, nullptr);
    // Comes after the measuring because text extents are in logical units, which this mapping
    // changes.
    SetHiMetricMapping(s.dc, 2.0);
    EXPECT_EQ(GetMapMode(s.dc), MM_ISOTROPIC);
}

}  // namespace
