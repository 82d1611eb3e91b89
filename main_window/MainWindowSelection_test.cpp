// The file list's check boxes, its queries and its deletes.
#include "main_window/MainWindowTestSupport.h"

#include "core/FileListAccess.h"
#include "main_window/MainMessages.h"
#include "platform/win/WinFiles.h"
#include "testing/TestVideo.h"

#include <fstream>
#include <iterator>
#include <thread>

namespace main_window_test {
namespace {

struct SelectionTest : MainWindowTest {
    // Shows the check boxes first, because checks in hidden boxes do not count in the queries.
    void Check(int row, bool on) {
        window->GetFileList()->SetVisibleFolderBtn(true);
        window->GetFileList()->GetNode(row)->GetFolderButton()->Selected(on);
    }
    // The query leaves its vector alone when nothing is checked, so the fresh one here comes back
    // empty in that case.
    std::vector<int> Checked(bool allKinds) {
        std::vector<int> out;
        window->GetCheckedFileIndexes(out, allKinds);
        return out;
    }
    std::string Video(const std::string& name) { return yp::testing::MakeTestVideo(pictures / name, 160, 120, 1); }
    // A button of a row's selected look.
    CControlUI* RowButton(int row, LPCTSTR name) const {
        return CMyDuiListviewUI::FindByName(window->GetFileList()->GetNode(row), name);
    }
    // A path that is not listed gives the number of files, not -1, so a comparison with an
    // expected row still fails.
    int RowOf(const std::string& path) const {
        const auto& paths = window->GetFilePaths();
        return static_cast<int>(std::find(paths.begin(), paths.end(), path) - paths.begin());
    }
    // Pictures(3) makes p0.jpg, p1.jpg and p2.jpg and returns their paths in that order.
    std::vector<std::string> Pictures(int n) {
        std::vector<std::string> files;
        for (int i = 0; i < n; ++i) files.push_back(Picture("p" + std::to_string(i) + ".jpg", 80, 60));
        return files;
    }
    // Collects the texts of the message dialogs that open until the test ends.
    std::shared_ptr<std::vector<std::string>> CollectMessages() {
        // The vector is shared with the pending callback, which can therefore still hold it after
        // the test body has returned.
        auto texts = std::make_shared<std::vector<std::string>>();
        Collect(texts, alive);
        return texts;
    }
    // One registration serves one dialog, so the callback registers itself again after answering.
    // That is how two dialogs in a row are both collected.
    static void Collect(std::shared_ptr<std::vector<std::string>> texts, std::shared_ptr<bool> alive) {
        DuiTest::WhenWindowOpens(
            "MsgDialog",
            [texts, alive](HWND h) {
                // Once the test has ended the callback neither touches the dialog nor registers
                // again, which ends the chain.
                if (!*alive) return;
                // The dialog can be announced before its text is set, so the loop lays it out and
                // waits up to 10 seconds for a text that is not empty.
                DuiTest::PumpUntil(
                    [&] {
                        DuiTest::GetManager(h)->UpdateLayout();
                        return !DuiTest::TextOf(h, "MsgContent").empty();
                    },
                    10000);
                // The text is read before the click, since OkButton closes the dialog and its
                // controls go with it.
                texts->push_back(DuiTest::TextOf(h, "MsgContent").GetData());
                DuiTest::Click(h, "OkButton");
                Collect(texts, alive);
            },
            60000);
    }
    // The flag is cleared before the base class takes the window down, so a dialog that opens
    // during the teardown is not collected.
    void TearDown() override {
        *alive = false;
        MainWindowTest::TearDown();
    }
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

TEST_F(SelectionTest, CollectingQueriesFollowTheCheckBoxesAndKinds) {
    MainWindow& w = Open();
    const std::string video = Video("b.mp4");
    Import({Picture("a.jpg", 80, 60), video, Picture("c.jpg", 80, 60)});
    ASSERT_EQ(w.GetFileCount(), 3);
    // The expected rows {0, 2} below depend on the video being in the middle.
    ASSERT_EQ(RowOf(video), 1);
    // Hidden check boxes: nothing counts, the out lists stay as they were.
    Check(0, true);
    w.GetFileList()->SetVisibleFolderBtn(false);
    // The 42 and the "kept" are markers: they must survive the queries, which shows that a result
    // of 0 does not clear the caller's vector.
    std::vector<int> indexes{42};
    std::vector<std::string> paths{"kept"};
    std::vector<CheckedFileEntry> entries;
    EXPECT_EQ(w.GetCheckedFileIndexes(indexes, true), 0);
    EXPECT_EQ(w.GetCheckedFiles(paths, true), 0);
    EXPECT_EQ(w.CollectCheckedFiles(paths, false), 0);
    EXPECT_EQ(w.GetCheckedFileEntries(entries, true), 0);
    EXPECT_EQ(indexes, std::vector<int>{42});
    EXPECT_EQ(paths, std::vector<std::string>{"kept"});
    // Row 0 was checked before the boxes were hidden, yet the counter shows 0 of 3.
    w.UpdateSelectionCount();
    EXPECT_EQ(DuiTest::TextOf(H(), "SelectNum"), "0/3");

    // With the three rows checked, allKinds decides about the video: false gives rows 0 and 2,
    // true adds row 1.
    for (int i = 0; i < 3; ++i) Check(i, true);
    EXPECT_EQ(Checked(false), (std::vector<int>{0, 2}));
    EXPECT_EQ(Checked(true), (std::vector<int>{0, 1, 2}));
    // The queries append and return the vector's size, so the marker has to go first; with "kept"
    // still inside, the next call would return 3 instead of 2.
    paths.clear();
    EXPECT_EQ(w.CollectCheckedFiles(paths, false), 2);
    EXPECT_EQ(paths, (std::vector<std::string>{w.GetFilePaths()[0], w.GetFilePaths()[2]}));
    EXPECT_EQ(w.GetCheckedFileEntries(entries, true), 3);
    EXPECT_EQ(entries[1].path, video);
    EXPECT_EQ(entries[1].index, 1);
}

// A video among the pictures is told apart without an error in the log.
TEST_F(SelectionTest, AVideoAmongThePicturesLogsNoDecoderError) {
    // The log goes to a fresh folder before the window opens, so the text read at the end comes
    // from this test and covers the import as well.
    g_LogWriter.Init(MakeTempDir("log").string() + "/");
    MainWindow& w = Open();
    const std::string video = Video("b.mp4");
    Import({Picture("a.jpg", 80, 60), video, Picture("c.jpg", 80, 60)});
    for (int i = 0; i < 3; ++i) Check(i, true);
    EXPECT_EQ(Checked(false), (std::vector<int>{0, 2}));
    // This check and the counter below also look at the checked rows, so they run before the log
    // is read.
    EXPECT_TRUE(w.CheckTargetFilesSelected(true));
    w.UpdateSelectionCount();
    const std::string log = yp::testing::ReadFile(g_LogWriter.FilePath());
    EXPECT_EQ(log.find("Not a JPEG"), std::string::npos) << log;
    EXPECT_EQ(log.find("jpeg_decompress"), std::string::npos) << log;
}

TEST_F(SelectionTest, OnlyAVideoCheckedIsRefusedForPictureFeatures) {
    MainWindow& w = Open();
    const std::string video = Video("clip.mp4");
    Import({Picture("a.jpg", 80, 60), video});
    Check(RowOf(video), true);
    // The collector is registered before the first check, so that the empty vector after the
    // accepting call proves that no dialog was shown.
    auto texts = CollectMessages();
    EXPECT_TRUE(w.CheckTargetFilesSelected(true));
    EXPECT_TRUE(texts->empty());
    EXPECT_FALSE(w.CheckTargetFilesSelected(false));
    // Two dialogs are expected in this order: files that are not JPG will be ignored, then a
    // request to pick target files, since nothing usable is left.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return texts->size() >= 2; }, 10000));
    EXPECT_EQ(*texts,
              (std::vector<std::string>{"选择了JPG格式以外的文件，将被忽略！", "请先在右侧列表中选取目标文件！"}));
    EXPECT_FALSE(w.IsFileChecked(RowOf(video))) << "the video is unchecked";
}

TEST_F(SelectionTest, SelectAllNoneAndByKindKeepLabelsAndCounter) {
    MainWindow& w = Open();
    // An empty list: by kind returns at once, the flag back at 0.
    w.SelectFilesByKind(0);
    // The early return for an empty list passes through the scope object's destructor, which is
    // what resets the flag.
    EXPECT_FALSE(w.IsSelecting());
    Import({Picture("a.jpg", 80, 60), Video("b.mp4"), Picture("c.jpg", 80, 60)});
    ASSERT_EQ(w.GetFilePaths()[1], (pictures / "b.mp4").string());

    // The label is the one of the three list_select controls that must be visible after the click.
    // It shows the state reached, not the action: clicking list_select_Null checks everything and
    // brings up list_select_All.
    struct Step {
        LPCTSTR click;
        std::vector<int> checked;
        LPCTSTR label;
    };
    // The steps build on one another. SelectPICFile follows SelectVideoFile, so {0, 2} also proves
    // that row 1 was unchecked, and the last step shows that a click on a partial selection clears
    // it.
    const Step steps[] = {
        {"list_select_Null", {0, 1, 2}, "list_select_All"}, {"list_select_All", {}, "list_select_Null"},
        {"SelectVideoFile", {1}, "list_select_Other"},      {"SelectPICFile", {0, 2}, "list_select_Other"},
        {"list_select_Other", {}, "list_select_Null"},
    };
    for (const Step& s : steps) {
        // A control that the current state hides is shown first, and the layout run again, so that
        // the click finds it at a valid position.
        if (!C(s.click)->IsVisible()) C(s.click)->SetVisible(true);
        DuiTest::GetManager(H())->UpdateLayout();
        ASSERT_TRUE(DuiTest::Click(H(), s.click)) << s.click;
        DuiTest::Pump(10);
        EXPECT_EQ(Checked(true), s.checked) << s.click;
        // Checks the three labels together, so a second one left visible fails as well.
        for (LPCTSTR label : {"list_select_All", "list_select_Null", "list_select_Other"})
            EXPECT_EQ(C(label)->IsVisible(), std::string(label) == s.label) << s.click << " " << label;
        EXPECT_EQ(DuiTest::TextOf(H(), "SelectNum"), std::to_string(s.checked.size()) + "/3") << s.click;
        // A flag left at 1 by one step would show here, before the next step hides it.
        EXPECT_FALSE(w.IsSelecting());
    }
}

TEST_F(SelectionTest, ShiftClickChecksTheRangeToTheCurrentFile) {
    MainWindow& w = Open();
    Import(Pictures(8));
    ASSERT_TRUE(DuiTest::Click(H(), "Queue"));
    DuiTest::Pump(20);
    struct Case {
        int current;
        std::vector<int> checked;
    };
    // Row 2 is the one clicked. With row 7 current the range runs from 2 to 7; with no current
    // file it starts at the top and gives 0 to 2.
    for (const Case& c : {Case{7, {2, 3, 4, 5, 6, 7}}, Case{-1, {0, 1, 2}}}) {
        // Clears the checks of the case before; without this, rows 3 to 7 would still be checked
        // in the second case.
        w.SelectNoFiles();
        if (c.current >= 0) {
            w.SelectTreeNode(c.current, -1);
        } else {
            w.ClearCurrentFile();
        }
        ASSERT_EQ(w.GetSelectedIndex(), c.current);
        DuiTest::GetManager(H())->UpdateLayout();
        CControlUI* row = w.GetFileList()->GetNode(2);
        // The shift key is passed with the click itself, so no real keyboard state is needed.
        ASSERT_TRUE(DuiTest::ClickAt(H(), DuiTest::CenterOf(row), false, MK_SHIFT));
        DuiTest::Pump(10);
        DuiTest::ClickAt(H(), POINT{1, 1});
        EXPECT_EQ(Checked(true), c.checked) << c.current;
        // The clicked row has become the current one, in both cases.
        EXPECT_EQ(g_nCurrentIndex, 2);
    }
}

TEST_F(SelectionTest, PairedPageIsTheOtherHalf) {
    MainWindow& w = Open();
    Import({Picture("IMG_1L.jpg", 80, 60), Picture("IMG_1R.jpg", 80, 60), Picture("IMG_2X.jpg", 80, 60),
            Picture("IMG_2L.jpg", 80, 60)});
    // Rows are looked up by file name, so the cases do not depend on the order in which the import
    // lists the pictures.
    auto row = [&](const std::string& name) { return RowOf((pictures / name).string()); };
    struct Case {
        const char* name;
        const char* partner;  // null: none
    };
    // A letter other than L or R looks for the L page; the L page of a pair
    // without R has none.
    for (const Case& c : {Case{"IMG_1L.jpg", "IMG_1R.jpg"}, Case{"IMG_1R.jpg", "IMG_1L.jpg"},
                          Case{"IMG_2X.jpg", "IMG_2L.jpg"}, Case{"IMG_2L.jpg", nullptr}}) {
        // The -5 is a marker that no row can have: it must still be there when no partner is
        // found.
        int out = -5;
        EXPECT_EQ(w.FindPairedPage(row(c.name), out), c.partner != nullptr) << c.name;
        EXPECT_EQ(out, c.partner ? row(c.partner) : -5) << c.name;
    }
}

TEST_F(SelectionTest, BackgroundTaskFilesByState) {
    MainWindow& w = Open();
    struct Case {
        int state;
        bool busy;
    };
    // The 3 is a state other than processing and waiting, so a task in it no longer holds its
    // files.
    for (const Case& c : {Case{TASK_PROCESSING, true}, Case{TASK_WAITING, true}, Case{3, false}}) {
        MainTask_INFO task;
        task.nState = c.state;
        // The query compares strings and never opens the files, so these paths need not exist. The
        // one asked for is second in the task, which proves the search goes past the first.
        task.vecFiles = {"/x/a.jpg", "/x/b.jpg"};
        EnterCriticalSection(&g_csTaskLock);
        g_vecTaskList = {task};
        LeaveCriticalSection(&g_csTaskLock);
        EXPECT_EQ(w.IsFileInBackgroundTask("/x/b.jpg"), c.busy) << c.state;
        EXPECT_FALSE(w.IsFileInBackgroundTask("/x/c.jpg"));
    }
}

// The delete window's worker removes entries through DeleteImageFile.
TEST_F(SelectionTest, DeleteFromAWorkerRemovesOneRecordAndItsRow) {
    MainWindow& w = Open();
    Import(Pictures(5));
    const std::vector<std::string> before = w.GetFilePaths();
    // Working copies in the temp folder go; a file elsewhere stays.
    const std::string working = WorkingFolders.m_strTempDir + "base_p3.jpg";
    const std::string foreign = Picture("elsewhere.jpg", 10, 10);
    yp::testing::WriteFile(working, "x");
    {
        // Records are changed under the list lock, as other threads may read them.
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        g_vecFileList[3].strBasePath = working;
        g_vecFileList[3].strSourcePath = foreign;
    }
    // Serves as a marker: the worker must leave it at 1, and handling the posted message on this
    // thread sets it to 0.
    w.GetImageView()->m_bModified = 1;
    std::thread worker([&] { w.DeleteImageFile(3, false); });
    // Joined without running a message loop, so the state checked next is the one between the two
    // halves of the delete: the record is gone, the row is still there.
    worker.join();
    EXPECT_EQ(FileListSize(), 4u);
    MSG msg{};
    // Peeks without removing the message, because the wait further down needs it to be handled to
    // drop the row. Its wParam carries the deleted index.
    ASSERT_TRUE(PeekMessage(&msg, H(), WM_FILE_DELETED, WM_FILE_DELETED, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(w.GetImageView()->m_bModified, 1) << "the view is left to the user-interface thread";
    // Running the loop delivers the message; the row count then falls from 5 to 4.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return w.GetFileList()->GetCount() == 4; }, 10000));
    EXPECT_EQ(w.GetImageView()->m_bModified, 0);
    const std::vector<std::string> expected{before[0], before[1], before[2], before[4]};
    EXPECT_EQ(w.GetFilePaths(), expected);
    ImageUnitCells moved;
    // The records after the deleted one move up, so index 3 now holds what was the fifth file.
    ASSERT_TRUE(CopyFileRecord(3, &moved));
    EXPECT_EQ(moved.strFilePath, before[4]);
    EXPECT_TRUE(fs::exists(before[3])) << "plain removal keeps the file";
    EXPECT_FALSE(fs::exists(working));
    EXPECT_TRUE(fs::exists(foreign));
}

TEST_F(SelectionTest, RowDeleteRefusesFilesInRecognition) {
    MainWindow& w = Open();
    Import(Pictures(2));
    w.SelectTreeNode(1, -1);
    MainTask_INFO task;
    task.nState = TASK_WAITING;
    // The waiting task names the file of row 1, the row whose delete button is pressed below.
    task.vecFiles = {w.GetFilePaths()[1]};
    EnterCriticalSection(&g_csTaskLock);
    g_vecTaskList = {task};
    LeaveCriticalSection(&g_csTaskLock);
    auto texts = CollectMessages();
    bool windowOpened = false;
    // Should the delete window open after all, it is cancelled, so the test fails on the flag
    // instead of hanging in that window.
    DuiTest::WhenWindowOpens("UISkinPickerDialog", [&](HWND h) {
        windowOpened = true;
        DuiTest::Click(h, "btnCancel");
    });
    // The click is sent as a notification straight to the window's handler, so the button need not
    // be laid out or visible.
    DuiTest::GetManager(H())->SendNotify(RowButton(1, "TreeNode_Delete"), DUI_MSGTYPE_CLICK);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !texts->empty(); }, 10000));
    // The message says that the file is being recognised and cannot be deleted.
    EXPECT_EQ(texts->front(), "文件正在进行OCR识别，不可删除。");
    EXPECT_FALSE(windowOpened);
    EXPECT_EQ(FileListSize(), 2u);
}

TEST_F(SelectionTest, RowDeleteByChoice) {
    ::setenv("XDG_DATA_HOME", MakeTempDir("data").c_str(), 1);
    MainWindow& w = Open();
    const std::vector<std::string> files = Pictures(3);
    Import(files);
    // The number left is a running total over the cases, from three files: cancel keeps 3, then 2,
    // 1 and 0 remain.
    struct Case {
        LPCTSTR button;
        std::size_t left;
        bool fileKept;
    };
    // Deleting the middle row shows its follower; the last row leaves the
    // window idle.
    const Case cases[] = {{"btnCancel", 3, true},
                          {"btnRemoveFromList", 2, true},
                          {"btnRemoveToTrash", 1, false},
                          {"btnRemoveFromList", 0, true}};
    for (const Case& c : cases) {
        // Row 1 is deleted as long as there is one; the last case has a single file left and takes
        // row 0.
        const int row = FileListSize() > 1 ? 1 : 0;
        w.SelectTreeNode(row, w.GetSelectedIndex());
        w.GetFileList()->SelectItem(row, -1, -1, 0);
        // Path and follower are copied before the delete, because the list shifts afterwards. In
        // the second case row 1 of three goes, and next is the file that was in row 2.
        const std::string path = w.GetFilePaths()[row];
        const std::string next = FileListSize() > 2 ? w.GetFilePaths()[row + 1] : "";
        const std::string button = c.button;
        DuiTest::WhenWindowOpens(
            "UISkinPickerDialog", [button](HWND h) { DuiTest::Click(h, button.c_str()); }, 10000);
        DuiTest::GetManager(H())->SendNotify(RowButton(row, "TreeNode_Delete"), DUI_MSGTYPE_CLICK);
        DuiTest::Pump(20);
        EXPECT_EQ(FileListSize(), c.left) << c.button;
        EXPECT_EQ(w.GetFileList()->GetCount(), static_cast<int>(c.left)) << c.button;
        EXPECT_EQ(w.GetFilePaths().size(), c.left) << c.button;
        EXPECT_EQ(fs::exists(path), c.fileKept) << c.button;
        if (c.left == 2) {
            // The follower has moved into the deleted row's place and is now the current file.
            EXPECT_EQ(w.GetFilePaths()[g_nCurrentIndex], next);
        }
    }
    // With the list empty no index may point at a row, and the window swaps its toolbar row and
    // shows the list tip again.
    EXPECT_EQ(g_nCurrentIndex, -1);
    EXPECT_EQ(w.GetSelectedIndex(), -1);
    EXPECT_TRUE(C("ToolBar1rowTemp")->IsVisible());
    EXPECT_FALSE(C("ToolBar1row")->IsVisible());
    EXPECT_TRUE(C("ScannerListTip")->IsVisible());
    EXPECT_FALSE(C("t2_rect")->IsEnabled());
    EXPECT_EQ(DuiTest::TextOf(H(), "SelectNum"), "0/0");
}

// Import a1, a2, a3; click a3; import a4: one row is drawn selected, and the
// Delete under a row moves that row's own file to the trash.
TEST_F(SelectionTest, AfterAnImportOneRowIsDrawnSelectedAndItsDeleteTakesItsOwnFile) {
    // XDG_DATA_HOME is set to this folder, so the trash lies in its Trash subfolder, where the
    // test can look without touching the user's own.
    const fs::path data = MakeTempDir("data");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // Both looks of the list are tried, as they mark the selected row by different overlays and
    // pictures.
    for (const bool textRows : {false, true}) {
        SCOPED_TRACE(textRows ? "text rows" : "thumbnail rows");
        MainWindow& w = Open();
        CMyDuiListviewUI* list = w.GetFileList();
        // The prefix gives the two passes different file names, so a3 of the second pass does not
        // meet a3 of the first in the shared trash folder.
        const std::string prefix = textRows ? "t" : "p";
        std::vector<std::string> first;
        for (const char* n : {"a1", "a2", "a3"}) first.push_back(Picture(prefix + n + ".jpg", 80, 60));
        Import(first);
        ASSERT_TRUE(DuiTest::Click(H(), textRows ? "Queue" : "Thumbnail"));
        DuiTest::Pump(20);
        ASSERT_EQ(list->GetThumbnailMode(), textRows ? 0 : 1);
        DuiTest::GetManager(H())->UpdateLayout();
        // The position is read after the layout update; before it, the rows may still have the
        // places of the other look.
        const RECT a3 = list->GetNode(RowOf(first[2]))->GetPos();
        ASSERT_TRUE(DuiTest::ClickAt(H(), POINT{a3.left + 60, a3.top + 8}));
        DuiTest::Pump(20);
        ASSERT_EQ(list->GetCurSel(), RowOf(first[2]));
        // The import happens with a3 selected, the moment at which two rows could end up drawn as
        // selected.
        Import({Picture(prefix + "a4.jpg", 80, 60)});
        DuiTest::GetManager(H())->UpdateLayout();

        // The rows drawn selected: a visible overlay of buttons, or the selected picture.
        const LPCTSTR overlay = textRows ? "TreeNode_Ver_Selected" : "sub_ThumbHorSelected";
        const std::string selectedBk = textRows ? "../FileListSelectItemBK.png" : "../FileListSelectItemBK2.png";
        std::vector<int> drawn;
        // Looks at what is drawn rather than at the list's own selection, then demands that the
        // two agree on exactly one row.
        for (int i = 0; i < list->GetCount(); ++i) {
            CControlUI* o = CMyDuiListviewUI::FindByName(list->GetNode(i), overlay);
            if ((o && o->IsVisible()) || list->GetNode(i)->GetBkImage() == selectedBk) drawn.push_back(i);
        }
        EXPECT_EQ(drawn, std::vector<int>{list->GetCurSel()});

        // Delete under a3, whichever row is current now.
        const int row = RowOf(first[2]);
        // The buttons belong to the selected look, so if the import has moved the selection, a3 is
        // clicked again first.
        if (list->GetCurSel() != row) {
            DuiTest::GetManager(H())->UpdateLayout();
            const RECT r = list->GetNode(row)->GetPos();
            ASSERT_TRUE(DuiTest::ClickAt(H(), POINT{r.left + 60, r.top + 8}));
            DuiTest::Pump(20);
        }
        DuiTest::GetManager(H())->UpdateLayout();
        CControlUI* button = RowButton(row, "TreeNode_Delete");
        ASSERT_TRUE(button && button->IsVisible());
        DuiTest::WhenWindowOpens(
            "UISkinPickerDialog", [](HWND h) { DuiTest::Click(h, "btnRemoveToTrash"); }, 10000);
        // A real click at the button's centre, so its position and visibility are tested along
        // with the handler.
        ASSERT_TRUE(DuiTest::ClickAt(H(), DuiTest::CenterOf(button)));
        DuiTest::Pump(50);
        EXPECT_FALSE(fs::exists(first[2])) << "a3 went to the trash";
        // The trash keeps deleted files under files, here still with their own name.
        EXPECT_TRUE(fs::exists(data / "Trash" / "files" / fs::path(first[2]).filename()));
        EXPECT_TRUE(fs::exists(first[0])) << "a1 stays";
        EXPECT_EQ(FileListSize(), 3u);
        EXPECT_EQ(RowOf(first[0]), 0) << "a1 is still listed";
        // The window goes before the records are cleared, and the next pass then opens a new one
        // on an empty list.
        window.reset();
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        g_vecFileList.clear();
    }
}

// A Delete button that is not in the current row (an overlay left over from
// an earlier look) acts on its own row's file, never on the current one.
TEST_F(SelectionTest, ARowsDeleteButtonNeverTakesTheCurrentRowsFile) {
    ::setenv("XDG_DATA_HOME", MakeTempDir("data").c_str(), 1);
    MainWindow& w = Open();
    Import(Pictures(3));
    w.SelectTreeNode(2, w.GetSelectedIndex());
    // Copied before the delete, so that the expected paths keep their old row numbers.
    const std::vector<std::string> paths = w.GetFilePaths();
    w.GetFileList()->SelectItem(0, 2, 0, 1);  // row 0's look (and buttons) come back
    // The button is fetched while row 0 has the selected look; the selection then returns to row
    // 2, which leaves this pointer as a button outside the current row.
    CControlUI* button = RowButton(0, "TreeNode_Delete");
    ASSERT_TRUE(button);
    w.GetFileList()->SelectItem(2, 0, 0, 1);
    DuiTest::WhenWindowOpens(
        "UISkinPickerDialog", [](HWND h) { DuiTest::Click(h, "btnRemoveToTrash"); }, 10000);
    // Sent as a notification because the button may no longer be visible to a mouse click.
    DuiTest::GetManager(H())->SendNotify(button, DUI_MSGTYPE_CLICK);
    DuiTest::Pump(50);
    EXPECT_FALSE(fs::exists(paths[0]));
    EXPECT_TRUE(fs::exists(paths[2])) << "the current row's file stays";
    EXPECT_EQ(w.GetFilePaths(), (std::vector<std::string>{paths[1], paths[2]}));
}

// Reads in binary mode, so the bytes are compared unchanged. A file that cannot be opened gives an
// empty string, which is why the caller first asserts that its bytes are not empty.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// From the list only, the files stay; to the trash, they go there whole.
TEST_F(SelectionTest, BatchDeleteRemovesTheCheckedRows) {
    const fs::path data = MakeTempDir("data");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    MainWindow& w = Open();
    // Collects the survivors of both passes: the first leaves l0 and l2, so the second starts with
    // 2 + 5 = 7 files and ends with l0, l2, t0 and t2.
    std::vector<std::string> kept;
    for (const bool toTrash : {false, true}) {
        std::vector<std::string> files;
        for (int i = 0; i < 5; ++i)
            files.push_back(Picture((toTrash ? "t" : "l") + std::to_string(i) + ".jpg", 80, 60));
        Import(files);
        ASSERT_EQ(FileListSize(), kept.size() + 5);
        // Read before the delete, to compare with the copy in the trash later.
        const std::string removedBytes = FileBytes(files[3]);
        ASSERT_FALSE(removedBytes.empty());
        // The current file is itself among those deleted, so the window has to find another one;
        // the index checks below rely on this.
        w.SelectTreeNode(RowOf(files[4]), -1);
        // Positions in files are turned into rows, as the survivors of the first pass come before
        // the new files: t1 is in row 3.
        for (int i : {1, 3, 4}) Check(RowOf(files[static_cast<std::size_t>(i)]), true);
        const std::string button = toTrash ? "btnRemoveToTrash" : "btnRemoveFromList";
        DuiTest::WhenWindowOpens("UISkinPickerDialog", [button](HWND h) { DuiTest::Click(h, button.c_str()); });
        DuiTest::GetManager(H())->SendNotify(C("batch_delete"), DUI_MSGTYPE_CLICK);
        // Added before the wait, because its condition compares the list with the size of kept.
        kept.push_back(files[0]);
        kept.push_back(files[2]);
        // Waits for records and rows alike, since a record goes first and its row follows when the
        // window handles the message.
        ASSERT_TRUE(DuiTest::PumpUntil(
            [&] {
                return FileListSize() == kept.size() && w.GetFileList()->GetCount() == static_cast<int>(kept.size());
            },
            10000))
            << button;
        EXPECT_EQ(w.GetFilePaths(), kept) << button;
        EXPECT_GE(g_nCurrentIndex, 0);
        EXPECT_LT(g_nCurrentIndex, static_cast<int>(kept.size()));
        for (int i : {1, 3, 4}) EXPECT_EQ(fs::exists(files[static_cast<std::size_t>(i)]), !toTrash) << button;
        if (toTrash) {
            const std::string name = fs::path(files[3]).filename().string();
            EXPECT_EQ(FileBytes(data / "Trash" / "files" / name), removedBytes);
            // Next to the file itself the trash keeps a .trashinfo entry of the same name in its
            // info folder.
            EXPECT_TRUE(fs::exists(data / "Trash" / "info" / (name + ".trashinfo")));
        }
    }
}

}  // namespace
}  // namespace main_window_test
