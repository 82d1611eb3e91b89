#include "main_window/MainMessages.h"
#include "main_window/MainWindowTestSupport.h"
#include "online/OnlineGlobals.h"

namespace {

using main_window_test::MainWindowTest;

struct OnlineMainWindowTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        savedTest = g_pfnNetworkTest;
        g_pfnNetworkTest = [] { return 0; };
    }
    void TearDown() override {
        g_pfnNetworkTest = savedTest;
        MainWindowTest::TearDown();
    }
    int (*savedTest)() = nullptr;
};

TEST_F(OnlineMainWindowTest, LoginPromptLeadsToTheLoginPage) {
    Open();
    bool prompted = false;
    DuiTest::WhenWindowOpens(
        "MsgDialogForceLogin",
        [&](HWND h) {
            prompted = true;
            DuiTest::GetManager(h)->UpdateLayout();
            DuiTest::Click(h, "Login_Reg");
        },
        10000);
    // Offline, the login page's opening says so.
    auto text = AnswerMessage();
    ::PostMessage(H(), WM_FORCE_LOGIN, 0, 0);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !text->empty(); }, 10000));
    EXPECT_TRUE(prompted);
    EXPECT_EQ(*text, "网络异常，请确保网络正常运行后再试！");
    EXPECT_TRUE(IsWindow(H()));
}

}  // namespace
