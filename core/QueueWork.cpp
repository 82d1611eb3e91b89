/*
 * Works through one record's items in sequence on a pool thread, so the posted messages keep the
 * item order.
 */
#include "core/QueueWork.h"

#include "platform/win/WinThreadpool.h"

namespace {

DWORD RunBatchRecord(LPVOID context) {
    auto* record = static_cast<BatchWorkRecord*>(context);
    if (record->pItems) {
        for (void* item : *record->pItems) {
            if (record->pfnCallback) record->pfnCallback(item);
            PostMessage(record->hOwner, record->uItemMsg, reinterpret_cast<WPARAM>(item), 0);
        }
    }
    // Nothing touches the record after this post, because the owner may free it once the message
    // arrives.
    PostMessage(record->hOwner, record->uDoneMsg, reinterpret_cast<WPARAM>(record), 0);
    return 0;
}

}  // namespace

BOOL QueueWork(BatchWorkRecord* record) {
    if (!record) return 1;
    return QueueUserWorkItem(RunBatchRecord, record, WT_EXECUTELONGFUNCTION);
}
