#pragma once
// A short modal note that closes itself after half a second.
#include "core/ui/DuiWindowBase.h"

class CTipWindow : public CDuiWindowBase {
public:
    static constexpr UINT kCloseTimer = 911;
    static constexpr UINT kCloseMs = 500;

    explicit CTipWindow(LPCTSTR skinFile);
    ~CTipWindow() override;
    void Notify(TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override;  // "TipWindow"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
};
