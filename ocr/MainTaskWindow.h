#pragma once
// The background-task window: one row per job of the task list (newest
// first) with its state and progress, cancel of the running job, delete of
// one job, cancel of all, and the finished job's document behind its link.
// Its worker thread runs the recognition jobs one at a time.
#include "core/ui/DuiWindowBase.h"
#include "ocr/MainTask.h"
#include "ocr/TrambyOCR.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>

// Requests of the worker, sent to the window (wParam the job index).
inline constexpr UINT WM_TASK_ROW_PROCESSING = WM_APP + 0x141;
inline constexpr UINT WM_TASK_ROW_ERROR = WM_APP + 0x142;
inline constexpr UINT WM_TASK_CANCEL_BUTTONS = WM_APP + 0x143;  // wParam 1 enable, 0 disable

// Opens a finished job's document (the shell's "open"; tests replace it).
extern std::function<bool(const std::string& path)> g_pfnOpenTaskResult;

class CMainTaskWindow : public CDuiWindowBase {
public:
    // skinFile: "MainTaskDialog.xml"; owner: the main window, which receives
    // the key-hook, fly-away and task-complete messages.
    CMainTaskWindow(LPCTSTR skinFile, HWND owner);
    // Stops the worker: the job in work is cancelled, the stop event set,
    // and the messages the worker sends meanwhile are served.
    ~CMainTaskWindow() override;

    // Asks for the output file and queues the job; 1 queued, 0 given up.
    int AddTask(MainTask_INFO job);

    void Notify(TNotifyUI& msg) override;

    // The worker's loop (its thread procedure calls it).
    void RunOcr();
    bool IsWorkerRunning() const { return m_bRunning; }
    int GetCurTaskIndex() const { return m_nCurTaskIndex; }

    struct Row {
        CControlUI* container = nullptr;
        CControlUI* status = nullptr;
        CControlUI* title = nullptr;
        CControlUI* files = nullptr;
        CControlUI* progress = nullptr;
        CControlUI* anim = nullptr;
        CControlUI* detail = nullptr;
        CControlUI* link = nullptr;
        CControlUI* remove = nullptr;
        bool formula = false;
    };
    // The row of a job (null when it has none).
    const Row* RowOf(int jobIndex) const;

protected:
    LPCTSTR GetWindowClassName() const override;  // "UIDoublePDFDialog"
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    enum class Look { Waiting, Processing, Completed, Cancelled, Error, PartError };
    bool BuildRow(int jobIndex, bool formula);
    void SetLook(int jobIndex, Look look);
    void ShowOnly(Row& row, CControlUI* control);
    std::string HiddenText(const char* name);
    int JobOfControl(CControlUI* control) const;
    void CheckWarning();
    void RefreshFormulaRow(int jobIndex);
    void EnableCancelButtons(bool enable);
    void OnProgressText(int page, const std::string& text);
    void OnProgressCount(int done, int total);
    void OnCancelCurrent();
    void OnDelete(int jobIndex);
    void OnCancelAll();
    void OpenResult(int jobIndex);
    void StartWorker();
    bool PathIsQueued(const std::string& path);

    HWND m_hOwner = nullptr;
    int m_nNextRowId = 1;
    CControlUI* m_pTileLayout = nullptr;
    std::map<int, Row> m_rows;  // by job index
    std::atomic<int> m_nCurTaskIndex{-1};
    TrambyOCR m_driver;
    HANDLE m_hWorker = nullptr;
    HANDLE m_hStopEvent = nullptr;
    std::atomic<bool> m_bRunning{false};
};
