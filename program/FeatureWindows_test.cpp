// The registration table of the feature windows: every window the main
// window opens by name is registered, every feature button is a control of
// the main window's skin, and the settings dialog opens from its button
// without an owner and on top.
#include "program/FeatureWindows.h"

#include "main_window/FeatureLaunch.h"
#include "main_window/MainWindowTestSupport.h"

#include "testing/TestHome.h"

namespace main_window_test {
namespace {

TEST(FeatureWindowTable, EveryFeatureNameHasItsRegisteredWindow) {
    ClearFeatureWindows();
    RegisterFeatureWindows();
    const std::vector<std::string> names = FeatureWindowNames();
    EXPECT_GT(names.size(), 20u);
    for (const std::string& name : names) {
        if (name == "t2_NoiseManual") continue;  // no window of its own
        EXPECT_NE(FindFeatureWindow(name), nullptr) << name;
    }
    // The buttons are the skin's: a renamed control would never reach its window.
    const std::string skin = yp::testing::ReadFile(yp::testing::BinDir() / "skin/Language_Other/skin2.xml");
    for (const std::string& name : FeatureButtons())
        EXPECT_NE(skin.find("name=\"" + name + "\""), std::string::npos) << name;
    ClearFeatureWindows();
}

struct SettingsButtonTest : MainWindowTest {
    void TearDown() override {
        MainWindowTest::TearDown();
        ClearFeatureWindows();
    }
};

TEST_F(SettingsButtonTest, TheMainWindowOwnsTheDialogAndItStaysOnTop) {
    RegisterFeatureWindows();
    Open();
    bool seen = false;
    DuiTest::WhenWindowOpens(
        "UISkinPickerDialog",
        [&](HWND h) {
            seen = true;
            EXPECT_EQ(GetWindowOwner(h), H());
            EXPECT_NE(GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
            EXPECT_FALSE(C("SettingBtn1")->IsEnabled());
            ::PostMessage(h, WM_CLOSE, 0, 0);
        },
        10000);
    ui_test::Watchdog("UISkinPickerDialog", 20000);
    ASSERT_TRUE(DuiTest::Click(H(), "SettingBtn1"));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(C("SettingBtn1")->IsEnabled());
}

}  // namespace
}  // namespace main_window_test
