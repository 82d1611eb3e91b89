/*
 * Tests the pool, the completion queue in its C++ and handle forms, and timer-queue timers with
 * real threads and the real clock. Work items and timer callbacks report through a Counter, whose
 * event is set at the target count. The test waits for that event with a time-out, so a lost item
 * there shows as a failed wait rather than a hang.
 */
#include "platform/win/WinThreadpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What a work item or timer callback touches; shared so that it outlives a
// callback that is late.
struct Counter {
    std::atomic<int> count{0};
    int target = 0;
    HANDLE reached = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ~Counter() { CloseHandle(reached); }
    void Hit() {
        // Each increment yields a distinct value, so exactly one caller sees the target and sets
        // the event; hits past it change only the count.
        if (++count == target) SetEvent(reached);
    }
};

TEST(ThreadPool, RunsEveryItem) {
    auto c = std::make_shared<Counter>();
    c->target = 500;
    for (int i = 0; i < 250; ++i) {
        ASSERT_TRUE(QueueUserWorkItem(
            [](LPVOID p) -> DWORD {
                static_cast<Counter*>(p)->Hit();
                return 0;
            },
            c.get(), WT_EXECUTEDEFAULT));
        ASSERT_TRUE(QueueWorkItem([c] { c->Hit(); }));
    }
    EXPECT_EQ(WaitForSingleObject(c->reached, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(c->count, 500);
    EXPECT_FALSE(QueueUserWorkItem(nullptr, nullptr, 0));
}

TEST(ThreadPool, LongItemsDoNotStarveShortOnes) {
    const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    auto release = std::make_shared<Counter>();
    auto finished = std::make_shared<Counter>();
    finished->target = static_cast<int>(workers + 2);
    // Two more long items than fixed workers: on 8 hardware threads, 10 items that all block until
    // release, so without extra workers the short item below could not start.
    for (unsigned i = 0; i < workers + 2; ++i) {
        ASSERT_TRUE(QueueWorkItem(
            [release, finished] {
                WaitForSingleObject(release->reached, 10000);
                finished->Hit();
            },
            WT_EXECUTELONGFUNCTION));
    }
    auto shortOne = std::make_shared<Counter>();
    shortOne->target = 1;
    ASSERT_TRUE(QueueWorkItem([shortOne] { shortOne->Hit(); }));
    // Half the 10000 ms after which the long items give up by themselves, so that their ending
    // does not free a worker for the short one.
    EXPECT_EQ(WaitForSingleObject(shortOne->reached, 5000), WAIT_OBJECT_0);
    SetEvent(release->reached);
    EXPECT_EQ(WaitForSingleObject(finished->reached, 10000), WAIT_OBJECT_0);
}

TEST(CompletionQueue, HandsOutInOrderAndANullItemEndsTheConsumer) {
    CompletionQueue q;
    std::vector<OVERLAPPED> blocks(300);
    std::vector<ULONG_PTR> keys;
    std::thread consumer([&] {
        CompletionItem item;
        while (q.Get(&item, 5000) && item.overlapped) {
            // The key doubles as the index into blocks, so item 3 must carry &blocks[3] and 6
            // bytes.
            EXPECT_EQ(item.overlapped, &blocks[item.key]);
            EXPECT_EQ(item.bytes, item.key * 2);
            keys.push_back(item.key);
        }
    });
    for (ULONG_PTR i = 0; i < blocks.size(); ++i) q.Post(i, &blocks[i], static_cast<DWORD>(i * 2));
    // The null overlapped ends the consumer's loop; queued last, it arrives after all 300 real
    // items.
    q.Post(0, nullptr, 0);
    consumer.join();
    ASSERT_EQ(keys.size(), blocks.size());
    for (ULONG_PTR i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], i);
}

TEST(CompletionQueue, TimesOutAndStopWakesEveryConsumerAfterTheLastItem) {
    CompletionQueue q;
    CompletionItem item;
    EXPECT_FALSE(q.Get(&item, 10));
    std::atomic<int> ended{0};
    std::vector<std::thread> consumers;
    for (int i = 0; i < 3; ++i) {
        consumers.emplace_back([&] {
            CompletionItem it;
            while (q.Get(&it, INFINITE)) {}
            ++ended;
        });
    }
    // One consumer takes this item; its null overlapped is not looked at here, so the three loops
    // end only through Stop().
    q.Post(1, nullptr, 0);
    q.Stop();
    for (auto& t : consumers) t.join();
    EXPECT_EQ(ended, 3);
    // INFINITE returns at once here because the queue is stopped and empty.
    EXPECT_FALSE(q.Get(&item, INFINITE));
}

TEST(CompletionPort, Win32Form) {
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    ASSERT_NE(port, nullptr);
    OVERLAPPED ov;
    ASSERT_TRUE(PostQueuedCompletionStatus(port, 7, 11, &ov));
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* got = nullptr;
    ASSERT_TRUE(GetQueuedCompletionStatus(port, &bytes, &key, &got, 1000));
    EXPECT_EQ(bytes, 7u);
    EXPECT_EQ(key, 11u);
    EXPECT_EQ(got, &ov);
    EXPECT_FALSE(GetQueuedCompletionStatus(port, &bytes, &key, &got, 10));
    EXPECT_EQ(GetLastError(), WAIT_TIMEOUT);
    EXPECT_EQ(got, nullptr);

    // Closing the port releases a consumer blocked on it.
    std::thread consumer([&] {
        OVERLAPPED* o = nullptr;
        EXPECT_FALSE(GetQueuedCompletionStatus(port, nullptr, nullptr, &o, INFINITE));
    });
    // Gives the consumer time to block. If it is slower, its call fails on the closed handle, so
    // the expectation holds either way.
    std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(CloseHandle(port));
    consumer.join();
    EXPECT_FALSE(PostQueuedCompletionStatus(port, 0, 0, nullptr));
}

TEST(TimerQueue, PeriodicUntilDeletedAndOnceWithoutPeriod) {
    auto periodic = std::make_shared<Counter>();
    periodic->target = 3;
    auto callback = [](PVOID p, BOOLEAN) { static_cast<Counter*>(p)->Hit(); };
    HANDLE timer = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, nullptr, callback, periodic.get(), 1, 10, 0));
    EXPECT_EQ(WaitForSingleObject(periodic->reached, 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE));  // waits for a running one
    const int after = periodic->count;
    // Four periods of 10 ms: a timer still alive would raise the count.
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(periodic->count, after);

    auto once = std::make_shared<Counter>();
    once->target = 1;
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, nullptr, callback, once.get(), 5, 0, 0));
    EXPECT_EQ(WaitForSingleObject(once->reached, 5000), WAIT_OBJECT_0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(once->count, 1);
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // With no run in progress, Delete signals the event itself instead of leaving it to Run.
    ASSERT_TRUE(DeleteTimerQueueTimer(nullptr, timer, done));
    EXPECT_EQ(WaitForSingleObject(done, 1000), WAIT_OBJECT_0);
    CloseHandle(done);
    EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, timer, nullptr));
}

}  // namespace
