/*
 * Checks the grouping on its own, then whole batches run on the real work queue. Work runs on the
 * workers and notes threads and overlap in globals, while RunBatch plays the owner window: it
 * pumps messages, collects the item reports and marks groups until the batch is complete. The
 * tests then compare what the workers noted with the messages that arrived.
 */
#include "core/BatchSplit.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace {

using yp::testing::PumpMessages;

// The items are numbers dressed as pointers and must not be dereferenced. Adding 1 keeps item 0
// from becoming a null pointer, and Index takes it off again.
void* Item(std::size_t i) { return reinterpret_cast<void*>(i + 1); }
std::size_t Index(void* p) { return reinterpret_cast<std::size_t>(p) - 1; }

std::vector<void*> Items(std::size_t n) {
    std::vector<void*> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(Item(i));
    return v;
}

TEST(BatchSplit, RoundRobinGroups) {
    struct Case {
        std::size_t items;
        uint8_t n;
        std::vector<std::vector<std::size_t>> groups;
    };
    // The cases cover both sides of the switch between the two ways of grouping: 3 items with n =
    // 3 already get one group each, and 4 items with n = 1 stay together.
    const Case cases[] = {
        {10, 3, {{0, 3, 6, 9}, {1, 4, 7}, {2, 5, 8}}},
        {2, 3, {{0}, {1}}},
        {3, 3, {{0}, {1}, {2}}},
        {4, 1, {{0, 1, 2, 3}}},
        {5, 2, {{0, 2, 4}, {1, 3}}},
        {0, 3, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<void*>> groups = {{Item(99)}};  // emptied first
        EXPECT_EQ(SplitRoundRobin(Items(c.items), groups, c.n), static_cast<int>(c.groups.size()));
        ASSERT_EQ(groups.size(), c.groups.size()) << c.items << "/" << int(c.n);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            std::vector<std::size_t> got;
            for (void* p : groups[g]) got.push_back(Index(p));
            EXPECT_EQ(got, c.groups[g]) << c.items << "/" << int(c.n) << " group " << g;
        }
    }
}

std::mutex g_lock;
std::map<std::size_t, std::thread::id> g_threadOf;
std::atomic<int> g_running{0};
std::atomic<int> g_maxRunning{0};

int Work(void* item) {
    const int now = ++g_running;
    int seen = g_maxRunning.load();
    // Raises the maximum without a lock. When another worker changes it first, the failed exchange
    // reloads seen, and the loop ends as soon as the stored value is at least now.
    while (now > seen && !g_maxRunning.compare_exchange_weak(seen, now)) {}
    // The pause keeps items running long enough for groups to overlap, which the check for at
    // least two at once depends on.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        // Several workers insert into the map, and std::map does not allow that without a lock.
        std::lock_guard<std::mutex> lock(g_lock);
        g_threadOf[Index(item)] = std::this_thread::get_id();
    }
    --g_running;
    return 0;
}

struct BatchRun {
    std::vector<MSG> itemMsgs;
    int groupMsgs = 0;
    bool complete = false;
};

BatchRun RunBatch(BatchRecordList& list, HWND hwnd) {
    BatchRun run;
    PumpMessages(
        hwnd,
        [&](const MSG& m) {
            if (m.message == WM_BATCH_ITEM_DONE) run.itemMsgs.push_back(m);
            if (m.message == WM_BATCH_GROUP_DONE) {
                ++run.groupMsgs;
                // Each group message overwrites the flag, and the pump stops once it turns true,
                // so item messages posted before the last group's are already collected.
                run.complete = MarkBatchGroupDone(list, m.wParam);
            }
        },
        [&] { return run.complete; });
    return run;
}

TEST(BatchSplit, GroupsRunInParallelAndReportEveryItem) {
    HWND hwnd = RegisterWindowHandle(nullptr);
    // The globals outlive a single test and Work is used by more than one, so they are reset
    // before the batch starts.
    g_threadOf.clear();
    g_maxRunning = 0;
    BatchRecordList list;
    ASSERT_EQ(SplitBatchIntoWorkItems(&list, Items(10), hwnd, WM_BATCH_ITEM_DONE, WM_BATCH_GROUP_DONE, Work, 3), 0);
    ASSERT_EQ(list.size(), 3u);
    // A second batch while the records are listed is refused.
    EXPECT_EQ(SplitBatchIntoWorkItems(&list, Items(2), hwnd, WM_BATCH_ITEM_DONE, WM_BATCH_GROUP_DONE, Work, 3), 1);
    EXPECT_EQ(list.size(), 3u);

    const BatchRun run = RunBatch(list, hwnd);
    ASSERT_TRUE(run.complete);
    EXPECT_EQ(run.itemMsgs.size(), 10u);
    EXPECT_EQ(run.groupMsgs, 3);
    // Three groups can have at most three items running at once, since a group works through its
    // items one after another.
    EXPECT_LE(g_maxRunning.load(), 3);
    EXPECT_GE(g_maxRunning.load(), 2);
    // Items of one group ran on one thread, in group order.
    for (std::size_t g = 0; g < 3; ++g)
        for (std::size_t i = g + 3; i < 10; i += 3) EXPECT_EQ(g_threadOf[i], g_threadOf[g]);
    // Messages of different groups may interleave, so order is checked within a group only. The
    // item's index modulo 3 gives its group, and the indexes there must rise, as in 0, 3, 6, 9 for
    // group 0.
    std::map<std::size_t, std::size_t> lastOfGroup;
    for (const MSG& m : run.itemMsgs) {
        const std::size_t i = Index(reinterpret_cast<void*>(m.wParam));
        if (lastOfGroup.count(i % 3)) {
            EXPECT_LT(lastOfGroup[i % 3], i);
        }
        lastOfGroup[i % 3] = i;
    }
    FreeBatchRecords(list);
    EXPECT_TRUE(list.empty());
    UnregisterWindowHandle(hwnd);
}

TEST(BatchSplit, FewerItemsThanGroupsAndNoItems) {
    HWND hwnd = RegisterWindowHandle(nullptr);
    BatchRecordList list;
    ASSERT_EQ(SplitBatchIntoWorkItems(&list, Items(2), hwnd, WM_BATCH_ITEM_DONE, WM_BATCH_GROUP_DONE, Work, 3), 0);
    // Two items with n = 3 give two records, not three with an empty one.
    EXPECT_EQ(list.size(), 2u);
    const BatchRun run = RunBatch(list, hwnd);
    EXPECT_TRUE(run.complete);
    EXPECT_EQ(run.groupMsgs, 2);
    FreeBatchRecords(list);

    // The list was emptied above, so the refusal comes from the missing items and not from records
    // still listed.
    EXPECT_EQ(SplitBatchIntoWorkItems(&list, {}, hwnd, WM_BATCH_ITEM_DONE, WM_BATCH_GROUP_DONE, Work, 3), 1);
    EXPECT_TRUE(list.empty());
    MSG msg;
    // Leaves time for a stray message to arrive before the queue is checked: a batch refused at
    // the start must post nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE));
    // The failure form completes an empty list at once.
    EXPECT_TRUE(MarkBatchGroupDone(list, 0));
    UnregisterWindowHandle(hwnd);
}

}  // namespace
