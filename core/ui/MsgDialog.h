#pragma once
// The program's common message box: an icon, the message, an optional
// check box and OK / Cancel. Close codes: 1 OK, 2 Cancel or the close
// button (or "SelAgain" with an option text), 6 "SelAgain" without one.
#include "core/ui/DuiWindowBase.h"

#include <string>

// Icon kinds.
inline constexpr int MSG_ICON_INFO = 0;
inline constexpr int MSG_ICON_QUESTION = 1;
inline constexpr int MSG_ICON_SUCCESS = 2;

class CMsgDialog : public CDuiWindowBase {
public:
    // skinFile: "MessageDialog.xml" or "MessageDialogEx.xml".
    explicit CMsgDialog(LPCTSTR skinFile);

    void SetMessageText(const std::string& text) { m_strMessage = text; }
    void SetOkCaption(const std::string& caption) { m_strOkCaption = caption; }
    void SetCancelCaption(const std::string& caption) { m_strCancelCaption = caption; }
    void SetOptionText(const std::string& text) { m_strOptionText = text; }
    void SetShowCancel(int show) { m_nShowCancel = show; }
    void SetIconKind(int kind) { m_nIconKind = kind; }
    void SetShowCheckBox(int show) { m_nShowCheckBox = show; }
    // Whether "PromptCheckBox" is ticked (false when the skin lacks it).
    bool IsPromptChecked();

    // The picture "MsgIcon" shows for an icon kind.
    static LPCTSTR IconImageOf(int kind);

    void Notify(TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override;  // "MsgDialog"
    // Cancel's visibility (only with "MessageDialog.xml").
    void InitWindow() override;

private:
    void OnWindowInit();
    // The "do not ask again" setting, written when the box is ticked and the
    // dialog has no option text of the caller's.
    void StorePromptChoice();

    CDuiString m_strMessage;
    CDuiString m_strOkCaption;
    CDuiString m_strCancelCaption;
    CDuiString m_strOptionText;
    int m_nShowCancel = 0;
    int m_nIconKind = 0;
    int m_nShowCheckBox = 0;
    CControlUI* m_pIcon = nullptr;
    CControlUI* m_pContent = nullptr;
    CCheckBoxUI* m_pCheckBox = nullptr;
};

// title is accepted and not shown (the skin supplies the caption). The
// texts are the program's key texts; the library translates what it shows.
int ShowMessageDialog(HWND owner, const std::string& text, const std::string& title = std::string(),
                      int iconKind = MSG_ICON_INFO, int showCancel = 0, int showCheckBox = 0);
// checked receives the check box's state after the dialog closed.
int ShowMessageDialogEx(HWND owner, const std::string& text, const std::string& title, const std::string& optionText,
                        bool& checked, int iconKind = MSG_ICON_INFO, int showCancel = 0);
int ShowMessageDialogWithOption(HWND owner, const std::string& text, const std::string& title,
                                const std::string& okCaption, const std::string& cancelCaption,
                                const std::string& optionText, bool& checked, int iconKind = MSG_ICON_INFO,
                                int showCancel = 0);
