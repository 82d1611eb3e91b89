/*
 * Offers the support page, a mail to the support address and, where it is visible, a form that
 * stores and posts the user's own address. OnCreate settles the layout and size, and window init
 * then connects the address field. Notifications go to that field first and to ClickEvent only if
 * it does not claim them. The OK button starts the post on another thread, and until
 * WM_HELP_EMAIL_POSTED returns, m_bSending blocks the click handling, the close button's included.
 */
#include "online/ui/HelpDlg.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ServiceRequest.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/BrowserOpen.h"
#include "core/ui/DialogBuilderCallbackEx.h"
#include "core/ui/DuiWindowBase.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "online/SurveyPost.h"
#include "online/ui/OnlineWindowText.h"
#include "platform/win/WinProcess.h"

#include <strings.h>

namespace {

constexpr UINT WM_HELP_EMAIL_POSTED = WM_USER + 0x732;

}  // namespace

CDuiString CHelpDlg::GetSkinFolder() { return StartupSkinFolder(); }

CControlUI* CHelpDlg::CreateControl(LPCTSTR pstrClass) {
    if (strcasecmp(pstrClass, "AnimLayout") == 0) return new CAnimLayoutUI;
    return CreateCoreControl(pstrClass);
}

LRESULT CHelpDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The base class goes first because it builds the controls looked up below.
    const LRESULT result = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    CPublicData::ApplyDeviceUiLimits("MainHelp.xml", m_PaintManager, g_vecDeviceUILimits);
    CControlUI* emailPart = m_PaintManager.FindControl("verEmailInput");
    if (CControlUI* support = m_PaintManager.FindControl("edtSupportEMail"))
        support->SetText(SupportLineText(EditionSupportAddress()).c_str());
    if (g_bInternationalEdition && emailPart) emailPart->SetVisible(true);
    // Tested after the device limits and the edition have been applied, since either can decide
    // whether the part is visible. Without it the window loses 220 of its height: 600 would become
    // 380.
    if (!emailPart || !emailPart->IsVisible()) {
        const SIZE initial = m_PaintManager.GetInitSize();
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, initial.cx, initial.cy - kEmailPartHeight,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return result;
}

void CHelpDlg::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        m_pGetInstructions = FindSkinControl(m_PaintManager, "conBtnGetInstructions");
        m_pContactTechnician = FindSkinControl(m_PaintManager, "conBtnContactATechnician");
        m_pEmail = FindSkinControl(m_PaintManager, "edtEMail");
        m_pOk = FindSkinControl(m_PaintManager, "btnOk");
        m_pClose = FindSkinControl(m_PaintManager, "closebtn");
        m_field.Attach(m_PaintManager, "edtEMail", "btnOk");
        m_field.Fill(g_strTrainningEMail);
        return;
    }
    if (m_field.Handle(msg)) return;
    if (msg.sType == DUI_MSGTYPE_CLICK) ClickEvent(msg);
}

void CHelpDlg::ClickEvent(TNotifyUI& msg) {
    if (m_bSending || !msg.pSender) return;
    const std::string name = msg.pSender->GetName();
    if (name == "btnOk") {
        g_strTrainningEMail = m_field.Text();
        // Saved before the post, so the address is kept even if sending fails.
        g_ConctrlIni.WriteIniString("SettingInfo", "TrainningEMail", g_strTrainningEMail);
        m_bSending = true;
        m_field.EnableOk(false);
        StartSurveyPost(m_hWnd, WM_HELP_EMAIL_POSTED, kSurveyPartHelp);
    } else if (name == "closebtn") {
        Close(1);
    } else if (name == "conBtnContactATechnician") {
        const std::string address = EditionSupportAddress();
        if (!ShellExecuteOpen("mailto:" + address)) {
            // Read at once, before the message box can overwrite the thread's last error; the log
            // line then uses the saved value.
            const int err = static_cast<int>(GetLastError());
            ShowMessageDialog(m_hWnd, TranslateText("请发送邮件至：") + address);
            g_LogWriter.Error("[%s--%d] open e-mail failed. err = %d", "CHelpDlg::ClickEvent", __LINE__, err);
        }
    } else if (name == "conBtnGetInstructions") {
        OpenInBrowser(m_hWnd, SupportPageAddress(0));
    }
}

LRESULT CHelpDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (uMsg != WM_HELP_EMAIL_POSTED) {
        bHandled = FALSE;
        return 0;
    }
    bHandled = TRUE;
    // Unlocked whatever the answer, so after a failed post the dialog can be used again.
    m_bSending = false;
    m_field.EnableOk(true);
    if (wParam == 1)
        Close(1);
    else
        ShowMessageDialog(nullptr, kNetworkErrorText);
    return 0;
}

// The dialog lives on the stack, which works because ShowModal returns only when the window has
// closed. If creation fails, nothing is shown.
void ShowHelpDialog(HWND owner) {
    CHelpDlg dialog;
    if (!dialog.Create(owner, "Help Dialog", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE)) return;
    dialog.CenterWindow();
    dialog.ShowModal();
}
