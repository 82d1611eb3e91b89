/*
 * Drives a real dialog through the launch call. The work queued with Later runs inside the modal
 * loop, reads style and title while the window still exists, then clicks "btnOk", so that the
 * blocking call returns 1 and the checks can follow.
 */
#include "batch/BatchWindowLaunch.h"

#include "batch/PopProCutDialog.h"
#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>

namespace {

TEST(BatchWindowLaunch, OneCallRunsTheWindowModallyAndGivesItsCode) {
    ui_test::Language zho("zho");
    g_strLanguage = "zho";
    CPopProCutDialog window;
    window.SetKind(1);
    DWORD style = 0;
    std::string title;
    DuiTest::Later([&] {
        const HWND h = window.GetHWND();
        style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
        char text[128] = {};
        GetWindowText(h, text, sizeof text);
        title = text;
        DuiTest::GetManager(h)->UpdateLayout();
        DuiTest::Click(h, "btnOk");
    });
    ui_test::Watchdog("PopDialog");
    EXPECT_EQ(OpenBatchWindow(window, nullptr, "书籍裁叠边"), 1u);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_EQ(title, "书籍裁叠边");
    g_strLanguage = "eng";
}

}  // namespace
