/*
 * Once its window exists, the notice starts its worker with a null work function; the close button
 * can end it earlier with IDCANCEL, and the destructor stops the worker in either case.
 */
#include "batch/DlgChangeOneModal.h"

#include "core/Globals.h"

namespace {

constexpr DWORD kOpeningWaitMs = 200;

}  // namespace

CDlgChangeOneModal::CDlgChangeOneModal(LPCTSTR skinFile, IAuxProcessOwner* owner)
    : CAuxDialogBase(skinFile), m_pOwner(owner) {
    DuiWaitKeepingPaint(kOpeningWaitMs);
}

CDlgChangeOneModal::~CDlgChangeOneModal() { StopWorker(); }

void CDlgChangeOneModal::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        m_worker->Start(m_hWnd, nullptr, false);
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == "closebtn") {
        Close(IDCANCEL);
    }
}
