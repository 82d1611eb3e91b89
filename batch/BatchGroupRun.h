#pragma once
// A run of per-file work items in thread-pool groups for a window. The
// groups report to a message handle of the run itself, which hands each
// finished item and the end to the window; the records stay alive until
// every group reported, whatever closes or deletes the window meanwhile.
#include "core/BatchSplit.h"

#include <functional>
#include <vector>

class BatchGroupRun {
public:
    using ItemDone = std::function<void(void* item)>;
    using AllDone = std::function<void()>;

    BatchGroupRun() = default;
    BatchGroupRun(const BatchGroupRun&) = delete;
    BatchGroupRun& operator=(const BatchGroupRun&) = delete;
    // Waits for the groups (the messages keep flowing), then frees them.
    ~BatchGroupRun();

    // Queues the items in groups groups (user-interface thread). itemDone
    // runs per finished item, allDone once every group reported (also when
    // nothing could be queued). False when nothing was queued.
    bool Start(std::vector<void*> items, BatchItemCallback callback, uint8_t groups, ItemDone itemDone,
               AllDone allDone);
    // A group that has not reported yet.
    bool IsRunning() const;
    bool HasStarted() const { return m_bStarted; }
    int GroupCount() const { return static_cast<int>(m_records.size()); }
    // Drops the callbacks, waits (keeping the windows alive) until every
    // group reported, then frees the records.
    void WaitAndFree();

private:
    LRESULT OnMessage(UINT msg, WPARAM wParam);

    BatchRecordList m_records;
    HWND m_hRelay = nullptr;
    ItemDone m_itemDone;
    AllDone m_allDone;
    bool m_bStarted = false;
    bool m_bAllDone = false;
};
