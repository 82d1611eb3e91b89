/*
 * Shows the formula jobs of the shared g_vecTaskList as rows and turns recognition progress
 * messages into row texts and job states. The constructor queues a job before the window exists;
 * window init then builds the rows and directs the progress codes here. A job is known by its list
 * index, which is the row key and the wParam of each message, so indexes must not shift while the
 * window is open. g_csTaskLock guards the list, and controls are mostly filled from a copy of the
 * job taken under it.
 */
#include "online/ui/FormulaTaskWindow.h"

#include "core/Globals.h"
#include "core/PublicData.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/DuiWindowBase.h"
#include "core/ui/TranslateText.h"
#include "ocr/OcrMessages.h"
#include "online/FormulaRecognition.h"
#include "platform/win/WinProcess.h"

namespace {

constexpr DWORD kErrorColour = 0xFFFF0000;

// The region index counts from 0, so of four regions index 3 is the last. An empty region list at
// index 0 gives false.
bool AtLastRegion(const MainTask_INFO& job) {
    return job.nFormulaPageIndex + 1 == static_cast<int>(job.vecFormulaPages.size());
}

// Null is accepted here and in SetText, because a row keeps null for a control its skin does not
// have.
void Show(CControlUI* c, bool show) {
    if (c) c->SetVisible(show);
}

void SetText(CControlUI* c, const std::string& text) {
    if (c) c->SetText(text.c_str());
}

// Copies the job so that the caller can read it without holding the lock. The range check sits
// under the same lock as the copy; on false, job is left untouched.
bool ReadJob(int index, MainTask_INFO& job) {
    EnterCriticalSection(&g_csTaskLock);
    const bool ok = index >= 0 && index < static_cast<int>(g_vecTaskList.size());
    if (ok) job = g_vecTaskList[index];
    LeaveCriticalSection(&g_csTaskLock);
    return ok;
}

// An index outside the list is ignored.
void SetState(int index, int state) {
    EnterCriticalSection(&g_csTaskLock);
    if (index >= 0 && index < static_cast<int>(g_vecTaskList.size())) g_vecTaskList[index].nState = state;
    LeaveCriticalSection(&g_csTaskLock);
}

// Cancels a job that has not ended (under the lock, so a job that just
// ended keeps its state).
void CancelIfRunning(int index) {
    EnterCriticalSection(&g_csTaskLock);
    if (index >= 0 && index < static_cast<int>(g_vecTaskList.size())) {
        // This reference is valid only under the lock: a push_back elsewhere may move the
        // elements.
        int& state = g_vecTaskList[index].nState;
        if (state == TASK_WAITING || state == TASK_PROCESSING) state = TASK_CANCELLED;
    }
    LeaveCriticalSection(&g_csTaskLock);
}

}  // namespace

// Runs before any control exists, so it may touch only the task list.
CFormulaTaskWindow::CFormulaTaskWindow(std::string picture, std::string savePath, std::vector<FormulaRect> frames) {
    AddFormulaTask(picture, savePath, std::move(frames));
}

CDuiString CFormulaTaskWindow::GetSkinFolder() { return StartupSkinFolder(); }

void CFormulaTaskWindow::AddFormulaTask(const std::string& picture, const std::string& savePath,
                                        std::vector<FormulaRect> frames) {
    MainTask_INFO job;
    job.nExportType = 8;
    job.vecFiles.push_back(picture);
    job.strSavePath = savePath;
    job.strSaveFile = CPublicData::GetFileName(savePath);
    job.vecFormulaPages = std::move(frames);
    job.nState = TASK_WAITING;
    EnterCriticalSection(&g_csTaskLock);
    g_vecTaskList.push_back(job);
    // Taken under the same lock as the push; otherwise another push in between would make this the
    // index of someone else's job. With five jobs already listed, the new one gets 5.
    m_nJobIndex = static_cast<int>(g_vecTaskList.size()) - 1;
    LeaveCriticalSection(&g_csTaskLock);
    ::PostMessage(g_hMainWnd, WM_FORWARD_TO_TASK_WINDOW, static_cast<WPARAM>(m_nJobIndex), 0);
}

// Gives the label's own text, not its translation; a missing label gives an empty string.
std::string CFormulaTaskWindow::Word(LPCTSTR label) {
    CControlUI* c = m_PaintManager.FindControl(label);
    return c ? std::string(c->GetText()) : std::string();
}

// The word is translated before the numbers are added, since the joined text is no longer the word
// a translation is looked up by. Region index 1 of 4 ends in "2/4".
std::string CFormulaTaskWindow::ProgressText(const MainTask_INFO& job) {
    return TranslateText(Word("labProgramming")) + std::to_string(job.nFormulaPageIndex + 1) + "/" +
           std::to_string(job.vecFormulaPages.size());
}

// The network flag is read at the moment of the warning and picks the wording. Once shown, the
// warning stays: no code in this class hides it again.
void CFormulaTaskWindow::ShowWarning() {
    CControlUI* warning = m_PaintManager.FindControl("labWarnning");
    if (!warning) return;
    warning->SetText(Word(g_bNetworkOnline ? "labOCRFailed" : "labNetDisconnect").c_str());
    warning->SetVisible(true);
}

void CFormulaTaskWindow::InitWindow() {}

void CFormulaTaskWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        m_pTaskList = FindSkinControl(m_PaintManager, "lstTask");
        m_pCancelAllBtn = FindSkinControl(m_PaintManager, "CancelAllBtn");
        m_pCancelCurrentBtn = FindSkinControl(m_PaintManager, "CancelCurrentBtn");
        m_pCloseBtn = FindSkinControl(m_PaintManager, "closebtn");
        m_pMoveToMainTaskBtn = FindSkinControl(m_PaintManager, "btnMoveToMainTask");
        // Rows are built in rising index order and each is inserted at the top, which puts the
        // newest first. Jobs of other export types are passed over, so the map's keys can have
        // gaps.
        for (int i = 0; i < GetTaskCount(); ++i) {
            MainTask_INFO job;
            if (ReadJob(i, job) && job.nExportType == 8) m_mapRows[i] = BuildTaskRow(i);
        }
        // The flag stands for a failure reported before this window opened. It is cleared once
        // shown, so the next window does not repeat it.
        if (g_bFormulaTaskFailed) {
            ShowWarning();
            g_bFormulaTaskFailed = 0;
        }
        // Set after the rows are built, because OnTaskProgress drops a code whose index has no
        // row.
        if (g_formulaRecognition) g_formulaRecognition->SetNotifyTarget(m_hWnd, WM_TASK_PROGRESS);
        UpdateCancelAllButton();
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        OnClick(msg.pSender);
    } else if (msg.sType == DUI_MSGTYPE_ITEMACTIVATE) {
        // Activating a row is passed on as a click on its result control, so OnClick opens the
        // document for both.
        CControlUI* item = msg.pSender;
        for (auto& [index, row] : m_mapRows)
            if (row.row == item && row.result) m_PaintManager.SendNotify(row.result, DUI_MSGTYPE_CLICK);
    } else {
        WindowImplBase::Notify(msg);
    }
}

// Builds the row from the item skin and fills it to match the job's present state, since the codes
// that led there may have come before the window opened. Without the list or the skin it returns a
// row of null controls, which the helpers tolerate.
FormulaTaskRow CFormulaTaskWindow::BuildTaskRow(int index) {
    FormulaTaskRow row;
    auto* list = m_pTaskList ? static_cast<CListUI*>(m_pTaskList->GetInterface("List")) : nullptr;
    if (!list) return row;
    CDialogBuilder builder;
    row.row = builder.Create("FormulaTaskItem.xml", nullptr, nullptr, &m_PaintManager);
    if (!row.row) return row;
    list->AddAt(row.row, 0);
    auto* container = static_cast<CContainerUI*>(row.row->GetInterface("Container"));
    auto take = [&](LPCTSTR name) { return container ? container->FindSubControl(name) : nullptr; };
    row.taskName = take("labTaskName");
    row.status = take("labProcessStatus");
    row.progress = take("labTaskProgram");
    row.result = take("btnFileLine");
    row.cancel = take("btnCancel");

    // The number is the position among all tasks, not only formula jobs: index 5 is titled 6 even
    // when one of the earlier jobs has another type.
    const std::string title = TranslateText(Word("labPicture")) + std::to_string(index + 1);
    EnterCriticalSection(&g_csTaskLock);
    g_vecTaskList[index].strDisplayName = title;
    // Copied under the same lock that stored the title, so the switch below works on one
    // consistent state.
    const MainTask_INFO job = g_vecTaskList[index];
    LeaveCriticalSection(&g_csTaskLock);
    SetText(row.taskName, title);

    std::string status;
    switch (job.nState) {
        case TASK_WAITING:
            status = Word("labWait");
            ::PostMessage(g_hMainWnd, WM_TASK_PROGRESS, static_cast<WPARAM>(index), 0);
            break;
        case TASK_PROCESSING:
            status = Word("labProcessing");
            SetText(row.progress, ProgressText(job));
            break;
        case TASK_COMPLETED:
            status = Word("labFinish");
            Show(row.progress, false);
            Show(row.result, true);
            Show(row.cancel, false);
            break;
        case TASK_CANCELLED:
        case TASK_ERROR:
            status = Word(job.nState == TASK_CANCELLED ? "labCancel" : "labError");
            SetText(row.progress, "");
            Show(row.cancel, false);
            break;
        case TASK_PART_ERROR:
            status = Word("labPartError");
            // A partial error at the last region means the job has run through and has a document
            // to open. At an earlier region, such as index 1 of 4, it is still under way, so
            // progress and the warning are shown instead.
            if (AtLastRegion(job)) {
                Show(row.progress, false);
                Show(row.result, true);
            } else {
                SetText(row.progress, ProgressText(job));
                ShowWarning();
            }
            break;
        default:
            break;
    }
    SetText(row.status, status);
    SetText(row.result, job.strSaveFile);
    return row;
}

// The job is copied once before the switch, so the cases see its region index and file name as
// they were when the code arrived. The state is written back separately, under the lock.
void CFormulaTaskWindow::OnTaskProgress(int index, int code) {
    auto it = m_mapRows.find(index);
    MainTask_INFO job;
    if (it == m_mapRows.end() || !ReadJob(index, job)) return;
    FormulaTaskRow& row = it->second;
    switch (code) {
        case Processing:
            // A late Processing code for a job already cancelled or ended must not make its row
            // look active again.
            if (job.nState == TASK_WAITING || job.nState == TASK_PROCESSING) {
                SetText(row.status, Word("labProcessing"));
                EnterCriticalSection(&g_csTaskLock);
                // Checked again under the lock, because the copy above may be out of date: a job
                // cancelled meanwhile keeps its cancelled state.
                if (g_vecTaskList[index].nState == TASK_WAITING) g_vecTaskList[index].nState = TASK_PROCESSING;
                LeaveCriticalSection(&g_csTaskLock);
            }
            break;
        case Progress:
            SetText(row.progress, ProgressText(job));
            break;
        case Done:
            SetText(row.status, Word("labFinish"));
            Show(row.progress, false);
            SetText(row.result, job.strSaveFile);
            Show(row.result, true);
            SetState(index, TASK_COMPLETED);
            break;
        case Cancelled:
            SetText(row.status, Word("labCancel"));
            SetText(row.progress, Word("labCancel"));
            Show(row.cancel, false);
            SetState(index, TASK_CANCELLED);
            break;
        case PartialError:
            // The state becomes TASK_PART_ERROR only at the last region; before that the job keeps
            // the state it has and goes on.
            SetText(row.status, Word("labPartError"));
            if (AtLastRegion(job)) {
                Show(row.progress, false);
                SetText(row.result, job.strSaveFile);
                Show(row.result, true);
                SetState(index, TASK_PART_ERROR);
            } else {
                SetText(row.progress, ProgressText(job));
                ShowWarning();
            }
            // The user has just been told, so a window opened later need not warn again.
            g_bFormulaTaskFailed = 0;
            break;
        case Error:
            SetText(row.status, Word("labError"));
            if (row.status)
                if (auto* label = static_cast<CLabelUI*>(row.status->GetInterface("Label")))
                    label->SetTextColor(kErrorColour);
            Show(row.cancel, false);
            Show(row.result, false);
            SetText(row.progress, "");
            ShowWarning();
            SetState(index, TASK_ERROR);
            g_bFormulaTaskFailed = 0;
            break;
        default:
            break;
    }
    UpdateCancelAllButton();
}

// Enables the button while at least one listed job is open. A partly failed job counts until its
// last region: of four, index 1 is open and index 3 is not. The size is cast before 1 is taken
// off, so an empty list gives -1 and not a huge unsigned number.
void CFormulaTaskWindow::UpdateCancelAllButton() {
    bool open = false;
    for (const auto& [index, row] : m_mapRows) {
        MainTask_INFO job;
        if (!ReadJob(index, job)) continue;
        if (job.nState == TASK_PROCESSING || job.nState == TASK_WAITING ||
            (job.nState == TASK_PART_ERROR && job.nFormulaPageIndex < static_cast<int>(job.vecFormulaPages.size()) - 1))
            open = true;
    }
    if (m_pCancelAllBtn) m_pCancelAllBtn->SetEnabled(open);
}

// Cancelling only changes the job's state; the row's text follows when a progress code arrives for
// it.
void CFormulaTaskWindow::OnClick(CControlUI* sender) {
    if (!sender) return;
    const std::string name = sender->GetName();
    if (name == "CancelAllBtn") {
        for (const auto& entry : m_mapRows) CancelIfRunning(entry.first);
    } else if (name == "closebtn" || name == "btnMoveToMainTask") {
        ::PostMessage(g_hMainWnd, WM_START_FLY_ANIMATION, 0, 0);
        // The window stays open while the main window is asked for the animation, so its controls
        // are disabled to keep further clicks out.
        for (CControlUI* c : {m_pTaskList, m_pCancelCurrentBtn, m_pCancelAllBtn, m_pCloseBtn, m_pMoveToMainTaskBtn})
            if (c) c->SetEnabled(false);
    } else if (name == "btnFileLine" || name == "btnCancel") {
        // All rows share the same control names, so the clicked row is found by comparing control
        // pointers.
        for (const auto& [index, row] : m_mapRows) {
            if (name == "btnFileLine" && row.result == sender) {
                MainTask_INFO job;
                if (ReadJob(index, job)) ShellExecuteOpen(job.strSavePath);
            } else if (name == "btnCancel" && row.cancel == sender) {
                CancelIfRunning(index);
            }
        }
    }
}

// wParam carries the job index and lParam the progress code. Other messages are left unhandled so
// that default processing goes on.
LRESULT CFormulaTaskWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_TASK_PROGRESS) {
        OnTaskProgress(static_cast<int>(wParam), static_cast<int>(lParam));
        bHandled = TRUE;
        return 0;
    }
    bHandled = FALSE;
    return 0;
}
