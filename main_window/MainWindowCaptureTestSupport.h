/*
 * Points every path setting a capture may consult at one temporary store folder, so the files, the
 * list records and the checks in the tests agree on where a capture lands. SetUp runs the plain
 * window fixture first, then resets the virtual camera and fills the globals, all before a test
 * opens its window. The helpers either prepare records for a hand-back or pump messages until the
 * window has taken one in.
 */
#pragma once
// The main window's capture tests: the virtual camera installed, storage and
// working folders of their own, and waits for the merge of a scan.
#include "batch/DlgAuxProcessPreview.h"
#include "core/JpegResolution.h"
#include "core/ScanSettings.h"
#include "main_window/MainWindowTestSupport.h"
#include "scan/ScanWindowTestSupport.h"

namespace main_window_capture_test {

using namespace main_window_test;

// Gives -1 when the file information can't be read, so a comparison with a record's resolution
// fails instead of matching by chance.
inline int DpiOf(const std::string& path) {
    ImageFileInfo info;
    return GetImageInfo(&info, path, 1) == 1 ? info.nDpi : -1;
}

struct MainWindowCaptureTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        VCAM_Reset();
        VCAM_SetFrameRate(10);
        store = MakeTempDir("store");
        const fs::path work = MakeTempDir("work");
        for (const char* d : {"sources", "base", "manual"}) fs::create_directories(work / d);
        WorkingFolders.m_strScanStorageDir = store.string();
        WorkingFolders.m_strCurrentScanDir = store.string();
        WorkingFolders.m_strSourcesDir = (work / "sources").string();
        WorkingFolders.m_strBaseDir = (work / "base").string();
        WorkingFolders.m_strManualDir = (work / "manual").string();
        g_strScanStoragePath = store.string();
        g_ConctrlIni.WriteIniString("InitStoredInformation", "StoredInfo_SavePath_ScanPath", store.string());
        scan_test::UseVirtualCamera();
        g_nScanStyle = 2;
        g_nCustomDpi = -1;
        g_bMultiTarget = 0;
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        g_vecDeviceParams.clear();
        VCAM_Reset();
    }
    // Tiny pictures standing for captures in the storage folder.
    std::vector<ImageUnitCells> Captures(int n, const std::string& stem) {
        // Files are named stem0.jpg, stem1.jpg and so on; an existing one is reused, so repeated
        // calls with one stem yield the same paths. The 500 dpi stands in the record only and
        // isn't written into the picture.
        std::vector<ImageUnitCells> items(static_cast<std::size_t>(n));
        const cv::Mat page(8, 8, CV_8UC3, cv::Scalar(250, 250, 250));
        for (int i = 0; i < n; ++i) {
            ImageUnitCells& r = items[static_cast<std::size_t>(i)];
            r.strFilePath = (store / (stem + std::to_string(i) + ".jpg")).string();
            if (!fs::exists(r.strFilePath)) cv::imwrite(r.strFilePath, page);
            r.nDpi = 500;
            r.nWidth = r.nHeight = 8;
        }
        return items;
    }
    bool WaitMerged(MainWindow& w, int rows) {
        // All three conditions must hold in the same check. The rows are the whole list, not the
        // additions: 501 captures handed back over 500 listed ones wait for 501.
        return DuiTest::PumpUntil(
            [&] { return w.GetScanWaitPopup() == nullptr && w.GetFileCount() == rows && C("closebtn")->IsEnabled(); },
            30000);
    }
    bool PopupShown(MainWindow& w) {
        CDlgAuxProcessPreview* popup = w.GetScanWaitPopup();
        // False both for a hidden popup and for none at all.
        return popup && IsWindowVisible(popup->GetHWND());
    }
    fs::path store;
};

}  // namespace main_window_capture_test
