/*
 * Checks the survey post against a local HTTP server whose reply each test can choose. The fixture
 * points the service address at that server and resets the globals and the ini value. The tests
 * then call UpdateTrainningEMail and compare the received request, the global state, the stored
 * value and the log.
 */
#include "online/SurveyPost.h"

#include "core/Globals.h"
#include "online/OnlineTestEnv.h"
#include "testing/TestHttpServer.h"

#include <gtest/gtest.h>

using yp::testing::FormValue;
using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;

namespace {

class SurveyPostTest : public ::testing::Test {
protected:
    void SetUp() override {
        yp::testing::OnlineTestFolder();
        g_strServiceBaseUrl = server.BaseUrl() + "/";
        g_strDeviceSN = "SN-TEST-1";
        // The plus sign would be decoded as a blank if it were sent unencoded, so this address
        // also tests the encoding.
        g_strTrainningEMail = "a.b+c@example.com";
        g_nPurchaseChannel = 0;
        g_nUpdateTrainning = 0;
        // The code under test stores the state, which is 0 or 1 in these tests, so a 7 that is
        // still there proves that nothing was written.
        g_ConctrlIni.WriteIniString("SettingInfo", "UpdateTrainning", "7");
    }
    HttpResponse Answer(const std::string& body, int status = 200) {
        HttpResponse r;
        r.status = status;
        r.body = body;
        return r;
    }
    std::string Stored() const { return g_ConctrlIni.ReadIniString("SettingInfo", "UpdateTrainning", ""); }

    std::string replyBody = "{\"code\":1000}";
    int replyStatus = 200;
    // Declared last because its handler reads the two reply members: they exist before the server
    // starts and outlive it. The handler reads them per request, so a test can change the reply
    // between posts.
    TestHttpServer server{[this](const HttpRequest&) { return Answer(replyBody, replyStatus); }};
};

TEST_F(SurveyPostTest, ChannelsAndFieldsReachTheService) {
    struct Case {
        int channel;
        const char* text;
        const char* online;
    };
    // Covers both sides of the valid range: 0 and 5 give no text and "0", 1 to 4 give a text and
    // "1".
    const Case cases[] = {{0, "", "0"},
                          {1, "Marketplace", "1"},
                          {2, "Crowdfunding", "1"},
                          {3, "Yelk Online Store", "1"},
                          {4, "Others", "1"},
                          {5, "", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        g_nPurchaseChannel = static_cast<std::uint8_t>(c.channel);
        EXPECT_TRUE(UpdateTrainningEMail(kSurveyPartEmailPopup));
        const HttpRequest request = server.Requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/yelk_scanner/v1/save_type.do");
        // The fields travel in the query, even though the method is POST.
        EXPECT_TRUE(request.body.empty());
        EXPECT_EQ(FormValue(request.query, "channel"), c.text);
        EXPECT_EQ(FormValue(request.query, "online"), c.online);
        EXPECT_EQ(FormValue(request.query, "email"), "a.b+c@example.com");
        EXPECT_EQ(FormValue(request.query, "part"), "4");
        EXPECT_EQ(FormValue(request.query, "sn"), "SN-TEST-1");
        EXPECT_EQ(FormValue(request.query, "version"), g_strSoftVersion);
        EXPECT_FALSE(FormValue(request.query, "os").empty());
        // The channel is the last field.
        EXPECT_EQ(request.query.rfind("&channel=", std::string::npos), request.query.find("&channel="));
        EXPECT_EQ(g_nUpdateTrainning, 1);
        EXPECT_EQ(Stored(), "1");
    }
}

TEST_F(SurveyPostTest, RepliesDecideTheStoredValue) {
    struct Case {
        const char* name;
        std::string body;
        int status;
        // The state before the post, chosen so that a change, or the lack of one, shows in the
        // stored value.
        int before;
        bool result;
        const char* stored;
        const char* logged;
    };
    // The page that is not JSON follows a case that stored "0", so the expected "1" shows that the
    // kept state really was written. The server error carries an accepting body, which proves that
    // the HTTP status decides first.
    const Case cases[] = {
        {"refused", "{\"code\":1001}", 200, 1, false, "0", "return code1001"},
        {"not JSON keeps", "<html>busy</html>", 200, 1, false, "1", nullptr},
        {"comments allowed", "{/* ok */ \"code\": 1000}", 200, 0, true, "1", nullptr},
        {"code of another type", "{\"code\":\"1000\"}", 200, 1, false, "0", "return code-1"},
        {"array", "[1000]", 200, 1, false, "0", "return code-1"},
        {"server error", "{\"code\":1000}", 500, 1, false, "0", "Send Http Request Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replyBody = c.body;
        replyStatus = c.status;
        g_nUpdateTrainning = c.before;
        EXPECT_EQ(UpdateTrainningEMail(kSurveyPartHelp), c.result);
        EXPECT_EQ(Stored(), c.stored);
        // A null text means that the case makes no claim about the log.
        if (c.logged) {
            EXPECT_NE(yp::testing::LogText().find(c.logged), std::string::npos);
        }
    }
}

TEST_F(SurveyPostTest, UnansweredPostWritesNothing) {
    // The connection now fails, so no status arrives, unlike the error replies above, which do
    // reset the state.
    server.Stop();
    g_nUpdateTrainning = 1;
    EXPECT_FALSE(UpdateTrainningEMail(kSurveyPartSettings));
    EXPECT_EQ(g_nUpdateTrainning, 1);
    EXPECT_EQ(Stored(), "7");
}

TEST_F(SurveyPostTest, AddressIsMaskedInTheLog) {
    g_strTrainningEMail = "secret.person@example.com";
    UpdateTrainningEMail(kSurveyPartSettings);
    const std::string log = yp::testing::LogText();
    // Makes sure that the line was logged at all; otherwise the next check would pass on an empty
    // log.
    EXPECT_NE(log.find("PostUrl:"), std::string::npos);
    EXPECT_EQ(log.find("secret.person"), std::string::npos);
}

}  // namespace
