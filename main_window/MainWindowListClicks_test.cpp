// Clicks on the file list in text rows: the clicked row grows downwards into
// the current file's taller row, the row under the pointer stays the one
// clicked whatever the rows above it lose, nothing is left blank above the
// first row, the whole selected row comes into view, and a press on rows
// that moved under a resting pointer is not delivered.
#include "main_window/FileListTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace main_window_test {
namespace {

struct ListClickTest : FileListTest {
    // The row whose rectangle holds pt (-1 none).
    int RowAt(POINT pt) const {
        Layout();
        for (int i = 0; i < List()->GetCount(); ++i) {
            const RECT r = List()->GetNode(i)->GetPos();
            if (PtInRect(&r, pt)) return i;
        }
        return -1;
    }
    // The room kept below a row after a click.
    int Room() const {
        Layout();
        return List()->GetRoom();
    }
    // The slot of row 0 (its top less its padding) when the list is at its top.
    int FirstSlotTop() const {
        CTreeNodeUI* first = List()->GetNode(0);
        Layout();
        return first->GetPos().top - first->GetPadding().top;
    }
    // Near the top of the row, over the file name.
    POINT PointIn(int row) const {
        const RECT r = RowRect(row);
        return POINT{r.left + 40, r.top + 3};
    }
    // Into the image panel: the pointer leaves the list.
    void PointerAway() {
        const RECT panel = DuiTest::RectOf(H(), "imgpanel");
        DuiTest::MouseMove(H(), POINT{(panel.left + panel.right) / 2, (panel.top + panel.bottom) / 2});
        DuiTest::Pump(5);
    }
    void OpenInTextRows(int files) {
        Open();
        std::vector<std::string> names;
        for (int i = 0; i < files; ++i) names.push_back(Picture("p" + std::to_string(100 + i) + ".jpg", 80, 60));
        Import(names);
        ASSERT_EQ(List()->GetCount(), files);
        ASSERT_TRUE(DuiTest::Click(H(), "Queue"));
        DuiTest::Pump(20);
        ASSERT_EQ(List()->GetThumbnailMode(), 0);
    }
    // Clicks the rows in turn; after each click the row at the pointer is
    // the clicked one, and it is the selected file.
    void ClickInTurn(const std::vector<int>& rows, const std::string& label) {
        for (int row : rows) {
            const POINT pt = PointIn(row);
            const int top = RowRect(row).top;
            ASSERT_EQ(RowAt(pt), row) << label;
            ASSERT_TRUE(DuiTest::ClickAt(H(), pt));
            DuiTest::Pump(10);
            EXPECT_EQ(List()->GetCurSel(), row) << label;
            EXPECT_EQ(RowAt(pt), row) << label << ": after the click on row " << row;
            // The selected look sets the name 2 px lower; nothing more moves.
            EXPECT_NEAR(RowRect(row).top, top, 2) << label << ": row " << row << " stays where it was clicked";
            EXPECT_GE(RowRect(row).bottom - RowRect(row).top, 76) << label << ": the current row is the tall one";
            const RECT body = Body();
            EXPECT_LE(RowRect(row).bottom, body.bottom) << label << ": the whole row shows";
            if (List()->GetScrollPos().cy == 0) {
                EXPECT_EQ(FirstSlotTop(), body.top) << label << ": nothing blank above the first row";
            }
        }
    }
    // The row of the list whose bottom lies lowest in view, whole.
    int LowestWholeRow() const {
        const RECT body = Body();
        int lowest = -1;
        for (int i = 0; i < List()->GetCount(); ++i) {
            const RECT r = RowRect(i);
            if (r.top >= body.top && r.bottom <= body.bottom) lowest = i;
        }
        return lowest;
    }
};

TEST_F(ListClickTest, TheClickedRowStaysUnderThePointer) {
    struct Case {
        const char* label;
        int files;
        int scrollTo;  // -1: leave as it is
        std::vector<int> clicks;
    };
    const Case cases[] = {
        {"long list at the top", 60, 0, {2, 6, 9}},
        {"long list scrolled", 60, 600, {-1, -1}},  // rows picked from what shows
        {"scrolled less than the row grows", 60, 20, {-1, -1}},
        {"click above the current row", 60, 0, {8, 3, 1}},
        {"short list", 6, 0, {1, 4, 5, 0}},
    };
    int openFiles = 0;
    for (const Case& c : cases) {
        if (openFiles != c.files) {
            if (window) {
                window.reset();
                std::lock_guard<std::recursive_mutex> hold(FileListLock());
                g_vecFileList.clear();
            }
            OpenInTextRows(c.files);
            openFiles = c.files;
        }
        PointerAway();
        if (c.scrollTo >= 0) {
            List()->SetScrollPos(SIZE{0, c.scrollTo});
            Layout();
        }
        std::vector<int> clicks = c.clicks;
        if (clicks[0] < 0) {
            // The second and sixth rows that show whole.
            const RECT body = List()->GetList()->GetPos();
            std::vector<int> shown;
            for (int i = 0; i < List()->GetCount(); ++i) {
                const RECT r = RowRect(i);
                if (r.top >= body.top && r.bottom <= body.bottom) shown.push_back(i);
            }
            ASSERT_GE(shown.size(), 7u) << c.label;
            clicks = {shown[1], shown[5]};
        }
        ClickInTurn(clicks, c.label);
    }
}

// The room kept below the row a click left lasts only while the pointer
// stays on the list and nothing else moves it.
TEST_F(ListClickTest, TheRoomKeptForAClickGoesWhenTheListMovesOtherwise) {
    OpenInTextRows(30);
    struct Case {
        const char* label;
        std::function<void()> action;
        int selected;  // the current row afterwards
    };
    const Case cases[] = {
        {"pointer leaves the list", [&] { PointerAway(); }, 6},
        {"wheel", [&] { DuiTest::Wheel(H(), "pic_list", -120); }, 6},
        {"key down", [&] { DuiTest::KeyPress(H(), VK_DOWN); }, 7},
        {"another row chosen by the program", [&] { window->SelectTreeNode(9, window->GetSelectedIndex()); }, 9},
        {"scroll bar pressed",
         [&] {
             CScrollBarUI* bar = List()->GetVerticalScrollBar();
             ASSERT_TRUE(bar && bar->IsVisible());
             const RECT r = bar->GetPos();
             const POINT at{(r.left + r.right) / 2, r.bottom - 4};
             DuiTest::Press(H(), at);
             DuiTest::Release(H(), at);
         },
         6},
        {"reload",
         [&] {
             List()->LoadFileList(FileListLoadRequest{0, 0, window->GetFilePaths()});
             DuiTest::Pump(10);
         },
         -1},
    };
    for (const Case& c : cases) {
        PointerAway();
        List()->SetScrollPos(SIZE{0, 0});
        ClickInTurn({2, 6}, c.label);
        ASSERT_GT(Room(), 0) << c.label << ": room below row 2 keeps row 6 in place";
        EXPECT_EQ(List()->GetRoomRow(), 2) << c.label;
        c.action();
        DuiTest::Pump(10);
        if (c.selected >= 0) {
            EXPECT_EQ(List()->GetCurSel(), c.selected) << c.label;
        }
        EXPECT_EQ(Room(), 0) << c.label << ": the room is gone";
        const RECT row3 = RowRect(3), row2 = RowRect(2);
        EXPECT_LE(row3.top - row2.bottom, 30) << c.label << ": no gap left below row 2";
    }
}

// The last rows grow below the list's edge: the list scrolls just enough
// to show the whole selected row, and a second press at the resting pointer,
// which now lies over that row's buttons, is not delivered; once the pointer
// has moved, a press is.
TEST_F(ListClickTest, TheLastRowComesIntoViewAndAPressOnMovedRowsIsNotDelivered) {
    OpenInTextRows(40);
    ui_test::Watchdog("CInfoDialog", 20000);
    ui_test::Watchdog("UISkinPickerDialog", 20000);
    PointerAway();
    List()->SetScrollPos(SIZE{0, 100000});
    const int last = LowestWholeRow();
    ASSERT_EQ(last, List()->GetCount() - 1);
    // Where the Details button of a selected row lies across the list.
    CControlUI* details = CMyDuiListviewUI::FindByName(List()->GetNode(List()->GetCurSel()), "TreeNode_Details");
    ASSERT_TRUE(details);
    Layout();
    const int detailsX = (details->GetPos().left + details->GetPos().right) / 2;
    const RECT before = RowRect(last);
    const POINT at{detailsX, before.top + 9};
    ASSERT_TRUE(DuiTest::ClickAt(H(), at));
    DuiTest::Pump(10);
    ASSERT_EQ(List()->GetCurSel(), last);
    const RECT after = RowRect(last);
    EXPECT_LE(after.bottom, Body().bottom) << "the whole row shows";
    EXPECT_GE(after.bottom, Body().bottom - 2) << "no further than that";
    EXPECT_LT(after.top, before.top) << "the row came up into view";
    // The row moved under the resting pointer: its Details button lies there now.
    CControlUI* under = DuiTest::GetManager(H())->FindControl(at);
    ASSERT_TRUE(under);
    ASSERT_EQ(std::string(under->GetName()), "TreeNode_Details");
    bool opened = false;
    NoteDetailsOpening(opened, 3000);
    ASSERT_TRUE(DuiTest::ClickAt(H(), at));
    DuiTest::Pump(300);
    EXPECT_FALSE(opened) << "the press at the resting pointer was delivered";
    EXPECT_EQ(List()->GetCurSel(), last);
    // Moved away and back: the user aims at the button as it shows.
    DuiTest::MouseMove(H(), POINT{at.x - 40, at.y - 40});
    NoteDetailsOpening(opened, 10000);
    ASSERT_TRUE(DuiTest::ClickAt(H(), at));
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return opened; }, 10000));

    // Rows the user scrolled under a resting pointer take its press.
    DuiTest::Pump(50);
    const POINT rest = PointIn(last - 5);
    DuiTest::MouseMove(H(), rest);
    ASSERT_TRUE(DuiTest::ClickAt(H(), rest));
    DuiTest::Pump(10);
    ASSERT_EQ(List()->GetCurSel(), last - 5);
    const int topBefore = RowRect(List()->GetCurSel()).top;
    POINT screen = rest;  // the wheel turned where the pointer rests
    ::ClientToScreen(H(), &screen);
    ::SendMessage(H(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(screen.x, screen.y));
    DuiTest::Pump(10);
    ASSERT_NE(RowRect(List()->GetCurSel()).top, topBefore) << "the wheel moved the rows";
    const int shown = RowAt(rest);
    ASSERT_GE(shown, 0);
    ASSERT_TRUE(DuiTest::ClickAt(H(), rest));
    DuiTest::Pump(10);
    EXPECT_EQ(List()->GetCurSel(), shown);
}

TEST_F(ListClickTest, TheListScrolledToItsEndRendersInEnglishAndChinese) {
    for (const char* lang : {"eng", "zho"}) {
        SCOPED_TRACE(lang);
        UseLanguage(lang);
        Open();
        std::vector<std::string> names;
        for (int i = 0; i < 30; ++i)
            names.push_back(
                Picture("IMG_20240117_book_scan_" + std::to_string(100 + i) + (i % 2 ? "_R.jpg" : "_L.jpg"), 80, 60));
        Import(names);
        ASSERT_TRUE(DuiTest::Click(H(), "Queue"));
        PointerAway();
        List()->SetScrollPos(SIZE{0, 100000});
        const int last = List()->GetCount() - 1;
        ASSERT_TRUE(DuiTest::ClickAt(H(), PointIn(last)));
        DuiTest::Pump(20);
        ASSERT_EQ(List()->GetCurSel(), last);
        EXPECT_LE(RowRect(last).bottom, Body().bottom);
        ASSERT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main-list-end-") + lang + ".png")));
        for (const std::string& name : names) CloseAndForget(name);
    }
}

}  // namespace
}  // namespace main_window_test
