#pragma once
// The small cover telling the user that the camera is focusing. Its owner
// shows it over the live preview and closes it when the focus has settled.
#include "core/ui/DuiWindowBase.h"

class CFocusChange : public CDuiWindowBase {
public:
    explicit CFocusChange(LPCTSTR skinFile) : CDuiWindowBase(skinFile) {}
    int GetWindowHeight() const;
    // Stops the skin's ring animation (timer 100) before the window closes.
    void StopRing();
    void Notify(TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return "WaitDialogUI"; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
};
