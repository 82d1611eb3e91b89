// The standard controls driven through real input events in an offscreen
// window: notifications, states, layout and the Qt editors.
#include "platform/dui/UITesting.h"
#include "platform/dui/controls/UIControls.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTextEdit>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// One notification, copied when it arrives. It keeps the sender's name rather than a pointer, so
// notes can be compared whatever happens to the control later.
struct Note {
    std::string type;
    std::string sender;
    WPARAM wParam;
    LPARAM lParam;
    bool checkedAtNote;  // a check box's state when the note came
};

// An offscreen host for one skin: it builds the controls from XML, passes window messages to the
// paint manager and records the notifications that come back. Tests send input, then compare the
// recorded notes.
class ControlsWindow : public CWindowWnd, public INotifyUI {
public:
    explicit ControlsWindow(std::string xml) : m_xml(std::move(xml)) {
        // Create delivers WM_CREATE before it returns, so HandleMessage builds the skin from m_xml
        // during this call. The members are already constructed by then.
        Create(nullptr, "", WS_POPUP | WS_VISIBLE, 0, 0, 0, 400, 300);
        // Controls need their rectangles before simulated mouse input can hit them. Clearing the
        // notes afterwards means a test sees only what happens after construction.
        m_pm.UpdateLayout();
        notes.clear();
    }
    ~ControlsWindow() override {
        // The window must go while m_pm is still alive, since its messages pass through the
        // manager; members are destroyed only after this body. The pump then lets events still
        // queued run.
        if (IsWindow(GetHWND())) DestroyWindow(GetHWND());
        DuiTest::Pump(0);
    }
    void Notify(TNotifyUI& msg) override {
        // Timer and hover notes depend on timing and on the path of the pointer, so they would
        // make exact comparisons of the sequence unreliable.
        if (msg.sType == DUI_MSGTYPE_TIMER || msg.sType == "mouseenter" || msg.sType == "mouseleave") return;
        bool checked = false;
        // Check boxes answer to "Option" as well, so one query covers both. The state has to be
        // read now, because it may change right after this note.
        if (msg.pSender)
            if (auto* box = static_cast<COptionUI*>(msg.pSender->GetInterface("Option"))) checked = box->IsSelected();
        notes.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : "", msg.wParam, msg.lParam, checked});
    }
    // Gives each note as "type:sender" in order of arrival, such as "click:b", so a whole sequence
    // can be compared at once.
    std::vector<std::string> Types() const {
        std::vector<std::string> t;
        for (const Note& n : notes) t.push_back(n.type + ":" + n.sender);
        return t;
    }
    template <class T>
    T* Get(const char* name) {
        // The cast is not checked: the caller must name the type the skin really creates. An
        // unknown name gives null.
        return static_cast<T*>(m_pm.FindControl(name));
    }
    HWND h() const { return GetHWND(); }
    CPaintManagerUI& pm() { return m_pm; }
    std::vector<Note> notes;

protected:
    LPCTSTR GetWindowClassName() const override { return "ControlsTest"; }
    UINT GetClassStyle() const override { return CS_DBLCLKS; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) {
            // The manager needs its window before the builder creates controls for it. The
            // notifier is added after the dialog is attached, so building the skin records
            // nothing.
            m_pm.Init(m_hWnd);
            CDialogBuilder builder;
            m_pm.AttachDialog(builder.Create(m_xml.c_str(), nullptr, nullptr, &m_pm));
            m_pm.AddNotifier(this);
            return 0;
        }
        LRESULT res = 0;
        if (m_pm.MessageHandler(uMsg, wParam, lParam, res)) return res;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }

private:
    std::string m_xml;
    CPaintManagerUI m_pm;
};

// The size matches the 400 by 300 window made by ControlsWindow. The layout stacks its children,
// so most skins end with a plain Control that takes up the remaining height.
std::string Skin(const std::string& body) {
    return "<Window size=\"400,300\"><VerticalLayout>" + body + "</VerticalLayout></Window>";
}

struct App : ::testing::Environment {
    void SetUp() override { DuiTest::EnsureApplication(); }
};
// Initialising this constant registers the environment before the tests run, so the application
// exists before any window is made. The test framework owns the object, so it must not be deleted
// here.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new App);

using Types = std::vector<std::string>;

TEST(Controls, FactoryMakesEveryTagWithItsClassName) {
    RegisterStandardControls();
    struct Case {
        const char* tag;
        const char* cls;
        const char* iface;
    };
    // Each row gives the skin tag, the class name reported and an interface the control must
    // answer to. The interface can be that of a base: CheckBox answers to "Option" and Slider to
    // "Progress".
    for (const Case& c : {Case{"Label", "LabelUI", "Label"},
                          Case{"text", "TextUI", "Text"},
                          Case{"Button", "ButtonUI", "Button"},
                          Case{"Option", "OptionUI", "Option"},
                          Case{"CheckBox", "CheckBoxUI", "Option"},
                          Case{"Edit", "EditUI", "Edit"},
                          Case{"RichEdit", "RichEditUI", "RichEdit"},
                          Case{"Combo", "ComboUI", "IListOwner"},
                          Case{"List", "ListUI", "IList"},
                          Case{"ListHeader", "ListHeaderUI", "ListHeader"},
                          Case{"ListHeaderItem", "ListHeaderItemUI", "ListHeaderItem"},
                          Case{"ListLabelElement", "ListLabelElementUI", "ListItem"},
                          Case{"ListTextElement", "ListTextElementUI", "ListItem"},
                          Case{"ListContainerElement", "ListContainerElementUI", "ListItem"},
                          Case{"TreeView", "TreeViewUI", "List"},
                          Case{"TreeNode", "TreeNodeUI", "ListItem"},
                          Case{"Progress", "ProgressUI", "Label"},
                          Case{"Slider", "SliderUI", "Progress"},
                          Case{"ScrollBar", "ScrollBarUI", "ScrollBar"},
                          Case{"GifAnim", "GifAnimUI", "GifAnim"},
                          Case{"WebBrowser", "WebBrowserUI", "WebBrowser"}}) {
        std::unique_ptr<CControlUI> control(CreateControlByTag(c.tag));
        // Stops the test here, as the next lines would dereference a null control.
        ASSERT_TRUE(control) << c.tag;
        EXPECT_STREQ(control->GetClass(), c.cls);
        EXPECT_NE(control->GetInterface(c.iface), nullptr) << c.tag;
    }
}

TEST(Controls, ButtonClicksOnlyWhenReleasedInside) {
    ControlsWindow w(Skin("<Button name=\"b\" height=\"40\" text=\"确定\"/><Control/>"));
    ASSERT_TRUE(DuiTest::Click(w.h(), "b"));
    EXPECT_EQ(w.Types(), (Types{"setfocus:b", "click:b"}));
    w.notes.clear();
    const POINT c = DuiTest::CenterOf(w.Get<CControlUI>("b"));
    // The button is 40 high, so releasing at y 200 is well outside it. No setfocus is expected
    // either, because the button kept the focus from the first click.
    DuiTest::Drag(w.h(), c, POINT{c.x, 200});
    EXPECT_EQ(w.Types(), Types{});  // pressed, dragged out, released outside
    w.Get<CButtonUI>("b")->SetEnabled(false);
    DuiTest::Click(w.h(), "b");
    EXPECT_EQ(w.Types(), Types{});
}

TEST(Controls, CheckBoxSendsClickBeforeItsStateChanges) {
    ControlsWindow w(Skin("<CheckBox name=\"c\" height=\"30\"/><Control/>"));
    DuiTest::Click(w.h(), "c");
    ASSERT_EQ(w.Types(), (Types{"setfocus:c", "click:c", "selectchanged:c"}));
    // Note 0 is setfocus, note 1 the click and note 2 selectchanged. A click handler therefore
    // still reads the old state, and only selectchanged shows the new one.
    EXPECT_FALSE(w.notes[1].checkedAtNote);
    EXPECT_TRUE(w.notes[2].checkedAtNote);
    EXPECT_TRUE(w.Get<CCheckBoxUI>("c")->GetCheck());
    w.notes.clear();
    DuiTest::Click(w.h(), "c");
    EXPECT_FALSE(w.Get<CCheckBoxUI>("c")->GetCheck());
    // Setting the state by code without events sends nothing.
    w.notes.clear();
    w.Get<CCheckBoxUI>("c")->SetCheck(true, false);
    EXPECT_EQ(w.Types(), Types{});
    EXPECT_TRUE(w.Get<CCheckBoxUI>("c")->GetCheck());
}

TEST(Controls, OptionsOfAGroupAreExclusive) {
    ControlsWindow w(
        Skin("<HorizontalLayout height=\"30\"><Option name=\"a\" group=\"g\" selected=\"true\"/>"
             "<Option name=\"b\" group=\"g\"/><Option name=\"solo\"/></HorizontalLayout><Control/>"));
    auto* a = w.Get<COptionUI>("a");
    auto* b = w.Get<COptionUI>("b");
    EXPECT_TRUE(a->IsSelected());
    DuiTest::Click(w.h(), "b");
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    // The member losing the selection reports before the one gaining it, so a handler of the
    // second note finds the group already settled.
    EXPECT_EQ(w.Types(), (Types{"setfocus:b", "click:b", "selectchanged:a", "selectchanged:b"}));
    // A selected group member stays selected when clicked again.
    w.notes.clear();
    DuiTest::Click(w.h(), "b");
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(w.Types(), (Types{"click:b"}));
    // An option without a group toggles.
    DuiTest::Click(w.h(), "solo");
    DuiTest::Click(w.h(), "solo");
    EXPECT_FALSE(w.Get<COptionUI>("solo")->IsSelected());
}

TEST(Controls, EditShowsAQtEditorWhileFocusedAndReportsTyping) {
    ControlsWindow w(
        Skin("<Edit name=\"e\" height=\"30\" maxchar=\"5\" text=\"ab\"/>"
             "<Edit name=\"pw\" height=\"30\" password=\"true\"/>"
             "<Edit name=\"num\" height=\"30\" numberonly=\"true\"/>"
             "<Edit name=\"ro\" height=\"30\" readonly=\"true\" text=\"固定\"/><Control/>"));
    auto* e = w.Get<CEditUI>("e");
    // The Qt editor exists only while the control has the focus, so there is none yet.
    EXPECT_EQ(e->GetEditor(), nullptr);
    ASSERT_TRUE(DuiTest::Type(w.h(), "e", "cdefg"));
    ASSERT_NE(e->GetEditor(), nullptr);
    EXPECT_TRUE(e->GetEditor()->isVisible());
    const RECT rc = e->GetPos();
    // The right and bottom of a RECT are exclusive, so their differences are the width and height
    // QRect takes. The editor must not spill over the control.
    EXPECT_TRUE(QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top).contains(e->GetEditor()->geometry()));
    EXPECT_EQ(e->GetText(), "abcde");  // the limit holds
    int changes = 0;
    for (const Note& n : w.notes) changes += n.type == "textchanged" && n.sender == "e";
    // The text starts as "ab" with a limit of 5, so only c, d and e are accepted, one note each; f
    // and g change nothing and send nothing.
    EXPECT_EQ(changes, 3);
    w.notes.clear();
    DuiTest::KeyPress(w.h(), VK_RETURN);
    EXPECT_EQ(w.Types(), (Types{"return:e"}));
    // Focus elsewhere: the editor goes, the text stays; setting text by code
    // sends nothing.
    DuiTest::Type(w.h(), "pw", "secret");
    EXPECT_EQ(e->GetEditor(), nullptr);
    EXPECT_EQ(e->GetText(), "abcde");
    EXPECT_EQ(w.Get<CEditUI>("pw")->GetText(), "secret");
    EXPECT_EQ(w.Get<CEditUI>("pw")->GetEditor()->echoMode(), QLineEdit::Password);
    DuiTest::Type(w.h(), "num", "1a2");
    // The letter is dropped and the digits around it are kept, so "1a2" becomes "12".
    EXPECT_EQ(w.Get<CEditUI>("num")->GetText(), "12");
    DuiTest::Type(w.h(), "ro", "x");
    EXPECT_EQ(w.Get<CEditUI>("ro")->GetText(), "固定");
    w.notes.clear();
    e->SetText("new");
    EXPECT_EQ(w.Types(), Types{});
    EXPECT_EQ(e->GetText(), "new");
}

TEST(Controls, RichEditKeepsItsEditorAndReportsChanges) {
    ControlsWindow w(Skin("<RichEdit name=\"r\" height=\"80\" text=\"第一行\"/><Control/>"));
    auto* r = w.Get<CRichEditUI>("r");
    // Unlike a plain Edit, this control has its editor from the start, without the focus.
    ASSERT_NE(r->GetEditor(), nullptr);
    EXPECT_TRUE(r->GetEditor()->isVisible());
    EXPECT_EQ(r->GetText(), "第一行");
    // The test driver's press lands on the Qt editor itself, which takes no
    // focus from a synthetic event: focus the control as a click would.
    r->SetFocus();
    // Puts the caret behind the existing text, so that typing appends to it, as the next check
    // expects.
    r->SetSel(-1, -1);
    DuiTest::Type(w.h(), "", "ab");
    EXPECT_EQ(r->GetText(), "第一行ab");
    EXPECT_FALSE(w.notes.empty());
    r->SetVisible(false);
    EXPECT_FALSE(r->GetEditor()->isVisible());
}

TEST(Controls, SliderReportsOnlyTheUsersChanges) {
    ControlsWindow w(
        Skin("<Slider name=\"s\" height=\"20\" width=\"210\" min=\"0\" max=\"100\" thumbsize=\"10,10\"/>"
             "<Control/>"));
    auto* s = w.Get<CSliderUI>("s");
    s->SetValue(30);
    EXPECT_EQ(s->GetValue(), 30);
    // A value set by code changes the slider without a note; only the user's input reports.
    EXPECT_EQ(w.Types(), Types{});
    const RECT rc = s->GetPos();
    // Right end of the track: the maximum; the press and the release.
    DuiTest::ClickAt(w.h(), POINT{rc.right - 1, (rc.top + rc.bottom) / 2});
    EXPECT_EQ(s->GetValue(), 100);
    ASSERT_FALSE(w.notes.empty());
    EXPECT_EQ(w.notes.back().type, "valuechanged");
    EXPECT_EQ(w.notes.back().wParam, static_cast<WPARAM>(UIEVENT_BUTTONUP));
    // A drag sends one note, on release.
    w.notes.clear();
    // The slider is 210 wide and the thumb 10, which leaves 200 pixels of travel for 0 to 100. The
    // drag starts at the thumb's centre at the maximum, right - 5, and ends 100 pixels into the
    // travel: 100 / 200 gives 50.
    DuiTest::Drag(w.h(), POINT{rc.right - 5, 10}, POINT{rc.left + 5 + 100, 10}, 6);
    int values = 0;
    for (const Note& n : w.notes) values += n.type == "valuechanged";
    EXPECT_EQ(values, 1);
    EXPECT_EQ(s->GetValue(), 50);
    s->SetValue(500);
    // Values from code are limited to the range as well: 500 becomes 100.
    EXPECT_EQ(s->GetValue(), 100);
}

TEST(Controls, ListSelectsRowsAndReportsClicksAndActivation) {
    ControlsWindow w(
        Skin("<List name=\"l\" vscrollbar=\"true\"><ListHeader height=\"24\">"
             "<ListHeaderItem text=\"名称\" width=\"150\"/><ListHeaderItem text=\"大小\" width=\"100\"/>"
             "</ListHeader>"
             "<ListTextElement name=\"r0\" text=\"a.jpg\" text1=\"1 KB\" height=\"30\"/>"
             "<ListTextElement name=\"r1\" text=\"b.jpg\" text1=\"2 KB\" height=\"30\"/>"
             "<ListLabelElement name=\"r2\" text=\"c.jpg\" height=\"30\"/></List>"));
    auto* list = w.Get<CListUI>("l");
    // The header is not counted as a row, so index 0 is r0.
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetListInfo()->nColumns, 2);
    // The distance between the starts of the two columns is the width of the first, as the header
    // item sets it.
    EXPECT_EQ(list->GetListInfo()->rcColumn[1].left - list->GetListInfo()->rcColumn[0].left, 150);
    ASSERT_TRUE(DuiTest::Select(w.h(), "l", 1));
    EXPECT_EQ(list->GetCurSel(), 1);
    bool sawSelect = false, sawClick = false;
    for (const Note& n : w.notes) {
        if (n.type == "itemselect") {
            sawSelect = true;
            EXPECT_EQ(n.sender, "l");
            // wParam carries the newly selected index and lParam the previous one, -1 when nothing
            // was selected. The flags checked after the loop make sure these checks ran at all.
            EXPECT_EQ(n.wParam, 1u);
            EXPECT_EQ(n.lParam, -1);
        }
        sawClick |= n.type == "itemclick" && n.sender == "r1";
    }
    EXPECT_TRUE(sawSelect);
    EXPECT_TRUE(sawClick);
    w.notes.clear();
    DuiTest::DoubleClick(w.h(), "r2");
    Types types = w.Types();
    // One double click on a row gives both notes, so a handler can listen to either. The search
    // ignores the other notes sent around them.
    EXPECT_NE(std::find(types.begin(), types.end(), "itemdbclick:r2"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "itemactivate:r2"), types.end());
    EXPECT_EQ(list->GetCurSel(), 2);
    // Keys move the selection; removing rows keeps it on the same row.
    DuiTest::KeyPress(w.h(), VK_UP);
    EXPECT_EQ(list->GetCurSel(), 1);
    list->RemoveAt(0);
    // Row r1 was selected at index 1 and moves to 0 when r0 goes. The second column's text
    // confirms that it is still the same row.
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_EQ(static_cast<CListTextElementUI*>(list->GetItemAt(0))->GetText(1), std::string("2 KB"));
    // Many rows scroll; selecting a far one brings it into view.
    for (int i = 0; i < 30; ++i) {
        auto* row = new CListLabelElementUI;
        row->SetText(("row " + std::to_string(i)).c_str());
        row->SetFixedHeight(30);
        list->Add(row);
    }
    // The new rows have no positions until the layout has run, and Select has to click at one.
    w.pm().UpdateLayout();
    // Two old rows and 30 new ones make indexes 0 to 31. At 30 pixels a row, fewer than ten fit in
    // the window, so row 30 can only be reached by scrolling.
    ASSERT_TRUE(DuiTest::Select(w.h(), "l", 30));
    EXPECT_EQ(list->GetCurSel(), 30);
    EXPECT_GT(list->GetScrollPos().cy, 0);
}

TEST(Controls, ComboOpensItsDropListAndSelects) {
    ControlsWindow w(
        Skin("<Combo name=\"c\" height=\"30\" width=\"200\">"
             "<ListLabelElement text=\"A4\"/><ListLabelElement text=\"A5\"/>"
             "<ListLabelElement text=\"自定义\"/></Combo><Combo name=\"empty\" height=\"30\"/><Control/>"));
    auto* combo = w.Get<CComboUI>("c");
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(combo->GetText(), "A4");
    EXPECT_EQ(w.Types(), Types{});  // the first element is chosen silently
    ASSERT_TRUE(DuiTest::Select(w.h(), "c", 2));
    // The drop list may still be closing after the click, so events are processed until it has
    // gone, for at most a second.
    DuiTest::PumpUntil([&] { return !combo->IsDropped(); }, 1000);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetText(), "自定义");
    Types types = w.Types();
    EXPECT_NE(std::find(types.begin(), types.end(), "dropdown:c"), types.end());
    // Stops the test if the note is missing; otherwise the loop below would pass without checking
    // anything. In it, 2 is the new index and 0 the one chosen before.
    ASSERT_NE(std::find(types.begin(), types.end(), "itemselect:c"), types.end());
    for (const Note& n : w.notes)
        if (n.type == "itemselect") {
            EXPECT_EQ(n.wParam, 2u);
            EXPECT_EQ(n.lParam, 0);
        }
    // The elements are back in the combo and do not take clicks on the window.
    EXPECT_EQ(combo->GetItemAt(0)->GetManager(), &w.pm());
    EXPECT_EQ(w.pm().FindControl(DuiTest::CenterOf(combo)), combo);
    // An empty combo only reports the drop-down.
    w.notes.clear();
    DuiTest::Click(w.h(), "empty");
    types = w.Types();
    EXPECT_NE(std::find(types.begin(), types.end(), "dropdown:empty"), types.end());
    EXPECT_FALSE(w.Get<CComboUI>("empty")->IsDropped());
    // Wheel and keys choose too.
    combo->SelectItem(0, false, false);
    DuiTest::Wheel(w.h(), "c", -120);
    EXPECT_EQ(combo->GetCurSel(), 1);
}

TEST(Controls, ComboTakesTheSkinsSelectedElement) {
    ControlsWindow w(
        Skin("<Combo name=\"c\" height=\"30\" width=\"200\">"
             "<ListLabelElement text=\"低\"/><ListLabelElement text=\"中\" selected=\"true\"/>"
             "<ListLabelElement text=\"高\"/></Combo><Control/>"));
    auto* combo = w.Get<CComboUI>("c");
    // The skin's mark wins over the default of taking the first element, and like that default it
    // sends no note.
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(combo->GetText(), "中");
    EXPECT_EQ(w.Types(), Types{});
    // Only one element is selected: choosing another leaves the first alone.
    ASSERT_TRUE(DuiTest::Select(w.h(), "c", 0));
    DuiTest::PumpUntil([&] { return !combo->IsDropped(); }, 1000);
    EXPECT_EQ(combo->GetCurSel(), 0);
    int selected = 0;
    // Asks every element for its own state, because GetCurSel alone would not show that the
    // element marked in the skin was still selected too.
    for (int i = 0; i < combo->GetCount(); ++i)
        selected += static_cast<IListItemUI*>(combo->GetItemAt(i)->GetInterface("ListItem"))->IsSelected() ? 1 : 0;
    EXPECT_EQ(selected, 1);
    // Choosing the element already chosen keeps it.
    for (int again = 0; again < 2; ++again) {
        ASSERT_TRUE(DuiTest::Select(w.h(), "c", 0));
        DuiTest::PumpUntil([&] { return !combo->IsDropped(); }, 1000);
        EXPECT_EQ(combo->GetCurSel(), 0);
    }
}

TEST(Controls, TreeNodesExpandCollapseAndCheckTheirChildren) {
    ControlsWindow w(
        Skin("<TreeView name=\"t\" visiblecheckbtn=\"true\">"
             "<TreeNode name=\"root\" text=\"文档\" height=\"24\">"
             "<TreeNode name=\"child\" text=\"a.jpg\" height=\"24\">"
             "<TreeNode name=\"leaf\" text=\"页\" height=\"24\"/></TreeNode>"
             "<TreeNode name=\"child2\" text=\"b.jpg\" height=\"24\"/></TreeNode>"
             "<TreeNode name=\"other\" text=\"其他\" height=\"24\"/></TreeView>"));
    auto* tree = w.Get<CTreeViewUI>("t");
    auto* root = w.Get<CTreeNodeUI>("root");
    auto* child = w.Get<CTreeNodeUI>("child");
    auto* leaf = w.Get<CTreeNodeUI>("leaf");
    ASSERT_TRUE(root && child && leaf);
    // The tree is a flat list in the order of the skin, parents before their children: root 0,
    // child 1, leaf 2, child2 3, other 4. GetCountChild counts direct children only, so root has 2
    // and not 3.
    ASSERT_EQ(tree->GetCount(), 5);
    EXPECT_EQ(root->GetTreeIndex(), 0);
    EXPECT_EQ(child->GetTreeIndex(), 1);
    EXPECT_EQ(leaf->GetTreeIndex(), 2);
    EXPECT_EQ(w.Get<CTreeNodeUI>("child2")->GetTreeIndex(), 3);
    EXPECT_EQ(leaf->GetTreeLevel(), 2);
    EXPECT_EQ(root->GetCountChild(), 2);
    EXPECT_EQ(root->GetItemText(), "文档");
    // The dotted line makes the indent, so a deeper node has a wider one.
    EXPECT_GT(leaf->GetDottedLine()->GetFixedWidth(), child->GetDottedLine()->GetFixedWidth());
    // Collapsing hides the whole subtree; expanding shows what was open.
    DuiTest::ClickAt(w.h(), DuiTest::CenterOf(child->GetFolderButton()));
    EXPECT_FALSE(leaf->IsVisible());
    DuiTest::ClickAt(w.h(), DuiTest::CenterOf(root->GetFolderButton()));
    EXPECT_FALSE(child->IsVisible());
    // child was collapsed before root, and opening root does not change that: child appears again
    // while leaf stays hidden.
    tree->SetItemExpand(true, root);
    EXPECT_TRUE(child->IsVisible());
    EXPECT_FALSE(leaf->IsVisible());
    // Checking a node checks its subtree.
    DuiTest::ClickAt(w.h(), DuiTest::CenterOf(root->GetCheckBox()));
    EXPECT_TRUE(leaf->IsCheckBoxSelected());
    EXPECT_FALSE(w.Get<CTreeNodeUI>("other")->IsCheckBoxSelected());
    // A press on the text selects the node row.
    ASSERT_TRUE(DuiTest::Select(w.h(), "t", 4));
    EXPECT_EQ(tree->GetCurSel(), 4);
    EXPECT_TRUE(w.Get<CTreeNodeUI>("other")->GetItemButton()->IsSelected());
    // Removing a node removes its children.
    tree->Remove(child);
    EXPECT_EQ(tree->GetCount(), 3);
    EXPECT_EQ(root->GetCountChild(), 1);
    tree->SetVisibleFolderBtn(false);
    EXPECT_FALSE(root->GetVisibleFolderBtn());
}

TEST(Controls, ProgressFillsItsShareAndLabelsTranslate) {
    CDuiTranslateMap map{{"名称", "Name"}};
    // The map is shared by all windows and is held by pointer, so it must be in place before the
    // label is measured and reset before it goes out of scope; otherwise later tests would reach a
    // dead object.
    CPaintManagerUI::SetTranslateMap(&map);
    ControlsWindow w(
        Skin("<Progress name=\"p\" height=\"20\" width=\"200\" value=\"25\" forecolor=\"#FF2F7CF6\"/>"
             "<HorizontalLayout height=\"20\"><Label name=\"l\" text=\"名称\" autocalcwidth=\"true\"/>"
             "<Control/></HorizontalLayout><Control/>"));
    QImage image = DuiTest::Render(w.h());
    CPaintManagerUI::SetTranslateMap(nullptr);
    const RECT rc = w.Get<CControlUI>("p")->GetPos();
    const int y = (rc.top + rc.bottom) / 2;
    // A value of 25 fills a quarter of 200 pixels, that is 50. The sample at 45 must have the fill
    // colour and the one at 55 must not; the mask removes the alpha byte.
    EXPECT_EQ(QColor(image.pixel(rc.left + 45, y)).rgb() & 0xFFFFFF, 0x2F7CF6u);
    EXPECT_NE(QColor(image.pixel(rc.left + 55, y)).rgb() & 0xFFFFFF, 0x2F7CF6u);
    // Translation affects what is drawn and measured, while GetText still returns the text from
    // the skin.
    EXPECT_EQ(w.Get<CLabelUI>("l")->GetText(), "名称");
    EXPECT_LT(w.Get<CLabelUI>("l")->GetWidth(), 100);  // sized to "Name"
}

TEST(Controls, GifAnimPlaysFramesFromTheFile) {
    const std::string file = (yp::testing::SourceDir() / "platform/dui/controls/testdata/three_frames.gif").string();
    ControlsWindow w(Skin("<GifAnim name=\"g\" height=\"20\" bkimage=\"" + file + "\" autosize=\"true\"/><Control/>"));
    auto* gif = w.Get<CGifAnimUI>("g");
    EXPECT_EQ(gif->GetFrameCount(), 3) << file << " exists=" << std::filesystem::exists(file);
    EXPECT_TRUE(gif->IsPlaying());
    EXPECT_EQ(gif->GetFixedWidth(), 8);
    const int first = gif->GetCurrentFrame();
    // Waits for any frame other than the one read above rather than for a certain one, since the
    // timing of the frames is not exact. Stopping then goes back to frame 0.
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return gif->GetCurrentFrame() != first; }, 2000));
    gif->StopGif();
    EXPECT_FALSE(gif->IsPlaying());
    EXPECT_EQ(gif->GetCurrentFrame(), 0);
    // A missing file leaves the control empty and harmless.
    gif->SetBkImage("/nonexistent/anim.gif");
    EXPECT_EQ(gif->GetFrameCount(), 0);
    EXPECT_FALSE(DuiTest::Render(w.h()).isNull());
}

TEST(Controls, WebBrowserHostsANativeChildOverItsRect) {
    ControlsWindow w(Skin("<WebBrowser name=\"web\" homepage=\"about:blank\" autonavi=\"true\"/>"));
    auto* web = w.Get<CWebBrowserUI>("web");
    ASSERT_NE(web->GetHostWindow(), nullptr);
    EXPECT_EQ(web->GetCurrentUrl(), "about:blank");
    RECT host{};
    // A client rectangle starts at 0,0, so this compares the child's width with the control's, not
    // its position.
    ASSERT_TRUE(GetClientRect(web->GetHostWindow(), &host));
    EXPECT_EQ(host.right - host.left, web->GetWidth());
}

}  // namespace
