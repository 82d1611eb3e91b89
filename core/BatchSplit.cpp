/*
 * Turns a list of items into groups, wraps each group in a record and queues the records as work.
 * The owner window receives the done messages and passes them to MarkBatchGroupDone, which tells
 * when the whole batch has ended; FreeBatchRecords comes after that. The record list is the shared
 * state: it must be empty at the start and keep its records until the last group has reported.
 */
#include "core/BatchSplit.h"

#include "core/LogWriter.h"

#include <algorithm>
#include <new>

int SplitRoundRobin(const std::vector<void*>& items, std::vector<std::vector<void*>>& groups, uint8_t n) {
    groups.clear();
    if (n == 0) return 0;
    // Ten items with n = 3 put item 3 into group 3 % 3 = 0. With n at or above the item count the
    // modulo would leave empty groups or gain nothing, so each item gets a group of its own.
    if (n < items.size()) {
        groups.resize(n);
        for (std::size_t i = 0; i < items.size(); ++i) groups[i % n].push_back(items[i]);
    } else {
        for (void* item : items) groups.push_back({item});
    }
    return static_cast<int>(groups.size());
}

int SplitBatchIntoWorkItems(BatchRecordList* recordList, std::vector<void*> items, HWND owner, UINT itemMsg,
                            UINT doneMsg, BatchItemCallback callback, uint8_t n) {
    if (!recordList || !recordList->empty()) return 1;
    const std::size_t first = recordList->size();
    try {
        std::vector<std::vector<void*>> groups;
        if (SplitRoundRobin(items, groups, n) == 0) return 1;
        for (auto& group : groups) {
            auto* record = new BatchWorkRecord{};
            record->hOwner = owner;
            record->uItemMsg = itemMsg;
            record->uDoneMsg = doneMsg;
            record->pfnCallback = callback;
            try {
                record->pItems = new std::vector<void*>(group);
                // The list takes over the record here. If this or the vector's allocation throws,
                // the record is not listed yet, so the handler below must free it itself.
                recordList->push_back(record);
            } catch (...) {
                delete record->pItems;
                delete record;
                throw;
            }
        }
        // Queuing starts only once the list is complete. Otherwise a quick group could report
        // while later records were missing, and the batch would look finished too early.
        for (std::size_t i = first; i < recordList->size(); ++i) {
            BatchWorkRecord* record = (*recordList)[i];
            if (!QueueWork(record)) {
                // Never runs: count it as reported so the batch can end.
                LOG_ERROR("QueueWork failed for group %zu", i);
                // The flag is set before the message goes out, because its wParam of 0 names no
                // record and the owner merely checks the flags again.
                record->nDone = 1;
                PostMessage(owner, doneMsg, 0, -1);
            }
        }
    } catch (...) {
        LOG_ERROR("split into work items failed");
        // Records listed but never queued will not report: count them done.
        for (std::size_t i = first; i < recordList->size(); ++i) (*recordList)[i]->nDone = 1;
        PostMessage(owner, doneMsg, 0, -1);
        return 1;
    }
    return 0;
}

bool MarkBatchGroupDone(BatchRecordList& recordList, WPARAM wParam) {
    if (wParam != 0) {
        // The pointer is compared with the listed ones and not followed, so a message naming a
        // record that is no longer listed changes nothing.
        auto* record = reinterpret_cast<BatchWorkRecord*>(wParam);
        for (BatchWorkRecord* r : recordList)
            if (r == record) r->nDone = 1;
    }
    // An empty list counts as complete.
    return std::all_of(recordList.begin(), recordList.end(), [](const BatchWorkRecord* r) { return r->nDone == 1; });
}

void FreeBatchRecords(BatchRecordList& recordList) {
    for (BatchWorkRecord* r : recordList) {
        delete r->pItems;
        delete r;
    }
    recordList.clear();
}
