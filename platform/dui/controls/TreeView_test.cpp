// A tree as the recognition-language chooser builds and drives it: letter
// headings with rows whose folder buttons are check boxes, enabling per node,
// hidden headings, a heading scrolled to the top.
#include "platform/dui/DuiTestSupport.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

using duitest::OpenAndInit;
using duitest::PixelAt;
using duitest::Skin;
using duitest::TestWindow;

namespace {

using TreeView = duitest::WindowTest;

// Opaque ARGB values, compared exactly with rendered pixels: red is the picture of an unticked
// box, green that of a ticked one.
constexpr DWORD kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// Holds the window and plain pointers to its nodes. The tests pick nodes by position: headings 0
// to 2 are A, B and C, and languages 0 to 4 are Afrikaans, Arabic, Catalan, Chinese and Czech, in
// either building order. B has no rows.
struct Chooser {
    // headingsFirst: every heading, then the rows under them (as the
    // language chooser builds it); else each heading with its rows.
    explicit Chooser(const std::filesystem::path& dir, bool headingsFirst = true)
        : w(Skin(R"(<VerticalLayout><TreeView name="language_list" vscrollbar="true" height="60" />
                  <Label name="LanguageShow" /><Control /></VerticalLayout>)"),
            dir.string()) {
        // Check-box pictures: a 16 x 16 corner of a bigger picture, drawn into 14 x 14.
        QImage normal(20, 20, QImage::Format_ARGB32), down(20, 20, QImage::Format_ARGB32);
        // Both pictures are written before the window opens, into the directory given to it, since
        // the box attributes below name them without a path.
        normal.fill(QColor(kRed));
        down.fill(QColor(kGreen));
        normal.save(QString::fromStdString((dir / "check_normal.png").string()));
        down.save(QString::fromStdString((dir / "check_down.png").string()));
        h = OpenAndInit(w);
        tree = static_cast<CTreeViewUI*>(w.Ctl("language_list")->GetInterface("TreeView"));
        const char* letters = "ABC";
        const std::vector<std::vector<const char*>> rows = {
            {"Afrikaans", "Arabic"}, {}, {"Catalan", "Chinese", "Czech"}};
        const auto addHeading = [this](char letter) {
            auto* heading = new CTreeNodeUI;
            std::string text = std::string("    ") + letter;
            heading->SetItemText(text.c_str());
            heading->SetUserData(text.c_str());
            heading->SetFixedHeight(20);
            // The 2 px on top separate a line from the one above; the position checks count them
            // as + 2.
            heading->SetPadding(RECT{0, 2, 2, 0});
            heading->SetBkColor(0xFFD4D5D9);
            tree->Add(heading);
            headings.push_back(heading);
        };
        // With all headings in the tree first, a row added later has to be placed between two of
        // them, not at the end.
        if (headingsFirst)
            for (int i = 0; i < 3; ++i) addHeading(letters[i]);
        for (int i = 0; i < 3; ++i) {
            if (!headingsFirst) addHeading(letters[i]);
            CTreeNodeUI* heading = headings[static_cast<std::size_t>(i)];
            for (const char* name : rows[i]) {
                auto* row = new CTreeNodeUI;
                CCheckBoxUI* box = row->GetFolderButton();
                box->SetAttribute("padding", "0,5,0,0");
                box->SetAttribute("normalimage", "file='check_normal.png' source='0,0,16,16' dest='0,0,14,14'");
                box->SetAttribute("selectedimage", "file='check_down.png' source='0,0,16,16' dest='0,0,14,14'");
                row->SetPadding(RECT{10, 2, 2, 0});
                row->SetItemTextColor(0xFF282E41);
                row->SetItemText(name);
                row->SetUserData(name);
                row->SetFixedHeight(20);
                heading->AddChildNode(row);
                languages.push_back(row);
            }
        }
        // The folder buttons have no name, so an empty sender name tells their changes from those
        // of named controls. Changes made with Selected(..., false) don't arrive here, so the
        // label keeps its text then.
        w.onNotify = [this](TNotifyUI& m) {
            if (m.sType == DUI_MSGTYPE_SELECTCHANGED && m.pSender && m.pSender->GetName().empty()) Collect();
        };
    }
    // The window is destroyed while w and the callback it holds still exist, because members go
    // after this body.
    ~Chooser() { ::DestroyWindow(h); }

    // Builds the text anew from languages, so it follows tree order and not click order: ticking
    // Chinese and then Arabic gives "Arabic; Chinese".
    void Collect() {
        CDuiString text;
        for (CTreeNodeUI* row : languages)
            if (row->GetFolderButton()->IsSelected()) text += (text.empty() ? "" : "; ") + row->GetItemText();
        w.Ctl("LanguageShow")->SetText(text.c_str());
    }
    // Resets the tree for use or for lock-out: boxes are unticked in both cases, and node, folder
    // button and item button are switched separately. Childless headings are hidden with on, and
    // off doesn't show them again.
    void Enable(bool on) {
        for (int i = 0; i < tree->GetCount(); ++i) {
            auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i)->GetInterface("TreeNode"));
            // The false second argument keeps this quiet; otherwise resetting ticked boxes would
            // send selectchanged and run Collect.
            node->GetFolderButton()->Selected(false, false);
            node->GetFolderButton()->SetEnabled(on);
            node->SetEnabled(on);
            node->GetItemButton()->SetEnabled(on);
        }
        if (on)
            for (CTreeNodeUI* heading : headings)
                if (!heading->IsHasChild()) heading->SetVisible(false);
    }
    // The tree is 60 px high and a line takes 22 (20 and its padding), so fewer than three fit.
    // The node is scrolled into view and laid out first, or the returned point could lie outside
    // the tree or be out of date.
    POINT BoxOf(CTreeNodeUI* row) {
        tree->EnsureVisible(row->GetTreeIndex());
        DuiTest::GetManager(h)->UpdateLayout();
        return DuiTest::CenterOf(row->GetFolderButton());
    }

    TestWindow w;
    HWND h = nullptr;
    CTreeViewUI* tree = nullptr;
    std::vector<CTreeNodeUI*> headings, languages;
};

TEST_F(TreeView, FolderButtonsAsCheckBoxesSendNamelessSelectChanged) {
    auto dir = yp::testing::MakeTempDir("tree");
    Chooser c(dir);
    c.Enable(true);
    CTreeNodeUI* chinese = c.languages[3];
    CTreeNodeUI* arabic = c.languages[1];
    // The picture's 16 x 16 corner fills the button's 14 x 14 (below its 5 px padding).
    c.BoxOf(chinese);
    RECT box = chinese->GetFolderButton()->GetPos();
    EXPECT_EQ(box.top - chinese->GetPos().top, 5) << "the button's padding";
    QImage shot = DuiTest::Render(c.h);
    // A picture 14 px wide covers offsets 0 to 13, so 13 is its last pixel; offset 15 would still
    // be red if it were drawn at 16.
    EXPECT_EQ(PixelAt(shot, POINT{box.left + 13, box.top + 13}), kRed);
    EXPECT_NE(PixelAt(shot, POINT{box.left + 15, box.top + 15}), kRed) << "14 x 14, not 16";
    ASSERT_TRUE(DuiTest::ClickAt(c.h, c.BoxOf(chinese)));
    box = chinese->GetFolderButton()->GetPos();
    EXPECT_EQ(PixelAt(DuiTest::Render(c.h), POINT{box.left + 5, box.top + 5}), kGreen) << "ticked";
    ASSERT_TRUE(DuiTest::ClickAt(c.h, c.BoxOf(arabic)));
    EXPECT_EQ(c.w.Count("selectchanged:"), 2) << "from the nameless buttons";
    EXPECT_EQ(DuiTest::TextOf(c.h, "LanguageShow"), "Arabic; Chinese") << "tree order";
    ASSERT_TRUE(DuiTest::ClickAt(c.h, c.BoxOf(chinese)));
    EXPECT_EQ(DuiTest::TextOf(c.h, "LanguageShow"), "Arabic");
    // Collapsing a letter group hides its rows and adds nothing.
    ASSERT_TRUE(DuiTest::ClickAt(c.h, c.BoxOf(c.headings[0])));
    EXPECT_FALSE(arabic->IsVisible());
    EXPECT_EQ(DuiTest::TextOf(c.h, "LanguageShow"), "Arabic");
}

TEST_F(TreeView, RowsFollowTheirHeadingWhateverTheOrderTheyWereAddedIn) {
    for (bool headingsFirst : {true, false}) {
        SCOPED_TRACE(headingsFirst ? "headings first" : "each heading with its rows");
        auto dir = yp::testing::MakeTempDir("tree");
        Chooser c(dir, headingsFirst);
        // A grandchild added late goes after its parent, before the next row.
        auto* dialect = new CTreeNodeUI;
        dialect->SetItemText("Catalan (Valencian)");
        // languages[2] is Catalan, itself a row, which makes the new node a third level.
        c.languages[2]->AddChildNode(dialect);
        std::vector<std::string> order;
        for (int i = 0; i < c.tree->GetCount(); ++i)
            order.push_back(static_cast<CTreeNodeUI*>(c.tree->GetItemAt(i)->GetInterface("TreeNode"))->GetItemText());
        EXPECT_EQ(order, (std::vector<std::string>{"    A", "Afrikaans", "Arabic", "    B", "    C", "Catalan",
                                                   "Catalan (Valencian)", "Chinese", "Czech"}));
        // Collapsing A hides the rows right below it and moves B up to it.
        c.Enable(true);
        DuiTest::GetManager(c.h)->UpdateLayout();
        ASSERT_TRUE(DuiTest::ClickAt(c.h, c.BoxOf(c.headings[0])));
        DuiTest::GetManager(c.h)->UpdateLayout();
        EXPECT_FALSE(c.languages[0]->IsVisible());
        EXPECT_EQ(c.headings[2]->GetPos().top, c.headings[0]->GetPos().bottom + 2) << "B is hidden: C follows A";
    }
}

TEST_F(TreeView, DisabledNodesTakeNoClicksAndHiddenHeadingsNoRoom) {
    auto dir = yp::testing::MakeTempDir("tree");
    Chooser c(dir);
    c.Enable(false);
    // The click goes to the middle of a real box, so what stops it is the disabled state and not a
    // miss.
    DuiTest::ClickAt(c.h, c.BoxOf(c.languages[0]));
    EXPECT_FALSE(c.languages[0]->GetFolderButton()->IsSelected()) << "disabled button";
    EXPECT_EQ(c.w.Count("selectchanged:"), 0);
    EXPECT_FALSE(c.languages[0]->IsEnabled());
    EXPECT_FALSE(c.languages[0]->GetItemButton()->IsEnabled());
    // B has no rows: hidden, the C heading follows A's rows directly.
    c.Enable(true);
    DuiTest::GetManager(c.h)->UpdateLayout();
    EXPECT_FALSE(c.headings[1]->IsVisible());
    RECT a1 = c.languages[1]->GetPos(), cHead = c.headings[2]->GetPos();
    EXPECT_EQ(cHead.top, a1.bottom + 2) << "only C's top padding between them";
    DuiTest::ClickAt(c.h, c.BoxOf(c.languages[0]));
    EXPECT_TRUE(c.languages[0]->GetFolderButton()->IsSelected());
    // Re-disabling unchecks every box.
    c.Enable(false);
    EXPECT_FALSE(c.languages[0]->GetFolderButton()->IsSelected());
}

TEST_F(TreeView, ScrollPosBringsAHeadingToTheTop) {
    auto dir = yp::testing::MakeTempDir("tree");
    Chooser c(dir);
    c.Enable(true);
    DuiTest::GetManager(c.h)->UpdateLayout();
    CTreeNodeUI* heading = c.headings[2];
    // How far C lies below the top of the tree. A and its two rows take 3 x 22 = 66 px, so C is 66
    // px below A with B hidden.
    const int offset = heading->GetPos().top - c.tree->GetPos().top;
    ASSERT_GT(c.tree->GetScrollRange().cy, 0);
    SIZE pos = c.tree->GetScrollPos();
    // The scroll position is absolute, so the offset is added to the current one.
    c.tree->SetScrollPos(SIZE{pos.cx, pos.cy + offset});
    DuiTest::GetManager(c.h)->UpdateLayout();
    // C can reach the top only if the range goes that far; the rows below C provide the room.
    ASSERT_LE(pos.cy + offset, c.tree->GetScrollRange().cy);
    EXPECT_EQ(heading->GetPos().top, c.tree->GetPos().top);
    EXPECT_EQ(c.tree->GetVerticalScrollBar()->GetScrollPos(), pos.cy + offset);
    // Back to the first heading.
    c.tree->SetScrollPos(SIZE{0, c.headings[0]->GetPos().top - c.tree->GetPos().top + c.tree->GetScrollPos().cy});
    DuiTest::GetManager(c.h)->UpdateLayout();
    EXPECT_EQ(c.headings[0]->GetPos().top, c.tree->GetPos().top);
}

}  // namespace
