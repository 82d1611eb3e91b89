// The main window's online features: the login-required prompt, the notice
// check with the settings button's red dot, and the problem-report upload.
#include "canvas/MultipleRectControl.h"
#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/PublicData.h"
#include "core/ServiceRequest.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "ocr/MainTask.h"
#include "online/MessagePush.h"
#include "online/OnlineGlobals.h"
#include "online/ui/FormulaTaskWindow.h"
#include "online/ui/MsgDialogForceLogin.h"
#include "online/ui/MsgPushWindow.h"
#include "platform/win/WinThreadpool.h"
#include "platform/win/WinTime.h"

#include <filesystem>

#include <memory>

void MainWindow::OnForceLogin() { ShowForceLoginPrompt(m_hWnd); }

// The check runs once per start on a worker; what it finds comes back as
// messages, so the windows are made here.
void MainWindow::StartMessagePushCheck() {
    // Both conditions must hold to skip the check: family 8 outside the international edition
    // still runs it, as do other families in that edition.
    if (GetDeviceFamilyFromSerial(g_strDeviceSN) == 8 && g_bInternationalEdition) return;
    const HWND window = m_hWnd;
    // The lambda copies the window handle, not `this`, so the worker never reaches into the
    // MainWindow object.
    QueueWorkItem([window] { RunMessagePushCheck(window, kNoticeShowWithinMs); });
}

void MainWindow::ShowSettingsRedDot() {
    auto* button = static_cast<CButtonUI*>(m_PaintManager.FindControl("SettingBtn1"));
    // GetInterface confirms that the control found really is a button before the image setters are
    // called; a missing or different control leaves the method without effect.
    if (button) button = static_cast<CButtonUI*>(button->GetInterface("Button"));
    if (!button) return;
    // One picture holds the four button states stacked in 40-pixel rows, and source reads left,
    // top, right, bottom: the hot state takes rows 40 to 80.
    button->SetNormalImage("file='../scanner_setting_red_dot.png'  source='0,0,44,40'");
    button->SetHotImage("file='../scanner_setting_red_dot.png'  source='0,40,44,80'");
    button->SetPushedImage("file='../scanner_setting_red_dot.png'  source='0,80,44,120'");
    button->SetDisabledImage("file='../scanner_setting_red_dot.png'  source='0,120,44,160'");
}

void MainWindow::OnMessagePush(LPARAM notice) {
    // The message carries a heap object whose ownership passes here, so the sender must not delete
    // it; the unique_ptr frees it on every return.
    std::unique_ptr<MessagePushInfo> info(reinterpret_cast<MessagePushInfo*>(notice));
    if (!info) return;
    // A software notice's update button leads to the settings, where the
    // version is checked.
    if (ShowMessagePushWindow(m_hWnd, *info) == kNoticeUpdate && info->msg_code == kNoticeSoftware)
        OpenSettingsDialog();
}

// Checks frames, network, login and selected file in that order, so only the first failure is
// reported. A failed check returns IDCANCEL; otherwise the call blocks in the modal window and
// returns its result.
int MainWindow::OpenFormulaTaskWindow() {
    std::vector<RECT> rects;
    if (m_pImageCtrl)
        if (CControlUI* frames = m_pImageCtrl->FindSubControl("MultipleRectControl"))
            if (auto* control = static_cast<CMultipleRectControl*>(frames->GetInterface("MultipleRectControl")))
                rects = control->GetRectsInImage(m_pImageCtrl->GetDisplayScale());
    if (rects.empty()) {
        ShowMessageDialog(m_hWnd, "请准确框选公式，每个框为一条公式");
        return IDCANCEL;
    }
    if (!CheckNetworkConnectionStatus()) {
        PostMessage(WM_NETWORK_ERROR);
        return IDCANCEL;
    }
    // A missing entry reads as "false" and so counts as logged out.
    if (g_ConctrlIni.ReadIniString("UserInfo", "IsLogin", "false") != "true") {
        OpenWebWindow(1);
        return IDCANCEL;
    }
    // Guards the index into m_vecFilePaths used below.
    if (m_sDelSel < 0 || m_sDelSel >= static_cast<int>(m_vecFilePaths.size())) return IDCANCEL;
    // Numbers the output after the formula tasks already listed: with two tasks of type 8 the name
    // ends in 3.
    int count = 1;
    EnterCriticalSection(&g_csTaskLock);
    for (const MainTask_INFO& task : g_vecTaskList)
        if (task.nExportType == 8) ++count;
    LeaveCriticalSection(&g_csTaskLock);
    const std::string folder = WorkingFolders.m_strTempDir + std::to_string(GetTickCount()) + "/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string output = folder + TranslateText("公式识别") + std::to_string(count) + ".docx";
    std::vector<FormulaRect> frames;
    for (const RECT& r : rects) frames.push_back(FormulaRect{r.left, r.top, r.right, r.bottom});
    CFormulaTaskWindow window(m_vecFilePaths[m_sDelSel], output, std::move(frames));
    if (!window.Create(m_hWnd, "FormulaTaskWindow", UI_WNDSTYLE_DIALOG, 0)) return IDCANCEL;
    // The handle is published only while the modal loop runs, because the window is a local object
    // that dies on return.
    m_hFlyWindow = window.GetHWND();
    window.CenterWindow();
    const UINT code = window.ShowModal();
    m_hFlyWindow = nullptr;
    return static_cast<int>(code);
}
