// The formula road of the domestic edition, through the program's own
// windows against services on the loopback: frames drawn on a page, the
// sign-in page and the user shown after it, the recognition job with its document, the task window
// flying into the task indicator, and the job in the task list.
#include "main_window/MainWindowTestSupport.h"

#include "canvas/MultipleRectControl.h"
#include "main_window/FeatureLaunch.h"
#include "ocr/MainTaskWindow.h"
#include "online/FormulaRecognition.h"
#include "online/OnlineGlobals.h"
#include "program/FeatureWindows.h"
#include "testing/TestHttpServer.h"

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <mutex>

namespace main_window_test {
namespace {

using yp::testing::FormValue;
using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;

// The HTTP status is 200 for every reply built here; whether a call worked is told by the "code"
// in the body, 1000 for the three known paths and 0 for the fallback in Account().
HttpResponse Json(const std::string& body) {
    return HttpResponse{200, "OK", {{"Content-Type", "application/json; charset=utf-8"}}, body};
}

// Two loopback servers stand in for the services: pages serves the sign-in page, whose script then
// posts to account. Account() counts what arrives, and the test compares those counts with the
// clicks it made.
struct FormulaRoadTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        g_LogWriter.Init((TestHome() / "road-log").string() + "/");
        g_bNetworkOnline = 1;
        g_strDeviceSN = "YPV0000001";
        g_strAccountServiceBase = account.BaseUrl();
        g_strSignInServiceBase = account.BaseUrl();
        g_strAccountPagesBase = pages.BaseUrl() + "/";
        // Starts signed out, so the first click on the formula command leads to the sign-in page;
        // the test later expects this same key to read "true".
        g_ConctrlIni.WriteIniString("UserInfo", "IsLogin", "false");
        RegisterFeatureWindows();
        StartFormulaRecognition();
        // Set after StartFormulaRecognition(), since g_formulaRecognition is dereferenced here.
        // The hook records the path instead of opening the document, under the lock the test also
        // takes to read the list.
        g_formulaRecognition->m_openDocument = [this](const std::string& path) {
            std::lock_guard<std::mutex> hold(lock);
            opened.push_back(path);
        };
    }
    void TearDown() override {
        // Recognition stops first because its hook captures this fixture and writes to opened.
        StopFormulaRecognition();
        MainWindowTest::TearDown();
        ClearFeatureWindows();
    }
    HttpResponse Account(const HttpRequest& r) {
        if (r.path == "/api/v1/login") {
            signIns++;
            return Json(R"({"code":1000,"body":{"id":7,"token":"TOKEN-7"}})");
        }
        if (r.path == "/api/userInfo/getInfo") {
            // Counted only with id 7, the one the login reply gave out, so the counter also proves
            // that the signed-in user reached this request. Recognition below is counted the same
            // way.
            if (FormValue(r.body, "u_id") == "7") userInfos++;
            return Json(R"({"code":1000,"data":{"name":"Ann"}})");
        }
        if (r.path == "/api/mathpix/recognize") {
            if (FormValue(r.body, "u_id") == "7") recognised++;
            // The data field is itself JSON text inside a string: the raw literal keeps the
            // backslashes, so a first parse yields {"latex_styled":"x^{2}+y^{2}"} and a second one
            // the formula.
            return Json(R"({"code":1000,"data":"{\"latex_styled\":\"x^{2}+y^{2}\"}"})");
        }
        return Json(R"({"code":0})");
    }
    // The sign-in page signs in at once with a name and password.
    HttpResponse Page(const HttpRequest&) {
        // The script calls jsToNative while the page loads, without any user input. yelk comes
        // first so that the callback it names, onLogin, already exists.
        const std::string page =
            "<html><head><title>login</title></head><body><script>"
            "var yelk = { onLogin: function (o) { return 1; } };"
            "jsToNative(JSON.stringify({tagname: 'POST', option: {type: 'PW'}, callback: 'onLogin',"
            " param: {url: '" +
            account.BaseUrl() +
            "/api/v1/login', param: {username: 'ann', password: 'pw-1'}}}));"
            "</script></body></html>";
        return HttpResponse{200, "OK", {{"Content-Type", "text/html; charset=utf-8"}}, page};
    }
    std::string FormulaPage() {
        const std::string path = (pictures / "formulas.jpg").string();
        // cv::Mat takes rows before columns: the page is 1200 wide and 900 high. putText places
        // the text's bottom left corner, so a baseline at y 220 lies inside the frames drawn from
        // y 140 to 250.
        cv::Mat page(900, 1200, CV_8UC3, cv::Scalar(235, 238, 240));
        cv::putText(page, "x2 + y2", {120, 220}, cv::FONT_HERSHEY_SIMPLEX, 2.0, cv::Scalar(20, 20, 20), 4);
        cv::putText(page, "a / b", {620, 220}, cv::FONT_HERSHEY_SIMPLEX, 2.0, cv::Scalar(20, 20, 20), 4);
        cv::imwrite(path, page, {cv::IMWRITE_JPEG_QUALITY, 85});
        return path;
    }
    CMultipleRectControl* Rects() {
        CControlUI* c = window->GetImageView()->FindSubControl("MultipleRectControl");
        return c ? static_cast<CMultipleRectControl*>(c->GetInterface("MultipleRectControl")) : nullptr;
    }

    NetworkStandIn network{true};
    std::atomic<int> signIns{0}, recognised{0}, userInfos{0};
    std::mutex lock;
    std::vector<std::string> opened;
    // The servers are declared last and so destroyed first, before the counters their handlers
    // write to.
    TestHttpServer account{[this](const HttpRequest& r) { return Account(r); }};
    TestHttpServer pages{[this](const HttpRequest& r) { return Page(r); }};
};

TEST_F(FormulaRoadTest, FramesSignInRecogniseAndFlyIntoTheTaskList) {
    UseEdition("0");
    MainWindow& w = Open();
    Import({FormulaPage()});
    ASSERT_TRUE(C("t2_Formula")->IsVisible());

    // The tool and two frames over the two formulas.
    ASSERT_TRUE(DuiTest::Click(H(), "t2_Formula"));
    ASSERT_NE(Rects(), nullptr);
    DuiTest::Pump(150);  // the view fitted again
    // The scale and area read next turn picture points into mouse points, so the layout must be
    // settled by now.
    DuiTest::GetManager(H())->UpdateLayout();
    const float scale = w.GetImageView()->GetDisplayScale();
    const RECT area = Rects()->GetPos();
    // Picture pixels to window points: at scale 0.5 with area.left 10, x 100 becomes 10 + 50 = 60.
    // The cast drops fractions, so a frame can be off by a few picture pixels.
    auto at = [&](int x, int y) {
        return POINT{area.left + static_cast<int>(x * scale), area.top + static_cast<int>(y * scale)};
    };
    ASSERT_TRUE(DuiTest::Drag(H(), at(100, 140), at(480, 250)));
    ASSERT_TRUE(DuiTest::Drag(H(), at(600, 140), at(900, 250)));
    ASSERT_EQ(Rects()->Frames().size(), 2u);

    // Not signed in: the sign-in page, which signs in and closes itself.
    bool signInShown = false;
    // Set before the click, because the click returns only after the modal window has closed.
    DuiTest::WhenWindowOpens(
        "FormulaWebWindow", [&](HWND) { signInShown = true; }, 30000);
    ui_test::Watchdog("FormulaWebWindow", 90000);
    ASSERT_TRUE(DuiTest::Click(H(), "FormulaSaveBtn"));
    EXPECT_TRUE(signInShown);
    EXPECT_EQ(signIns.load(), 1);
    EXPECT_EQ(g_ConctrlIni.ReadIniString("UserInfo", "IsLogin", ""), "true");
    EXPECT_EQ(Rects()->Frames().size(), 2u);
    // The page closed on the sign-in: the user's information is asked for
    // and the user shown.
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::IsShown(H(), "btnUserInfo"); }, 15000));
    EXPECT_EQ(userInfos.load(), 1);
    // "Ann" comes from the getInfo reply; the page signed in as "ann", so the typed name would not
    // pass.
    EXPECT_EQ(std::string(DuiTest::TextOf(H(), "btnUserInfo")), "Ann");
    EXPECT_FALSE(DuiTest::IsShown(H(), "btnLogin"));

    // Signed in: the job in the formula task window, recognised and
    // written, then flown into the indicator.
    int rows = -1;
    bool flew = false;
    DuiTest::WhenWindowOpens(
        "CFormulaTaskWindow",
        [&](HWND h) {
            DuiTest::GetManager(h)->UpdateLayout();
            rows = static_cast<CListUI*>(DuiTest::Find(h, "lstTask")->GetInterface("List"))->GetCount();
            // A failed ASSERT in here leaves only this lambda; the test body goes on after the
            // click.
            MainTask_INFO job;
            // Done, and its document written and opened.
            ASSERT_TRUE(DuiTest::PumpUntil(
                [&] {
                    // Held for one check at a time, so the hook can add its path between two
                    // checks. Completion and opening are separate events, and both are awaited.
                    std::lock_guard<std::mutex> hold(lock);
                    return GetTaskCopy(0, &job) && job.nState == TASK_COMPLETED && !opened.empty();
                },
                60000));
            EXPECT_TRUE(DuiTest::RenderToPng(h, ShotPath("formula-task-window-zho.png")));
            RECT before{};
            GetWindowRect(h, &before);
            ASSERT_TRUE(DuiTest::Click(h, "btnMoveToMainTask"));
            DuiTest::PumpUntil(
                [&] {
                    RECT now{};
                    // The window may be destroyed while messages are pumped, so its existence is
                    // asked before its size.
                    return !IsWindow(h) ||
                           (GetWindowRect(h, &now) && now.right - now.left < before.right - before.left);
                },
                5000);
            flew = true;
        },
        30000);
    ui_test::Watchdog("CFormulaTaskWindow", 120000);
    ASSERT_TRUE(DuiTest::Click(H(), "FormulaSaveBtn"));
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(flew);
    // One request for each frame, though both frames make a single task with a single row.
    EXPECT_EQ(recognised.load(), 2);
    MainTask_INFO job;
    ASSERT_TRUE(GetTaskCopy(0, &job));
    EXPECT_EQ(job.nExportType, 8);
    EXPECT_EQ(job.strSaveFile, "公式识别1.docx");
    ASSERT_EQ(job.vecFormulaPages.size(), 2u);
    // The frames are back in picture pixels, with the drags' own 100 and 900; the tolerance of 3
    // covers the rounding in at().
    EXPECT_NEAR(job.vecFormulaPages[0].left, 100, 3);
    EXPECT_NEAR(job.vecFormulaPages[1].right, 900, 3);
    // Without the document, the logs written since SetUp() go to the error output before the
    // assertion ends the test.
    if (!fs::is_regular_file(job.strSavePath))
        for (const auto& e : fs::directory_iterator(TestHome() / "road-log"))
            std::cerr << yp::testing::ReadFile(e.path());
    ASSERT_TRUE(fs::is_regular_file(job.strSavePath)) << job.strSavePath;
    EXPECT_GT(fs::file_size(job.strSavePath), 1000u);
    {
        std::lock_guard<std::mutex> hold(lock);
        // Equality with a one-element list also shows that the document was opened just once.
        EXPECT_EQ(opened, std::vector<std::string>{job.strSavePath});
    }

    // The task list holds the formula job.
    const CMainTaskWindow::Row* row = w.GetTaskWindow()->RowOf(0);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->formula);
    // Clicks whichever of the two task buttons is showing; either one has to bring up the task
    // window.
    ASSERT_TRUE(
        DuiTest::Click(H(), C("MainTaskCompleteBtn")->IsVisible() ? "MainTaskCompleteBtn" : "MainTaskProcessBtn"));
    EXPECT_TRUE(IsWindowVisible(w.GetTaskWindow()->GetHWND()));
    EXPECT_TRUE(DuiTest::RenderToPng(w.GetTaskWindow()->GetHWND(), ShotPath("main-task-window-formula-zho.png")));
}

}  // namespace
}  // namespace main_window_test
