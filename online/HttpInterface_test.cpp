/*
 * Exercises IHttpInterface against local HTTP and TLS servers, checking replies, error texts,
 * files on disk and window messages. A test starts a server whose handler builds the response,
 * creates the interface through Client and, for downloads, attaches a NotifyWindow that records
 * what is reported. The window is declared before the client that reports to it, so the client is
 * released while the window is still registered. The TLS test swaps the install file and puts the
 * old one back at its end.
 */
#include "online/HttpInterface.h"

#include "core/InstallSettings.h"
#include "core/ServiceRequest.h"
#include "online/OnlineTestEnv.h"
#include "online/TestTlsServer.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinProcess.h"
#include "platform/win/WinTime.h"
#include "testing/TestHome.h"
#include "testing/TestHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;
namespace fs = std::filesystem;

namespace {

// Owns one interface object and releases it at scope end, also when an ASSERT leaves the test
// early. Do not copy it: the copy would call Release on the same pointer again.
struct Client {
    IHttpInterface* http = CreateHttpInterface();
    ~Client() { http->Release(); }
    IHttpInterface* operator->() { return http; }
};

// Collects the download messages sent to a window of this thread.
struct NotifyWindow {
    // Both members stand before hwnd because the handler registered there uses them through this;
    // for the same reason the object must stay at one address while the handle is registered.
    std::vector<std::pair<WPARAM, LPARAM>> messages;
    std::function<void()> onProgress;
    HWND hwnd = RegisterWindowHandle([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == 2000) {
            messages.emplace_back(w, l);
            if (l == HTTP_NOTIFY_PROGRESS && onProgress) onProgress();
        }
        return 0;
    });
    ~NotifyWindow() { UnregisterWindowHandle(hwnd); }
    // Makes client report its downloads to this window.
    void Watch(IHttpInterface* client) const {
        client->SetNotifyWindow(hwnd);
        client->SetNotifyMessage(2000);
    }
    std::size_t ProgressCount() const {
        std::size_t n = 0;
        for (const auto& m : messages) n += m.second == HTTP_NOTIFY_PROGRESS;
        return n;
    }
};

// Serves payload to every request in pieces of chunkSize, delayMs apart.
TestHttpServer::Handler Piecewise(const std::string& payload, std::size_t chunkSize, int delayMs) {
    return [payload, chunkSize, delayMs](const HttpRequest&) {
        HttpResponse res;
        res.body = payload;
        res.chunkSize = chunkSize;
        res.chunkDelayMs = delayMs;
        return res;
    };
}

bool NoFileLeft(const fs::path& dir) { return fs::is_empty(dir); }

}  // namespace

TEST(HttpInterface, PostCarriesHeaderBlockAndEncodedBody) {
    yp::testing::OnlineTestFolder();
    TestHttpServer server([](const HttpRequest& req) {
        HttpResponse res;
        res.body = req.method == "POST" ? "reply:" + yp::testing::FormValue(req.body, "content") : "get";
        // The word 404 in a header must not turn the reply into a failure, so the POST below still
        // expects its body.
        res.headers.push_back({"X-Note", "404 is only a word here"});
        return res;
    });
    Client c;
    // The value holds &, = and a non-ASCII character, so the server gets it back whole only if it
    // travelled encoded.
    const std::string body = "sn=SN1&content=" + UrlEncode("a b&c=d?\xC3\xA9");
    std::string headers;
    BuildServiceHttpHeaders(headers, body.size(), 1);
    EXPECT_EQ(c->Request(server.BaseUrl() + "/yelk_scanner/v1/x.do", 2, body, headers), "reply:a b&c=d?\xC3\xA9");
    // Method 1 goes out as GET: the body argument is dropped, and the empty header block is filled
    // with the default Content-Type and Accept checked below.
    EXPECT_EQ(c->RequestA(server.BaseUrl() + "/q?x=1", 1, "ignored", ""), "get");
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, "/yelk_scanner/v1/x.do");
    EXPECT_EQ(reqs[0].body, body);
    EXPECT_EQ(reqs[0].Header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(reqs[0].Header("Api-Build"), "1");
    EXPECT_EQ(reqs[0].Header("Channel"), "US");
    EXPECT_EQ(reqs[0].Header("App-Bundle"), yp::testing::kTestAppBundle);
    EXPECT_EQ(reqs[1].method, "GET");
    EXPECT_EQ(reqs[1].query, "x=1");
    EXPECT_EQ(reqs[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[1].Header("Accept"), "*/*");
    EXPECT_TRUE(reqs[1].body.empty());
}

TEST(HttpInterface, RequestFailuresByStatusAndAddress) {
    TestHttpServer server([](const HttpRequest& req) {
        HttpResponse res;
        if (req.path == "/missing") res.status = 404, res.reason = "Not Found";
        if (req.path == "/broken") res.status = 500, res.reason = "Internal Server Error", res.body = "oops";
        if (req.path == "/slow") res.delayMs = 3000;
        return res;
    });
    Client c;
    EXPECT_EQ(c->Request("", 1, "", ""), "");
    EXPECT_EQ(c->GetErrorText(), "");  // untouched
    EXPECT_EQ(c->Request(server.BaseUrl() + "/missing", 1, "", ""), "");
    EXPECT_EQ(c->GetErrorText(), "请求页面不存在,系统错误码：404");
    // The body "oops" is not handed back: status 500 gives an empty result, and the status appears
    // as the number in the error text.
    EXPECT_EQ(c->Request(server.BaseUrl() + "/broken", 1, "", ""), "");
    EXPECT_EQ(c->GetErrorText(), "查询HTTP返回头失败,系统错误码：500");
    EXPECT_STREQ(c->GetErrorTextPtr(), c->GetErrorText().c_str());
    yp::base::HttpLimits limits;
    // 300 ms is well under the 3000 ms delay of /slow, so the request ends in libcurl's time-out,
    // code 28.
    limits.totalTimeoutMs = 300;
    c->SetLimits(limits);
    EXPECT_EQ(c->Request(server.BaseUrl() + "/slow", 1, "", ""), "");
    EXPECT_EQ(c->GetErrorText(), "发送HTTP请求失败,系统错误码：28");
    // A scheme other than http or https is refused before a connection is tried; 3 is libcurl's
    // code for a malformed address.
    EXPECT_EQ(c->Request("gopher://127.0.0.1/", 1, "", ""), "");
    EXPECT_EQ(c->GetErrorText(), "连接HTTP服务器失败,系统错误码：3");
}

TEST(HttpInterface, DownloadWithProgressReplacesOnlyWhenComplete) {
    std::string payload(10000, '\0');
    // Byte 231 is zero (231 * 31 + 7 = 7168 = 28 * 256), so a download that treated the body as a
    // C string would come out short.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 31 + 7);
    TestHttpServer server([&](const HttpRequest& req) {
        HttpResponse res;
        res.chunkSize = 4096;
        res.chunkDelayMs = 20;
        if (req.path == "/pkg.zip") res.body = payload;
        if (req.path == "/nolength") res.body = payload, res.sendContentLength = false;
        if (req.path == "/missing") res.status = 404, res.reason = "Not Found";
        if (req.path == "/short") res.body = payload.substr(0, 5000), res.declaredLength = 10000;
        return res;
    });
    auto dir = yp::testing::MakeTempDir();
    NotifyWindow wnd;
    Client c;
    wnd.Watch(c.http);
    // The folders a and b do not exist yet; the download has to create them.
    const fs::path target = dir / "a" / "b" / "pkg.zip";
    ASSERT_TRUE(c->DownloadFile(server.BaseUrl() + "/pkg.zip", target.string())) << c->GetErrorText();
    EXPECT_EQ(yp::testing::ReadFile(target), payload);
    ASSERT_GE(wnd.messages.size(), 2u);
    EXPECT_EQ(wnd.messages.front(), (std::pair<WPARAM, LPARAM>(10000, HTTP_NOTIFY_TOTAL)));
    EXPECT_EQ(wnd.messages.back(), (std::pair<WPARAM, LPARAM>(10000, HTTP_NOTIFY_PROGRESS)));
    // Message 0 is the total, so byte counts are compared from message 1 on; each must be larger
    // than the one before.
    for (std::size_t i = 2; i < wnd.messages.size(); ++i) EXPECT_GT(wnd.messages[i].first, wnd.messages[i - 1].first);
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

    // Failures keep the good file that is already there and leave no part file.
    struct Case {
        const char* path;
        const char* error;
    } cases[] = {
        {"/nolength", "查询HTTP返回头失败,系统错误码：200"},
        {"/missing", "请求文件不存在!,系统错误码：404"},
        {"/short", "下载文件失败，请检查网络设置,系统错误码：18"},
    };
    // The first case has status 200 yet fails because no length was announced; the last announces
    // 10000 bytes and sends 5000, which libcurl reports as code 18, a partial file.
    for (const Case& k : cases) {
        wnd.messages.clear();
        EXPECT_FALSE(c->DownloadFile(server.BaseUrl() + k.path, target.string())) << k.path;
        EXPECT_EQ(c->GetErrorText(), k.error) << k.path;
        EXPECT_EQ(yp::testing::ReadFile(target), payload) << k.path;
        EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1) << k.path;
    }
    const fs::path fresh = dir / "fresh.zip";
    EXPECT_FALSE(c->DownloadFile(server.BaseUrl() + "/nolength", fresh.string()));
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_FALSE(c->DownloadFile("", fresh.string()));
    EXPECT_EQ(c->GetErrorText(), "下载地址为空,系统错误码：0");
}

TEST(HttpInterface, ProgressComesPerPercentNotPerPiece) {
    // 102400 bytes in 400 pieces: one percent is 1024 bytes, or four pieces. Reporting every piece
    // could give 400 messages, while one for each value from 0 to 100 gives at most 101.
    const std::string payload(400 * 256, 'q');
    TestHttpServer server(Piecewise(payload, 256, 1));
    auto dir = yp::testing::MakeTempDir();
    NotifyWindow wnd;
    Client c;
    wnd.Watch(c.http);
    ASSERT_TRUE(c->DownloadFile(server.BaseUrl() + "/p", (dir / "p").string())) << c->GetErrorText();
    EXPECT_GE(wnd.ProgressCount(), 1u);
    EXPECT_LE(wnd.ProgressCount(), 101u) << "one message per piece";
    EXPECT_EQ(wnd.messages.back(), (std::pair<WPARAM, LPARAM>(payload.size(), HTTP_NOTIFY_PROGRESS)));
}

TEST(HttpInterface, EmptyDownloadSendsNoSize) {
    TestHttpServer server([](const HttpRequest&) { return HttpResponse{}; });
    auto dir = yp::testing::MakeTempDir();
    NotifyWindow wnd;
    Client c;
    wnd.Watch(c.http);
    ASSERT_TRUE(c->DownloadFile(server.BaseUrl() + "/empty", (dir / "e.bin").string()));
    EXPECT_TRUE(fs::exists(dir / "e.bin"));
    EXPECT_EQ(fs::file_size(dir / "e.bin"), 0u);
    EXPECT_TRUE(wnd.messages.empty());
}

TEST(HttpInterface, StopAfterOneChunkIsThisDownloadsOnly) {
    const std::string payload(3 * 4096, 'p');
    TestHttpServer server(Piecewise(payload, 4096, 100));
    auto dir = yp::testing::MakeTempDir();
    std::atomic<bool> go{true};
    NotifyWindow wnd;
    // Clears the flag from inside the first progress message. The pieces are 100 ms apart, so with
    // 4096 of 12288 bytes received the stop lands while two pieces are still to come.
    wnd.onProgress = [&] { go = false; };
    Client stopped;
    wnd.Watch(stopped.http);
    stopped->SetContinueFlag(&go);
    Client other;  // a new object does not restart the stopped one, nor stop itself
    EXPECT_FALSE(stopped->DownloadFile(server.BaseUrl() + "/p", (dir / "p1").string()));
    EXPECT_EQ(stopped->GetErrorText().rfind("已中断下载！,系统错误码：", 0), 0u) << stopped->GetErrorText();
    EXPECT_EQ(wnd.ProgressCount(), 1u);
    // Checked before the second download, which puts p2 into the same directory.
    EXPECT_TRUE(NoFileLeft(dir));
    ASSERT_TRUE(other->DownloadFile(server.BaseUrl() + "/p", (dir / "p2").string())) << other->GetErrorText();
    EXPECT_EQ(fs::file_size(dir / "p2"), payload.size());
}

TEST(HttpInterface, Conversions) {
    Client c;
    EXPECT_EQ(c->Utf8ToUnicode("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
    try {
        // The byte 0xFF cannot occur in UTF-8, so the conversion must throw; if it returns, FAIL
        // ends the test.
        c->Utf8ToUnicode("\xFF\xFE");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Utf8ToUnicode出错：无效的UTF-8字符串。");
    }
    EXPECT_EQ(c->AnsiToUnicode("abc"), "abc");
    EXPECT_EQ(c->UnicodeToAnsi("abc"), "abc");
}

TEST(HttpInterface, HttpsChecksTheServerCertificateWithTheInstallationsCaFile) {
    yp::testing::TlsServer tls;
    if (!tls.Start()) GTEST_SKIP() << "no openssl program";
    // Kept for the restore on the last line. The checks in between are EXPECT, which do not leave
    // the test, so that line is reached.
    const std::string previous = InstallFile();
    const std::string url = "https://127.0.0.1:" + std::to_string(tls.port) + "/";
    Client c;
    EXPECT_EQ(c->Request(url, 1, "", ""), "");  // self-signed: refused
    EXPECT_EQ(c->GetErrorText(), "发送HTTP请求失败,系统错误码：60");
    yp::testing::WriteFile(tls.dir / "install.ini", "[Install]\nCaBundle=" + (tls.dir / "c.pem").string() + "\n");
    SetInstallFile((tls.dir / "install.ini").string());
    // The same client now succeeds, so the bundle setting must be looked up for each request, not
    // once when the object is created.
    EXPECT_NE(c->Request(url, 1, "", ""), "") << c->GetErrorText();  // trusted through the setting
    // The name must match too: the certificate is for 127.0.0.1, not localhost.
    EXPECT_EQ(c->Request("https://localhost:" + std::to_string(tls.port) + "/", 1, "", ""), "");
    SetInstallFile(previous);
}
