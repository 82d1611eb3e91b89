// Controls by name: each call reaches the named control only, selecting
// notifies or stays silent as asked, and unknown names or kinds are passed over.
#include "platform/dui/UIControlsByName.h"

#include "platform/dui/DuiTestSupport.h"

#include <gtest/gtest.h>

using duitest::OpenAndInit;
using duitest::TestWindow;

namespace {

using DuiControlsByName = duitest::WindowTest;

// a3 starts selected and shares the group "paper" with a4, so selecting a4 changes two options at
// once. split has no group, and caption is a label, a kind that cannot be selected.
const char* kSkin = R"(<Window size="300,200">
  <VerticalLayout name="root">
    <Option name="a4" group="paper" height="20" />
    <Option name="a3" group="paper" height="20" selected="true" />
    <CheckBox name="split" height="20" />
    <Label name="caption" height="20" />
  </VerticalLayout></Window>)";

// Opens the skin anew for each table row, so a selection made in one row cannot reach the next.
// The window is closed with the object, also when an ASSERT leaves the test early.
struct Opened {
    TestWindow w{kSkin};
    CPaintManagerUI* manager = nullptr;
    Opened() { manager = DuiTest::GetManager(OpenAndInit(w)); }
    ~Opened() { w.Close(); }
};

int SelectNotes(const TestWindow& w) {
    int n = 0;
    // rfind from position 0 can match only at the start of the note, so this is a prefix test; the
    // bool adds 0 or 1.
    for (const std::string& note : w.notes) n += note.rfind("selectchanged:", 0) == 0;
    return n;
}

TEST_F(DuiControlsByName, SelectNotifiesOrStaysSilentAsAsked) {
    struct Case {
        LPCTSTR name;
        bool selected;
        SelectNotice notice;
        int notes;  // selectchanged notifications, of the option and of the one its group unselects
    };
    const Case cases[] = {
        {"a4", true, SelectNotice::Notify, 2},      {"a4", true, SelectNotice::Silent, 0},
        {"split", true, SelectNotice::Notify, 1},   {"split", true, SelectNotice::Silent, 0},
        {"a3", true, SelectNotice::Notify, 0},  // already selected: nothing changes
        {"caption", true, SelectNotice::Notify, 0}, {"nosuch", true, SelectNotice::Notify, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.notice == SelectNotice::Notify ? " notify" : " silent"));
        Opened o;
        ASSERT_NE(o.manager, nullptr);
        const CControlsByName controls(*o.manager);
        // Drops what opening the window recorded, so that the count below covers SelectOption
        // alone.
        o.w.notes.clear();
        controls.SelectOption(c.name, c.selected, c.notice);
        // Runs the message loop before counting, so that a notification still in the queue would
        // also spoil a row expecting 0.
        DuiTest::Pump(0);
        EXPECT_EQ(SelectNotes(o.w), c.notes);
        // Every row asks for true, so the expected state depends only on whether the name is a
        // selectable control, not on the notice.
        EXPECT_EQ(controls.IsSelected(c.name), std::string(c.name) != "caption" && std::string(c.name) != "nosuch");
        if (std::string(c.name) == "a4") {
            // Holds for the silent row too: a3 loses its selection though no notification says so.
            EXPECT_FALSE(controls.IsSelected("a3"));  // the group's other option
        }
    }
}

TEST_F(DuiControlsByName, ShowAndEnableReachTheNamedControlOnly) {
    Opened o;
    ASSERT_NE(o.manager, nullptr);
    const CControlsByName controls(*o.manager);
    EXPECT_TRUE(controls.IsShown("caption"));
    controls.ShowControl("caption", false);
    EXPECT_FALSE(controls.IsShown("caption"));
    EXPECT_TRUE(controls.IsShown("split"));
    controls.ShowControl("caption", true);
    EXPECT_TRUE(controls.IsShown("caption"));

    controls.EnableControl("split", false);
    // Asks the manager's own control, so the check does not lean on the class under test.
    EXPECT_FALSE(o.manager->FindControl("split")->IsEnabled());
    EXPECT_TRUE(o.manager->FindControl("a4")->IsEnabled());
    controls.EnableControl("split", true);
    EXPECT_TRUE(o.manager->FindControl("split")->IsEnabled());

    // Selected first, because split starts unselected and unselecting it alone would prove
    // nothing.
    controls.SelectOption("split", true, SelectNotice::Silent);
    controls.SelectOption("split", false, SelectNotice::Silent);
    EXPECT_FALSE(controls.IsSelected("split"));

    // Unknown names change nothing and answer false.
    controls.ShowControl("nosuch", true);
    controls.EnableControl("nosuch", true);
    EXPECT_FALSE(controls.IsShown("nosuch"));
    EXPECT_FALSE(controls.IsSelected("nosuch"));
}

}  // namespace
