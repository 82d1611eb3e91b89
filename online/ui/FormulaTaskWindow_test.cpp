/*
 * Runs the formula task window modally and checks its rows, the job states and the messages posted
 * to the main window. The fixture empties the shared task list around each test, so indexes start
 * at 0 and can be predicted. Older jobs are added before the window object is made, since its
 * constructor appends its own job and the rows are built only at window init. The callbacks given
 * to Run act on the open window and end by posting WM_CLOSE, which lets ShowModal return.
 */
#include "online/ui/FormulaTaskWindow.h"

#include "ocr/OcrMessages.h"
#include "online/FormulaRecognition.h"
#include "online/ui/OnlineUiTestSupport.h"

namespace {

using online_ui_test::OnlineWindowTest;

class FormulaTaskWindowTest : public OnlineWindowTest {
protected:
    void SetUp() override {
        OnlineWindowTest::SetUp();
        ClearTasks();
        // Both flags are global and would carry over from one test to the next. With the network
        // on, a warning uses the recognition text unless a test changes the flag.
        g_bFormulaTaskFailed = 0;
        g_bNetworkOnline = 1;
    }
    void TearDown() override {
        ClearTasks();
        OnlineWindowTest::TearDown();
    }
    static void ClearTasks() {
        EnterCriticalSection(&g_csTaskLock);
        g_vecTaskList.clear();
        LeaveCriticalSection(&g_csTaskLock);
    }
    // A formula job of four regions in a state, at a region.
    static int AddJob(int state, int pageIndex = 0, int exportType = 8) {
        MainTask_INFO job;
        job.nExportType = exportType;
        job.nState = state;
        // The count is read before the job is appended, so the name carries the job's own index:
        // the first one is old0.docx.
        job.strSavePath = "/tmp/none/old" + std::to_string(GetTaskCount()) + ".docx";
        job.strSaveFile = "old" + std::to_string(GetTaskCount()) + ".docx";
        // With four regions, page index 3 is the last one and anything lower is still under way.
        job.vecFormulaPages.resize(4);
        job.nFormulaPageIndex = pageIndex;
        return AppendTask(job);
    }
    static int State(int index) { return GetTaskState(index); }
    // Creates the window and shows it modally while drive works on its handle; returns the code
    // ShowModal ended with.
    UINT Run(CFormulaTaskWindow& window, const std::function<void(HWND)>& drive) {
        UINT code = 0;
        RunModal(
            "CFormulaTaskWindow",
            [&] {
                window.Create(nullptr, "FormulaTaskWindow", UI_WNDSTYLE_DIALOG, 0);
                window.CenterWindow();
                code = window.ShowModal();
            },
            drive);
        return code;
    }
    static std::string Text(CControlUI* c) { return c ? std::string(c->GetText()) : "<none>"; }
    static bool Visible(CControlUI* c) { return c && c->IsVisible(); }
};

// Covers the rows built at window init from jobs already in each state. Six jobs are listed, but
// the one of export type 2 gets no row, which leaves five.
TEST_F(FormulaTaskWindowTest, RowsShowEveryJobsStateNewestFirst) {
    ui_test::Language zho("zho");
    const int done = AddJob(TASK_COMPLETED);
    AddJob(TASK_WAITING, 0, 2);  // a recognition job gets no row
    const int lastPart = AddJob(TASK_PART_ERROR, 3);
    const int partLeft = AddJob(TASK_PART_ERROR, 1);
    const int cancelled = AddJob(TASK_CANCELLED);
    CFormulaTaskWindow window("/pictures/p.jpg", "/tmp/none/公式识别1.docx", {{0, 0, 10, 10}, {5, 5, 20, 20}});
    const int mine = window.GetJobIndex();
    // The five jobs added above take indexes 0 to 4.
    EXPECT_EQ(mine, 5);
    MainTask_INFO queued;
    ASSERT_TRUE(GetTaskCopy(mine, &queued));
    EXPECT_EQ(queued.nExportType, 8);
    EXPECT_EQ(queued.strSaveFile, "公式识别1.docx");
    EXPECT_EQ(queued.vecFiles, std::vector<std::string>{"/pictures/p.jpg"});
    EXPECT_EQ(queued.vecFormulaPages.size(), 2u);
    // Constructing the object is enough to queue the job and post this message; no window has been
    // created yet.
    EXPECT_EQ(PostedToMain(), std::vector<UINT>{WM_FORWARD_TO_TASK_WINDOW});
    Run(window, [&](HWND h) {
        const auto& rows = window.GetRows();
        ASSERT_EQ(rows.size(), 5u);
        auto row = [&](int i) { return rows.at(i); };
        // Newest on top.
        auto* list = static_cast<CListUI*>(DuiTest::Find(h, "lstTask")->GetInterface("List"));
        EXPECT_EQ(list->GetItemAt(0), row(mine).row);
        // Five rows fill items 0 to 4, so the oldest job is at the bottom.
        EXPECT_EQ(list->GetItemAt(4), row(done).row);
        // Index 5 plus 1: the job without a row still counts in the numbering.
        EXPECT_EQ(Text(row(mine).taskName), "公式图片6");
        EXPECT_EQ(Text(row(mine).status), "等待中");
        EXPECT_EQ(Text(row(done).status), "已完成");
        EXPECT_TRUE(Visible(row(done).result));
        EXPECT_EQ(Text(row(done).result), "old0.docx");
        EXPECT_FALSE(Visible(row(done).cancel));
        // Index 3 of four regions is the last, so the row offers the document in place of the
        // progress text.
        EXPECT_TRUE(Visible(row(lastPart).result));
        EXPECT_FALSE(Visible(row(lastPart).progress));
        EXPECT_EQ(Text(row(partLeft).status), "部分失败");
        // Index 1 is the second of four regions. This unfinished row is also the one that brings
        // up the warning checked below.
        EXPECT_EQ(Text(row(partLeft).progress), "进度：2/4");
        EXPECT_TRUE(DuiTest::IsShown(h, "labWarnning"));
        EXPECT_EQ(Text(row(cancelled).status), "已取消");
        EXPECT_FALSE(Visible(row(cancelled).cancel));
        ExpectLooksRight(h, "formula_tasks_zho", false);
        DuiTest::Click(h, "closebtn");
        // The close button only starts the fly; the main window closes it.
        EXPECT_TRUE(IsWindow(h));
        EXPECT_FALSE(DuiTest::Find(h, "CancelAllBtn")->IsEnabled());
        ::PostMessage(h, WM_CLOSE, 0, 0);
    });
    // The waiting row asked the main window to refresh, then the fly.
    const std::vector<UINT> posted = PostedToMain();
    // Searched for rather than compared as a whole list, because only its presence matters here.
    // The animation message has to be the last one.
    EXPECT_NE(std::find(posted.begin(), posted.end(), WM_TASK_PROGRESS), posted.end());
    EXPECT_EQ(posted.back(), WM_START_FLY_ANIMATION);
    MainTask_INFO named;
    GetTaskCopy(mine, &named);
    // The title was written back into the shared job, not only into the row's label.
    EXPECT_EQ(named.strDisplayName, "公式图片6");
}

// Takes one job through the progress codes. SendMessage returns after the window has handled the
// code, so each result can be checked on the next line.
TEST_F(FormulaTaskWindowTest, ProgressCodesMoveRowsAndJobs) {
    ui_test::Language eng("eng");
    CFormulaTaskWindow window("/pictures/p.jpg", "/tmp/none/f.docx",
                              {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}});
    const int i = window.GetJobIndex();
    Run(window, [&](HWND h) {
        // The row is a copy of control pointers, which stay valid as long as the window is open.
        const FormulaTaskRow row = window.GetRows().at(i);
        auto send = [&](int code) { ::SendMessage(h, WM_TASK_PROGRESS, static_cast<WPARAM>(i), code); };
        EXPECT_TRUE(DuiTest::Find(h, "CancelAllBtn")->IsEnabled());
        send(Processing);
        EXPECT_EQ(State(i), TASK_PROCESSING);
        // The control keeps the source word as its text and translates it only for display, so the
        // two getters differ in an English run.
        EXPECT_EQ(row.status->GetDisplayText(), "Recognising");
        EXPECT_EQ(row.status->GetText(), "识别中");
        EXPECT_EQ(g_vecTaskList[i].strDisplayName, "Formula picture 1");
        EnterCriticalSection(&g_csTaskLock);
        // The test moves the region index itself, under the lock as other users of the list do.
        // The Progress code then reads the job afresh and shows 1 + 1 = 2 of 4.
        g_vecTaskList[i].nFormulaPageIndex = 1;
        LeaveCriticalSection(&g_csTaskLock);
        send(Progress);
        EXPECT_EQ(Text(row.progress), "Progress: 2/4");
        // A code for a job without a row changes nothing.
        ::SendMessage(h, WM_TASK_PROGRESS, 77, Done);
        // 99 is none of the handled codes and falls to the default branch.
        send(99);
        EXPECT_EQ(State(i), TASK_PROCESSING);
        ExpectLooksRight(h, "formula_tasks_eng", true);
        send(Done);
        EXPECT_EQ(State(i), TASK_COMPLETED);
        EXPECT_TRUE(Visible(row.result));
        EXPECT_FALSE(Visible(row.progress));
        // The cancel control stays, and cancels nothing now.
        EXPECT_TRUE(Visible(row.cancel));
        DuiTest::Click(h, "btnCancel");
        // CancelIfRunning changes only waiting and processing jobs, so a completed one keeps its
        // state.
        EXPECT_EQ(State(i), TASK_COMPLETED);
        EXPECT_FALSE(DuiTest::Find(h, "CancelAllBtn")->IsEnabled());
        // Apart from Processing, a code is applied whatever the job's state is, so Error replaces
        // the completed state and hides the result again.
        send(Error);
        EXPECT_EQ(State(i), TASK_ERROR);
        EXPECT_EQ(static_cast<CLabelUI*>(row.status->GetInterface("Label"))->GetTextColor(), 0xFFFF0000u);
        EXPECT_FALSE(Visible(row.result));
        EXPECT_TRUE(DuiTest::IsShown(h, "labWarnning"));
        EXPECT_EQ(DuiTest::Find(h, "labWarnning")->GetDisplayText(),
                  "Some formulas could not be recognised. Check the frames and try again.");
        send(Cancelled);
        // Text reads the stored source word, hence Chinese although the language is English.
        EXPECT_EQ(Text(row.status), "已取消");
        EXPECT_EQ(Text(row.progress), "已取消");
        EXPECT_EQ(State(i), TASK_CANCELLED);
        ::PostMessage(h, WM_CLOSE, 0, 0);
    });
}

// Mixes jobs that can be cancelled with one that has ended. The window's own job, at index 3, is
// still waiting and is cancelled with the others.
TEST_F(FormulaTaskWindowTest, CancelAllCancelsOnlyJobsThatHaveNotEnded) {
    ui_test::Language zho("zho");
    const int working = AddJob(TASK_PROCESSING);
    const int waiting = AddJob(TASK_WAITING);
    const int finished = AddJob(TASK_COMPLETED);
    // Set before the window exists, as if recognition had failed with no window open. The network
    // flag selects the disconnected wording.
    g_bFormulaTaskFailed = 1;
    g_bNetworkOnline = 0;
    CFormulaTaskWindow window("/pictures/p.jpg", "/tmp/none/f.docx", {{0, 0, 1, 1}});
    Run(window, [&](HWND h) {
        // A failure seen while no window was open is told once.
        EXPECT_EQ(DuiTest::TextOf(h, "labWarnning"), "网络已断开，部分公式未能识别。");
        EXPECT_EQ(g_bFormulaTaskFailed, 0);
        DuiTest::Click(h, "CancelAllBtn");
        ::PostMessage(h, WM_CLOSE, 0, 0);
    });
    // The states live in the shared list, so they can still be read after the window has closed.
    EXPECT_EQ(State(working), TASK_CANCELLED);
    EXPECT_EQ(State(waiting), TASK_CANCELLED);
    EXPECT_EQ(State(window.GetJobIndex()), TASK_CANCELLED);
    EXPECT_EQ(State(finished), TASK_COMPLETED);
}

}  // namespace
