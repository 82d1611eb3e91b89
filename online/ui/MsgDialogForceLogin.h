#pragma once
// The login-required prompt: log in or register (the main window opens its
// login page) or close (the main window ends the program).
#include "core/ui/DuiWindowBase.h"

class CMsgDialogForceLogin : public CDuiWindowBase {
public:
    // skinFile: "MessageDialogForceLogin.xml".
    explicit CMsgDialogForceLogin(LPCTSTR skinFile) : CDuiWindowBase(skinFile) {}
    void Notify(TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return "MsgDialogForceLogin"; }
};

// Runs the prompt modally over owner (topmost); its choice reaches the main
// window (g_hMainWnd) as a posted message.
void ShowForceLoginPrompt(HWND owner);
