/*
 * Checks the naming rule twice: the pure functions with a table of field texts, then the real
 * window driven through its controls. The window tests build their own CNamingRuleWindow instead
 * of calling its static Run, because the confirmed prefix must be read after the modal loop has
 * ended.
 */
#include "output/windows/NamingRuleWindow.h"

#include "output/windows/OutputWindowTestSupport.h"

namespace {

using ui_test::Language;

TEST(NamingRuleExample, NamesAndFieldRepairs) {
    struct Case {
        const char* name;
        const char* digits;
        const char* text;
        const char* nameAfter;
        const char* digitsAfter;
    };
    // 41 letters and the "#" make 42 characters, over the limit of 40.
    const std::string longName = std::string(41, 'x') + "#";
    // The digit cases cover both repairs: 12 and -2 become 9, while an empty field and "x" become
    // 1. In "a#b#" the first "#" ends the prefix, so "b" does not appear in the names.
    const Case cases[] = {
        {"page#", "3", "page001.jpg , page002.jpg , page003.jpg...", "page#", "3"},
        {"page", "3", "001.jpg , 002.jpg , 003.jpg...", "page", "3"},  // no "#": bare numbers
        {"a#b#", "1", "a1.jpg , a2.jpg , a3.jpg...", "a#b#", "1"},
        {"p#", "12", "p000000001.jpg , p000000002.jpg , p000000003.jpg...", "p#", "9"},
        {"p#", "-2", "p000000001.jpg , p000000002.jpg , p000000003.jpg...", "p#", "9"},
        {"p#", "", "p1.jpg , p2.jpg , p3.jpg...", "p#", "1"},
        {"p#", "x", "p1.jpg , p2.jpg , p3.jpg...", "p#", "1"},
        {"扫描#", "2", "扫描01.jpg , 扫描02.jpg , 扫描03.jpg...", "扫描#", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.digits);
        const NamingRuleExample e = BuildNamingRuleExample(c.name, c.digits);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.nameField, c.nameAfter);
        EXPECT_EQ(e.digitField, c.digitsAfter);
    }
    // Over 40 characters: the field is emptied, this example still uses its prefix.
    const NamingRuleExample e = BuildNamingRuleExample(longName, "1");
    EXPECT_EQ(e.nameField, "");
    // 43 characters are the 41 letters, the single digit and the dot of ".jpg".
    EXPECT_EQ(e.text.substr(0, 43), std::string(41, 'x') + "1.");
    // 40 Chinese characters are 40, not 120.
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "页";
    // Exactly 40 characters is still allowed, so the field comes back unchanged.
    EXPECT_EQ(BuildNamingRuleExample(forty, "1").nameField, forty);
}

class NamingRuleWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ui_test::FreshSettings(); }
    UINT Run(CNamingRuleWindow& window, const std::function<void(HWND)>& drive) {
        // The window is created inside the callback, after RunWindow has queued the driver and set
        // the watchdog; ShowModal then blocks until the driver closes the window.
        return output_test::RunWindow(
            window, "UINameSettingDialog",
            [&] {
                window.Create(nullptr, "命名规则设置", UI_WNDSTYLE_DIALOG, WS_EX_TOPMOST | WS_EX_WINDOWEDGE);
                window.CenterWindow();
                return window.ShowModal();
            },
            drive);
    }
};

TEST_F(NamingRuleWindowTest, ExampleFollowsTheFieldsAndConfirmGivesThePrefix) {
    for (const char* code : {"zho", "eng"}) {
        SCOPED_TRACE(code);
        Language language(code);
        CNamingRuleWindow window("ScanRenameDialog.xml");
        const UINT result = Run(window, [&](HWND h) {
            // The skin's own field texts already give an example when the window opens, before
            // anything is typed.
            EXPECT_EQ(DuiTest::TextOf(h, "Rename_pic_lable"), "scan001.jpg , scan002.jpg , scan003.jpg...");
            output_test::RenderTo(h, std::string("ScanRenameDialog_") + code);
            if (std::string(code) == "eng") output_test::ExpectEnglishLook(h, "ScanRenameDialog eng");
            // A user's typing reaches the example.
            DuiTest::Type(h, "Rename_Digit", "2");
            EXPECT_EQ(DuiTest::TextOf(h, "Rename_pic_lable"),
                      "scan000000001.jpg , scan000000002.jpg , scan000000003.jpg...");
            EXPECT_EQ(DuiTest::TextOf(h, "Rename_Digit"), "9");
            output_test::SetField(h, "Rename_Digit", "", DUI_MSGTYPE_TEXTCHANGED);
            EXPECT_EQ(DuiTest::TextOf(h, "Rename_Digit"), "1");
            // The digit count is still 1 from the step before, and the "x" after the "#" is
            // dropped, hence "page1.jpg".
            output_test::SetField(h, "Rename_Name", "page#x", DUI_MSGTYPE_TEXTCHANGED);
            EXPECT_EQ(DuiTest::TextOf(h, "Rename_pic_lable"), "page1.jpg , page2.jpg , page3.jpg...");
            DuiTest::Click(h, "RenameCheckButton");
        });
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(window.GetPrefix(), "page");
    }
}

TEST_F(NamingRuleWindowTest, CloseButtonGivesTwo) {
    Language zho("zho");
    CNamingRuleWindow window("ScanRenameDialog.xml");
    EXPECT_EQ(Run(window, [&](HWND h) { DuiTest::Click(h, "closebtn"); }), 2u);
}

TEST(NamingRuleWindowSkin, EveryTextIsTranslated) { output_test::ExpectTranslated("ScanRenameDialog.xml", {}); }

}  // namespace
