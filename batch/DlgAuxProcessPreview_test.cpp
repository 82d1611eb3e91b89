/*
 * Opens the dialog in real windows and checks what it shows while work runs and how it goes away.
 * For the wait-only popup the test plays the owner: it sends the progress messages, closes the
 * window and deletes the object. For the preview mode a fake owner holds the worker inside its
 * step until the test releases it, which makes the running state observable.
 */
#include "batch/DlgAuxProcessPreview.h"

#include "batch/BusyRingUI.h"
#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using ui_test::Language;

std::string ShotPath(const std::string& name) {
    const char* keep = std::getenv("YP_SCREENSHOT_DIR");
    return (keep ? std::string(keep) : yp::testing::TestHome().string()) + "/" + name;
}

// The mode and the ring flag are set before Create, because window init reads them. The layout is
// updated at once so that a test can ask which controls are shown without pumping first.
std::unique_ptr<CDlgAuxProcessPreview> OpenWaitPopup(bool showRing = true) {
    auto popup = std::make_unique<CDlgAuxProcessPreview>("DlgChangeOneModal.xml", nullptr);
    popup->SetProcessType(CDlgAuxProcessPreview::kWaitOnly);
    popup->SetShowRing(showRing);
    popup->Create(nullptr, "", WS_POPUP | WS_VISIBLE, 0);
    popup->FullScreen(true);
    popup->ShowWindow(true);
    DuiTest::GetManager(popup->GetHWND())->UpdateLayout();
    return popup;
}

TEST(DlgAuxProcessPreview, WaitOnlyShowsItsTextAndCountsTheWork) {
    Language zho("zho");
    auto popup = OpenWaitPopup();
    const HWND h = popup->GetHWND();
    EXPECT_EQ(g_bProcessDialogOpen, 1);
    EXPECT_EQ(DuiTest::TextOf(h, "process_tip"), "请稍候...");
    // The wait has no close button of its own.
    EXPECT_FALSE(DuiTest::IsShown(h, "closebtn"));
    EXPECT_TRUE(DuiTest::IsShown(h, "ring"));
    ::PostMessage(h, WM_START_WAIT_RING, 5, 2);
    // The posted report is handled only when the message loop runs, hence the pump; the sent
    // reports below have taken effect when SendMessage returns.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::TextOf(h, "process_tip") == "2/5"; }));
    ::SendMessage(h, WM_START_WAIT_RING, 5, 5);
    EXPECT_EQ(DuiTest::TextOf(h, "process_tip"), "导入中，请稍候...");
    ::SendMessage(h, WM_START_WAIT_RING, 0, 0);
    // With a total of 0, nothing done already counts as finished, so no "0/0" appears.
    EXPECT_EQ(DuiTest::TextOf(h, "process_tip"), "导入中，请稍候...");
    // The ring turns while the user-interface thread runs.
    auto* ring = static_cast<CBusyRingUI*>(DuiTest::Find(h, "ring")->GetInterface("BusyRing"));
    ASSERT_NE(ring, nullptr);
    const int step = ring->GetStep();
    // Compared with an earlier reading, so the test does not depend on where the ring started.
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return ring->GetStep() != step; }));
    // The owner closes it and deletes it.
    ::SendMessage(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
    // Closing destroyed only the window; the count falls when the dialog object itself is deleted.
    popup.reset();
    EXPECT_EQ(g_bProcessDialogOpen, 0);
}

TEST(DlgAuxProcessPreview, RingCanBeHidden) {
    Language zho("zho");
    auto popup = OpenWaitPopup(false);
    DuiTest::Pump(10);
    EXPECT_FALSE(DuiTest::IsShown(popup->GetHWND(), "ring"));
}

TEST(DlgAuxProcessPreview, ProgressTexts) {
    EXPECT_EQ(CDlgAuxProcessPreview::ProgressText(10, 0), "0/10");
    EXPECT_EQ(CDlgAuxProcessPreview::ProgressText(10, 9), "9/10");
    EXPECT_EQ(CDlgAuxProcessPreview::ProgressText(10, 10), "导入中，请稍候...");
}

TEST(DlgAuxProcessPreview, RendersInEnglishAndChinese) {
    for (const char* lang : {"eng", "zho"}) {
        Language language(lang);
        auto popup = OpenWaitPopup();
        ::SendMessage(popup->GetHWND(), WM_START_WAIT_RING, 12, 3);
        // The tip reads "3/12" in the picture, from the report sent above.
        const std::string path = ShotPath(std::string("wait-popup-") + lang + ".png");
        ASSERT_TRUE(DuiTest::RenderToPng(popup->GetHWND(), path));
        // Loading the file back shows that a readable picture was written, beyond the call's own
        // result.
        EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
    }
}

// The preview of book unfolding (1) runs the owner's step on a worker while
// the dialog shows its ring, and closes as soon as the step returns.
TEST(DlgAuxProcessPreview, PreviewModesRunTheOwnersStepAndRenderMeanwhile) {
    struct Owner : IAuxProcessOwner {
        std::atomic<bool> release{false};
        std::atomic<int> mode{0};
        std::atomic<bool> preview{false};
        int RunAuxOperation(AuxDialogKind kind, int m) override {
            // Stored before mode, so a test that has seen the new mode can rely on this value too.
            // The fields are atomic because the worker writes them while the test's thread reads
            // them.
            preview = kind == AuxDialogKind::Preview;
            mode = m;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return 1;
        }
    };
    for (const char* lang : {"eng", "zho"}) {
        Language language(lang);
        Owner owner;
        // Declared after the owner and so destroyed before it: the destructor's wait for the
        // worker ends while the owner still exists.
        CDlgAuxProcessPreview dialog("DlgChangeOneModal.xml", owner);
        dialog.SetProcessType(1);
        ASSERT_TRUE(dialog.Create(nullptr, "辅助处理预览", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE));
        dialog.CenterWindow();
        dialog.ShowWindow(true);
        const HWND h = dialog.GetHWND();
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return owner.mode == 1; }, 10000));
        EXPECT_TRUE(owner.preview);
        EXPECT_TRUE(IsWindow(h)) << "open while the step runs";
        EXPECT_TRUE(DuiTest::IsShown(h, "ring"));
        ASSERT_TRUE(DuiTest::RenderToPng(h, ShotPath(std::string("aux-preview-progress-") + lang + ".png")));
        owner.release = true;
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }, 10000));
    }
}

}  // namespace
