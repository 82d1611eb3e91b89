/*
 * Runs one rule list twice on the same three-button window, first for model DM18 and then for
 * DM19, and checks the control states. The model travels in the global g_strModelCode, which must
 * be set before each ApplyDeviceUiLimits call.
 */
#include "core/Globals.h"
#include "core/PublicData.h"
#include "core/ui/DuiWindowBase.h"
#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>

namespace {

class RuleWindow : public CDuiWindowBase {
public:
    RuleWindow()
        : CDuiWindowBase(
              "<Window size=\"300,200\"><VerticalLayout><Button name=\"a\"/><Button name=\"b\"/>"
              "<Button name=\"c\"/></VerticalLayout></Window>") {}
    void Notify(TNotifyUI&) override {}

protected:
    LPCTSTR GetWindowClassName() const override { return "RuleWindow"; }
};

CDeviceUILimit Rule(std::string name, std::string function, std::string value, std::vector<std::string> ids,
                    std::vector<std::string> files = {"Scan.xml"}) {
    // The braces fill CDeviceUILimit by position, so this order must follow its declaration;
    // swapping two of the strings would still compile.
    return CDeviceUILimit{std::move(files), std::move(name), std::move(ids), std::move(function), std::move(value)};
}

TEST(DeviceUiLimits, RulesOfTheWindowInListOrder) {
    RuleWindow w;
    ASSERT_TRUE(w.Create(nullptr, "", WS_POPUP, 0));
    CPaintManagerUI& pm = w.GetPaintManager();
    g_strModelCode = "DM18";
    const std::vector<CDeviceUILimit> rules = {
        Rule("a", "visible", "false", {"DM18"}),                           // hidden for DM18
        Rule("b", "enable", "true", {}),                                   // disabled for every model
        Rule("c", "Visible", "false", {"DM18"}),                           // not a function: nothing
        Rule("c", "visible", "false", {"DM18"}, {"Other.xml"}),            // another window
        Rule("missing", "visible", "false", {"DM18"}),                     // no such control
        Rule("b", "enable", "true", {"DM18"}, {"Other.xml", "Scan.xml"}),  // a later rule decides
    };
    CPublicData::ApplyDeviceUiLimits("Scan.xml", pm, rules);
    EXPECT_FALSE(pm.FindControl("a")->IsVisible());
    // The rule without ids disables b and the last one enables it, so this holds only when rules
    // run in list order.
    EXPECT_TRUE(pm.FindControl("b")->IsEnabled());
    EXPECT_TRUE(pm.FindControl("c")->IsVisible());
    g_strModelCode = "DM19";
    CPublicData::ApplyDeviceUiLimits("Scan.xml", pm, rules);
    // DM19 is in no id list, so a rule sets the opposite of its value: "false" shows a again after
    // the first call hid it.
    EXPECT_TRUE(pm.FindControl("a")->IsVisible());
    EXPECT_FALSE(pm.FindControl("b")->IsEnabled());
    // The global outlives this test, so it is emptied for the others.
    g_strModelCode.clear();
    w.Close();
    DuiTest::Pump();
}

}  // namespace
