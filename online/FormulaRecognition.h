#pragma once
// Formula jobs: a poller on the timer queue takes waiting formula jobs of the
// background task list one at a time, sends each framed region of the
// picture to the formula service, and turns the recognised LaTeX into the
// DOCX the user asked for (pandoc, run and waited for in a folder of the job).
#include "ocr/MainTask.h"
#include "ocr/OcrMessages.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Notice codes of WM_TASK_PROGRESS (lParam; wParam is the job's index).
enum FormulaTaskNotice : int {
    Processing = 1,
    Progress = 3,
    Done = 2,
    Cancelled = -1,
    PartialError = -2,
    Error = -3,
};

// What a formula job needs of its task record, copied under the list's lock.
struct FormulaJob {
    std::string picture;
    std::string savePath;
    std::vector<FormulaRect> pages;
};

// The background task list as the formula side uses it; every call takes
// the list's lock for that one access. FormulaTaskList() is the program's
// g_vecTaskList; tests bring their own.
class IFormulaTaskList {
public:
    virtual ~IFormulaTaskList() = default;
    virtual std::size_t Count() = 0;
    // false when there is no job at index.
    virtual bool Peek(std::size_t index, int& exportType, int& state) = 0;
    virtual bool Copy(std::size_t index, FormulaJob& job) = 0;
    virtual void SetState(std::size_t index, int state) = 0;
    virtual void SetPageIndex(std::size_t index, int pageIndex) = 0;
    // Raises the task windows' warning flag.
    virtual void MarkFailed() = 0;
};

class FormulaRecognition {
public:
    // startPoller: start the 100 ms poller on the timer queue now.
    explicit FormulaRecognition(IFormulaTaskList* tasks, bool startPoller = true);
    ~FormulaRecognition();
    FormulaRecognition(const FormulaRecognition&) = delete;
    FormulaRecognition& operator=(const FormulaRecognition&) = delete;

    void SetNotifyTarget(HWND window, UINT message);
    void NotifyTask(int code, std::size_t index);
    static void PollTasks(void* self, unsigned char fired);
    void ProcessFunction(std::size_t index);
    // Appends the recognised formula to results; its length in bytes, 0 on failure.
    std::size_t PostRequest(const std::string& imagePath, std::vector<std::string>& results);
    // Writes "Formula.txt" into jobFolder and has pandoc make "Formula.tex"
    // and the document; 1 when the document was written, 0 otherwise.
    int CreateBatFile(const std::vector<std::string>& formulas, const std::string& jobFolder,
                      const std::string& documentPath);
    // Opens the finished document (default: the desktop's "open").
    std::function<void(const std::string&)> m_openDocument;
    // Ends the poller and waits for a running job (also done by the destructor).
    void Stop();

private:
    void Poll();

    IFormulaTaskList* m_pTasks;
    std::atomic<HWND> m_hNotifyWnd{nullptr};
    std::atomic<UINT> m_nNotifyMsg{0};
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hTimer = nullptr;
};

IFormulaTaskList* FormulaTaskList();

// The program's formula side: start-up makes it (its poller runs until
// StopFormulaRecognition at exit).
extern FormulaRecognition* g_formulaRecognition;
void StartFormulaRecognition();
void StopFormulaRecognition();

// "Formula.txt": "$" formula "$" and two CR LF line ends per formula.
std::string FormulaMarkdownText(const std::vector<std::string>& formulas);
// True when the LaTeX names no command that could read or write files or
// redefine commands (checked before pandoc reads it outside its sandbox).
bool IsSafeFormulaLatex(const std::string& latex);
// The reference document for a UI language code.
std::string FormulaReferenceDocName(const std::string& languageCode);
// The formula text of a recognition reply: "data" holds JSON text whose
// "latex_styled" is the formula; "" when the reply has none.
std::string ParseFormulaReply(const std::string& reply, std::string* errors = nullptr);
