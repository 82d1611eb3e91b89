// Clicks on the file list in text rows: the clicked row grows into the
// current file's taller row, and the row under the pointer stays the one
// clicked whatever the rows above it lose or gain.
#include "main_window/MainWindowTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace main_window_test {
namespace {

struct ListClickTest : MainWindowTest {
    CMyDuiListviewUI* List() const { return window->GetFileList(); }
    void Layout() const { DuiTest::GetManager(H())->UpdateLayout(); }
    RECT RowRect(int row) const {
        Layout();
        return List()->GetNode(row)->GetPos();
    }
    // The row whose rectangle holds pt (-1 none).
    int RowAt(POINT pt) const {
        Layout();
        for (int i = 0; i < List()->GetCount(); ++i) {
            const RECT r = List()->GetNode(i)->GetPos();
            if (PtInRect(&r, pt)) return i;
        }
        return -1;
    }
    // The room above the first row.
    int TopRoom() const {
        Layout();
        return List()->GetList()->GetInset().top;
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
        }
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

// The room made above the rows lasts only while the pointer stays on the
// list and nothing else moves it.
TEST_F(ListClickTest, TheRoomAboveTheRowsGoesWhenTheListMovesOtherwise) {
    OpenInTextRows(30);
    const int plain = TopRoom();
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
        ASSERT_GT(TopRoom(), plain) << c.label << ": room above the first row keeps row 6 in place";
        c.action();
        DuiTest::Pump(10);
        if (c.selected >= 0) {
            EXPECT_EQ(List()->GetCurSel(), c.selected) << c.label;
        }
        EXPECT_EQ(TopRoom(), plain) << c.label << ": the room is gone";
    }
}

}  // namespace
}  // namespace main_window_test
