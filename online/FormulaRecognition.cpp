/*
 * Turns picture regions that hold formulas into a DOCX document, one queued job at a time on a
 * timer thread. The poller scans the shared task list for waiting formula jobs, cuts each region
 * out as a JPEG, posts it to the account service and gathers the LaTeX that comes back. Pandoc
 * then takes the formulas through Markdown and LaTeX to DOCX, which is copied to the job's save
 * path and opened. Task states bring cancellation in and carry results out, and the global network
 * flag tells a lost connection from a single failed region.
 */
#include "online/FormulaRecognition.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ServiceRequest.h"
#include "online/FormulaNetRequest.h"
#include "online/OnlineGlobals.h"
#include "platform/base/FileReplace.h"
#include "platform/base/HttpTransport.h"
#include "platform/base/RedactForLog.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinProcess.h"
#include "platform/win/WinSync.h"
#include "platform/win/WinThreadpool.h"

#include <opencv2/imgcodecs.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

FormulaRecognition* g_formulaRecognition = nullptr;

namespace {

// g_vecTaskList, one access under g_csTaskLock per call.
class GlobalFormulaTaskList final : public IFormulaTaskList {
public:
    std::size_t Count() override { return static_cast<std::size_t>(GetTaskCount()); }
    // An index past the end returns false and leaves both outputs as they were, so callers set
    // them beforehand. The list may shrink between Count and this call, which is why the range is
    // tested again under the lock.
    bool Peek(std::size_t index, int& exportType, int& state) override {
        EnterCriticalSection(&g_csTaskLock);
        bool ok = index < g_vecTaskList.size();
        if (ok) {
            exportType = g_vecTaskList[index].nExportType;
            state = g_vecTaskList[index].nState;
        }
        LeaveCriticalSection(&g_csTaskLock);
        return ok;
    }
    // Copies the job's data out under the lock, so the long recognition work runs without holding
    // it and is not disturbed by later changes to the list.
    bool Copy(std::size_t index, FormulaJob& job) override {
        EnterCriticalSection(&g_csTaskLock);
        bool ok = index < g_vecTaskList.size();
        if (ok) {
            const MainTask_INFO& task = g_vecTaskList[index];
            // Just the first file is taken as the picture; a task without files gives an empty
            // path, which ProcessFunction treats as a picture that did not load.
            job.picture = task.vecFiles.empty() ? std::string() : task.vecFiles[0];
            job.savePath = task.strSavePath;
            job.pages = task.vecFormulaPages;
        }
        LeaveCriticalSection(&g_csTaskLock);
        return ok;
    }
    void SetState(std::size_t index, int state) override { SetTaskState(static_cast<int>(index), state); }
    void SetPageIndex(std::size_t index, int pageIndex) override {
        EnterCriticalSection(&g_csTaskLock);
        if (index < g_vecTaskList.size()) g_vecTaskList[index].nFormulaPageIndex = pageIndex;
        LeaveCriticalSection(&g_csTaskLock);
    }
    void MarkFailed() override { g_bFormulaTaskFailed = 1; }
};

}  // namespace

// The list object is built at the first call and lives until the program ends; callers must not
// delete it.
IFormulaTaskList* FormulaTaskList() {
    static GlobalFormulaTaskList list;
    return &list;
}

// A second call while an instance exists does nothing, so there is one poller at a time.
void StartFormulaRecognition() {
    if (!g_formulaRecognition) g_formulaRecognition = new FormulaRecognition(FormulaTaskList(), true);
}

// Deleting waits for the poller to return, so this can block while a request or a conversion is
// running. The pointer is cleared so that a later start creates a new instance.
void StopFormulaRecognition() {
    delete g_formulaRecognition;
    g_formulaRecognition = nullptr;
}

namespace {

constexpr DWORD kPandocTimeoutMs = 60000;

// Gives 32 upper-case hex digits from 16 random bytes, or an empty string if OpenSSL has no random
// data to give.
std::string NewGuidHex() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) return "";
    // Sets the version nibble to 4 and, on the next line, the top two variant bits to 10, as a
    // random UUID requires. A byte 0xFF at index 6 becomes 0x4F, and one at index 8 becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Registry form: {8-4-4-4-12}.
std::string NewGuidText() {
    std::string h = NewGuidHex();
    if (h.size() != 32) return "";
    return "{" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20) + "}";
}

std::string Base64(const std::string& bytes) {
    // Base64 makes 4 characters from each started group of 3 bytes, and EVP_EncodeBlock also
    // writes a closing NUL, hence the extra 1. For 5 bytes that is 4 * 2 + 1 = 9; the call returns
    // 8 and the resize drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A zero timeout makes this a test and not a wait. The event is manual-reset, so testing it does
// not clear it and later tests see the stop too.
bool StopSet(HANDLE stop) { return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; }

void PostMain(UINT msg, WPARAM w) { PostMessage(g_hMainWnd, msg, w, 0); }

// Runs pandoc with args and waits; the outcome is logged.
bool RunPandoc(const std::vector<std::string>& args) {
    const std::string program = InstallSetting("PandocProgram", "/usr/bin/pandoc");
    DWORD pid = 0;
    HANDLE process = StartProcess(program, args, true, &pid);
    if (!process) {
        LOG_ERROR("Start pandoc Failed, Program = %s, GLE = %d", program.c_str(), static_cast<int>(GetLastError()));
        return false;
    }
    DWORD waited = WaitForSingleObject(process, kPandocTimeoutMs);
    DWORD code = STILL_ACTIVE;
    // A pandoc that overruns the limit is ended, then given up to 5 seconds to go before its
    // handle is closed. The poller thread is waiting here, so without a limit a hanging converter
    // would hold up every later job.
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        LOG_ERROR("pandoc did not finish within %u ms, pid = %u", static_cast<unsigned>(kPandocTimeoutMs),
                  static_cast<unsigned>(pid));
        CloseHandle(process);
        return false;
    }
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (code != 0) {
        LOG_ERROR("pandoc Failed, ExitCode = %u", static_cast<unsigned>(code));
        return false;
    }
    LOG_INFO("pandoc Finished, Output = %s", args.size() > 1 ? args[args.size() - 1].c_str() : "");
    return true;
}

}  // namespace

// Wraps each formula as inline math, and the blank line after it makes it a paragraph of its own
// in Markdown: "a" and "b" become "$a$", a blank line, "$b$" and a blank line.
std::string FormulaMarkdownText(const std::vector<std::string>& formulas) {
    std::string text;
    for (const std::string& f : formulas) text += "$" + f + "$\r\n\r\n";
    return text;
}

// Refuses text that uses a listed command or contains "^^". The lookahead demands that the name
// ends there, so \def\x is refused while \definecolor passes. TeX reads "^^" as a way to write
// characters by code, which could spell a command name the pattern does not see.
bool IsSafeFormulaLatex(const std::string& latex) {
    static const std::regex reading(
        R"(\\(input|include|includeonly|includegraphics|includepdf|InputIfFileExists|IfFileExists|lstinputlisting|)"
        R"(verbatiminput|inputminted|subfile|import|subimport|bibliography|addbibresource|usepackage|RequirePackage|)"
        R"(documentclass|openin|openout|read|write|immediate|csname|def|edef|gdef|xdef|let|newcommand|renewcommand|)"
        R"(providecommand|DeclareRobustCommand|DeclareMathOperator|newenvironment|renewenvironment|catcode|expandafter|)"
        R"(string|lowercase|uppercase|special|externaldocument|loadglsentries|jobname)(?![A-Za-z]))");
    return !std::regex_search(latex, reading) && latex.find('^' + std::string("^")) == std::string::npos;
}

std::string FormulaReferenceDocName(const std::string& languageCode) {
    if (languageCode == "zho") return "FormulaRecoTemplate_chs.docx";
    if (languageCode == "zho_nan") return "FormulaRecoTemplate_cht.docx";
    return "FormulaRecoTemplate_eng.docx";
}

// The service's "data" member is a string that itself holds JSON, so the reply is parsed twice:
// {"data":"{\"latex_styled\":\"x^2\"}"} gives x^2. Any missing or wrongly typed part gives an
// empty string; errors is handed to the outer parse only.
std::string ParseFormulaReply(const std::string& reply, std::string* errors) {
    Json::Value root;
    if (!ParseJsonText(reply, root, errors)) return "";
    // isObject must come first, because JsonCpp does not allow lookup by name on an array or a
    // plain value.
    if (!root.isObject() || !root["data"].isString()) return "";
    Json::Value data;
    if (!ParseJsonText(root["data"].asString(), data) || !data.isObject() || !data["latex_styled"].isString())
        return "";
    return data["latex_styled"].asString();
}

FormulaRecognition::FormulaRecognition(IFormulaTaskList* tasks, bool startPoller) : m_pTasks(tasks) {
    m_openDocument = [](const std::string& path) { ShellExecuteOpen(path); };
    // The event has to exist before the timer is created, since the timer is due at once and Poll
    // tests the event first.
    m_hStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // The callback runs once but loops until the stop event is set, so it is flagged as a long
    // function to keep the pool from counting on that thread. With startPoller false no timer is
    // made and nothing polls the list.
    if (startPoller && !CreateTimerQueueTimer(&m_hTimer, nullptr, &FormulaRecognition::PollTasks, this, 0, 0,
                                              WT_EXECUTEONLYONCE | WT_EXECUTELONGFUNCTION))
        LOG_ERROR("CreateTimerQueueTimer Failed, GLE = %d", static_cast<int>(GetLastError()));
}

// Poll waits on the event, so the handle is closed only after Stop has seen the callback return.
FormulaRecognition::~FormulaRecognition() {
    Stop();
    CloseHandle(m_hStopEvent);
}

// The event is set first because INVALID_HANDLE_VALUE makes the delete wait for the running
// callback, which ends only once it sees the event. Calling this from the poller's own thread
// would therefore wait for itself. A repeated call finds no timer and merely sets the event again.
void FormulaRecognition::Stop() {
    SetEvent(m_hStopEvent);
    if (m_hTimer) DeleteTimerQueueTimer(nullptr, m_hTimer, INVALID_HANDLE_VALUE);
    m_hTimer = nullptr;
}

void FormulaRecognition::SetNotifyTarget(HWND window, UINT message) {
    m_hNotifyWnd = window;
    m_nNotifyMsg = message;
}

// Sends the task index as WPARAM and the code as LPARAM to the registered window, if it still
// exists, and to the main window in any case. Both error codes also raise the task list's failure
// mark.
void FormulaRecognition::NotifyTask(int code, std::size_t index) {
    if (code == PartialError || code == Error) m_pTasks->MarkFailed();
    HWND window = m_hNotifyWnd;
    UINT message = m_nNotifyMsg;
    if (window && message && IsWindow(window))
        PostMessage(window, message, static_cast<WPARAM>(index), static_cast<LPARAM>(code));
    PostMessage(g_hMainWnd, WM_TASK_PROGRESS, static_cast<WPARAM>(index), static_cast<LPARAM>(code));
}

void FormulaRecognition::PollTasks(void* self, unsigned char) { static_cast<FormulaRecognition*>(self)->Poll(); }

// Jobs run one after another on this thread. Count is read again at each step, so tasks added
// during a scan are still reached in it.
void FormulaRecognition::Poll() {
    while (!StopSet(m_hStopEvent)) {
        for (std::size_t i = 0; i < m_pTasks->Count() && !StopSet(m_hStopEvent); ++i) {
            int type = 0, state = 0;
            if (!m_pTasks->Peek(i, type, state) || type != OCR_EXPORT_FORMULA || state != TASK_WAITING) continue;
            // PostRequest clears the flag when an exchange fails, so the connection is checked
            // again here before a job is given up as offline.
            if (!g_bNetworkOnline) CheckNetworkConnectionStatus();
            if (!g_bNetworkOnline) {
                m_pTasks->SetState(i, TASK_ERROR);
                PostMain(SHOW_TASK_COMPLETE, 2);
                NotifyTask(Error, i);
                continue;
            }
            ProcessFunction(i);
        }
        // Pauses 100 ms between scans, but returns at once when the stop event is set.
        WaitForSingleObject(m_hStopEvent, 100);
    }
}

// Takes one waiting job from picture to document. Each region ends as a formula in results or as
// an index in failed, unless cancellation or a stop breaks the loop; the final task state is then
// worked out from the state left in the list and from whether the document was written.
void FormulaRecognition::ProcessFunction(std::size_t index) {
    const char* fn = "FormulaRecognition::ProcessFunction";
    FormulaJob job;
    m_pTasks->Copy(index, job);
    cv::Mat picture = job.picture.empty() ? cv::Mat() : cv::imread(job.picture, cv::IMREAD_COLOR);
    // The job goes on without a picture: no region can then be written, each one is counted as
    // failed, and the job ends in TASK_ERROR unless it is cancelled.
    if (picture.empty()) g_LogWriter.Error("[%s--%d]Load Picture Failed, Path = %s", fn, __LINE__, job.picture.c_str());

    NotifyTask(Processing, index);
    int type = 0, state = 0;
    // Loading the picture takes time in which the task may have been cancelled or removed, so its
    // state is read again before it is claimed.
    if (!m_pTasks->Peek(index, type, state) || state != TASK_WAITING) return;
    m_pTasks->SetState(index, TASK_PROCESSING);
    NotifyTask(Processing, index);
    PostMain(SHOW_TASK_COMPLETE, 1);

    // Every job has its own folder: the region pictures and the conversion files.
    const std::string jobFolder = CPublicData::GetYelkTempPath() + "Formula_" + NewGuidHex() + "/";
    std::error_code ec;
    fs::create_directories(jobFolder, ec);
    const int count = static_cast<int>(job.pages.size());
    int succeeded = 0;
    std::vector<int> failed;
    std::vector<std::string> results;
    // Reads the state afresh from the list, because cancellation arrives there from outside this
    // thread. A task no longer in the list gives 0.
    auto currentState = [&] {
        int t = 0, s = 0;
        m_pTasks->Peek(index, t, s);
        return s;
    };
    for (int k = 0; k < count; ++k) {
        NotifyTask(Progress, index);
        if (StopSet(m_hStopEvent)) {
            NotifyTask(Cancelled, index);
            break;
        }
        m_pTasks->SetPageIndex(index, k);
        if (currentState() == TASK_CANCELLED) {
            NotifyTask(Cancelled, index);
            break;
        }
        const FormulaRect& r = job.pages[static_cast<std::size_t>(k)];
        const std::string jpeg = jobFolder + NewGuidText() + ".jpg";
        bool written = false;
        // right and bottom are exclusive, and a rectangle reaching outside the picture would make
        // OpenCV throw. In a picture 100 pixels wide, left 90 and right 100 pass with width 10,
        // while right 101 counts as a failed region.
        if (!picture.empty() && r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top &&
            r.right <= picture.cols && r.bottom <= picture.rows) {
            fs::remove(jpeg, ec);
            written = cv::imwrite(jpeg, picture(cv::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top)));
        }
        // Cancellation is looked at once more before the upload, as the request may take up to a
        // minute and cannot be broken off from here.
        if (currentState() == TASK_CANCELLED) {
            NotifyTask(Cancelled, index);
            fs::remove(jpeg, ec);
            break;
        }
        if (written && PostRequest(jpeg, results) > 0) {
            fs::remove(jpeg, ec);
            ++succeeded;
            continue;
        }
        if (currentState() == TASK_CANCELLED) {
            NotifyTask(Cancelled, index);
            fs::remove(jpeg, ec);
            break;
        }
        // With the network flag still set, the trouble lies in this region alone, such as a bad
        // rectangle or a reply without a formula, so the next one is tried. TASK_PART_ERROR stays
        // in the list, since no later success in this loop sets the state back.
        if (!written || g_bNetworkOnline) {
            m_pTasks->SetState(index, TASK_PART_ERROR);
            NotifyTask(PartialError, index);
            failed.push_back(k);
            g_LogWriter.Error("[%s--%d]PostRequest Error,code = %d", fn, __LINE__, written ? errno : EINVAL);
            continue;
        }
        m_pTasks->SetState(index, TASK_PART_ERROR);
        // The connection is gone, so this region and the rest are given up together: with 5
        // regions and a failure at k = 2, indexes 2, 3 and 4 are added and the page index jumps to
        // 4.
        for (int j = k; j < count; ++j) failed.push_back(j);
        m_pTasks->SetPageIndex(index, count - 1);
        NotifyTask(PartialError, index);
        break;
    }

    // The document is made before the job's end is told: a job that ends
    // without it has failed, whatever was recognised.
    bool written = false;
    // A document is also made from partial results, so the formulas recognised before or after a
    // failed region are not lost.
    if (!results.empty()) {
        written = CreateBatFile(results, jobFolder, job.savePath) != 0;
        if (!written) g_LogWriter.Error("[%s--%d]CreateBatFile Error,code = %d", fn, __LINE__, errno);
    }
    const int end = currentState();
    // A cancellation that arrives during the last region's request comes too late: all regions
    // have succeeded, so the job still counts as whole.
    const bool whole = end == TASK_PROCESSING || (end == TASK_CANCELLED && succeeded == count);
    if (whole && written) {
        m_pTasks->SetState(index, TASK_COMPLETED);
        NotifyTask(Done, index);
    } else if (whole || (end == TASK_PART_ERROR && (static_cast<int>(failed.size()) == count || !written))) {
        m_pTasks->SetState(index, TASK_ERROR);
        PostMain(SHOW_TASK_COMPLETE, 2);
        NotifyTask(Error, index);
    } else if (end == TASK_PART_ERROR) {
        NotifyTask(PartialError, index);
    }
    PostMain(SHOW_TASK_COMPLETE, 2);
    if (written) m_openDocument(job.savePath);
}

// Returns the length of the recognised formula, which is also appended to results, or 0 on
// failure. Callers learn the kind of failure from g_bNetworkOnline: a failed exchange clears it,
// while an unreadable or empty answer leaves it alone.
std::size_t FormulaRecognition::PostRequest(const std::string& imagePath, std::vector<std::string>& results) {
    const char* fn = "FormulaRecognition::PostRequest";
    std::string bytes;
    if (!ReadWholeFile(imagePath, bytes)) return 0;
    // Base64 text can contain "+", "/" and "=", which have meanings of their own in a form body,
    // where "+" stands for a space; without the encoding the picture data would arrive changed.
    const std::string encoded = UrlEncode("data:image/jpg;base64," + Base64(bytes));
    const std::string requestId = NewGuidHex();
    const std::string body = "u_id=" + UrlEncode(g_ConctrlIni.ReadIniString("UserInfo", "ID", "")) +
                             "&sn=" + UrlEncode(g_strDeviceSN) + "&requestId=" + requestId + "&fileBase64=" + encoded;
    g_LogWriter.Info("[%s--%d]requestId:%s", fn, __LINE__, requestId.c_str());
    yp::base::HttpExchange request;
    request.url = g_strAccountServiceBase + "/api/mathpix/recognize";
    request.method = yp::base::HttpMethod::kPost;
    request.body = body;
    request.headers = AccountRequestHeaders(body.size());
    request.limits.totalTimeoutMs = 60000;
    yp::base::HttpReply reply;
    std::string formula;
    if (!IsAccountServiceUrl(request.url) || !yp::base::PerformHttpExchange(request, reply) || !reply.Ok()) {
        g_LogWriter.Error("[%s--%d]SendHttpRequest Failed: PostUrl = %s, Error = %s", fn, __LINE__, request.url.c_str(),
                          reply.curlCode == 2 ? "curl环境初始化失败" : reply.error.c_str());
        // ProcessFunction reads this right after the call to decide whether the remaining regions
        // are worth trying.
        g_bNetworkOnline = 0;
        g_LogWriter.Error("[%s--%d]httpResponse Error, ResponseHeader = %s, ResponseContent = %s", fn, __LINE__,
                          yp::base::RedactForLog(reply.headerText).c_str(), yp::base::RedactForLog(reply.body).c_str());
        return 0;
    }
    std::string errors;
    Json::Value root;
    // This parse serves to log the reason for a malformed reply; ParseFormulaReply parses the body
    // again to get the formula.
    if (!ParseJsonText(reply.body, root, &errors)) {
        g_LogWriter.Error("[%s--%d]Json Reader Parse Error, ResponseContent = %s, strErrParse = %s", fn, __LINE__,
                          yp::base::RedactForLog(reply.body).c_str(), errors.c_str());
        return 0;
    }
    formula = ParseFormulaReply(reply.body);
    if (!formula.empty()) results.push_back(formula);
    return formula.size();
}

// Returns 1 when the document stands at documentPath and 0 otherwise. It runs pandoc twice, with
// the LaTeX in between checked before the second run, and every step must succeed before the
// target is touched.
int FormulaRecognition::CreateBatFile(const std::vector<std::string>& formulas, const std::string& jobFolder,
                                      const std::string& documentPath) {
    const char* fn = "FormulaRecognition::CreateBatFile";
    if (formulas.empty() || documentPath.empty()) return 0;
    for (const std::string& f : formulas) {
        // One refused formula refuses the whole document, not just its own paragraph.
        if (!IsSafeFormulaLatex(f)) {
            g_LogWriter.Error("[%s--%d]Formula Refused, Text = %s", fn, __LINE__, f.c_str());
            return 0;
        }
    }
    const std::string textFile = jobFolder + "Formula.txt";
    const std::string texFile = jobFolder + "Formula.tex";
    {
        std::ofstream out(textFile, std::ios::binary | std::ios::trunc);
        if (!out) {
            g_LogWriter.Error("[%s--%d]Formula.txt Open Failed,GLE = %d", fn, __LINE__, errno);
            return 0;
        }
        out << FormulaMarkdownText(formulas);
        // Writes are buffered, so a full disk may show only at the flush. The enclosing block then
        // closes the file before pandoc opens it.
        if (!out.flush()) {
            g_LogWriter.Error("[%s--%d]Formula.txt Open Failed,GLE = %d", fn, __LINE__, errno);
            return 0;
        }
    }
    // Markdown to LaTeX inside pandoc's sandbox (it reads and writes only
    // the files named here).
    if (!RunPandoc({"--sandbox", "--quiet", "-f", "markdown", "-t", "latex", "-o", texFile, textFile})) return 0;
    std::string tex;
    // Pandoc's own output is checked with the same rule as the formulas, because the next run
    // reads it without the sandbox option.
    if (!ReadWholeFile(texFile, tex) || !IsSafeFormulaLatex(tex)) {
        g_LogWriter.Error("[%s--%d]Formula.tex Refused", fn, __LINE__);
        return 0;
    }
    // LaTeX to DOCX with the language's reference document (pandoc's
    // sandbox cannot read one), into the job folder first.
    const std::string reference = g_strProgramDir + "pandoc/" + FormulaReferenceDocName(g_strLanguage);
    const std::string partFile = jobFolder + "Formula.docx";
    std::vector<std::string> args = {"--quiet", "-f", "latex", "-t", "docx"};
    std::error_code ec;
    // A missing reference document costs only the styling: it is logged, the option is left out
    // and pandoc uses its default.
    if (fs::is_regular_file(reference, ec))
        args.push_back("--reference-doc=" + reference);
    else
        g_LogWriter.Error("[%s--%d]Reference Document Missing: %s", fn, __LINE__, reference.c_str());
    args.insert(args.end(), {"-o", partFile, texFile});
    if (!RunPandoc(args)) return 0;
    fs::path target(documentPath);
    // A bare file name has no parent folder to create. An error here is not reported by itself, as
    // the copy below then fails and is logged.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // The job folder may lie on another file system: copied, replaced whole.
    if (!yp::base::CopyFileAtomically(partFile, documentPath)) {
        g_LogWriter.Error("[%s--%d]Save Document Failed, Path = %s, GLE = %d", fn, __LINE__, documentPath.c_str(),
                          errno);
        return 0;
    }
    return 1;
}
