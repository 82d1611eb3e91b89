/*
 * Runs the delete window against a host that records the removals asked of it. The cases cover the
 * worker run over checked files, the immediate answer for a single file, and an empty selection.
 * Each drives the real buttons from a callback inside the modal loop and then checks the closing
 * code, the host's record and the window's choice.
 */
#include "batch/BatchDelWindow.h"

#include "batch/BatchWindowTestSupport.h"

namespace {

using batch_test::BatchWindowTest;
namespace fs = std::filesystem;
using ui_test::Language;

class BatchDelWindowTest : public BatchWindowTest {
protected:
    // Entries 0-7; 2, 5 and 7 checked (one of them no picture).
    void SetUpList() {
        for (int i = 0; i < 8; ++i) {
            const std::string path = (dir / ("f" + std::to_string(i) + ".jpg")).string();
            yp::testing::WriteFile(path, "x");
            AddEntry(path, i == 2 || i == 5 || i == 7, i != 5);
        }
    }
};

// The list has 2, 5 and 7 checked, so the worker must ask for 7, 5, 2. Entry 5 counts although it
// is no picture.
TEST_F(BatchDelWindowTest, CheckedItemsGoHighestFirstWithTheirProgress) {
    Language zho("zho");
    SetUpList();
    CBatchDelWindow window("BatchDelDialog.xml", &host);
    EXPECT_EQ(g_bProcessDialogOpen, 1);
    std::vector<std::string> progress;
    const UINT code = Run(window, [&](HWND h) {
        EXPECT_EQ(DuiTest::TextOf(h, "MProgress"), "0/3");
        EXPECT_FALSE(DuiTest::IsShown(h, "Status"));
        Render(h, "BatchDelDialog_zho");
        DuiTest::Click(h, "btnRemoveFromList");
        EXPECT_FALSE(DuiTest::Find(h, "btnCancel")->IsEnabled());
        EXPECT_EQ(DuiTest::TextOf(h, "Status"), "正在批量删除，请稍候...");
        // Keeps each new progress text until the window closes itself at the end of the run. The 5
        // second bound ends the wait if it does not.
        DuiTest::PumpUntil(
            [&] {
                const std::string text = DuiTest::TextOf(h, "MProgress");
                if (progress.empty() || progress.back() != text) progress.push_back(text);
                return !IsWindow(h);
            },
            5000);
    });
    EXPECT_EQ(code, 2u);
    // The second value is the recycle flag, false here because the list-only button was clicked.
    const std::vector<std::pair<int, bool>> expected{{7, false}, {5, false}, {2, false}};
    EXPECT_EQ(host.deleted, expected);
    EXPECT_EQ(progress.back(), "3 / 3");
    EXPECT_FALSE(window.GetRecycleChoice());
    // The host only records, so the files must still be there: the window does not delete on its
    // own.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(fs::exists(dir / ("f" + std::to_string(i) + ".jpg"))) << i;
}

TEST_F(BatchDelWindowTest, OneFileChoiceClosesAtOnce) {
    Language eng("eng");
    SetUpList();
    struct Case {
        const char* button;
        UINT code;
        bool recycle;
    };
    // Cancel leaves the recycle choice at its initial true, so the caller has to look at the code
    // first.
    for (const Case c :
         {Case{"btnRemoveToTrash", 1, true}, Case{"btnRemoveFromList", 1, false}, Case{"btnCancel", 2, true}}) {
        SCOPED_TRACE(c.button);
        CBatchDelWindow window("BatchDelDialog.xml", &host);
        // Index 4 is not among the checked entries; the count "0/1" shows that the delete list
        // takes precedence over the check marks.
        window.SetDeleteList({4});
        const UINT code = Run(window, [&](HWND h) {
            EXPECT_EQ(DuiTest::TextOf(h, "MProgress"), "0/1");
            if (std::string(c.button) == "btnCancel") {
                ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "BatchDelDialog eng");
                ui_test::ExpectTextsFit(*DuiTest::GetManager(h), "BatchDelDialog eng");
                Render(h, "BatchDelDialog_eng");
            }
            DuiTest::Click(h, c.button);
        });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(window.GetRecycleChoice(), c.recycle);
        EXPECT_FALSE(window.IsWorkerRunning());
    }
    EXPECT_TRUE(host.deleted.empty()) << "the caller removes the one file";
    // Each window of the loop has been destroyed by now, so the counter must be back at 0.
    EXPECT_EQ(g_bProcessDialogOpen, 0);
}

// No entries are added. After the click the delete buttons stay disabled while cancel and close
// work again, and the status line turns red.
TEST_F(BatchDelWindowTest, NothingCheckedLeavesTheWayOut) {
    Language zho("zho");
    CBatchDelWindow window("BatchDelDialog.xml", &host);
    const UINT code = Run(window, [&](HWND h) {
        DuiTest::Click(h, "btnRemoveToTrash");
        EXPECT_TRUE(DuiTest::IsShown(h, "Status"));
        EXPECT_EQ(static_cast<CLabelUI*>(DuiTest::Find(h, "Status"))->GetTextColor(), 0xFFFF0000u);
        EXPECT_FALSE(DuiTest::Find(h, "btnRemoveFromList")->IsEnabled());
        EXPECT_TRUE(DuiTest::Find(h, "btnCancel")->IsEnabled());
        DuiTest::Click(h, "closebtn");
    });
    EXPECT_EQ(code, 2u);
    EXPECT_TRUE(host.deleted.empty());
}

}  // namespace
