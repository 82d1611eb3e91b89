/*
 * Shows one row per background job, lets the user queue, cancel and open jobs, and owns the worker
 * thread that runs recognition. Job states live in the shared task list; the rows only mirror
 * them, so handlers change the state first and then redraw from a copy. Progress arrives as window
 * messages and is drawn according to the global stage and the index of the job in work. Cancelling
 * sets the job's state and then raises the engine's cancel, which succeeds only for the job that
 * holds the claim. The worker starts once the window is initialised and must have ended before the
 * window object goes away.
 */
#include "ocr/MainTaskWindow.h"

#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/ui/FilePickers.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "ocr/MainTaskRules.h"
#include "ocr/OcrMessages.h"
#include "platform/win/WinProcess.h"

#include <cstdio>
#include <filesystem>

// A replaceable hook: OpenResult calls it with the saved path and takes false as a failure to
// open.
std::function<bool(const std::string& path)> g_pfnOpenTaskResult = [](const std::string& path) {
    return ShellExecuteOpen(path) != FALSE;
};

namespace {

constexpr int kWindowWidth = 885;
constexpr int kWindowHeight = 710;

}  // namespace

CMainTaskWindow::CMainTaskWindow(LPCTSTR skinFile, HWND owner) : CDuiWindowBase(skinFile), m_hOwner(owner) {
    // Manual reset, initially unsignalled: once the destructor sets it, it stays set for every
    // later wait.
    m_hStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

// The order matters: clear the run flag, cancel the job in work, signal the event, then wait. Only
// after the thread has ended may the event and the rows go, since the worker uses this object.
CMainTaskWindow::~CMainTaskWindow() {
    m_bRunning = false;
    const int inWork = m_nCurTaskIndex;
    if (inWork >= 0 && RaiseOcrCancel(inWork)) g_nOcrStage = OCR_STAGE_DONE;
    SetEvent(m_hStopEvent);
    if (m_hWorker) {
        // Sent messages are served during the wait; a worker blocked in SendMessage to this window
        // would otherwise never end, and neither would the wait.
        DuiWaitServingSentMessages(m_hWorker, INFINITE);
        CloseHandle(m_hWorker);
        m_hWorker = nullptr;
    }
    CloseHandle(m_hStopEvent);
    // Cleared only if it still names this window, so that a newer task window keeps its
    // registration.
    if (g_hTaskWnd == m_hWnd) g_hTaskWnd = nullptr;
    m_rows.clear();
}

LPCTSTR CMainTaskWindow::GetWindowClassName() const { return "UIDoublePDFDialog"; }

void CMainTaskWindow::InitWindow() {
    g_hTaskWnd = m_hWnd;
    m_bRunning = false;
    m_pTileLayout = m_pm.FindControl("MainTaskTileLayout");
    EnableCancelButtons(false);
}

// Display texts are kept in labels of the skin and looked up by name; a missing label yields an
// empty string.
std::string CMainTaskWindow::HiddenText(const char* name) {
    CControlUI* label = m_pm.FindControl(name);
    return label ? std::string(label->GetText()) : std::string();
}

void CMainTaskWindow::EnableCancelButtons(bool enable) {
    for (const char* name : {"CancelCurrentBtn", "CancelAllBtn"})
        if (CControlUI* c = m_pm.FindControl(name)) c->SetEnabled(enable);
}

const CMainTaskWindow::Row* CMainTaskWindow::RowOf(int jobIndex) const {
    auto it = m_rows.find(jobIndex);
    return it == m_rows.end() ? nullptr : &it->second;
}

// Builds the row from its skin file and files it under the job index. Returns false, changing
// nothing, when the job already has a row or the tile layout is missing. The caller advances
// m_nNextRowId afterwards, as the control names are made from its current value.
bool CMainTaskWindow::BuildRow(int jobIndex, bool formula) {
    auto* tiles = m_pTileLayout ? static_cast<CContainerUI*>(m_pTileLayout->GetInterface("Container")) : nullptr;
    if (!tiles || m_rows.count(jobIndex)) return false;
    CDialogBuilder builder;
    CControlUI* made =
        builder.Create(formula ? "MainTaskFormulaItem.xml" : "MainTaskOcrItem.xml", nullptr, nullptr, &m_pm);
    auto* container = made ? static_cast<CContainerUI*>(made->GetInterface("Container")) : nullptr;
    if (!container) {
        LOG_ERROR("task row skin missing");
        // Not yet added to the tiles, so nothing else owns the control and it has to be freed
        // here.
        delete made;
        return false;
    }
    const std::string id = std::to_string(m_nNextRowId);
    // Rows are never removed: the empty list's text goes with the first.
    if (CControlUI* none = m_pm.FindControl("labNoTask")) none->SetVisible(false);
    // Position 0 puts the newest job on top.
    tiles->AddAt(container, 0);
    container->SetName(("Hor" + id).c_str());
    Row row;
    row.formula = formula;
    row.container = container;
    // Searches inside this row only and renames what it finds, so that names stay distinct between
    // rows: with id 3 the status label becomes Label13. An empty new name keeps the skin's name.
    auto take = [&](const char* name, const std::string& newName) {
        CControlUI* c = container->FindSubControl(name);
        if (c && !newName.empty()) c->SetName(newName.c_str());
        return c;
    };
    row.status = take("labStatus", "Label1" + id);
    row.title = take("labFileName", "Label2" + id);
    if (row.title) row.title->SetText(("Label2" + id).c_str());
    row.progress = take("Progress", "Progress" + id);
    row.anim = take("GifAnim", "GifAnim" + id);
    row.detail = take("labDetail", "Label3" + id);
    row.files = take("labSubFileName", "");
    // btnLink and btnDelete keep their names because Notify compares clicks with them;
    // JobOfControl then finds the row.
    row.link = take("btnLink", "");
    row.remove = take("btnDelete", "");
    m_rows[jobIndex] = row;
    return true;
}

// Hides the four controls that share the row's detail area, then shows the given one. Null
// controls are skipped; status and title are left alone.
void CMainTaskWindow::ShowOnly(Row& row, CControlUI* control) {
    for (CControlUI* c : {row.progress, row.anim, row.detail, row.link})
        if (c) c->SetVisible(false);
    if (control) control->SetVisible(true);
}

// Draws a look and never writes the job's state, which callers set or check beforehand. A job
// without a row is ignored.
void CMainTaskWindow::SetLook(int jobIndex, Look look) {
    auto it = m_rows.find(jobIndex);
    if (it == m_rows.end()) return;
    Row& row = it->second;
    MainTask_INFO job;
    if (!GetTaskCopy(jobIndex, &job)) return;
    auto status = [&](const std::string& text) {
        if (row.status) row.status->SetText(text.c_str());
    };
    auto show = [](CControlUI* c, bool visible) {
        if (c) c->SetVisible(visible);
    };
    switch (look) {
        case Look::Waiting:
            status("等待处理");
            show(row.progress, false);
            show(row.anim, false);
            show(row.detail, false);
            // The link is shown but disabled, as there is no result to open yet.
            show(row.link, true);
            if (row.link) row.link->SetEnabled(false);
            break;
        case Look::Processing:
            status("正在处理");
            show(row.progress, true);
            show(row.detail, true);
            show(row.anim, false);
            show(row.link, false);
            break;
        case Look::Completed:
        case Look::PartError:
            if (look == Look::PartError)
                status(HiddenText("labPartError"));
            else
                status(row.formula ? HiddenText("labFinish") : std::string("已完成"));
            // Both finished looks end in an enabled link carrying the file name, since a partly
            // failed job also offers its result.
            ShowOnly(row, row.link);
            if (row.link) {
                row.link->SetEnabled(true);
                row.link->SetText(job.strSaveFile.c_str());
            }
            // A finished job can no longer be cancelled, so its delete button goes.
            show(row.remove, false);
            break;
        case Look::Cancelled:
            status("已取消");
            show(row.progress, false);
            show(row.anim, false);
            show(row.detail, false);
            show(row.link, true);
            if (row.link) {
                row.link->SetText("");
                row.link->SetEnabled(false);
            }
            show(row.remove, false);
            break;
        case Look::Error:
            status(HiddenText("labError"));
            ShowOnly(row, row.detail);
            if (row.detail) row.detail->SetText(HiddenText("labError").c_str());
            show(row.remove, false);
            break;
    }
}

// Looks at waiting and running jobs only: their output may not be on disk yet, so the save dialog
// could not have asked about it.
bool CMainTaskWindow::PathIsQueued(const std::string& path) {
    CriticalSectionLock lock(&g_csTaskLock);
    for (const MainTask_INFO& job : g_vecTaskList)
        if ((job.nState == TASK_WAITING || job.nState == TASK_PROCESSING) && job.strSavePath == path) return true;
    return false;
}

// Asks for the save path, queues the job and gives it a row. Returns 1 when queued, 0 when the
// user leaves the save dialog without choosing. Declining to overwrite a path that another job
// will write opens the dialog again.
int CMainTaskWindow::AddTask(MainTask_INFO job) {
    std::string path;
    for (;;) {
        ShowWindow(true);
        ::MoveWindow(m_hWnd, 0, 0, kWindowWidth, kWindowHeight, TRUE);
        CenterWindow();
        const std::string filter = SaveFilterForExportType(job.nExportType);
        // Sent, so the owner has handled it before the dialog opens; the matching ON is posted and
        // does not hold up this function.
        if (m_hOwner) ::SendMessage(m_hOwner, WM_KEYHOOK_OFF, 0, 0);
        path.clear();
        const int chosen = SelectFileToSave(path, filter, "", m_hWnd);
        if (m_hOwner) ::PostMessage(m_hOwner, WM_KEYHOOK_ON, 0, 0);
        if (chosen != kSaveChosen) {
            ShowWindow(false);
            return 0;
        }
        // The dialog asked about an existing file; a job not yet written
        // counts as one too.
        if (!PathIsQueued(path)) break;
        if (ShowMessageDialog(m_hWnd, "该文件夹下存在同名文件，是否覆盖？", "", MSG_ICON_QUESTION, 1) == IDOK) break;
    }
    job.strSavePath = path;
    job.strSaveFile = std::filesystem::path(path).filename().string();
    job.nState = TASK_WAITING;
    const bool named = !job.strDisplayName.empty();
    // Fetched before the lock is taken, which keeps control lookups and translation out of the
    // locked part.
    const std::string label = named ? std::string() : TranslateText(HiddenText(KindLabelName(job).c_str()));
    // From here on the job is in the shared list; the local copy no longer follows it, and changes
    // go through the index under the lock.
    const int index = AppendTask(job);
    BuildRow(index, false);
    ++m_nNextRowId;
    // Counting and naming form one access, so the number fits the list as it stands. The new job
    // is already in it: after two PDF jobs the third gets the label followed by 3.
    if (!named) {
        CriticalSectionLock lock(&g_csTaskLock);
        const int n = CountJobsOfKind(g_vecTaskList, job);
        char number[16];
        std::snprintf(number, sizeof number, "%d", n);
        g_vecTaskList[index].strDisplayName = label + number;
    }
    // Read back because the local job lacks the name just given, and because the controls must be
    // set outside the lock.
    MainTask_INFO queued;
    GetTaskCopy(index, &queued);
    if (const Row* row = RowOf(index)) {
        if (row->title) row->title->SetText(queued.strDisplayName.c_str());
        if (row->files) row->files->SetText(RowFileListText(queued.vecFiles).c_str());
    }
    SetLook(index, Look::Waiting);
    EnableCancelButtons(true);
    return 1;
}

// Updates the detail line of the job in work, with the global stage deciding how the text is used.
// The done stage is also where a running job becomes completed.
void CMainTaskWindow::OnProgressText(int page, const std::string& text) {
    // Read once, so that row, job copy and state change all concern the same job even if the
    // worker moves on.
    const int index = m_nCurTaskIndex;
    auto it = m_rows.find(index);
    MainTask_INFO job;
    if (it == m_rows.end() || !GetTaskCopy(index, &job)) return;
    CControlUI* detail = it->second.detail;
    const int total = static_cast<int>(job.vecFiles.size());
    switch (g_nOcrStage.load()) {
        case OCR_STAGE_STARTING:
        case OCR_STAGE_LOADING:
            if (detail) detail->SetText(text.c_str());
            break;
        case OCR_STAGE_RECOGNIZING:
        case OCR_STAGE_ANALYSING:
        case OCR_STAGE_EXPORTING: {
            char counts[48];
            // The total is the number of input files: text "run" with page 2 of 5 files shows "run
            // 2 / 5 ".
            std::snprintf(counts, sizeof counts, " %d / %d ", page, total);
            if (detail) detail->SetText((text + counts).c_str());
            break;
        }
        case OCR_STAGE_RECOGNIZED:
        case OCR_STAGE_ANALYSED:
            // The sent text is ignored in these two stages; the row shows the fixed synthesis
            // text.
            if (detail) detail->SetText(TranslateText("正在分析页面准备合成...").c_str());
            break;
        case OCR_STAGE_DONE:
            // Completes only a job still in processing and without a raised cancel. A cancelled
            // job therefore keeps its look, and a part error set earlier survives and is drawn by
            // the next branch.
            if (!g_bCancelOcr && ChangeTaskState(index, TASK_PROCESSING, TASK_COMPLETED))
                SetLook(index, Look::Completed);
            else if (GetTaskState(index) == TASK_PART_ERROR)
                SetLook(index, Look::PartError);
            break;
        default:
            break;
    }
    m_pm.Invalidate();
}

void CMainTaskWindow::OnProgressCount(int done, int total) {
    const int index = m_nCurTaskIndex;
    auto it = m_rows.find(index);
    // Counts still arriving after a cancel must not bring the bar back on a cancelled row.
    if (it == m_rows.end() || GetTaskState(index) == TASK_CANCELLED) return;
    auto* bar =
        it->second.progress ? static_cast<CProgressUI*>(it->second.progress->GetInterface("Progress")) : nullptr;
    CControlUI* anim = it->second.anim;
    // The maximum is set before the value, as each stage may count to a different total.
    if (bar) bar->SetMaxValue(total);
    switch (g_nOcrStage.load()) {
        case OCR_STAGE_LOADING:
        case OCR_STAGE_RECOGNIZING:
            if (bar) bar->SetValue(done);
            break;
        case OCR_STAGE_RECOGNIZED:
        case OCR_STAGE_ANALYSED:
            // Between two counted stages the animation takes the place of the bar; the next
            // counted stage swaps them back.
            if (anim) anim->SetVisible(true);
            if (bar) bar->SetVisible(false);
            break;
        case OCR_STAGE_ANALYSING:
        case OCR_STAGE_EXPORTING:
            if (anim) anim->SetVisible(false);
            if (bar) {
                bar->SetVisible(true);
                bar->SetValue(done);
            }
            break;
        default:
            break;
    }
    m_pm.Invalidate();
}

// Shows a formula failure once: the flag is cleared after reading, even if the skin has no warning
// label. The text depends on whether the network is up at this moment, not when the job failed.
void CMainTaskWindow::CheckWarning() {
    if (!g_bFormulaTaskFailed) return;
    if (CControlUI* warning = m_pm.FindControl("labWarnning")) {
        warning->SetText(HiddenText(g_bNetworkOnline ? "labOCRFailed" : "labNetDisconnect").c_str());
        warning->SetVisible(true);
    }
    g_bFormulaTaskFailed = 0;
}

// Redraws a formula row entirely from a copy of its job, so repeated messages do no harm. Other
// job types are left to SetLook and the progress handlers.
void CMainTaskWindow::RefreshFormulaRow(int jobIndex) {
    MainTask_INFO job;
    if (!GetTaskCopy(jobIndex, &job) || job.nExportType != OCR_EXPORT_FORMULA) return;
    auto it = m_rows.find(jobIndex);
    if (it == m_rows.end()) return;
    Row& row = it->second;
    if (row.title) row.title->SetText(job.strDisplayName.c_str());
    auto status = [&](const char* label) {
        if (row.status) row.status->SetText(HiddenText(label).c_str());
    };
    auto detailOnly = [&](const std::string& text) {
        ShowOnly(row, row.detail);
        if (row.detail) row.detail->SetText(text.c_str());
    };
    const int pages = static_cast<int>(job.vecFormulaPages.size());
    // The page index counts from zero: index 2 of 5 pages shows "3/5".
    auto pageProgress = [&] {
        char counts[32];
        std::snprintf(counts, sizeof counts, "%d/%d", job.nFormulaPageIndex + 1, pages);
        status("labProcessing");
        detailOnly(HiddenText("labProgramming") + counts);
    };
    switch (job.nState) {
        case TASK_PROCESSING:
            pageProgress();
            break;
        case TASK_WAITING:
            status("labWait");
            detailOnly(HiddenText("labWait"));
            break;
        case TASK_COMPLETED:
            SetLook(jobIndex, Look::Completed);
            break;
        case TASK_CANCELLED:
            status("labCancel");
            detailOnly(HiddenText("labCancel"));
            if (row.remove) row.remove->SetVisible(false);
            break;
        case TASK_ERROR:
            status("labError");
            detailOnly(HiddenText("labError"));
            if (row.remove) row.remove->SetVisible(false);
            break;
        case TASK_PART_ERROR:
            // A part error can be set while pages remain. With 5 pages, index 2 still shows
            // progress 3/5; only index 4 gives the final look.
            if (job.nFormulaPageIndex + 1 == pages)
                SetLook(jobIndex, Look::PartError);
            else
                pageProgress();
            break;
        default:
            break;
    }
}

// Climbs from the clicked control through its parents until one is a row's container. Returns -1
// outside any row, an index that GetTaskCopy rejects, so the click then has no effect.
int CMainTaskWindow::JobOfControl(CControlUI* control) const {
    for (CControlUI* c = control; c; c = c->GetParent())
        for (const auto& [index, row] : m_rows)
            if (row.container == c) return index;
    return -1;
}

void CMainTaskWindow::OnCancelCurrent() {
    g_LogWriter.Info("[%s--%d]click CancelCurrentBtn to cancel the task", "CMainTaskWindow::Notify", __LINE__);
    const int count = GetTaskCount();
    for (int i = 0; i < count; ++i) {
        // Only the first running job in list order is cancelled, and the change fails if the job
        // has finished meanwhile.
        if (!ChangeTaskState(i, TASK_PROCESSING, TASK_CANCELLED)) continue;
        SetLook(i, Look::Cancelled);
        // The stage is touched only when this job holds the engine's claim; otherwise it describes
        // another job's run.
        if (RaiseOcrCancel(i)) g_nOcrStage = OCR_STAGE_DONE;
        break;
    }
}

// Cancels the job but keeps its list entry and its row, because indexes must stay valid. Finished
// jobs are left as they are.
void CMainTaskWindow::OnDelete(int jobIndex) {
    MainTask_INFO job;
    if (!GetTaskCopy(jobIndex, &job)) return;
    g_LogWriter.Info("[%s--%d]click btnDelete to delete the task:%s", "CMainTaskWindow::Notify", __LINE__,
                     job.strDisplayName.c_str());
    // Waiting is tried first because a job moves from waiting to processing: if the worker takes
    // it between the two calls, the second still catches it. The reverse order could miss it.
    if (ChangeTaskState(jobIndex, TASK_WAITING, TASK_CANCELLED) ||
        ChangeTaskState(jobIndex, TASK_PROCESSING, TASK_CANCELLED)) {
        SetLook(jobIndex, Look::Cancelled);
        if (RaiseOcrCancel(jobIndex)) g_nOcrStage = OCR_STAGE_DONE;
    }
    g_LogWriter.Info("[%s--%d]waiting task count = %d", "CMainTaskWindow::Notify", __LINE__,
                     CountTasksInState(TASK_WAITING));
}

void CMainTaskWindow::OnCancelAll() {
    g_LogWriter.Info("[%s--%d]click CancelAllBtn to cancel all task", "CMainTaskWindow::Notify", __LINE__);
    // The count is taken once, so jobs appended during the loop are not cancelled.
    const int count = GetTaskCount();
    for (int i = 0; i < count; ++i) {
        if (ChangeTaskState(i, TASK_WAITING, TASK_CANCELLED) || ChangeTaskState(i, TASK_PROCESSING, TASK_CANCELLED)) {
            SetLook(i, Look::Cancelled);
            if (RaiseOcrCancel(i)) g_nOcrStage = OCR_STAGE_DONE;
        }
    }
    // AddTask enables the button again with the next queued job.
    if (CControlUI* all = m_pm.FindControl("CancelAllBtn")) all->SetEnabled(false);
}

void CMainTaskWindow::OpenResult(int jobIndex) {
    MainTask_INFO job;
    if (!GetTaskCopy(jobIndex, &job) || job.strSavePath.empty()) return;
    if (!g_pfnOpenTaskResult || !g_pfnOpenTaskResult(job.strSavePath)) {
        g_LogWriter.Error("[%s--%d]ShellExecute For Open PDF, nRet = %d, strSavePath = %s, strSaveFile = %s",
                          "CMainTaskWindow::Notify", __LINE__, static_cast<int>(GetLastError()),
                          job.strSavePath.c_str(), job.strSaveFile.c_str());
    }
}

// Window initialisation shows a pending warning and starts the worker; everything else handled
// here is a click, told apart by control name.
void CMainTaskWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        CheckWarning();
        StartWorker();
        return;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == "closebtn" || name == "btnMoveToMainTask") {
        if (CControlUI* warning = m_pm.FindControl("labWarnning")) warning->SetVisible(false);
        // Closing does not destroy the window here: the owner is sent its handle and takes over.
        if (m_hOwner) ::PostMessage(m_hOwner, WM_START_FLY_ANIMATION, reinterpret_cast<WPARAM>(m_hWnd), 0);
    } else if (name == "CancelCurrentBtn") {
        OnCancelCurrent();
    } else if (name == "CancelAllBtn") {
        OnCancelAll();
    } else if (name == "btnDelete") {
        OnDelete(JobOfControl(msg.pSender));
    } else if (name == "btnLink") {
        OpenResult(JobOfControl(msg.pSender));
    }
}

// Handles the messages of the worker, the engine callback and the formula jobs. Branches that deal
// with a message return 0; unknown ones are reported back through bHandled.
LRESULT CMainTaskWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    switch (uMsg) {
        case WM_OCR_PROGRESS_TEXT:
            // The string is only borrowed, so the sender must keep it alive until the call
            // returns; a null pointer counts as empty text.
            OnProgressText(static_cast<int>(wParam), lParam ? *reinterpret_cast<const std::string*>(lParam) : "");
            return 0;
        case WM_OCR_PROGRESS_COUNT:
            OnProgressCount(static_cast<int>(wParam), static_cast<int>(lParam));
            return 0;
        case WM_OCR_SYNTHESIS_STARTED: {
            // Set before the messages below: in this stage the zero count hides the animation and
            // shows the bar again from 0.
            g_nOcrStage = OCR_STAGE_ANALYSING;
            m_driver.ReportOcrProgress(TranslateText("正在分析页面准备合成..."), 0, 0, false);
            MainTask_INFO job;
            const int total = GetTaskCopy(m_nCurTaskIndex, &job) ? static_cast<int>(job.vecFiles.size()) : 0;
            ::SendMessage(m_hWnd, WM_OCR_PROGRESS_COUNT, 0, total);
            return 0;
        }
        case WM_OCR_SHOW_MESSAGE: {
            // Ownership passes to this handler, so the sender must allocate the string with new
            // and not touch it afterwards.
            auto* text = reinterpret_cast<std::string*>(lParam);
            if (text) ShowMessageDialog(m_hWnd, *text, "", MSG_ICON_INFO);
            delete text;
            return 0;
        }
        case WM_TASK_PROGRESS:
            CheckWarning();
            RefreshFormulaRow(static_cast<int>(wParam));
            return 0;
        case WM_FORWARD_TO_TASK_WINDOW:
            // The id advances only when a row was really built; a repeated message for the same
            // job just refreshes it.
            if (BuildRow(static_cast<int>(wParam), true)) ++m_nNextRowId;
            RefreshFormulaRow(static_cast<int>(wParam));
            return 0;
        case WM_TASK_ROW_PROCESSING: {
            const int index = static_cast<int>(wParam);
            // A job cancelled since the worker took it keeps its look.
            if (GetTaskState(index) != TASK_PROCESSING) return 0;
            SetLook(index, Look::Processing);
            MainTask_INFO job;
            auto it = m_rows.find(index);
            // The title is set again from the list, which holds the job's final display name.
            if (it != m_rows.end() && it->second.title && GetTaskCopy(index, &job))
                it->second.title->SetText(job.strDisplayName.c_str());
            return 0;
        }
        case WM_TASK_ROW_ERROR:
            // The state is checked again because it may have changed since the message was sent.
            if (GetTaskState(static_cast<int>(wParam)) == TASK_ERROR) SetLook(static_cast<int>(wParam), Look::Error);
            return 0;
        case WM_TASK_CANCEL_BUTTONS:
            EnableCancelButtons(wParam != 0);
            return 0;
        default:
            bHandled = FALSE;
            return 0;
    }
}

// Starts at most one worker per window. The thread captures this, which is why the destructor
// waits for it without a time limit.
void CMainTaskWindow::StartWorker() {
    if (m_hWorker) return;
    m_hWorker = StartThread([this]() -> DWORD {
        RunOcr();
        return 0;
    });
}
