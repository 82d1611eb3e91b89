/*
 * Start registers a relay handle before it splits the items, since the groups need that handle to
 * post to. OnMessage turns their messages into the two callbacks and marks records done, which is
 * what IsRunning reads and WaitAndFree waits for.
 */
#include "batch/BatchGroupRun.h"

#include "core/QueueWork.h"
#include "platform/dui/UIWaits.h"

#include <algorithm>

namespace {

constexpr DWORD kWaitStepMs = 10;

}  // namespace

BatchGroupRun::~BatchGroupRun() { WaitAndFree(); }

bool BatchGroupRun::Start(std::vector<void*> items, BatchItemCallback callback, uint8_t groups, ItemDone itemDone,
                          AllDone allDone) {
    // m_bStarted is never cleared, so an object serves one run and a second call changes nothing.
    if (m_bStarted) return false;
    m_bStarted = true;
    m_itemDone = std::move(itemDone);
    m_allDone = std::move(allDone);
    m_hRelay = ::RegisterWindowHandle([this](HWND, UINT msg, WPARAM wParam, LPARAM) { return OnMessage(msg, wParam); });
    SplitBatchIntoWorkItems(&m_records, std::move(items), m_hRelay, WM_BATCH_ITEM_DONE, WM_BATCH_GROUP_DONE, callback,
                            groups);
    if (m_records.empty() && !m_bAllDone) {
        // Nothing queued and nothing will report.
        m_bAllDone = true;
        if (m_allDone) ::PostMessage(m_hRelay, WM_BATCH_GROUP_DONE, 0, -1);
        return false;
    }
    return IsRunning();
}

LRESULT BatchGroupRun::OnMessage(UINT msg, WPARAM wParam) {
    if (msg == WM_BATCH_ITEM_DONE) {
        if (m_itemDone) m_itemDone(reinterpret_cast<void*>(wParam));
    } else if (msg == WM_BATCH_GROUP_DONE) {
        if (MarkBatchGroupDone(m_records, wParam) && m_allDone) {
            // Emptying the member before the call keeps a further group message from running the
            // callback twice.
            AllDone done = std::move(m_allDone);
            m_allDone = nullptr;
            done();
        }
    }
    return 0;
}

bool BatchGroupRun::IsRunning() const {
    return std::any_of(m_records.begin(), m_records.end(), [](const BatchWorkRecord* r) { return r->nDone != 1; });
}

void BatchGroupRun::WaitAndFree() {
    // Cleared before the wait: messages arriving during it still mark groups done but no longer
    // reach the window.
    m_itemDone = nullptr;
    m_allDone = nullptr;
    while (IsRunning()) DuiWaitKeepingPaint(kWaitStepMs);
    FreeBatchRecords(m_records);
    if (m_hRelay) {
        ::UnregisterWindowHandle(m_hRelay);
        m_hRelay = nullptr;
    }
}
