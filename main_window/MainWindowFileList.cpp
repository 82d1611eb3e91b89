// The file list of the main window: the import command, the selection of a
// row, and the check-box queries the features use.
#include "batch/BatchCutJobs.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PictureConvert.h"
#include "core/PublicData.h"
#include "core/ui/FilePickers.h"
#include "core/ui/MsgDialog.h"
#include "main_window/ImportFilter.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"

#include <algorithm>
#include <cstdio>

// Imports pictures into the list, moves the window to a chosen row and answers which rows are
// checked. OnAddFile filters the picked paths and hands them to the load thread, with
// WM_FILES_IMPORTED as the notice for this window. OnListItemSelect settles unsaved work first and
// then lets SelectTreeNode test the file, apply Ctrl or Shift to the check boxes and show the
// picture. A row index is the common key to m_vecFilePaths, the file records and the list nodes,
// so it is checked against the container being read. m_sDelSel is the current row, negative when
// there is none.
std::string FileLoadingFailedText() {
    if (g_strLanguage == "zho") return "文件加载失败，请确认文件是否存在以及文件存储路径是否有效！";
    return "File Loading failed, Please confirm whether the file exists and whether the file storage path is valid!";
}

namespace {

// A record the loader could not read (size 0) that does not load either.
bool RecordIsUnreadable(const ImageUnitCells& record) {
    if (record.nWidth > 0 && record.nHeight > 0) return false;
    // Only kind 0 gets a second try through LoadImage; a record of another kind without a size
    // counts as unreadable at once.
    if (record.nMediaKind != 0) return true;
    TImageInfo* image = CRenderEngine::LoadImage(record.strFilePath.c_str());
    if (!image) return true;
    CRenderEngine::FreeImage(image);
    return false;
}

}  // namespace

void MainWindow::OnAddFile() {
    // Edits of an open tool are dropped here, not saved: the picture is loaded again from its file
    // and the modified flag cleared before the tool is left.
    if (m_sDelSel >= 0 && m_pImageCtrl) {
        m_pImageCtrl->ReloadImageFile(m_pImageCtrl->GetImageFile());
        m_pImageCtrl->m_bModified = 0;
        LeaveEditTool();
        ShowControls({m_pToolTab}, false);
        ::SetTimer(m_hWnd, kRefitTimer, 50, nullptr);
        SelectOption("t2_arrow", true, SelectNotice::Notify);
        EnableColorModeButtons(true);
    }
    // Sent, so it has been handled before the picker opens; WM_KEYHOOK_ON below is posted and
    // waits for a message loop.
    SendMessage(WM_KEYHOOK_OFF);
    std::vector<std::string> chosen;
    OpenImageFileFromFolder(chosen, 0, m_hWnd);
    std::vector<std::string> tooLarge;
    const std::vector<std::string> accepted = FilterImportFiles(
        chosen,
        [this](const std::string& path) {
            return std::find(m_vecFilePaths.begin(), m_vecFilePaths.end(), path) != m_vecFilePaths.end();
        },
        &tooLarge);
    PostMessage(WM_KEYHOOK_ON);
    if (!tooLarge.empty())
        ShowMessageDialog(m_hWnd, FailedFilesText(tooLarge, kTooManyPixelsHeading), "", MSG_ICON_INFO);
    // Must leave before m_pProcessingPopup is set: Notify drops events while it is, so a popup
    // with no load behind it would keep the window silent.
    if (accepted.empty()) return;

    m_pProcessingPopup = ShowWaitPopup("imgpanel");
    ShowScannerListTip(false);
    EnableControl("AddFile", false);
    ShowControl("SignUpload", false);
    m_loadThread.StartCopyFiles(accepted, {{m_hWnd, WM_FILES_IMPORTED}}, m_pProcessingPopup->GetHWND(),
                                WM_START_WAIT_RING);
    DisableCloseButton();
}

// The save prompt and the reset run while the old picture is still current; SelectTreeNode
// replaces it only afterwards, with m_sDelSel as the row being left.
void MainWindow::OnListItemSelect() {
    if (!g_bFileListBuilt || !m_pFileList) return;
    const int row = m_pFileList->GetCurSel();
    if (row < 0) return;
    PromptSaveChanges();
    ResetAdjustments(true, true, true);
    if (m_bDeleting) return;
    OfferAuxSaveOnRowChange();
    SelectTreeNode(row, m_sDelSel);
    ShowControls({m_pToolBarRow}, true);
    ShowControls({m_pToolBarRowTemp}, false);
}

int MainWindow::CheckFileValidityWithWndMsg(const std::string& path, const char* callInfo) {
    const int cause = CheckFileCanOpen(path);
    if (cause == 0) return 0;
    ShowMessageDialog(m_hWnd, FileLoadingFailedText());
    LOG_ERROR("Invalid File---CallInfo = %s,FileStatus = %d,filename = %s", callInfo, cause, path.c_str());
    return cause;
}

// Returns 0 once the picture is shown, but also for an index out of range, so 0 alone does not
// prove that the picture changed. A file that cannot be opened gives its cause, one without a
// readable picture -1.
int MainWindow::SelectTreeNode(int index, int previous) {
    if (index < 0 || index >= static_cast<int>(m_vecFilePaths.size())) return 0;
    const int status = CheckFileValidityWithWndMsg(m_vecFilePaths[index], "SelectTreeNode");
    if (status != 0) return status;
    // A file that opens but holds no picture (empty, not a picture, a video
    // that does not decode) keeps the current file.
    ImageUnitCells record;
    if (CopyFileRecord(index, &record) && RecordIsUnreadable(record)) {
        ShowMessageDialog(m_hWnd, FileLoadingFailedText());
        LOG_ERROR("Invalid File---CallInfo = %s,FileStatus = %d,filename = %s", "SelectTreeNode", -1,
                  m_vecFilePaths[index].c_str());
        if (m_pFileList && m_sDelSel >= 0) m_pFileList->SelectItem(m_sDelSel, index, -1, -1);
        return -1;
    }
    // The high bit tells that the key is down right now. Ctrl toggles this row's box alone and
    // wins when Shift is held too.
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000) {
        if (CTreeNodeUI* node = m_pFileList ? m_pFileList->GetNode(index) : nullptr)
            if (COptionUI* box = node->GetFolderButton()) box->Selected(!box->IsSelected());
    } else if ((GetAsyncKeyState(VK_SHIFT) & 0x8000) && m_pFileList) {
        // The range runs from the current row to the clicked one in either direction: current row
        // 5 and a click on 2 check rows 2 to 5, both ends included. Without a current row it
        // starts at 0.
        const int from = m_sDelSel >= 0 ? m_sDelSel : 0;
        m_nShiftFirst = std::min(from, index);
        m_nShiftLast = std::max(from, index);
        m_pFileList->SetVisibleFolderBtn(true);
        const int last = std::min(m_nShiftLast, m_pFileList->GetCount() - 1);
        // While this is set OnSelectChanged skips its recount for pic_list; the two calls after
        // the loop count the whole range once.
        m_bSelecting = 1;
        for (int i = m_nShiftFirst; i <= last; ++i)
            if (CTreeNodeUI* node = m_pFileList->GetNode(i))
                if (COptionUI* box = node->GetFolderButton()) box->Selected(true);
        m_bSelecting = 0;
        UpdateSelectState();
        UpdateSelectionCount();
    }
    ShowImageAt(index, previous);
    if (CControlUI* barcode = Find("btnBarcode"))
        if (auto* option = static_cast<COptionUI*>(barcode->GetInterface("Option")))
            if (option->IsSelected()) option->Selected(false);
    return 0;
}

bool MainWindow::IsFileChecked(int index) const {
    if (!m_pFileList || index < 0 || index >= m_pFileList->GetCount()) return false;
    CTreeNodeUI* node = m_pFileList->GetNode(index);
    COptionUI* box = node ? node->GetFolderButton() : nullptr;
    return box && box->IsSelected();
}

// Returns the size of out, not the number added, so callers pass an empty vector. While the check
// boxes are hidden the result is 0 and out stays untouched, whatever the boxes hold.
int MainWindow::GetCheckedFileIndexes(std::vector<int>& out, bool allKinds) const {
    if (!m_pFileList || !m_pFileList->GetVisibleFolderBtn()) return 0;
    const int count = m_pFileList->GetCount();
    for (int i = 0; i < count; ++i) {
        if (!IsFileChecked(i) || i >= static_cast<int>(m_vecFilePaths.size())) continue;
        if (!allKinds && !IsJPGFile(m_vecFilePaths[i])) continue;
        out.push_back(i);
    }
    return static_cast<int>(out.size());
}

void MainWindow::UpdateSelectState() {
    if (!m_pFileList || !m_pFileList->GetVisibleFolderBtn()) return;
    int checked = 0;
    for (int i = 0; i < m_pFileList->GetCount(); ++i)
        if (IsFileChecked(i)) ++checked;
    const int items = static_cast<int>(m_pFileList->GetItems().size());
    // Of 3 rows, 0 checked shows Null, 1 or 2 Other and 3 All. The test for none comes first
    // because an empty list, with 0 of 0 checked, would otherwise show All.
    const char* shown = (items == 0 || checked == 0) ? "list_select_Null"
                        : checked == items           ? "list_select_All"
                                                     : "list_select_Other";
    for (LPCTSTR name : {"list_select_All", "list_select_Null", "list_select_Other"})
        ShowControl(name, std::strcmp(name, shown) == 0);
}

void MainWindow::UpdateSelectionCount() {
    std::vector<int> checked;
    const int c = GetCheckedFileIndexes(checked, true);
    char text[32];
    std::snprintf(text, sizeof(text), "%d/%d", c, static_cast<int>(FileListSize()));
    if (CControlUI* label = Find("SelectNum")) label->SetText(text);
}

bool MainWindow::FindPairedPage(int index, int& out) const {
    ImageUnitCells record;
    if (!CopyFileRecord(index, &record)) return false;
    std::string partner = record.strFilePath;
    if (partner.size() < 5) return false;
    // The page half is the character before a dot and a three-letter extension: in
    // "scan_0001L.jpg", 14 characters long, index 9 turns from L to R.
    char& half = partner[partner.size() - 5];
    half = half == 'L' ? 'R' : 'L';
    std::lock_guard<std::recursive_mutex> hold(FileListLock());
    for (std::size_t i = 0; i < g_vecFileList.size(); ++i) {
        if (g_vecFileList[i].strFilePath == partner) {
            out = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// Later entries move down by one, so an index kept from before the call is stale if it lay behind
// the erased one.
void MainWindow::ErasePathEntry(std::vector<std::string>& paths, int index) {
    if (index < 0 || index >= static_cast<int>(paths.size())) return;
    paths.erase(paths.begin() + index);
}
