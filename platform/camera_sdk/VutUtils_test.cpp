/*
 * Tests the Base64, log, upload and memory calls through their C interface. The upload tests run
 * against a local test server and receive the outcome in an UploadResult, which the worker thread
 * fills and the test thread waits for. That object is the callback's context, so it has to outlive
 * the handle; the tests delete the handle before it goes out of scope.
 */
#include "platform/camera_sdk/LibVUT.h"
#include "testing/TestHome.h"
#include "testing/TestHttpServer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Encode(const std::string& raw) {
    char* text = nullptr;
    int length = 0;
    EXPECT_EQ(VUT_Base64Encode(raw.data(), static_cast<int>(raw.size()), &text, &length), VUT_OK);
    std::string s(text, static_cast<std::size_t>(length));
    EXPECT_EQ(text[length], '\0');
    VUT_Free(text);
    return s;
}

// Leaves *raw untouched on an error.
int Decode(const std::string& text, std::string* raw) {
    unsigned char* out = nullptr;
    int length = 0;
    const int rc = VUT_Base64Decode(text.data(), static_cast<int>(text.size()), &out, &length);
    if (rc == VUT_OK) raw->assign(reinterpret_cast<char*>(out), static_cast<std::size_t>(length));
    VUT_Free(out);
    return rc;
}

TEST(VutBase64, KnownTextsBothWays) {
    // The lengths cover each remainder by three, hence two, one or no '='. The last case has a
    // zero byte, so its length is given explicitly.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\x10", 3), "AP8Q"}};
    for (const auto& [raw, text] : cases) {
        EXPECT_EQ(Encode(raw), text);
        std::string back;
        ASSERT_EQ(Decode(text, &back), VUT_OK) << text;
        EXPECT_EQ(back, raw);
    }
}

TEST(VutBase64, SkipsWhiteSpaceAndRefusesGarbage) {
    std::string raw;
    EXPECT_EQ(Decode("Zm9v\r\nYmFy\n", &raw), VUT_OK);
    EXPECT_EQ(raw, "foobar");
    // In order: an incomplete group, '=' inside a group, a foreign character, '=' in front, and
    // three '=' where two are the most.
    for (const char* bad : {"Zm9", "Zm=v", "Zm9v!", "=Zm9", "Z==="})
        EXPECT_EQ(Decode(bad, &raw), VUT_ERR_FORMAT) << bad;
    EXPECT_EQ(VUT_Base64Decode(nullptr, 4, nullptr, nullptr), VUT_ERR_PARAM);
}

TEST(VutLog, CreatesFolderAndWritesWholeLinesFromThreads) {
    const auto dir = yp::testing::MakeTempDir("log");
    // The folder QX_log does not exist yet, so creating the log has to make it.
    const std::string path = (dir / "QX_log" / "ostrix2026-01-02.log").string();
    void* log = VUT_Log_Create(path.c_str());
    ASSERT_NE(log, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([log, t] {
            // The message brings its own line break, which must not lead to a blank line: that
            // would fail both the search and the count of 4 * 50 = 200 below.
            for (int i = 0; i < 50; ++i) VUT_Log_Print(log, "thread %d line %d\n", t, i);
        });
    for (auto& th : threads) th.join();
    VUT_Log_Delete(log);
    std::ifstream in(path);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        // The bracket closes the thread id in the stamp, so the message must follow it directly
        // and undivided.
        EXPECT_NE(line.find("] thread "), std::string::npos) << line;
    }
    EXPECT_EQ(count, 200);
    EXPECT_EQ(VUT_Log_Create(""), nullptr);
}

// Carries one upload's outcome from the worker thread to the test.
struct UploadResult {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    int error = -1;
    std::string message;
    static void Callback(int, int error, const char* message, void* context) {
        auto* r = static_cast<UploadResult*>(context);
        std::lock_guard g(r->lock);
        r->done = true;
        r->error = error;
        // Copied, because the text belongs to the worker and is gone once the callback returns.
        r->message = message ? message : "";
        r->cv.notify_all();
    }
    bool Wait() {
        std::unique_lock l(lock);
        // Testing done also covers a callback that came before the wait began. After ten seconds
        // without one the result is false.
        return cv.wait_for(l, std::chrono::seconds(10), [this] { return done; });
    }
};

TEST(VutHttp, UploadsTheFileAsAFormField) {
    const auto dir = yp::testing::MakeTempDir("http");
    const std::string file = (dir / "page.jpg").string();
    yp::testing::WriteFile(file, "JPEGDATA-1234");
    // The oversized reply of 100000 bytes exceeds the cap of 64 * 1024 = 65536, so it fails in
    // spite of its status 200.
    struct Case {
        int status;
        std::size_t replySize;
        int expected;
    } cases[] = {
        {200, 8, VUT_OK},
        {500, 8, VUT_ERR_HTTP_STATUS},
        {302, 8, VUT_ERR_HTTP_STATUS},        // redirects are not followed, nor success
        {200, 100000, VUT_ERR_HTTP_CONNECT},  // a reply above its cap
    };
    for (const Case& k : cases) {
        UploadResult result;
        yp::testing::TestHttpServer server([&](const yp::testing::HttpRequest&) {
            yp::testing::HttpResponse res;
            res.status = k.status;
            res.body = std::string(k.replySize, 'u');
            return res;
        });
        const std::string url = server.BaseUrl() + "/up";
        void* up =
            VUT_Http_Create(file.c_str(), url.c_str(), 0, "sn=ABC&kind=1", "upfile", UploadResult::Callback, &result);
        ASSERT_NE(up, nullptr);
        ASSERT_TRUE(result.Wait());
        VUT_Http_Delete(up);
        const auto requests = server.Requests();
        // Exactly one request: neither an error status nor the 302 may lead to a second one.
        ASSERT_EQ(requests.size(), 1u);
        // The form names the file by its last path component, without the folder.
        EXPECT_NE(requests[0].body.find("name=\"upfile\"; filename=\"page.jpg\""), std::string::npos);
        EXPECT_NE(requests[0].body.find("JPEGDATA-1234"), std::string::npos);
        // The "kind=1" of the option string arrives as a form field of its own.
        EXPECT_NE(requests[0].body.find("name=\"kind\"\r\n\r\n1\r\n"), std::string::npos);
        EXPECT_EQ(result.error, k.expected) << k.status;
        if (k.expected == VUT_OK) {
            EXPECT_EQ(result.message, std::string(k.replySize, 'u'));
        }
    }
}

TEST(VutHttp, DeleteEndsAnUploadTheServerKeepsWaiting) {
    const auto dir = yp::testing::MakeTempDir("http");
    const std::string file = (dir / "page.jpg").string();
    yp::testing::WriteFile(file, "x");
    // Set by the server's handler. A promise can be set only once, so this test counts on a single
    // request.
    std::promise<void> arrived;
    yp::testing::TestHttpServer server([&](const yp::testing::HttpRequest&) {
        arrived.set_value();
        yp::testing::HttpResponse res;
        // Far longer than the five seconds allowed below, so the test passes only if deleting cuts
        // the wait short.
        res.delayMs = 20000;
        return res;
    });
    UploadResult result;
    void* up = VUT_Http_Create(file.c_str(), (server.BaseUrl() + "/up").c_str(), 0, nullptr, "f",
                               UploadResult::Callback, &result);
    ASSERT_NE(up, nullptr);
    // Makes sure the request is under way, so that the deletion meets a waiting upload and not one
    // that has yet to connect.
    ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto start = std::chrono::steady_clock::now();
    VUT_Http_Delete(up);  // the upload waits for the reply: deleting ends it
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Deleting has joined the worker, so the callback has already run and this returns at once.
    ASSERT_TRUE(result.Wait());
    // No status had arrived when the transfer was ended, which counts as a connection error.
    EXPECT_EQ(result.error, VUT_ERR_HTTP_CONNECT);
    server.Stop();
}

TEST(VutHttp, MissingFileAndRefusedConnectionReportErrors) {
    const auto dir = yp::testing::MakeTempDir("http");
    UploadResult missing;
    // The file is checked before any connection is made, so the address plays no part in the
    // result.
    void* a = VUT_Http_Create((dir / "none.jpg").c_str(), "http://127.0.0.1:9/", 0, nullptr, "f",
                              UploadResult::Callback, &missing);
    ASSERT_TRUE(missing.Wait());
    VUT_Http_Delete(a);
    EXPECT_EQ(missing.error, VUT_ERR_HTTP_FILE);

    const std::string file = (dir / "x.jpg").string();
    yp::testing::WriteFile(file, "x");
    int port;
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);  // a port nobody listens on
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one; getsockname reads it back, and closing the
        // socket leaves it without a listener.
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        close(fd);
    }
    UploadResult refused;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    void* b = VUT_Http_Create(file.c_str(), url.c_str(), 0, nullptr, "f", UploadResult::Callback, &refused);
    ASSERT_TRUE(refused.Wait());
    VUT_Http_Delete(b);
    EXPECT_EQ(refused.error, VUT_ERR_HTTP_CONNECT);
    // The connection error has to come with a text for the user of the callback.
    EXPECT_FALSE(refused.message.empty());
}

TEST(VutMemory, LargeBlocksAreReusableAndIntact) {
    for (int round = 0; round < 3; ++round) {
        // 5 MiB is above the 1 MiB from which blocks are kept. With its 64-byte header it rounds
        // up to 81 units of 64 KiB, the same class each round, so later rounds can get the freed
        // block back.
        auto* a = static_cast<unsigned char*>(VUT_Alloc(5u << 20));
        ASSERT_NE(a, nullptr);
        std::memset(a, 0x5A, 5u << 20);
        // The header takes 64 bytes of a block aligned to 64, so the caller's part keeps that
        // alignment, whether new or reused.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 64, 0u);
        VUT_Free(a);
    }
    VUT_Free(nullptr);
}

}  // namespace
