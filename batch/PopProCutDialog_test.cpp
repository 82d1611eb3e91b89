/*
 * Checks the tip window on screen and the choice and filtering of tutorial addresses. ShowTip runs
 * the real modal dialog and does its checks from a callback queued beforehand, because ShowModal
 * returns only once the dialog is closed. The address test works through the global settings and
 * reads the log back to see what was refused.
 */
#include "batch/PopProCutDialog.h"

#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using ui_test::Language;

// Pictures go to the folder in YP_SCREENSHOT_DIR if it is set, otherwise to the test home.
std::string ShotPath(const std::string& name) {
    const char* keep = std::getenv("YP_SCREENSHOT_DIR");
    return (keep ? std::string(keep) : yp::testing::TestHome().string()) + "/" + name;
}

// Opens the tip of kind over nothing, runs check on it, closes it with "btnOk".
void ShowTip(const std::string& language, int kind, const std::function<void(HWND)>& check) {
    Language lang(language);
    g_strLanguage = language;
    CPopProCutDialog tip;
    tip.SetKind(kind);
    tip.Create(nullptr, "", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE);
    tip.CenterWindow();
    bool checked = false;
    // Must be queued before ShowModal, which blocks. Capturing by reference works because these
    // locals live until ShowModal has returned.
    DuiTest::Later([&] {
        const HWND h = tip.GetHWND();
        // The layout is brought up to date before check reads visibility and sizes.
        DuiTest::GetManager(h)->UpdateLayout();
        check(h);
        checked = true;
        DuiTest::Click(h, "btnOk");
    });
    ui_test::Watchdog("PopDialog");
    const int code = static_cast<int>(tip.ShowModal());
    // Without this, a dialog that closed before the callback ran would pass with no check made.
    EXPECT_TRUE(checked);
    EXPECT_EQ(code, 1);
}

TEST(PopProCutDialog, EachKindShowsItsOwnTip) {
    int height1 = 0;
    int height0 = 0;
    ShowTip("zho", 1, [&](HWND h) {
        EXPECT_TRUE(DuiTest::IsShown(h, "verBatcProCut"));
        EXPECT_FALSE(DuiTest::IsShown(h, "verBatchEdgeClipping"));
        RECT rc{};
        GetWindowRect(h, &rc);
        height1 = rc.bottom - rc.top;
        EXPECT_EQ(height1, DuiTest::GetManager(h)->GetInitSize().cy);
        EXPECT_TRUE(DuiTest::RenderToPng(h, ShotPath("popDlgProCut_cut_zho.png")));
    });
    ShowTip("zho", 0, [&](HWND h) {
        EXPECT_FALSE(DuiTest::IsShown(h, "verBatcProCut"));
        EXPECT_TRUE(DuiTest::IsShown(h, "verBatchEdgeClipping"));
        RECT rc{};
        GetWindowRect(h, &rc);
        height0 = rc.bottom - rc.top;
        EXPECT_TRUE(DuiTest::RenderToPng(h, ShotPath("popDlgProCut_edge_zho.png")));
    });
    // Both heights come from the real windows in the same language, so the difference is the added
    // height alone.
    EXPECT_EQ(height0, height1 + CPopProCutDialog::kTallerForEdgeTip);
    ShowTip("eng", 1, [&](HWND h) { EXPECT_TRUE(DuiTest::RenderToPng(h, ShotPath("popDlgProCut_cut_eng.png"))); });
    ShowTip("eng", 0, [&](HWND h) { EXPECT_TRUE(DuiTest::RenderToPng(h, ShotPath("popDlgProCut_edge_eng.png"))); });
    // ShowTip leaves its language in the global, so it is set explicitly for whatever runs next.
    g_strLanguage = "eng";
}

TEST(PopProCutDialog, SkinFolderByLanguage) {
    EXPECT_EQ(CPopProCutDialog::SkinFolderFor("deu"), "skin/Language_Other/");
    EXPECT_EQ(CPopProCutDialog::SkinFolderFor("rus"), "skin/Language_RUS/");
    EXPECT_EQ(CPopProCutDialog::SkinFolderFor("jpn"), "skin/Language_JPN/");
    EXPECT_EQ(CPopProCutDialog::SkinFolderFor("zho"), "skin/Language_ZHO/");
}

TEST(PopProCutDialog, TutorialPagesAreWebAddressesOnly) {
    const auto dir = yp::testing::MakeTempDir("tutorial");
    // The log goes to a fresh folder, so the text read back below comes from this test.
    g_LogWriter.Init(dir.string() + "/");
    g_strHelpVideoUrl1 = "file:///etc/passwd";
    g_strHelpVideoUrl2 = "";
    g_strHelpVideoUrl3 = "javascript:alert(1)";
    // This one is only selected, not opened, so no browser starts.
    g_strHelpVideoUrl4 = "https://4";
    EXPECT_EQ(TutorialPageUrl(1, false), g_strHelpVideoUrl1);
    EXPECT_EQ(TutorialPageUrl(0, false), g_strHelpVideoUrl2);
    EXPECT_EQ(TutorialPageUrl(1, true), g_strHelpVideoUrl3);
    EXPECT_EQ(TutorialPageUrl(0, true), g_strHelpVideoUrl4);
    EXPECT_FALSE(OpenTutorialPage(TutorialPageUrl(1, false)));
    EXPECT_FALSE(OpenTutorialPage(TutorialPageUrl(0, false)));
    EXPECT_FALSE(OpenTutorialPage(TutorialPageUrl(1, true)));
    // A scheme with nothing after it is refused too.
    EXPECT_FALSE(OpenTutorialPage("https://"));
    const std::string log = yp::testing::ReadFile(g_LogWriter.FilePath());
    EXPECT_NE(log.find("file:///etc/passwd"), std::string::npos);
    EXPECT_NE(log.find("javascript:alert(1)"), std::string::npos);
    g_LogWriter.Close();
}

}  // namespace
