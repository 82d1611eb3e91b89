// The runtime folder when the temp folder's name for it is taken by someone
// else: the locks move into the user's data folder, and a second process
// still finds the first one's single-instance lock there.
#include "platform/win/WinRuntime.h"

#include "platform/win/WinSingleInstance.h"
#include "testing/ScopedEnv.h"
#include "testing/TestChild.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using yp::testing::MakeTempDir;
using yp::testing::ScopedEnv;

constexpr const char* kChildReport = "YP_RUNTIME_CHILD_REPORT";
constexpr const char* kChildTmp = "YP_RUNTIME_CHILD_TMP";
constexpr const char* kChildData = "YP_RUNTIME_CHILD_DATA";
constexpr const char* kAppName = "Runtime Test App";

std::string TempName() { return "yelk-plimb-" + std::to_string(::getuid()); }

// Runs in the child only: in the parent's folders (its own test home set
// them anew), takes the single instance, tells how, and holds it until
// killed (30 s at most).
TEST(RuntimeFolderChild, HoldsTheSingleInstance) {
    const char* report = std::getenv(kChildReport);
    if (!report) GTEST_SKIP() << "run by ANameTakenInTheTempFolderMovesTheLocksIntoTheDataFolder";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", std::getenv(kChildTmp), 1);
    ::setenv("XDG_DATA_HOME", std::getenv(kChildData), 1);
    SingleInstance instance;
    const SingleInstance::Result r = instance.Acquire(kAppName, [](const std::string&) {});
    yp::testing::WriteFile(std::string(report) + ".tmp", r == SingleInstance::Result::First ? "first" : "not first");
    fs::rename(std::string(report) + ".tmp", report);
    std::this_thread::sleep_for(std::chrono::seconds(30));
}

TEST(RuntimeFolder, ANameTakenInTheTempFolderMovesTheLocksIntoTheDataFolder) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool needsRoot;
        void (*plant)(const fs::path& at, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"another user's private folder", true,
         [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
             ::chmod(at.c_str(), 0700);
         }},
        {"another user's folder open to all", true,
         [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
             ::chmod(at.c_str(), 0777);
         }},
        {"a link to a folder", false,
         [](const fs::path& at, const fs::path& elsewhere) {
             fs::create_directory(elsewhere);
             ::chmod(elsewhere.c_str(), 0700);
             fs::create_directory_symlink(elsewhere, at);
         }},
        {"a file", false, [](const fs::path& at, const fs::path&) { yp::testing::WriteFile(at, "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue;  // only root can give a folder away
        const fs::path tmp = MakeTempDir("tmp");
        const fs::path data = MakeTempDir("home") / "fresh" / "share";  // not there yet
        const fs::path taken = tmp / TempName();
        c.plant(taken, tmp / "elsewhere");
        struct stat before {};
        ASSERT_EQ(::lstat(taken.c_str(), &before), 0);
        ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
        ScopedEnv tmpDir("TMPDIR", tmp.c_str());
        ScopedEnv dataHome("XDG_DATA_HOME", data.c_str());

        const std::string folder = GetRuntimeFolder();
        ASSERT_EQ(folder, (data / "yelk-plimb").string() + "/");
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
        ASSERT_EQ(::lstat(data.parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "a data folder made here is private";
        // What was planted stays as it was.
        struct stat after {};
        ASSERT_EQ(::lstat(taken.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);

        // A second process takes the instance; this one then finds it
        // running and reaches it through the socket beside its lock.
        const fs::path report = MakeTempDir("report") / "result";
        const pid_t child = yp::testing::SpawnTestChild(
            "RuntimeFolderChild.HoldsTheSingleInstance",
            {std::string(kChildReport) + "=" + report.string(), std::string(kChildTmp) + "=" + tmp.string(),
             std::string(kChildData) + "=" + data.string()});
        ASSERT_GT(child, 0);
        for (int i = 0; i < 500 && !fs::exists(report); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(yp::testing::ReadFile(report), "first");
        {
            SingleInstance second;
            EXPECT_EQ(second.Acquire(kAppName, nullptr), SingleInstance::Result::AlreadyRunning);
            EXPECT_TRUE(SingleInstance::AskFirstToRaise(kAppName, kAppName, 3000));
        }
        EXPECT_TRUE(fs::exists(folder + kAppName + ".lock"));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
}

}  // namespace
