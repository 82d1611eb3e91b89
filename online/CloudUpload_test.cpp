/*
 * Runs the upload against two local servers, one playing the token service and one the object
 * storage, and checks result codes, received requests and log text. The fixture points the global
 * addresses at both servers; a test then changes tokenReply or tokenStatus to steer the outcome.
 * The storage is built with the credentials in kGoodToken, and a reply with another secret makes
 * it refuse the put. The log is read as well, since credentials must not appear in it.
 */
#include "online/CloudUpload.h"

#include "online/OnlineGlobals.h"
#include "online/OnlineTestEnv.h"
#include "platform/cloud_storage/testing/FakeObjectStorage.h"

#include <gtest/gtest.h>

using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;

namespace {

// These three values must equal the ones given to storage below, or the signed put would be
// refused.
const char* kGoodToken =
    R"({"code":1000,"body":{"status":"200","AccessKeyId":"STS.K1","AccessKeySecret":"SECRET-xyz","SecurityToken":"TOKEN-abc"}})";

class CloudUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        yp::testing::OnlineTestFolder();
        g_strClientId = "0A1B2C3D-0000-4000-8000-00000000ABCD";
        // UploadFileToCloud appends its path without a separator, hence the slash.
        g_strServiceBaseUrl = tokenServer.BaseUrl() + "/";
        g_strStorageEndpoint = storage.Endpoint();
        file = yp::testing::MakeTempDir() / "ProcessingErrorFile.zip";
        yp::testing::WriteFile(file, "PK-report-bytes");
    }
    // Declared before tokenServer, so that these two exist before its handler can run and outlive
    // it. The handler reads them at each request, so a test may change them between calls.
    std::string tokenReply = kGoodToken;
    int tokenStatus = 200;
    TestHttpServer tokenServer{[this](const HttpRequest&) {
        HttpResponse res;
        res.status = tokenStatus;
        res.body = tokenReply;
        return res;
    }};
    yp::testing::FakeObjectStorage storage{"tramby-resource", "STS.K1", "SECRET-xyz", "TOKEN-abc"};
    std::filesystem::path file;
};

}  // namespace

TEST_F(CloudUploadTest, TokenThenSignedPut) {
    EXPECT_EQ(UploadFileToCloud("client-failure-file/SN/r.zip", file.string()), 0);
    auto objects = storage.Objects();
    ASSERT_EQ(objects.count("client-failure-file/SN/r.zip"), 1u);
    EXPECT_EQ(objects["client-failure-file/SN/r.zip"], "PK-report-bytes");
    auto reqs = tokenServer.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, "/yelk_scanner/v1/oss/token.do");
    EXPECT_EQ(reqs[0].body, "clientId=0A1B2C3D-0000-4000-8000-00000000ABCD");
    EXPECT_EQ(reqs[0].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(CloudUploadTest, ThreeFailedPutsEachFetchCredentialsAnew) {
    // The token service answers well, but the secret differs from the one storage holds, so each
    // attempt gets through to the put and fails there: 13, not 14.
    tokenReply =
        R"({"code":1000,"body":{"status":"200","AccessKeyId":"STS.K1","AccessKeySecret":"EXPIRED","SecurityToken":"TOKEN-abc"}})";
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(UploadFileToCloud("k/r.zip", file.string()), 13);
    EXPECT_EQ(tokenServer.RequestCount(), 3u);
    EXPECT_EQ(storage.PutCount(), 3u);
    EXPECT_TRUE(storage.Objects().empty());
    const std::string log = yp::testing::LogText();
    EXPECT_NE(log.find("[put_object_from_file_by_sts--"), std::string::npos);
    EXPECT_NE(log.find("put object from file failed, code:403, error_code:SignatureDoesNotMatch, error_msg:The request "
                       "signature we calculated does not match., request_id:REQ-403"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(file));  // never touched
}

// Steps through the reply layers in the order in which they are checked: HTTP status, JSON, code,
// body, status, members. The 500 case carries a good token to show that the HTTP status alone
// decides.
TEST_F(CloudUploadTest, TokenResults) {
    struct Case {
        int status;
        const char* reply;
        int result;
    } cases[] = {
        {201, kGoodToken, 0},
        {204, "", 7},
        {500, kGoodToken, 7},
        {200, "not json", 8},
        {200, R"({"code":"1000","body":{}})", 11},
        {200, R"({"body":{"status":"200"}})", 11},
        {200, R"({"code":1000})", 9},
        {200, R"({"code":1000,"body":{"status":200}})", 9},
        {200, R"({"code":1000,"body":{"status":"403"}})", 10},
        {200, R"({"code":1000,"body":{"status":"200","AccessKeyId":"A","AccessKeySecret":"SECRET-xyz"}})", 9},
    };
    for (const Case& k : cases) {
        tokenStatus = k.status;
        tokenReply = k.reply;
        std::string id, secret, token;
        EXPECT_EQ(get_sts_token4oss_putfile(tokenServer.BaseUrl() + "/t", id, secret, token), k.result) << k.reply;
        // Picks the one case that lacks only SecurityToken; the other results of 9 stop before any
        // credential is read.
        if (k.result == 9 && std::string(k.reply).find("AccessKeyId") != std::string::npos) {
            EXPECT_EQ(id, "A");  // the others are still taken
            EXPECT_EQ(secret, "SECRET-xyz");
            EXPECT_EQ(token, "");
        }
    }
    tokenStatus = 200;
    tokenReply = R"({"code":1000,"body":{"status":"200"}})";
    // The same kind of failure seen from UploadFileToCloud is 14 rather than 9, and no put is
    // attempted.
    EXPECT_EQ(UploadFileToCloud("k", file.string()), 14);
    EXPECT_EQ(storage.PutCount(), 0u);
    const std::string log = yp::testing::LogText();
    EXPECT_NE(log.find("[get_sts_token4oss_putfile--"), std::string::npos);
    EXPECT_NE(log.find("Get [SecurityToken] From body Failed"), std::string::npos);
    EXPECT_NE(log.find("LogicCode of PostUrl Not Vaild, LogicCode = 0"), std::string::npos);
    EXPECT_NE(log.find("curl_easy_getinfo Failed, retCode = 0, HttpCode = 204"), std::string::npos);
    EXPECT_EQ(log.find("SECRET-xyz"), std::string::npos);  // secrets never logged
    EXPECT_EQ(log.find("TOKEN-abc"), std::string::npos);
}

TEST_F(CloudUploadTest, UnreachableTokenServiceAndStorage) {
    // The port is read before Stop, so that the address is one where a server was listening until
    // now.
    const int port = tokenServer.Port();
    tokenServer.Stop();
    std::string id, secret, token;
    EXPECT_EQ(get_sts_token4oss_putfile("http://127.0.0.1:" + std::to_string(port) + "/t", id, secret, token), 6);
    EXPECT_EQ(UploadFileToCloud("k", file.string()), 14);
    // Storage still runs here; the put fails because the local file does not exist.
    EXPECT_EQ(put_object_from_file_by_sts("k", (file.string() + ".missing"), "STS.K1", "SECRET-xyz", "TOKEN-abc"), 13);
}

// Replies from a hostile service: nesting far past any real reply is refused
// as not JSON (it used to overflow the stack), and no error line carries the
// reply's text, however the credential names are spelt.
TEST_F(CloudUploadTest, HostileTokenRepliesAreRefusedAndNeverLogged) {
    const struct {
        std::string reply;
        int result;
    } cases[] = {
        {R"({"code":1000,"body":)" + std::string(200000, '['), 8},
        {std::string(100000, '[') + std::string(100000, ']'), 8},
        {R"({"code":1000,"body":{"status":"200","AccessKeyId":"A","ACCESSKEYSECRET":"SECRET-1","securitytoken":"TOKEN-2"}})",
         9},
        {R"({"code":1000,"body":{"status":"200","AccessKeyId":"A","Access\u004beySecret":"SECRET-3"}})", 9},
        {R"({"code":1000,"body":{"status":"200","AccessKeyId":"A","AccessKeySecret":"SECRET-4","SecurityToken":7}})",
         9},
        {R"({"code":1000,"body":"SECRET-5"})", 9},
        {R"({"code":1000,"body":{"status":"200","AccessKeySecret":"SECRET-6",)", 8},
    };
    for (const auto& k : cases) {
        tokenReply = k.reply;
        std::string id, secret, token;
        EXPECT_EQ(get_sts_token4oss_putfile(tokenServer.BaseUrl() + "/t", id, secret, token), k.result)
            << k.reply.substr(0, 80);
    }
    const std::string log = yp::testing::LogText();
    EXPECT_NE(log.find("Json Parse Failed, JsonPacket = ("), std::string::npos);
    // The prefix SECRET- covers the numbered secrets of the cases at once.
    for (const char* secret : {"SECRET-", "TOKEN-2"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}
