/*
 * Drives the real page-order window through its modal loop and checks titles, moves, scrolling and
 * the order handed back. Because opening the window blocks, each test first registers a callback
 * that waits for the window, acts on its controls and finally clicks a closing button; results are
 * checked after the call returns. Pages writes small images to disk, RunList works on a window
 * object the test can inspect, and the tests of OrderPagesForRecognition find the window by class
 * name instead.
 */
#include "output/windows/PdfListWindow.h"

#include "batch/BatchWindowTestSupport.h"
#include "canvas/ImageControlEx.h"
#include "canvas/MyDuiListviewUI.h"

namespace {

using batch_test::BatchWindowTest;
using ui_test::Language;

class PdfListWindowTest : public BatchWindowTest {
protected:
    // Paths are numbered from 0 and reused, so a second call in the same directory overwrites the
    // earlier images. The size arguments swap between neighbours: even pages get 80, 60 and odd
    // ones 60, 80.
    std::vector<std::string> Pages(int n) {
        std::vector<std::string> pages;
        for (int i = 0; i < n; ++i) {
            const std::string path = (dir / ("page" + std::to_string(i) + ".jpg")).string();
            cv::imwrite(path, batch_test::Page(i % 2 ? 60 : 80, i % 2 ? 80 : 60));
            pages.push_back(path);
        }
        return pages;
    }
    // Opens the window on pages; drive runs once its entries have their buttons.
    UINT RunList(CPdfListWindow& window, const std::vector<std::string>& pages,
                 const std::function<void(HWND)>& drive) {
        window.SetFiles(pages);
        // Queued before the modal call below, which does not return until the window closes. That
        // blocking also keeps the locals captured by reference alive while the callback runs.
        DuiTest::Later([&] {
            HWND h = nullptr;
            DuiTest::PumpUntil([&] { return (h = window.GetHWND()) != nullptr && IsWindowVisible(h); }, 10000);
            // Entries and their buttons can arrive after the window is visible, so both are
            // awaited. The count is compared first, so node 0 is looked up only once it exists;
            // pages must therefore not be empty.
            DuiTest::PumpUntil(
                [&] {
                    CMyDuiListviewUI* list = window.GetList();
                    return list && list->GetCount() == static_cast<int>(pages.size()) &&
                           CMyDuiListviewUI::FindByName(list->GetNode(0), "TreeNode_Up") != nullptr;
                },
                10000);
            DuiTest::Render(h);
            drive(h);
        });
        ui_test::Watchdog("CPdfListWindow", 20000);
        return OpenBatchWindow(window, nullptr, "PDF list");
    }
    static CControlUI* Button(CPdfListWindow& w, int entry, const char* name) {
        return CMyDuiListviewUI::FindByName(w.GetList()->GetNode(entry), name);
    }
    // Activates the button directly, without mouse coordinates, so the entry need not be scrolled
    // into view. A failed ASSERT_NE leaves only this helper, not the calling test.
    static void Press(CPdfListWindow& w, int entry, const char* name) {
        auto* button = static_cast<CButtonUI*>(Button(w, entry, name));
        ASSERT_NE(button, nullptr);
        button->Activate();
    }
    static void Select(CPdfListWindow& w, int entry) { static_cast<CListUI*>(w.GetList())->SelectItem(entry, true); }
};

// The recognition's page order is listed under the title it draws.
TEST_F(PdfListWindowTest, ListedUnderItsDrawnTitle) {
    for (const char* code : {"eng", "zho"}) {
        Language language(code, true);
        std::vector<std::string> files = Pages(2);
        // Proves that the callback ran; a false result from OrderPagesForRecognition alone would
        // not show that the title was checked.
        bool seen = false;
        DuiTest::WhenWindowOpens(
            "CPdfListWindow",
            [&](HWND h) {
                seen = true;
                ui_test::ExpectListedAsDrawn(h, code);
                DuiTest::Click(h, "closebtn");
            },
            10000);
        ui_test::Watchdog("CPdfListWindow", 20000);
        EXPECT_FALSE(OrderPagesForRecognition(nullptr, files));
        EXPECT_TRUE(seen) << code;
    }
}

// Entry 2 of six is taken through all four directions, with the full order compared along the way.
// Each press names the index the entry has reached by then, since the buttons travel with their
// entry.
TEST_F(PdfListWindowTest, MovesKeepTheSelectionAndConfirmGivesTheNewOrder) {
    Language zho("zho");
    const std::vector<std::string> p = Pages(6);
    CPdfListWindow window;
    // Declared outside the callback so the scroll check can follow the modal call; -1 means
    // nothing was recorded.
    int scrollBefore = -1;
    int scrollAfter = -1;
    const UINT code = RunList(window, p, [&](HWND h) {
        CMyDuiListviewUI* list = window.GetList();
        ASSERT_GT(window.GetEntryHeight(), 0);
        Select(window, 2);
        DuiTest::Pump(20);
        EXPECT_TRUE(Button(window, 2, "TreeNode_Top")->IsVisible());
        EXPECT_FALSE(Button(window, 1, "TreeNode_Top")->IsVisible());
        EXPECT_GT(window.GetPreview()->GetImageWidth(), 0);
        Render(h, "PDF_PreviewDialog_zho");
        // Scrolls two entries down so that Up has room to scroll back. The position is read back
        // afterwards because the list may settle on another value than the one requested.
        list->SetScrollPos(SIZE{0, 2 * window.GetEntryHeight()});
        DuiTest::Pump(20);
        scrollBefore = list->GetScrollPos().cy;
        Press(window, 2, "TreeNode_Up");
        DuiTest::Pump(20);
        scrollAfter = list->GetScrollPos().cy;
        EXPECT_EQ(list->GetCurSel(), 1);
        EXPECT_TRUE(Button(window, 1, "TreeNode_Up")->IsVisible());
        EXPECT_FALSE(Button(window, 2, "TreeNode_Up")->IsVisible());
        // p[2] has changed places with p[1]; the rest stay put.
        EXPECT_EQ(window.CurrentOrder(), (std::vector<std::string>{p[0], p[2], p[1], p[3], p[4], p[5]}));
        // Top and Bottom, and the ends where they do nothing.
        Press(window, 1, "TreeNode_Bottom");
        EXPECT_EQ(list->GetCurSel(), 5);
        // The entry is already last, so both presses must leave the order as Bottom made it.
        Press(window, 5, "TreeNode_Down");
        Press(window, 5, "TreeNode_Bottom");
        EXPECT_EQ(window.CurrentOrder(), (std::vector<std::string>{p[0], p[1], p[3], p[4], p[5], p[2]}));
        // Index 3 is p[4] at this point, which is why p[4] leads the order expected after Top.
        Select(window, 3);
        Press(window, 3, "TreeNode_Top");
        EXPECT_EQ(list->GetCurSel(), 0);
        Press(window, 0, "TreeNode_Top");
        Press(window, 0, "TreeNode_Up");
        EXPECT_EQ(window.CurrentOrder(), (std::vector<std::string>{p[4], p[0], p[1], p[3], p[5], p[2]}));
        Press(window, 0, "TreeNode_Down");
        EXPECT_EQ(list->GetCurSel(), 1);
        // Thumbnails still belong to their files after the moves.
        EXPECT_EQ(list->GetItems().size(), p.size());
        // The list's item records must be reordered together with its nodes, so both are compared
        // index by index.
        for (int i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetItems()[i].strPath, window.CurrentOrder()[i]);
        DuiTest::Click(h, "ScanCheckButton");
    });
    EXPECT_EQ(code, 1u);
    // Up scrolls by one entry height but not above the top: from two heights it ends at one, from
    // half a height at 0.
    EXPECT_EQ(scrollAfter, std::max(0, scrollBefore - window.GetEntryHeight()));
    // The last Down swapped p[4] and p[0], and confirming must return that state.
    EXPECT_EQ(window.GetOrderedFiles(), (std::vector<std::string>{p[0], p[4], p[1], p[3], p[5], p[2]}));
}

TEST_F(PdfListWindowTest, OneFileAndClosingKeepTheOrder) {
    Language eng("eng");
    struct Case {
        int pages;
        bool move;
        const char* button;
        UINT code;
    };
    // One page with every button pressed, three pages left alone, and three pages moved but then
    // closed. Result 1 is IDOK and 2 is IDCANCEL.
    for (const Case& c :
         {Case{1, true, "ScanCheckButton", 1u}, Case{3, false, "ScanCheckButton", 1u}, Case{3, true, "closebtn", 2u}}) {
        SCOPED_TRACE(std::to_string(c.pages) + c.button);
        const std::vector<std::string> p = Pages(c.pages);
        CPdfListWindow window;
        const UINT code = RunList(window, p, [&](HWND h) {
            // Both fields are tested because the closing case also has three pages; the appearance
            // checks run just once, on the unmoved list.
            if (c.pages == 3 && !c.move) {
                Render(h, "PDF_PreviewDialog_eng");
                ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "PDF_PreviewDialog eng");
                ui_test::ExpectTextsFit(*DuiTest::GetManager(h), "PDF_PreviewDialog eng");
            }
            // With a single page all four presses return early. With three, Down does reorder the
            // list, which makes the empty result after closing meaningful.
            if (c.move) {
                Select(window, 0);
                for (const char* b : {"TreeNode_Top", "TreeNode_Up", "TreeNode_Down", "TreeNode_Bottom"})
                    Press(window, 0, b);
            }
            DuiTest::Click(h, c.button);
        });
        EXPECT_EQ(code, c.code);
        if (c.code == 1)
            EXPECT_EQ(window.GetOrderedFiles(), p);
        else
            EXPECT_TRUE(window.GetOrderedFiles().empty());
    }
}

TEST_F(PdfListWindowTest, RecognitionOrderReplacesTheFilesOnlyWhenConfirmed) {
    Language eng("eng");
    const std::vector<std::string> p = Pages(2);
    for (const char* button : {"closebtn", "ScanCheckButton"}) {
        SCOPED_TRACE(button);
        std::vector<std::string> files = p;
        DuiTest::WhenWindowOpens(
            "CPdfListWindow",
            [button](HWND h) {
                // The window can open before its entries have buttons, so the first move button is
                // awaited before the list is used.
                DuiTest::PumpUntil([&] { return DuiTest::Find(h, "TreeNode_Up") != nullptr; }, 10000);
                auto* list = static_cast<CMyDuiListviewUI*>(DuiTest::Find(h, "pic_list"));
                static_cast<CListUI*>(list)->SelectItem(1, true);
                // Moves the second page to the front in both rounds, so only the closing button
                // decides between p[1], p[0] and the original order.
                static_cast<CButtonUI*>(CMyDuiListviewUI::FindByName(list->GetNode(1), "TreeNode_Top"))->Activate();
                DuiTest::Click(h, button);
            },
            10000);
        const bool confirmed = OrderPagesForRecognition(nullptr, files);
        EXPECT_EQ(confirmed, std::string(button) == "ScanCheckButton");
        EXPECT_EQ(files, confirmed ? (std::vector<std::string>{p[1], p[0]}) : p);
    }
}

}  // namespace
