// The main window's online features: the login-required prompt, the notice
// check with the settings button's red dot, and the problem-report upload.
#include "core/Globals.h"
#include "core/ServiceRequest.h"
#include "main_window/MainWindow.h"
#include "online/MessagePush.h"
#include "online/ui/MsgDialogForceLogin.h"
#include "online/ui/MsgPushWindow.h"
#include "platform/win/WinThreadpool.h"

#include <memory>

void MainWindow::OnForceLogin() { ShowForceLoginPrompt(m_hWnd); }

// The check runs once per start on a worker; what it finds comes back as
// messages, so the windows are made here.
void MainWindow::StartMessagePushCheck() {
    if (GetDeviceFamilyFromSerial(g_strDeviceSN) == 8 && g_bInternationalEdition) return;
    const HWND window = m_hWnd;
    QueueWorkItem([window] { RunMessagePushCheck(window, kNoticeShowWithinMs); });
}

void MainWindow::ShowSettingsRedDot() {
    auto* button = static_cast<CButtonUI*>(m_PaintManager.FindControl("SettingBtn1"));
    if (button) button = static_cast<CButtonUI*>(button->GetInterface("Button"));
    if (!button) return;
    button->SetNormalImage("file='../scanner_setting_red_dot.png'  source='0,0,44,40'");
    button->SetHotImage("file='../scanner_setting_red_dot.png'  source='0,40,44,80'");
    button->SetPushedImage("file='../scanner_setting_red_dot.png'  source='0,80,44,120'");
    button->SetDisabledImage("file='../scanner_setting_red_dot.png'  source='0,120,44,160'");
}

void MainWindow::OnMessagePush(LPARAM notice) {
    std::unique_ptr<MessagePushInfo> info(reinterpret_cast<MessagePushInfo*>(notice));
    if (!info) return;
    // A software notice's update button leads to the settings, where the
    // version is checked.
    if (ShowMessagePushWindow(m_hWnd, *info) == kNoticeUpdate && info->msg_code == kNoticeSoftware)
        OpenFeatureWindow("SettingBtn1");
}
