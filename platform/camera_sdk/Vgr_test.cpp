/*
 * Runs the renderer's C functions against a window surface held in memory and checks the pixels
 * that arrive there. The parameterised tests go through the VGR_ and the GDI_ functions alike:
 * they start a handle on the surface's window, render a synthetic picture and compare the captured
 * frame with an OpenCV drawing or with single pixels. A handle has to be started before it
 * renders, and the picture's cv::Mat has to outlive the call because VGR_PICTURE merely points at
 * its pixels. The remaining tests cover the version and font queries and the rectangle arithmetic
 * without rendering.
 */
#include "platform/camera_sdk/LibVGR.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinSurface.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <mutex>

namespace {

// A window surface that keeps the last picture handed to it.
class Surface {
public:
    Surface(int w, int h) {
        window_ = RegisterWindowHandle(nullptr);
        SetWindowSurfaceSize(window_, w, h);
        RegisterWindowSurface(window_, [this](const SurfaceFrame& f) {
            std::lock_guard g(lock_);
            // The cv::Mat here is just a header over the renderer's memory; copyTo gives last_
            // pixels of its own, which stay valid after the next frame or the renderer's deletion.
            cv::Mat(f.height, f.width, CV_8UC4, const_cast<void*>(f.pixels), static_cast<std::size_t>(f.stride))
                .copyTo(last_);
            ++count_;
        });
    }
    ~Surface() {
        // The callback captures this, so it is taken off the window before the members it writes
        // to are destroyed.
        RegisterWindowSurface(window_, nullptr);
        UnregisterWindowHandle(window_);
    }
    HWND Window() const { return window_; }
    cv::Mat Last() {
        std::lock_guard g(lock_);
        // A clone is needed because copyTo reuses the memory of last_ for a frame of equal size; a
        // shared cv::Mat would change under the test at the next Render.
        return last_.clone();
    }
    int Count() {
        std::lock_guard g(lock_);
        return count_;
    }

private:
    HWND window_;
    std::mutex lock_;
    cv::Mat last_;
    int count_ = 0;
};

// Picture of four solid quadrants: blue, green / red, white.
cv::Mat Quadrants(int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    // The right and bottom parts take the remainder, so odd sizes are covered too: a width of 5
    // splits into 2 and 3.
    m(cv::Rect(0, 0, w / 2, h / 2)).setTo(cv::Scalar(255, 0, 0));
    m(cv::Rect(w / 2, 0, w - w / 2, h / 2)).setTo(cv::Scalar(0, 255, 0));
    m(cv::Rect(0, h / 2, w / 2, h - h / 2)).setTo(cv::Scalar(0, 0, 255));
    m(cv::Rect(w / 2, h / 2, w - w / 2, h - h / 2)).setTo(cv::Scalar(255, 255, 255));
    return m;
}

// The third value is the picture's size in bytes: 640 x 480 at three bytes a pixel gives 1920 *
// 480 = 921600. The result borrows m.data, so m must stay alive and keep its memory while it is
// used.
VGR_PICTURE PictureOf(cv::Mat& m) {
    return VGR_PICTURE{0, 0, static_cast<std::int32_t>(m.step * m.rows), 0, m.cols, m.rows, 0, m.data};
}

// Share of pixels that differ by more than 40 in any channel.
double Mismatch(const cv::Mat& bgra, const cv::Mat& bgrReference) {
    cv::Mat bgr, diff;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    cv::absdiff(bgr, bgrReference, diff);
    cv::Mat grey;
    cv::transform(diff, grey, cv::Matx13f(1, 1, 1));
    cv::Mat channels[3];
    cv::split(diff, channels);
    // The comparisons give masks of 0 or 255, so a pixel that is off in several channels still
    // counts once. The limit of 40 lets small rounding and smoothing differences pass.
    cv::Mat bad = (channels[0] > 40) | (channels[1] > 40) | (channels[2] > 40);
    return cv::countNonZero(bad) / static_cast<double>(bad.total());
}

// The parameter picks the function family: true calls the GDI_ functions, false the VGR_ ones. The
// same expectations hold for both.
class VgrTest : public ::testing::TestWithParam<bool> {
protected:
    void* Create() { return GetParam() ? GDI_Create() : VGR_Create(); }
    // The 640 x 480 given here differs from the surfaces used below; the frames are expected in
    // the surface's size.
    int Startup(void* r, HWND w) { return GetParam() ? GDI_Startup(r, 640, 480, w) : VGR_Startup(r, 3, 640, 480, w); }
    int Render(void* r, void* t1, void* t2, int px, int py, int n, const VGR_ITEM* items, int mode, int angle, int zoom,
               VGR_PICTURE* p) {
        return GetParam() ? GDI_Render(r, t1, t2, px, py, n, items, mode, angle, zoom, p)
                          : VGR_Render(r, t1, t2, px, py, n, items, mode, angle, zoom, p);
    }
    void Delete(void* r) { GetParam() ? GDI_Delete(r) : VGR_Delete(r); }
};

TEST_P(VgrTest, QuadOverlayMatchesAReferenceDrawing) {
    Surface surface(320, 240);
    void* r = Create();
    cv::Mat picture = Quadrants(640, 480);
    VGR_PICTURE p = PictureOf(picture);
    EXPECT_EQ(Render(r, nullptr, nullptr, 0, 0, 0, nullptr, 0, 0, 100, &p), VGR_ERR_STATE);
    ASSERT_EQ(Startup(r, surface.Window()), VGR_OK);
    // Corners are fractions of the picture, clockwise from the top left. On the 320 x 240 surface
    // 0.25 becomes x = 80 or y = 60 and 0.75 becomes x = 240 or y = 180, the points of the
    // reference outline below.
    const VGR_ITEM item{0, 0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f};
    ASSERT_EQ(Render(r, nullptr, nullptr, 0, 0, 1, &item, VGR_OVERLAY_QUADS, 0, 100, &p), VGR_OK);
    ASSERT_EQ(surface.Count(), 1);
    const cv::Mat shown = surface.Last();
    ASSERT_EQ(shown.size(), cv::Size(320, 240));

    cv::Mat reference = Quadrants(320, 240);
    const std::vector<cv::Point> quad = {{80, 60}, {240, 60}, {240, 180}, {80, 180}};
    cv::polylines(reference, quad, true, cv::Scalar(0, 255, 0), 2, cv::LINE_8);
    // One per cent of 320 x 240 is 768 pixels, room for slight differences along the quadrant
    // borders and the outline.
    EXPECT_LT(Mismatch(shown, reference), 0.01);
    // the outline is really there: a pixel on its left edge inside the blue quadrant is green
    EXPECT_EQ(shown.at<cv::Vec4b>(100, 80), cv::Vec4b(0, 255, 0, 255));
    Delete(r);
}

TEST_P(VgrTest, RotationZoomAndPanPlaceThePicture) {
    Surface surface(400, 300);
    void* r = Create();
    ASSERT_EQ(Startup(r, surface.Window()), VGR_OK);
    cv::Mat picture = Quadrants(640, 480);
    VGR_PICTURE p = PictureOf(picture);
    // 90 degrees at zoom 75: the turned picture is 225 wide, 300 high, centred.
    ASSERT_EQ(Render(r, nullptr, nullptr, 0, 0, 0, nullptr, 0, 90, 75, &p), VGR_OK);
    cv::Mat shown = surface.Last();
    cv::Mat reference(300, 400, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::Mat turned;
    cv::rotate(picture, turned, cv::ROTATE_90_CLOCKWISE);
    // At zoom 75 the view of 400 x 300 shrinks to 300 x 225 and the turn swaps the sides. The left
    // edge is at (400 - 225) / 2 = 87.5, taken as 87; the half pixel is part of what the 2 per
    // cent allow for.
    cv::resize(turned, reference(cv::Rect(87, 0, 225, 300)), cv::Size(225, 300), 0, 0, cv::INTER_NEAREST);
    EXPECT_LT(Mismatch(shown, reference), 0.02);
    // zoom 200 moved right by 100: the centre shows the picture's point left of its middle
    ASSERT_EQ(Render(r, nullptr, nullptr, 100, 0, 0, nullptr, 0, 0, 200, &p), VGR_OK);
    shown = surface.Last();
    // at takes the row first. The picture is 800 x 600 here with its corner at (200 - 400 + 100,
    // 150 - 300) = (-100, -150), so column 200 and row 75 show the point 300 / 800 = 0.375 across
    // and 225 / 600 = 0.375 down. Row 225 lies at 375 / 600 = 0.625, in the lower half.
    EXPECT_EQ(shown.at<cv::Vec4b>(75, 200), cv::Vec4b(255, 0, 0, 255));   // blue: top-left quadrant
    EXPECT_EQ(shown.at<cv::Vec4b>(225, 200), cv::Vec4b(0, 0, 255, 255));  // red: bottom-left
    Delete(r);
}

TEST_P(VgrTest, TextListsAndBookGuideAreDrawn) {
    Surface surface(320, 240);
    void* r = Create();
    ASSERT_EQ(Startup(r, surface.Window()), VGR_OK);
    // On a black picture whatever is not black was drawn by the overlay or the texts.
    cv::Mat picture(480, 640, CV_8UC3, cv::Scalar(0, 0, 0));
    VGR_PICTURE p = PictureOf(picture);
    void* texts = VGR_Text_Create();
    ASSERT_EQ(VGR_Text_Add(texts, VGR_POS_TOP, 20, "扫描 Scan", 0, 0, 0, 255, 255, 255, 255), VGR_OK);
    const VGR_ITEM whole{0, 0, 0, 1, 0, 1, 1, 0, 1};
    ASSERT_EQ(Render(r, texts, nullptr, 0, 0, 1, &whole, VGR_OVERLAY_SPLIT, 0, 100, &p), VGR_OK);
    cv::Mat shown = surface.Last();
    cv::Mat grey;
    cv::cvtColor(shown, grey, cv::COLOR_BGRA2GRAY);
    // A low count is enough, since the letters' shapes depend on the font found on the machine.
    EXPECT_GT(cv::countNonZero(grey(cv::Rect(60, 0, 200, 40)) > 128), 20);  // the text at the top
    EXPECT_EQ(cv::countNonZero(grey(cv::Rect(0, 200, 100, 40))), 0);        // nothing elsewhere
    EXPECT_GT(shown.at<cv::Vec4b>(120, 160)[2], 200);                       // the split guide at the middle
    VGR_Text_Clear(texts);
    ASSERT_EQ(Render(r, texts, nullptr, 0, 0, 0, nullptr, 0, 0, 100, &p), VGR_OK);
    cv::cvtColor(surface.Last(), grey, cv::COLOR_BGRA2GRAY);
    // The renderer keeps its canvas between frames, so this also shows that nothing of the earlier
    // text or guide is left on it.
    EXPECT_EQ(cv::countNonZero(grey), 0);
    VGR_Text_Delete(texts);
    Delete(r);
}

// In book mode the frame goes round the book seen in the picture, not round
// the whole view; an even picture gets the guide alone.
TEST_P(VgrTest, BookFrameOutlinesTheBookNotTheView) {
    Surface surface(320, 240);
    void* r = Create();
    ASSERT_EQ(Startup(r, surface.Window()), VGR_OK);
    cv::Mat picture(480, 640, CV_8UC3, cv::Scalar(30, 28, 26));
    cv::rectangle(picture, cv::Rect(160, 120, 320, 280), cv::Scalar(225, 230, 232), cv::FILLED);
    // Dark lines stand in for print. They run from 180 to 460 and so stay inside the page, which
    // spans 160 to 480.
    for (int y = 150; y < 380; y += 16) cv::line(picture, {180, y}, {460, y}, cv::Scalar(40, 40, 40), 3);
    VGR_PICTURE p = PictureOf(picture);
    const VGR_ITEM whole{0, 0, 0, 1, 0, 1, 1, 0, 1};
    auto green = [](const cv::Mat& m, int x, int y) {
        const cv::Vec4b c = m.at<cv::Vec4b>(y, x);
        return c[1] > 200 && c[0] < 80 && c[2] < 80;
    };
    // Accepts green up to 3 pixels away in both directions, since the book's edges are found from
    // the picture and may be slightly off. The point must lie at least 3 pixels inside the view.
    auto greenNear = [&](const cv::Mat& m, int x, int y) {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (green(m, x + dx, y + dy)) return true;
        return false;
    };
    ASSERT_EQ(Render(r, nullptr, nullptr, 0, 0, 1, &whole, VGR_OVERLAY_SPLIT_FRAME, 0, 100, &p), VGR_OK);
    cv::Mat shown = surface.Last();
    // The book lies at (80, 60)-(240, 200) of the view.
    EXPECT_TRUE(greenNear(shown, 80, 130));
    EXPECT_TRUE(greenNear(shown, 240, 130));
    EXPECT_TRUE(greenNear(shown, 120, 60));
    EXPECT_TRUE(greenNear(shown, 120, 200));
    int border = 0;
    // Looks one pixel inside the four edges of the 320 x 240 view, at rows 1 and 238 and columns 1
    // and 318.
    for (int x = 0; x < 320; ++x) border += green(shown, x, 1) + green(shown, x, 238);
    for (int y = 0; y < 240; ++y) border += green(shown, 1, y) + green(shown, 318, y);
    EXPECT_EQ(border, 0) << "no frame round the whole view";
    // Row 30 is above the book, which starts at row 60, so the strong red value comes from the
    // guide and not from the bright page.
    EXPECT_GT(shown.at<cv::Vec4b>(30, 160)[2], 200);  // the split guide

    // One flat colour has no edges, so there is no book to outline.
    cv::Mat even(480, 640, CV_8UC3, cv::Scalar(30, 28, 26));
    VGR_PICTURE q = PictureOf(even);
    ASSERT_EQ(Render(r, nullptr, nullptr, 0, 0, 1, &whole, VGR_OVERLAY_SPLIT_FRAME, 0, 100, &q), VGR_OK);
    shown = surface.Last();
    int anyGreen = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) anyGreen += green(shown, x, y);
    EXPECT_EQ(anyGreen, 0);
    Delete(r);
}

INSTANTIATE_TEST_SUITE_P(Families, VgrTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Gdi" : "Vgr"; });

TEST(VgrSupport, NoOpenGlHereAndAFontExists) {
    void* r = VGR_Create();
    EXPECT_NE(VGR_IsSupport(r), VGR_OK);
    char version[256];
    EXPECT_EQ(VGR_GetVersion(r, version), VGR_OK);
    VGR_Delete(r);
    char font[1024];
    EXPECT_EQ(VGR_GetSystemFont(font, sizeof font), VGR_OK);
    // Two bytes cannot hold the font's path, which has to be reported and not answered with a
    // shortened path.
    EXPECT_EQ(VGR_GetSystemFont(font, 2), VGR_ERR_FONT);
}

TEST(VgrGeometry, ImageRectFollowsTheView) {
    const VGR_RECT a = VGR_ImageRect(800, 600, 0, 100, 0, 0);
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.right, 800);
    const VGR_RECT b = VGR_ImageRect(800, 600, 90, 75, 10, -5);
    // The turn swaps the sides: 600 * 0.75 = 450 wide and 800 * 0.75 = 600 high. Centring gives
    // (800 - 450) / 2 = 175 on the left and 0 at the top, and the pan of 10 and -5 is added to
    // that.
    EXPECT_EQ(b.right - b.left, 450);
    EXPECT_EQ(b.bottom - b.top, 600);
    EXPECT_EQ(b.left, 10 + 175);
    EXPECT_EQ(b.top, -5);
}

}  // namespace
