#pragma once
// The main window's test fixture: a program folder with the built skin,
// settings and folders of its own, an empty file list and task queue, and
// helpers to import pictures and answer message dialogs.
#include "main_window/MainWindow.h"

#include "canvas/ImageControlEx.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/ConctrlIni.h"
#include "core/InstallSettings.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/UiTestSetup.h"
#include "ocr/MainTask.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

// The private steps the tests drive directly.
struct MainWindowTestAccess {
    static void Cover(MainWindow& w) { w.m_pProcessingPopup = w.ShowWaitPopup("background"); }
    static void Uncover(MainWindow& w) { w.CloseProcessingPopup(); }
    static void SetFlyWindow(MainWindow& w, HWND h) { w.m_hFlyWindow = h; }
    static void SetCustomLink(MainWindow& w, const std::string& link) { w.m_strCustomLink = link; }
    // The crop frame, its size label and its bar of the view (null before any).
    static std::vector<CControlUI*> CropControls(MainWindow& w) {
        return {w.m_pCropRect, w.m_pCropSizeLabel, w.m_pCropConfirm, w.m_pCropCancel, w.m_pCropBar};
    }
    static void HandBackScan(MainWindow& w, const std::vector<ImageUnitCells>& scanned) { w.HandBackScan(scanned); }
    static void Reselect(MainWindow& w) { w.ReselectCurrentRow(); }
};

namespace main_window_test {

namespace fs = std::filesystem;

using yp::testing::MakeTempDir;
using yp::testing::TestHome;

// The window fills its screen: offscreen, the screen has the size of the
// run command's virtual display (1600 x 1000).
struct ScreenConfig {
    ScreenConfig() {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform || std::string(platform) != "offscreen") return;
        path = fs::temp_directory_path() / ("main_window_tests_screen_" + std::to_string(::getpid()));
        std::ofstream(path.string()) << R"({"screens":[{"name":"test","x":0,"y":0,"width":1600,"height":1000,)"
                                     << R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path.string()).c_str(), 1);
    }
    ~ScreenConfig() {
        std::error_code ec;
        if (!path.empty()) fs::remove(path, ec);
    }
    fs::path path;
};
inline ScreenConfig g_screenConfig;

inline std::string ShotPath(const std::string& name) {
    const char* keep = std::getenv("YP_SCREENSHOT_DIR");
    return (keep ? std::string(keep) : TestHome().string()) + "/" + name;
}

struct MainWindowTest : ::testing::Test {
    void SetUp() override {
        DuiTest::EnsureApplication();
        DuiTest::TakeDialogsShown();  // what an earlier test in this process showed
        ui_test::FreshSettings();
        g_strRoamingAppDataDir = (TestHome() / ".local/share").string();
        fs::create_directories(g_strRoamingAppDataDir);
        // A program folder with the built skin and without a server program:
        // the server start fails at once (the close test has its own).
        program = MakeTempDir("program");
        fs::create_directory_symlink(yp::testing::BinDir() / "skin", program / "skin");
        WorkingFolders.m_strProgramDir = program.string() + "/";
        const fs::path temp = MakeTempDir("PlimbTemp");
        WorkingFolders.m_strTempDir = temp.string() + "/";
        WorkingFolders.m_strBase4ImpDir = temp.string() + "/base4imp/";
        WorkingFolders.m_strThumbnailDir = temp.string() + "/thumbnail/";
        fs::create_directories(WorkingFolders.m_strThumbnailDir);
        g_bStoragePathAvailable = 1;
        g_bStartInVideoMode = 0;
        g_bInternationalEdition = 1;
        UseLanguage("zho");
        {
            std::lock_guard<std::recursive_mutex> hold(FileListLock());
            g_vecFileList.clear();
        }
        EnterCriticalSection(&g_csTaskLock);
        g_vecTaskList.clear();
        LeaveCriticalSection(&g_csTaskLock);
        pictures = MakeTempDir("pictures");
        g_vecDeviceParams.clear();
    }
    void TearDown() override {
        window.reset();
        language.reset();
        SetInstallFile("");
        EnterCriticalSection(&g_csTaskLock);
        g_vecTaskList.clear();
        LeaveCriticalSection(&g_csTaskLock);
    }
    void UseLanguage(const std::string& code) {
        language.reset();
        g_strLanguage = code;
        language = std::make_unique<ui_test::Language>(code);
    }
    template <class W = MainWindow>
    W& Open() {
        auto w = std::make_unique<W>();
        W& ref = *w;
        window = std::move(w);
        window->Create(nullptr, "Yelk Plimb", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
        g_hMainWnd = window->GetHWND();
        DuiTest::GetManager(g_hMainWnd)->UpdateLayout();
        DuiTest::Pump(20);
        return ref;
    }
    // The edition as start-up reads it from the installation file ("0"
    // domestic, "1" international); TearDown forgets the file.
    void UseEdition(const char* edition) {
        const fs::path file = MakeTempDir("install") / "install.ini";
        std::ofstream(file.string()) << "[Install]\nEdition=" << edition
                                     << "\nDataFileKey=MainWindowTestsDataFileKey-00001\n";
        SetInstallFile(file.string());
        g_bInternationalEdition = InstallInternationalEdition();
    }
    HWND H() const { return window->GetHWND(); }
    CControlUI* C(LPCTSTR name) const { return DuiTest::Find(H(), name); }
    std::string Picture(const std::string& name, int w, int h) {
        const std::string path = (pictures / name).string();
        cv::imwrite(path, cv::Mat(h, w, CV_8UC3, cv::Scalar(200, 180, 160)));
        return path;
    }
    // Imports files through the picker and waits for the list and for the
    // first picture, which is decoded aside, to be in the view.
    void Import(const std::vector<std::string>& files) {
        DuiTest::AnswerNextDialog(files);
        const int before = window->GetFileList()->GetCount();
        ASSERT_TRUE(DuiTest::Click(H(), "AddFile"));
        ASSERT_TRUE(DuiTest::PumpUntil(
            [&] {
                return window->GetProcessingPopup() == nullptr && window->GetFileList()->GetCount() > before &&
                       !window->GetImageView()->IsImagePending();
            },
            10000));
        DuiTest::Pump(20);
    }
    // Closes the window and forgets the imported file, for the next round
    // of a loop over languages.
    void CloseAndForget(const std::string& file) {
        window.reset();
        fs::remove(file);
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        g_vecFileList.clear();
    }
    // Answers the next message dialog with its OK button and returns its text.
    std::shared_ptr<std::string> AnswerMessage(LPCTSTR button = "OkButton") {
        auto text = std::make_shared<std::string>();
        const std::string b = button;
        DuiTest::WhenWindowOpens("MsgDialog", [text, b](HWND h) {
            DuiTest::GetManager(h)->UpdateLayout();
            *text = DuiTest::TextOf(h, "MsgContent");
            DuiTest::Click(h, b.c_str());
        });
        return text;
    }

    fs::path program;
    fs::path pictures;
    std::unique_ptr<ui_test::Language> language;
    std::unique_ptr<MainWindow> window;
};

}  // namespace main_window_test
