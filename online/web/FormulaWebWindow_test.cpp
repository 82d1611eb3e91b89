/*
 * Runs the account window against local HTTP servers and drives it from inside its modal loop. One
 * server plays the account pages and a second one, on another port, a foreign site whose request
 * count shows whether a blocked address was fetched after all. The served page calls the script
 * bridge as it loads and puts the answer in its title, so one load shows both directions of the
 * bridge. Nearly everything in the view happens later than the call that causes it, so the tests
 * pump the message loop until a condition holds.
 */
#include "online/web/FormulaWebWindow.h"

// The window library before the shared test set-up, which needs it.
#include "platform/dui/UIlib.h"

#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/PublicData.h"
#include "core/ui/TranslateText.h"
#include "core/ui/UiTestSetup.h"
#include "online/OnlineGlobals.h"
#include "platform/web_view/WebView.h"
#include "platform/win/WinMessages.h"
#include "testing/TestHome.h"
#include "testing/TestHttpServer.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;

namespace {

// The page calls the bridge at once and shows the answer in its title.
constexpr const char* kPage = R"(<html><head><title>start</title></head><body><script>
var yelk = { onLang: function (o) { document.title = "lang:" + o.lang; return 1; } };
window.ret = typeof jsToNative === "function" ? jsToNative(JSON.stringify({tagname: "lang", callback: "onLang"})) : "none";
</script></body></html>)";

class WebWindowTest : public ::testing::Test {
protected:
    // The log and settings go to a fresh temporary folder. The network test is replaced by one
    // that answers 1, so the outcome does not depend on the machine's connection.
    void SetUp() override {
        dir = yp::testing::MakeTempDir("web");
        g_LogWriter.Init((dir / "log").string() + "/");
        g_strRoamingAppDataDir = (dir / "roaming").string();
        ui_test::FreshSettings();
        g_pfnNetworkTest = [] { return 1; };
        // The page is told the program's language: "deu" here is expected to reach it as
        // "lang:de". It is set apart from the display language, which is zho, so the two cannot be
        // mistaken for each other.
        g_strLanguage = "deu";
        g_nWebPageDepth = 1;
        pages = std::make_unique<TestHttpServer>([](const HttpRequest&) {
            return HttpResponse{200, "OK", {{"Content-Type", "text/html; charset=utf-8"}}, kPage};
        });
        // Serves the same page as the first server, so the port alone makes it a different origin.
        other = std::make_unique<TestHttpServer>([](const HttpRequest&) {
            return HttpResponse{200, "OK", {{"Content-Type", "text/html; charset=utf-8"}}, kPage};
        });
        g_strAccountPagesBase = pages->BaseUrl() + "/";
    }
    void TearDown() override {
        // The hook is a global and would otherwise stay in force for tests that run later in the
        // process.
        g_pfnNetworkTest = nullptr;
        g_LogWriter.Close();
    }
    // The script's result, waited for on the loop.
    static std::string Eval(CWebView* view, const std::string& script) {
        // RunScript hands over its result in a callback, so the loop is pumped until the flag is
        // set. If that takes more than 15 seconds the result is "".
        std::string out;
        bool done = false;
        view->RunScript(script, [&](const std::string& r) {
            out = r;
            done = true;
        });
        DuiTest::PumpUntil([&] { return done; }, 15000);
        return out;
    }
    // Opens the window modally and calls drive once it is there. A failed ASSERT inside drive
    // returns from drive alone, so the close message is still posted and the modal loop ends.
    void Run(int kind, const std::function<void(HWND, CFormulaWebWindow*)>& drive) {
        bool driven = false;
        CFormulaWebWindow* window = nullptr;
        DuiTest::WhenWindowOpens(
            "FormulaWebWindow",
            [&](HWND h) {
                driven = true;
                // window has its value by now, because RunFormulaWebWindow fills it before it
                // enters the modal loop in which this handler runs.
                drive(h, window);
                ::PostMessage(h, WM_CLOSE, 0, 0);
            },
            20000);
        ui_test::Watchdog("FormulaWebWindow", 60000);
        RunFormulaWebWindow(nullptr, kind, &window);
        EXPECT_TRUE(driven);
        // An open window registers itself in g_hWebView, and closing it must leave nothing behind.
        EXPECT_EQ(g_hWebView, nullptr);
    }
    std::filesystem::path dir;
    std::unique_ptr<TestHttpServer> pages, other;
    ui_test::Language language{"zho"};
};

TEST_F(WebWindowTest, TheAccountPageReachesTheBridgeOnlyFromItsOrigin) {
    Run(1, [&](HWND h, CFormulaWebWindow* w) {
        ASSERT_NE(w, nullptr);
        CWebView* view = w->View();
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->IsShown()) << "hidden until the main document is there";
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return view->IsShown(); }, 30000));
        EXPECT_EQ(std::string(DuiTest::TextOf(h, "lbl_window_title")), "登录");
        EXPECT_EQ(view->CurrentUrl(), g_strAccountPagesBase + "login/");
        // The page stored what its own call to jsToNative returned, so this checks the direct
        // answer. The title checked next is set by the callback, which arrives separately and has
        // to be waited for.
        EXPECT_EQ(Eval(view, "window.ret"), "C ++ execution complete!");
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return Eval(view, "document.title") == "lang:de"; }, 15000));
        EXPECT_EQ(view->Widget()->width(), 756);
        EXPECT_EQ(view->Widget()->height(), 612);
        EXPECT_TRUE(DuiTest::RenderToPng(h, (ui_test::RenderFolder() / "web_window_zho.png").string()));
        // A page of another port is kept out of the view.
        Eval(view, "location.href = '" + other->BaseUrl() + "/x'; 1");
        // There is no event to wait for when a navigation is refused, so the loop simply runs long
        // enough for a wrong one to happen.
        DuiTest::Pump(1500);
        EXPECT_EQ(view->CurrentUrl(), g_strAccountPagesBase + "login/");
    });
    // The unchanged address shows that the view stayed; this shows that the foreign page was not
    // requested either.
    EXPECT_EQ(other->RequestCount(), 0u);
}

// A sign-in page nobody answers for (a closed port): the window says so in
// its language with a retry, and the window list shows the title the window
// draws; once the page is there, the retry shows it.
TEST_F(WebWindowTest, APageThatCannotBeReachedIsToldWithARetry) {
    for (const char* lang : {"eng", "zho"}) {
        SCOPED_TRACE(lang);
        ui_test::Language shown{lang};
        yp::testing::ClosedLoopbackPort closed;
        const int port = closed.Port();
        ASSERT_GT(port, 0);
        // The port is closed but its number is known, so a server can be started on the same
        // address later in the test.
        g_strAccountPagesBase = "http://127.0.0.1:" + std::to_string(port) + "/";
        Run(1, [&](HWND h, CFormulaWebWindow* w) {
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(DuiTest::PumpUntil([&] { return w->ShowsLoadError(); }, 30000));
            EXPECT_FALSE(w->View()->IsShown());
            CPaintManagerUI& pm = *DuiTest::GetManager(h);
            pm.UpdateLayout();
            EXPECT_TRUE(DuiTest::IsShown(h, "PageRetryBtn"));
            const std::string title = DuiTest::Find(h, "lbl_window_title")->GetDisplayText();
            EXPECT_EQ(title, std::string(lang) == "eng" ? "Log in" : "登录");
            // The drawn title and the one of the native window are set by separate calls, so both
            // are compared.
            EXPECT_EQ(GetWindowWidget(h)->windowTitle().toStdString(), title);
            EXPECT_EQ(DuiTest::Find(h, "PageErrorText")->GetDisplayText(),
                      TranslateText("无法打开账户页面，请检查网络连接后重试。"));
            EXPECT_TRUE(DuiTest::RenderToPng(
                h, (ui_test::RenderFolder() / (std::string("web_window_unreachable_") + lang + ".png")).string()));
            ui_test::ExpectTextsFit(pm, std::string("unreachable page ") + lang);
            if (std::string(lang) == "eng") ui_test::ExpectNoChinese(pm, "unreachable page");
            EXPECT_NE(yp::testing::ReadFile(g_LogWriter.FilePath()).find("Page Load Failed"), std::string::npos);

            // The page is there now: the retry loads and shows it.
            closed.Release();
            // Takes the port that was just released, so the address that failed now answers
            // without any change to the window.
            TestHttpServer late(
                [](const HttpRequest&) {
                    return HttpResponse{200, "OK", {{"Content-Type", "text/html; charset=utf-8"}}, kPage};
                },
                port);
            ASSERT_TRUE(DuiTest::Click(h, "PageRetryBtn"));
            ASSERT_TRUE(DuiTest::PumpUntil([&] { return w->View()->IsShown(); }, 30000));
            EXPECT_FALSE(w->ShowsLoadError());
            EXPECT_EQ(w->View()->CurrentUrl(), g_strAccountPagesBase + "login/");
            // From the late server (under load the engine may ask again, or
            // for the page's icon).
            std::string asked;
            int loads = 0;
            for (const HttpRequest& r : late.Requests()) {
                asked += " " + r.target;
                loads += r.path == "/login/";
            }
            // At least one load of the page is asked for, not exactly one. The list of requested
            // targets is printed if the check fails.
            EXPECT_GE(loads, 1) << asked;
            // A title the page asks for is drawn and listed alike.
            g_strWebTitle = TranslateText("个人中心");
            ::SendMessage(h, WM_WEB_TITLE, 0, 0);
            // SendMessage returns after the message has been handled, so the title can be checked
            // without pumping. The text was put in the global first, as the message does not carry
            // it.
            EXPECT_EQ(DuiTest::Find(h, "lbl_window_title")->GetDisplayText(), g_strWebTitle);
            EXPECT_EQ(GetWindowWidget(h)->windowTitle().toStdString(), g_strWebTitle);
        });
    }
}

// A page still loading after the limit counts as not reached; the retry
// loads it once it answers.
TEST_F(WebWindowTest, APageStillLoadingAfterTheLimitIsTold) {
    // Atomic, so that the count holds even if the handler runs on a thread other than the test's.
    std::atomic<int> served{0};
    TestHttpServer slow([&](const HttpRequest&) {
        HttpResponse r{200, "OK", {{"Content-Type", "text/html; charset=utf-8"}}, kPage};
        // Only the first request is held back. Its 2000 ms are well over the 300 ms limit set
        // below, while the retry is answered at once.
        if (served++ == 0) r.delayMs = 2000;
        return r;
    });
    g_strAccountPagesBase = slow.BaseUrl() + "/";
    const int limit = CFormulaWebWindow::s_nPageLoadLimitMs;
    CFormulaWebWindow::s_nPageLoadLimitMs = 300;
    Run(1, [&](HWND h, CFormulaWebWindow* w) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return w->ShowsLoadError(); }, 5000));
        EXPECT_FALSE(w->View()->IsShown());
        EXPECT_NE(yp::testing::ReadFile(g_LogWriter.FilePath()).find("Page Load Timed Out"), std::string::npos);
        // The normal limit returns before the retry, which would otherwise have just 300 ms to
        // load the page.
        CFormulaWebWindow::s_nPageLoadLimitMs = limit;
        ASSERT_TRUE(DuiTest::Click(h, "PageRetryBtn"));
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return w->View()->IsShown(); }, 30000));
        EXPECT_FALSE(w->ShowsLoadError());
        EXPECT_EQ(w->View()->CurrentUrl(), g_strAccountPagesBase + "login/");
    });
    // Repeated here because a failed ASSERT in the callback may leave it before the limit is
    // restored, and the value is shared by all windows.
    CFormulaWebWindow::s_nPageLoadLimitMs = limit;
}

// A later window's view takes over the page the last one left behind:
// the same page and bridge, and no way back past its own first page.
TEST_F(WebWindowTest, ALaterWindowStartsAfreshOnTheEngineLeftRunning) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            // The second round is meaningful only if the first window has left a page to take
            // over, so that is waited for.
            ASSERT_TRUE(DuiTest::PumpUntil([] { return CWebView::HasSparePage(); }, 30000));
        }
        Run(1, [&](HWND, CFormulaWebWindow* w) {
            CWebView* view = w->View();
            ASSERT_TRUE(DuiTest::PumpUntil([&] { return view->IsShown(); }, 30000));
            EXPECT_EQ(view->CurrentUrl(), g_strAccountPagesBase + "login/");
            EXPECT_EQ(Eval(view, "window.ret"), "C ++ execution complete!");
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return Eval(view, "document.title") == "lang:de"; }, 15000));
            // The page taken over must not bring the first window's history along.
            EXPECT_EQ(Eval(view, "history.length"), "1");
            // The depth is raised by hand to get past the counter's own check, so the view itself
            // has to refuse. It has nothing to go back to, and the depth therefore stays at 2.
            g_nWebPageDepth = 2;
            w->GoBack();
            EXPECT_EQ(g_nWebPageDepth, 2);
            DuiTest::Pump(300);
            EXPECT_EQ(view->CurrentUrl(), g_strAccountPagesBase + "login/");
            // Put back to the value that fits a window on its first page, since the next round
            // uses the same global.
            g_nWebPageDepth = 1;
            Eval(view, "location.href = '" + other->BaseUrl() + "/x'; 1");
            DuiTest::Pump(1000);
            EXPECT_EQ(view->CurrentUrl(), g_strAccountPagesBase + "login/");
        });
    }
    EXPECT_EQ(other->RequestCount(), 0u);
}

// Both kinds share the size and the title and differ in the page they load. The view's 384 pixels
// are the window's 424 less the 40 above it.
TEST_F(WebWindowTest, UserCentreKindsUseTheShortWindow) {
    for (int kind : {3, 4}) {
        SCOPED_TRACE(kind);
        Run(kind, [&](HWND h, CFormulaWebWindow* w) {
            RECT rc{};
            GetClientRect(h, &rc);
            EXPECT_EQ(rc.right - rc.left, 758);
            EXPECT_EQ(rc.bottom - rc.top, 424);
            EXPECT_EQ(w->View()->Widget()->height(), 384);
            EXPECT_EQ(std::string(DuiTest::TextOf(h, "lbl_window_title")), "个人中心");
            const std::string expected = g_strAccountPagesBase + (kind == 3 ? "person/" : "pay_reset/");
            // The address is waited for, as the window is driven while its first page may still be
            // loading.
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return w->View()->CurrentUrl() == expected; }, 30000));
        });
    }
}

TEST_F(WebWindowTest, GoingBackFollowsTheDepth) {
    Run(1, [&](HWND h, CFormulaWebWindow* w) {
        CWebView* view = w->View();
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return view->IsShown(); }, 30000));
        // Going forward is asked for by the page, through the bridge, with an address relative to
        // the account pages. Starting at depth 1, the two pages bring it to 3.
        for (const char* page : {"a/", "b/"}) {
            const std::string url = g_strAccountPagesBase + page;
            Eval(view, std::string("jsToNative(JSON.stringify({tagname: 'FORWARD', param: {url: '") + page + "'}}))");
            // The page must be complete before the next step, so that the following request runs
            // in the new page and not in the one being left.
            EXPECT_TRUE(DuiTest::PumpUntil(
                [&] { return view->CurrentUrl() == url && Eval(view, "document.readyState") == "complete"; }, 30000));
        }
        EXPECT_EQ(g_nWebPageDepth, 3);
        // The counter falls at once, but the page changes later; hence the plain check of the
        // depth and the wait for the address.
        w->GoBack();
        EXPECT_EQ(g_nWebPageDepth, 2);
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return view->CurrentUrl() == g_strAccountPagesBase + "a/"; }, 30000));
        w->GoBack();
        EXPECT_EQ(g_nWebPageDepth, 1);
        // At depth 1 this is refused by the counter alone, so the depth cannot fall to 0.
        w->GoBack();
        EXPECT_EQ(g_nWebPageDepth, 1);
        ::SendMessage(h, WM_WEB_BACK_ON, 0, 0);
        // The messages alone decide whether the back control is seen; they are sent here directly,
        // as the main window would hand them on.
        EXPECT_TRUE(DuiTest::IsShown(h, "GoBack"));
        ::SendMessage(h, WM_WEB_BACK_OFF, 0, 0);
        EXPECT_FALSE(DuiTest::IsShown(h, "GoBack"));
    });
}

}  // namespace
