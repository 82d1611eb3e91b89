/*
 * Stores the user's e-mail address and posts it with the survey answer, or closes without sending
 * it. Notifications go to the address field first, and what it does not claim is checked for
 * clicks. The OK button saves the address, locks the controls and starts the post on another
 * thread. Its answer comes back as WM_EMAIL_POSTED and either closes the window or unlocks it for
 * another try. In between, m_bSending makes clicks do nothing.
 */
#include "online/ui/EmailInput.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/DialogBuilderCallbackEx.h"
#include "core/ui/DuiWindowBase.h"
#include "core/ui/MsgDialog.h"
#include "online/SurveyPost.h"
#include "online/ui/OnlineWindowText.h"

#include <strings.h>

namespace {

// The post's answer (wParam 1 accepted).
constexpr UINT WM_EMAIL_POSTED = WM_USER + 0x731;

}  // namespace

CDuiString CEmailInput::GetSkinFolder() { return StartupSkinFolder(); }

CControlUI* CEmailInput::CreateControl(LPCTSTR pstrClass) {
    if (strcasecmp(pstrClass, "AnimLayout") == 0) return new CAnimLayoutUI;
    return CreateCoreControl(pstrClass);
}

void CEmailInput::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (m_field.Handle(msg)) return;
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) OnClick(msg.pSender->GetName());
}

void CEmailInput::OnWindowInit() {
    // Attach has to come before Fill, since it looks up the controls that Fill writes to.
    m_field.Attach(m_PaintManager, "edtEmail", "btnOk");
    if (CControlUI* support = FindSkinControl(m_PaintManager, "edtSupportEMail"))
        support->SetText(SupportLineText(EditionSupportAddress()).c_str());
    m_field.Fill(g_strTrainningEMail);
    // The step asks for the address: typing goes to its field at once.
    if (CControlUI* edit = m_PaintManager.FindControl("edtEmail")) edit->SetFocus();
    if (CControlUI* panel = FindSkinControl(m_PaintManager, "AnimLayoutBk"))
        if (auto* anim = static_cast<CAnimLayoutUI*>(panel->GetInterface("AnimLayout"))) anim->StartEffect(1);
}

void CEmailInput::SetBusy(bool busy) {
    m_bSending = busy;
    for (LPCTSTR name : {"btnOk", "btnIgnore", "btnBack", "btnBack1", "edtEmail"})
        if (CControlUI* c = m_PaintManager.FindControl(name)) c->SetEnabled(!busy);
}

void CEmailInput::OnClick(const std::string& name) {
    if (m_bSending) return;
    if (name == "btnOk") {
        g_strTrainningEMail = m_field.Text();
        g_ConctrlIni.WriteIniString("SettingInfo", "TrainningEMail", g_strTrainningEMail);
        // Locked before the post starts, so a second click cannot start another one.
        SetBusy(true);
        StartSurveyPost(m_hWnd, WM_EMAIL_POSTED, kSurveyPartEmailPopup);
    } else if (name == "btnIgnore") {
        // Skipping leaves the stored address as it was and only writes this flag.
        g_ConctrlIni.WriteIniInt("SettingInfo", "UpdateTrainning", 1);
        Close(kEmailSkipped);
    } else if (name == "btnBack" || name == "btnBack1") {
        Close(kEmailBack);
    }
}

LRESULT CEmailInput::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (uMsg == WM_EMAIL_POSTED) {
        bHandled = TRUE;
        // Unlocked for both answers, so after a failure the user can retry, skip or go back.
        SetBusy(false);
        if (wParam == 1) {
            Close(kEmailSent);
        } else {
            ShowMessageDialog(nullptr, kNetworkErrorText);
            m_field.EnableOk(true);
        }
        return 0;
    }
    bHandled = FALSE;
    return 0;
}
