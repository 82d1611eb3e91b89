// The server program ends with the program that started it.
#include "image_server/ImageProcessClient.h"

#include "platform/win/WinProcess.h"
#include "platform/win/WinSync.h"
#include "platform/win/WinTime.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

bool Within(int ms, bool (*pred)()) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

TEST(ServerParent, TheServerEndsWhenItsParentIsGone) {
    const std::string server = (yp::testing::BinDir() / "Imprell_PLIMB01").string();
    ASSERT_TRUE(std::filesystem::exists(server));
    ASSERT_FALSE(IsImageProcessServerRunning(1));
    // A parent that starts the server and, once told, ends without stopping
    // it (as a program killed outright does).
    const std::string told = (yp::testing::MakeTempDir("parent") / "end").string();
    HANDLE parent =
        StartProcess("/bin/sh", {"-c", "\"$0\" & while [ ! -e \"$1\" ]; do sleep 0.05; done", server, told}, true);
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(Within(10000, [] { return ImageProcessServerAccepts(1); }));
    yp::testing::WriteFile(told, "");
    EXPECT_EQ(WaitForSingleObject(parent, 5000), WAIT_OBJECT_0);
    CloseHandle(parent);
    EXPECT_TRUE(Within(10000, [] { return !IsImageProcessServerRunning(1); }));
    if (IsImageProcessServerRunning(1)) StopImageProcessServerProgram(1);
}

}  // namespace
