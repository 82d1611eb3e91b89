/*
 * Plays first and second start against the real mutex and socket, with the second start in a
 * forked child so that it is a separate process. Callbacks run on the listener thread, so they
 * report through a shared Raised whose event the test waits on. The other cases cover a restart in
 * which two listeners overlap, and names that cannot become a path.
 */
#include "platform/win/WinSingleInstance.h"

#include "platform/win/WinSync.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The event is manual-reset: once set it stays set, so the wait succeeds even when the callback
// ran first.
struct Raised {
    std::mutex mutex;
    std::string title;
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ~Raised() { CloseHandle(event); }
};

// Exit code of a child process that runs a second start.
int RunSecondStart(const std::string& app, const std::string& title) {
    pid_t child = ::fork();
    if (child == 0) {
        SingleInstance second;
        // Exit codes: 0 when the first answered, 2 when it did not, 1 when the mutex was not found
        // taken. The parent returns -1 for a failed fork or an abnormal end.
        int code = 1;
        if (second.Acquire(app, nullptr) == SingleInstance::Result::AlreadyRunning) {
            code = SingleInstance::AskFirstToRaise(app, title, 2000) ? 0 : 2;
        }
        ::_exit(code);
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, SecondStartReachesTheFirstsCallback) {
    const std::string app = "YP Single Test";
    auto raised = std::make_shared<Raised>();
    SingleInstance first;
    ASSERT_EQ(first.Acquire(app,
                            [raised](const std::string& title) {
                                std::lock_guard<std::mutex> lock(raised->mutex);
                                raised->title = title;
                                SetEvent(raised->event);
                            }),
              SingleInstance::Result::First);
    EXPECT_NE(first.MutexHandle(), nullptr);
    EXPECT_TRUE(IsNamedMutexHeld(app.c_str()));

    EXPECT_EQ(RunSecondStart(app, "Yelk Plimb"), 0);
    ASSERT_EQ(WaitForSingleObject(raised->event, 2000), WAIT_OBJECT_0);
    {
        std::lock_guard<std::mutex> lock(raised->mutex);
        EXPECT_EQ(raised->title, "Yelk Plimb");
    }

    // After a release nobody answers and the name is free again.
    first.Release();
    EXPECT_FALSE(IsNamedMutexHeld(app.c_str()));
    // The socket is gone, so the connect is retried until the 50 ms are over.
    EXPECT_FALSE(SingleInstance::AskFirstToRaise(app, "x", 50));
    SingleInstance again;
    EXPECT_EQ(again.Acquire(app, nullptr), SingleInstance::Result::First);
}

// A restart: the new instance listens before the old one has stopped; the
// old one's stop must leave the new socket alone.
TEST(SingleInstance, OldInstanceStoppingLeavesTheSuccessorsSocket) {
    const std::string app = "YP Restart Test";
    auto raised = std::make_shared<Raised>();
    SingleInstance old;
    ASSERT_TRUE(old.Listen(app, nullptr));
    SingleInstance successor;
    // This Listen replaces the socket file, so its inode no longer matches the one old recorded.
    ASSERT_TRUE(successor.Listen(app, [raised](const std::string&) { SetEvent(raised->event); }));
    old.Release();
    EXPECT_TRUE(SingleInstance::AskFirstToRaise(app, "t", 1000));
    EXPECT_EQ(WaitForSingleObject(raised->event, 1000), WAIT_OBJECT_0);
}

TEST(SingleInstance, BadNamesFail) {
    SingleInstance s;
    EXPECT_EQ(s.Acquire("a/b", nullptr), SingleInstance::Result::Failed);
    // The name gives an empty path, so this fails before any connect and the 10 ms are not used.
    EXPECT_FALSE(SingleInstance::AskFirstToRaise("../x", "t", 10));
}

}  // namespace
