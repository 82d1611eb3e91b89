/*
 * Runs a modal message box and turns the button clicked into a return code. The three Show
 * functions each build a dialog on the stack, set its values and hand it to RunDialog, which
 * returns once the dialog has closed. InitWindow and OnWindowInit copy the stored values into the
 * skin's controls, so the setters must come before Create. Clicks arrive in Notify, which may
 * store the prompt setting before it closes the dialog with a code.
 */
#include "core/ui/MsgDialog.h"

#include "core/ConctrlIni.h"

namespace {

constexpr DWORD kDialogStyle = 0x96C80000;  // WS_POPUP|WS_VISIBLE|WS_CLIPSIBLINGS|WS_CLIPCHILDREN|WS_CAPTION|WS_SYSMENU
constexpr LPCTSTR kSkin = "MessageDialog.xml";
constexpr LPCTSTR kSkinEx = "MessageDialogEx.xml";

// A window that can't be created gives 0, which differs from the button codes 1, 2 and 6.
int RunDialog(CMsgDialog& dialog, HWND owner, DWORD exStyle) {
    if (!dialog.Create(owner, "", kDialogStyle, exStyle)) return 0;
    dialog.CenterWindow();
    return static_cast<int>(dialog.ShowModal());
}

}  // namespace

CMsgDialog::CMsgDialog(LPCTSTR skinFile) : CDuiWindowBase(skinFile) {}

LPCTSTR CMsgDialog::GetWindowClassName() const { return "MsgDialog"; }

LPCTSTR CMsgDialog::IconImageOf(int kind) {
    switch (kind) {
        case MSG_ICON_QUESTION:
            return "../icon_msg_que.png";
        case MSG_ICON_SUCCESS:
            return "../icon_msg_ok.png";
        default:
            return "../icon_msg_Info.png";
    }
}

void CMsgDialog::InitWindow() {
    // With this skin the value of SetShowCancel has no effect.
    if (m_strSkinFile == kSkinEx) return;  // the Ex skin keeps its own Cancel
    if (CControlUI* cancel = m_pm.FindControl("CannelButton")) cancel->SetVisible(m_nShowCancel != 0);
}

bool CMsgDialog::IsPromptChecked() {
    // Looked up on demand, so the answer doesn't depend on windowinit having come first. Callers
    // also ask after the dialog has closed, so the control must live as long as the dialog object.
    if (!m_pCheckBox) m_pCheckBox = static_cast<CCheckBoxUI*>(m_pm.FindControl("PromptCheckBox"));
    return m_pCheckBox && m_pCheckBox->IsSelected();
}

void CMsgDialog::OnWindowInit() {
    m_pIcon = m_pm.FindControl("MsgIcon");
    m_pContent = m_pm.FindControl("MsgContent");
    m_pCheckBox = static_cast<CCheckBoxUI*>(m_pm.FindControl("PromptCheckBox"));
    CControlUI* ok = m_pm.FindControl("OkButton");
    // An option text changes the button labels too. The captions set further down are applied
    // later and win: an option text with the OK caption "是" ends with "是" on OK.
    if (!m_strOptionText.empty()) {
        if (m_pCheckBox) m_pCheckBox->SetText(m_strOptionText.c_str());
        if (ok) ok->SetText("确 定");
        if (CControlUI* again = m_pm.FindControl("SelAgain")) again->SetText("取 消");
    }
    if (!m_strOkCaption.empty() && ok) ok->SetText(m_strOkCaption.c_str());
    if (!m_strCancelCaption.empty())
        if (CControlUI* cancel = m_pm.FindControl("CannelButton")) cancel->SetText(m_strCancelCaption.c_str());
    if (m_pIcon) m_pIcon->SetBkImage(IconImageOf(m_nIconKind));
    if (m_pContent) m_pContent->SetText(m_strMessage.c_str());
    if (m_pCheckBox) m_pCheckBox->SetVisible(m_nShowCheckBox != 0);
}

void CMsgDialog::StorePromptChoice() {
    // With an option text the tick belongs to the caller. An unticked box writes nothing, so it
    // doesn't undo an earlier "FALSE".
    if (IsPromptChecked() && m_strOptionText.empty())
        g_ConctrlIni.WriteIniString("DuiMessageBoxPrompt", "Batch_Cut_Prompt", "FALSE");
}

void CMsgDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == "closebtn" || name == "CannelButton") {
        // A tick counts on Cancel and on the close button as well as on OK.
        StorePromptChoice();
        Close(IDCANCEL);
    } else if (name == "OkButton") {
        StorePromptChoice();
        Close(IDOK);
    } else if (name == "SelAgain") {
        // With an option text this button is labelled "取 消" and so answers like Cancel. A tick
        // isn't stored on this path.
        Close(m_strOptionText.empty() ? IDYES : IDCANCEL);
    }
}

int ShowMessageDialog(HWND owner, const std::string& text, const std::string&, int iconKind, int showCancel,
                      int showCheckBox) {
    CMsgDialog dialog(kSkin);
    dialog.SetIconKind(iconKind);
    dialog.SetShowCancel(showCancel);
    dialog.SetMessageText(text);
    dialog.SetShowCheckBox(showCheckBox);
    return RunDialog(dialog, owner, WS_EX_WINDOWEDGE | WS_EX_TOPMOST);
}

int ShowMessageDialogEx(HWND owner, const std::string& text, const std::string&, const std::string& optionText,
                        bool& checked, int iconKind, int showCancel) {
    CMsgDialog dialog(kSkinEx);
    dialog.SetIconKind(iconKind);
    dialog.SetShowCancel(showCancel);
    dialog.SetMessageText(text);
    dialog.SetOptionText(optionText);
    dialog.SetShowCheckBox(1);
    const int code = RunDialog(dialog, owner, WS_EX_WINDOWEDGE);
    // Overwritten whichever button ended the dialog, so callers should look at the code as well.
    checked = dialog.IsPromptChecked();
    return code;
}

int ShowMessageDialogWithOption(HWND owner, const std::string& text, const std::string&, const std::string& okCaption,
                                const std::string& cancelCaption, const std::string& optionText, bool& checked,
                                int iconKind, int showCancel) {
    CMsgDialog dialog(kSkin);
    dialog.SetIconKind(iconKind);
    dialog.SetShowCancel(showCancel);
    dialog.SetMessageText(text);
    // An empty option text leaves the prompt setting active: a tick is then stored there as well
    // as returned in checked.
    dialog.SetOptionText(optionText);
    dialog.SetOkCaption(okCaption);
    dialog.SetCancelCaption(cancelCaption);
    dialog.SetShowCheckBox(1);
    const int code = RunDialog(dialog, owner, WS_EX_WINDOWEDGE);
    checked = dialog.IsPromptChecked();
    return code;
}
