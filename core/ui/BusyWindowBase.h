#pragma once
// A skinned window that cannot be closed while its work runs (a worker that
// posts back to it): the close message and Escape/Enter are swallowed.
#include "platform/dui/UIlib.h"

class CBusyWindowBase : public WindowImplBase {
public:
    bool IsBusy() const { return m_bBusy; }

protected:
    void SetBusy(bool busy) { m_bBusy = busy; }
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

private:
    bool m_bBusy = false;
};
