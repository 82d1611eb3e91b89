#pragma once
// What the main window's bench programs share: an offscreen screen large
// enough for a 1600 x 900 image panel, a program folder with the built skin
// and folders and settings of its own, the window opened as the program
// opens it, and an import through the picker.
#include "canvas/ImageControlEx.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/ConctrlIni.h"
#include "core/FileListAccess.h"
#include "core/LanguageXml.h"
#include "core/PublicData.h"
#include "core/startup/StartupWindows.h"
#include "main_window/MainWindow.h"
#include "platform/dui/UITesting.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace main_window_bench {

namespace fs = std::filesystem;

// Set before the application exists: the offscreen platform with one screen
// of 2080 x 1000 (the image panel beside the menu and the list gets 1600 x 900).
struct BenchScreen {
    explicit BenchScreen(const std::string& name) {
        path = fs::temp_directory_path() / (name + "_screen_" + std::to_string(::getpid()));
        std::ofstream(path.string()) << R"({"screens":[{"name":"bench","x":0,"y":0,"width":2080,"height":1000,)"
                                     << R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path.string()).c_str(), 1);
    }
    ~BenchScreen() {
        std::error_code ec;
        fs::remove(path, ec);
    }
    fs::path path;
};

// The program, temp, settings and data folders under one folder of the run.
struct BenchFolders {
    explicit BenchFolders(const std::string& name) {
        root = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        for (const char* dir : {"program", "info", "temp/thumbnail", "data", "pictures"})
            fs::create_directories(root / dir);
        g_strRoamingAppDataDir = (root / "data").string();
        const char* bin = std::getenv("YP_BIN_DIR");
        fs::create_directory_symlink(fs::absolute(bin ? bin : "bin") / "skin", root / "program/skin");
        WorkingFolders.m_strProgramDir = (root / "program").string() + "/";
        WorkingFolders.m_strTempDir = (root / "temp").string() + "/";
        WorkingFolders.m_strBase4ImpDir = (root / "temp/base4imp").string() + "/";
        WorkingFolders.m_strThumbnailDir = (root / "temp/thumbnail").string() + "/";
        std::ofstream((root / "info/config.ini").string()) << "[SettingInfo]\n";
        g_ConctrlIni.EnsureIniFile((root / "info").string() + "/", (root / "info").string() + "/", "config.ini");
        g_strLanguage = "zho";
        g_bStoragePathAvailable = 1;
    }
    ~BenchFolders() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

inline void ClearList() {
    std::lock_guard<std::recursive_mutex> hold(FileListLock());
    g_vecFileList.clear();
}

// The window created and laid out as the program's start does; null list or
// view are the caller's to check.
template <class W = MainWindow>
std::unique_ptr<W> OpenWindow() {
    auto w = std::make_unique<W>();
    w->Create(nullptr, "Yelk Plimb", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
    g_hMainWnd = w->GetHWND();
    DuiTest::GetManager(w->GetHWND())->UpdateLayout();
    return w;
}

// "AddFile" with the picker answered; true once the rows are all there, the
// processing popup is gone and the first picture is in the view.
inline bool Import(MainWindow& w, const std::vector<std::string>& files, int timeoutMs) {
    DuiTest::AnswerNextDialog(files);
    const int before = w.GetFileList()->GetCount();
    if (!DuiTest::Click(w.GetHWND(), "AddFile")) return false;
    return DuiTest::PumpUntil(
        [&] {
            return w.GetProcessingPopup() == nullptr &&
                   w.GetFileList()->GetCount() == before + static_cast<int>(files.size()) &&
                   !w.GetImageView()->IsImagePending();
        },
        timeoutMs);
}

// The picture and count - 1 copies of it beside it, named as a camera counts
// ("IMG_0002.jpg" ...), in that order.
inline std::vector<std::string> CameraCopies(const std::string& first, int count) {
    std::vector<std::string> files{first};
    const fs::path folder = fs::path(first).parent_path();
    for (int i = 2; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "IMG_%04d.jpg", i);
        fs::copy_file(first, folder / name, fs::copy_options::overwrite_existing);
        files.push_back((folder / name).string());
    }
    return files;
}

}  // namespace main_window_bench
