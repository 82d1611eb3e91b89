#include "batch/DlgAuxProcessPreview.h"

#include "batch/BusyRingUI.h"
#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <memory>

namespace {

using ui_test::Language;

std::string ShotPath(const std::string& name) {
    const char* keep = std::getenv("YP_SCREENSHOT_DIR");
    return (keep ? std::string(keep) : yp::testing::TestHome().string()) + "/" + name;
}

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
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::TextOf(h, "process_tip") == "2/5"; }));
    ::SendMessage(h, WM_START_WAIT_RING, 5, 5);
    EXPECT_EQ(DuiTest::TextOf(h, "process_tip"), "导入中，请稍候...");
    ::SendMessage(h, WM_START_WAIT_RING, 0, 0);
    EXPECT_EQ(DuiTest::TextOf(h, "process_tip"), "导入中，请稍候...");
    // The ring turns while the user-interface thread runs.
    auto* ring = static_cast<CBusyRingUI*>(DuiTest::Find(h, "ring")->GetInterface("BusyRing"));
    ASSERT_NE(ring, nullptr);
    const int step = ring->GetStep();
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return ring->GetStep() != step; }));
    // The owner closes it and deletes it.
    ::SendMessage(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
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
        const std::string path = ShotPath(std::string("wait-popup-") + lang + ".png");
        ASSERT_TRUE(DuiTest::RenderToPng(popup->GetHWND(), path));
        EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
    }
}

}  // namespace
