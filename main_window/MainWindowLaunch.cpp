// The launches of the feature windows: the steps before the window, the
// window through its registered factory, and what follows its close.
#include "canvas/MyDuiListviewUI.h"
#include "core/ColorMode.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/ui/MsgDialog.h"
#include "main_window/FeatureLaunch.h"
#include "main_window/MainWindow.h"
#include "platform/base/WholePicture.h"
#include "platform/win/WinFiles.h"

// Turns a control name into a launched window and returns its close code. The name is looked up
// first among the launch rows, then among the recognition rows and last among the bare factories,
// so a row's checks and completion take effect wherever a row exists. RunLaunchSteps goes through
// the row's step bits, and a refusal there ends the launch with IDCANCEL before a factory is
// called. The factory's result then goes to CompleteFeatureWindow, which picks messages and
// reloads from the row's after bits and the close code.
int MainWindow::OpenFeatureWindow(const std::string& name) {
    if (const FeatureLaunchRow* row = FindLaunchRow(name)) return LaunchFeatureWindow(*row);
    if (const RecognitionLaunchRow* row = FindRecognitionLaunch(name)) return LaunchRecognition(*row);
    if (const FeatureWindowFactory* factory = FindFeatureWindow(name)) return (*factory)(*this, name).code;
    return ShowFeatureNotOpen(name);
}

int MainWindow::ShowFeatureNotOpen(const std::string& name) {
    LOG_INFO("Feature Window Not Open---Control = %s", name.c_str());
    ShowMessageDialog(m_hWnd, "此功能尚未开放。", "", MSG_ICON_INFO);
    return IDCANCEL;
}

// An empty list refuses silently, a list with nothing checked refuses with a message. With
// allKinds the check ends there. Otherwise files that don't qualify are unchecked and the launch
// goes on with the rest: one JPEG and one PNG give unchecked = 1 of 2, so a warning is shown and
// the result is still true.
bool MainWindow::CheckTargetFilesSelected(bool allKinds) {
    if (FileListSize() == 0) return false;
    std::vector<int> checked;
    GetCheckedFileIndexes(checked, true);
    if (checked.empty()) {
        ShowMessageDialog(m_hWnd, kSelectTargetFilesText);
        return false;
    }
    if (allKinds) return true;
    std::size_t unchecked = 0, notJpeg = 0, tooLarge = 0;
    // The flag stays set while the boxes change; the select state and the count are refreshed once
    // afterwards, and only if a file was left out.
    m_bSelecting = 1;
    for (int index : checked) {
        // A picture above the pixel limit would cost gigabytes in every tool.
        const bool jpeg = IsJPGFile(m_vecFilePaths[index]);
        // The pixel check runs on JPEGs alone, so a file adds to either notJpeg or tooLarge, never
        // to both.
        const bool large = jpeg && yp::base::PictureFileTooLarge(m_vecFilePaths[index]);
        if (jpeg && !large) continue;
        if (CTreeNodeUI* node = m_pFileList->GetNode(index))
            if (COptionUI* box = node->GetFolderButton()) box->Selected(false);
        ++unchecked;
        ++(large ? tooLarge : notJpeg);
        if (large) LOG_ERROR("picture above the pixel limit left out: %s", m_vecFilePaths[index].c_str());
    }
    m_bSelecting = 0;
    if (unchecked > 0) {
        UpdateSelectState();
        UpdateSelectionCount();
        if (notJpeg > 0) ShowMessageDialog(m_hWnd, kOnlyJpegText);
        if (tooLarge > 0) ShowMessageDialog(m_hWnd, kTooManyPixelsText);
    }
    // Nothing is left to work on when each checked file was left out, so the select prompt follows
    // the warning already shown.
    if (unchecked == checked.size()) {
        ShowMessageDialog(m_hWnd, kSelectTargetFilesText);
        return false;
    }
    return true;
}

// The order counts: both refusals come before the tool is left and before the save prompt, so a
// refused launch keeps the open tool as it is. Playback is stopped even if a later step refuses.
bool MainWindow::RunLaunchSteps(unsigned steps) {
    if ((steps & kStopPlayback) && m_nPlayState != 0) StopLocalVideo();
    if ((steps & kNeedCurrent) && m_sDelSel < 0) return false;
    if ((steps & kCheckFiles) && !CheckTargetFilesSelected(false)) return false;
    // Each of the two bits has its own condition, and LeaveTool runs once even if both hold.
    if (((steps & kLeaveTool) && g_nCurrentIndex >= 0) || ((steps & kLeaveToolView) && m_pImageCtrl)) LeaveTool(true);
    if (steps & kPromptSave) PromptSaveChanges();
    if ((steps & kHideCrop) && m_pImageCtrl) m_pImageCtrl->HideCropControls();
    return true;
}

int MainWindow::LaunchFeatureWindow(const FeatureLaunchRow& row) {
    if (!RunLaunchSteps(row.steps)) return IDCANCEL;
    // Looked up after the steps, so a window that is not registered still gives its check messages
    // before the not-open message.
    const FeatureWindowFactory* factory = FindFeatureWindow(row.control);
    if (!factory) return ShowFeatureNotOpen(row.control);
    LOG_INFO("Open Feature Window---Control = %s", row.control);
    const FeatureWindowResult result = (*factory)(*this, row.control);
    CompleteFeatureWindow(row, result);
    return result.code;
}

// Most bits act on IDOK alone. The TIFF bit acts on any code but IDCANCEL, and the two Always bits
// act whatever the code.
void MainWindow::CompleteFeatureWindow(const FeatureLaunchRow& row, const FeatureWindowResult& result) {
    const bool ok = result.code == IDOK;
    const unsigned after = row.after;
    if (ok && ((after & kResetViewOnOk) || ((after & kResetSelectedOnOk) && m_sDelSel >= 0))) ResetViewToCurrent();
    if (ok && (after & kMessageOnOk) && row.doneMessage)
        ShowMessageDialog(m_hWnd, row.doneMessage, "", MSG_ICON_SUCCESS);
    if (ok && (after & kRenameCount)) {
        // doneCount decides here, not the close code alone: OK with 3 files reports success, OK
        // with 0 reports failure.
        if (result.doneCount >= 1)
            ShowMessageDialog(m_hWnd, kRenameDoneText, "", MSG_ICON_SUCCESS);
        else
            ShowMessageDialog(m_hWnd, kRenameFailedText, "", MSG_ICON_INFO);
    }
    // A close code of 0 reports here too, unlike in the branches that test ok. The size limit text
    // takes the place of the done message.
    if ((after & kTiffResult) && result.code != IDCANCEL) {
        if (result.overSizeLimit)
            ShowMessageDialog(m_hWnd, kTiffLimitText, "", MSG_ICON_INFO);
        else
            ShowMessageDialog(m_hWnd, row.doneMessage, "", MSG_ICON_SUCCESS);
    }
    if (ok && (after & kRefreshListOnOk)) RefreshListThumbnails();
    // Index and path are tested after the window has closed, so a file that went away in the
    // meantime is not reloaded.
    if (ok && (after & kReloadFileOnOk) && g_nCurrentIndex >= 0 && m_pImageCtrl && m_sDelSel >= 0 &&
        m_sDelSel < static_cast<int>(m_vecFilePaths.size()) && PathFileExists(m_vecFilePaths[m_sDelSel])) {
        m_pImageCtrl->ReloadImageFile(m_vecFilePaths[m_sDelSel]);
        FitImage(false);
    }
    if (after & kReloadAlways) ReloadCurrentView((after & kImportCopyCounts) != 0);
    if ((after & kReloadThumbAlways) && m_sDelSel >= 0 && m_pFileList) m_pFileList->LoadThumbnail(m_sDelSel, 1);
}

void MainWindow::RefreshListThumbnails() {
    if (!m_pFileList) return;
    m_pFileList->ResetThumbnailFlags();
    m_pFileList->CheckScrollThumbnails(1);
}

// The current path shown again, fitted.
void MainWindow::ResetViewToCurrent() {
    if (!m_pImageCtrl || m_sDelSel < 0 || m_sDelSel >= static_cast<int>(m_vecFilePaths.size())) return;
    m_pImageCtrl->SetImageFile(m_vecFilePaths[m_sDelSel]);
    FitImage(false);
}

// After a batch run over the files: the colour mode of the current record
// (none once its base page is gone) and the view read again.
void MainWindow::ReloadCurrentView(bool importCopyCounts) {
    ImageUnitCells record;
    if (!m_pImageCtrl || m_sDelSel < 0 || !CopyFileRecord(m_sDelSel, &record)) return;
    m_nColorMode = record.nColorMode;
    // With importCopyCounts an existing import copy is enough to keep the record's colour mode;
    // without it the base page alone decides.
    if (!PathFileExists(record.strBasePath) && (!importCopyCounts || !PathFileExists(record.strImportCopyPath)))
        m_nColorMode = ColorModeValue(ColorMode::Unchanged);
    m_pImageCtrl->ReloadViewImage();
    m_pImageCtrl->ReloadOriginalImage();
    FitImage(false);
}

// IDOK says that the steps passed and RequestOcr was called, not how the recognition ended. If the
// button isn't found, the title stays empty.
int MainWindow::LaunchRecognition(const RecognitionLaunchRow& row) {
    if (!RunLaunchSteps(row.steps)) return IDCANCEL;
    std::string title;
    if (CControlUI* button = Find(row.control))
        title = row.titleFromToolTip ? std::string(button->GetToolTip()) : std::string(button->GetText());
    RequestOcr(title, std::vector<int>(row.types, row.types + row.typeCount), row.singleFile ? 1 : 0);
    return IDOK;
}

// Pairs each path with its list index, so a caller can find the row again.
std::vector<CheckedFile> MainWindow::GetCheckedItems(bool allKinds) {
    std::vector<int> indexes;
    GetCheckedFileIndexes(indexes, allKinds);
    std::vector<CheckedFile> items;
    items.reserve(indexes.size());
    for (int index : indexes) items.push_back({m_vecFilePaths[index], index});
    return items;
}
