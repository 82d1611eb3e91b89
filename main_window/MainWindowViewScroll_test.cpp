// The picture view's scroll bars: they show where the picture reaches past
// the image panel, follow every move of the view and move it.
#include "main_window/MainWindowTestSupport.h"

#include "canvas/ViewScrollBars.h"

#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

namespace main_window_test {
namespace {

struct ViewScrollTest : MainWindowTest {
    ViewScrollBars* Bars() const { return window->GetImageView()->GetScrollBars(); }
    void Layout() const { DuiTest::GetManager(H())->UpdateLayout(); }
    RECT Panel() const {
        RECT rc{};
        window->GetImagePanelRect(&rc);
        return rc;
    }
    RECT View() const { return window->GetImageView()->GetPos(); }
    // Each shown bar's thumb stands for the part of the view the panel shows.
    void ExpectInStep(const std::string& label) const {
        Layout();
        const RECT panel = Panel(), view = View();
        const int overX = (view.right - view.left) - (panel.right - panel.left);
        const int overY = (view.bottom - view.top) - (panel.bottom - panel.top);
        CScrollBarUI* h = Bars()->Horizontal();
        CScrollBarUI* v = Bars()->Vertical();
        ASSERT_EQ(h->IsVisible(), overX > 0) << label;
        ASSERT_EQ(v->IsVisible(), overY > 0) << label;
        if (overX > 0) {
            EXPECT_EQ(h->GetScrollRange(), overX) << label;
            EXPECT_EQ(h->GetScrollPos(), std::clamp<int>(panel.left - view.left, 0, overX)) << label;
            EXPECT_EQ(h->GetPos().bottom, panel.bottom) << label << ": along the panel's lower edge";
            EXPECT_EQ(h->GetPos().left, panel.left) << label;
        }
        if (overY > 0) {
            EXPECT_EQ(v->GetScrollRange(), overY) << label;
            EXPECT_EQ(v->GetScrollPos(), std::clamp<int>(panel.top - view.top, 0, overY)) << label;
            // Clear of the file list's shadow over the panel's right border.
            const RECT shadow = DuiTest::RectOf(H(), "FileListShadowVer");
            EXPECT_EQ(v->GetPos().right, panel.right - (shadow.right - shadow.left)) << label;
            EXPECT_LE(v->GetPos().right, shadow.left) << label;
        }
    }
};

TEST_F(ViewScrollTest, BarsShowWhereThePictureReachesPastThePanel) {
    MainWindow& w = Open();
    // The panel is about 1140 x 910 on the test screen.
    Import({Picture("big.jpg", 1800, 1400), Picture("wide.jpg", 1800, 200), Picture("tall.jpg", 300, 1500),
            Picture("page.jpg", 1600, 3200), Picture("small.jpg", 200, 150)});
    struct Case {
        const char* file;
        int mode;  // 0 actual size, 1 fit width, 2 fit height
        bool horizontal, vertical;
    };
    const Case cases[] = {
        {"big.jpg", 0, true, true},     {"wide.jpg", 0, true, false}, {"tall.jpg", 0, false, true},
        {"small.jpg", 0, false, false}, {"big.jpg", 2, false, false}, {"page.jpg", 1, false, true},
        {"page.jpg", 2, false, false},  {"tall.jpg", 1, false, true}, {"tall.jpg", 2, false, false},
        {"big.jpg", 1, false, false},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.file) + " in mode " + std::to_string(c.mode);
        const auto& paths = w.GetFilePaths();
        const int row =
            static_cast<int>(std::find(paths.begin(), paths.end(), (pictures / c.file).string()) - paths.begin());
        ASSERT_LT(row, static_cast<int>(paths.size())) << label;
        w.SelectTreeNode(row, w.GetSelectedIndex());
        DuiTest::PumpUntil([&] { return !w.GetImageView()->IsImagePending(); });
        w.SwitchDisplayMode(c.mode);
        Layout();
        EXPECT_EQ(Bars()->Horizontal()->IsVisible(), c.horizontal) << label;
        EXPECT_EQ(Bars()->Vertical()->IsVisible(), c.vertical) << label;
        ExpectInStep(label);
    }
}

TEST_F(ViewScrollTest, BarsFollowDragAndWheelAndMoveTheView) {
    MainWindow& w = Open();
    Import({Picture("big.jpg", 2400, 1800)});
    w.SwitchDisplayMode(0);
    // Shown as a user sees it: the view takes its place at a paint.
    DuiTest::Render(H());
    ExpectInStep("actual size");
    const RECT panel = Panel();
    const POINT middle{(panel.left + panel.right) / 2, (panel.top + panel.bottom) / 2};

    // Dragging the picture pans it; the thumbs go along.
    const int hBefore = Bars()->Horizontal()->GetScrollPos(), vBefore = Bars()->Vertical()->GetScrollPos();
    ASSERT_TRUE(DuiTest::Drag(H(), middle, POINT{middle.x + 150, middle.y + 100}));
    DuiTest::Render(H());
    ExpectInStep("after a drag");
    EXPECT_EQ(Bars()->Horizontal()->GetScrollPos(), hBefore - 150);
    EXPECT_EQ(Bars()->Vertical()->GetScrollPos(), vBefore - 100);

    // Dragging a thumb moves the picture; the other direction stays.
    const RECT thumbBar = Bars()->Horizontal()->GetPos();
    const int viewTop = View().top;
    const int hPos = Bars()->Horizontal()->GetScrollPos();
    // The thumb's middle, as the bar places it.
    const long length = thumbBar.right - thumbBar.left, range = Bars()->Horizontal()->GetScrollRange();
    const long thumb = std::max<long>(length * length / (length + range), std::min<long>(length, 20));
    const POINT grip{static_cast<int>(thumbBar.left + (length - thumb) * hPos / range + thumb / 2),
                     (thumbBar.top + thumbBar.bottom) / 2};
    ASSERT_TRUE(DuiTest::Drag(H(), grip, POINT{grip.x + 100, grip.y}));
    DuiTest::Render(H());
    EXPECT_GT(Bars()->Horizontal()->GetScrollPos(), hPos) << "the thumb moved right";
    EXPECT_EQ(View().left, panel.left - Bars()->Horizontal()->GetScrollPos()) << "the picture went with it";
    EXPECT_EQ(View().top, viewTop);
    ExpectInStep("after moving the bar");

    // Zooming out with the wheel until the picture fits hides the bars.
    for (int i = 0; i < 40 && (Bars()->Horizontal()->IsVisible() || Bars()->Vertical()->IsVisible()); ++i) {
        ASSERT_TRUE(DuiTest::Wheel(H(), "imgpanel", -120));
        ExpectInStep("zooming out, step " + std::to_string(i));
    }
    EXPECT_FALSE(Bars()->Horizontal()->IsVisible());
    EXPECT_FALSE(Bars()->Vertical()->IsVisible());
    // And zooming in far enough shows them again.
    for (int i = 0; i < 40 && !Bars()->Horizontal()->IsVisible(); ++i)
        ASSERT_TRUE(DuiTest::Wheel(H(), "imgpanel", 120));
    ExpectInStep("zoomed in");
    EXPECT_TRUE(Bars()->Horizontal()->IsVisible());

    // No picture: no bars.
    w.GetImageView()->SetVisible(false);
    Layout();
    EXPECT_FALSE(Bars()->Horizontal()->IsVisible());
    EXPECT_FALSE(Bars()->Vertical()->IsVisible());
}

// The picture in actual size with both bars, beside the text rows after
// clicks that made room above the first row.
TEST_F(ViewScrollTest, RendersInEnglishAndChinese) {
    for (const char* lang : {"eng", "zho"}) {
        UseLanguage(lang);
        MainWindow& w = Open();
        std::vector<std::string> files{Picture("big.jpg", 2400, 1800)};
        for (int i = 0; i < 8; ++i) files.push_back(Picture("page" + std::to_string(i) + ".jpg", 80, 60));
        Import(files);
        ASSERT_TRUE(DuiTest::Click(H(), "Queue"));
        DuiTest::Pump(10);
        for (int row : {2, 6}) {
            Layout();
            const RECT r = w.GetFileList()->GetNode(row)->GetPos();
            ASSERT_TRUE(DuiTest::ClickAt(H(), POINT{r.left + 40, r.top + 3}));
            DuiTest::Pump(10);
        }
        w.SelectTreeNode(0, w.GetSelectedIndex());
        DuiTest::PumpUntil([&] { return !w.GetImageView()->IsImagePending(); });
        w.SwitchDisplayMode(0);
        DuiTest::Render(H());
        EXPECT_TRUE(Bars()->Horizontal()->IsVisible() && Bars()->Vertical()->IsVisible()) << lang;
        EXPECT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main-actual-size-") + lang + ".png"))) << lang;
        window.reset();
        for (const std::string& f : files) fs::remove(f);
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        g_vecFileList.clear();
    }
}

}  // namespace
}  // namespace main_window_test
