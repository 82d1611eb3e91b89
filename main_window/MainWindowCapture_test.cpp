// The capture launch of the main window: from its capture button through
// the scan window on the virtual camera (real camera library and image
// server) to the rows of its file list; and the hand-back of a scan list
// by its size, mode and files.
#include "batch/DlgAuxProcessPreview.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/ScanSettings.h"
#include "main_window/MainWindowCaptureTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace main_window_test;
using main_window_capture_test::DpiOf;
using main_window_capture_test::MainWindowCaptureTest;

TEST_F(MainWindowCaptureTest, CapturesFromTheButtonEndInTheFileList) {
    scan_test::ServerEnvironment::Start();
    MainWindow& w = Open();
    bool driven = false;
    DuiTest::WhenWindowOpens(
        "ScanPreviewWindow",
        [&](HWND scan) {
            ScanPreviewWindow* sw = w.GetScanWindow();
            ASSERT_NE(sw, nullptr);
            EXPECT_EQ(scan, sw->GetHWND());
            // The capture window keeps the main window's close button off.
            auto live = [&] {
                CControlUI* b = DuiTest::Find(scan, "GetPhoto");
                return b && b->IsEnabled() && !sw->GetWaitDialog();
            };
            auto handled = [&](int n) {
                return static_cast<int>(sw->GetScanItems().size()) == n && w.m_nHandledCount == n &&
                       w.m_nScannedCount == n;
            };
            ASSERT_TRUE(DuiTest::PumpUntil(live, 8000));
            ASSERT_TRUE(DuiTest::Click(scan, "GetPhoto"));
            ASSERT_TRUE(DuiTest::PumpUntil([&] { return handled(1); }, 20000));
            ASSERT_TRUE(DuiTest::PumpUntil(live, 8000));
            VCAM_PressScanKey();
            ASSERT_TRUE(DuiTest::PumpUntil([&] { return handled(2); }, 20000));
            DuiTest::Click(scan, "closebtn");
            driven = true;
        },
        5000);
    ASSERT_TRUE(DuiTest::Click(H(), "preview1"));
    ASSERT_TRUE(driven);
    EXPECT_EQ(w.GetScanWindow(), nullptr);
    ASSERT_TRUE(WaitMerged(w, 2));

    std::vector<ImageUnitCells> list;
    {
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        list = g_vecFileList;
    }
    ASSERT_EQ(list.size(), 2u);
    for (const ImageUnitCells& r : list) {
        EXPECT_EQ(fs::path(r.strFilePath).parent_path(), store) << r.strFilePath;
        // The resolution the scan window wrote is the record's.
        EXPECT_GT(r.nDpi, 96);
        EXPECT_EQ(DpiOf(r.strFilePath), r.nDpi) << r.strFilePath;
    }
    EXPECT_EQ(w.GetFilePaths(), (std::vector<std::string>{list[0].strFilePath, list[1].strFilePath}));
    EXPECT_EQ(w.GetFileList()->GetCount(), 2);
    EXPECT_EQ(g_nLastScanMode, 0);
    EXPECT_EQ(g_nVideoFrameWidth, 1920);
    EXPECT_TRUE(DuiTest::IsShown(H(), "ScannerList"));
}

// Answers every message box while it lives and keeps their texts; one that
// comes after it is left to the others.
struct MessageWatch {
    MessageWatch() { Arm(told, live); }
    ~MessageWatch() { *live = false; }
    static void Arm(std::shared_ptr<std::string> told, std::shared_ptr<bool> live) {
        DuiTest::WhenWindowOpens(
            "MsgDialog",
            [told, live](HWND h) {
                if (!*live) return;
                DuiTest::GetManager(h)->UpdateLayout();
                *told += std::string(DuiTest::TextOf(h, "MsgContent")) + "\n";
                DuiTest::Click(h, "OkButton");
                Arm(told, live);
            },
            60000);
    }
    std::shared_ptr<std::string> told = std::make_shared<std::string>();
    std::shared_ptr<bool> live = std::make_shared<bool>(true);
};

// A recording made in the scan window opens from the file list and plays.
TEST_F(MainWindowCaptureTest, ARecordingOfTheScanWindowOpensFromTheFileList) {
    MainWindow& w = Open();
    bool driven = false;
    DuiTest::WhenWindowOpens(
        "ScanPreviewWindow",
        [&](HWND scan) {
            ScanPreviewWindow* sw = w.GetScanWindow();
            ASSERT_NE(sw, nullptr);
            auto enabled = [&](LPCTSTR name) {
                CControlUI* c = DuiTest::Find(scan, name);
                return c && c->IsEnabled();
            };
            ASSERT_TRUE(DuiTest::PumpUntil([&] { return enabled("StartRecording") && !sw->GetWaitDialog(); }, 8000));
            ASSERT_TRUE(DuiTest::Click(scan, "StartRecording"));
            // A second of it recorded.
            ASSERT_TRUE(DuiTest::PumpUntil(
                [&] {
                    const std::string t = DuiTest::TextOf(scan, "labRecordingTime");
                    return enabled("StopRecording") && t.size() > 8 && t.compare(0, 8, "00:00:00") != 0;
                },
                15000));
            ASSERT_TRUE(DuiTest::Click(scan, "StopRecording"));
            ASSERT_TRUE(DuiTest::PumpUntil([&] { return w.m_nHandledCount == 1 && sw->IsCaptureIdle(); }, 10000));
            DuiTest::Click(scan, "closebtn");
            driven = true;
        },
        5000);
    MessageWatch messages;
    ASSERT_TRUE(DuiTest::Click(H(), "preview1"));
    ASSERT_TRUE(driven);
    ASSERT_TRUE(WaitMerged(w, 1));
    ImageUnitCells record;
    ASSERT_TRUE(CopyFileRecord(0, &record));
    ASSERT_EQ(record.nMediaKind, 1);
    EXPECT_EQ(fs::path(record.strFilePath).parent_path(), store);
    EXPECT_EQ(record.nWidth, g_nVideoFrameWidth);
    EXPECT_EQ(record.nHeight, g_nVideoFrameHeight);

    // Selected after the merge, and again by a click on its row: the video's
    // panel, no message; Play plays it.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return g_nCurrentIndex == 0; }, 5000)) << *messages.told;
    DuiTest::GetManager(H())->UpdateLayout();
    const RECT row = w.GetFileList()->GetNode(0)->GetPos();
    ASSERT_TRUE(DuiTest::ClickAt(H(), POINT{row.left + 80, row.top + 12}));
    DuiTest::Pump(50);
    EXPECT_EQ(*messages.told, "");
    EXPECT_EQ(g_nCurrentIndex, 0);
    EXPECT_TRUE(C("VideoToolPanel")->IsVisible());
    ASSERT_TRUE(DuiTest::Click(H(), "videoPlaybtnPlay"));
    EXPECT_EQ(w.GetPlayState(), 1);
    EXPECT_GE(w.GetPlayDuration(), 1);
    w.StopLocalVideo();
}

TEST_F(MainWindowCaptureTest, UnpluggedCameraOpensNothing) {
    VCAM_SetPlugged(false);
    MainWindow& w = Open();
    bool opened = false;
    DuiTest::WhenWindowOpens("ScanPreviewWindow", [&](HWND h) {
        opened = true;
        DestroyWindow(h);
    });
    auto text = AnswerMessage();
    ASSERT_TRUE(DuiTest::Click(H(), "preview1"));
    EXPECT_EQ(*text, "设备已断开连接！");
    DuiTest::Pump(50);
    EXPECT_FALSE(opened);
    EXPECT_EQ(w.GetScanWaitPopup(), nullptr);
}

// The size and mode of a scan decide the full-screen popup; missing files
// are left out, and nothing left shows its message.
TEST_F(MainWindowCaptureTest, HandBackBySizeModeAndFiles) {
    MainWindow& w = Open();
    DuiTest::Pump(20);
    const std::vector<ImageUnitCells> many = Captures(501, "IMG_");

    // An empty scan: no popup, nothing merged, the close button back.
    w.DisableCloseButton();
    MainWindowTestAccess::HandBackScan(w, {});
    EXPECT_EQ(w.GetScanWaitPopup(), nullptr);
    EXPECT_TRUE(C("closebtn")->IsEnabled());
    EXPECT_EQ(FileListSize(), 0u);

    // 500 captures merge behind a hidden popup.
    g_nLastScanMode = 0;
    w.DisableCloseButton();
    MainWindowTestAccess::HandBackScan(w, std::vector<ImageUnitCells>(many.begin(), many.begin() + 500));
    EXPECT_FALSE(PopupShown(w));
    ASSERT_TRUE(WaitMerged(w, 500));

    // 501: the popup covers the screen; only the file not listed yet is added.
    w.DisableCloseButton();
    MainWindowTestAccess::HandBackScan(w, many);
    EXPECT_TRUE(PopupShown(w));
    ASSERT_TRUE(WaitMerged(w, 501));

    // An insert of one shows it too, and the capture goes where it was asked.
    g_nLastScanMode = 2;
    g_nRescanIndex = 1;
    const std::vector<ImageUnitCells> one = Captures(1, "Insert_");
    w.DisableCloseButton();
    MainWindowTestAccess::HandBackScan(w, one);
    EXPECT_TRUE(PopupShown(w));
    ASSERT_TRUE(WaitMerged(w, 502));
    ImageUnitCells inserted;
    ASSERT_TRUE(CopyFileRecord(1, &inserted));
    EXPECT_EQ(inserted.strFilePath, one[0].strFilePath);
    EXPECT_EQ(w.GetFilePaths()[1], one[0].strFilePath);

    // Files gone from the disk: the message, nothing merged, nothing left open.
    g_nLastScanMode = 0;
    std::vector<ImageUnitCells> gone = Captures(2, "gone_");
    for (const ImageUnitCells& r : gone) fs::remove(r.strFilePath);
    auto text = AnswerMessage();
    w.DisableCloseButton();
    MainWindowTestAccess::HandBackScan(w, gone);
    EXPECT_EQ(*text, "目标文件不存在。");
    EXPECT_EQ(w.GetScanWaitPopup(), nullptr);
    EXPECT_TRUE(C("closebtn")->IsEnabled());
    EXPECT_EQ(FileListSize(), 502u);
}

}  // namespace
