// The server as its own process over its real socket.
#include "image_server/ImageProcessServer.h"
#include "image_server/ImageProcessClient.h"

#include "platform/book_scene/BookScene.h"
#include "platform/pagora/Pagora.h"
#include "platform/win/WinPipe.h"
#include "platform/win/WinProcess.h"
#include "platform/win/WinSync.h"
#include "platform/win/WinTime.h"
#include "testing/ScopedEnv.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using yp::testing::BinDir;
using yp::testing::MakeTempDir;

// "[EX]" as the stop sends it; false when no reply came.
bool SendExitRequest(int pipeNumber, ImageProcessReply& answer) {
    ImageProcessRequest exit;
    InitImageProcessRequest(exit);
    std::memcpy(exit.szHeader, MSG_HEADER_EXIT, 4);
    std::vector<std::uint8_t> reply(kPipeBufferSize, 0);
    if (!ImageProcessTransaction(&exit, sizeof exit, reply.data(), reply.size(), pipeNumber)) return false;
    std::memcpy(&answer, reply.data(), sizeof answer);
    return true;
}

class ServerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(BinDir() / "Imprell_PLIMB01")) << BinDir();
        ASSERT_FALSE(IsImageProcessServerRunning(1));
        // The start returns once the server takes connections.
        ASSERT_TRUE(StartImageProcessServerProgram(1, BinDir().string()));
        ASSERT_TRUE(ImageProcessServerAccepts(1));
    }
    void TearDown() override { EXPECT_TRUE(StopImageProcessServerProgram(1)); }
    static std::string GeneratedPage(const fs::path& dir) {
        yp::book_scene::SceneSetup setup;
        setup.size = {1280, 960};
        yp::book_scene::SceneRenderer renderer;
        yp::book_scene::Scene scene;
        renderer.Render(setup, scene);
        std::string path = (dir / "page.jpg").string();
        cv::imwrite(path, scene.image);
        return path;
    }
};

TEST_F(ServerProcess, AnswersEachOperationAsTheLibraryDoesInProcess) {
    fs::path dir = MakeTempDir("ops");
    std::string src = GeneratedPage(dir);
    ImageProcessParam param = PresetImageProcessParam();
    param.nParam76 = 2;

    PageCutResult viaServer{}, direct{};
    int served = RequestCutSinglePage(src, (dir / "w1.jpg").string(), (dir / "o1.jpg").string(), param, &viaServer);
    int local =
        PG_CutSinglePageWithBase(src.c_str(), (dir / "w2.jpg").c_str(), (dir / "o2.jpg").c_str(), &param, &direct);
    EXPECT_EQ(served, local);
    EXPECT_EQ(fs::exists(dir / "o1.jpg"), fs::exists(dir / "o2.jpg"));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(viaServer.corners[i].x, direct.corners[i].x, 1.0);

    PG_Rect rect{10, 20, 600, 500};
    EXPECT_EQ(RequestCutImageByRect(src, (dir / "w3.jpg").string(), (dir / "o3.jpg").string(), rect, param),
              PG_CutImageByRect_W(src.c_str(), (dir / "w4.jpg").c_str(), (dir / "o4.jpg").c_str(), rect, &param));
    EXPECT_EQ(fs::exists(dir / "o3.jpg"), fs::exists(dir / "o4.jpg"));

    EXPECT_EQ(RequestUnfoldByEdge((dir / "missing.jpg").string(), (dir / "w5.jpg").string(), (dir / "o5.jpg").string(),
                                  param),
              PG_UnfoldPageByEdge_W((dir / "missing.jpg").c_str(), (dir / "w6.jpg").c_str(), (dir / "o6.jpg").c_str(),
                                    &param));
    EXPECT_EQ(RequestLoadModel(), 0);
}

TEST_F(ServerProcess, ServesRequestsAtOnceAndAnswersBadOnes) {
    auto load = [] { return RequestLoadModel(); };
    auto a = std::async(std::launch::async, load);
    auto b = std::async(std::launch::async, load);
    EXPECT_EQ(a.get(), 0);
    EXPECT_EQ(b.get(), 0);

    ImageProcessRequest r;
    InitImageProcessRequest(r);
    r.nOp = 7;
    std::vector<std::uint8_t> reply(kPipeBufferSize, 0);
    ASSERT_TRUE(ImageProcessTransaction(&r, sizeof r, reply.data(), reply.size(), 1));
    ImageProcessReply answer;
    std::memcpy(&answer, reply.data(), sizeof answer);
    EXPECT_EQ(answer.nCode, PIPE_RET_BAD_OP);
    EXPECT_STREQ(answer.szText, "Error Op Request Header");

    std::memcpy(r.szHeader, "[ZZ]", 4);
    ASSERT_TRUE(ImageProcessTransaction(&r, 100, reply.data(), reply.size(), 1));
    std::memcpy(&answer, reply.data(), sizeof answer);
    EXPECT_EQ(answer.nCode, PIPE_RET_BAD_HEADER);
}

// A start right after a stop: the stop has waited for the old server to end,
// so the start finds none and the new one serves at once.
TEST_F(ServerProcess, StopThenStartServesTheNextRequest) {
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(StopImageProcessServerProgram(1)) << i;
        EXPECT_FALSE(IsImageProcessServerRunning(1)) << i;
        ASSERT_TRUE(StartImageProcessServerProgram(1, BinDir().string())) << i;
        ASSERT_EQ(RequestLoadModel(1), 0) << i;
    }
}

TEST_F(ServerProcess, SecondInstanceEndsAtOnceAndExitRequestEndsTheFirst) {
    HANDLE second = StartProcess((BinDir() / "Imprell_PLIMB01").string(), {}, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WaitForSingleObject(second, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(second, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(second);
    EXPECT_TRUE(IsImageProcessServerRunning(1));

    EXPECT_TRUE(StopImageProcessServerProgram(1));
    EXPECT_FALSE(IsImageProcessServerRunning(1));
    EXPECT_FALSE(WaitNamedPipe(ImageProcessPipeName(1), 10));
}

// A session without XDG_RUNTIME_DIR whose temp-folder name for the runtime
// folder another user made first: the server still holds its lock and
// serves on its pipe (in the user's data folder), and a second server ends
// at once.
TEST(ServerRuntimeFolder, ATakenTempNameStillGivesOneServerOnItsPipe) {
    yp::testing::ForeignRuntimeName foreign;
    ASSERT_TRUE(foreign.Ok());
    ASSERT_FALSE(IsImageProcessServerRunning(1));
    ASSERT_TRUE(StartImageProcessServerProgram(1, BinDir().string()));
    EXPECT_TRUE(ImageProcessServerAccepts(1));
    EXPECT_EQ(RequestLoadModel(1), 0);
    HANDLE second = StartProcess((BinDir() / "Imprell_PLIMB01").string(), {}, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WaitForSingleObject(second, 30000), WAIT_OBJECT_0);
    CloseHandle(second);
    EXPECT_TRUE(ImageProcessServerAccepts(1));
    EXPECT_TRUE(StopImageProcessServerProgram(1));
    EXPECT_FALSE(IsImageProcessServerRunning(1));
    std::error_code ec;
    EXPECT_TRUE(fs::is_symlink(foreign.Taken()) || fs::is_empty(foreign.Taken(), ec));
}

// Requests the fuzzer of the operations found fatal, then the exit request:
// each is answered, and the program ends with status 0 (a request that hurt
// the heap showed only when the exit released the library's buffers).
TEST(ServerExit, AnswersHostileRequestsAndTheExitRequestEndsWithStatusZero) {
    ASSERT_FALSE(IsImageProcessServerRunning(1));
    const fs::path dir = MakeTempDir("exit");
    const std::string tiny = (dir / "tiny.png").string();
    ASSERT_TRUE(cv::imwrite(tiny, cv::Mat(1, 1, CV_8UC3, cv::Scalar(20, 20, 20))));
    const std::string small = (dir / "small.jpg").string();
    ASSERT_TRUE(cv::imwrite(small, cv::Mat(60, 80, CV_8UC3, cv::Scalar(30, 30, 30))));
    HANDLE server = StartProcess((BinDir() / "Imprell_PLIMB01").string(), {}, true);
    ASSERT_NE(server, nullptr);
    for (int i = 0; i < 1000 && !ImageProcessServerAccepts(1); ++i) Sleep(10);
    ASSERT_TRUE(ImageProcessServerAccepts(1));

    ImageProcessParam finish = PresetImageProcessParam();  // every finishing step on
    finish.isRepairBlackEdge = finish.isPageFilling = finish.nCornerWhite = 1;
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    const struct {
        const std::string& picture;
        PG_Rect rect;
        int expected;
    } cuts[] = {
        {tiny, {0, 0, 1, 1}, PG_OK},               // edges deeper than the picture
        {small, {0, 0, 80, 60}, PG_OK},            // corners wider than the picture's side
        {small, {kMin, kMin, kMax, kMax}, PG_OK},  // a width past the int range
        {small, {kMax, 10, kMin, 20}, PG_OK},
        {small, {90, 70, 300, 200}, PG_ERR_EMPTY_IMAGE},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                        << c.rect.bottom);
        EXPECT_EQ(RequestCutImageByRect(c.picture, (dir / "w.jpg").string(), (dir / "o.jpg").string(), c.rect, finish),
                  c.expected);
    }
    PageCutResult cut{};
    EXPECT_NE(RequestCutSinglePage(tiny, (dir / "w.jpg").string(), (dir / "o.jpg").string(), finish, &cut),
              PIPE_RET_COMM_FAILED);

    ImageProcessReply answer{};
    ASSERT_TRUE(SendExitRequest(1, answer));
    EXPECT_EQ(answer.nCode, PIPE_RET_OK);
    ASSERT_EQ(WaitForSingleObject(server, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(server, &code);
    CloseHandle(server);
    EXPECT_EQ(code, 0u);  // 139: ended by SIGSEGV
    EXPECT_FALSE(IsImageProcessServerRunning(1));
}

TEST(ServerClient, WithoutServerFailsWithItsOwnCodeAndStopDoesNothing) {
    ASSERT_FALSE(IsImageProcessServerRunning(1));
    StopImageProcessServerProgram(1);
    EXPECT_FALSE(IsImageProcessServerRunning(1));  // the probe leaves no mutex behind
    EXPECT_EQ(RequestLoadModel(1), PIPE_RET_COMM_FAILED);
    EXPECT_EQ(RequestLoadModel(3), PIPE_RET_COMM_FAILED);
    EXPECT_FALSE(StartImageProcessServerProgram(3, BinDir().string()));
    EXPECT_FALSE(StartImageProcessServerProgram(1, MakeTempDir("empty").string()));
    EXPECT_EQ(RequestUnfoldByEdge(std::string(300, 'p'), "/w", "/o", PresetImageProcessParam()),
              PIPE_RET_PATH_TOO_LONG);
}

TEST(ServerClient, TheProgramNameTellsTheInstance) {
    EXPECT_EQ(ImageProcessInstanceFromProgramName("/opt/yp/Imprell_PLIMB02"), 2);
    EXPECT_EQ(ImageProcessInstanceFromProgramName("/opt/yp/Imprell_PLIMB01"), 1);
    EXPECT_EQ(ImageProcessInstanceFromProgramName("Imprell"), 1);

    ASSERT_TRUE(StartImageProcessServerProgram(2, BinDir().string()));
    EXPECT_TRUE(IsImageProcessServerRunning(2));
    EXPECT_FALSE(IsImageProcessServerRunning(1));
    EXPECT_EQ(RequestLoadModel(2), 0);
    EXPECT_TRUE(StopImageProcessServerProgram(2));
    EXPECT_FALSE(IsImageProcessServerRunning(2));
}

}  // namespace

namespace {

// The fakes of the in-process server: an unfold that runs until the test lets
// it go, one that throws, and the library's release counted.
std::atomic<bool> g_slowStarted{false}, g_slowGo{false}, g_slowDone{false};
std::atomic<int> g_releases{0};
int SlowUnfold(const char*, const char*, const char*, const ImageProcessParam*) {
    g_slowStarted = true;
    while (!g_slowGo) Sleep(5);
    g_slowDone = true;
    return 0;
}
int ThrowingUnfold(const char*, const char*, const char*, const ImageProcessParam*) {
    throw std::runtime_error("no memory for the page");
}
int NoCut(const char*, const char*, const char*, const ImageProcessParam*, PageCutResult*) { return 0; }
// The most cuts one thread has served: a thread kept for later requests
// counts on where a thread per request counts one each.
std::atomic<int> g_mostCutsOnOneThread{0};
int CutCountingOnThread(const char*, const char*, const char*, const ImageProcessParam*, PageCutResult*) {
    thread_local int served = 0;
    ++served;
    int most = g_mostCutsOnOneThread;
    while (served > most && !g_mostCutsOnOneThread.compare_exchange_weak(most, served)) {}
    return 0;
}
int NoRect(const char*, const char*, const char*, PG_Rect, const ImageProcessParam*) { return 0; }
int NoHalves(const char*, const char*, const char*, const char*, const char*, const ImageProcessParam*) { return 0; }
void CountRelease() { ++g_releases; }

class ServerInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        g_slowStarted = g_slowGo = g_slowDone = false;
        g_releases = 0;
    }
    void TearDown() override {
        // A failed test still ends its server before the objects go.
        g_slowGo = true;
        if (run_.valid() && run_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            StopImageProcessServerProgram(2);
    }
    // Runs a server of instance 2 in this process until it takes connections.
    void Serve(ImageAlgorithms algorithms, unsigned drainMs = ImageProcessServer::kDrainTimeoutMs,
               std::function<void()> endProcess = {}) {
        server_ = std::make_unique<ImageProcessServer>(2, algorithms, nullptr, drainMs, std::move(endProcess));
        run_ = std::async(std::launch::async, [this] { return server_->Run(); });
        for (int i = 0; i < 500 && !ImageProcessServerAccepts(2); ++i) Sleep(10);
        EXPECT_TRUE(ImageProcessServerAccepts(2));
    }
    bool Ended() { return run_.wait_for(std::chrono::seconds(5)) == std::future_status::ready && run_.get(); }
    static std::future<int> SlowRequest() {
        auto slow = std::async(std::launch::async, [] {
            return RequestUnfoldByEdge("/a.jpg", "/w.jpg", "/o.jpg", PresetImageProcessParam(), 2);
        });
        for (int i = 0; i < 500 && !g_slowStarted; ++i) Sleep(5);
        EXPECT_TRUE(g_slowStarted);
        return slow;
    }

    std::unique_ptr<ImageProcessServer> server_;
    std::future<bool> run_;  // ends before the server goes
};

TEST_F(ServerInProcess, ExitRequestLetsRunningRequestsFinishFirst) {
    Serve({NoCut, NoRect, SlowUnfold, NoHalves, CountRelease});
    auto slow = SlowRequest();
    auto stop = std::async(std::launch::async, [] { return StopImageProcessServerProgram(2); });
    Sleep(100);
    EXPECT_EQ(stop.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // waits for the request
    EXPECT_EQ(g_releases, 0);
    g_slowGo = true;
    EXPECT_TRUE(stop.get());
    EXPECT_TRUE(g_slowDone);
    EXPECT_EQ(g_releases, 1);  // released once, after the request
    EXPECT_EQ(slow.get(), 0);
    EXPECT_TRUE(Ended());
    EXPECT_FALSE(IsImageProcessServerRunning(2));
}

// Requests one after another are served by threads kept for them, so the
// algorithm library's per-thread buffers serve later requests too (a
// connection still closing may hold a thread for a moment, so a few threads
// share them); a request while another runs still has a thread of its own.
TEST_F(ServerInProcess, LaterRequestsReuseTheRequestThreads) {
    g_mostCutsOnOneThread = 0;
    Serve({CutCountingOnThread, NoRect, SlowUnfold, NoHalves, CountRelease});
    PageCutResult cut{};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(RequestCutSinglePage("/a.jpg", "/w.jpg", "/o.jpg", PresetImageProcessParam(), &cut, 2), 0);
    EXPECT_GE(g_mostCutsOnOneThread, 3);
    auto slow = SlowRequest();
    EXPECT_EQ(RequestCutSinglePage("/a.jpg", "/w.jpg", "/o.jpg", PresetImageProcessParam(), &cut, 2), 0);
    EXPECT_FALSE(g_slowDone);  // served beside the running request
    g_slowGo = true;
    EXPECT_EQ(slow.get(), 0);
    EXPECT_TRUE(StopImageProcessServerProgram(2));
    EXPECT_TRUE(Ended());
}

// Past the drain time the exit request is answered and the process ends,
// with the library still loaded under the running request.
TEST_F(ServerInProcess, RequestsPastTheDrainTimeKeepTheLibrary) {
    static std::atomic<int> ended{0};
    ended = 0;
    Serve({NoCut, NoRect, SlowUnfold, NoHalves, CountRelease}, 200, [] {
        ++ended;
        g_slowGo = true;  // the end of the process, as far as a test can have it
    });
    auto slow = SlowRequest();
    ImageProcessReply answer{};
    ASSERT_TRUE(SendExitRequest(2, answer));
    EXPECT_STREQ(answer.szHeader, MSG_HEADER_RESPONSE);
    EXPECT_EQ(answer.nCode, PIPE_RET_OK);
    slow.wait();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(g_releases, 0);
}

// A server exception is answered 0x1000 with value 0: a failure to the
// caller, not a success.
TEST_F(ServerInProcess, AnAnswerOtherThanOkIsAFailure) {
    Serve({NoCut, NoRect, ThrowingUnfold, NoHalves, CountRelease});
    EXPECT_EQ(RequestUnfoldByEdge("/a.jpg", "/w.jpg", "/o.jpg", PresetImageProcessParam(), 2), PIPE_RET_UNKNOWN_ERROR);
    EXPECT_EQ(RequestLoadModel(2), 0);  // the server serves on
    EXPECT_TRUE(StopImageProcessServerProgram(2));
    EXPECT_TRUE(Ended());
}

}  // namespace
