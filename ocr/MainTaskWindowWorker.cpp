// The recognition worker of the task window: one waiting job at a time,
// smallest order first, the engine loaded and released for each job.
#include "core/LogWriter.h"
#include "ocr/MainTaskWindow.h"
#include "ocr/OcrMessages.h"

namespace {

constexpr const char* kFn = "CMainTaskWindow::RunOcr";
// The idle worker waits on the stop event alone, so a newly queued job can lie up to this long
// before it is picked.
constexpr DWORD kPollMs = 1000;

}  // namespace

void CMainTaskWindow::RunOcr() {
    m_bRunning = true;
    // Set when a job starts and cleared when state 2 is posted, so the owner hears one end per
    // busy period: two jobs back to back give 1, 1, 2, and later idle polls add nothing.
    bool taken = false;
    auto post = [this](WPARAM state) {
        if (m_hOwner) ::PostMessage(m_hOwner, SHOW_TASK_COMPLETE, state, 0);
    };
    while (m_bRunning) {
        // A timeout of zero only tests the event, so a stop is noticed between two jobs before
        // another is picked.
        if (WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0) return;
        const int index = FindNextRecognitionTask();
        if (index < 0) {
            if (taken) {
                g_LogWriter.Info("[%s--%d]PostMessage SHOW_TASK_COMPLETE", kFn, __LINE__);
                post(2);
                taken = false;
            }
            ::SendMessage(m_hWnd, WM_TASK_CANCEL_BUTTONS, 0, 0);
            WaitForSingleObject(m_hStopEvent, kPollMs);
            continue;
        }
        // Deleted between the pick and the claim: nothing to run.
        if (!ChangeTaskState(index, TASK_WAITING, TASK_PROCESSING)) continue;
        post(1);
        taken = true;
        m_nCurTaskIndex = index;
        ClaimOcrJob(index);
        ::SendMessage(m_hWnd, WM_TASK_ROW_PROCESSING, static_cast<WPARAM>(index), 0);

        m_driver.FRE_Load();
        // The load is judged by the global engine handle, not by a return value.
        if (!g_hFREngine) {
            PostOcrMessage(m_hWnd, "加载库失败！");
            g_LogWriter.Error("[%s--%d]OCR: FRE_Load Failed! GLE = %d", kFn, __LINE__,
                              static_cast<int>(GetLastError()));
            SetTaskState(index, TASK_ERROR);
            ::SendMessage(m_hWnd, WM_TASK_ROW_ERROR, static_cast<WPARAM>(index), 0);
            // This branch ends the busy period itself; with taken cleared, the next idle poll does
            // not post a second 2.
            post(2);
            taken = false;
            continue;
        }
        if (!m_driver.FRE_Init()) {
            PostOcrMessage(m_hWnd, "OCR初始化失败！");
            g_LogWriter.Error("[%s--%d]OCR: InitEngine Failed! GLE = %d", kFn, __LINE__,
                              static_cast<int>(GetLastError()));
            // The change succeeds only from the processing state, so a job cancelled meanwhile
            // keeps its state and its row is not turned into an error.
            if (ChangeTaskState(index, TASK_PROCESSING, TASK_ERROR))
                ::SendMessage(m_hWnd, WM_TASK_ROW_ERROR, static_cast<WPARAM>(index), 0);
            continue;
        }
        // With the cancel flag raised the recognition is skipped, but control still reaches the
        // unload below, which pairs with this round's load.
        if (!g_bCancelOcr && !m_driver.FRE_ImageProcess(index)) {
            // Nothing was written: a partly done job has no document either.
            if (ChangeTaskState(index, TASK_PROCESSING, TASK_ERROR) ||
                ChangeTaskState(index, TASK_PART_ERROR, TASK_ERROR))
                ::SendMessage(m_hWnd, WM_TASK_ROW_ERROR, static_cast<WPARAM>(index), 0);
        }
        g_LogWriter.Info("[%s-Close_MainProgram-%d]Start To FRE_Unload", kFn, __LINE__);
        // An engine exception from the unload is logged and dropped here, so the loop goes on to
        // the next job.
        try {
            m_driver.FRE_Unload();
        } catch (const CAbbyyException& e) {
            g_LogWriter.Error("[%s--%d]OCR: %s", kFn, __LINE__, e.Description().c_str());
        }
    }
    ::SendMessage(m_hWnd, WM_TASK_CANCEL_BUTTONS, 0, 0);
    g_LogWriter.Info("[%s--%d]All OCR Task Finished, bFindTask = %d, m_nCurTaskIndex = %d", kFn, __LINE__,
                     taken ? 1 : 0, m_nCurTaskIndex.load());
}
