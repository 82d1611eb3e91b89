/*
 * Takes the dialog from window init to its close. Window init looks up the ring and, when the
 * mode's rule asks for a worker and an owner was given, starts the owner's operation on it.
 * Progress messages rewrite the tip text on the window's thread. WM_CLOSE stops the ring, and the
 * destructor waits for the worker first.
 */
#include "batch/DlgAuxProcessPreview.h"

#include "batch/BusyRingUI.h"

CDlgAuxProcessPreview::CDlgAuxProcessPreview(LPCTSTR skinFile, HWND owner)
    : CAuxDialogBase(skinFile), m_hOwner(owner) {}

CDlgAuxProcessPreview::CDlgAuxProcessPreview(LPCTSTR skinFile, IAuxProcessOwner& owner)
    : CAuxDialogBase(skinFile), m_pOwner(&owner) {}

CDlgAuxProcessPreview::~CDlgAuxProcessPreview() {
    StopWorker();
    // The ring was found among the window's controls, so it is touched only while that window
    // still exists.
    if (m_pRing && m_hWnd && IsWindow(m_hWnd)) m_pRing->Stop();
}

std::string CDlgAuxProcessPreview::ProgressText(WPARAM total, LPARAM done) {
    // Reaching the total switches to the waiting text: 2 of 5 gives "2/5", while 5 of 5 and 0 of 0
    // both give the text.
    if (static_cast<long long>(done) >= static_cast<long long>(total)) return "导入中，请稍候...";
    return std::to_string(static_cast<long long>(done)) + "/" + std::to_string(static_cast<long long>(total));
}

void CDlgAuxProcessPreview::InitWindow() {
    if (m_nProcessType == kWaitOnly) {
        if (CControlUI* tip = m_pm.FindControl("process_tip")) tip->SetText("请稍候...");
        if (CControlUI* card = m_pm.FindControl("Change_One")) card->SetAttribute("visable", "true");
        // The wait has no way out of its own: the owner closes it when its work is done.
        if (CControlUI* close = m_pm.FindControl("closebtn")) close->SetVisible(false);
    }
}

LRESULT CDlgAuxProcessPreview::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_PAINT:
            if (m_bClosing) return 0;
            break;
        case WM_CLOSE:
            if (m_pRing) m_pRing->Stop();
            m_bClosing = 1;
            break;
        case WM_START_WAIT_RING:
            if (CControlUI* tip = m_pm.FindControl("process_tip")) {
                tip->SetText(ProgressText(wParam, lParam).c_str());
                tip->Invalidate();
            }
            return 0;
        default:
            break;
    }
    return CDuiWindowBase::HandleMessage(uMsg, wParam, lParam);
}

void CDlgAuxProcessPreview::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        CControlUI* ring = m_pm.FindControl("ring");
        m_pRing = ring ? static_cast<CBusyRingUI*>(ring->GetInterface("BusyRing")) : nullptr;
        if (m_pRing && !m_bShowRing) m_pRing->SetVisible(false);
        if (PreviewModeRule(m_nProcessType).bWorker && m_pOwner) {
            // Copied into locals so that the worker does not read the dialog's members from its
            // own thread.
            IAuxProcessOwner* owner = m_pOwner;
            const int mode = m_nProcessType;
            m_worker->Start(
                m_hWnd, [owner, mode] { owner->RunAuxOperation(AuxDialogKind::Preview, mode); }, false);
        }
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == "closebtn") {
        Close(IDCANCEL);
    }
}
