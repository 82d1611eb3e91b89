#pragma once
// One background job (recognition or formula) and the program-wide task
// list guarded by g_csTaskLock. Jobs are named by index: the list only grows.
#include "platform/win/WinSync.h"

#include <cstdint>
#include <string>
#include <vector>

enum OcrExportType : std::int32_t {
    OCR_EXPORT_PDF = 2,
    OCR_EXPORT_XLS = 3,
    OCR_EXPORT_XLSX = 4,
    OCR_EXPORT_DOC = 5,
    OCR_EXPORT_DOCX = 6,
    OCR_EXPORT_TXT = 7,
    OCR_EXPORT_FORMULA = 8,
    OCR_EXPORT_PDFA_1A = 9,
    OCR_EXPORT_PDFA_1B = 10,
};

enum OcrTaskState : std::int32_t {
    TASK_PROCESSING = 0,
    TASK_WAITING = 1,
    TASK_COMPLETED = 2,
    TASK_CANCELLED = 3,
    TASK_ERROR = 5,
    TASK_PART_ERROR = 6,
};

// One framed formula of a formula job: picture pixels, right and bottom exclusive.
struct FormulaRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct MainTask_INFO {
    std::vector<std::string> vecLanguages;
    std::vector<std::string> vecFiles;
    std::string strSavePath;
    std::int32_t nState = TASK_WAITING;
    std::string strSaveFile;
    std::string strDisplayName;
    std::int32_t nOrder = 1;
    std::int32_t nExportType = OCR_EXPORT_PDF;
    std::int32_t nPageWidth = 0;
    std::int32_t nPageHeight = 0;
    std::int32_t nProcessType = 0;
    std::int32_t nPdfQuality = 0;
    bool bQuickOcr = false;
    std::vector<FormulaRect> vecFormulaPages;
    std::int32_t nFormulaPageIndex = 0;
};

// The list and its lock (re-entrant). Hold the lock for one access only,
// never across a sent message, a dialog, an engine call or a sleep.
extern std::vector<MainTask_INFO> g_vecTaskList;
extern CRITICAL_SECTION g_csTaskLock;
// Set by a failed formula job; read and cleared by the task windows.
extern std::int32_t g_bFormulaTaskFailed;
// The options of the next recognition job.
extern MainTask_INFO g_ocrJobSettings;

// Helpers, each one access under the lock.
int AppendTask(const MainTask_INFO& job);  // the new job's index
int GetTaskCount();
bool GetTaskCopy(int index, MainTask_INFO* job);
int GetTaskState(int index);  // -1 for an index out of range
bool SetTaskState(int index, int state);
// Sets the state only when the job is in `expected` (true when changed).
bool ChangeTaskState(int index, int expected, int state);
int CountTasksInState(int state);
// Told when the program is asked to end (close, language change, update)
// while jobs wait or run.
inline constexpr const char* kTasksStillRunningText = "后台任务尚未执行完毕，不可退出软件。";
// The next waiting recognition job (smallest nOrder, then list order), -1 when none.
int FindNextRecognitionTask();
