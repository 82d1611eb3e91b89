/*
 * Runs formula jobs end to end against a local HTTP server and checks the notices, the final task
 * state and the DOCX left on disk. The fixture queues jobs in its own task list and mostly calls
 * ProcessFunction directly, without the poller, so a job has ended before its results are read. A
 * test sets handler before its job starts, and Drain must run before the notice vectors are
 * compared. The handler answers while the job waits for its reply, so the task list and the call
 * counter are shared between threads. The FormulaConversion tests check the text helpers, the
 * pandoc run and the reply parser without a server.
 */
#include "online/FormulaRecognition.h"

#include "core/PublicData.h"
#include "online/FormulaNetRequest.h"
#include "online/OnlineGlobals.h"
#include "online/OnlineTestEnv.h"
#include "online/ZipMaker.h"
#include "platform/win/WinMessages.h"
#include "testing/TestHttpServer.h"

#include <gtest/gtest.h>
#include <json/writer.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

using yp::testing::FormValue;
using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;
namespace fs = std::filesystem;

namespace {

// A task list of formula jobs for the tests, guarded like the program's.
class TestTaskList : public IFormulaTaskList {
public:
    // Add fills only the job and relies on these defaults for the rest: a formula job that is
    // still waiting, at region 0.
    struct Row {
        FormulaJob job;
        int type = OCR_EXPORT_FORMULA;
        int state = TASK_WAITING;
        int pageIndex = 0;
    };
    std::size_t Add(const FormulaJob& job) {
        std::lock_guard<std::mutex> g(lock);
        rows.push_back({job});
        return rows.size() - 1;
    }
    // Hands out a copy, so a check sees one consistent row even while the poller is changing the
    // list.
    Row Get(std::size_t i) {
        std::lock_guard<std::mutex> g(lock);
        return rows[i];
    }
    std::size_t Count() override {
        std::lock_guard<std::mutex> g(lock);
        return rows.size();
    }
    bool Peek(std::size_t i, int& type, int& state) override {
        std::lock_guard<std::mutex> g(lock);
        // Peek and Copy answer an index past the end with false, as the interface promises.
        // SetState, SetPageIndex and Get do not check, so they need an index that Add returned.
        if (i >= rows.size()) return false;
        type = rows[i].type;
        state = rows[i].state;
        return true;
    }
    bool Copy(std::size_t i, FormulaJob& job) override {
        std::lock_guard<std::mutex> g(lock);
        if (i >= rows.size()) return false;
        job = rows[i].job;
        return true;
    }
    void SetState(std::size_t i, int state) override {
        std::lock_guard<std::mutex> g(lock);
        rows[i].state = state;
    }
    void SetPageIndex(std::size_t i, int k) override {
        std::lock_guard<std::mutex> g(lock);
        rows[i].pageIndex = k;
    }
    void MarkFailed() override { failed = true; }
    // Atomic because MarkFailed sets it without taking the lock.
    std::atomic<bool> failed{false};

private:
    std::mutex lock;
    std::vector<Row> rows;
};

// Builds a successful reply. The inner object is first written out as text and then stored as a
// string, because ParseFormulaReply expects JSON text under "data" and returns "" for a nested
// object.
HttpResponse Formula(const std::string& latex) {
    HttpResponse r;
    Json::Value data(Json::objectValue);
    data["latex_styled"] = latex;
    Json::Value root(Json::objectValue);
    root["code"] = 1000;
    root["data"] = Json::writeString(Json::StreamWriterBuilder(), data);
    r.body = Json::writeString(Json::StreamWriterBuilder(), root);
    return r;
}

class FormulaJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        yp::testing::OnlineTestFolder();
        // A new folder for each test, so the file counts taken below it cover only that test's
        // jobs.
        g_strRoamingAppDataDir = yp::testing::MakeTempDir("roaming").string();
        g_strAccountServiceBase = server.BaseUrl();
        g_strSignInServiceBase = server.BaseUrl();
        g_strDeviceSN = "SN-TEST-1";
        // TransportFailureFailsTheRest ends with this flag at 0, so each test has to set it again.
        g_bNetworkOnline = 1;
        g_ConctrlIni.WriteIniString("UserInfo", "ID", "9");
        folder = yp::testing::MakeTempDir("job");
        cv::Mat picture(120, 360, CV_8UC3, cv::Scalar(255, 255, 255));
        cv::putText(picture, "x2  a/b  y", {10, 70}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(0, 0, 0), 2);
        cv::imwrite((folder / "page.jpg").string(), picture);
        job.picture = (folder / "page.jpg").string();
        // Nobody creates "out dir" here, so a successful job has to make it. The space and the
        // Chinese file name must also survive the way to pandoc.
        job.savePath = (folder / "out dir" / "公式识别1.docx").string();
        // Left, top, right and bottom edges of three squares that together cover the 360 by 120
        // picture. The second one runs from x 120 to 240.
        job.pages = {{0, 0, 120, 120}, {120, 0, 240, 120}, {240, 0, 360, 120}};
        main = RegisterWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        notify = RegisterWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        g_hMainWnd = main;
        recognition.SetNotifyTarget(notify, WM_TASK_PROGRESS);
        recognition.m_openDocument = [this](const std::string& path) { opened.push_back(path); };
    }
    void TearDown() override {
        // Stopped first, so that no running job can still send notices to windows that are being
        // unregistered.
        recognition.Stop();
        UnregisterWindowHandle(main);
        UnregisterWindowHandle(notify);
        g_hMainWnd = nullptr;
    }
    // Notices to the task window, and the main window's messages.
    void Drain() {
        MSG msg;
        // The null window filter takes the messages of both windows. They are then sorted by
        // handle, so order is kept within each vector but not between them.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.hwnd == notify) notices.push_back(static_cast<int>(msg.lParam));
            if (msg.hwnd == main && msg.message == SHOW_TASK_COMPLETE) shown.push_back(static_cast<int>(msg.wParam));
            if (msg.hwnd == main && msg.message == WM_TASK_PROGRESS) forwarded.push_back(static_cast<int>(msg.lParam));
        }
    }
    // Returns "" when the archive has no such entry, which makes a later Count give 0 and the
    // calling test fail.
    std::string DocumentXml(const std::string& path) {
        std::vector<ZipEntryInfo> entries;
        EXPECT_TRUE(ReadZipArchive(path, entries)) << path;
        for (const auto& e : entries)
            if (e.name == "word/document.xml") return e.data;
        return "";
    }
    static std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        // The search goes on one character after each hit, so overlapping matches would count too.
        // The closing bracket in "<m:oMath>" keeps "<m:oMathPara>" out of the count.
        for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }

    // The order of these members matters, because they are destroyed in reverse. The server must
    // go before the handler and counter its lambda uses, and recognition before the task list it
    // points to.
    std::function<HttpResponse(const HttpRequest&, std::size_t)> handler;
    std::atomic<std::size_t> calls{0};
    // The counter is raised before the call, so a handler sees n == 1 for the first request.
    TestHttpServer server{[this](const HttpRequest& req) { return handler(req, ++calls); }};
    TestTaskList tasks;
    FormulaRecognition recognition{&tasks, false};
    fs::path folder;
    FormulaJob job;
    HWND main = nullptr, notify = nullptr;
    std::vector<int> notices, shown, forwarded;
    std::vector<std::string> opened;
};

}  // namespace

TEST_F(FormulaJobTest, SecondRegionFailsTwoFormulasInTheDocument) {
    // These checks are EXPECT and not ASSERT, because an ASSERT returns without a value and the
    // handler must return a reply.
    handler = [](const HttpRequest& req, std::size_t n) {
        EXPECT_EQ(req.path, "/api/mathpix/recognize");
        EXPECT_EQ(FormValue(req.body, "u_id"), "9");
        EXPECT_EQ(FormValue(req.body, "sn"), "SN-TEST-1");
        EXPECT_EQ(FormValue(req.body, "requestId").size(), 32u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check.
        EXPECT_EQ(FormValue(req.body, "fileBase64").rfind("data:image/jpg;base64,/9j/", 0), 0u);
        EXPECT_EQ(req.Header("U-ID"), "9");
        if (n == 2) {
            HttpResponse r;
            r.body = R"({"code":1000,"data":"{\"text\":\"no formula\"}"})";
            return r;
        }
        return Formula(n == 1 ? "x^{2}" : "\\frac{a}{b}");
    };
    const std::size_t index = tasks.Add(job);
    recognition.ProcessFunction(index);
    Drain();
    // Processing comes twice, then Progress for each of the three regions. The first PartialError
    // follows the second Progress and belongs to the failed region, and the last one closes the
    // job.
    EXPECT_EQ(notices, (std::vector<int>{1, 1, 3, 3, -2, 3, -2}));
    EXPECT_EQ(forwarded, notices);
    EXPECT_EQ(shown, (std::vector<int>{1, 2}));
    EXPECT_EQ(tasks.Get(index).state, TASK_PART_ERROR);
    // The region index counts from 0, so 2 is the last of three regions.
    EXPECT_EQ(tasks.Get(index).pageIndex, 2);
    EXPECT_TRUE(tasks.failed);
    EXPECT_EQ(server.RequestCount(), 3u);
    ASSERT_EQ(opened, (std::vector<std::string>{job.savePath}));
    const std::string xml = DocumentXml(job.savePath);
    EXPECT_EQ(Count(xml, "<m:oMath>"), 2u);
    EXPECT_NE(xml.find("<m:sSup>"), std::string::npos);  // x^{2}
    EXPECT_NE(xml.find("<m:f>"), std::string::npos);     // \frac{a}{b}
    // The job's own folder holds the conversion files; the failed region's picture stays.
    std::size_t texts = 0, jpegs = 0;
    // The source picture lies in the job folder outside this tree, so it does not count. Of the
    // region pictures only the failed one may be left.
    for (const auto& e : fs::recursive_directory_iterator(g_strRoamingAppDataDir)) {
        texts += e.path().filename() == "Formula.txt";
        jpegs += e.path().extension() == ".jpg";
    }
    EXPECT_EQ(texts, 1u);
    EXPECT_EQ(jpegs, 1u);
}

// A gateway error is treated as a lost connection: the online flag drops to 0 and the two
// remaining regions are not sent. The page index still ends at 2, and with no formula recognised
// there is no document to open.
TEST_F(FormulaJobTest, TransportFailureFailsTheRest) {
    handler = [](const HttpRequest&, std::size_t) {
        HttpResponse r;
        r.status = 502;
        r.reason = "Bad Gateway";
        return r;
    };
    const std::size_t index = tasks.Add(job);
    recognition.ProcessFunction(index);
    Drain();
    EXPECT_EQ(notices, (std::vector<int>{1, 1, 3, -2, -3}));
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(tasks.Get(index).state, TASK_ERROR);
    EXPECT_EQ(tasks.Get(index).pageIndex, 2);
    EXPECT_EQ(g_bNetworkOnline, 0);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(fs::exists(job.savePath));
}

// A job whose document is not written has failed, however much was recognised.
TEST_F(FormulaJobTest, AJobWithoutItsDocumentFails) {
    // A save folder that cannot be made: its parent is a file.
    yp::testing::WriteFile(folder / "a file", "x");
    // The parent of this path is an ordinary file, so creating the folder for the document has to
    // fail.
    const std::string unusable = (folder / "a file" / "公式识别1.docx").string();
    struct Case {
        const char* name;
        std::vector<const char*> formulas;  // per region; "" fails the region
        std::string savePath;
    };
    const Case cases[] = {
        {"every region recognised, no folder for the document", {"a", "b", "c"}, unusable},
        {"a formula refused by the conversion", {"a", "\\input{/etc/passwd}", "c"}, job.savePath},
        {"partly recognised, no folder for the document", {"a", "", "c"}, unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler = [&c](const HttpRequest&, std::size_t n) {
            // Request n serves region n - 1, so n == 2 picks formulas[1], which is the refused or
            // the empty entry in the later cases. Setting calls back to 0 starts each case at its
            // first region.
            const char* latex = c.formulas[(n - 1) % c.formulas.size()];
            if (*latex) return Formula(latex);
            HttpResponse r;
            r.body = R"({"code":1000,"data":"{\"text\":\"no formula\"}"})";
            return r;
        };
        calls = 0;
        notices.clear();
        shown.clear();
        opened.clear();
        FormulaJob failing = job;
        failing.savePath = c.savePath;
        const std::size_t index = tasks.Add(failing);
        recognition.ProcessFunction(index);
        Drain();
        EXPECT_EQ(tasks.Get(index).state, TASK_ERROR);
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back(), Error);
        EXPECT_EQ(std::count(notices.begin(), notices.end(), static_cast<int>(Done)), 0) << "never told done";
        EXPECT_EQ(shown.back(), 2);
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(fs::exists(c.savePath));
    }
}

// Cancelling does not throw away work: the reply already under way still counts, and both formulas
// reach a document that is opened. The third region gets a Progress notice but no request, and the
// state must stay cancelled instead of being overwritten at the end.
TEST_F(FormulaJobTest, CancelDuringSecondRequestKeepsTwoFormulas) {
    // Declared before the handler, which captures it by reference and reads it only after Add has
    // given the real index.
    std::size_t index = 0;
    handler = [&](const HttpRequest&, std::size_t n) {
        if (n == 2) tasks.SetState(index, TASK_CANCELLED);
        return Formula(n == 1 ? "a+b" : "c-d");
    };
    index = tasks.Add(job);
    recognition.ProcessFunction(index);
    Drain();
    EXPECT_EQ(notices, (std::vector<int>{1, 1, 3, 3, 3, -1}));
    EXPECT_EQ(tasks.Get(index).state, TASK_CANCELLED);
    EXPECT_EQ(server.RequestCount(), 2u);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(Count(DocumentXml(job.savePath), "<m:oMath>"), 2u);
}

// The first Processing notice goes out before the state is looked at. A job that is no longer
// waiting ends there, which is why accepted jobs show two of them.
TEST_F(FormulaJobTest, JobNoLongerWaitingSendsOneNotice) {
    handler = [](const HttpRequest&, std::size_t) { return Formula("x"); };
    const std::size_t index = tasks.Add(job);
    tasks.SetState(index, TASK_CANCELLED);
    recognition.ProcessFunction(index);
    Drain();
    EXPECT_EQ(notices, (std::vector<int>{1}));
    EXPECT_EQ(server.RequestCount(), 0u);
}

// Uses a real poller on the timer queue. The first job meets a failing network test and must end
// in error without a request, and the next two must run once the test succeeds.
TEST_F(FormulaJobTest, PollerRunsJobsInOrderAndFailsWithoutConnection) {
    handler = [](const HttpRequest&, std::size_t) { return Formula("z"); };
    g_bNetworkOnline = 0;
    const auto savedTest = g_pfnNetworkTest;
    g_pfnNetworkTest = [] { return 0; };
    FormulaJob one = job;
    one.pages = {{0, 0, 100, 100}};
    const std::size_t offline = tasks.Add(one);
    {
        FormulaRecognition poller(&tasks, true);
        poller.m_openDocument = [](const std::string&) {};
        // Waits at most 200 times 10 ms, two seconds, which leaves room for many ticks of the 100
        // ms poller.
        for (int i = 0; i < 200 && tasks.Get(offline).state == TASK_WAITING; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(tasks.Get(offline).state, TASK_ERROR);
        EXPECT_EQ(server.RequestCount(), 0u);

        g_pfnNetworkTest = [] { return 1; };
        one.savePath = (folder / "first.docx").string();
        const std::size_t a = tasks.Add(one);
        one.savePath = (folder / "second.docx").string();
        const std::size_t b = tasks.Add(one);
        // Watching the second job is enough, since jobs run one at a time in list order. The limit
        // is 30 seconds because both jobs run pandoc.
        for (int i = 0; i < 3000 && tasks.Get(b).state != TASK_COMPLETED; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(tasks.Get(a).state, TASK_COMPLETED);
        EXPECT_EQ(tasks.Get(b).state, TASK_COMPLETED);
    }
    // The poller left its scope above, and its destructor waited for any running job, so the files
    // are final here.
    EXPECT_TRUE(fs::exists(folder / "first.docx"));
    EXPECT_TRUE(fs::exists(folder / "second.docx"));
    EXPECT_EQ(server.RequestCount(), 2u);
    // The hook is global and would reach later tests. Only EXPECT checks stand before this line,
    // so a failed one cannot skip it.
    g_pfnNetworkTest = savedTest;
}

TEST(FormulaConversion, TextFileReferenceAndRefusedLatex) {
    EXPECT_EQ(FormulaMarkdownText({"a", "b"}), "$a$\r\n\r\n$b$\r\n\r\n");
    EXPECT_EQ(FormulaMarkdownText({}), "");
    EXPECT_EQ(FormulaReferenceDocName("zho"), "FormulaRecoTemplate_chs.docx");
    // "zho_nan" must not be taken for "zho" just because it begins with it. Codes without a
    // document of their own, such as "jpn", get the English one.
    EXPECT_EQ(FormulaReferenceDocName("zho_nan"), "FormulaRecoTemplate_cht.docx");
    EXPECT_EQ(FormulaReferenceDocName("eng"), "FormulaRecoTemplate_eng.docx");
    EXPECT_EQ(FormulaReferenceDocName("jpn"), "FormulaRecoTemplate_eng.docx");
    // Command names are compared whole, so "\inputx" passes while "\include {x}" is refused
    // despite its space. "^^5c" is TeX notation for a backslash, and "\csname" builds a command
    // name out of plain text, so both could hide "\input".
    const std::pair<const char*, bool> cases[] = {
        {"\\frac{a}{b} + x^{2}", true},  {"\\sqrt[3]{\\alpha_i}", true},
        {"\\input{/etc/passwd}", false}, {"\\include {x}", false},
        {"\\def\\a{b}\\a", false},       {"\\csname input\\endcsname", false},
        {"^^5cinput{x}", false},         {"\\inputx", true},
        {"\\newcommand{\\x}{y}", false}, {"\\includegraphics{a.png}", false},
    };
    for (const auto& [latex, safe] : cases) EXPECT_EQ(IsSafeFormulaLatex(latex), safe) << latex;
}

TEST(FormulaConversion, DocumentOnlyFromSafeFormulas) {
    yp::testing::OnlineTestFolder();
    TestTaskList tasks;
    FormulaRecognition recognition(&tasks, false);
    auto dir = yp::testing::MakeTempDir("conv");
    const std::string folder = dir.string() + "/";
    // An empty list is refused before anything is written, so not even the text file may appear.
    EXPECT_EQ(recognition.CreateBatFile({}, folder, folder + "x.docx"), 0);
    EXPECT_FALSE(fs::exists(dir / "Formula.txt"));
    // The file named by "\input" really exists, so a refusal cannot be mistaken for a file that
    // was not found. One refused formula stops the whole document, although "a" alone would pass.
    yp::testing::WriteFile(dir / "secret.tex", "SECRET-TEXT");
    EXPECT_EQ(recognition.CreateBatFile({"a", "$ \\input{" + folder + "secret} $"}, folder, folder + "y.docx"), 0);
    EXPECT_FALSE(fs::exists(dir / "y.docx"));
    ASSERT_EQ(recognition.CreateBatFile({"E=mc^{2}"}, folder, folder + "z.docx"), 1);
    EXPECT_EQ(yp::testing::ReadFile(dir / "Formula.txt"), "$E=mc^{2}$\r\n\r\n");
    EXPECT_TRUE(fs::exists(dir / "Formula.tex"));
    EXPECT_TRUE(fs::exists(dir / "z.docx"));
}

// Anything but a string of JSON text with a string "latex_styled" gives "": a nested object, plain
// text, a number or an array at the top. None of them may throw.
TEST(FormulaConversion, ReplyParser) {
    EXPECT_EQ(ParseFormulaReply(R"({"data":"{\"latex_styled\":\"x\"}"})"), "x");
    EXPECT_EQ(ParseFormulaReply(R"({"data":{"latex_styled":"x"}})"), "");
    EXPECT_EQ(ParseFormulaReply(R"({"data":"not json"})"), "");
    EXPECT_EQ(ParseFormulaReply(R"({"data":"{\"latex_styled\":5}"})"), "");
    EXPECT_EQ(ParseFormulaReply("[1,2]"), "");
    std::string errors;
    EXPECT_EQ(ParseFormulaReply("{", &errors), "");
    EXPECT_FALSE(errors.empty());
}

// Runs a job through the program's global list instead of the test's own, with no notify window
// set.
TEST_F(FormulaJobTest, JobOfTheProgramsTaskList) {
    handler = [](const HttpRequest&, std::size_t) { return Formula("q"); };
    MainTask_INFO task;
    task.nExportType = OCR_EXPORT_FORMULA;
    task.nState = TASK_WAITING;
    task.vecFiles = {job.picture};
    task.strSavePath = (folder / "global.docx").string();
    task.vecFormulaPages = {{0, 0, 50, 50}, {50, 0, 100, 50}};
    const int index = AppendTask(task);
    // The flag is global, so it is cleared first; a successful job must then leave it at 0.
    g_bFormulaTaskFailed = 0;
    FormulaRecognition global(FormulaTaskList(), false);
    global.m_openDocument = [](const std::string&) {};
    global.ProcessFunction(static_cast<std::size_t>(index));
    MainTask_INFO after;
    ASSERT_TRUE(GetTaskCopy(index, &after));
    EXPECT_EQ(after.nState, TASK_COMPLETED);
    EXPECT_EQ(after.nFormulaPageIndex, 1);
    EXPECT_EQ(g_bFormulaTaskFailed, 0);
    EXPECT_TRUE(fs::exists(folder / "global.docx"));
}
