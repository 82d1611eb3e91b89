// The server as its own process over its real socket.
#include "image_server/ImageProcessServer.h"
#include "image_server/ImageProcessClient.h"

#include "platform/book_scene/BookScene.h"
#include "platform/pagora/Pagora.h"
#include "platform/win/WinPipe.h"
#include "platform/win/WinProcess.h"
#include "platform/win/WinSync.h"
#include "platform/win/WinTime.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>

namespace {

namespace fs = std::filesystem;
using yp::testing::BinDir;
using yp::testing::MakeTempDir;

class ServerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(BinDir() / "Imprell_PLIMB01")) << BinDir();
        ASSERT_FALSE(IsImageProcessServerRunning(1));
        ASSERT_TRUE(StartImageProcessServerProgram(1, BinDir().string()));
        WaitUntil([] { return WaitNamedPipe(ImageProcessPipeName(1), 50); });
    }
    void TearDown() override {
        StopImageProcessServerProgram(1);
        WaitUntil([] { return !IsImageProcessServerRunning(1); });
    }
    template <class F>
    static void WaitUntil(F done) {
        for (int i = 0; i < 200 && !done(); ++i) Sleep(25);
    }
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

TEST_F(ServerProcess, SecondInstanceEndsAtOnceAndExitRequestEndsTheFirst) {
    HANDLE second = StartProcess((BinDir() / "Imprell_PLIMB01").string(), {}, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WaitForSingleObject(second, 5000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(second, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(second);
    EXPECT_TRUE(IsImageProcessServerRunning(1));

    StopImageProcessServerProgram(1);
    WaitUntil([] { return !IsImageProcessServerRunning(1); });
    EXPECT_FALSE(IsImageProcessServerRunning(1));
    EXPECT_FALSE(WaitNamedPipe(ImageProcessPipeName(1), 10));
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
    for (int i = 0; i < 200 && !IsImageProcessServerRunning(2); ++i) Sleep(25);
    EXPECT_TRUE(IsImageProcessServerRunning(2));
    EXPECT_FALSE(IsImageProcessServerRunning(1));
    EXPECT_EQ(RequestLoadModel(2), 0);
    StopImageProcessServerProgram(2);
    for (int i = 0; i < 200 && IsImageProcessServerRunning(2); ++i) Sleep(25);
    EXPECT_FALSE(IsImageProcessServerRunning(2));
}

}  // namespace

namespace {

std::atomic<bool> g_slowDone{false};
int SlowUnfold(const char*, const char*, const char*, const ImageProcessParam*) {
    Sleep(400);
    g_slowDone = true;
    return 0;
}
int NoCut(const char*, const char*, const char*, const ImageProcessParam*, PageCutResult*) { return 0; }
int NoRect(const char*, const char*, const char*, PG_Rect, const ImageProcessParam*) { return 0; }
int NoHalves(const char*, const char*, const char*, const char*, const char*, const ImageProcessParam*) { return 0; }

TEST(ServerInProcess, ExitRequestLetsRunningRequestsFinishFirst) {
    ImageProcessServer server(2, ImageAlgorithms{NoCut, NoRect, SlowUnfold, NoHalves}, nullptr);
    auto run = std::async(std::launch::async, [&] { return server.Run(); });
    for (int i = 0; i < 200 && !WaitNamedPipe(ImageProcessPipeName(2), 50); ++i) Sleep(10);

    auto slow = std::async(std::launch::async, [] {
        return RequestUnfoldByEdge("/a.jpg", "/w.jpg", "/o.jpg", PresetImageProcessParam(), 2);
    });
    Sleep(100);  // the slow request is running
    StopImageProcessServerProgram(2);
    EXPECT_TRUE(g_slowDone);  // the exit reply came only after it finished
    EXPECT_EQ(slow.get(), 0);
    ASSERT_EQ(run.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(run.get());
    EXPECT_FALSE(IsImageProcessServerRunning(2));
}

}  // namespace
