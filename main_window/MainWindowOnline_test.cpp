#include "canvas/MultipleRectControl.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindowTestSupport.h"
#include "ocr/MainTask.h"
#include "online/OnlineGlobals.h"
#include "testing/TestHttpServer.h"

namespace {

using main_window_test::MainWindowTest;
using main_window_test::NetworkStandIn;

struct OnlineMainWindowTest : MainWindowTest {
    NetworkStandIn network{false};
};

TEST_F(OnlineMainWindowTest, LoginPromptLeadsToTheLoginPage) {
    Open();
    bool prompted = false;
    // Registered before the message is posted, so the prompt is answered as soon as it appears.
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

namespace {

using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;

// Serves a version 9.9.9 notice on the one path the check asks for. The server is a member, so it
// is already running when SetUp reads its address.
struct NoticeMainWindowTest : MainWindowTest {
    void SetUp() override {
        // The base set-up goes first, so the values below are the ones in force when a test calls
        // Open and the check starts.
        MainWindowTest::SetUp();
        g_strServiceBaseUrl = server.BaseUrl() + "/";
        g_strDeviceSN = "YPV0000001";
        g_nAllowNetwork = 1;
    }
    std::string NormalImage() {
        return static_cast<CButtonUI*>(C("SettingBtn1")->GetInterface("Button"))->GetNormalImage();
    }
    TestHttpServer server{[](const HttpRequest& r) {
        HttpResponse response;
        if (r.path == "/yelk_scanner/v1/v_q.do")
            response.body = R"({"msg_code":1,"sv":"9.9.9","online":1,"force":0,"msg":"新版本 9.9.9"})";
        return response;
    }};
};

TEST_F(NoticeMainWindowTest, ASoftwareNoticeIsShownOnceAndMarksTheSettingsButton) {
    bool shown = false;
    DuiTest::WhenWindowOpens(
        "MsgPushWindow",
        [&](HWND h) {
            shown = true;
            DuiTest::GetManager(h)->UpdateLayout();
            EXPECT_EQ(DuiTest::TextOf(h, "MsgContent"), "新版本 9.9.9");
            // Ticking the box before closing is what stores the version as dismissed; the ini
            // entry and the second start below depend on it.
            DuiTest::Click(h, "PromptCheckBox");
            DuiTest::Click(h, "CancelButton");
        },
        15000);
    Open();
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return shown; }, 15000));
    EXPECT_EQ(NormalImage(), "file='../scanner_setting_red_dot.png'  source='0,0,44,40'");
    EXPECT_EQ(g_ConctrlIni.ReadIniString("MessagePushWindow", "MessagePushWindow_SV_State", ""), "&9.9.9");
    const std::vector<HttpRequest> requests = server.Requests();
    // One start makes exactly one request, which the count of 2 after the restart builds on.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(yp::testing::FormValue(requests[0].query, "sn"), "YPV0000001");

    // Dismissed: the next start asks again and shows nothing.
    window.reset();
    shown = false;
    DuiTest::WhenWindowOpens(
        "MsgPushWindow", [&](HWND) { shown = true; }, 3000);
    Open();
    // The second request proves that the check ran again; the extra pumping then gives an unwanted
    // window time to appear before its absence is asserted.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return server.RequestCount() == 2; }, 15000));
    DuiTest::Pump(500);
    EXPECT_FALSE(shown);
    EXPECT_EQ(NormalImage().find("red_dot"), std::string::npos);
}

}  // namespace

namespace {

using main_window_test::MainWindowTest;
using main_window_test::NetworkStandIn;

// Logged in and online, so the command gets past those two checks and only the frames and the
// selected file decide.
struct FormulaCommandTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        g_ConctrlIni.WriteIniString("UserInfo", "IsLogin", "true");
    }
    NetworkStandIn network{true};
};

TEST_F(FormulaCommandTest, FramesBecomeAJobOfTheFormulaWindow) {
    MainWindow& w = Open();
    Import({Picture("page.jpg", 400, 300)});
    // Without frames the command says how to use it.
    auto text = AnswerMessage();
    // 2 is IDCANCEL, returned because no frame control exists yet.
    EXPECT_EQ(w.OpenFormulaTaskWindow(), 2);
    EXPECT_EQ(*text, "请准确框选公式，每个框为一条公式");

    auto* frames = new CMultipleRectControl;
    // The command looks the control up by this name inside the image view.
    frames->SetName("MultipleRectControl");
    frames->SetMaxRectCount(9);
    w.GetImageView()->Add(frames);
    DuiTest::GetManager(H())->UpdateLayout();
    DuiTest::Pump(20);
    const RECT area = frames->GetPos();
    // Leaves room for the drag, which ends 30 pixels from the left edge and draws a frame 25 wide
    // and 20 high.
    ASSERT_GT(area.right - area.left, 40);
    ASSERT_TRUE(DuiTest::Drag(H(), {area.left + 5, area.top + 5}, {area.left + 30, area.top + 25}));
    // Stays -1 if the window never opens, which tells that case from an empty list.
    int rows = -1;
    std::string file;
    // OpenFormulaTaskWindow returns only once its modal window closes, so this handler reads the
    // list and then posts the close.
    DuiTest::WhenWindowOpens(
        "CFormulaTaskWindow",
        [&](HWND h) {
            DuiTest::GetManager(h)->UpdateLayout();
            rows = static_cast<CListUI*>(DuiTest::Find(h, "lstTask")->GetInterface("List"))->GetCount();
            ::PostMessage(h, WM_CLOSE, 0, 0);
        },
        10000);
    w.OpenFormulaTaskWindow();
    EXPECT_EQ(rows, 1);
    MainTask_INFO job;
    ASSERT_TRUE(GetTaskCopy(0, &job));
    EXPECT_EQ(job.nExportType, 8);
    EXPECT_EQ(job.vecFiles.size(), 1u);
    // No earlier task has type 8, so the number is 1; the job keeps the bare file name, without
    // the temporary folder.
    EXPECT_EQ(job.strSaveFile, "公式识别1.docx");
    EXPECT_EQ(job.vecFormulaPages.size(), 1u);
}

}  // namespace
