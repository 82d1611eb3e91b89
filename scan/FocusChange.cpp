/*
 * Closes the cover on a click on closebtn and stops its ring timer when the close message arrives.
 */
#include "scan/FocusChange.h"

#include "platform/win/WinMessages.h"

int CFocusChange::GetWindowHeight() const {
    RECT rc{};
    GetWindowRect(m_hWnd, &rc);
    return rc.bottom - rc.top;
}

void CFocusChange::StopRing() {
    if (m_hWnd) KillTimer(m_hWnd, 100);
}

void CFocusChange::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == "closebtn") Close(2);
}

LRESULT CFocusChange::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    if (uMsg == WM_CLOSE) StopRing();
    // FALSE leaves the message unhandled, so WM_CLOSE goes on to its normal processing.
    bHandled = FALSE;
    return 0;
}
