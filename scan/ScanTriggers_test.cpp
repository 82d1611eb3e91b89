// Captures the camera starts and captures of marked areas, on the virtual
// camera with the real library and server: page turns, the lock-out after
// a capture, an area drawn with Ctrl over the preview, and a capture whose
// processing fails.
#include "scan/ScanWindowTestSupport.h"

#include "core/ui/MsgDialog.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace scan_test {
namespace {

cv::Size SizeOf(const std::string& path) {
    const cv::Mat m = cv::imread(path, cv::IMREAD_REDUCED_GRAYSCALE_8);
    return m.empty() ? cv::Size() : cv::Size(m.cols * 8, m.rows * 8);
}

// One pass of the virtual book's page turns: one capture per turn; a
// trigger inside the lock-out after a capture takes nothing. The book waits
// while a capture is processed, so that a slow machine's longer lock-out
// never swallows the next turn.
TEST_F(ScanWindowTest, PageTurnsCaptureOncePerTurn) {
    // A still page lasts 1.6 s, longer than the lock-out; the rate is one a
    // loaded machine renders whole (the detector sees only rendered frames).
    constexpr int kFps = 15, kStill = 24;
    VCAM_SetFrameRate(kFps);
    VCAM_SetStillFrames(kStill);
    Open();
    const std::int64_t start = VCAM_FramesDelivered();
    ASSERT_TRUE(DuiTest::Click(hwnd_, "GetPhotoOption"));
    EXPECT_EQ(window_->GetCameraControl()->GetPageTurnCapture(), 1);
    const int frames = VCAM_TurnSequenceFrames(kStill);
    bool lockOutSeen = false, waiting = false;
    std::size_t seen = 0;
    ASSERT_TRUE(DuiTest::PumpUntil(
        [&] {
            const std::size_t items = window_->GetScanItems().size();
            const bool live = DuiTest::Find(hwnd_, "GetPhoto")->IsEnabled();
            // Right after a capture the controls are off: a trigger now is ignored.
            if (!lockOutSeen && items == 1 && !live) {
                SendMessage(window_->GetCameraControl()->GetPopupWindow(), WM_CAM_CAPTURE_TRIGGER, 0, 0);
                EXPECT_EQ(window_->GetScanItems().size(), 1u);
                lockOutSeen = true;
            }
            if (items > seen) {
                seen = items;
                waiting = true;
                VCAM_SetPaused(true);
            } else if (waiting && live && owner_.m_nHandledCount == owner_.m_nScannedCount) {
                waiting = false;
                VCAM_SetPaused(false);
            }
            return VCAM_FramesDelivered() - start >= frames - 3;
        },
        120000));
    VCAM_SetPaused(true);
    EXPECT_TRUE(lockOutSeen);
    ASSERT_TRUE(WaitIdle(4));
    DuiTest::Pump(300);
    EXPECT_EQ(window_->GetScanItems().size(), 4u);
    // Switched off, the next turns take nothing.
    ASSERT_TRUE(DuiTest::Click(hwnd_, "GetPhotoOption"));
    EXPECT_EQ(window_->GetCameraControl()->GetPageTurnCapture(), 0);
    EXPECT_TRUE(CloseByButton());
}

// In the area style a capture without a drawn area fails its processing:
// it is counted as handled, handed back unprocessed and leaves the close
// free. An area drawn with Ctrl then cuts the next capture to it.
TEST_F(ScanWindowTest, AreasDrawnWithCtrlAndAFailedProcessing) {
    Open();
    ASSERT_TRUE(DuiTest::Click(hwnd_, "AreaScansPage"));
    EXPECT_EQ(g_nScanStyle, 5);
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(1));
    const ImageUnitCells failed = window_->GetScanItems()[0];
    EXPECT_TRUE(fs::exists(failed.strFilePath)) << failed.strFilePath;
    const cv::Size whole = SizeOf(failed.strFilePath);
    ASSERT_GT(whole.width, 0);
    EXPECT_EQ(DuiTest::TextOf(hwnd_, "Label_count_handle"), "1");

    // The left half of the preview, drawn with Ctrl held.
    HWND popup = window_->GetCameraControl()->GetPopupWindow();
    RECT rc;
    GetClientRect(popup, &rc);
    ASSERT_TRUE(WaitLive());
    ASSERT_TRUE(DuiTest::Drag(popup, {2, 2}, {rc.right / 2, rc.bottom - 2}, 8, MK_CONTROL));
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(2));
    const cv::Size cut = SizeOf(window_->GetScanItems()[1].strFilePath);
    ASSERT_GT(cut.width, 0);
    EXPECT_LT(cut.width, whole.width * 3 / 5) << cut.width << " of " << whole.width;
    EXPECT_GT(cut.width, whole.width * 2 / 5) << cut.width << " of " << whole.width;

    g_rcScanArea = {10, 10, 20, 20};
    EXPECT_TRUE(CloseByButton());
    // Closed in the area style: the area is kept for the next opening.
    EXPECT_FALSE(g_rcScanArea.IsEmpty());
    g_rcScanArea = {};
}

}  // namespace
}  // namespace scan_test
