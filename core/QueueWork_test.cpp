/*
 * Sends records through the real thread pool and checks which messages reach the owner window, in
 * what order and with which parameters. The pool thread posts while the test thread pumps, so the
 * test waits for messages and not for the work item itself.
 */
#include "core/QueueWork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Returns each message taken for the window, ending after count messages equal to lastMsg or after
// ten seconds. A done message that never comes therefore shows up as a failed size check and not
// as a hang.
std::vector<MSG> PumpUntil(HWND hwnd, UINT lastMsg, int count) {
    std::vector<MSG> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int seen = 0;
    while (seen < count && std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        if (PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE)) {
            got.push_back(msg);
            if (msg.message == lastMsg) ++seen;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return got;
}

int g_calls = 0;
int CountCall(void*) { return ++g_calls; }

TEST(QueueWork, ItemsInOrderThenTheRecord) {
    HWND hwnd = RegisterWindowHandle(nullptr);
    // The items are plain numbers used as tags. CountCall ignores its argument, so nothing
    // dereferences them.
    std::vector<void*> items = {reinterpret_cast<void*>(11), reinterpret_cast<void*>(22), reinterpret_cast<void*>(33)};
    BatchWorkRecord record;
    record.hOwner = hwnd;
    record.uItemMsg = WM_BATCH_ITEM_DONE;
    record.uDoneMsg = WM_BATCH_GROUP_DONE;
    record.pItems = &items;
    record.pfnCallback = CountCall;
    g_calls = 0;
    ASSERT_NE(QueueWork(&record), 0);
    const std::vector<MSG> got = PumpUntil(hwnd, WM_BATCH_GROUP_DONE, 1);
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].message, WM_BATCH_ITEM_DONE);
        EXPECT_EQ(got[i].wParam, reinterpret_cast<WPARAM>(items[i]));
        EXPECT_EQ(got[i].lParam, 0);
    }
    EXPECT_EQ(got[3].message, WM_BATCH_GROUP_DONE);
    EXPECT_EQ(got[3].wParam, reinterpret_cast<WPARAM>(&record));
    EXPECT_EQ(g_calls, 3);

    // An empty list posts only the done message; a null record is refused.
    std::vector<void*> none;
    record.pItems = &none;
    ASSERT_NE(QueueWork(&record), 0);
    const std::vector<MSG> only = PumpUntil(hwnd, WM_BATCH_GROUP_DONE, 1);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].message, WM_BATCH_GROUP_DONE);
    EXPECT_EQ(QueueWork(nullptr), 1);
    UnregisterWindowHandle(hwnd);
}

}  // namespace
