/*
 * Drives the page bridge through its public functions with a recording view and a registered main
 * window in place of the real ones. Each test passes JSON commands and then checks the scripts the
 * view was asked to run, the addresses it was asked to load and the messages that reached the
 * window. The fixture resets most of the globals the bridge works on, so a test sets only those it
 * is about. Posted messages arrive only once the queue is pumped, which the fixture does when a
 * test asks for them.
 */
#include "online/web/JsToNative.h"

// The window library before the shared test set-up, which needs it.
#include "platform/dui/UIlib.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/ProgramMessages.h"
#include "core/ui/UiTestSetup.h"
#include "online/OnlineGlobals.h"
#include "online/OnlineTestEnv.h"
#include "platform/win/WinMessages.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records calls instead of showing pages, so order and exact text can be compared.
struct RecordingView : IWebPageView {
    std::vector<std::string> loaded, scripts;
    void LoadPage(const std::string& url) override { loaded.push_back(url); }
    void RunPageScript(const std::string& script) override { scripts.push_back(script); }
    int PageKind() const override { return 1; }
};

class BridgeTest : public ::testing::Test {
protected:
    // The globals outlive each test, so the depth, stored param, account map and message list are
    // cleared here. The view pointer and window handle are set anew because they belong to this
    // fixture object.
    void SetUp() override {
        yp::testing::OnlineTestFolder();
        g_hWebView = &view;
        g_nWebPageDepth = 1;
        g_strFormulaParam.clear();
        g_mapAccountInfo.clear();
        g_strAccountPagesBase = "https://pages.example/";
        // A result of 1 lets commands pass the bridge's network check; the offline test replaces
        // it with 0.
        g_pfnNetworkTest = [] { return 1; };
        posted().clear();
        main = RegisterWindowHandle([](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            posted().push_back(msg);
            return 0;
        });
        g_hMainWnd = main;
    }
    // The view is a member of the fixture, so the global pointer to it must be cleared before the
    // fixture is destroyed.
    void TearDown() override {
        g_hWebView = nullptr;
        g_hMainWnd = nullptr;
        g_pfnNetworkTest = nullptr;
        UnregisterWindowHandle(main);
    }
    // Static because the window handler is a lambda without captures and cannot reach the fixture
    // object.
    static std::vector<UINT>& posted() {
        static std::vector<UINT> list;
        return list;
    }
    // The bridge only queues its messages, so they are dispatched here first and the handler
    // records them. The swap empties the list, so a second call reports only what came since the
    // first.
    std::vector<UINT> Posted() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        std::vector<UINT> out;
        out.swap(posted());
        return out;
    }
    // The object the page function of the last script got.
    Json::Value LastAnswer(const std::string& function) {
        // Cuts the JSON out of the wrapped call: for function "ov", everything between "(function
        // () { return yelk.ov(" and "); })()". The text is checked against that frame before it is
        // parsed.
        if (view.scripts.empty()) return Json::Value("no script");
        const std::string& s = view.scripts.back();
        const std::string head = "(function () { return yelk." + function + "(";
        EXPECT_EQ(s.rfind(head, 0), 0u) << s;
        const std::string tail = "); })()";
        EXPECT_GE(s.size(), head.size() + tail.size());
        Json::Value v;
        Json::Reader().parse(s.substr(head.size(), s.size() - head.size() - tail.size()), v);
        return v;
    }
    RecordingView view;
    HWND main = nullptr;
};

TEST_F(BridgeTest, CommandsAnswerThePage) {
    g_strLanguage = "deu";
    EXPECT_EQ(jsToNative(R"({"tagname":"lang","callback":"onLang"})"), "C ++ execution complete!");
    // Compares the whole script, so a change to the wrapper or to the compact JSON form shows up
    // here.
    EXPECT_EQ(view.scripts.back(), R"((function () { return yelk.onLang({"lang":"de"}); })())");
    g_strLanguage = "zho";
    struct Lang {
        const char* code;
        const char* tag;
    };
    for (const Lang l : {Lang{"zho", "zh-Hans"}, Lang{"zho_nan", "zh-Hant"}, Lang{"ara", "en"}, Lang{"xyz", "en"}})
        EXPECT_EQ(LanguageTagFor(l.code), l.tag);

    g_bInternationalEdition = 1;
    jsToNative(R"({"tagname":"Overseas","callback":"ov"})");
    EXPECT_EQ(LastAnswer("ov")["overseas"].asInt(), 0);

    // A callback that is not a plain name gets nothing.
    view.scripts.clear();
    // Covers a callback with script text in it, a missing one, text that is not JSON, an array
    // instead of an object, and members of the wrong type. Each still returns the fixed text, but
    // runs no script and posts nothing.
    for (const char* bad : {R"({"tagname":"lang","callback":"x);alert(1"})", R"({"tagname":"lang"})", "not json",
                            R"([1,2])", R"({"tagname":7,"callback":["a"]})"})
        EXPECT_EQ(jsToNative(bad), "C ++ execution complete!") << bad;
    EXPECT_TRUE(view.scripts.empty());
    EXPECT_TRUE(Posted().empty());
}

TEST_F(BridgeTest, OfflineEveryCommandOnlySaysSo) {
    g_pfnNetworkTest = [] { return 0; };
    jsToNative(R"({"tagname":"CLOSE","callback":"done"})");
    EXPECT_EQ(LastAnswer("done")["network"].asInt(), 0);
    // WM_CLOSE_WEB_WINDOW must be missing: offline, the command itself is not carried out.
    EXPECT_EQ(Posted(), std::vector<UINT>{WM_NETWORK_ERROR});
}

TEST_F(BridgeTest, ForwardLoadsAccountPagesAndCountsDepth) {
    // The depth goes to 1 by replace, then 2, then 3, which gives one back-off and two back-on
    // messages. The last two addresses are refused, so they add no load, no depth and no message.
    jsToNative(R"({"tagname":"forward","param":{"url":"person/","replace":1}})");
    jsToNative(R"({"tagname":"FORWARD","param":{"url":"pay_reset/","param":{"product_type":2,"a":true}}})");
    jsToNative(R"({"tagname":"FORWARD","param":{"url":"https://pages.example/h5/x","type":"h5"}})");
    // Another site's page never opens in the view.
    jsToNative(R"({"tagname":"FORWARD","param":{"url":"file:///etc/passwd","type":"h5"}})");
    // Scheme and host match the base, but the port differs, which makes it another origin.
    jsToNative(R"({"tagname":"FORWARD","param":{"url":"https://pages.example:8443/x","type":"h5"}})");
    EXPECT_EQ(view.loaded,
              (std::vector<std::string>{"https://pages.example/person/", "https://pages.example/pay_reset/",
                                        "https://pages.example/h5/x"}));
    EXPECT_EQ(g_nWebPageDepth, 3);
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_WEB_BACK_OFF, WM_WEB_BACK_ON, WM_WEB_BACK_ON}));
    Json::Value stored;
    ASSERT_TRUE(Json::Reader().parse(g_strFormulaParam, stored));
    // The value comes from the second FORWARD; the later ones carry no "param" and so leave it
    // stored.
    EXPECT_EQ(stored["product_type"].asInt(), 2);
}

TEST_F(BridgeTest, GetParamAnswersValidJson) {
    g_strFormulaParam = R"({"a":true,"n":3,"s":"he said \"hi\"","binary":"AAA=","z":null})";
    // Asks for one name of each kind: scalars come back as text, product_type is absent and gets
    // its default "0", and "x" (unknown) and "z" (null, stored as empty) are left out.
    jsToNative(
        R"({"tagname":"GETPARAM","callback":"got","param":{"list":["a","n","x","product_type","s","binary","z"]}})");
    const Json::Value got = LastAnswer("got");
    ASSERT_TRUE(got.isObject()) << view.scripts.back();
    EXPECT_EQ(got["a"].asString(), "true");
    EXPECT_EQ(got["n"].asString(), "3");
    EXPECT_EQ(got["product_type"].asString(), "0");
    EXPECT_EQ(got["s"].asString(), "he said \"hi\"");
    EXPECT_EQ(got["binary"].asString(), "AAA=");
    EXPECT_FALSE(got.isMember("x"));
    EXPECT_FALSE(got.isMember("z"));
    // A param that is not an object has no list, so the page still gets an answer, but an empty
    // one.
    jsToNative(R"({"tagname":"GETPARAM","callback":"got","param":"not an object"})");
    EXPECT_EQ(view.scripts.back(), "(function () { return yelk.got({}); })()");
}

TEST_F(BridgeTest, SavedUserAndAccountUpdates) {
    // The quotes in the name check that it is escaped when it becomes part of the script.
    ASSERT_EQ(WriteEncryptedFile("li \"lee\"", kFormulaNameFile), 0);
    struct Case {
        const char* saved;
        bool isSave;
    };
    for (const Case c : {Case{"true", true}, Case{"false", false}}) {
        g_ConctrlIni.WriteIniString("UserInfo", "IsSaveUser", c.saved);
        jsToNative(R"({"tagname":"SAVEUSER","callback":"su"})");
        const Json::Value a = LastAnswer("su");
        EXPECT_EQ(a["isSave"].asBool(), c.isSave);
        // With "false" the name file still exists, yet no username may be sent.
        EXPECT_EQ(a.isMember("username"), c.isSave);
        if (c.isSave) {
            EXPECT_EQ(a["username"].asString(), "li \"lee\"");
        }
        EXPECT_FALSE(a.isMember("password"));
    }
    g_mapAccountInfo = {{"name", "old"}, {"vip", "0"}};
    jsToNative(R"({"tagname":"UPDATEPARAM","callback":"up","param":{"name":"new","vip":true,"extra":"x"}})");
    // "extra" was not in the map and must not be added; the boolean arrives as the text "true".
    EXPECT_EQ(g_mapAccountInfo, (std::map<std::string, std::string>{{"name", "new"}, {"vip", "true"}}));
    EXPECT_EQ(view.scripts.back(), "(function () { return yelk.up({}); })()");
    jsToNative(R"({"tagname":"POST","option":{"isSaveUser":false},"param":{}})");
    EXPECT_EQ(g_ConctrlIni.ReadIniString("UserInfo", "IsSaveUser", ""), "false");
}

TEST_F(BridgeTest, FrameCommandsReachTheMainWindow) {
    // The header title is translated, so the language must be fixed for the expected "My account".
    ui_test::Language language("eng");
    jsToNative(R"({"tagname":"BACK"})");
    jsToNative(R"({"tagname":"CLOSE"})");
    jsToNative(R"({"tagname":"LOGOUT"})");
    // "x" names no known view and posts nothing, so the list gives exactly one message.
    jsToNative(R"({"tagname":"UPDATEVIEW","callback":"v","param":{"list":["x","FormulaPanel"]}})");
    jsToNative(R"({"tagname":"UPDATEHEADER","param":{"title":"个人中心"}})");
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_WEB_ACTION, WM_CLOSE_WEB_WINDOW, WM_LOGIN_FINISHED, WM_USER_PANEL_CHANGED,
                                           WM_WEB_TITLE}));
    EXPECT_EQ(g_strWebTitle, "My account");
}

TEST_F(BridgeTest, ScriptsRunNowhereWithoutAWindow) {
    // With the view pointer null, neither a direct script nor a FORWARD may reach the recording
    // view.
    g_hWebView = nullptr;
    NativeToRunJs("return yelk.x({})");
    jsToNative(R"({"tagname":"FORWARD","param":{"url":"person/"}})");
    EXPECT_TRUE(view.scripts.empty());
    EXPECT_TRUE(view.loaded.empty());
}

}  // namespace
