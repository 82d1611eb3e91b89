/*
 * Prepares the globals for the presenter window, opens it and takes it down again around each
 * test. SetUp resets the virtual camera and describes one device in g_vecDeviceParams; the test
 * then calls Open and, before it uses the video control, WaitLive. TearDown closes the window
 * ahead of the camera reset. The globals belong to the whole process, so a test that needs other
 * values sets them after SetUp and before Open.
 */
#pragma once
// The presenter window for the window tests: folders, settings and a device
// record of its own on the virtual camera (a test may plug another camera),
// an owner that keeps what it is handed, and waits on the window's state.
#include "scan/VideoDisplayWindow.h"

#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/ScanSettings.h"
#include "core/ui/UiTestSetup.h"
#include "core/ui/WaitDialog.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "scan/PreviewVideoControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace presenter_test {

namespace fs = std::filesystem;

// Paths pile up in files over several calls, so a test sees everything handed over so far.
struct TestOwner : VideoDisplayOwner {
    HWND GetOwnerWindow() const override { return nullptr; }
    void AddFilesToMainList(const std::vector<std::string>& paths) override {
        files.insert(files.end(), paths.begin(), paths.end());
    }
    std::vector<std::string> files;
};

class PresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseLanguage("eng");
        VCAM_Reset();
        VCAM_SetFrameRate(15);
        ui_test::FreshSettings();
        root_ = yp::testing::MakeTempDir("presenter");
        g_LogWriter.Init((root_ / "log").string());
        fs::create_directories(root_ / "store");
        WorkingFolders.m_strScanStorageDir = (root_ / "store").string();
        // The record below gets the same pid, which ties the current device to it.
        g_strDevicePid = kVirtualCameraPid;
        CPublicData::DEVICE_PARAM d;
        d.name = "DM01";
        d.pid = kVirtualCameraPid;
        d.vid = "1209";
        d.audioName = "YELK MIC";
        d.VideoWidth = 1920;
        d.VideoHeight = 1080;
        g_vecDeviceParams = {d};
        g_vecDeviceUILimits.clear();
        // Small pictures keep the tests quick.
        g_nVideoPreviewWidth = 640;
        g_nVideoPreviewHeight = 360;
        g_bVideoRecording = 0;
    }
    void TearDown() override {
        Close();
        VCAM_Reset();
        g_nVideoPreviewWidth = 1920;
        g_nVideoPreviewHeight = 1080;
    }
    void UseLanguage(const std::string& code) {
        // Assigning alone would build the new Language before destroying the old one; reset() ends
        // the old one first.
        language_.reset();
        g_strLanguage = code;
        language_ = std::make_unique<ui_test::Language>(code);
    }
    void Open() {
        window_ = new CVideoDisplayWindow(&owner_);
        // A failed ASSERT leaves Open only, not the calling test, and hwnd_ then stays null.
        ASSERT_TRUE(window_->Create(nullptr, "VideoTabFrame", WS_VISIBLE | WS_POPUP, 0));
        hwnd_ = window_->GetHWND();
    }
    // The preview is open and a frame is shown.
    bool WaitLive(int ms = 8000) {
        const bool live = DuiTest::PumpUntil(
            [&] {
                CControlUI* save = DuiTest::Find(hwnd_, "SaveImageBtn");
                // The first frame hides the cover.
                CWaitDialog* cover = window_->GetWaitDialog();
                return window_->GetVideoControl() && window_->GetVideoControl()->GetState() >= kVideoPreviewing &&
                       save && save->IsEnabled() && (!cover || !::IsWindowVisible(cover->GetHWND()));
            },
            ms);
        if (!live) {
            // After a timeout the failure message carries the state (-1 without a video control)
            // and the last 2000 characters of the log.
            const std::string log = yp::testing::ReadFile(g_LogWriter.FilePath());
            ADD_FAILURE() << "not live: state "
                          << (window_->GetVideoControl() ? window_->GetVideoControl()->GetState() : -1) << " save "
                          << Enabled("SaveImageBtn") << "\n"
                          << (log.size() > 2000 ? log.substr(log.size() - 2000) : log);
        }
        return live;
    }
    void Close() {
        if (!window_) return;
        // The test may have destroyed the window already. The object is deleted after the pump, so
        // messages handled there still find it alive.
        if (hwnd_ && ::IsWindow(hwnd_)) DestroyWindow(hwnd_);
        DuiTest::Pump(20);
        delete window_;
        window_ = nullptr;
        hwnd_ = nullptr;
    }
    bool Enabled(LPCTSTR name) {
        CControlUI* c = DuiTest::Find(hwnd_, name);
        // A control that is not found counts as disabled.
        return c && c->IsEnabled();
    }
    bool Selected(LPCTSTR name) {
        // The cast gives null for a missing control and for one that is not an option.
        auto* o = dynamic_cast<COptionUI*>(DuiTest::Find(hwnd_, name));
        return o && o->IsSelected();
    }
    POINT VideoPoint(double fx, double fy) {
        // Needs an existing video control. One reaching from x = 100 to 740 gives 260 for fx =
        // 0.25.
        const RECT rc = window_->GetVideoControl()->GetPos();
        return POINT{rc.left + static_cast<LONG>((rc.right - rc.left) * fx),
                     rc.top + static_cast<LONG>((rc.bottom - rc.top) * fy)};
    }

    std::unique_ptr<ui_test::Language> language_;
    fs::path root_;
    TestOwner owner_;
    // Owned by the fixture and deleted in Close, before owner_, whose address it was given, goes
    // away.
    CVideoDisplayWindow* window_ = nullptr;
    HWND hwnd_ = nullptr;
};

}  // namespace presenter_test
