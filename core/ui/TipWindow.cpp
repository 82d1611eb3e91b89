/*
 * Starts a timer on the window-init notification and closes the note with code 1 when it fires,
 * without any user action.
 */
#include "core/ui/TipWindow.h"

CTipWindow::CTipWindow(LPCTSTR skinFile) : CDuiWindowBase(skinFile) {}

CTipWindow::~CTipWindow() {
    if (m_hWnd && IsWindow(m_hWnd)) KillTimer(m_hWnd, kCloseTimer);
}

LPCTSTR CTipWindow::GetWindowClassName() const { return "TipWindow"; }

void CTipWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) SetTimer(m_hWnd, kCloseTimer, kCloseMs, nullptr);
}

LRESULT CTipWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (uMsg == WM_TIMER && wParam == kCloseTimer) {
        // A window timer repeats, so it is stopped before the close.
        KillTimer(m_hWnd, kCloseTimer);
        Close(1);
        return 0;
    }
    bHandled = FALSE;
    return 0;
}
