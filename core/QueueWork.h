#pragma once
// The batch work queue: one record = one thread-pool work item that runs a
// callback over its items and reports each item and the end by posted
// messages to the owner window.
#include "platform/win/WinMessages.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <vector>

// Batch messages to the owner window.
inline constexpr UINT WM_BATCH_PROGRESS = 1329;    // wParam done, lParam total
inline constexpr UINT WM_BATCH_ITEM_DONE = 1383;   // wParam the item, lParam 0
inline constexpr UINT WM_BATCH_GROUP_DONE = 1384;  // wParam the record (0 on failure), lParam 0 (-1)

// Per-item callback; its result is ignored by the queue.
using BatchItemCallback = int (*)(void* item);

// One group of a batch (also known as CPublicData::__mission_data). The
// record and its item vector belong to the owner window, which keeps them
// until the done message for the record has arrived.
struct BatchWorkRecord {
    HWND hOwner = nullptr;
    UINT uItemMsg = 0;
    UINT uDoneMsg = 0;
    std::vector<void*>* pItems = nullptr;
    BatchItemCallback pfnCallback = nullptr;
    int32_t nDone = 0;  // set to 1 by the owner when the done message arrives
};

// Queues the record as a long-running thread-pool work item: for each item
// in order the callback, then the item message (wParam the item); after the
// last the done message (wParam the record). Non-zero when queued; 1
// without queueing for a null record.
BOOL QueueWork(BatchWorkRecord* record);
