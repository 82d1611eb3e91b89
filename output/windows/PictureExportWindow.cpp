#include "output/windows/PictureExportWindow.h"

#include "batch/BatchCutJobs.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PictureConvert.h"
#include "core/ui/MsgDialog.h"
#include "output/OutputNames.h"
#include "output/windows/ExportPickers.h"

#include <filesystem>

namespace {

constexpr const char* kSameFolderText = "存储位置不允许与当前文件相同！";

}  // namespace

CPictureExportWindow::CPictureExportWindow(LPCTSTR skinFile, IBatchFileHost* host, LPCTSTR className,
                                           std::string extension, int level)
    : CBatchWindowBase(skinFile, host),
      m_strClassName(className),
      m_strExtension(std::move(extension)),
      m_nLevel(level) {}

void CPictureExportWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        SetControlsEnabled(true);
        return;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "ButtonOK") {
        Start();
    } else if (name == "closebtn") {
        Close(IDCANCEL);
    }
}

void CPictureExportWindow::SetControlsEnabled(bool enable) {
    EnableControl("closebtn", enable);
    EnableControl("ButtonOK", enable);
    for (LPCTSTR name : {"MProgress", "Status"})
        if (CControlUI* c = Control(name)) c->SetVisible(!enable);
}

void CPictureExportWindow::Start() {
    if (IsWorkerRunning()) return;
    std::vector<CheckedFile> files = CheckedJpegs();
    if (files.empty()) {
        ShowNothingChecked();
        return;
    }
    std::string folder;
    if (!PickExportFolder(m_hWnd, folder)) {
        Close(IDCANCEL);
        return;
    }
    m_strOutputFolder = folder;
    // Only the first picture's folder is refused: the others' outputs have
    // another extension than their sources.
    if (std::filesystem::path(files.front().path).parent_path().string() == folder) {
        ShowMessageDialog(m_hWnd, kSameFolderText, "", MSG_ICON_QUESTION, 1, 0);
        return;
    }
    UniqueOutputNames names(folder);
    m_targets.clear();
    for (const CheckedFile& f : files) m_targets.push_back(names.Next(FileTitleOf(f.path), m_strExtension));
    if (CControlUI* status = Control("Status")) status->SetText("");
    SetControlsEnabled(false);
    ShowProgress(0, static_cast<int>(files.size()));
    const HWND window = m_hWnd;
    StartWorker(
        [this, files = std::move(files), targets = m_targets, level = m_nLevel, window] {
            return RunCutFiles(
                files.size(), [&](std::size_t i) { return files[i].path; },
                [&](std::size_t i) {
                    const std::string& path = files[i].path;
                    std::error_code ec;
                    if (!std::filesystem::is_regular_file(path, ec) || !IsJPGFile(path)) {
                        g_LogWriter.Error("[%s--%d]File [%s] does not exist or is no JPG file", m_strClassName.c_str(),
                                          __LINE__, path.c_str());
                        return CutOutcome::Failed;
                    }
                    std::string why;
                    if (!ConvertImageFileReporting(path, targets[i], level, &why)) {
                        g_LogWriter.Error("[%s--%d]Export [%s] to [%s] failed: %s", m_strClassName.c_str(), __LINE__,
                                          path.c_str(), targets[i].c_str(), why.c_str());
                        return CutOutcome::Failed;
                    }
                    return CutOutcome::Written;
                },
                window, m_bStop);
        },
        true);
}

void CPictureExportWindow::OnRunEnded() {
    m_notExported = std::move(m_failed);
    m_failed.clear();
    m_nRunDoneCode = m_notExported.empty() ? IDOK : kExportIncomplete;
    TellNotExported(m_hWnd, m_notExported);
}

CPNGWindow::CPNGWindow(LPCTSTR skinFile, IBatchFileHost* host)
    : CPictureExportWindow(skinFile, host, "UI_PNG_Dialog", ".png", 9) {}

CBMPWindow::CBMPWindow(LPCTSTR skinFile, IBatchFileHost* host)
    : CPictureExportWindow(skinFile, host, "UI_BMP_Dialog", ".bmp", 0) {}
