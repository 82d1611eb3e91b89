#include "core/ui/WaitDialog.h"

CWaitDialog::CWaitDialog(LPCTSTR skinFile) : CDuiWindowBase(skinFile) {}

LPCTSTR CWaitDialog::GetWindowClassName() const { return "WaitDialogUI"; }

void CWaitDialog::SetBackgroundColor(DWORD argb) {
    if (CControlUI* background = FindSkinControl(m_pm, "background")) {
        background->SetBkImage("");
        background->SetBkColor(argb);
        background->Invalidate();
    }
    if (CControlUI* top = FindSkinControl(m_pm, "TopVerLayout")) top->SetBkColor(argb);
}

void CWaitDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == "closebtn") Close(2);
}
