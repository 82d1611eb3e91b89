/*
 * Gates the close message and default keys on one flag, marking a swallowed close as handled to
 * stop further processing.
 */
#include "core/ui/BusyWindowBase.h"

LRESULT CBusyWindowBase::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (m_bBusy) {
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
}

LRESULT CBusyWindowBase::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (m_bBusy) return FALSE;
    return WindowImplBase::ResponseDefaultKeyEvent(wParam);
}
