/*
 * Tests the notice check from its parts up to a whole run: splitting of stored dismissal lists,
 * reading of replies, the choice of what is due, the query address, the picture download, and last
 * RunMessagePushCheck against a local HTTP server. The tests share program globals and one
 * settings file, so a test first clears the dismissals or sets the addresses it relies on. In the
 * last test a reply travels from the server through the check into a window's message queue, where
 * it is read back.
 */
#include "online/MessagePush.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "online/OnlineTestEnv.h"
#include "platform/win/WinMessages.h"
#include "testing/TestHttpServer.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>

using yp::testing::FormValue;
using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;

namespace {

// The output list starts as {"stale"}, so a splitter that appended instead of replacing would
// fail. Two separators give three pieces: "a&&b" yields "a", "" and "b", while an empty text is
// one empty piece. An empty separator yields no piece at all and the result 0.
TEST(MessagePush, SplitStringKeepsEmptyPieces) {
    struct Case {
        std::string text;
        std::string delimiter;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"2.1.0&2.2.0", "&", {"2.1.0", "2.2.0"}},
        {"", "&", {""}},
        {"&2.1.0", "&", {"", "2.1.0"}},
        {"a&", "&", {"a", ""}},
        {"a&&b", "&", {"a", "", "b"}},
        {"a&b", "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out{"stale"};
        EXPECT_EQ(SplitString(c.text, out, c.delimiter), static_cast<int>(c.pieces.size())) << c.text;
        EXPECT_EQ(out, c.pieces) << c.text;
    }
}

// Both good replies go into the same MessagePushInfo, so the second one also shows that a parse
// overwrites old values: msg_code goes from 2 to 0 and force from 1 to 0. Nothing is converted:
// the text "1" and the value true both read as 0.
TEST(MessagePush, RepliesOfAnyShapeReadSafely) {
    MessagePushInfo info;
    ASSERT_TRUE(ParseMessagePushReply(
        R"({"msg_code":2,"news_id":7,"msg":"固件","href_link":"https://a.invalid/","href_text":"看","force":1,)"
        R"("online":0,"sv":"2.2","fv":"1.3","img_url":"https://i.invalid/p.png","update_url":"u","fw_update_url":"f"})",
        info));
    EXPECT_EQ(info.msg_code, 2);
    EXPECT_EQ(info.news_id, 7);
    EXPECT_EQ(info.msg, "固件");
    EXPECT_EQ(info.force, 1);
    EXPECT_EQ(info.fv, "1.3");
    EXPECT_EQ(info.fw_update_url, "f");
    // Wrong types and missing members read as 0 or "".
    ASSERT_TRUE(ParseMessagePushReply(R"({"msg_code":"1","msg":5,"sv":["x"],"force":true})", info));
    EXPECT_EQ(info.msg_code, 0);
    EXPECT_EQ(info.msg, "");
    EXPECT_EQ(info.sv, "");
    EXPECT_EQ(info.force, 0);
    // An array and a bare number are valid JSON, yet refused: the top of a reply must be an
    // object.
    for (const char* bad : {"", "[1]", "not json", "{\"msg_code\":", "42"})
        EXPECT_FALSE(ParseMessagePushReply(bad, info)) << bad;
}

TEST(MessagePush, DismissalsDecideWhatIsDue) {
    yp::testing::OnlineTestFolder();
    // The settings file is shared by the tests of one process, so stored dismissals are emptied
    // before the first checks.
    for (const char* key : {"MessagePushWindow_SV_State", "MessagePushWindow_FV_State", "MessagePushWindow_MG_State"})
        g_ConctrlIni.WriteIniString("MessagePushWindow", key, "");
    MessagePushInfo software;
    software.msg_code = kNoticeSoftware;
    software.sv = "2.2.0";
    MessagePushInfo news;
    news.msg_code = kNoticeNews;
    news.news_id = 12;
    // The same sv as the software notice: that the news stays due after the software notice is
    // dismissed shows that the two kinds are looked up in separate lists.
    news.sv = "2.2.0";
    MessagePushInfo other;
    other.msg_code = 3;
    EXPECT_TRUE(IsNoticeDue(software));
    EXPECT_TRUE(IsNoticeDue(news));
    EXPECT_FALSE(IsNoticeDue(other));
    RecordDismissal(software);
    // An item is stored with its separator in front, the first one too: "" becomes "&2.2.0" and
    // then "&2.2.0&2.2".
    EXPECT_EQ(g_ConctrlIni.ReadIniString("MessagePushWindow", "MessagePushWindow_SV_State", ""), "&2.2.0");
    EXPECT_FALSE(IsNoticeDue(software));
    // Whole items only: 2.2 is not 2.2.0.
    software.sv = "2.2";
    EXPECT_TRUE(IsNoticeDue(software));
    RecordDismissal(software);
    EXPECT_EQ(g_ConctrlIni.ReadIniString("MessagePushWindow", "MessagePushWindow_SV_State", ""), "&2.2.0&2.2");
    // A news item is recorded by its number, whatever its text.
    EXPECT_TRUE(IsNoticeDue(news));
    RecordDismissal(news);
    news.msg = "changed";
    EXPECT_FALSE(IsNoticeDue(news));
    EXPECT_EQ(g_ConctrlIni.ReadIniString("MessagePushWindow", "MessagePushWindow_MG_State", ""), "&12");
}

TEST(MessagePush, QueryValuesAreEncoded) {
    g_strServiceBaseUrl = "https://scanner.invalid/";
    // Sent raw, the "&" would end the value after "SN 1" and turn x into a parameter of its own.
    g_strDeviceSN = "SN 1&x";
    g_strLanguage = "eng";
    g_bInternationalEdition = 1;
    const std::string url = MessagePushUrl();
    // rfind from position 0 can match at the very start only, so this is a prefix test.
    EXPECT_EQ(url.rfind("https://scanner.invalid/yelk_scanner/v1/v_q.do?os=", 0), 0u);
    const std::string query = url.substr(url.find('?') + 1);
    EXPECT_EQ(FormValue(query, "sn"), "SN 1&x");
    EXPECT_EQ(FormValue(query, "fv"), "1.0");
    EXPECT_EQ(FormValue(query, "lang"), "eng");
    // The flag is inverted on its way into the query: international edition 1 becomes domestic 0.
    EXPECT_EQ(FormValue(query, "domestic"), "0");
    EXPECT_EQ(FormValue(query, "sv"), g_strSoftVersion);
}

TEST(MessagePush, PicturesAreCheckedBeforeUse) {
    const auto dir = yp::testing::MakeTempDir("notice");
    std::vector<unsigned char> jpeg;
    // cv::Mat takes rows before columns: the picture is 12 high and 20 wide, hence the 20 columns
    // expected below.
    cv::imencode(".jpg", cv::Mat(12, 20, CV_8UC3, cv::Scalar(10, 200, 30)), jpeg);
    std::string body(jpeg.begin(), jpeg.end());
    TestHttpServer server([&](const HttpRequest& r) {
        HttpResponse response;
        response.body = r.path == "/good.jpg" ? body : "not a picture";
        return response;
    });
    const std::string path = (dir / "m_img_url_.png").string();
    ASSERT_TRUE(FetchNoticePicture(server.BaseUrl() + "/good.jpg", path));
    const cv::Mat stored = cv::imread(path, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(stored.cols, 20);
    // A JPEG was served but a PNG is stored, so the picture is encoded anew. A PNG file begins
    // with one non-letter byte, which puts its name at offsets 1 to 3.
    EXPECT_EQ(yp::testing::ReadFile(path).substr(1, 3), "PNG");
    EXPECT_FALSE(FetchNoticePicture(server.BaseUrl() + "/bad.jpg", path));
    // The good picture fetched before to the same path must be gone too, or a failed download
    // would leave an older notice's picture in place.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(FetchNoticePicture("file:///etc/passwd", path));
}

}  // namespace

namespace {

std::vector<UINT>& Posted() {
    static std::vector<UINT> messages;
    return messages;
}

TEST(MessagePushCheck, LateAnswersOnlyMarkTheButtonAndFailuresAreLogged) {
    yp::testing::OnlineTestFolder();
    // A dismissal left in the shared settings would keep the firmware or news rows below from
    // posting.
    g_ConctrlIni.WriteIniString("MessagePushWindow", "MessagePushWindow_FV_State", "");
    g_ConctrlIni.WriteIniString("MessagePushWindow", "MessagePushWindow_MG_State", "");
    std::string body = R"({"msg_code":2,"fv":"3.1"})";
    int status = 200;
    // The handler captures body and status by reference, so the loop changes the next reply
    // without a new server.
    TestHttpServer server([&](const HttpRequest&) {
        HttpResponse r;
        r.status = status;
        r.body = body;
        return r;
    });
    g_strServiceBaseUrl = server.BaseUrl() + "/";
    const HWND target = RegisterWindowHandle([](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        Posted().push_back(msg);
        return 0;
    });
    auto drain = [&] {
        std::vector<UINT> out;
        MSG msg;
        while (PeekMessage(&msg, target, 0, 0, PM_REMOVE)) {
            out.push_back(msg.message);
            // The message carries a heap object in lParam that belongs to whoever takes the
            // message, so the test deletes it in the window's stead.
            if (msg.message == WM_SHOW_MESSAGE_PUSH) delete reinterpret_cast<MessagePushInfo*>(msg.lParam);
        }
        return out;
    };
    struct Case {
        const char* name;
        std::string body;
        int status;
        long long within;
        std::vector<UINT> posted;
    };
    // The within column decides about the window: with 0 ms the same firmware reply comes too late
    // and posts the red dot alone, with kNoticeShowWithinMs it posts the dot first and then the
    // notice.
    const Case cases[] = {
        {"late firmware notice", R"({"msg_code":2,"fv":"3.1"})", 200, 0, {WM_SHOW_SETTINGS_RED_DOT}},
        {"firmware notice in time",
         R"({"msg_code":2,"fv":"3.1"})",
         200,
         kNoticeShowWithinMs,
         {WM_SHOW_SETTINGS_RED_DOT, WM_SHOW_MESSAGE_PUSH}},
        {"news has no red dot", R"({"msg_code":100,"news_id":4})", 200, kNoticeShowWithinMs, {WM_SHOW_MESSAGE_PUSH}},
        {"unknown kind", R"({"msg_code":7})", 200, kNoticeShowWithinMs, {}},
        {"no notice", R"({"msg_code":0})", 200, kNoticeShowWithinMs, {}},
        {"not JSON", "<html/>", 200, kNoticeShowWithinMs, {}},
        {"server error", R"({"msg_code":2,"fv":"3.1"})", 503, kNoticeShowWithinMs, {}},
    };
    for (const Case& c : cases) {
        body = c.body;
        status = c.status;
        // An answer that is not JSON or has status 503 still returns 0; only the unreachable
        // server below gives 1.
        EXPECT_EQ(RunMessagePushCheck(target, c.within), 0) << c.name;
        // Drained straight after the call, so the check must have posted everything by the time it
        // returns; the order of the messages counts.
        EXPECT_EQ(drain(), c.posted) << c.name;
    }
    EXPECT_NE(yp::testing::LogText().find("Network Error:Send Http Request Failed"), std::string::npos);
    // The service address still names the stopped server, so the next check gets no answer and
    // logs a different line from the one above.
    server.Stop();
    EXPECT_EQ(RunMessagePushCheck(target, kNoticeShowWithinMs), 1);
    EXPECT_NE(yp::testing::LogText().find("Network Error:Send Http Error,code = "), std::string::npos);
    UnregisterWindowHandle(target);
}

}  // namespace
