/*
 * Drives an email edit box with placeholder text and an OK button, and supplies support address
 * text and a background survey post. Attach must find the edit before the other field methods have
 * any effect; Handle then turns the edit's notifications into button state, text and colour
 * changes.
 */
#include "online/ui/EmailField.h"

#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "core/ServiceRequest.h"
#include "core/ui/DuiWindowBase.h"
#include "core/ui/TranslateText.h"
#include "online/SurveyPost.h"
#include "platform/win/WinThreadpool.h"

bool CEmailField::Attach(CPaintManagerUI& pm, LPCTSTR editName, LPCTSTR okName) {
    m_pEdit = FindSkinControl(pm, editName);
    m_pOk = FindSkinControl(pm, okName);
    // The OK button is optional: a missing one doesn't fail Attach, because EnableOk checks for
    // null.
    return m_pEdit != nullptr;
}

std::string CEmailField::Placeholder() { return TranslateText("请输入邮箱地址"); }

void CEmailField::ShowPlaceholder() {
    if (!m_pEdit) return;
    // The placeholder is stored as the edit's real text, so Text() returns it until it is
    // replaced.
    m_pEdit->SetText(Placeholder().c_str());
    static_cast<CLabelUI*>(m_pEdit->GetInterface("Label"))->SetTextColor(kEmailPlaceholderColor);
}

void CEmailField::Fill(const std::string& stored) {
    ShowPlaceholder();
    if (!m_pEdit || stored.empty()) return;
    m_pEdit->SetText(stored.c_str());
    static_cast<CLabelUI*>(m_pEdit->GetInterface("Label"))->SetTextColor(kEmailTextColor);
    EnableOk(true);
}

std::string CEmailField::Text() const { return m_pEdit ? std::string(m_pEdit->GetText()) : std::string(); }

void CEmailField::EnableOk(bool enable) {
    if (m_pOk) m_pOk->SetEnabled(enable);
}

bool CEmailField::Handle(const TNotifyUI& msg) {
    if (!m_pEdit || msg.pSender != m_pEdit) return false;
    auto* label = static_cast<CLabelUI*>(m_pEdit->GetInterface("Label"));
    if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
        EnableOk(IsValidEmailAddress(Text()));
    } else if (msg.sType == DUI_MSGTYPE_SETFOCUS) {
        // Only an exact placeholder match is cleared, so an address already entered survives
        // refocusing.
        if (Text() == Placeholder()) m_pEdit->SetText("");
        label->SetTextColor(kEmailTextColor);
    } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS) {
        // Text that fails validation is discarded on leaving the field, not kept for correction.
        if (!IsValidEmailAddress(Text())) ShowPlaceholder();
    } else {
        return false;
    }
    return true;
}

std::string SupportLineText(const std::string& address) { return TranslateText("我们的邮箱：") + address; }

std::string EditionSupportAddress() {
    return g_bInternationalEdition ? InstallSetting("SupportMail", "support@yelkplimb.invalid")
                                   : InstallSetting("ServiceMail", "service@yelkplimb.invalid");
}

void StartSurveyPost(HWND window, UINT message, int part) {
    // The worker holds only the window's handle: a closed window gets nothing.
    QueueWorkItem([window, message, part] {
        const bool ok = UpdateTrainningEMail(part);
        ::PostMessage(window, message, ok ? 1 : 0, 0);
    });
}
