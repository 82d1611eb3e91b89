// The library's windows under a real window manager (openbox on Xvfb):
// stacking of owned windows, their placement and their titles.
#include "platform/dui/DuiTestSupport.h"
#include "testing/WindowManagerDisplay.h"

#include <QWidget>

using duitest::TestButton;
using duitest::TestWindow;
using yp::testing::WindowManagerDisplay;
using yp::testing::XWindowId;

namespace {

constexpr const char* kOwnerSkin =
    R"(<Window size="900,700"><VerticalLayout bkcolor="#FF3060A0"><TestButton name="b" /></VerticalLayout></Window>)";
constexpr const char* kDialogSkin =
    R"(<Window size="400,240"><VerticalLayout bkcolor="#FFFFFFFF"><TestButton name="closebtn" /></VerticalLayout></Window>)";

XWindowId XIdOf(HWND h) { return static_cast<XWindowId>(GetWindowWidget(h)->winId()); }

// Position of a window in the window manager's stacking, -1 when unlisted.
int StackIndex(const std::vector<XWindowId>& stacking, XWindowId id) {
    for (std::size_t i = 0; i < stacking.size(); ++i)
        if (stacking[i] == id) return static_cast<int>(i);
    return -1;
}

struct DuiWindowManager : ::testing::Test {
    void SetUp() override {
        if (!Display().Ready()) GTEST_SKIP() << Display().Why();
        DuiTest::EnsureApplication();
    }
    void TearDown() override { DuiTest::Pump(0); }
    static WindowManagerDisplay& Display() { return WindowManagerDisplay::Shared(); }
    // Until the window manager has mapped the window.
    static bool Listed(HWND h) {
        return DuiTest::PumpUntil([&] { return StackIndex(Display().Stacking(), XIdOf(h)) >= 0; }, 5000);
    }
};

TEST_F(DuiWindowManager, AnOwnedDialogStaysAboveItsMaximisedOwnerWhenTheOwnerIsClicked) {
    TestWindow owner(kOwnerSkin);
    HWND ho = duitest::OpenAndInit(owner);
    ASSERT_TRUE(ho);
    ::SendMessage(ho, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(Listed(ho));

    TestWindow dialog(kDialogSkin);
    HWND hd = dialog.Create(ho, "test", UI_WNDSTYLE_DIALOG, 0);
    ASSERT_TRUE(hd);
    dialog.CenterWindow();
    bool checked = false;
    DuiTest::Later([&] {
        checked = true;
        ASSERT_TRUE(Listed(hd));
        EXPECT_EQ(Display().TransientFor(XIdOf(hd)), XIdOf(ho));
        // Centred on its owner, which fills the screen.
        const auto g = Display().Geometry(XIdOf(hd));
        EXPECT_NEAR(g.x + g.width / 2, WindowManagerDisplay::kScreenWidth / 2, 2);
        EXPECT_NEAR(g.y + g.height / 2, WindowManagerDisplay::kScreenHeight / 2, 2);
        // Clicks on the owner, away from the dialog (the first one after the
        // dialog opened only reaches the window manager's focus handling):
        // the window manager raises the owner, and keeps its dialog above it.
        for (int click = 0; click < 2; ++click) {
            Display().ClickAt(40, WindowManagerDisplay::kScreenHeight - 40);
            DuiTest::Pump(300);
        }
        const auto stacking = Display().Stacking();
        EXPECT_GT(StackIndex(stacking, XIdOf(hd)), StackIndex(stacking, XIdOf(ho)));
        dialog.Close(IDOK);
    });
    EXPECT_EQ(dialog.ShowModal(), static_cast<UINT>(IDOK));
    EXPECT_TRUE(checked);
    ::DestroyWindow(ho);
}

}  // namespace
