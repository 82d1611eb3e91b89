#pragma once
// The run of a cut window: one worker thread over the files, the window's
// stop and running flags, the empty-rectangle question asked through the
// window on the user-interface thread, and the failures to report.
#include "batch/PictureCut.h"
#include "platform/dui/UIlib.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Sent by a cut worker to its window: lParam an EmptyCutQuestion*; the
// result is the question's close code (1 clear, 2 skip).
inline constexpr UINT WM_CUT_ASK_EMPTY = WM_USER + 0x2C1;

struct EmptyCutQuestion {
    std::string fileName;
    bool bTick = false;
};

// Worker side: asks through the window and waits for the answer. 0 (skip)
// once a stop is requested or when the window cannot answer.
int AskEmptyCutThroughWindow(HWND window, const std::atomic<bool>& stop, const std::string& fileName, bool* tick);
// Window side, for WM_CUT_ASK_EMPTY: the question over owner.
LRESULT ShowEmptyCutQuestion(HWND owner, LPARAM lParam);

class CutBatchRun {
public:
    // The work: the files that failed (named in the report).
    using Body = std::function<std::vector<std::string>(const std::atomic<bool>& stop)>;

    CutBatchRun() = default;
    CutBatchRun(const CutBatchRun&) = delete;
    CutBatchRun& operator=(const CutBatchRun&) = delete;
    // Stops and waits.
    ~CutBatchRun();

    void Start(Body body);
    bool IsStarted() const { return m_hThread != nullptr; }
    // True from construction until the worker has finished its last act.
    bool IsPending() const { return m_bPending.load(); }
    void RequestStop() { m_bStop = true; }
    bool IsStopRequested() const { return m_bStop.load(); }
    const std::atomic<bool>& StopFlag() const { return m_bStop; }
    // Waits for the thread, serving what it sends to the window meanwhile.
    void Wait();
    // After Wait.
    const std::vector<std::string>& Failed() const { return m_failed; }

private:
    HANDLE m_hThread = nullptr;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bPending{true};
    std::vector<std::string> m_failed;
};

// The end of a run seen by the window's timer: once the worker is done, the
// failures (when any) are reported over owner. True when the window may
// close with 1.
bool FinishCutRun(CutBatchRun& run, HWND owner);
