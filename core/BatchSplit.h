#pragma once
// Splitting a window's per-file items into thread-pool groups, and the owner
// window's side of the group-done messages.
#include "core/QueueWork.h"

#include <cstdint>
#include <vector>

using BatchRecordList = std::vector<BatchWorkRecord*>;

// Item i goes to group i mod n (n < item count); otherwise one group per
// item. The output is emptied first. Returns the number of groups.
int SplitRoundRobin(const std::vector<void*>& items, std::vector<std::vector<void*>>& groups, uint8_t n);

// Appends one record per group to recordList and queues each (QueueWork).
// 0 when every group was queued; 1 when nothing was queued (recordList not
// empty, no items, n 0). A failure while splitting or queuing posts doneMsg
// with wParam 0 and lParam -1 and returns 1. A record the pool refused to
// queue gets its done flag set at once and a failure message, so the batch
// still completes.
int SplitBatchIntoWorkItems(BatchRecordList* recordList, std::vector<void*> items, HWND owner, UINT itemMsg,
                            UINT doneMsg, BatchItemCallback callback, uint8_t n);

// The owner's handling of doneMsg: marks the record named by wParam (0: the
// failure form) and returns true when every listed record is done.
bool MarkBatchGroupDone(BatchRecordList& recordList, WPARAM wParam);
// Frees the records and their item vectors (only after every group has
// reported) and empties the list.
void FreeBatchRecords(BatchRecordList& recordList);
