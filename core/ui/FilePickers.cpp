/*
 * Wraps the library's file dialogs and checks what the user picked before the caller gets a result
 * code. SelectFileToSave reports an unusable folder once and returns, while SelectStorageFolder
 * keeps reopening its picker until a folder passes or the user gives up. The storage picker starts
 * from the folder remembered in WorkingFolders and updates it only when a choice is accepted.
 */
#include "core/ui/FilePickers.h"

#include "core/FileHelpers.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "platform/win/WinProcess.h"

#include <sys/stat.h>

namespace {

// The log line below and kFilesLeftOutText spell this number out, so all three must change
// together.
constexpr std::size_t kMaxOpenFiles = 2000;
constexpr const char* kTestFile = "tempFileforTest.tmp";
constexpr const char* kPathUnusable = "当前路径不可用，请重新选择！";
constexpr const char* kRootRefused = "文件存储位置不允许使用磁盘根目录，请重新选择！";

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Keeps a lone slash, so "/" stays "/", while "/a/b//" becomes "/a/b".
std::string WithoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

bool IsFileSystemRoot(const std::string& folder) {
    const std::string f = WithoutSlash(folder);
    if (f == "/") return true;
    struct stat self {
    }, parent{};
    // A folder that cannot be examined counts as no root.
    if (::stat(f.c_str(), &self) != 0 || ::stat((f + "/..").c_str(), &parent) != 0) return false;
    // A different device than the parent's means a mount point; the same inode on the same device
    // means the folder is its own parent, as at the top of the file system.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

int SelectFileToSave(std::string& path, const std::string& filter, const std::string& title, HWND parent) {
    CDuiString chosen;
    if (!DuiSaveFileDialog(parent, title.c_str(), filter.c_str(), "", "", chosen)) return kSaveCancelled;
    path = chosen;
    if (IsPathWritable(CPublicData::GetFileDir(path) + kTestFile)) return kSaveChosen;
    ShowMessageDialog(nullptr, kPathUnusable, "", MSG_ICON_INFO, 0, 0);
    return kSaveFolderUnusable;
}

int OpenImageFileFromFolder(std::vector<std::string>& paths, int plainJpeg, HWND owner) {
    const std::string filter = plainJpeg ? "jpg (*.jpg)|*.jpg||" : g_strImportFileFilter;
    const char* defaultExt = plainJpeg ? "" : "jpg";
    std::vector<CDuiString> chosen;
    try {
        if (!DuiOpenFileDialog(owner, TranslateText("打开文件夹").c_str(), filter.c_str(), defaultExt, "", true,
                               chosen))
            return 1;
    } catch (const std::exception& e) {
        LOG_ERROR("Catched Std Exception,ErrMsg:%s", e.what());
        return 0;
    }
    // Returns before the clear below, so a confirmed but empty choice leaves the caller's list as
    // it was.
    if (chosen.empty()) return 0;
    paths.clear();
    for (const CDuiString& p : chosen) {
        if (paths.size() == kMaxOpenFiles) {
            LOG_ERROR("Number of Files Selected Reached The Max Limit--2000");
            break;
        }
        paths.push_back(p);
    }
    // With 2,500 files chosen, 2,000 are kept and the message names 500.
    if (chosen.size() > paths.size())
        ShowMessageDialog(
            owner,
            FillNumbers(TranslateText(kFilesLeftOutText), {static_cast<long long>(chosen.size() - paths.size())}), "",
            MSG_ICON_INFO);
    return paths.empty() ? 0 : 1;
}

int SelectStorageFolder(std::string& folder, HWND owner, int purpose) {
    const std::string title =
        TranslateText(purpose == 2 ? "导入该文件夹下全部jpg图片（不含子文件夹）" : "设置文件存储位置");
    // Each refusal shows its message and opens the picker again.
    for (;;) {
        CDuiString chosen;
        if (!DuiFolderDialog(owner, title.c_str(), WorkingFolders.m_strCurrentScanDir.c_str(), chosen)) return 0;
        const std::string picked = WithoutSlash(chosen);
        if (picked.empty()) return 0;
        // Checked before the root test, so a root the user cannot write to gets this message and
        // not the question below.
        if (!IsPathWritable(WithSlash(picked) + kTestFile)) {
            ShowMessageDialog(nullptr, kPathUnusable, "", MSG_ICON_INFO, 0, 0);
            continue;
        }
        if (IsFileSystemRoot(picked)) {
            if (ShowMessageDialog(owner, kRootRefused, "", MSG_ICON_QUESTION, 1, 0) == IDOK) continue;
            return 0;
        }
        folder = picked;
        WorkingFolders.m_strCurrentScanDir = picked;
        return 1;
    }
}
