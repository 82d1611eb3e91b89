#include "batch/DlgAuxProcessPreview.h"

#include "batch/BusyRingUI.h"

#include <cstring>

CDlgAuxProcessPreview::CDlgAuxProcessPreview(LPCTSTR skinFile, HWND owner) : CDuiWindowBase(skinFile), m_hOwner(owner) {
    g_bProcessDialogOpen = 1;
}

CDlgAuxProcessPreview::~CDlgAuxProcessPreview() {
    if (m_pRing) m_pRing->Stop();
    g_bProcessDialogOpen = 0;
}

void CDlgAuxProcessPreview::SetOwnerRect(int left, int top, int right, int bottom) {
    m_rcOwner = RECT{left, top, right, bottom};
}

LPCTSTR CDlgAuxProcessPreview::GetWindowClassName() const { return "UISkinPickerDialog"; }

UINT CDlgAuxProcessPreview::GetClassStyle() const { return CS_DBLCLKS; }

CControlUI* CDlgAuxProcessPreview::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && std::strcmp(pstrClass, "BusyRing") == 0) return new CBusyRingUI;
    return nullptr;
}

std::string CDlgAuxProcessPreview::ProgressText(WPARAM total, LPARAM done) {
    if (static_cast<long long>(done) >= static_cast<long long>(total)) return "导入中，请稍候...";
    return std::to_string(static_cast<long long>(done)) + "/" + std::to_string(static_cast<long long>(total));
}

LRESULT CDlgAuxProcessPreview::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    const LONG style = GetWindowLong(m_hWnd, GWL_STYLE);
    SetWindowLong(m_hWnd, GWL_STYLE, style | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    m_pm.Init(m_hWnd);
    CDialogBuilder builder;
    m_pm.AttachDialog(builder.Create(m_strSkinFile.c_str(), nullptr, this, &m_pm));
    m_pm.AddNotifier(this);
    if (m_nProcessType == kWaitOnly) {
        if (CControlUI* tip = m_pm.FindControl("process_tip")) tip->SetText("请稍候...");
        if (CControlUI* card = m_pm.FindControl("Change_One")) card->SetAttribute("visable", "true");
        // The wait has no way out of its own: the owner closes it when its work is done.
        if (CControlUI* close = m_pm.FindControl("closebtn")) close->SetVisible(false);
    }
    return 0;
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
        // Modes with a worker of their own come with their owners' steps.
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == "closebtn") {
        Close(IDCANCEL);
    }
}
