// Windows placed in screen coordinates, clicks and drags with Ctrl or Shift
// held, focus taken away by a click elsewhere.
#include "platform/dui/DuiTestSupport.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using duitest::OpenAndInit;
using duitest::Skin;
using duitest::TestWindow;

namespace {

using DuiInput = duitest::WindowTest;

// The size of 120 x 80 in this skin is what the rectangles expected below are computed from.
const char* kSmall =
    R"(<Window size="120,80"><VerticalLayout bkcolor="#FFFFFFFF"><TestButton name="b" /></VerticalLayout></Window>)";

// Asks Qt for the position its native window has, as a second source beside GetWindowRect.
// windowHandle() is null until the native window exists, so the window must have been created
// first.
QPoint PlatformPos(HWND h) { return GetWindowWidget(h)->windowHandle()->position(); }

TEST_F(DuiInput, WindowsLandAtTheirScreenCoordinates) {
    TestWindow w(kSmall);
    // The size is left open with CW_USEDEFAULT and comes from the skin, while the position is
    // fixed: 300 + 120 = 420 and 200 + 80 = 280 are the far edges expected.
    HWND h = w.Create(nullptr, "tip", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 300, 200, CW_USEDEFAULT,
                      CW_USEDEFAULT);
    ASSERT_TRUE(h);
    DuiTest::PumpUntil([&] { return w.HasType("windowinit"); });
    RECT rc{};
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc, (RECT{300, 200, 420, 280})) << "the skin's size keeps the position";
    EXPECT_EQ(PlatformPos(h), QPoint(300, 200));
    // Anchored over another window's control: moved by code in screen coordinates.
    POINT anchor{5, 7};
    ClientToScreen(h, &anchor);
    EXPECT_EQ(anchor, (POINT{305, 207}));
    // SWP_NOSIZE makes the call ignore the two zeros given as the size, so the window moves and
    // stays 120 x 80.
    SetWindowPos(h, nullptr, 640, 480, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc, (RECT{640, 480, 760, 560}));
    EXPECT_EQ(PlatformPos(h), QPoint(640, 480));
    MoveWindow(h, 10, 20, 200, 100, TRUE);
    EXPECT_EQ(PlatformPos(h), QPoint(10, 20));
    POINT back{15, 27};
    ScreenToClient(h, &back);
    EXPECT_EQ(back, (POINT{5, 7}));
    // A child window reports its place on the screen through its parent.
    TestWindow child(kSmall);
    // A child's position counts from its parent's client area: the parent stands at (10, 20), so
    // (30, 40) is (40, 60) on the screen. The 50 x 20 asked for gives way to the skin's 120 x 80.
    HWND c = child.Create(h, "child", WS_CHILD | WS_VISIBLE, 0, 30, 40, 50, 20);
    GetWindowRect(c, &rc);
    EXPECT_EQ(rc, (RECT{40, 60, 160, 140})) << "at its place, the skin's size";
    ::DestroyWindow(h);
}

TEST(DuiDesktop, WaylandSessionsGoThroughXWayland) {
    struct Case {
        const char* platform;
        const char* wayland;
        const char* display;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "wayland-0", ":1", "xcb"},
        {nullptr, "wayland-0", nullptr, nullptr},  // no XWayland: left to Qt
        {"offscreen", "wayland-0", ":1", "offscreen"},
        {nullptr, nullptr, ":1", nullptr},
    };
    // A null value removes the variable instead of setting it to an empty string, so each case
    // starts from exactly the environment it names, whatever the turn before left.
    auto put = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    const char* session = std::getenv("XDG_SESSION_TYPE");
    // Copied into a string, because the pointer from getenv may no longer be valid once the
    // environment is changed. The variable is then removed so that the session running the test
    // cannot affect the cases.
    std::string savedSession = session ? session : "";
    unsetenv("XDG_SESSION_TYPE");
    for (const Case& c : cases) {
        put("QT_QPA_PLATFORM", c.platform);
        put("WAYLAND_DISPLAY", c.wayland);
        put("DISPLAY", c.display);
        // The function answers through the environment: it may set QT_QPA_PLATFORM, which is read
        // back here. A null expected value means that the variable is still unset.
        DuiSelectDesktopPlatform();
        const char* now = std::getenv("QT_QPA_PLATFORM");
        EXPECT_STREQ(now, c.expected) << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-");
    }
    // Leaves the offscreen platform and no display for whatever runs later in this process, rather
    // than the values of the last case.
    put("QT_QPA_PLATFORM", "offscreen");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    if (!savedSession.empty()) setenv("XDG_SESSION_TYPE", savedSession.c_str(), 1);
}

// Records the key state a click and a drag see.
class KeyProbe : public CControlUI {
public:
    // The keys are noted during the events, both as the flags that came with them and as
    // GetKeyState reports them, since they are up again once the click returns. A negative key
    // state means the key is down.
    void DoEvent(TEventUI& e) override {
        if (e.Type == UIEVENT_BUTTONDOWN) {
            downKeys = e.wKeyState;
            ctrlAtDown = GetKeyState(VK_CONTROL) < 0;
            shiftAtDown = GetKeyState(VK_SHIFT) < 0;
        } else if (e.Type == UIEVENT_MOUSEMOVE && (e.wKeyState & MK_LBUTTON)) {
            // Gathers the flags of all moves with the left button held and is not reset, so it
            // tells which keys were seen at some time during the drags.
            moveKeys |= e.wKeyState;
        } else if (e.Type == UIEVENT_BUTTONUP) {
            upKeys = e.wKeyState;
        }
        CControlUI::DoEvent(e);
    }
    WORD downKeys = 0, moveKeys = 0, upKeys = 0;
    bool ctrlAtDown = false, shiftAtDown = false;
};

TEST_F(DuiInput, ClicksAndDragsWithCtrlOrShiftHeld) {
    TestWindow w(Skin(R"(<VerticalLayout><KeyProbe name="p" /></VerticalLayout>)"));
    w.factory = duitest::MakesTag<KeyProbe>("KeyProbe");
    HWND h = OpenAndInit(w);
    auto* probe = static_cast<KeyProbe*>(w.Ctl("p"));
    ASSERT_TRUE(DuiTest::Click(h, "p", MK_CONTROL));
    EXPECT_TRUE(probe->downKeys & MK_CONTROL);
    EXPECT_FALSE(probe->downKeys & MK_SHIFT);
    EXPECT_TRUE(probe->ctrlAtDown);
    EXPECT_FALSE(probe->shiftAtDown);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "let go after the click";
    DuiTest::Click(h, "p", MK_SHIFT);
    EXPECT_TRUE(probe->shiftAtDown);
    EXPECT_FALSE(probe->ctrlAtDown);
    DuiTest::Drag(h, POINT{20, 20}, POINT{120, 90}, 4, MK_CONTROL | MK_SHIFT);
    // Compared with the whole mask, since a plain test for non-zero would pass with just one of
    // the two keys held.
    EXPECT_EQ(probe->moveKeys & (MK_CONTROL | MK_SHIFT), MK_CONTROL | MK_SHIFT);
    EXPECT_TRUE(probe->upKeys & MK_CONTROL);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    DuiTest::Click(h, "p");
    EXPECT_EQ(probe->downKeys & (MK_CONTROL | MK_SHIFT), 0);
    ::DestroyWindow(h);
}

TEST_F(DuiInput, DoubleClickAtAPointAndTheButtonStateDuringADrag) {
    TestWindow w(kSmall);
    // Windows sends double-click messages just to classes with this style, so it has to be in
    // place before the window opens and its class is registered.
    w.classStyle = CS_DBLCLKS;
    HWND h = OpenAndInit(w);
    auto* b = static_cast<duitest::TestButton*>(w.Ctl("b"));
    ASSERT_TRUE(DuiTest::DoubleClickAt(h, POINT{30, 40}));
    ASSERT_EQ(std::count(b->events.begin(), b->events.end(), UIEVENT_DBLCLICK), 1);
    // The high bit of the state means the button is down, so a value of zero or more says it is
    // up.
    EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0) << "released after the double click";
    DuiTest::Press(h, POINT{30, 40});
    EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0);
    DuiTest::MouseMove(h, POINT{50, 40});
    EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0) << "held while the pointer moves";
    DuiTest::Release(h, POINT{50, 40});
    EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0);
    ::DestroyWindow(h);
}

TEST_F(DuiInput, AClickElsewhereTakesTheFocusAndClosesADropList) {
    TestWindow w(Skin(R"(<VerticalLayout><Combo name="combo" height="30">
        <ListLabelElement text="one" /><ListLabelElement text="two" /></Combo><Control /></VerticalLayout>)"));
    int kills = 0, inactive = 0;
    // Counts the messages and sets handled to FALSE, so the window's own processing still runs.
    // The low word of wParam holds the activation state; the high word must be masked off.
    w.onMessage = [&](UINT msg, WPARAM wp, LPARAM, BOOL& handled) -> LRESULT {
        if (msg == WM_KILLFOCUS) ++kills;
        if (msg == WM_ACTIVATE && LOWORD(wp) == WA_INACTIVE) ++inactive;
        handled = FALSE;
        return 0;
    };
    HWND h = OpenAndInit(w);
    SetFocus(h);
    DuiTest::Pump(0);
    DuiTest::TakeFocusAway(h);
    EXPECT_GT(kills, 0);
    EXPECT_GT(inactive, 0);
    // A drop list closes when a click lands elsewhere.
    ASSERT_TRUE(DuiTest::Click(h, "combo"));
    HWND drop = DuiTest::FindWindowByClass("ComboWnd");
    ASSERT_TRUE(drop);
    DuiTest::TakeFocusAway(drop);
    // The list need not be gone when the click returns, so messages are pumped until its window no
    // longer exists.
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(drop); }));
    ::DestroyWindow(h);
}

}  // namespace
