/*
 * Drives the help dialog through its controls by name, with a local HTTP server standing in for
 * the service. The fixture points the service address at that server before each test, so that a
 * test can count and read the requests a button causes. The dialog's modal loop blocks the test
 * body, so the clicks run in the callback given to RunModal, and the dialog has to be closed from
 * there before the expectations after it are reached.
 */
#include "online/ui/HelpDlg.h"

#include "core/ServiceRequest.h"
#include "core/ui/BrowserOpen.h"
#include "core/ui/TranslateText.h"

#include "core/ConctrlIni.h"
#include "online/OnlineTestEnv.h"
#include "online/ui/OnlineUiTestSupport.h"
#include "testing/TestHttpServer.h"

#include <cstdlib>

using yp::testing::FormValue;
using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;

namespace {

using online_ui_test::OnlineWindowTest;
namespace fs = std::filesystem;

class HelpDlgTest : public OnlineWindowTest {
protected:
    void SetUp() override {
        OnlineWindowTest::SetUp();
        g_strServiceBaseUrl = server.BaseUrl() + "/";
        // The address is a global, so one left by an earlier test would otherwise carry over into
        // this one.
        g_strTrainningEMail.clear();
        // Channel 2 is the one StoredAddressIsSentAsPartThree expects to see sent as
        // "Crowdfunding".
        g_nPurchaseChannel = 2;
    }
    void TearDown() override {
        // Some tests switch the edition to 0, so it is put back to 1 for whatever runs next in the
        // same process.
        g_bInternationalEdition = 1;
        OnlineWindowTest::TearDown();
    }
    static int Height(HWND h) {
        RECT rc;
        GetWindowRect(h, &rc);
        return rc.bottom - rc.top;
    }
    // Built as a member, so the server already exists when SetUp asks it for its address.
    TestHttpServer server{[](const HttpRequest&) {
        HttpResponse r;
        r.body = "{\"code\":1000}";
        return r;
    }};
};

TEST_F(HelpDlgTest, EditionDecidesTheAddressAndTheEmailPart) {
    struct Case {
        int international;
        const char* language;
        bool emailPart;
        const char* support;
    };
    for (const Case c : {Case{1, "eng", true, "Our e-mail: support@yelkplimb.invalid"},
                         Case{0, "zho", false, "我们的邮箱：service@yelkplimb.invalid"}}) {
        SCOPED_TRACE(c.language);
        ui_test::Language language(c.language);
        g_bInternationalEdition = c.international;
        RunModal(
            "CHelpDlg", [] { ShowHelpDialog(nullptr); },
            [&](HWND h) {
                EXPECT_EQ(DuiTest::IsShown(h, "verEmailInput"), c.emailPart);
                const int initial = DuiTest::GetManager(h)->GetInitSize().cy;
                // Without the e-mail part the window has to be exactly kEmailPartHeight shorter
                // than the skin's own size, so a part that is hidden but leaves its gap fails
                // here.
                EXPECT_EQ(Height(h), c.emailPart ? initial : initial - CHelpDlg::kEmailPartHeight);
                EXPECT_EQ(DuiTest::TextOf(h, "edtSupportEMail"), c.support);
                // The check for leftover Chinese text applies to the international pass, since the
                // other one shows Chinese.
                ExpectLooksRight(h, std::string("help_") + c.language, c.international == 1);
                DuiTest::Click(h, "closebtn");
            });
    }
    // Opening and closing the dialog must send nothing; the count covers both passes.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HelpDlgTest, StoredAddressIsSentAsPartThree) {
    ui_test::Language eng("eng");
    g_bInternationalEdition = 1;
    g_strTrainningEMail = "from.survey@example.com";
    bool closed = false;
    RunModal(
        "CHelpDlg", [] { ShowHelpDialog(nullptr); },
        [&](HWND h) {
            EXPECT_EQ(DuiTest::TextOf(h, "edtEMail"), "from.survey@example.com");
            EXPECT_TRUE(DuiTest::Find(h, "btnOk")->IsEnabled());
            DuiTest::Click(h, "btnOk");
            // Nothing clicks "closebtn" here: the dialog has to close by itself once the request
            // is answered, within 15 seconds.
            closed = DuiTest::PumpUntil([h] { return !IsWindow(h); }, 15000);
        });
    EXPECT_TRUE(closed);
    // ASSERT rather than EXPECT, because the next line indexes the first request.
    ASSERT_EQ(server.RequestCount(), 1u);
    const HttpRequest request = server.Requests()[0];
    EXPECT_EQ(FormValue(request.query, "part"), "3");
    EXPECT_EQ(FormValue(request.query, "email"), "from.survey@example.com");
    EXPECT_EQ(FormValue(request.query, "channel"), "Crowdfunding");
    // Sending also sets the key that the purchase survey writes when it is declined.
    EXPECT_EQ(g_ConctrlIni.ReadIniString("SettingInfo", "UpdateTrainning", ""), "1");
}

TEST_F(HelpDlgTest, ContactOpensTheMailProgramOnTheEditionsAddress) {
    if (!yp::testing::BrowserStandIn::Available()) GTEST_SKIP() << "no xdg-open";
    ui_test::Language eng("eng");
    // English texts with edition 0 show that the address follows the edition and not the language.
    g_bInternationalEdition = 0;
    const yp::testing::BrowserStandIn browser(dir);
    RunModal(
        "CHelpDlg", [] { ShowHelpDialog(nullptr); },
        [&](HWND h) {
            DuiTest::Click(h, "conBtnContactATechnician");
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return browser.Opened(); }, 10000));
            DuiTest::Click(h, "closebtn");
        });
    EXPECT_EQ(browser.Seen(), "mailto:service@yelkplimb.invalid\n");
}

TEST_F(HelpDlgTest, HowToUseSaysSoWhenNoBrowserStarts) {
    if (!yp::testing::BrowserStandIn::Available()) GTEST_SKIP() << "no xdg-open";
    for (const char* lang : {"eng", "zho"}) {
        ui_test::Language language(lang);
        // Created before BROWSER is overwritten below, so that the failing script is the value in
        // force when the button is clicked.
        const yp::testing::BrowserStandIn standIn(dir);
        // A browser that cannot be started.
        const fs::path broken = dir / "broken.sh";
        yp::testing::WriteFile(broken, "#!/bin/sh\nexit 1\n");
        fs::permissions(broken, fs::perms::owner_all);
        ::setenv("BROWSER", broken.c_str(), 1);
        std::string told;
        RunModal(
            "CHelpDlg", [] { ShowHelpDialog(nullptr); },
            [&](HWND h) {
                // Registered before the click, so that the message box can be answered from inside
                // the loop.
                DuiTest::WhenWindowOpens(
                    "MsgDialog",
                    [&](HWND m) {
                        DuiTest::GetManager(m)->UpdateLayout();
                        told = DuiTest::TextOf(m, "MsgContent");
                        EXPECT_TRUE(
                            DuiTest::RenderToPng(m, (dir / (std::string("no_browser_") + lang + ".png")).string()));
                        DuiTest::Click(m, "OkButton");
                    },
                    20000);
                DuiTest::Click(h, "conBtnGetInstructions");
                // A non-empty text doubles as the sign that the box came up.
                EXPECT_TRUE(DuiTest::PumpUntil([&] { return !told.empty(); }, 20000)) << lang;
                DuiTest::Click(h, "closebtn");
            });
        // The constant is a key text, so it is translated first and the same check serves both
        // languages.
        EXPECT_NE(told.find(TranslateText(kNoBrowserText)), std::string::npos) << told;
        EXPECT_NE(told.find(SupportPageAddress(0)), std::string::npos) << told;
    }
}

}  // namespace
