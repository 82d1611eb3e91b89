#pragma once
// The naming rule of captures: a prefix (the text before its first "#")
// and a digit count, with the first three names it gives as an example.
// Confirm closes with 1, the close button with 2; nothing is stored.
#include "core/ui/DuiWindowBase.h"

#include <string>

// The example of the rule, and the field texts it rewrites: a prefix text
// over 40 characters is emptied, a digit count outside 1..9 is put back
// into range ("9" above, "1" for 0 or no number).
struct NamingRuleExample {
    std::string text;
    std::string nameField;
    std::string digitField;
};
NamingRuleExample BuildNamingRuleExample(const std::string& nameField, const std::string& digitField);
// The prefix part of the name field: the text before its first "#" ("" without one).
std::string NamingRulePrefix(const std::string& nameField);

class CNamingRuleWindow : public CDuiWindowBase {
public:
    // skinFile: "ScanRenameDialog.xml". owner: the window that opens it
    // (kept, not used).
    explicit CNamingRuleWindow(LPCTSTR skinFile, HWND owner = nullptr);

    void Notify(TNotifyUI& msg) override;
    // The prefix part confirmed by the last "RenameCheckButton".
    const std::string& GetPrefix() const { return m_strPrefix; }

    // Created topmost over parent with the caption "命名规则设置", centred,
    // run modally; the close code.
    static UINT Run(HWND parent);

protected:
    LPCTSTR GetWindowClassName() const override;  // "UINameSettingDialog"

private:
    void ShowExample();

    HWND m_hOwner = nullptr;
    CControlUI* m_pExample = nullptr;
    std::string m_strPrefix;
    bool m_bUpdating = false;
};
