#pragma once
// A modeless cover shown over the preview while the camera is reconfigured.
#include "core/ui/DuiWindowBase.h"

class CWaitDialog : public CDuiWindowBase {
public:
    explicit CWaitDialog(LPCTSTR skinFile);
    // "background" loses its picture and gets the colour; "TopVerLayout" the colour too.
    void SetBackgroundColor(DWORD argb);
    void Notify(TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override;  // "WaitDialogUI"
};
