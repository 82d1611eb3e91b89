#pragma once
// The survey's e-mail step: the address is sent with the survey answer, or
// the step is skipped, or the user goes back to the channel choice.
#include "online/ui/EmailField.h"
#include "platform/dui/UIlib.h"

// Close codes.
inline constexpr UINT kEmailSent = 1;
inline constexpr UINT kEmailBack = 2;
inline constexpr UINT kEmailSkipped = 5;

class CEmailInput : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return "EMailInput"; }
    CDuiString GetSkinFile() override { return "Email_Input.xml"; }
    CDuiString GetSkinFolder() override;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void Notify(TNotifyUI& msg) override;

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void OnWindowInit();
    void OnClick(const std::string& name);
    void SetBusy(bool busy);

    CEmailField m_field;
    bool m_bSending = false;
};
