/*
 * Exercises the window handle, queue, send and timer calls with real threads, then checks the
 * packing helpers. Cross-thread cases run a WindowThread, whose GetMessage loop serves one window
 * until WM_CLOSE turns into WM_QUIT. The MainQueue cases use the queue of the thread that runs the
 * tests; it outlives a single case, so the fixture drains it before and after. Values that a
 * window procedure writes on another thread are either atomic or read only after that thread has
 * been joined.
 */
#include "platform/win/WinMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A thread with one window whose procedure is `proc`, pumping GetMessage
// until WM_QUIT; WM_CLOSE ends it.
class WindowThread {
public:
    // The thread starts in the body, not in the initializer list: by then all members hold their
    // initial values, so no later initializer can overwrite what the thread stores in threadId_ or
    // quitCode_.
    explicit WindowThread(WindowProcFunction proc) {
        // Shared, so the promise lives until set_value has returned on the new thread, even if the
        // constructor has already taken the handle and finished.
        auto made = std::make_shared<std::promise<HWND>>();
        auto hwnd = made->get_future();
        thread_ = std::thread([this, proc = std::move(proc), made] {
            // Stored before set_value, which publishes it: once the constructor's get() returns,
            // threadId() can be read without a lock.
            threadId_ = GetCurrentThreadId();
            made->set_value(RegisterWindowHandle([proc](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m == WM_CLOSE) {
                    PostQuitMessage(static_cast<int>(w));
                    return 0;
                }
                return proc ? proc(h, m, w, l) : 0;
            }));
            MSG msg;
            while (GetMessage(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            quitCode_ = static_cast<int>(msg.wParam);
        });
        hwnd_ = hwnd.get();
    }
    ~WindowThread() { Stop(); }

    // Runs the whole shutdown path: WM_CLOSE carries 3 in wParam, the procedure hands it to
    // PostQuitMessage, and the loop stores it in quitCode_. The join makes that plain int readable
    // here. A second call, such as the destructor's after an explicit Stop, finds nothing to join
    // and returns the stored code.
    int Stop() {
        if (thread_.joinable()) {
            PostMessage(hwnd_, WM_CLOSE, 3, 0);
            thread_.join();
        }
        return quitCode_;
    }
    HWND hwnd() const { return hwnd_; }
    DWORD threadId() const { return threadId_; }

private:
    std::thread thread_;
    HWND hwnd_ = nullptr;
    DWORD threadId_ = 0;
    int quitCode_ = -1;
};

// Tests that use the main thread's queue start and end with it empty.
class MainQueue : public ::testing::Test {
protected:
    void SetUp() override { Drain(); }
    void TearDown() override {
        // The hook goes before the drain, so later posts to this queue no longer call into what
        // the finished test installed.
        SetThreadQueueWakeHook(GetCurrentThreadId(), {});
        Drain();
    }
    static int Drain() {
        int n = 0;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ++n;
        return n;
    }
    // Pumps the own queue for about ms, counting WM_TIMER of id.
    static int PumpTimers(UINT_PTR id, std::chrono::milliseconds ms) {
        int n = 0;
        auto end = std::chrono::steady_clock::now() + ms;
        while (std::chrono::steady_clock::now() < end) {
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_TIMER && msg.wParam == id) ++n;
                // Messages that are not counted are dispatched too: a timer with a callback runs
                // it only from here.
                DispatchMessage(&msg);
            }
            std::this_thread::sleep_for(2ms);
        }
        return n;
    }
};

TEST(Messages, CrossThreadPostsKeepOrderAndSendWaitsForTheResult) {
    std::vector<WPARAM> seen;  // written by the window thread only
    std::atomic<bool> sendHandled{false};
    WindowThread w([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
        if (m == WM_USER) seen.push_back(wp);
        if (m == WM_USER + 1) {
            // The delay exposes a SendMessage that returns too early: sendHandled would still be
            // false when it is checked.
            std::this_thread::sleep_for(30ms);
            sendHandled = true;
            return 42;
        }
        return 0;
    });
    for (WPARAM i = 0; i < 200; ++i) ASSERT_TRUE(PostMessage(w.hwnd(), WM_USER, i, 0));
    EXPECT_EQ(SendMessage(w.hwnd(), WM_USER + 1, 0, 0), 42);
    EXPECT_TRUE(sendHandled);
    EXPECT_EQ(w.Stop(), 3);  // WM_CLOSE's code reached WM_QUIT
    ASSERT_EQ(seen.size(), 200u);
    for (WPARAM i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

TEST(Messages, SendBackFromTheTargetWhileTheSenderWaitsDoesNotDeadlock) {
    const DWORD mainThread = GetCurrentThreadId();
    DWORD ranOn = 0;
    HWND own = RegisterWindowHandle([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
        ranOn = GetCurrentThreadId();
        return m == WM_APP ? static_cast<LRESULT>(wp) * 2 : 0;
    });
    WindowThread w([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
        // Sends to the main thread, which is blocked sending to us.
        return m == WM_APP ? SendMessage(own, WM_APP, wp + 1, 0) + 1 : 0;
    });
    // 20 goes to the window thread, which sends 21 back to own. The main thread, still inside this
    // SendMessage, runs own's procedure and returns 42; the window thread adds 1.
    EXPECT_EQ(SendMessage(w.hwnd(), WM_APP, 20, 0), 43);
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_EQ(SendMessage(own, WM_APP, 5, 0), 10);  // same thread: a direct call
    w.Stop();
    UnregisterWindowHandle(own);
}

TEST(Messages, SendToAWindowWhoseThreadEndsReturnsZero) {
    std::atomic<bool> called{false};
    std::promise<HWND> made;
    std::thread t([&] {
        made.set_value(RegisterWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            called = true;
            return 1;
        }));
        // Gives the send below time to be queued while the thread is alive, so its end has to
        // release a waiting sender. A send that comes later meets a dead handle, and the expected
        // result is the same 0.
        std::this_thread::sleep_for(30ms);  // ends without pumping
    });
    HWND hwnd = made.get_future().get();
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
    t.join();
    EXPECT_FALSE(called);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), 0u);
}

TEST_F(MainQueue, PostToADeadHandleFailsAndUnregisterDropsQueuedMessages) {
    HWND hwnd = RegisterWindowHandle(nullptr);
    ASSERT_TRUE(IsWindow(hwnd));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
    ASSERT_TRUE(UnregisterWindowHandle(hwnd));
    EXPECT_EQ(Drain(), 0);

    // Cleared first, so an error left by an earlier call cannot satisfy the check.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
    EXPECT_FALSE(SetTimer(hwnd, 1, 10, nullptr));
    EXPECT_FALSE(UnregisterWindowHandle(hwnd));
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST_F(MainQueue, DestroySendsDestroyMessagesThenForgetsTheHandle) {
    std::vector<UINT> seen;
    int data = 0;
    HWND hwnd = RegisterWindowHandle(
        [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
            seen.push_back(m);
            return 0;
        },
        &data);
    EXPECT_EQ(GetWindowUserData(hwnd), &data);
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), GetCurrentThreadId());
    EXPECT_TRUE(DestroyWindowHandle(hwnd));
    // Comparing the whole vector also shows that registering and unregistering send nothing to the
    // procedure.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(GetWindowUserData(hwnd), nullptr);
}

TEST_F(MainQueue, PeekFiltersAndKeepsWhatItDoesNotRemove) {
    HWND a = RegisterWindowHandle(nullptr);
    HWND b = RegisterWindowHandle(nullptr);
    PostMessage(a, WM_USER + 1, 1, 0);
    PostMessage(b, WM_USER + 2, 2, 0);
    PostMessage(nullptr, WM_APP, 3, 0);  // a thread message
    MSG msg;
    // The filter passes over a's older message, and PM_NOREMOVE leaves b's queued: it turns up
    // again as the last one below.
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 3u);
    // Taking the thread message from behind them has not disturbed the other two: they still come
    // out in posting order.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, a);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, b);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    UnregisterWindowHandle(a);
    UnregisterWindowHandle(b);
}

TEST_F(MainQueue, QuitComesAfterThePostedMessages) {
    PostMessage(nullptr, WM_USER, 0, 0);
    PostQuitMessage(7);
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(MainQueue, WakeHookRunsForPostsSendsAndTimers) {
    auto wakeCount = std::make_shared<std::atomic<int>>(0);  // a late timer wake may outlive the test
    std::atomic<int>& wakes = *wakeCount;
    ASSERT_TRUE(SetThreadQueueWakeHook(GetCurrentThreadId(), [wakeCount] { ++*wakeCount; }));
    const DWORD self = GetCurrentThreadId();
    std::thread([&] { PostThreadMessage(self, WM_APP, 5, 0); }).join();
    // An exact count works because the hook runs on the posting thread, which has been joined.
    EXPECT_EQ(wakes, 1);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP);
    EXPECT_EQ(msg.wParam, 5u);

    // A send from another thread wakes us and is served inside PeekMessage.
    HWND hwnd = RegisterWindowHandle([](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT { return wp + 1; });
    auto answer = std::async(std::launch::async, [&] { return SendMessage(hwnd, WM_USER, 9, 0); });
    while (wakes < 2) std::this_thread::sleep_for(1ms);
    // This peek has to come before answer.get(): the send is served on this thread, so waiting for
    // the answer first would block both threads for good.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // nothing posted
    EXPECT_EQ(answer.get(), 10);

    SetTimer(hwnd, 1, 10, nullptr);
    while (wakes < 3) std::this_thread::sleep_for(1ms);
    KillTimer(hwnd, 1);
    UnregisterWindowHandle(hwnd);
}

TEST_F(MainQueue, TimersRepeatCoalesceAndStopOnKill) {
    int callbacks = 0;
    // TIMERPROC is a plain function pointer, so the callback lambda cannot capture; it reaches the
    // local counter through this static.
    static int* s_callbacks = nullptr;
    s_callbacks = &callbacks;
    HWND hwnd = RegisterWindowHandle(nullptr);
    ASSERT_EQ(SetTimer(hwnd, 5, 10, nullptr), 5u);
    std::this_thread::sleep_for(80ms);  // several periods without pumping
    int pending = 0;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) pending += msg.message == WM_TIMER;
    EXPECT_EQ(pending, 1);  // at most one pending WM_TIMER
    int fired = 0;
    // Stops once three ticks are counted; 200 rounds of 10 ms give a loaded machine about two
    // seconds to get there.
    for (int i = 0; i < 200 && fired < 3; ++i) fired += PumpTimers(5, 10ms);
    EXPECT_GE(fired, 3);
    EXPECT_TRUE(KillTimer(hwnd, 5));
    // 40 ms spans four periods, enough for a timer that is still running to show up.
    EXPECT_EQ(PumpTimers(5, 40ms), 0);
    EXPECT_FALSE(KillTimer(hwnd, 5));

    // A timer callback runs through DispatchMessage; a thread timer gets an id.
    UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++*s_callbacks; });
    ASSERT_NE(id, 0u);
    for (int i = 0; i < 200 && callbacks == 0; ++i) PumpTimers(id, 5ms);
    EXPECT_GE(callbacks, 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
    UnregisterWindowHandle(hwnd);
}

TEST(Messages, PackingHelpers) {
    // -5 is 0xFFFB and 300 is 0x012C, so lp is 0x012CFFFB. The getters cast each half to short;
    // without that, x would read 65531.
    const LPARAM lp = MAKELPARAM(static_cast<WORD>(-5), 300);
    EXPECT_EQ(GET_X_LPARAM(lp), -5);
    EXPECT_EQ(GET_Y_LPARAM(lp), 300);
    EXPECT_EQ(LOWORD(MAKELONG(1, 2)), 1);
    EXPECT_EQ(HIWORD(MAKELONG(1, 2)), 2);
    // -120 is stored as 0xFF88 in the high word and gets its sign back from the cast to short.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA))), -WHEEL_DELTA);
}

}  // namespace
