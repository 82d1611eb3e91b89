/*
 * Drives waits, events, mutexes, threads, critical sections and interlocked operations through
 * their public calls, using helper threads and, for a named mutex, a forked child process. Waits
 * that should fail get short or zero timeouts, and those that must block for a signal get up to
 * 5000 ms, so a slow machine delays a pass instead of breaking it. GetLastError() is read right
 * after the call it belongs to, since a later call may overwrite it. The named objects have fixed
 * names, so the mutex test needs its name to be free when it starts.
 */
#include "platform/win/WinSync.h"

#include "platform/win/WinRuntime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Closes a handle at the end of the scope.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() {
        // Null marks a handle that the test has already closed by hand.
        if (h) CloseHandle(h);
    }
    // A copy would close the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    operator HANDLE() const { return h; }
};

TEST(Events, AutoResetWakesOneWaitAndTimesOut) {
    Handle e(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    ASSERT_NE(e.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 20), WAIT_TIMEOUT);
    // The delay lets the main thread enter its wait first. If the set comes earlier the wait still
    // succeeds, because the event stays signalled until a wait consumes it.
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        SetEvent(e);
    });
    EXPECT_EQ(WaitForSingleObject(e, 5000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // the wait reset it
}

TEST(Events, ManualResetStaysSetUntilReset) {
    Handle e(CreateEvent(nullptr, TRUE, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    // The second wait succeeds only if the first left the event set.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
}

TEST(Events, WaitForMultipleAnyAndAll) {
    Handle a(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    Handle b(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    HANDLE both[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), WAIT_TIMEOUT);
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1000), WAIT_OBJECT_0 + 1);
    // b is manual-reset and so still set; a is the one that holds back the wait for both.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
    std::thread([&] { SetEvent(a); }).join();
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 1000), WAIT_OBJECT_0);
}

TEST(Events, NamedEventIsSharedInTheProcess) {
    Handle first(CreateEvent(nullptr, FALSE, FALSE, "yp-test-event"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    Handle second(CreateEvent(nullptr, FALSE, FALSE, "yp-test-event"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    SetEvent(first);
    // The set made through one handle is consumed through the other, which shows that both name
    // one event.
    EXPECT_EQ(WaitForSingleObject(second, 1000), WAIT_OBJECT_0);
}

TEST(Handles, StaleAndForeignHandlesFail) {
    // A raw handle, since the guard would close it once more at the end of the scope.
    HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(e));
    EXPECT_FALSE(CloseHandle(e));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(e));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    Handle mutex(CreateMutex(nullptr, FALSE, nullptr));
    EXPECT_FALSE(SetEvent(mutex));  // not an event
}

TEST(Threads, HandleSignalsAtTheEndWithTheExitCode) {
    Handle go(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    DWORD id = 0;
    // Without captures the lambda converts to a plain function pointer, so the event has to travel
    // through param.
    auto body = [](LPVOID param) -> DWORD {
        WaitForSingleObject(static_cast<HANDLE>(param), INFINITE);
        return 42;
    };
    Handle t(CreateThread(nullptr, 0, body, go.h, 0, &id));
    ASSERT_NE(t.h, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    // The thread is still blocked on go here, so the running code is certain and not a matter of
    // timing.
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 259u);  // STILL_ACTIVE
    EXPECT_EQ(WaitForSingleObject(t, 10), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
}

TEST(CriticalSections, RecursiveForTheOwnerAndClosedToOthers) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    {
        CriticalSectionLock outer(&cs);
        CriticalSectionLock inner(&cs);
        // Starts as the opposite of the expected result, so the check fails if the attempt stores
        // nothing. The attempt needs another thread because the owner itself would get in again.
        bool otherGot = true;
        std::thread([&] {
            otherGot = TryEnterCriticalSection(&cs);
            if (otherGot) LeaveCriticalSection(&cs);
        }).join();
        EXPECT_FALSE(otherGot);
    }
    bool otherGot = false;
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&cs);
        if (otherGot) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(otherGot);
    DeleteCriticalSection(&cs);
}

TEST(Mutexes, OwnedByOneThreadAtATime) {
    Handle m(CreateMutex(nullptr, TRUE, nullptr));
    // Initial ownership is level one and this wait adds level two, hence the two releases further
    // down.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursive for the owner
    constexpr DWORD kNotYet = 0xDEAD;
    // Atomic because it is read while the other thread runs; otherRelease is read only after the
    // join.
    std::atomic<DWORD> otherWait{kNotYet};
    BOOL otherRelease = TRUE;
    std::thread other([&] {
        // A release by a thread that is not the owner must fail and leave both levels in place.
        otherRelease = ReleaseMutex(m);
        otherWait = WaitForSingleObject(m, 5000);
        ReleaseMutex(m);
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(otherWait, kNotYet);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));  // the second level frees it
    other.join();
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(otherWait, WAIT_OBJECT_0);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

// A child process holds the named mutex; the parent sees it as existing
// until the child is killed.
TEST(Mutexes, NamedMutexSeenFromAnotherProcessAndFreedWhenItDies) {
    const char* name = "yp-test-mutex";
    ASSERT_FALSE(IsNamedMutexHeld(name));
    EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, name), nullptr);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The mutex is created after the fork because an flock belongs to the open file
        // description, which a fork would share with the parent.
        HANDLE h = CreateMutex(nullptr, TRUE, name);
        char c = (h && GetLastError() == ERROR_SUCCESS) ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        // The child must not return into the test runner, so it sleeps until it is killed.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    // Blocks until the child has tried to take the mutex. With the parent's write end closed, a
    // child that dies early gives a read of 0 instead of a hang.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(c, 'y');
    EXPECT_TRUE(std::filesystem::exists(RuntimePathForObject(name, ".lock")));

    EXPECT_TRUE(IsNamedMutexHeld(name));
    Handle opened(OpenMutex(SYNCHRONIZE, FALSE, name));
    EXPECT_NE(opened.h, nullptr);
    Handle ours(CreateMutex(nullptr, TRUE, name));
    ASSERT_NE(ours.h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Asking for initial ownership did not win the mutex, as the child still holds the file lock.
    EXPECT_EQ(WaitForSingleObject(ours, 30), WAIT_TIMEOUT);

    ::kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped its descriptors are closed, so the kernel has dropped the lock.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WaitForSingleObject(ours, 5000), WAIT_OBJECT_0);  // now ours
    EXPECT_TRUE(IsNamedMutexHeld(name));
    EXPECT_TRUE(ReleaseMutex(ours));
    // Releasing ends only the thread's ownership; the file lock lasts until the handle is closed.
    // Clearing h keeps the guard from closing it again.
    CloseHandle(opened.h);
    opened.h = nullptr;
    CloseHandle(ours.h);
    ours.h = nullptr;
    EXPECT_FALSE(IsNamedMutexHeld(name));

    // Probe and close: the next creator is first again.
    Handle again(CreateMutex(nullptr, FALSE, name));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

TEST(Mutexes, UnusableNamesFail) {
    // The name becomes part of a lock file name, so a path separator in it is refused.
    EXPECT_EQ(CreateMutex(nullptr, FALSE, "../x"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(IsNamedMutexHeld("a/b"));
}

TEST(Interlocked, CountsFromManyThreads) {
    volatile LONG plain = 0;
    std::atomic<LONG> atomic{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                // Each round adds a net 1 to plain (+1 +1 -1) and 1 to atomic: 4 threads x 5000
                // rounds = 20000.
                InterlockedIncrement(&plain);
                InterlockedIncrement(&atomic);
                InterlockedIncrement(&plain);
                InterlockedDecrement(&plain);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(plain, 20000);
    EXPECT_EQ(atomic.load(), 20000);
    EXPECT_EQ(InterlockedExchange(&plain, 5), 20000);
    EXPECT_EQ(InterlockedCompareExchange(&plain, 9, 4), 5);  // no match: unchanged
    EXPECT_EQ(InterlockedCompareExchange(&plain, 9, 5), 5);
    EXPECT_EQ(plain, 9);
    // Returns the value before the addition, so plain is 12 afterwards.
    EXPECT_EQ(InterlockedExchangeAdd(&plain, 3), 9);
    EXPECT_EQ(InterlockedExchange(&atomic, 1), 20000);
}

}  // namespace
