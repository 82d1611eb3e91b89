// The events of the file list's buttons and row menu: the check-box labels,
// select by kind, the file's place and details, the deletes and the scans
// that replace, insert or append pages.
#include "batch/BatchDelWindow.h"
#include "batch/BatchWindowLaunch.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/FileListAccess.h"
#include "core/ScanSettings.h"
#include "core/ui/BrowserOpen.h"
#include "core/ui/FilePickers.h"
#include "core/ui/InfoDialog.h"
#include "core/ui/MsgDialog.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "platform/win/WinFiles.h"

namespace {

// Carries out clicks on the file list's buttons and row menu. OnListClick first makes the row of a
// pressed row button current, then picks the action by the control's name. The deletes refuse
// files held by a background task, open a modal window, and then apply the queued WM_FILE_DELETED
// messages before row counts and selection are read again. The scans hand their position over in
// g_nCurrentIndex, m_nInsertCount and m_nInsertAnchor, so these are set before StartScan is
// called.
constexpr const char* kFileInOcrText = "文件正在进行OCR识别，不可删除。";

// The scan window's hand-over file in the scan storage folder.
void DeleteScanInfoFile() {
    // A slash is added only where the folder lacks one. The empty test stands first because back()
    // on an empty string is undefined.
    const std::string info =
        g_strScanStoragePath + (g_strScanStoragePath.empty() || g_strScanStoragePath.back() == '/' ? "info" : "/info");
    if (PathFileExists(info)) DeleteFile(info);
}

}  // namespace

// Climbs from the button through its parents to the enclosing TreeNode and selects that row. True
// lets the caller go on: the row is now current, already was, or none was found and the current
// row stays the target. False means there is no list or the selection did not take, so the click
// must not reach another row's file.
bool MainWindow::MakeButtonRowCurrent(CControlUI* button) {
    if (!m_pFileList) return false;
    CControlUI* c = button;
    while (c && !c->GetInterface("TreeNode")) c = c->GetParent();
    const int row = c ? m_pFileList->GetItemIndex(c) : -1;
    if (row < 0 || row == m_pFileList->GetCurSel()) return true;
    return SelectTreeNode(row, m_sDelSel) == 0 && m_pFileList->GetCurSel() == row;
}

// True means the name was handled, even when nothing could be done (no rows, or a refused row
// change). False means no name here matched.
bool MainWindow::OnListClick(const std::string& name, CControlUI* sender) {
    const bool rowButton = name == "TreeNode_Details" || name == "TreeNode_Delete" || name == "TreeNode_ReScanning" ||
                           name == "TreeNode_Insert";
    // A row's buttons act on that row's own file.
    if (rowButton && !MakeButtonRowCurrent(sender)) return true;
    const int rows = m_pFileList ? m_pFileList->GetCount() : 0;
    // Three labels stand for one check box, one of them showing at a time. A click on the "all" or
    // "other" label unchecks the files, a click on the "null" label checks them; an empty list
    // leaves the labels alone.
    if (name == "list_select_All" || name == "list_select_Other") {
        if (rows > 0) {
            SelectNoFiles();
            ShowControl("list_select_All", false);
            ShowControl("list_select_Other", false);
            ShowControl("list_select_Null", true);
        }
    } else if (name == "list_select_Null") {
        if (rows > 0) {
            SelectAllFiles();
            ShowControl("list_select_All", true);
            ShowControl("list_select_Null", false);
            ShowControl("list_select_Other", false);
        }
    } else if (name == "SelectPICFile" || name == "SelectVideoFile") {
        SelectFilesByKind(name == "SelectPICFile" ? 0 : 1);
    } else if (name == "OpenLocalPostion") {
        const int row = m_pFileList ? m_pFileList->GetCurSel() : -1;
        // With no current row (-1), or a row past the end of the path list, the scan folder is
        // opened instead.
        if (row >= 0 && row < static_cast<int>(m_vecFilePaths.size()))
            ShowInExplorer(m_hWnd, m_vecFilePaths[row]);
        else
            OpenFolder(m_hWnd, g_strScanStoragePath);
    } else if (name == "TreeNode_Details") {
        if (m_nPlayState != 0) StopLocalVideo();
        const int row = m_pFileList ? m_pFileList->GetCurSel() : -1;
        if (row >= 0 && row < static_cast<int>(m_vecFilePaths.size())) {
            CInfoDialog dialog("InformationDialog.xml", this);
            dialog.SetFilePath(m_vecFilePaths[row]);
            if (dialog.Create(m_hWnd, "图片详细信息", UI_WNDSTYLE_DIALOG, 0)) {
                dialog.CenterWindow();
                dialog.ShowModal();
            }
        }
    } else if (name == "TreeNode_Delete") {
        DeleteCurrentRow();
    } else if (name == "batch_delete") {
        DeleteCheckedRows();
    } else if (name == "TreeNode_ReScanning" || name == "TreeNode_Insert" || name == "TreeNode_Append") {
        ScanFromRow(name);
    } else {
        return false;
    }
    return true;
}

void MainWindow::ScanFromRow(const std::string& name) {
    if (!m_pFileList) return;
    const int row = m_pFileList->GetCurSel();
    if (name == "TreeNode_ReScanning") {
        // Stored before the range check, so with no current row the index is left at -1 and no
        // scan starts.
        g_nCurrentIndex = row;
        if (row < 0 || row >= static_cast<int>(m_vecFilePaths.size())) return;
        if (CheckFileValidityWithWndMsg(m_vecFilePaths[row], "TreeNode_ReScanning") != 0) return;
        LeaveTool(true);
        StartScan(1);
    } else if (name == "TreeNode_Insert") {
        m_nInsertCount = m_pFileList->GetCount();
        m_nInsertAnchor = g_nCurrentIndex;
        if (!m_vecFilePaths.empty()) g_nPendingSplitIndexA = g_nPendingSplitIndexB = -1;
        LeaveTool(true);
        StartScan(2);
    } else {
        // The index is one higher only while StartScan runs and is put back further down. With
        // current index 4 it becomes 5, the anchor is 3, and it ends at 4 again.
        ++g_nCurrentIndex;
        m_nInsertCount = m_pFileList->GetCount();
        m_nInsertAnchor = g_nCurrentIndex - 2;
        StartScan(2);
    }
    // The early returns of the rescan branch do not get here, so the file goes only after a
    // StartScan call.
    DeleteScanInfoFile();
    if (name == "TreeNode_Append") --g_nCurrentIndex;
    if (name != "TreeNode_ReScanning") FitImage(false);
    if (name != "TreeNode_Append") {
        m_pFileList->SetFirstVisibleIndex(g_nCurrentIndex);
        m_pFileList->LoadVisibleThumbnails(1);
    }
}

// The removals the delete reported (WM_FILE_DELETED) are applied before the
// list is looked at again.
void MainWindow::ApplyPendingDeletes() {
    MSG msg;
    // The message filter leaves waiting paint and input messages queued. Each removal takes its
    // row and its path entry out before the next message is read.
    while (PeekMessage(&msg, m_hWnd, WM_FILE_DELETED, WM_FILE_DELETED, PM_REMOVE))
        OnFileDeleted(static_cast<int>(msg.wParam));
}

void MainWindow::DeleteCurrentRow() {
    if (!m_pFileList) return;
    const int row = m_pFileList->GetCurSel();
    g_nCurrentIndex = row;
    if (row < 0 || row >= static_cast<int>(m_vecFilePaths.size())) return;
    const std::string path = m_vecFilePaths[row];
    if (CheckFileValidityWithWndMsg(path, "TreeNode_Delete") != 0) return;
    if (IsFileInBackgroundTask(path)) {
        ShowMessageDialog(m_hWnd, kFileInOcrText, "", MSG_ICON_INFO);
        return;
    }
    if (m_nPlayState != 0) StopLocalVideo();
    SelectOption("btnBarcode", false, SelectNotice::Notify);
    UINT code = IDCANCEL;
    bool recycle = false;
    m_bDeleting = 1;
    {
        // The block ends the dialog before the file is deleted, so its recycle choice has to be
        // copied out first.
        CBatchDelWindow dialog("BatchDelDialog.xml", this);
        dialog.SetDeleteList({row});
        code = OpenBatchWindow(dialog, m_hWnd, "删除");
        recycle = dialog.GetRecycleChoice();
    }
    // Only a choice made in the window deletes; closing it keeps the file.
    if (code == IDOK) {
        DeleteImageFile(row, recycle);
        ApplyPendingDeletes();
    }
    const int remaining = m_pFileList->GetCount();
    if (code == IDOK && remaining > 0) {
        // Clamps the shown index to the rows left: with 5 rows remaining, 5 becomes 4 and -1
        // becomes 0.
        const int next = std::min(std::max(m_nShownIndex, 0), remaining - 1);
        SelectTreeNode(next, -1);
    }
    DeleteScanInfoFile();
    UpdateSelectState();
    if (!m_vecFilePaths.empty()) g_nPendingSplitIndexA = g_nPendingSplitIndexB = -1;
    if (remaining == 0) ClearCurrentFile();
    // Cleared only after the next row is selected or the view emptied, so both run with the flag
    // still set.
    m_bDeleting = 0;
    UpdateSelectionCount();
    if (m_pEdgeCtrl && m_pEdgeCtrl->IsVisible()) ExitAuxProcess();
}

void MainWindow::DeleteCheckedRows() {
    std::vector<std::string> checked;
    CollectCheckedFiles(checked, false);
    // One checked file in a background task stops the whole batch before any window opens.
    for (const std::string& path : checked)
        if (IsFileInBackgroundTask(path)) {
            ShowMessageDialog(m_hWnd, kFileInOcrText, "", MSG_ICON_INFO);
            return;
        }
    if (m_nPlayState != 0) StopLocalVideo();
    if (!CheckTargetFilesSelected(true)) return;
    if (m_sDelSel >= 0) LeaveTool(true);
    if (m_pFileList && IsFileChecked(m_pFileList->GetCurSel())) m_nShownIndex = -1;
    m_bDeleting = 1;
    {
        CBatchDelWindow dialog("BatchDelDialog.xml", this);
        // Unlike the single delete, the window's result is not read here; the removals it reported
        // are picked up from the message queue next.
        OpenBatchWindow(dialog, m_hWnd, "批量删除");
    }
    ApplyPendingDeletes();
    m_bDeleting = 0;
    if (m_pImageCtrl) m_pImageCtrl->Invalidate();
    UpdateSelectState();

    const int rows = m_pFileList ? m_pFileList->GetCount() : 0;
    // Keeps the old position where it still exists: row 7 with 3 rows left becomes 2. No current
    // row falls to the last row, and an empty list gives -1, which leads to the clearing branch.
    int current = m_pFileList ? std::min(m_pFileList->GetCurSel(), rows - 1) : -1;
    if (current < 0 && rows > 0) current = rows - 1;
    if (current >= 0) {
        SelectTreeNode(current, -1);
        ShowControls({m_pToolBarRow}, true);
        ShowControls({m_pToolBarRowTemp}, false);
        g_nPendingSplitIndexA = g_nPendingSplitIndexB = -1;
    } else {
        ShowControl("VideoPreviewImageHor", false);
        ShowControl("VideoToolPanel", false);
        EnableControl("Printer", false);
        ShowScannerListTip(rows == 0);
        g_nPendingSplitIndexA = g_nPendingSplitIndexB = 0;
        ClearCurrentFile();
    }
    if (m_pFileList) m_pFileList->LoadVisibleThumbnails(0);
    UpdateSelectionCount();
}
