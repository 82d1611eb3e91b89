/*
 * Drives the account client against a local HTTP server and checks the requests it receives, the
 * settings and files left behind, the messages posted, the page script and the log. The fixture
 * makes the test thread the interface thread: SendRequest runs its exchange on a worker, and
 * Posted then drains the messages and lets the window handler take the account map in. Until
 * Posted is called, g_mapAccountInfo therefore still shows the earlier state. A test sets handler
 * to choose the replies.
 */
#include "online/FormulaNetRequest.h"

#include "online/OnlineGlobals.h"
#include "online/OnlineTestEnv.h"
#include "platform/win/WinMessages.h"
#include "testing/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using yp::testing::FormValue;
using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;
namespace fs = std::filesystem;

namespace {

HttpResponse Reply(const std::string& body) {
    HttpResponse r;
    r.body = body;
    return r;
}

// Gives every test blank sign-in settings, no saved credentials, an empty account map and a
// registered main window. Account and sign-in service share one server, so its request list shows
// both in the order they arrived.
class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        yp::testing::OnlineTestFolder();
        g_strDeviceSN = "SN-TEST-1";
        g_strAccountServiceBase = server.BaseUrl();
        g_strSignInServiceBase = server.BaseUrl();
        g_strUserPhotoBase = "https://photos.example/";
        g_bInternationalEdition = 1;
        for (const char* key : {"ID", "Token", "IsLogin", "IsSaveUser"})
            g_ConctrlIni.WriteIniString("UserInfo", key, "");
        std::error_code ec;
        fs::remove(Info(kFormulaNameFile), ec);
        fs::remove(Info(kFormulaPasswordFile), ec);
        // Takes any map still handed over from an earlier test before clearing; in the other order
        // that map would fill g_mapAccountInfo again.
        TakeAccountInfo();
        g_mapAccountInfo.clear();
        g_strPageScript.clear();
        // As the main window: the refresh message brings the reply's map in.
        hwnd = RegisterWindowHandle([](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_REFRESH_USER_PANEL) TakeAccountInfo();
            return 0;
        });
        g_hMainWnd = hwnd;
    }
    void TearDown() override {
        UnregisterWindowHandle(hwnd);
        g_hMainWnd = nullptr;
    }
    static std::string Info(const char* file) { return g_ConctrlIni.InfoFolder() + file; }
    // Handles the messages posted to this (the interface) thread.
    std::vector<UINT> Posted() {
        // Dispatching runs the window handler, so this call has a side effect: a refresh message
        // changes g_mapAccountInfo. The codes come back in the order of posting, and the queue is
        // empty afterwards.
        std::vector<UINT> out;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            out.push_back(msg.message);
            DispatchMessage(&msg);
        }
        return out;
    }
    // param is pasted in as raw JSON, and without it the member is left out altogether, so the
    // request carries only the fields the client adds itself.
    static std::string Param(const std::string& path, const std::string& param = "") {
        return "{\"url\":\"" + g_strAccountServiceBase + path + "\"" + (param.empty() ? "" : ",\"param\":" + param) +
               "}";
    }
    void AskUserInformation() {
        CFormulaNetRequest().SendRequest(UserInformation, "POST", "", Param("/api/userInfo/getInfo"), "");
    }

    // Declared before server, whose own handler forwards to it, so it is built earlier and
    // destroyed later. Replacing it between requests changes the replies.
    std::function<HttpResponse(const HttpRequest&)> handler = [](const HttpRequest&) {
        HttpResponse r;
        r.body = R"({"code":1000})";
        return r;
    };
    TestHttpServer server{[this](const HttpRequest& req) { return handler(req); }};
    HWND hwnd = nullptr;
};

}  // namespace

// A reply nested past the reader's limit is refused, never thrown out.
TEST(ParseJsonText, DeepNestingIsRefused) {
    Json::Value root;
    std::string errors;
    EXPECT_FALSE(ParseJsonText(std::string(5000, '['), root, &errors));
    EXPECT_FALSE(errors.empty());
    EXPECT_TRUE(root.isNull());
    EXPECT_TRUE(ParseJsonText("{\"a\":[[1]]}", root, &errors));
    EXPECT_EQ(root["a"][0][0].asInt(), 1);
}

TEST_F(AccountTest, PageRequestFieldsInKeyOrderEncoded) {
    handler = [](const HttpRequest&) { return Reply("plain text, not json"); };
    CFormulaNetRequest().SendRequest(UserCentrePage, "POST", R"({"type":"x"})",
                                     Param("/api/page", R"({"b":2,"a":"x&y=z","c":true,"d":1.5,"e":[1],"f":null})"),
                                     "cb");
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, "/api/page");
    // Members come in key order whatever order the page wrote. The fraction 1.5, the array and the
    // null have no scalar text and go out as d=, e= and f= with empty values.
    EXPECT_EQ(reqs[0].body, "a=x%26y%3Dz&b=2&c=true&d=&e=&f=");
    EXPECT_EQ(reqs[0].Header("Content-Length"), std::to_string(reqs[0].body.size()));
    EXPECT_EQ(reqs[0].Header("udid"), "SN-TEST-1");
    EXPECT_EQ(reqs[0].Header("App-Key"), yp::testing::kTestAppBundle);
    EXPECT_EQ(reqs[0].Header("Channel"), "US");
    EXPECT_EQ(reqs[0].Header("Api-Build"), "1");
    // A reply that is not JSON reaches the page as a string literal.
    EXPECT_EQ(g_strPageScript, R"(return cb("plain text, not json"))");
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_RUN_PAGE_SCRIPT}));

    // A JSON reply is re-serialised: trailing text cannot run as script.
    handler = [](const HttpRequest&) { return Reply(R"({"code":5, "t":"\u00e9"}); alert(1); (1)"); };
    CFormulaNetRequest().SendRequest(UserCentrePage, "POST", "", Param("/api/page"), "cb");
    EXPECT_EQ(g_strPageScript, "return cb({\"code\":5,\"t\":\"\xC3\xA9\"})");
}

TEST_F(AccountTest, GetWithQueryAndRefusedRequests) {
    CFormulaNetRequest().SendRequest(PurchasePage, "GET", "", Param("/api/p?x=1", R"({"a":"1"})"), "");
    CFormulaNetRequest().SendRequest(PurchasePage, "GET", "", Param("/api/q", R"({"a":"1 2","b":3})"), "");
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    // With a query already in the address, the param {"a":"1"} is not appended.
    EXPECT_EQ(reqs[0].target, "/api/p?x=1");
    EXPECT_EQ(reqs[0].Header("Content-Length"), "0");
    EXPECT_EQ(reqs[1].target, "/api/q?a=1+2&b=3");
    EXPECT_TRUE(reqs[1].body.empty());

    // Another host, another scheme, or a callback that is not a plain name: nothing is sent.
    const std::string other = "{\"url\":\"http://127.0.0.2:" + std::to_string(server.Port()) + "/api\"}";
    CFormulaNetRequest().SendRequest(PurchasePage, "POST", "", other, "");
    CFormulaNetRequest().SendRequest(PurchasePage, "POST", "", R"({"url":"https://evil.example/api"})", "");
    CFormulaNetRequest().SendRequest(PurchasePage, "POST", "", Param("/api/page"), "cb);alert(1");
    CFormulaNetRequest().SendRequest(PurchasePage, "POST", "", Param("/api/page"), "a.b");
    CFormulaNetRequest().SendRequest(PurchasePage, "POST", "", Param("/api/page"), "yelk.a.b");
    // Still the two from before: all five refusals happened ahead of any transfer.
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_TRUE(Posted().empty());
    EXPECT_NE(yp::testing::LogText().find("Refused Callback"), std::string::npos);
    // The page bridge's callbacks live on its object.
    CFormulaNetRequest().SendRequest(PurchasePage, "POST", "", Param("/api/page"), "yelk.onPage");
    EXPECT_EQ(server.RequestCount(), 3u);
    EXPECT_EQ(g_strPageScript.rfind("return yelk.onPage(", 0), 0u) << g_strPageScript;
}

TEST_F(AccountTest, UserInformationFillsAccountMap) {
    StoreAccountToken("TOK-A");
    // Old entries show later that the map is replaced whole and not merged: "stale" must be gone.
    g_mapAccountInfo = {{"name", "old"}, {"stale", "1"}};
    handler = [](const HttpRequest&) {
        // The reply tries several rules at once: a relative photo path gets the base in front,
        // list and obj are dropped, appName from the reply is kept, and sn gives way to this
        // device's.
        return Reply(R"({"code":1000,"data":{"photo":"u/7.png","name":"Ann","vip":false,"level":3,"note":null,)"
                     R"("list":[1],"obj":{},"sn":"from-reply","appName":"mine"}})");
    };
    AskUserInformation();
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    // With no ID stored the form field reads as the number 0, while the U-ID header below reads
    // the same setting as text and stays empty.
    EXPECT_EQ(reqs[0].body, "u_id=0&sn=SN-TEST-1");
    EXPECT_EQ(reqs[0].Header("T-ID"), "TOK-A");
    EXPECT_EQ(reqs[0].Header("U-ID"), "");
    std::map<std::string, std::string> want = {{"photo", "https://photos.example/u/7.png"},
                                               {"name", "Ann"},
                                               {"vip", "false"},
                                               {"level", "3"},
                                               {"note", ""},
                                               {"appName", "mine"},
                                               {"token", "TOK-A"},
                                               {"sn", "SN-TEST-1"}};
    // The request's thread leaves the map alone; the refresh message brings the reply in whole.
    EXPECT_EQ(g_mapAccountInfo, (std::map<std::string, std::string>{{"name", "old"}, {"stale", "1"}}));
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_REFRESH_USER_PANEL}));
    EXPECT_EQ(g_mapAccountInfo, want);
    EXPECT_FALSE(TakeAccountInfo());
    // The token is stored enciphered, never in the clear.
    EXPECT_EQ(yp::testing::ReadFile(g_ConctrlIni.Path()).find("TOK-A"), std::string::npos);
    EXPECT_EQ(yp::testing::LogText().find("TOK-A"), std::string::npos);

    handler = [](const HttpRequest&) { return Reply(R"({"code":1000,"data":[1,2]})"); };
    AskUserInformation();
    Posted();
    // data is an array here, so no members are copied and the entries of the first reply go as
    // well.
    EXPECT_EQ(g_mapAccountInfo.size(), 3u);  // appName, token, sn

    // Two replies before the interface thread comes to them: the later one is kept.
    handler = [](const HttpRequest&) { return Reply(R"({"code":1000,"data":{"name":"Bea"}})"); };
    AskUserInformation();
    handler = [](const HttpRequest&) { return Reply(R"({"code":1000,"data":{"name":"Cy"}})"); };
    AskUserInformation();
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_REFRESH_USER_PANEL, WM_REFRESH_USER_PANEL}));
    EXPECT_EQ(g_mapAccountInfo["name"], "Cy");
}

TEST_F(AccountTest, ExpiredSignInSignsInOnceAndRepeats) {
    WriteEncryptedFile("ann", kFormulaNameFile);
    WriteEncryptedFile("pa ss&w0rd", kFormulaPasswordFile);
    int infoCalls = 0;
    handler = [&](const HttpRequest& req) {
        if (req.path == "/api/v1/login") return Reply(R"({"code":1000,"body":{"id":7,"token":"TOK-7"}})");
        return Reply(++infoCalls == 1 ? R"({"code":1002})" : R"({"code":1000,"data":{"name":"Ann"}})");
    };
    AskUserInformation();
    auto reqs = server.Requests();
    // The request, the sign-in, and the repeat. A fourth would mean that the repeat had started
    // another round.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[1].path, "/api/v1/login");
    EXPECT_EQ(FormValue(reqs[1].body, "username"), "ann");
    EXPECT_EQ(FormValue(reqs[1].body, "password"), "pa ss&w0rd");
    EXPECT_EQ(reqs[2].path, "/api/userInfo/getInfo");
    // The id and token from the sign-in reply are already in use, because the repeat builds its
    // fields and headers afresh.
    EXPECT_EQ(reqs[2].body, "u_id=7&sn=SN-TEST-1");
    EXPECT_EQ(reqs[2].Header("T-ID"), "TOK-7");
    EXPECT_EQ(reqs[2].Header("U-ID"), "7");
    EXPECT_EQ(g_ConctrlIni.ReadIniString("UserInfo", "IsLogin", ""), "true");
    // The expired reply posts nothing by itself while saved credentials are there to try, so no
    // login page is asked for.
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_REFRESH_USER_PANEL}));
    EXPECT_EQ(g_mapAccountInfo["name"], "Ann");
    EXPECT_TRUE(GetDeviceLoginState("SN-TEST-1"));
    const std::string log = yp::testing::LogText();
    EXPECT_EQ(log.find("pa ss"), std::string::npos);
    // Looks for the form-encoded spelling too, where the space becomes a plus sign.
    EXPECT_EQ(log.find("pa+ss"), std::string::npos);
    EXPECT_EQ(log.find("TOK-7"), std::string::npos);
    EXPECT_NE(log.find("password=***"), std::string::npos);

    // Still 1002 after the sign-in: one sign-in, one repeat, then the login page.
    handler = [&](const HttpRequest& req) {
        if (req.path == "/api/v1/login") return Reply(R"({"code":1000,"body":{"id":7,"token":"TOK-7"}})");
        return Reply(R"({"code":1002})");
    };
    Posted();
    AskUserInformation();
    // Three more: the request, a successful sign-in, and the repeat, whose m_bRetry stops a second
    // sign-in.
    EXPECT_EQ(server.RequestCount(), 6u);
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_OPEN_LOGIN_PAGE}));
    // The sign-in had set this to true; the repeat's 1002 set it back.
    EXPECT_EQ(g_ConctrlIni.ReadIniString("UserInfo", "IsLogin", ""), "false");
    EXPECT_FALSE(GetDeviceLoginState("SN-TEST-1"));
    EXPECT_FALSE(GetDeviceLoginState("other-device"));

    // The sign-in itself refused: the login page, no repeat.
    handler = [&](const HttpRequest& req) {
        if (req.path == "/api/v1/login") return Reply(R"({"code":2001})");
        return Reply(R"({"code":1002})");
    };
    AskUserInformation();
    // Two more, the request and the refused sign-in. The login page message comes from the
    // sign-in's own handling of 2001, so there is just one.
    EXPECT_EQ(server.RequestCount(), 8u);
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_OPEN_LOGIN_PAGE}));
}

TEST_F(AccountTest, ExpiredWithoutSavedPasswordOpensLoginPage) {
    // Only the name is saved; SetUp removed the password file, and half a pair is not enough to
    // try a sign-in.
    WriteEncryptedFile("ann", kFormulaNameFile);
    handler = [](const HttpRequest&) { return Reply(R"({"code":1002})"); };
    AskUserInformation();
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_OPEN_LOGIN_PAGE}));
    EXPECT_EQ(g_ConctrlIni.ReadIniString("UserInfo", "IsLogin", ""), "false");
}

TEST_F(AccountTest, PageSignInsStoreCredentials) {
    handler = [](const HttpRequest&) { return Reply(R"({"code":1000,"body":{"id":42,"token":"TOK-42"}})"); };
    CFormulaNetRequest().SendRequest(LoginPage, "POST", R"({"type":"PW","isSaveUser":true})",
                                     Param("/api/v1/login", R"({"username":"ann","password":"p1"})"), "cb");
    std::string text;
    EXPECT_EQ(ReadEncryptedFile(kFormulaNameFile, text), 0);
    EXPECT_EQ(text, "ann");
    EXPECT_EQ(ReadEncryptedFile(kFormulaPasswordFile, text), 0);
    EXPECT_EQ(text, "p1");
    struct stat st {};
    ASSERT_EQ(::stat(Info(kFormulaPasswordFile).c_str(), &st), 0);
    // Read and write for the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(g_ConctrlIni.ReadIniInt("UserInfo", "ID", 0), 42);
    EXPECT_EQ(StoredAccountToken(), "TOK-42");
    EXPECT_EQ(g_ConctrlIni.ReadIniString("UserInfo", "IsLogin", ""), "true");
    // The close message is posted while the sign-in is stored, the script message at the end of
    // reply handling, hence this order.
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_CLOSE_WEB_WINDOW, WM_RUN_PAGE_SCRIPT}));
    EXPECT_EQ(yp::testing::LogText().find("\"p1\""), std::string::npos);

    // By message code: the mobile number is kept, the password file goes.
    CFormulaNetRequest().SendRequest(LoginPage, "POST", R"({"type":"MOBILE"})",
                                     Param("/api/v1/login", R"({"mobile":"13800000000","code":"1234"})"), "");
    EXPECT_EQ(ReadEncryptedFile(kFormulaNameFile, text), 0);
    EXPECT_EQ(text, "13800000000");
    // The file from the password sign-in above must not survive, or its password would be paired
    // with the new number.
    EXPECT_FALSE(fs::exists(Info(kFormulaPasswordFile)));
    EXPECT_EQ(g_ConctrlIni.ReadIniString("UserInfo", "IsSaveUser", ""), "false");
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_CLOSE_WEB_WINDOW}));

    // Registration by password keeps the mobile number as the name.
    CFormulaNetRequest().SendRequest(RegisterPage, "POST", R"({"type":"PW"})",
                                     Param("/api/reg", R"({"mobile":"139","password":"p2"})"), "");
    EXPECT_EQ(ReadEncryptedFile(kFormulaNameFile, text), 0);
    EXPECT_EQ(text, "139");
}

// The main window's user-information request (off the interface thread)
// and the sign-in page's request in flight at once, each reply held until
// the other request is in: each is handled as its own kind.
TEST_F(AccountTest, TwoKindsInFlightAtOnceAreEachHandledAsTheirOwn) {
    std::mutex lock;
    std::condition_variable arrived;
    int inFlight = 0;
    // Counts the caller in and waits for the other. The predicate handles either arrival order,
    // and after ten seconds wait_for returns false, so a request that never comes fails the test
    // rather than hanging it.
    auto holdUntilBothArrived = [&] {
        std::unique_lock<std::mutex> hold(lock);
        ++inFlight;
        arrived.notify_all();
        return arrived.wait_for(hold, std::chrono::seconds(10), [&] { return inFlight == 2; });
    };
    handler = [&](const HttpRequest&) {
        EXPECT_TRUE(holdUntilBothArrived());
        return Reply(R"({"code":1000,"data":{"name":"Ann"}})");
    };
    TestHttpServer signIn{[&](const HttpRequest&) {
        EXPECT_TRUE(holdUntilBothArrived());
        return Reply(R"({"code":1000,"body":{"id":42,"token":"TOK-42"}})");
    }};
    // The two servers answer with differently shaped replies, so one handled under the wrong kind
    // would leave the wrong data stored.
    g_strSignInServiceBase = signIn.BaseUrl();
    const std::string signInParam =
        "{\"url\":\"" + signIn.BaseUrl() + "/api/v1/login\",\"param\":{\"username\":\"ann\",\"password\":\"p1\"}}";
    std::thread information([&] { AskUserInformation(); });
    // A separate object for each thread, as the request record is a member of it.
    std::thread page([&] { CFormulaNetRequest().SendRequest(LoginPage, "POST", R"({"type":"PW"})", signInParam, ""); });
    information.join();
    page.join();
    EXPECT_EQ(g_ConctrlIni.ReadIniInt("UserInfo", "ID", 0), 42);
    EXPECT_EQ(g_ConctrlIni.ReadIniString("UserInfo", "IsLogin", ""), "true");
    std::string name;
    EXPECT_EQ(ReadEncryptedFile(kFormulaNameFile, name), 0);
    EXPECT_EQ(name, "ann");
    std::vector<UINT> posted = Posted();
    // The two workers finish in no fixed order, so the messages are compared sorted.
    std::sort(posted.begin(), posted.end());
    EXPECT_EQ(posted, (std::vector<UINT>{WM_CLOSE_WEB_WINDOW, WM_REFRESH_USER_PANEL}));
    EXPECT_EQ(g_mapAccountInfo["name"], "Ann");
}

// User-information requests on another thread, one after another, while
// this (interface) thread keeps reading the account map as the page bridge
// does and handles the refresh messages.
TEST_F(AccountTest, RepliesOffTheInterfaceThreadLeaveTheMapToIt) {
    std::string data;
    for (int i = 0; i < 40; ++i)
        data += "\"field" + std::to_string(i) + "\":\"value number " + std::to_string(i) + "\",";
    handler = [data](const HttpRequest&) { return Reply(R"({"code":1000,"data":{)" + data + R"("name":"Ann"}})"); };
    std::atomic<bool> done{false};
    std::thread requests([&] {
        for (int round = 0; round < 60; ++round) AskUserInformation();
        done = true;
    });
    std::size_t seen = 0;
    while (!done) {
        // The map is walked without a lock. That holds only because it changes nowhere but in
        // Posted, on this same thread; a worker writing to it could invalidate the iterators.
        for (const auto& [key, value] : g_mapAccountInfo) seen += key.size() + value.size();
        auto it = g_mapAccountInfo.find("name");
        if (it != g_mapAccountInfo.end()) seen += std::string(it->second).size();
        Posted();
    }
    requests.join();
    // Messages posted after the loop's last Posted may still be queued, so the final map can
    // arrive here.
    Posted();
    for (const auto& [key, value] : g_mapAccountInfo) seen += key.size() + value.size();
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(g_mapAccountInfo.size(), 44u);  // 40 fields, name, appName, token, sn
    EXPECT_EQ(g_mapAccountInfo["field39"], "value number 39");
}

TEST_F(AccountTest, TransferFailureChangesNothing) {
    handler = [](const HttpRequest&) {
        // The body alone would count as success; the status 500 must stop it before it is looked
        // at.
        HttpResponse r = Reply(R"({"code":1000,"data":{"name":"x"}})");
        r.status = 500;
        return r;
    };
    g_mapAccountInfo["keep"] = "1";
    AskUserInformation();
    EXPECT_EQ(g_mapAccountInfo.count("keep"), 1u);
    EXPECT_TRUE(Posted().empty());
    // res is 0 because the transfer itself worked; it is the HTTP status that refuses the reply.
    EXPECT_NE(yp::testing::LogText().find("SendHttpRequest: res = 0, res_code = 500"), std::string::npos);
}
