#pragma once
// The main window's help dialog: the support page, an e-mail to the
// support address and, in the international edition, the address field
// whose address goes to the maker with the survey answer.
#include "online/ui/EmailField.h"
#include "platform/dui/UIlib.h"

class CHelpDlg : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return "CHelpDlg"; }
    CDuiString GetSkinFile() override { return "MainHelp.xml"; }
    CDuiString GetSkinFolder() override;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void Notify(TNotifyUI& msg) override;

    // The window is this much shorter without the address field.
    static constexpr int kEmailPartHeight = 220;

protected:
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void ClickEvent(TNotifyUI& msg);

    CControlUI* m_pGetInstructions = nullptr;
    CControlUI* m_pContactTechnician = nullptr;
    CControlUI* m_pEmail = nullptr;
    CControlUI* m_pOk = nullptr;
    CControlUI* m_pClose = nullptr;
    CEmailField m_field;
    bool m_bSending = false;
};

// Opens the dialog modally over owner.
void ShowHelpDialog(HWND owner);
