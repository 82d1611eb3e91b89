/*
 * Shows one service notice and turns the clicks on it into a close code. ShowMessagePushWindow
 * hands the notice over before creating the window, because InitWindow reads it to fill the texts
 * and to choose what stays visible.
 */
#include "online/ui/MsgPushWindow.h"

#include "platform/win/WinProcess.h"

namespace {

// ARGB, an opaque red.
constexpr DWORD kLinkColour = 0xFFFF3030;

bool IsWebAddress(const std::string& link) { return link.rfind("http://", 0) == 0 || link.rfind("https://", 0) == 0; }

}  // namespace

void CMsgPushWindow::InitWindow() {
    if (CControlUI* content = FindSkinControl(m_pm, "MsgContent")) content->SetText(m_info.msg.c_str());
    if (CControlUI* link = FindSkinControl(m_pm, "Link")) {
        if (m_info.href_link.empty()) {
            link->SetVisible(false);
        } else {
            link->SetText(m_info.href_text.c_str());
            if (auto* label = static_cast<CLabelUI*>(link->GetInterface("Label"))) label->SetTextColor(kLinkColour);
        }
    }
    // Lists what to hide, not what to show. An online version notice that is not forced loses just
    // OkButton and so keeps update, cancel and the tick box.
    std::vector<LPCTSTR> hidden;
    const bool version = m_info.msg_code == kNoticeSoftware || m_info.msg_code == kNoticeFirmware;
    if (version && m_info.online && !m_info.force)
        hidden = {"OkButton"};
    else if (version && m_info.online)
        hidden = {"PromptCheckBox", "OkButton", "CancelButton"};
    else if (version && !m_info.force)
        hidden = {"UpdateButton", "CancelButton"};
    else if (version)
        hidden = {"PromptCheckBox", "UpdateButton", "CancelButton"};
    else if (!m_info.force)
        hidden = {"UpdateButton", "CancelButton"};
    else
        // A forced plain message can only be acknowledged.
        hidden = {"PromptCheckBox", "UpdateButton", "CancelButton"};
    for (LPCTSTR name : hidden)
        if (CControlUI* c = FindSkinControl(m_pm, name)) c->SetVisible(false);

    CControlUI* area = FindSkinControl(m_pm, "PicInfo");
    if (m_info.picturePath.empty()) {
        if (area) area->SetVisible(false);
    } else if (CControlUI* picture = FindSkinControl(m_pm, "PicInfo_Label")) {
        // The paint manager caches images by name, so a new picture under a path used before would
        // show the old one without this.
        m_pm.RemoveImage(m_info.picturePath.c_str());
        picture->SetBkImage(m_info.picturePath.c_str());
    }
}

void CMsgPushWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) OnClick(msg.pSender->GetName());
}

void CMsgPushWindow::OnClick(const std::string& name) {
    if (name == "closebtn" || name == "OkButton" || name == "CancelButton") {
        // The box is hidden on forced notices, and the visibility test keeps those from being
        // recorded. The update button does not come through here, so a tick has no effect with it.
        auto* box = static_cast<CCheckBoxUI*>(m_pm.FindControl("PromptCheckBox"));
        if (box && box->IsVisible() && box->IsSelected()) RecordDismissal(m_info);
        Close(kNoticeClosed);
    } else if (name == "UpdateButton") {
        Close(kNoticeUpdate);
    } else if (name == "Link") {
        if (IsWebAddress(m_info.href_link)) ShellExecuteOpen(m_info.href_link);
    }
}

UINT ShowMessagePushWindow(HWND owner, const MessagePushInfo& info) {
    CMsgPushWindow window("MessagePushWindow.xml");
    window.SetNotice(info);
    // 0 differs from both close codes, so callers can tell that no notice was shown.
    if (!window.Create(owner, "", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE)) return 0;
    window.CenterWindow();
    return window.ShowModal();
}
