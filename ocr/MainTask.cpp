/*
 * Holds the program-wide job list and the functions that read or change it, each taking the same
 * lock for one short access. Callers work on copies and indexes, so nothing here hands out a
 * reference into the vector, which may move its elements when it grows.
 */
#include "ocr/MainTask.h"

std::vector<MainTask_INFO> g_vecTaskList;
CRITICAL_SECTION g_csTaskLock;
std::int32_t g_bFormulaTaskFailed = 0;
MainTask_INFO g_ocrJobSettings;

namespace {
// The lock exists before any code of the program runs.
struct TaskLockInit {
    TaskLockInit() { InitializeCriticalSection(&g_csTaskLock); }
} g_taskLockInit;
}  // namespace

int AppendTask(const MainTask_INFO& job) {
    CriticalSectionLock lock(&g_csTaskLock);
    g_vecTaskList.push_back(job);
    return static_cast<int>(g_vecTaskList.size()) - 1;
}

int GetTaskCount() {
    CriticalSectionLock lock(&g_csTaskLock);
    return static_cast<int>(g_vecTaskList.size());
}

// Copies the whole job, vectors included, so the caller can use it after the lock is released. A
// bad index leaves *job untouched.
bool GetTaskCopy(int index, MainTask_INFO* job) {
    CriticalSectionLock lock(&g_csTaskLock);
    if (index < 0 || index >= static_cast<int>(g_vecTaskList.size())) return false;
    *job = g_vecTaskList[index];
    return true;
}

int GetTaskState(int index) {
    CriticalSectionLock lock(&g_csTaskLock);
    if (index < 0 || index >= static_cast<int>(g_vecTaskList.size())) return -1;
    return g_vecTaskList[index].nState;
}

bool SetTaskState(int index, int state) {
    CriticalSectionLock lock(&g_csTaskLock);
    if (index < 0 || index >= static_cast<int>(g_vecTaskList.size())) return false;
    g_vecTaskList[index].nState = state;
    return true;
}

// Test and change happen under one lock, so of two threads moving a job out of the same state just
// one gets true.
bool ChangeTaskState(int index, int expected, int state) {
    CriticalSectionLock lock(&g_csTaskLock);
    if (index < 0 || index >= static_cast<int>(g_vecTaskList.size())) return false;
    if (g_vecTaskList[index].nState != expected) return false;
    g_vecTaskList[index].nState = state;
    return true;
}

int CountTasksInState(int state) {
    CriticalSectionLock lock(&g_csTaskLock);
    int n = 0;
    for (const auto& job : g_vecTaskList) n += job.nState == state;
    return n;
}

int FindNextRecognitionTask() {
    CriticalSectionLock lock(&g_csTaskLock);
    int best = -1;
    for (int i = 0; i < static_cast<int>(g_vecTaskList.size()); ++i) {
        const auto& job = g_vecTaskList[i];
        if (job.nState != TASK_WAITING || job.nExportType == OCR_EXPORT_FORMULA) continue;
        // The strict comparison keeps the earlier job on a tie: waiting orders 2, 1, 1 give index
        // 1.
        if (best < 0 || job.nOrder < g_vecTaskList[best].nOrder) best = i;
    }
    return best;
}
