// The account openers of the main window: the user panel's buttons, the
// user-information request and the account messages, each opening its kind
// of account page; a device that is not signed in gets the login prompt.
#include "main_window/FeatureLaunch.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindowTestSupport.h"

#include "online/OnlineGlobals.h"
#include "testing/TestHttpServer.h"

#include <atomic>

namespace main_window_test {
namespace {

using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;

struct AccountOpenerTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        g_strAccountServiceBase = server.BaseUrl();
        g_strSignInServiceBase = server.BaseUrl();
        g_strDeviceSN = "YPV0000001";
        for (int kind = 1; kind <= 4; ++kind)
            RegisterFeatureWindow("FormulaWebWindow:" + std::to_string(kind),
                                  [this, kind](MainWindow&, const std::string&) {
                                      kinds.push_back(kind);
                                      return FeatureWindowResult{1};
                                  });
    }
    void TearDown() override {
        ClearFeatureWindows();
        MainWindowTest::TearDown();
    }
    // The panel of a signed-in user, as the account reply leaves it.
    void SignedIn() {
        g_mapAccountInfo["name"] = "Ann";
        ::SendMessage(H(), WM_REFRESH_USER_PANEL, 0, 0);
        g_nPendingAccountAction = 1;
        ::SendMessage(H(), WM_USER_PANEL_CHANGED, 0, 0);
        DuiTest::GetManager(H())->UpdateLayout();
    }
    NetworkStandIn network{true};
    std::vector<int> kinds;
    std::atomic<int> infoRequests{0};
    TestHttpServer server{[this](const HttpRequest& r) {
        if (r.path == "/api/userInfo/getInfo") ++infoRequests;
        return HttpResponse{
            200, "OK", {{"Content-Type", "application/json"}}, R"({"code":1000,"data":{"name":"Ann"}})"};
    }};
};

TEST_F(AccountOpenerTest, EveryOpenerOpensItsKindOfPage) {
    Open();
    SignedIn();
    struct Case {
        LPCTSTR control;
        int kind;
    };
    for (const Case& c :
         {Case{"UserCenter", 3}, Case{"UserName", 3}, Case{"UserAccountRenewal", 4}, Case{"UserAccountBuy", 4}}) {
        kinds.clear();
        ASSERT_TRUE(DuiTest::IsShown(H(), c.control)) << c.control;
        ASSERT_TRUE(DuiTest::Click(H(), c.control)) << c.control;
        EXPECT_EQ(kinds, std::vector<int>{c.kind}) << c.control;
    }
    // Registration and sign-in come as menu items (their buttons are hidden).
    for (const Case& c : {Case{"UserRegistration", 2}, Case{"UserLogin", 1}}) {
        kinds.clear();
        DuiTest::GetManager(H())->SendNotify(C(c.control), DUI_MSGTYPE_CLICK);
        EXPECT_EQ(kinds, std::vector<int>{c.kind}) << c.control;
    }

    // The user button asks for the user's information, then the centre.
    kinds.clear();
    ASSERT_TRUE(DuiTest::IsShown(H(), "btnUserInfo"));
    ASSERT_TRUE(DuiTest::Click(H(), "btnUserInfo"));
    EXPECT_EQ(kinds, std::vector<int>{3});
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return infoRequests == 1; }, 10000));

    // The messages: the centre page, and the information asked again.
    kinds.clear();
    ::PostMessage(H(), WM_OPEN_WEB_WINDOW, 0, 0);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !kinds.empty(); }, 5000));
    EXPECT_EQ(kinds, std::vector<int>{3});
    ::PostMessage(H(), WM_RELOAD_LOGIN, 0, 0);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return infoRequests == 2; }, 10000));
}

// Closing the account pages refreshes the account display: a signed-in
// user's information is asked for and shown, otherwise the signed-out panel.
TEST_F(AccountOpenerTest, ClosingTheAccountPagesRefreshesTheAccountDisplay) {
    Open();
    const struct {
        const char* isLogin;
        int requests;
        bool userShown;
    } cases[] = {{"true", 1, true}, {"false", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isLogin);
        infoRequests = 0;
        g_mapAccountInfo.clear();
        ShowControls({C("btnLogin"), C("btnUserInfo")}, false);
        g_ConctrlIni.WriteIniString("UserInfo", "IsLogin", c.isLogin);
        ::PostMessage(H(), WM_CLOSE_WEB_WINDOW, 0, 0);
        if (c.userShown)
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::IsShown(H(), "btnUserInfo"); }, 10000));
        else
            DuiTest::Pump(300);
        EXPECT_EQ(infoRequests.load(), c.requests);
        EXPECT_EQ(DuiTest::IsShown(H(), "btnUserInfo"), c.userShown);
        EXPECT_EQ(DuiTest::IsShown(H(), "btnLogin"), !c.userShown);
        if (c.userShown) {
            EXPECT_EQ(std::string(DuiTest::TextOf(H(), "btnUserInfo")), "Ann");
        }
    }
}

TEST_F(AccountOpenerTest, ADeviceNotSignedInGetsTheLoginPrompt) {
    Open();
    int prompts = 0;
    auto watch = [&] {
        DuiTest::WhenWindowOpens(
            "MsgDialogForceLogin",
            [&](HWND h) {
                ++prompts;
                DuiTest::GetManager(h)->UpdateLayout();
                DuiTest::Click(h, "Login_Reg");
            },
            3000);
    };
    watch();
    SetDeviceLoginState(g_strDeviceSN, true);
    ::PostMessage(H(), WM_CHECK_DEVICE_LOGIN, 0, 0);
    DuiTest::Pump(300);
    EXPECT_EQ(prompts, 0);
    SetDeviceLoginState(g_strDeviceSN, false);
    ::PostMessage(H(), WM_CHECK_DEVICE_LOGIN, 0, 0);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !kinds.empty(); }, 5000));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(kinds, std::vector<int>{1});  // the prompt's choice: the sign-in page
}

TEST_F(AccountOpenerTest, TheUserPanelRendersInEnglishAndChinese) {
    for (const char* lang : {"eng", "zho"}) {
        UseLanguage(lang);
        Open();
        SignedIn();
        EXPECT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main-user-panel-") + lang + ".png")));
        ui_test::ExpectTextsFit(*DuiTest::GetManager(H()), std::string("user panel ") + lang);
        if (std::string(lang) == "eng") ui_test::ExpectNoChinese(*DuiTest::GetManager(H()), "user panel");
        window.reset();
    }
}

}  // namespace
}  // namespace main_window_test
