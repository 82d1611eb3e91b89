// The background-task window and its worker: queueing through the save
// dialog, rows and their looks, cancel and delete, result links, formula
// rows, and real recognition runs on small rendered pages.
#include "ocr/MainTaskWindow.h"

// The window library before the window test helpers.
#include "platform/dui/UIlib.h"

#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/ui/UiTestSetup.h"
#include "ocr/MainTaskRules.h"
#include "ocr/OcrLanguageTable.h"
#include "ocr/OcrMessages.h"
#include "platform/ocr_engine/ExportReaders.h"
#include "platform/ocr_engine/TestPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The main window's side: the messages the task window and its worker post.
struct Owner {
    Owner() {
        // Only the wParam of the completion message is kept, in order of arrival; the other three
        // messages are just counted, and any other is answered with 0.
        hwnd = RegisterWindowHandle([this](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            if (msg == SHOW_TASK_COMPLETE) complete.push_back(static_cast<int>(w));
            if (msg == WM_START_FLY_ANIMATION) ++flights;
            if (msg == WM_KEYHOOK_OFF) ++hookOff;
            if (msg == WM_KEYHOOK_ON) ++hookOn;
            return 0;
        });
    }
    ~Owner() { UnregisterWindowHandle(hwnd); }
    HWND hwnd = nullptr;
    // The worker's states as they arrive: 1 for each job started, 2 when a busy period ends. Tests
    // compare the whole sequence, so an extra or missing post shows up.
    std::vector<int> complete;
    int flights = 0, hookOff = 0, hookOn = 0;
};

// Path of the page picture that SetUpTestSuite draws once and the tests share as their input; they
// only read it.
std::string g_page;

class TaskWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string dir = yp::testing::MakeTempDir("pages").string() + "/";
        fre::testing::TestPageSetup setup;
        setup.lines = {"Background task page"};
        setup.fontPath = fre::testing::kLatinFont;
        setup.widthPx = 900;
        setup.heightPx = 500;
        g_page = dir + "page.png";
        std::string error;
        ASSERT_TRUE(fre::testing::RenderTestPage(setup, g_page, &error)) << error;
    }
    // Gives each test its own settings, log folder and output folder, so files of one test cannot
    // count as existing files in the next.
    void SetUp() override {
        ui_test::FreshSettings();
        g_LogWriter.Init(yp::testing::MakeTempDir("log").string() + "/");
        g_strLanguage = "eng";
        LoadOcrLanguageTable();
        out = yp::testing::MakeTempDir("out").string() + "/";
        opened.clear();
        // Takes the place of the shell's open: no viewer starts, and the paths are kept in click
        // order. It captures this, so it is set anew for each test object.
        g_pfnOpenTaskResult = [this](const std::string& path) {
            opened.push_back(path);
            return true;
        };
    }
    void TearDown() override {
        // The window goes first because its destructor stops the worker; the shared list is then
        // emptied with no worker still picking from it.
        window.reset();
        CriticalSectionLock lock(&g_csTaskLock);
        g_vecTaskList.clear();
    }
    // Creates the window with the test's Owner behind it and leaves it hidden. Tests that click
    // show it and update the layout first.
    void Open() {
        window = std::make_unique<CMainTaskWindow>("MainTaskDialog.xml", owner.hwnd);
        window->Create(nullptr, "后台任务", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE);
        window->CenterWindow();
        window->ShowWindow(false);
        h = window->GetHWND();
    }
    // Leaves out the save path and display name, which AddTask fills in. With the default order of
    // 1 on each job, the tests expect jobs to run in the order they were queued.
    static MainTask_INFO Job(int type, std::vector<std::string> files, int order = 1, bool quick = false) {
        MainTask_INFO job;
        job.vecLanguages = {"English"};
        job.vecFiles = std::move(files);
        job.nExportType = type;
        job.nOrder = order;
        job.bQuickOcr = quick;
        return job;
    }
    // Queues job through the save dialog answered with path.
    int Queue(const MainTask_INFO& job, const std::string& path) {
        // The answer has to be in place before AddTask, because the dialog opens inside that call.
        DuiTest::AnswerNextDialog(std::vector<std::string>{path});
        return window->AddTask(job);
    }
    // Returns an empty text both for a job without a row and for a row whose status is blank, so a
    // test that expects "" checks the row separately.
    std::string StatusOf(int index) {
        const auto* row = window->RowOf(index);
        return row && row->status ? std::string(row->status->GetText()) : "";
    }
    // Waits by pumping messages, not by sleeping: the worker reports to the window with
    // SendMessage and stands still until this thread serves it. The state is polled until it
    // matches or ms milliseconds have passed.
    bool WaitState(int index, int state, int ms = 20000) {
        return DuiTest::PumpUntil([&] { return GetTaskState(index) == state; }, ms);
    }

    // Chinese texts are what most status and name checks expect. Being declared before window, it
    // is constructed earlier and destroyed later than the window.
    ui_test::Language language{"zho"};
    Owner owner;
    std::unique_ptr<CMainTaskWindow> window;
    HWND h = nullptr;
    std::string out;
    std::vector<std::string> opened;
};

}  // namespace

TEST(TaskRules, NamesFiltersAndFileLists) {
    std::vector<MainTask_INFO> jobs(5);
    jobs[0].nExportType = OCR_EXPORT_PDF;
    jobs[1].nExportType = OCR_EXPORT_DOCX;
    jobs[2].nExportType = OCR_EXPORT_PDF;
    jobs[2].bQuickOcr = true;
    jobs[3].nExportType = OCR_EXPORT_DOCX;
    jobs[3].bQuickOcr = true;
    jobs[4].nExportType = OCR_EXPORT_PDF;
    // The counts traced over the five jobs (PDF, DOCX, one-key PDF, one-key DOCX, PDF): case 0
    // counts jobs 0, 2 and 4; case 1 counts 1 and 3; case 2 counts the one-key jobs 2 and 3 plus
    // PDF jobs 0 and 4; case 3 counts 2 and 3 plus DOCX job 1.
    struct Case {
        int index;
        const char* label;
        int count;
    } cases[] = {
        {0, "labOCR_PDF", 3},   // every PDF job, one-key or not
        {1, "labOCR_Word", 2},  // the DOCX jobs
        {2, "labQuickOCR", 4},  // one-key jobs plus the PDF jobs
        {3, "labQuickOCR", 3},  // one-key jobs plus the DOCX jobs
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KindLabelName(jobs[c.index]), c.label) << c.index;
        EXPECT_EQ(CountJobsOfKind(jobs, jobs[c.index]), c.count) << c.index;
    }
    // Stays a job without the one-key flag, so the label depends on the export type alone. Type 8
    // has no label and must give an empty name.
    MainTask_INFO other;
    for (auto [type, label] :
         {std::pair{3, "labOCR_Excel"}, std::pair{4, "labOCR_Excel"}, std::pair{5, "labOCR_Word"},
          std::pair{7, "labOCR_TXT"}, std::pair{9, "labOCR_PDF"}, std::pair{10, "labOCR_PDF"}, std::pair{8, ""}}) {
        other.nExportType = type;
        EXPECT_EQ(KindLabelName(other), label) << type;
    }
    EXPECT_EQ(SaveFilterForExportType(7), "txt(*.txt)|*.txt||");
    EXPECT_EQ(SaveFilterForExportType(10), "PDF/A(*.pdf)|*.pdf||");
    EXPECT_EQ(SaveFilterForExportType(5), "Microsoft Word 97-2003 (*.doc)|*.doc||");
    // For type 8 only the presence of the text entry is checked, not the whole filter.
    EXPECT_NE(SaveFilterForExportType(8).find("txt(*.txt)|*.txt||"), std::string::npos);
    // Folders are dropped and each name is followed by two spaces, the last one included.
    EXPECT_EQ(RowFileListText({"/a/b/one.jpg", "two.png"}), "one.jpg  two.png  ");
}

TEST_F(TaskWindowTest, CancelledDialogQueuesNothingAndAnExistingFileIsAskedAboutOnce) {
    Open();
    DuiTest::CancelNextDialog();
    EXPECT_EQ(window->AddTask(Job(OCR_EXPORT_PDF, {g_page})), 0);
    EXPECT_EQ(GetTaskCount(), 0);
    EXPECT_FALSE(IsWindowVisible(h));
    // The hook-off message must have reached the owner by the time AddTask returns; the hook-on
    // message is looked for only after the queue has been pumped.
    EXPECT_EQ(owner.hookOff, 1);
    DuiTest::Pump();
    EXPECT_EQ(owner.hookOn, 1);

    // An existing file: the save dialog asked (its answer stands for the
    // question), so the job is queued without a second one.
    yp::testing::WriteFile(out + "old.pdf", "keep");
    // Empties the record of dialogs, so that the count of 1 further down covers the second AddTask
    // alone.
    DuiTest::TakeDialogsShown();
    bool askedAgain = false;
    // Should a second question appear after all, it is answered at once, so the test fails on
    // askedAgain and does not hang in a modal box.
    DuiTest::WhenWindowOpens("MsgDialog", [&](HWND m) {
        askedAgain = true;
        DuiTest::Click(m, "CannelButton");
    });
    DuiTest::AnswerNextDialog(std::vector<std::string>{out + "old.pdf"});
    EXPECT_EQ(window->AddTask(Job(OCR_EXPORT_PDF, {g_page})), 1);
    SetTaskState(0, TASK_CANCELLED);  // held back from the worker
    DuiTest::Pump(50);
    EXPECT_FALSE(askedAgain);
    // Exactly one dialog, the save dialog itself.
    EXPECT_EQ(DuiTest::TakeDialogsShown().size(), 1u);
    EXPECT_EQ(GetTaskCount(), 1);
}

TEST_F(TaskWindowTest, RowsNewestFirstNamedByKindAndAQueuedPathCountsAsExisting) {
    Open();
    // Held back from the worker: the rows stay waiting.
    ASSERT_EQ(Queue(Job(OCR_EXPORT_FORMULA, {g_page}), out + "f.pdf"), 1);
    SetTaskState(0, TASK_CANCELLED);
    ASSERT_EQ(Queue(Job(OCR_EXPORT_TXT, {g_page, "/x/second.jpg"}), out + "a.txt"), 1);
    MainTask_INFO job;
    ASSERT_TRUE(GetTaskCopy(1, &job));
    // Only the file name is held here, without its folder.
    EXPECT_EQ(job.strSaveFile, "a.txt");
    // The number counts jobs of the same kind: the formula job queued before does not count, so
    // this first text job gets 1 and the next one 2.
    EXPECT_EQ(job.strDisplayName, "TXT识别1");
    EXPECT_EQ(job.nState, TASK_WAITING);
    const auto* row = window->RowOf(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::string(row->files->GetText()), "page.png  second.jpg  ");
    // Row ids start at 1 while job indexes start at 0, so job 1 sits in the container named Hor2.
    EXPECT_EQ(std::string(row->container->GetName()), "Hor2");
    EXPECT_EQ(std::string(row->status->GetName()), "Label12");
    // The same path again: asked like an existing file.
    bool asked = false;
    DuiTest::WhenWindowOpens("MsgDialog", [&](HWND m) {
        asked = DuiTest::TextOf(m, "MsgContent") == "该文件夹下存在同名文件，是否覆盖？";
        DuiTest::Click(m, "OkButton");
    });
    // The question comes from the path held by job 1, which is still in the list; pressing OK lets
    // the job be queued under the same path.
    ASSERT_EQ(Queue(Job(OCR_EXPORT_TXT, {g_page}), out + "a.txt"), 1);
    EXPECT_TRUE(asked);
    ASSERT_TRUE(GetTaskCopy(2, &job));
    EXPECT_EQ(job.strDisplayName, "TXT识别2");
    // The newest row is at the top.
    auto* tiles = static_cast<CContainerUI*>(DuiTest::Find(h, "MainTaskTileLayout")->GetInterface("Container"));
    EXPECT_EQ(tiles->GetItemAt(0), window->RowOf(2)->container);
    EXPECT_TRUE(DuiTest::Find(h, "CancelAllBtn")->IsEnabled());
}

TEST_F(TaskWindowTest, NoEngineModuleShowsTheMessageAndEndsInErrorOnce) {
    const std::string empty = yp::testing::MakeTempDir("noengine").string() + "/";
    // The program folder is pointed at an empty directory, so the worker finds no engine module to
    // load and takes its load-failure branch.
    WorkingFolders.m_strProgramDir = empty;
    Open();
    std::string message;
    // The message box is modal and appears only once the worker has tried the load, so the handler
    // is set up before the job is queued and waits up to 30 seconds.
    DuiTest::WhenWindowOpens(
        "MsgDialog",
        [&](HWND m) {
            message = DuiTest::TextOf(m, "MsgContent");
            DuiTest::Click(m, "OkButton");
        },
        30000);
    ASSERT_EQ(Queue(Job(OCR_EXPORT_TXT, {g_page}), out + "a.txt"), 1);
    ASSERT_TRUE(WaitState(0, TASK_ERROR, 30000));
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !message.empty(); }, 30000));
    EXPECT_EQ(message, "加载库失败！");
    EXPECT_EQ(StatusOf(0), "处理失败");
    DuiTest::PumpUntil([&] { return owner.complete.size() >= 2; }, 30000);
    // Longer than the worker's poll of 1000 ms, so at least one idle round falls within the wait.
    DuiTest::Pump(1200);  // an idle poll posts nothing more
    // 1 from the start of the job and 2 from the failure branch. A third entry would mean that the
    // idle branch had reported the same busy period again.
    EXPECT_EQ(owner.complete, (std::vector<int>{1, 2}));
    EXPECT_FALSE(fs::exists(out + "a.txt"));
}

TEST_F(TaskWindowTest, RecognitionRunsAndEachLinkOpensItsOwnDocument) {
    WorkingFolders.m_strProgramDir = yp::testing::BinDir().string() + "/";
    Open();
    // A second folder allows two jobs with the same file name, so the links look alike and only
    // the job behind them tells them apart.
    const std::string second = yp::testing::MakeTempDir("other").string() + "/";
    ASSERT_EQ(Queue(Job(OCR_EXPORT_TXT, {g_page}), out + "same.txt"), 1);
    // The second picture does not exist while the first one does, so this job ends partly done and
    // still writes a document.
    ASSERT_EQ(Queue(Job(OCR_EXPORT_TXT, {g_page, out + "vanished.png"}), second + "same.txt"), 1);
    ASSERT_TRUE(WaitState(0, TASK_COMPLETED, 60000));
    ASSERT_TRUE(WaitState(1, TASK_PART_ERROR, 60000));
    // The closing 2 is posted only when the worker next looks for a job and finds none, which is
    // after both end states have been seen.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !owner.complete.empty() && owner.complete.back() == 2; }, 30000));
    // One busy period: started twice, emptied once.
    EXPECT_EQ(owner.complete, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(StatusOf(0), "已完成");
    // The job's state and the row's text do not change in one step, so the text gets a wait of its
    // own.
    DuiTest::PumpUntil([&] { return StatusOf(1) == "部分完成"; }, 30000);
    EXPECT_EQ(StatusOf(1), "部分完成");
    EXPECT_NE(yp::testing::ReadFile(out + "same.txt").find("Background"), std::string::npos);
    EXPECT_TRUE(fs::exists(second + "same.txt"));
    // Both links read "same.txt"; each opens its own job's document.
    ASSERT_TRUE(window->RowOf(1)->link->IsVisible());
    EXPECT_EQ(std::string(window->RowOf(1)->link->GetText()), "same.txt");
    // Clicking at a control's centre needs real coordinates, so the window is shown and laid out
    // before the positions are taken.
    window->ShowWindow(true);
    DuiTest::GetManager(h)->UpdateLayout();
    ASSERT_TRUE(DuiTest::ClickAt(h, DuiTest::CenterOf(window->RowOf(1)->link)));
    ASSERT_TRUE(DuiTest::ClickAt(h, DuiTest::CenterOf(window->RowOf(0)->link)));
    // The links were clicked in reverse order of queueing; a link that opened the wrong job's
    // document would swap or repeat a path here.
    EXPECT_EQ(opened, (std::vector<std::string>{second + "same.txt", out + "same.txt"}));
}

// An empty list says so; the first row takes the text away.
TEST_F(TaskWindowTest, AnEmptyListSaysSoUntilTheFirstRow) {
    WorkingFolders.m_strProgramDir = yp::testing::BinDir().string() + "/";
    Open();
    window->ShowWindow(true);
    // Both languages are checked on the same open window, so the text also has to follow a change
    // of language while it is shown.
    for (const char* code : {"eng", "zho"}) {
        ui_test::Language lang(code);
        CPaintManagerUI& pm = *DuiTest::GetManager(h);
        pm.UpdateLayout();
        EXPECT_TRUE(DuiTest::IsShown(h, "labNoTask"));
        // A control can count as shown and still have no room in the layout, so its height is
        // checked too.
        EXPECT_GT(DuiTest::Find(h, "labNoTask")->GetPos().bottom - DuiTest::Find(h, "labNoTask")->GetPos().top, 0);
        const std::string variant = std::string("maintask_empty_") + code;
        ui_test::ExpectTextsFit(pm, variant);
        if (std::string(code) == "eng") ui_test::ExpectNoChinese(pm, variant);
        EXPECT_TRUE(DuiTest::RenderToPng(h, (ui_test::RenderFolder() / (variant + ".png")).string()));
    }
    ASSERT_EQ(Queue(Job(OCR_EXPORT_TXT, {g_page}), out + "first.txt"), 1);
    // Checked straight after queueing, without a wait: the row is built within AddTask.
    EXPECT_FALSE(DuiTest::IsShown(h, "labNoTask"));
    ASSERT_TRUE(WaitState(0, TASK_COMPLETED, 60000));
}

// A two-page Word document on a chosen paper keeps its pages apart, in
// either processing mode, and so does the older Word format.
TEST_F(TaskWindowTest, TwoPagesOnOnePaperSizeStayTwoPagesInWord) {
    WorkingFolders.m_strProgramDir = yp::testing::BinDir().string() + "/";
    fre::testing::TestPageSetup setup;
    // The text differs from that of the shared page, so each page can be found by its own word in
    // the output.
    setup.lines = {"Second recognised sheet"};
    setup.fontPath = fre::testing::kLatinFont;
    setup.widthPx = 900;
    setup.heightPx = 500;
    const std::string second = out + "second.png";
    std::string error;
    ASSERT_TRUE(fre::testing::RenderTestPage(setup, second, &error)) << error;
    Open();
    // Serves as both list position and file number. Each round queues one job, giving two0.docx,
    // two1.doc, two2.docx and two3.doc; a round that did not advance it would wait on a finished
    // job.
    int index = 0;
    for (int processType : {0, 1}) {
        SCOPED_TRACE(processType);
        for (int type : {OCR_EXPORT_DOCX, OCR_EXPORT_DOC}) {
            MainTask_INFO job = Job(type, {g_page, second});
            job.nProcessType = processType;
            // The paper size is in twentieths of a point, 1440 to the inch: 8.27 in x 1440 =
            // 11908.8, rounded to 11909, and 11.69 in x 1440 = 16833.6, rounded to 16834.
            job.nPageWidth = 11909;  // A4
            job.nPageHeight = 16834;
            const std::string path = out + "two" + std::to_string(index) + (type == OCR_EXPORT_DOCX ? ".docx" : ".doc");
            ASSERT_EQ(Queue(job, path), 1);
            ASSERT_TRUE(WaitState(index, TASK_COMPLETED, 60000));
            ++index;
            if (type == OCR_EXPORT_DOCX) {
                // A .docx is a zip archive whose body text is in this entry. The break is a
                // property of the paragraph that opens the new page, so it must stand between the
                // two texts.
                const std::string xml = fre::testing::ReadZipEntry(path, "word/document.xml");
                const auto firstText = xml.find("Background");
                const auto pageBreak = xml.find("<w:pageBreakBefore/>");
                const auto secondText = xml.find("Second");
                ASSERT_NE(firstText, std::string::npos) << xml;
                ASSERT_NE(secondText, std::string::npos) << xml;
                ASSERT_NE(pageBreak, std::string::npos) << xml;
                EXPECT_LT(firstText, pageBreak);
                EXPECT_LT(pageBreak, secondText);
            } else {
                // The .doc output is read as RTF, plain text in which \page is the control word
                // for a page break.
                const std::string rtf = yp::testing::ReadFile(path);
                const auto pageBreak = rtf.find("\\page");
                ASSERT_NE(pageBreak, std::string::npos);
                EXPECT_LT(rtf.find("Background"), pageBreak);
                EXPECT_LT(pageBreak, rtf.find("Second"));
            }
        }
    }
}

TEST_F(TaskWindowTest, CancelAllWhileIdleChangesNoJobAndDisablesTheButton) {
    Open();
    window->ShowWindow(true);
    DuiTest::GetManager(h)->UpdateLayout();
    CControlUI* all = DuiTest::Find(h, "CancelAllBtn");
    // Enabled by hand because the idle worker keeps the button disabled, and a disabled button
    // would not take the click.
    all->SetEnabled(true);
    // Put straight into the list, past the save dialog. The job is already finished when
    // cancel-all is pressed, so its state has to survive.
    AppendTask(Job(OCR_EXPORT_FORMULA, {g_page}));
    SetTaskState(0, TASK_COMPLETED);
    ASSERT_TRUE(DuiTest::Click(h, "CancelAllBtn"));
    EXPECT_EQ(GetTaskState(0), TASK_COMPLETED);
    EXPECT_FALSE(all->IsEnabled());
}

TEST_F(TaskWindowTest, FormulaRowsFollowTheirJobAndRecognitionIndexesAreIgnored) {
    Open();
    MainTask_INFO formula = Job(OCR_EXPORT_FORMULA, {g_page});
    formula.strDisplayName = "公式1";
    formula.vecFormulaPages.resize(3);
    formula.nState = TASK_PROCESSING;
    // Zero-based: page index 1 of 3 pages is shown as 2/3 in the detail text.
    formula.nFormulaPageIndex = 1;
    const int f = AppendTask(formula);
    MainTask_INFO ocr = Job(OCR_EXPORT_PDF, {g_page});
    // Already completed, so the worker, which claims waiting jobs only, leaves it alone.
    ocr.nState = TASK_COMPLETED;
    const int r = AppendTask(ocr);
    ::SendMessage(h, WM_FORWARD_TO_TASK_WINDOW, f, 0);
    ::SendMessage(h, WM_FORWARD_TO_TASK_WINDOW, r, 0);
    ASSERT_NE(window->RowOf(f), nullptr);
    EXPECT_TRUE(window->RowOf(f)->formula);
    EXPECT_EQ(StatusOf(f), "正在处理");
    EXPECT_EQ(std::string(window->RowOf(f)->detail->GetText()), "正在识别公式2/3");
    EXPECT_EQ(std::string(window->RowOf(f)->title->GetText()), "公式1");
    // A recognition row made by the formula side shows nothing of its own.
    ASSERT_NE(window->RowOf(r), nullptr);
    EXPECT_EQ(StatusOf(r), "");
    // The warning of a failed formula job.
    g_bFormulaTaskFailed = 1;
    // State and failure flag are both set before the progress message is sent, since handling that
    // message is what refreshes the row and shows the warning.
    SetTaskState(f, TASK_ERROR);
    ::SendMessage(h, WM_TASK_PROGRESS, f, 0);
    EXPECT_EQ(StatusOf(f), "处理失败");
    EXPECT_FALSE(window->RowOf(f)->remove->IsVisible());
    EXPECT_EQ(DuiTest::TextOf(h, "labWarnning"), "公式识别失败，请稍后重试。");
    // Showing the warning uses the flag up, so one failure is announced once.
    EXPECT_EQ(g_bFormulaTaskFailed, 0);
    // Cancelling a formula job in work never raises the recognition cancel.
    SetTaskState(f, TASK_PROCESSING);
    // Makes the recognition job the claimed one while the formula job is the one being processed.
    // The cancel button must then act on the formula job and leave the recognition flag at 0.
    ClaimOcrJob(r);
    window->ShowWindow(true);
    DuiTest::GetManager(h)->UpdateLayout();
    DuiTest::Find(h, "CancelCurrentBtn")->SetEnabled(true);
    ASSERT_TRUE(DuiTest::Click(h, "CancelCurrentBtn"));
    EXPECT_EQ(GetTaskState(f), TASK_CANCELLED);
    EXPECT_EQ(g_bCancelOcr.load(), 0);
}

TEST_F(TaskWindowTest, ClosingFliesAwayAndStoppingWhileIdleEndsWithinThePoll) {
    Open();
    window->ShowWindow(true);
    DuiTest::GetManager(h)->UpdateLayout();
    // RunOcr raises this flag as its first step, so from here on the stop below meets a worker
    // that is really in its loop.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return window->IsWorkerRunning(); }, 30000));
    ASSERT_TRUE(DuiTest::Click(h, "closebtn"));
    DuiTest::Pump();
    // The close button asks the owner for the animation; the window object itself lives on until
    // the reset below.
    EXPECT_EQ(owner.flights, 1);
    window.reset();  // returns once the worker has ended
    SUCCEED();
}

TEST_F(TaskWindowTest, EveryRowLookCancelDeleteAndRenders) {
    // Made in English, rendered in English and Chinese.
    ui_test::Language english("eng");
    WorkingFolders.m_strProgramDir = yp::testing::BinDir().string() + "/";
    // The pictures go to the folder named in the environment if there is one, otherwise to the
    // usual render folder.
    const char* keep = std::getenv("YP_SCREENSHOT_DIR");
    const std::string shots = keep ? std::string(keep) : ui_test::RenderFolder().string();
    Open();
    // The folder exists while job 2 is queued and is removed before the job gets its turn behind
    // jobs 0 and 1, so its document cannot be written and it ends in error.
    const std::string gone = yp::testing::MakeTempDir("gone").string() + "/";
    ASSERT_EQ(Queue(Job(OCR_EXPORT_TXT, {g_page}), out + "done.txt"), 1);                       // 0 completed
    ASSERT_EQ(Queue(Job(OCR_EXPORT_TXT, {g_page, out + "missing.png"}), out + "part.txt"), 1);  // 1 partly done
    ASSERT_EQ(Queue(Job(OCR_EXPORT_DOCX, {g_page}), gone + "failed.docx"), 1);                  // 2 error
    fs::remove_all(gone);
    ASSERT_TRUE(WaitState(0, TASK_COMPLETED, 60000));
    ASSERT_TRUE(WaitState(1, TASK_PART_ERROR, 60000));
    ASSERT_TRUE(WaitState(2, TASK_ERROR, 60000));

    // 3 a long job, 4 waiting behind it, 5 deleted while 3 runs.
    std::vector<std::string> pages(8, g_page);
    // Eight pages keep the worker busy long enough to delete a waiting job and render the window
    // twice while this one runs.
    ASSERT_EQ(Queue(Job(OCR_EXPORT_PDF, pages), out + "long.pdf"), 1);
    ASSERT_EQ(Queue(Job(OCR_EXPORT_TXT, {g_page}), out + "next.txt"), 1);
    ASSERT_EQ(Queue(Job(OCR_EXPORT_TXT, {g_page}), out + "deleted.txt"), 1);
    // Waits for the row's look and the engine's stage together, so that the delete and the cancel
    // below fall in the middle of recognition.
    ASSERT_TRUE(
        DuiTest::PumpUntil([&] { return StatusOf(3) == "正在处理" && g_nOcrStage == OCR_STAGE_RECOGNIZING; }, 30000));
    DuiTest::GetManager(h)->UpdateLayout();
    ASSERT_TRUE(DuiTest::ClickAt(h, DuiTest::CenterOf(window->RowOf(5)->remove)));
    // Deleting marks the job as cancelled and leaves its entry in the list, so the indexes of the
    // other jobs stay valid.
    EXPECT_EQ(GetTaskState(5), TASK_CANCELLED);
    EXPECT_EQ(GetTaskState(3), TASK_PROCESSING);
    // The flag belongs to the running job; had the delete raised it, job 3 would stop too.
    EXPECT_EQ(g_bCancelOcr.load(), 0);
    EXPECT_EQ(StatusOf(4), "等待处理");

    for (const char* code : {"eng", "zho"}) {
        ui_test::Language lang(code);
        CPaintManagerUI& pm = *DuiTest::GetManager(h);
        pm.UpdateLayout();
        ui_test::ExpectTextsFit(pm, std::string("task window ") + code);
        // The rows were made under English, so no Chinese may appear in the English pass, job
        // names included.
        if (std::string(code) != "zho") ui_test::ExpectNoChinese(pm, "task window eng");
        EXPECT_TRUE(DuiTest::RenderToPng(h, shots + "/maintask_" + code + ".png"));
    }

    // Cancelling the running job: no document, the cancelled look stays, the next job runs.
    DuiTest::Find(h, "CancelCurrentBtn")->SetEnabled(true);
    ASSERT_TRUE(DuiTest::Click(h, "CancelCurrentBtn"));
    EXPECT_EQ(GetTaskState(3), TASK_CANCELLED);
    // That job 4 completes shows that the cancel of job 3 did not carry over to the job after it.
    ASSERT_TRUE(WaitState(4, TASK_COMPLETED, 60000));
    // Asked again once the worker has left job 3: its closing steps change the state only from
    // processing or partly done, so the cancelled state must still stand.
    EXPECT_EQ(GetTaskState(3), TASK_CANCELLED);
    EXPECT_EQ(StatusOf(3), "已取消");
    EXPECT_FALSE(fs::exists(out + "long.pdf"));
    EXPECT_FALSE(fs::exists(out + "deleted.txt"));
    EXPECT_EQ(StatusOf(0), "已完成");
    EXPECT_EQ(StatusOf(1), "部分完成");
    EXPECT_EQ(StatusOf(2), "处理失败");
    MainTask_INFO job;
    ASSERT_TRUE(GetTaskCopy(4, &job));
    // Jobs 0, 1 and 4 are the text jobs up to here, so this one is number 3; the Word and PDF jobs
    // between them do not count.
    EXPECT_EQ(job.strDisplayName, "TXT OCR 3");
}
