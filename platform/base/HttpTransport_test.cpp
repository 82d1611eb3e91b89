/*
 * Tests the HTTP exchange against a local server, and the redaction of log text on plain strings.
 * The address tests check both the rewritten text and that a refused address leads to no request.
 * The transport tests give the server a handler that picks its reply by path, run exchanges, and
 * then compare the reply and the requests the server recorded. Numeric libcurl codes are compared
 * directly, so the tests also fix which kind of failure a caller sees.
 */
#include "platform/base/HttpTransport.h"

#include "platform/base/RedactForLog.h"
#include "testing/TestHome.h"
#include "testing/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>

using yp::base::HttpExchange;
using yp::base::HttpMethod;
using yp::base::HttpReply;
using yp::base::PerformHttpExchange;
using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;

TEST(HttpAddress, PlainHttpOnlyToLoopbackAddresses) {
    // Each pair holds the input and the address expected from it; nullptr means that the input
    // must be refused.
    const std::pair<const char*, const char*> cases[] = {
        {"https://a.example/x", "https://a.example/x"},
        {"http://a.example/x", "https://a.example/x"},  // never plain http to the net
        {"HTTP://127.0.0.1:8080/a/b", "http://127.0.0.1:8080/a/b"},
        {"http://127.255.0.9/", "http://127.255.0.9/"},
        {"http://localhost/x", "http://localhost/x"},
        {"http://[::1]:81/", "http://[::1]:81/"},
        {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
        {"http://127.1/", "http://127.0.0.1/"},  // the address libcurl connects to
        // Names and spellings that only look like loopback go over https.
        {"http://127.example.com/up", "https://127.example.com/up"},
        {"http://127.0.0.1.evil.example/", "https://127.0.0.1.evil.example/"},
        {"http://localhost.example/", "https://localhost.example/"},
        {"http://128.0.0.1/", "https://128.0.0.1/"},
        {"http://[::2]/", "https://[::2]/"},
        {"http://[::ffff:127.0.0.1]/", "https://[::ffff:127.0.0.1]/"},
        {"a.example:8080/a/b", "https://a.example:8080/a/b"},
        {"ftp://a.example/x", nullptr},
        {"file:///etc/passwd", nullptr},
        {"gopher://127.0.0.1/", nullptr},
        {"http://user@127.0.0.1/", nullptr},
        {"https://u:p@a.example/", nullptr},
        {"https:///path", nullptr},
        {"https://a.example/x y", nullptr},
        {"", nullptr},
    };
    for (const auto& [in, want] : cases) {
        std::string out;
        EXPECT_EQ(yp::base::NormalizeServiceUrl(in, out), want != nullptr) << in;
        // The output is compared only for accepted inputs, since a refusal writes nothing to it.
        if (want) {
            EXPECT_EQ(out, want) << in;
        }
    }
    EXPECT_EQ(yp::base::UrlHost("http://[::1]:81/x"), "[::1]");
    EXPECT_EQ(yp::base::UrlHost("https://a.example:8080/p?q#f"), "a.example");
    // The spaces make Parse refuse it, so no host comes back.
    EXPECT_EQ(yp::base::UrlHost("not a url"), "");
}

TEST(HttpAddress, RefusedAddressesAreNeverContacted) {
    TestHttpServer server([](const HttpRequest&) { return HttpResponse{}; });
    const std::string port = std::to_string(server.Port());
    // The first address fails on its scheme, the second on its user name, though both point at the
    // running server.
    for (const std::string& url : {"ftp://127.0.0.1:" + port + "/", "http://u@127.0.0.1:" + port + "/"}) {
        HttpExchange request;
        request.url = url;
        HttpReply reply;
        EXPECT_FALSE(PerformHttpExchange(request, reply)) << url;
        // NormalizeServiceUrl refuses before a libcurl handle exists, and Fail reports
        // CURLE_URL_MALFORMAT, which is 3.
        EXPECT_EQ(reply.curlCode, 3) << url;  // bad address
    }
    // https to the plain server: the TLS handshake fails, nothing is sent in the clear.
    HttpExchange tls;
    // An https address stays https even for a loopback host; only the http scheme depends on the
    // host.
    tls.url = "https://127.0.0.1:" + port + "/";
    tls.limits.totalTimeoutMs = 500;  // the plain server waits for a request that never comes
    HttpReply reply;
    EXPECT_FALSE(PerformHttpExchange(tls, reply));
    EXPECT_EQ(reply.status, 0);
    // Covers all three attempts above: the two refused addresses and the failed handshake.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(HttpTransport, RequestsAndNumericStatus) {
    TestHttpServer server([](const HttpRequest& req) {
        HttpResponse res;
        // Echoes method and body, so the reply shows what was really sent.
        res.body = req.method + " " + req.body;
        // The same name twice, in different case and the second padded with spaces, to exercise
        // the matching, the last-one rule and the trimming in Header.
        res.headers.push_back({"X-Request-Id", "first"});
        res.headers.push_back({"x-request-id", " REQ-7 "});
        // The comma operator keeps both assignments under the one if.
        if (req.path == "/created") res.status = 201, res.reason = "Created";
        if (req.path == "/broken") res.status = 500, res.reason = "200 OK", res.body = "HTTP/1.1 200 OK";
        return res;
    });
    HttpExchange post;
    post.url = server.BaseUrl() + "/a?x=1";
    post.method = HttpMethod::kPost;
    post.body = "k=v&w=2";
    post.headers = {"Content-Type: application/x-www-form-urlencoded", "X-Note: n"};
    HttpReply reply;
    ASSERT_TRUE(PerformHttpExchange(post, reply)) << reply.error;
    EXPECT_TRUE(reply.Ok());
    EXPECT_EQ(reply.body, "POST k=v&w=2");
    EXPECT_EQ(reply.Header("X-REQUEST-ID"), "REQ-7");  // the last one, trimmed
    EXPECT_EQ(reply.Header("X-Missing"), "");
    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].query, "x=1");
    EXPECT_EQ(reqs[0].Header("X-Note"), "n");
    // The "Expect:" line that PerformHttpExchange adds must suppress the header, not send it
    // empty.
    EXPECT_FALSE(reqs[0].HasHeader("Expect"));

    HttpExchange get;
    get.url = server.BaseUrl() + "/created";
    // Uses the same reply again; the old POST text must not show up in the body.
    ASSERT_TRUE(PerformHttpExchange(get, reply));
    EXPECT_EQ(reply.status, 201);
    EXPECT_TRUE(reply.Ok());
    // The method, one space and an empty request body.
    EXPECT_EQ(reply.body, "GET ");
    get.url = server.BaseUrl() + "/broken";  // a reply that only reads like success
    // True, because a whole reply arrived; judging the status is left to Ok(), which looks at the
    // number and not at the reason or the body.
    ASSERT_TRUE(PerformHttpExchange(get, reply));
    EXPECT_EQ(reply.status, 500);
    EXPECT_FALSE(reply.Ok());
}

TEST(HttpTransport, FormAndFileUploads) {
    TestHttpServer server([](const HttpRequest&) { return HttpResponse{}; });
    const auto dir = yp::testing::MakeTempDir("http");
    std::string payload(70000, '\0');
    // As 13 is odd, the pattern runs through all 256 byte values before it repeats: i = 0 gives 1,
    // i = 1 gives 14, and i = 59 gives 768, which is a NUL byte. Text handling or a stop at NUL
    // would therefore damage the payload.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 13 + 1);
    yp::testing::WriteFile(dir / "page.jpg", payload);

    HttpExchange form;
    form.url = server.BaseUrl() + "/form";
    form.method = HttpMethod::kPost;
    // The fields are name, value and filePath; the second entry leaves the value empty and is sent
    // from the file.
    form.form = {{"sn", "ABC", ""}, {"upfile", "", (dir / "page.jpg").string()}};
    HttpReply reply;
    ASSERT_TRUE(PerformHttpExchange(form, reply)) << reply.error;
    HttpExchange put;
    put.url = server.BaseUrl() + "/bucket/key";
    put.method = HttpMethod::kPut;
    put.uploadFile = (dir / "page.jpg").string();
    ASSERT_TRUE(PerformHttpExchange(put, reply)) << reply.error;
    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_NE(reqs[0].Header("Content-Type").find("multipart/form-data"), std::string::npos);
    EXPECT_NE(reqs[0].body.find("name=\"sn\"\r\n\r\nABC\r\n"), std::string::npos);
    // Only the last part of the path is sent as the file name, not the local directory.
    EXPECT_NE(reqs[0].body.find("name=\"upfile\"; filename=\"page.jpg\""), std::string::npos);
    EXPECT_NE(reqs[0].body.find(payload), std::string::npos);
    EXPECT_EQ(reqs[1].method, "PUT");
    // The length comes from the seek to the end of the file in SetBody.
    EXPECT_EQ(reqs[1].Header("Content-Length"), std::to_string(payload.size()));
    EXPECT_EQ(reqs[1].body, payload);

    // A file that cannot be read fails before anything is sent.
    put.uploadFile = (dir / "missing.jpg").string();
    // Here fopen fails in SetBody, which returns before curl_easy_perform is reached.
    EXPECT_FALSE(PerformHttpExchange(put, reply));
    // Entry 1 is the file field; for it the error comes from curl_mime_filedata.
    form.form[1].filePath = (dir / "missing.jpg").string();
    EXPECT_FALSE(PerformHttpExchange(form, reply));
    // Still the two uploads from before.
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST(HttpTransport, EveryTransferIsBoundedInTimeAndSize) {
    const std::string big(20000, 'b');
    TestHttpServer server([&](const HttpRequest& req) {
        HttpResponse res;
        if (req.path == "/slow") res.delayMs = 1500;
        // The second half comes 3 seconds after the first, a pause longer than the one second of
        // low speed that the cases below allow.
        if (req.path == "/stall") res.body = std::string(2000, 's'), res.chunkSize = 1000, res.chunkDelayMs = 3000;
        if (req.path == "/big") res.body = big;
        // Without a Content-Length the early check in HeadersReady has nothing to compare, so the
        // running count in OnBody has to catch the excess.
        if (req.path == "/unannounced") res.body = big, res.sendContentLength = false;
        return res;
    });
    yp::base::HttpExchange fits;
    fits.url = server.BaseUrl() + "/big";
    // The cap equals the body size: 20000 is not above 20000, so a body that just fits is
    // accepted.
    fits.limits.maxBodyBytes = big.size();
    HttpReply reply;
    EXPECT_TRUE(PerformHttpExchange(fits, reply));
    EXPECT_EQ(reply.body, big);

    // One transfer that must fail, with its limits and the outcome expected. Code 23 is libcurl's
    // write error, given when a callback refuses data, and 28 its time-out, used for the total
    // limit as well as for low speed.
    struct Case {
        const char* path;
        long totalMs;
        std::size_t maxBody;
        bool useSink;
        int curlCode;
        bool tooLarge;
        const char* error;
    } cases[] = {
        {"/big", 30000, 10000, false, 23, true, ""},  // announced above the cap
        {"/big", 30000, 10000, true, 23, true, ""},   // the same through a sink
        {"/unannounced", 30000, 10000, false, 23, true, ""},
        {"/unannounced", 30000, 10000, true, 23, true, ""},
        {"/slow", 300, 1 << 20, false, 28, false, "timed out"},
        {"/stall", 30000, 1 << 20, false, 28, false, "too slow"},
    };
    for (const Case& k : cases) {
        HttpExchange request;
        request.url = server.BaseUrl() + k.path;
        request.limits.totalTimeoutMs = k.totalMs;
        // One second below 5000 bytes per second ends a transfer. "/slow" stops earlier, at its
        // total of 300 ms, while "/stall" is far from its total of 30 seconds, so each time-out is
        // seen alone.
        request.limits.lowSpeedSeconds = 1;
        request.limits.lowSpeedBytesPerSecond = 5000;
        request.limits.maxBodyBytes = k.maxBody;
        std::size_t sunk = 0;
        // The comma expression counts the bytes and then returns true, so the sink itself never
        // stops the transfer.
        if (k.useSink) request.sink = [&](const char*, std::size_t n) { return (sunk += n), true; };
        EXPECT_FALSE(PerformHttpExchange(request, reply)) << k.path;
        EXPECT_EQ(reply.curlCode, k.curlCode) << k.path << " " << reply.error;
        EXPECT_NE(reply.error.find(k.error), std::string::npos) << k.path << " " << reply.error;
        EXPECT_EQ(reply.tooLarge, k.tooLarge) << k.path;
        // The piece that would pass the cap must not be handed on, in memory or through the sink.
        EXPECT_LE(reply.body.size() + sunk, k.maxBody) << k.path;
    }
}

TEST(HttpTransport, CallbacksStopTheTransfer) {
    TestHttpServer server([](const HttpRequest& req) {
        HttpResponse res;
        res.body = std::string(8000, 's');
        if (req.path == "/slow") res.delayMs = 5000;
        return res;
    });
    HttpExchange refused;
    refused.url = server.BaseUrl() + "/x";
    bool sunk = false;
    // The server announces 8000 bytes, so length < 0 is false and the callback refuses the reply.
    refused.onHeaders = [](long status, long long length) { return status == 200 && length < 0; };
    // The assignment also serves as the result; a single call would leave sunk true and fail the
    // check below.
    refused.sink = [&](const char*, std::size_t) { return sunk = true; };
    HttpReply reply;
    EXPECT_FALSE(PerformHttpExchange(refused, reply));
    EXPECT_TRUE(reply.aborted);
    // The status is stored before onHeaders is asked, so it stays available after a refusal.
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(sunk);

    std::atomic<int> asked{0};
    HttpExchange waiting;
    waiting.url = server.BaseUrl() + "/slow";
    // Says yes at 1 and 2 and no at 3, so the transfer has to ask repeatedly while the server
    // still holds back its reply for 5 seconds.
    waiting.keepGoing = [&] { return ++asked < 3; };
    EXPECT_FALSE(PerformHttpExchange(waiting, reply));
    EXPECT_TRUE(reply.aborted);
    EXPECT_EQ(reply.curlCode, 42);  // ended by the callback, long before the reply
}

TEST(RedactForLog, SecretsAndAddressesNeverReachTheLog) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"code":1000,"body":{"token":"abc\"def","id":3}})", R"({"code":1000,"body":{"token":"***","id":3}})"},
        {R"({"AccessKeyId":"id","AccessKeySecret":"s","SecurityToken":"t"})",
         R"({"AccessKeyId":"id","AccessKeySecret":"***","SecurityToken":"***"})"},
        {"username=u&password=p%20w&x=1", "username=u&password=***&x=1"},
        {"https://h/a?token=zz&b=2", "https://h/a?token=***&b=2"},
        {"T-ID: secret-token\r\nU-ID: 3", "T-ID: ***\r\nU-ID: 3"},
        {"mail jane.doe@example.com now", "mail j***@*** now"},
        {R"({"password" : "p"})", R"({"password" : "***"})"},
        // Names in any case or escaped, values of any kind, escaped JSON inside a value.
        {R"({"ACCESSKEYSECRET":"s1","securitytoken":"t1","AccessKeyId":"id"})",
         R"({"ACCESSKEYSECRET":"***","securitytoken":"***","AccessKeyId":"id"})"},
        {R"({"Access\u004beySecret":"s2","Pass\u0077ord":"p2"})",
         R"({"Access\u004beySecret":"***","Pass\u0077ord":"***"})"},
        {R"({"token":12345,"Token":true})", R"({"token":"***","Token":"***"})"},
        {R"({"msg":"{\"Token\":\"t3\"}","n":"a\"b"})", R"({"msg":"***","n":"a\"b"})"},
        {"PassWord=p&pass%77ord=q&x=1", "PassWord=***&pass%77ord=***&x=1"},
        {"t-id: t4\r\n", "t-id: ***\r\n"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(yp::base::RedactForLog(in), want) << in;
    // Long replies are redacted without deep recursion; very long ones are not logged at all.
    const std::string longValue(60000, 'k');
    // The input is 60012 bytes long, and the whole value must shrink to the three stars.
    EXPECT_EQ(yp::base::RedactForLog("{\"token\":\"" + longValue + "\"}"), "{\"token\":\"***\"}");
    // Above the size limit only the byte count is given, even for text without a secret.
    EXPECT_EQ(yp::base::RedactForLog(std::string(70000, 'a')), "(70000 bytes)");
    // The input breaks off after a backslash inside the value; the rest must still be masked, and
    // no closing quote is added.
    EXPECT_EQ(yp::base::RedactForLog("{\"token\":\"unterminated\\"), "{\"token\":\"***");
}
