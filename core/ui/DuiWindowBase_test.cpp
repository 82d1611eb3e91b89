/*
 * Opens real windows from a small inline skin and checks what the shared base makes of their
 * messages: region, caption hit test, system close, maximised placement and a skin that cannot be
 * parsed. Opened creates, shows and lays out a TestWindow and destroys it at the end of the test;
 * TestWindow records the messages that reach the derived class. The last test checks TranslateText
 * alone and needs no window.
 */
#include "core/ui/DuiWindowBase.h"

#include "core/ui/TranslateText.h"
#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A caption band 0..40 with insets 10 left and right: a text, a button and
// a plain container in it.
constexpr const char* kSkin =
    "<Window size=\"300,200\" caption=\"10,0,10,40\" %s><VerticalLayout>"
    "<HorizontalLayout name=\"band\" height=\"40\">"
    "<Text name=\"title\" text=\"标题\" width=\"80\"/><Control name=\"gap\"/>"
    "<Button name=\"btn\" width=\"40\"/></HorizontalLayout>"
    "<Control name=\"body\"/></VerticalLayout></Window>";

// Records each message that HandleMessage passes to HandleCustomMessage, then leaves it unhandled
// so the normal processing goes on. Messages with a case of their own in the base, such as
// WM_SIZE, do not appear in seen.
class TestWindow : public CDuiWindowBase {
public:
    explicit TestWindow(const std::string& skin) : CDuiWindowBase(skin.c_str()) {}
    void Notify(TNotifyUI&) override {}
    std::vector<UINT> seen;

protected:
    LPCTSTR GetWindowClassName() const override { return "TestBaseWindow"; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) override {
        seen.push_back(uMsg);
        bHandled = FALSE;
        return 0;
    }
};

// Puts extra attributes into the Window tag in place of the skin's %s. The buffer holds 1,023
// characters; a longer skin would be cut off and no longer parse.
std::string SkinWith(const char* extra) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, kSkin, extra);
    return buf;
}

// The window object may be constructed before EnsureApplication because its constructor creates no
// window; Create needs the application. The layout is forced at the end so that tests can read
// control positions at once.
struct Opened {
    explicit Opened(const char* extra = "") : window(SkinWith(extra)) {
        DuiTest::EnsureApplication();
        EXPECT_TRUE(window.Create(nullptr, "", 0x96C80000, WS_EX_WINDOWEDGE));
        window.ShowWindow(true, false);
        window.GetPaintManager().UpdateLayout();
    }
    ~Opened() {
        // A test may have closed the window already, so the handle is checked first.
        if (IsWindow(window.GetHWND())) DestroyWindow(window.GetHWND());
        DuiTest::Pump(0);
    }
    HWND h() const { return window.GetHWND(); }
    TestWindow window;
};

// The region is made one pixel larger than the window; as in GDI a rounded
// region ends one pixel short, so it covers the window exactly.
TEST(DuiWindowBase, RegionCoversTheWindowWithOrWithoutRoundCorners) {
    for (const char* extra : {"", "roundcorner=\"8,8\""}) {
        Opened o(extra);
        RECT box{};
        ASSERT_NE(GetWindowRgnBox(o.h(), &box), 0) << extra;
        const RECT whole{0, 0, 300, 200};
        EXPECT_TRUE(EqualRect(&box, &whole)) << extra << " " << box.right << "x" << box.bottom;
    }
}

TEST(DuiWindowBase, ResizingWhileMinimisedLeavesTheRegion) {
    Opened o;
    ::ShowWindow(o.h(), SW_MINIMIZE);
    DuiTest::PumpUntil([&] { return IsIconic(o.h()) != FALSE; }, 500);
    // Without a real minimised state, the early return in ApplyRoundCornerRegion would not be
    // taken and the test would prove nothing.
    if (!IsIconic(o.h())) GTEST_SKIP() << "no minimised state on this platform";
    RECT before{};
    GetWindowRgnBox(o.h(), &before);
    ::SendMessage(o.h(), WM_SIZE, 1 /* SIZE_MINIMIZED */, 0);
    RECT after{};
    GetWindowRgnBox(o.h(), &after);
    EXPECT_TRUE(EqualRect(&before, &after));
}

TEST(DuiWindowBase, CaptionHitTest) {
    Opened o;
    // WM_NCHITTEST carries screen coordinates, while the cases are written in client coordinates,
    // hence the conversion.
    auto hit = [&](int x, int y) {
        POINT pt{x, y};
        ClientToScreen(o.h(), &pt);
        return ::SendMessage(o.h(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    };
    const RECT title = DuiTest::RectOf(o.h(), "title");
    const RECT gap = DuiTest::RectOf(o.h(), "gap");
    const RECT btn = DuiTest::RectOf(o.h(), "btn");
    struct Case {
        const char* what;
        int x, y;
        LRESULT expected;
    };
    // The caption insets of 10 put x = 5 and x = 295 outside the band in a window 300 wide. The
    // band is 40 high, so y = 39 is its last row and y = 40 is already below it. Inside the band,
    // the text and the button stay clickable and only the plain control drags the window.
    for (const Case& c :
         {Case{"text in band", title.left + 20, 20, HTCLIENT},
          Case{"container in band", (gap.left + gap.right) / 2, 20, HTCAPTION},
          Case{"button in band", (btn.left + btn.right) / 2, 20, HTCLIENT}, Case{"left margin", 5, 20, HTCLIENT},
          Case{"right margin", 295, 20, HTCLIENT}, Case{"below the band", 150, 40, HTCLIENT},
          Case{"last row of the band", (gap.left + gap.right) / 2, 39, HTCAPTION}}) {
        CControlUI* under = o.window.GetPaintManager().FindControl(POINT{c.x, c.y});
        EXPECT_EQ(hit(c.x, c.y), c.expected) << c.what << " over " << (under ? under->GetClass() : "nothing");
    }
}

TEST(DuiWindowBase, SystemCloseSendsWmClose) {
    Opened o;
    // Drops the messages from creation and showing, so that a WM_CLOSE found below comes from the
    // system command.
    o.window.seen.clear();
    ::SendMessage(o.h(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_NE(std::find(o.window.seen.begin(), o.window.seen.end(), WM_CLOSE), o.window.seen.end());
}

TEST(DuiWindowBase, MaximisedPlacementIsTheWorkArea) {
    Opened o;
    MINMAXINFO mmi{};
    ::SendMessage(o.h(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(o.h(), MONITOR_DEFAULTTONEAREST), &mi));
    EXPECT_EQ(mmi.ptMaxPosition.x, mi.rcWork.left - mi.rcMonitor.left);
    EXPECT_EQ(mmi.ptMaxPosition.y, mi.rcWork.top - mi.rcMonitor.top);
    EXPECT_EQ(mmi.ptMaxSize.x, mi.rcWork.right - mi.rcMonitor.left);
    EXPECT_EQ(mmi.ptMaxSize.y, mi.rcWork.bottom - mi.rcMonitor.top);
}

TEST(DuiWindowBase, UnreadableSkinGivesAnEmptyWindow) {
    DuiTest::EnsureApplication();
    // The tags are left open on purpose, so the parse fails and no root control is made; creating
    // the window must succeed all the same.
    TestWindow window("<Window size=\"100,80\"><VerticalLayout>");
    ASSERT_TRUE(window.Create(nullptr, "", 0x96C80000, WS_EX_WINDOWEDGE));
    EXPECT_EQ(window.GetPaintManager().GetRoot(), nullptr);
    // The hit test has to cope with a null root and answer plain client area.
    EXPECT_EQ(::SendMessage(window.GetHWND(), WM_NCHITTEST, 0, 0), HTCLIENT);
    DestroyWindow(window.GetHWND());
    DuiTest::Pump(0);
}

TEST(TranslateText, KeyUnlessTheTableHasANonEmptyText) {
    EXPECT_EQ(TranslateText("确定"), "确定");  // no table
    CDuiTranslateMap map{{"确定", "OK"}, {"空", ""}};
    CPaintManagerUI::SetTranslateMap(&map);
    EXPECT_EQ(TranslateText("确定"), "OK");
    // An entry with an empty text counts as missing, so the key is shown rather than nothing.
    EXPECT_EQ(TranslateText("空"), "空");
    EXPECT_EQ(TranslateText("没有"), "没有");
    // The table is shared by the whole program, so it is removed again for the tests that follow.
    CPaintManagerUI::SetTranslateMap(nullptr);
}

}  // namespace
