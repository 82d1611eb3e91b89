// The recognition launches: the options dialog over the main window, the
// job it builds from the checked pages or the current picture, the save
// dialog of the task window, and the hidden task window itself.
#include "main_window/MainWindowTestSupport.h"

#include "canvas/MyDuiListviewUI.h"
#include "ocr/MainTask.h"
#include "ocr/MainTaskWindow.h"
#include "ocr/OcrLanguageTable.h"
#include "ocr/OcrPromptWindowBefore.h"

namespace main_window_test {
namespace {

struct RecognitionTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        g_vecLanguageCodes = {"eng", "jpn", "rus", "zho"};
        g_ocrLanguageTable = OcrLanguageTable{};
        g_ocrJobSettings = MainTask_INFO{};
        out = MakeTempDir("results");
        CloseMessages(alive);
    }
    void TearDown() override {
        *alive = false;
        MainWindowTest::TearDown();
    }
    // The worker finds no engine here: its message dialogs are closed from
    // whatever loop runs, every 50 ms, until the test ends.
    static void CloseMessages(std::shared_ptr<bool> alive) {
        DuiTest::Later(
            [alive] {
                if (!*alive) return;
                if (HWND h = DuiTest::FindWindowByClass("MsgDialog"))
                    if (CWindowWnd* box = GetWindowObject(h)) box->Close(IDOK);
                CloseMessages(alive);
            },
            50);
    }
    void Check(int row, bool on) {
        window->GetFileList()->SetVisibleFolderBtn(true);
        window->GetFileList()->GetNode(row)->GetFolderButton()->Selected(on);
    }
    // Answers the options dialog when it opens: clicks each control, then
    // the start (or the close) button.
    void AnswerPrompt(std::vector<std::string> clicks, bool start) {
        DuiTest::WhenWindowOpens(
            "OcrPromptWindowBefore",
            [this, clicks, start](HWND h) {
                DuiTest::PumpUntil([&] { return !DuiTest::TextOf(h, "LanguageShow").empty(); }, 10000);
                DuiTest::GetManager(h)->UpdateLayout();
                promptShown = true;
                sortShown = DuiTest::IsShown(h, "SortCheckBox");
                for (const std::string& name : clicks) DuiTest::Click(h, name.c_str());
                DuiTest::Click(h, start ? "OcrPromptCheckButton" : "closebtn");
            },
            10000);
    }
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    fs::path out;
    bool promptShown = false;
    bool sortShown = false;
};

TEST_F(RecognitionTest, LaunchesQueueTheCheckedPagesOrTheCurrentPicture) {
    MainWindow& w = Open();
    ASSERT_NE(w.GetTaskWindow(), nullptr) << "made at set-up";
    EXPECT_FALSE(IsWindowVisible(w.GetTaskWindow()->GetHWND()));
    const std::string a = Picture("a.jpg", 60, 40), b = Picture("b.jpg", 60, 40), c = Picture("c.jpg", 60, 40);
    Import({a, b, c});
    ASSERT_EQ(w.GetFileList()->GetCount(), 3);
    w.SelectTreeNode(1, -1);
    ASSERT_EQ(w.GetSelectedIndex(), 1);

    // Closing the dialog queues nothing.
    Check(0, true);
    Check(2, true);
    AnswerPrompt({}, false);
    w.OpenFeatureWindow("batch_ocr");
    EXPECT_TRUE(promptShown);
    EXPECT_EQ(GetTaskCount(), 0);

    struct Case {
        const char* control;
        std::vector<std::string> clicks;
        const char* saveAs;
        std::vector<std::string> files;
        int exportType, order;
        bool quick, sort;
        std::vector<std::string> languages;
    } cases[] = {
        {"batch_ocr", {"Lang2_"}, "pages.doc", {a, c}, 5, 1, false, true, {"中文简体+英语"}},
        // The confirmed favourite comes first the next time.
        {"QuickOcr", {}, "one.pdf", {b}, 2, 0, true, false, {"中文简体+英语"}},
        {"batch_txt", {"Lang3"}, "pages.txt", {a, c}, 7, 1, false, true, {"英语"}},
    };
    int queued = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.control);
        promptShown = false;
        AnswerPrompt(k.clicks, true);
        DuiTest::AnswerNextDialog(std::vector<std::string>{(out / k.saveAs).string()});
        w.OpenFeatureWindow(k.control);
        ASSERT_TRUE(promptShown);
        EXPECT_EQ(sortShown, k.sort) << "the one-key command has no page order";
        ASSERT_EQ(GetTaskCount(), queued + 1);
        MainTask_INFO job;
        ASSERT_TRUE(GetTaskCopy(queued, &job));
        EXPECT_EQ(job.vecFiles, k.files);
        EXPECT_EQ(job.nExportType, k.exportType);
        EXPECT_EQ(job.nOrder, k.order);
        EXPECT_EQ(job.bQuickOcr, k.quick);
        EXPECT_EQ(job.vecLanguages, k.languages);
        EXPECT_EQ(job.strSavePath, (out / k.saveAs).string());
        EXPECT_NE(w.GetTaskWindow()->RowOf(queued), nullptr) << "its row in the task window";
        ++queued;
    }
    // The page order: the order window's confirmed order, or the list's when it is closed.
    for (const char* button : {"ScanCheckButton", "closebtn"}) {
        SCOPED_TRACE(button);
        AnswerPrompt({"SortCheckBox"}, true);
        DuiTest::WhenWindowOpens(
            "CPdfListWindow",
            [button](HWND h) {
                DuiTest::PumpUntil([&] { return DuiTest::Find(h, "TreeNode_Up") != nullptr; }, 10000);
                auto* list = static_cast<CMyDuiListviewUI*>(DuiTest::Find(h, "pic_list"));
                static_cast<CListUI*>(list)->SelectItem(1, true);
                static_cast<CButtonUI*>(CMyDuiListviewUI::FindByName(list->GetNode(1), "TreeNode_Top"))->Activate();
                DuiTest::Click(h, button);
            },
            20000);
        const std::string saveAs = (out / (std::string(button) + ".doc")).string();
        DuiTest::AnswerNextDialog(std::vector<std::string>{saveAs});
        w.OpenFeatureWindow("batch_ocr");
        ASSERT_EQ(GetTaskCount(), queued + 1);
        MainTask_INFO job;
        ASSERT_TRUE(GetTaskCopy(queued, &job));
        EXPECT_EQ(job.vecFiles, std::string(button) == "closebtn" ? (std::vector<std::string>{a, c})
                                                                  : (std::vector<std::string>{c, a}));
        ++queued;
    }
    // The indicator shows the task window at its size.
    ASSERT_TRUE(DuiTest::Click(H(), "MainTaskNoneBtn") || DuiTest::Click(H(), "MainTaskProcessBtn") ||
                DuiTest::Click(H(), "MainTaskCompleteBtn"));
    HWND tasks = w.GetTaskWindow()->GetHWND();
    EXPECT_TRUE(IsWindowVisible(tasks));
    RECT rc;
    GetWindowRect(tasks, &rc);
    EXPECT_EQ(rc.right - rc.left, 885);
    EXPECT_EQ(rc.bottom - rc.top, 710);
    // Stop the queued jobs before the windows go.
    for (int i = 0; i < queued; ++i) SetTaskState(i, TASK_CANCELLED);
}

// A recognition that ends says so over the window where no notification
// area shows the balloon, and the task window then shows the finished rows.
TEST_F(RecognitionTest, AFinishedRecognitionSaysSoAndShowsItsRow) {
    ASSERT_FALSE(DuiNotificationAreaAvailable());
    MainWindow& w = Open();
    WorkingFolders.m_strProgramDir = yp::testing::BinDir().string() + "/";
    Import({Picture("a.jpg", 600, 400)});
    w.SelectTreeNode(0, -1);
    Check(0, true);
    HWND tasks = w.GetTaskWindow()->GetHWND();
    int index = 0;
    for (const char* code : {"zho", "eng"}) {
        SCOPED_TRACE(code);
        UseLanguage(code);
        AnswerPrompt({"Lang3"}, true);
        const std::string saveAs = (out / (std::string(code) + ".docx")).string();
        DuiTest::AnswerNextDialog(std::vector<std::string>{saveAs});
        w.OpenFeatureWindow("batch_ocr");
        ASSERT_EQ(GetTaskCount(), index + 1);
        // Sent to the background, as a user who goes on working does.
        ASSERT_TRUE(IsWindowVisible(tasks));
        ASSERT_TRUE(DuiTest::Click(tasks, "btnMoveToMainTask"));
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return !IsWindowVisible(tasks); }, 5000));
        HWND notice = nullptr;
        ASSERT_TRUE(DuiTest::PumpUntil(
            [&] { return (notice = DuiTest::FindWindowByClass("FlashPopup")) != nullptr && IsWindowVisible(notice); },
            60000));
        EXPECT_EQ(GetTaskState(index), TASK_COMPLETED);
        EXPECT_EQ(std::string(DuiTest::TextOf(notice, "TextTip")), "后台任务执行完毕！");
        DuiTest::Pump(1000);  // after its fade-in
        const std::string variant = std::string("recognition_notice_") + code;
        ui_test::ExpectTextsFit(*DuiTest::GetManager(notice), variant);
        if (std::string(code) == "eng") ui_test::ExpectNoChinese(*DuiTest::GetManager(notice), variant);
        EXPECT_TRUE(DuiTest::RenderToPng(notice, (ui_test::RenderFolder() / (variant + ".png")).string()));
        // It goes by itself.
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(notice); }, 10000));
        ++index;
    }
    // The indicator opens the task window on both finished rows.
    ASSERT_TRUE(DuiTest::Click(H(), "MainTaskCompleteBtn") || DuiTest::Click(H(), "MainTaskCompleteIcon"));
    ASSERT_TRUE(IsWindowVisible(tasks));
    DuiTest::GetManager(tasks)->UpdateLayout();
    EXPECT_FALSE(DuiTest::IsShown(tasks, "labNoTask"));
    for (int i = 0; i < 2; ++i) {
        const auto* row = w.GetTaskWindow()->RowOf(i);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->link->IsVisible());
        const RECT r = row->container->GetPos();
        EXPECT_GT(r.bottom - r.top, 0);
    }
}

TEST_F(RecognitionTest, NothingToRecogniseOpensNoDialog) {
    MainWindow& w = Open();
    // An empty list: nothing at all.
    w.RequestOcr("PDF", {2, 9, 10}, 0);
    DuiTest::Pump(50);
    EXPECT_EQ(DuiTest::FindWindowByClass("OcrPromptWindowBefore"), nullptr);
    // A confirmed dialog without pages queues nothing.
    Import({Picture("a.jpg", 60, 40)});
    w.StartOcrTask(0, 0, 0, 0);
    EXPECT_EQ(GetTaskCount(), 0);
}

}  // namespace
}  // namespace main_window_test
