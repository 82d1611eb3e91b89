// The check boxes of the file list as a whole: select all, none or one kind,
// the collecting queries the features call, the background-task test and
// the "copied" tip and the word on a damaged picture.
#include "canvas/MyDuiListviewUI.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/ui/FlashPopup.h"
#include "main_window/MainWindow.h"

#include "core/ui/MsgDialog.h"
#include "ocr/MainTask.h"

namespace {

// Yields null for a missing list as well as for a row without a node, so the loops below test the
// pointer and skip such a row.
COptionUI* CheckBoxOf(CMyDuiListviewUI* list, int index) {
    CTreeNodeUI* node = list ? list->GetNode(index) : nullptr;
    return node ? node->GetFolderButton() : nullptr;
}

// m_bSelecting is 1 for the lifetime of one of these.
struct SelectingScope {
    // The flag is held by reference and the destructor writes 0 rather than the earlier value, so
    // two of these must not be nested on the same flag: the inner one would end the outer one
    // early.
    explicit SelectingScope(int& flag) : flag(flag) { flag = 1; }
    ~SelectingScope() { flag = 0; }
    int& flag;
};

}  // namespace

void MainWindow::SelectAllFiles() {
    if (!m_pFileList) return;
    {
        // The inner braces end this scope before the two updates below, which therefore run with
        // m_bSelecting back at 0.
        SelectingScope scope(m_bSelecting);
        m_pFileList->SetVisibleFolderBtn(true);
        for (int i = 0; i < m_pFileList->GetCount(); ++i)
            if (COptionUI* box = CheckBoxOf(m_pFileList, i)) {
                box->Selected(true);
                box->Invalidate();
            }
    }
    UpdateSelectState();
    UpdateSelectionCount();
}

void MainWindow::SelectNoFiles() {
    if (!m_pFileList) return;
    {
        SelectingScope scope(m_bSelecting);
        // With the boxes hidden the loop is skipped and they keep their state; the label and the
        // counter are refreshed either way.
        if (m_pFileList->GetVisibleFolderBtn())
            for (int i = 0; i < m_pFileList->GetCount(); ++i)
                if (COptionUI* box = CheckBoxOf(m_pFileList, i)) box->Selected(false);
    }
    UpdateSelectState();
    UpdateSelectionCount();
}

void MainWindow::SelectFilesByKind(int kind) {
    if (!m_pFileList) return;
    {
        SelectingScope scope(m_bSelecting);
        if (m_pFileList->GetCount() == 0) return;
        std::vector<int> kinds;
        {
            // The kinds are copied out under the lock, so it is not held while the check boxes
            // change.
            std::lock_guard<std::recursive_mutex> hold(FileListLock());
            for (const ImageUnitCells& record : g_vecFileList) kinds.push_back(record.nMediaKind);
        }
        m_pFileList->SetVisibleFolderBtn(true);
        // Records and rows can differ in number for a moment, as a worker removes the record
        // before the row goes. With 5 rows and 4 kinds, rows 0 to 3 are set and row 4 is left
        // alone.
        const int rows = std::min(m_pFileList->GetCount(), static_cast<int>(kinds.size()));
        for (int i = 0; i < rows; ++i)
            if (COptionUI* box = CheckBoxOf(m_pFileList, i)) box->Selected(kinds[i] == kind);
    }
    UpdateSelectState();
    UpdateSelectionCount();
}

int MainWindow::GetCheckedFileEntries(std::vector<CheckedFileEntry>& out, bool allKinds) const {
    std::vector<int> indexes;
    // With nothing checked, out keeps its contents and the result is 0. Otherwise entries are
    // appended and the result is the size of out, so it equals the number of checked files when
    // out came in empty.
    if (GetCheckedFileIndexes(indexes, allKinds) == 0) return 0;
    for (int index : indexes) out.push_back({m_vecFilePaths[index], index});
    return static_cast<int>(out.size());
}

int MainWindow::GetCheckedFiles(std::vector<std::string>& out, bool allKinds) const {
    std::vector<int> indexes;
    if (GetCheckedFileIndexes(indexes, allKinds) == 0) return 0;
    for (int index : indexes) out.push_back(m_vecFilePaths[index]);
    return static_cast<int>(out.size());
}

int MainWindow::CollectCheckedFiles(std::vector<std::string>& out, bool allKinds) const {
    return GetCheckedFiles(out, allKinds);
}

bool MainWindow::IsFileInBackgroundTask(const std::string& path) const {
    EnterCriticalSection(&g_csTaskLock);
    bool found = false;
    for (const MainTask_INFO& task : g_vecTaskList) {
        if (task.nState != TASK_PROCESSING && task.nState != TASK_WAITING) continue;
        for (const std::string& file : task.vecFiles)
            if (file == path) found = true;
        // Leaves by break, not by return, so that the lock below is released on this path too.
        if (found) break;
    }
    LeaveCriticalSection(&g_csTaskLock);
    return found;
}

void MainWindow::TellDamagedPicture(const std::string& path) {
    if (!m_pImageCtrl || !m_pImageCtrl->ShowsDamagedPicture()) return;
    if (path == m_strToldDamaged) return;
    // Stored before the dialog opens, so a further call for the same path is turned away while it
    // is up. Just the last path is remembered: pictures A, B, A are told three times.
    m_strToldDamaged = path;
    ShowMessageDialog(m_hWnd, kDamagedPictureText, "", MSG_ICON_INFO);
}

void MainWindow::ShowCopiedTip() {
    // Without a picture control the rectangle stays zero and the tip appears at the client area's
    // top left corner.
    RECT rc{};
    if (m_pImageCtrl) rc = m_pImageCtrl->GetPos();
    POINT corner{rc.left, rc.top};
    ClientToScreen(m_hWnd, &corner);
    CFlashPopup::ShowCopiedTip(m_hWnd, "复制成功", corner.x, corner.y);
}
