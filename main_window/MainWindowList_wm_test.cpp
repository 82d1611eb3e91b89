// The main window's file list under a real window manager (openbox on Xvfb),
// at the screen sizes users have: rows clicked with the pointer stay under
// it, the list's last row shows whole on the screen, and a second click at a
// resting pointer never lands on a button that moved there.
#include "main_window/FileListTestSupport.h"
#include "testing/WindowManagerDisplay.h"

#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using yp::testing::WindowManagerDisplay;
using yp::testing::XWindowId;

struct Screen {
    int width, height;
};

std::string NameOf(const ::testing::TestParamInfo<Screen>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

XWindowId XIdOf(HWND h) { return static_cast<XWindowId>(GetWindowWidget(h)->winId()); }

class FileListWm : public main_window_test::FileListTest, public ::testing::WithParamInterface<Screen> {
protected:
    void SetUp() override {
        if (!Display().Ready()) GTEST_SKIP() << Display().Why();
        FileListTest::SetUp();
    }
    static WindowManagerDisplay& Display() { return WindowManagerDisplay::Shared(); }
    // True when this test ran on a display of its screen's size in a
    // process of its own (its outcome is this one's).
    bool RanOnItsScreen() {
        const Screen s = GetParam();
        if (Display().Width() == s.width && Display().Height() == s.height) return false;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string output;
        const int status = WindowManagerDisplay::RunOnScreen(
            s.width, s.height, std::string(info->test_suite_name()) + "." + info->name(), &output);
        EXPECT_EQ(status, 0) << output;
        return true;
    }
    // A point of the window on the screen.
    POINT OnScreen(POINT pt) const {
        ::ClientToScreen(H(), &pt);
        return pt;
    }
    // A click of the user's pointer at a point of the window; the window
    // has handled it once this returns.
    void UserClick(POINT pt) {
        const POINT s = OnScreen(pt);
        Display().ClickAt(s.x, s.y);
        DuiTest::Pump(150);
    }
};

TEST_P(FileListWm, RowsStayUnderThePointerAndTheLastRowShowsWholeOnTheScreen) {
    if (RanOnItsScreen()) return;
    MainWindow& w = Open();
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return IsWindowVisible(H()); }, 5000));
    DuiTest::Pump(300);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back(Picture("IMG_" + std::to_string(1000 + i) + "_L.jpg", 80, 60));
    Import(names);
    UserClick(DuiTest::CenterOf(C("Queue")));
    ASSERT_EQ(w.GetFileList()->GetThumbnailMode(), 0);

    // The whole window lies on the screen, and so does the list's last row.
    const auto frame = Display().Geometry(XIdOf(H()));
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.y + frame.height, Display().Height()) << "the window reaches below the screen";
    EXPECT_LE(frame.x + frame.width, Display().Width());

    // Rows clicked one after the other from the top: each stays where the
    // pointer found it, nothing is left blank above the first row.
    List()->SetScrollPos(SIZE{0, 0});
    for (int row : {2, 6, 9, 4}) {
        SCOPED_TRACE(row);
        const RECT before = RowRect(row);
        UserClick(POINT{before.left + 60, before.top + 8});
        ASSERT_EQ(List()->GetCurSel(), row);
        EXPECT_NEAR(RowRect(row).top, before.top, 2) << "the row moved under the pointer";
        EXPECT_LE(RowRect(row).bottom, Body().bottom);
        CTreeNodeUI* first = List()->GetNode(0);
        EXPECT_EQ(first->GetPos().top - first->GetPadding().top, Body().top) << "blank above the first row";
    }

    // The last row, scrolled to: it comes whole into view, on the screen.
    const POINT away = OnScreen(DuiTest::CenterOf(C("imgpanel")));
    Display().ClickAt(away.x, away.y);  // the pointer leaves the list
    DuiTest::Pump(150);
    List()->SetScrollPos(SIZE{0, 100000});
    const int last = List()->GetCount() - 1;
    const RECT before = RowRect(last);
    ASSERT_LE(before.bottom, Body().bottom);
    CControlUI* details = CMyDuiListviewUI::FindByName(List()->GetNode(List()->GetCurSel()), "TreeNode_Details");
    ASSERT_TRUE(details);
    const POINT at{(details->GetPos().left + details->GetPos().right) / 2, before.top + 9};
    UserClick(at);
    ASSERT_EQ(List()->GetCurSel(), last);
    const RECT after = RowRect(last);
    EXPECT_LE(after.bottom, Body().bottom) << "the last row's buttons are out of sight";
    EXPECT_LE(OnScreen(POINT{after.left, after.bottom}).y, Display().Height());
    RECT client{};
    ::GetClientRect(H(), &client);
    EXPECT_LE(after.bottom, client.bottom);

    // A second click at the resting pointer, now over the row's Details
    // button, is not delivered.
    bool opened = false;
    NoteDetailsOpening(opened, 3000);
    ui_test::Watchdog("CInfoDialog", 20000);
    Layout();
    CControlUI* under = DuiTest::GetManager(H())->FindControl(at);
    ASSERT_TRUE(under);
    ASSERT_EQ(std::string(under->GetName()), "TreeNode_Details");
    UserClick(at);
    DuiTest::Pump(300);
    EXPECT_FALSE(opened);
}

INSTANTIATE_TEST_SUITE_P(Screens, FileListWm, ::testing::Values(Screen{1600, 1000}, Screen{1366, 768}), NameOf);

}  // namespace
