/*
 * Runs the purchase survey at start-up. RunPurchaseSurveyIfDue decides whether it is due, Notify
 * passes the window's events on, and a timer slides the panel into place. A chosen channel is
 * stored at once; the next button then opens the e-mail step, whose close code decides whether the
 * survey ends or stays open.
 */
#include "online/ui/PurchaseChannel.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/DialogBuilderCallbackEx.h"
#include "core/ui/DuiWindowBase.h"
#include "online/SurveyPost.h"
#include "online/ui/EmailInput.h"

#include <strings.h>

CDuiString CPurchaseChannel::GetSkinFolder() { return StartupSkinFolder(); }

CControlUI* CPurchaseChannel::CreateControl(LPCTSTR pstrClass) {
    if (strcasecmp(pstrClass, "AnimLayout") == 0) return new CAnimLayoutUI;
    return CreateCoreControl(pstrClass);
}

void CPurchaseChannel::Notify(TNotifyUI& msg) {
    const std::string name = msg.pSender ? std::string(msg.pSender->GetName()) : std::string();
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
        OnSelectChanged(name);
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == "btnNext") {
            OnNext();
        } else if (name == "btnIgnore") {
            // Declined: not asked again, nothing sent.
            g_ConctrlIni.WriteIniInt("SettingInfo", "UpdateTrainning", 1);
            Close(1);
        }
    }
}

void CPurchaseChannel::OnWindowInit() {
    m_pNext = FindSkinControl(m_PaintManager, "btnNext");
    m_pIgnore = FindSkinControl(m_PaintManager, "btnIgnore");
    m_pAnimLayoutBk = FindSkinControl(m_PaintManager, "AnimLayoutBk");
    m_pDetail = FindSkinControl(m_PaintManager, "verDetail");
    // Stays disabled until OnSelectChanged has a channel.
    if (m_pNext) m_pNext->SetEnabled(false);
    ::SetTimer(m_hWnd, kSlideTimer, 10, nullptr);
    if (m_pDetail) m_pDetail->SetVisible(true);
}

// An unknown name leaves m_nChannel as it was: before the first choice it is 0 and nothing is
// stored, afterwards the same channel is stored again.
void CPurchaseChannel::OnSelectChanged(const std::string& name) {
    if (name == "channel_market")
        m_nChannel = 1;
    else if (name == "channel_crowd")
        m_nChannel = 2;
    else if (name == "channel_yelk")
        m_nChannel = 3;
    else if (name == "channel_other")
        m_nChannel = 4;
    if (m_nChannel == 0) return;
    if (m_pNext) m_pNext->SetEnabled(true);
    g_nPurchaseChannel = m_nChannel;
    g_ConctrlIni.WriteIniInt("SettingInfo", "PurchaseChannel", m_nChannel);
}

void CPurchaseChannel::OnNext() {
    CEmailInput popup;
    if (!popup.Create(m_hWnd, "Purchase Channel", UI_WNDSTYLE_DIALOG, 0)) return;
    popup.CenterWindow();
    // Going back returns to the survey, where another channel can be picked; other results end it.
    if (popup.ShowModal() != kEmailBack) Close(1);
}

// Each timer tick takes 10 off the top padding. From 35 it goes to 25, 15 and 5; the next step
// would be -5, so the timer stops and the panel rests at 5.
void CPurchaseChannel::OnSlide() {
    if (!m_pAnimLayoutBk) {
        ::KillTimer(m_hWnd, kSlideTimer);
        return;
    }
    RECT padding = m_pAnimLayoutBk->GetPadding();
    const int top = static_cast<int>(padding.top) - 10;
    if (top <= 0) {
        ::KillTimer(m_hWnd, kSlideTimer);
        return;
    }
    padding.top = top;
    m_pAnimLayoutBk->SetPadding(padding);
}

LRESULT CPurchaseChannel::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (uMsg == WM_TIMER && wParam == kSlideTimer) {
        bHandled = TRUE;
        OnSlide();
        return 0;
    }
    // Other messages and timers are left to the default handling.
    bHandled = FALSE;
    return 0;
}

bool RunPurchaseSurveyIfDue() {
    if (!g_bInternationalEdition || SurveyAnswerState() != 0) return false;
    CPurchaseChannel survey;
    // A window that cannot be created counts as not shown.
    if (!survey.Create(nullptr, "", UI_WNDSTYLE_FRAME, 0)) return false;
    survey.CenterWindow();
    survey.ShowModal();
    return true;
}
