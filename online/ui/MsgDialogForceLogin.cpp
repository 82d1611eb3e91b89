/*
 * Turns the two buttons of the login prompt into messages for the main window. The prompt runs
 * modally, Notify closes it and posts the choice, and the main window acts on that when its own
 * messages are handled.
 */
#include "online/ui/MsgDialogForceLogin.h"

#include "core/Globals.h"
#include "online/OnlineGlobals.h"

void CMsgDialogForceLogin::Notify(TNotifyUI& msg) {
    const std::string name = msg.pSender ? std::string(msg.pSender->GetName()) : std::string();
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        // With a parent 150 wide the limit gives 0 instead of -50.
        if (CControlUI* content = FindSkinControl(m_pm, "MsgContent"))
            if (CControlUI* parent = content->GetParent())
                content->SetFixedWidth(std::max(0, parent->GetFixedWidth() - 200));
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == "Login_Reg") {
            Close(1);
            ::PostMessage(g_hMainWnd, WM_OPEN_LOGIN_PAGE, 0, 0);
        } else if (name == "closebtn") {
            Close(2);
            ::PostMessage(g_hMainWnd, WM_CLOSE, 0, 0);
        }
    }
}

void ShowForceLoginPrompt(HWND owner) {
    CMsgDialogForceLogin prompt("MessageDialogForceLogin.xml");
    // If creation fails, nothing is posted.
    if (!prompt.Create(owner, "", UI_WNDSTYLE_DIALOG, WS_EX_TOPMOST | WS_EX_WINDOWEDGE)) return;
    prompt.CenterWindow();
    prompt.ShowModal();
}
