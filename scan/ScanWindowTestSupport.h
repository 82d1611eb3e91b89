#pragma once
// The scan window on the virtual camera, for the window tests: folders and
// settings of its own, the image-processing server, an owner that counts,
// and waits on the window's state.
#include "canvas/MyDuiPreviewListUI.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/ScanSettings.h"
#include "core/ui/UiTestSetup.h"
#include "core/ui/WaitDialog.h"
#include "image_server/ImageProcessClient.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "scan/PreviewCameraControl.h"
#include "scan/ScanPreviewWindow.h"
#include "scan/ScanWindowOwner.h"
#include "scan/VirtualCameraSetup.h"

#include <filesystem>
#include <memory>
#include <string>

namespace scan_test {

namespace fs = std::filesystem;

struct TestOwner : ScanWindowOwner {
    HWND GetOwnerWindow() const override { return nullptr; }
    void DisableCloseButton() override { ++closeDisabled; }
    int closeDisabled = 0;
};

// The server starts with the first window test of the program and stops at its end.
struct ServerEnvironment : ::testing::Environment {
    void TearDown() override {
        if (started) StopImageProcessServerProgram(1);
    }
    static void Start() {
        if (!started) started = StartImageProcessServerProgram(1, yp::testing::BinDir().string());
    }
    static inline bool started = false;
};
inline ::testing::Environment* const kServerEnvironment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

class ScanWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ServerEnvironment::Start(); }
    void SetUp() override {
        UseLanguage("eng");
        VCAM_Reset();
        VCAM_SetFrameRate(10);
        ui_test::FreshSettings();
        root_ = yp::testing::MakeTempDir("scan");
        g_LogWriter.Init((root_ / "log").string());
        UseScanFolders(root_);
        UseVirtualCamera();
        g_bFileListBuilt = 1;
        g_nScanStyle = 2;
        g_nScanColorMode = 1;
        g_bMultiTarget = 0;
        g_nCustomDpi = -1;
        g_nVideoFrameWidth = 1920;
        g_nVideoFrameHeight = 1080;
        g_bSynthesisSecondSide = 0;
        g_nSynthesisPaper = 0;
        g_nSynthesisOrientation = 0;
    }
    void TearDown() override {
        CloseWindow();
        VCAM_Reset();
    }

    // Opens the window (not modally) and waits until the first frame came.
    void Open(bool waitForFrame = true) {
        window_ = new ScanPreviewWindow(&owner_);
        ASSERT_TRUE(window_->Create(nullptr, "ScanPreviewWindow", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE));
        hwnd_ = window_->GetHWND();
        if (waitForFrame) {
            ASSERT_TRUE(WaitLive());
        }
    }
    // The camera delivers and the capture button is usable.
    bool WaitLive(int ms = 8000) {
        const bool live = DuiTest::PumpUntil(
            [&] {
                CControlUI* c = DuiTest::Find(hwnd_, "GetPhoto");
                PreviewCameraControl* cam = window_->GetCameraControl();
                return cam && IsWindowVisible(cam->GetPopupWindow()) && c && c->IsEnabled() &&
                       !window_->GetWaitDialog();
            },
            ms);
        if (!live) {
            CControlUI* c = DuiTest::Find(hwnd_, "GetPhoto");
            ADD_FAILURE() << "not live: button " << (c && c->IsEnabled()) << " cover "
                          << (window_->GetWaitDialog() != nullptr) << " frames " << VCAM_FramesDelivered() << " popup "
                          << (window_->GetCameraControl() &&
                              IsWindowVisible(window_->GetCameraControl()->GetPopupWindow()));
        }
        return live;
    }
    // Every capture has its final file.
    bool WaitIdle(std::size_t items, int ms = 20000) {
        const bool idle = DuiTest::PumpUntil(
            [&] {
                return window_->GetScanItems().size() == items && owner_.m_nHandledCount == owner_.m_nScannedCount &&
                       owner_.m_nHandledCount >= static_cast<int>(items);
            },
            ms);
        if (!idle)
            ADD_FAILURE() << "not idle: " << window_->GetScanItems().size() << " items, " << owner_.m_nScannedCount
                          << " scanned, " << owner_.m_nHandledCount << " handled\n"
                          << LogTail();
        return idle;
    }
    std::string LogTail() const {
        const std::string text = yp::testing::ReadFile(g_LogWriter.FilePath());
        return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
    }
    // Captures again once the controls are back (after the 1 s lock-out).
    bool Capture() {
        if (!WaitLive()) return false;
        return DuiTest::Click(hwnd_, "GetPhoto");
    }
    void CloseWindow() {
        if (!window_) return;
        if (hwnd_ && ::IsWindow(hwnd_)) DestroyWindow(hwnd_);
        DuiTest::Pump(20);
        delete window_;
        window_ = nullptr;
        hwnd_ = nullptr;
    }
    // A click on the close button of an idle window: true when it closed.
    bool CloseByButton() {
        // A busy window answers with a modal prompt that nothing here closes.
        if (!DuiTest::PumpUntil([&] { return window_->IsCaptureIdle(); }, 20000)) {
            ADD_FAILURE() << "still busy at close\n" << LogTail();
            return false;
        }
        DuiTest::Click(hwnd_, "closebtn");
        return DuiTest::PumpUntil([&] { return !::IsWindow(hwnd_); }, 3000);
    }

    void UseLanguage(const std::string& code) {
        language_.reset();
        g_strLanguage = code;
        language_ = std::make_unique<ui_test::Language>(code);
    }

    std::unique_ptr<ui_test::Language> language_;
    fs::path root_;
    TestOwner owner_;
    ScanPreviewWindow* window_ = nullptr;
    HWND hwnd_ = nullptr;
};

}  // namespace scan_test
