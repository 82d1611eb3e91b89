// The view paints from a kept copy of its stretched picture: every paint
// must show what drawing the current picture straight onto the window
// shows, whatever was edited, zoomed, moved or loaded since the last one.
#include "canvas/ImageControlEx.h"

#include "canvas/ViewTestHost.h"
#include "core/ui/CvvImage.h"
#include "core/ui/DcDrawing.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using view_test::ViewInPanelTest;

// The seed decides the noise, so two files of one size with seeds 1 and 2 differ in their pixels
// but not in size or type.
std::string WriteNoise(const std::filesystem::path& dir, const std::string& name, int w, int h, int seed) {
    cv::Mat m(h, w, CV_8UC3);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0, 256);
    // Some larger shapes too, so that a stale or shifted copy shows.
    cv::circle(m, cv::Point(w / 3, h / 2), h / 4, cv::Scalar(20, 200, 90), cv::FILLED);
    const std::string path = (dir / name).string();
    cv::imwrite(path, m, {cv::IMWRITE_JPEG_QUALITY, 95});
    return path;
}

class ViewPaintCacheTest : public ViewInPanelTest {
protected:
    void Place(RECT r) { view->SetPos(r); }
    RECT Panel() const { return panel->GetPos(); }
    // Tells which of the two drawings applies: both sides must reach the panel's. A control of 800
    // x 400 in an 800 x 600 panel counts as not zoomed.
    bool Zoomed() const {
        const RECT v = view->GetPos(), p = Panel();
        return v.right - v.left >= p.right - p.left && v.bottom - v.top >= p.bottom - p.top;
    }
    // The current picture drawn straight onto a window-sized picture as the
    // view draws it, clipped by the panel; area is what it covers there.
    QImage DrawnDirectly(RECT* area) {
        RECT client;
        GetClientRect(hwnd, &client);
        QImage out(client.right, client.bottom, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        const RECT p = Panel();
        // The panel clips its child in the window, so the reference has to be clipped in the same
        // way.
        painter.setClipRect(QRect(p.left, p.top, p.right - p.left, p.bottom - p.top));
        CDuiDC dc(&painter);
        RECT rc = view->GetPos();
        RECT covered = rc;
        if (Zoomed()) {
            view->GetViewImage()->DrawToHDC(&dc, &rc);
        } else {
            DrawImageWithShadowBorder(&dc, *view->GetViewImage(), rc, 0, 0xFF20232D, 5, 0xFFE0E0E0, 1.0);
            covered = rc;
            // Widened by the 5 pixels given to the border drawing, so that differences around the
            // picture are counted too.
            InflateRect(&covered, 5, 5);
        }
        IntersectRect(area, &covered, &p);
        return out;
    }
    // Window pixels of the area that differ from drawing directly.
    int Differences(const std::string& step) {
        // This render goes through the view and its kept copy; the reference below calls the
        // drawing functions itself and so cannot repeat a stale copy.
        const QImage shot = DuiTest::Render(hwnd);
        RECT area{};
        const QImage direct = DrawnDirectly(&area);
        // Guards against an empty comparison: with no area to scan the count would be 0 and the
        // step would pass.
        EXPECT_GT(area.right - area.left, 100) << step;
        EXPECT_GT(area.bottom - area.top, 100) << step;
        int differing = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) differing += shot.pixel(x, y) != direct.pixel(x, y);
        return differing;
    }
};

TEST_F(ViewPaintCacheTest, EveryPaintShowsTheCurrentPictureAsDrawnDirectly) {
    const auto dir = yp::testing::MakeTempDir("paint_cache");
    const std::string first = WriteNoise(dir, "first.jpg", 1700, 1100, 1);
    ASSERT_EQ(view->SetImageFile(first), 3);
    const std::string second = WriteNoise(dir, "second.jpg", 1700, 1100, 2);
    const RECT p = Panel();  // 800 x 600 at (100, 50)
    // 700 x 453 keeps the picture's 1700:1100 ratio and is smaller than the panel on both sides,
    // so the steps begin with the framed drawing.
    Place(RECT{p.left + 40, p.top + 60, p.left + 740, p.top + 513});
    // Taken before the mirroring and the adjustment, so that the later undo step really changes
    // the pixels again.
    view->SaveUndoImage(1);
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"first paint", [] {}},
        {"repainted unchanged", [] {}},
        {"mirrored in place", [&] { view->RotationImage(0, "LR"); }},
        {"adjusted (same size)", [&] { view->ImgPropertyAdjust(2, 120, 40, 1); }},
        {"undo copy back", [&] { view->RestoreUndoImage(); }},
        {"area lifted white",
         [&] {
             frame->SetVisible(true);
             frame->SetPos(RECT{p.left + 200, p.top + 200, p.left + 400, p.top + 300});
             // A failed assertion leaves just this lambda; the comparison of the step still runs
             // afterwards.
             ASSERT_EQ(view->CutSelection(), 1);
             // Hidden again because the reference drawing holds the picture alone, without a crop
             // frame.
             frame->SetVisible(false);
         }},
        {"another file of the same size", [&] { ASSERT_EQ(view->SetImageFile(second), 3); }},
        {"turned a quarter", [&] { view->RotationImage(0, "R"); }},
        {"moved",
         [&] {
             Place(RECT{p.left + 141, p.top + 9, p.left + 600, p.top + 590});
         }},
        {"resized",
         [&] {
             // 417 x 507 after 459 x 581: still framed, but of another size, so a bitmap made for
             // the previous step no longer fits.
             Place(RECT{p.left + 100, p.top + 50, p.left + 517, p.top + 557});
         }},
        {"zoomed in",
         [&] {
             // Twelve steps of 1.1 enlarge about 3.1 times, taking 417 x 507 to roughly 1300 x
             // 1590, past the panel on both sides.
             for (int i = 0; i < 12; ++i) view->ZoomAtPoint(1.1f, POINT{p.left + 300, p.top + 300});
             ASSERT_TRUE(Zoomed());
         }},
        {"repainted zoomed", [] {}},
        {"panned",
         [&] {
             RECT r = view->GetPos();
             // The enlarged picture still covers the whole panel after this shift, so the visible
             // part stays the same and just the picture's place tells the two paints apart.
             OffsetRect(&r, 13, -7);
             Place(r);
         }},
        {"zoomed further",
         [&] {
             view->ZoomAtPoint(1.1f, POINT{p.left + 500, p.top + 200});
         }},
        {"rotated freely while zoomed", [&] { view->RotateAnyAngle(-7); }},
        {"reloaded from the file", [&] { view->ReloadImageFile(second); }},
        {"pictures decoded elsewhere taken",
         [&] {
             auto shown = std::make_unique<CvvImage>(), original = std::make_unique<CvvImage>();
             ASSERT_TRUE(shown->Load(first, 1) && original->Load(first, 1));
             view->TakeReloadedImages(std::move(shown), std::move(original));
         }},
    };
    for (const Step& s : steps) {
        // The steps build on each other and each is rendered before the next, so a change always
        // meets the copy left by the step before it.
        s.change();
        EXPECT_EQ(Differences(s.what), 0) << s.what;
    }
}

}  // namespace
