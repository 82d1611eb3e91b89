#pragma once
// A notice of the scanner service: its text, link and picture, the buttons
// that fit its kind, and the box that stops it from coming again.
#include "core/ui/DuiWindowBase.h"
#include "online/MessagePush.h"

// Close codes: 1 the update button, 2 closed (OK, cancel, close).
inline constexpr UINT kNoticeUpdate = 1;
inline constexpr UINT kNoticeClosed = 2;

class CMsgPushWindow : public CDuiWindowBase {
public:
    // skinFile: "MessagePushWindow.xml".
    explicit CMsgPushWindow(LPCTSTR skinFile) : CDuiWindowBase(skinFile) {}
    // Set before the window is created.
    void SetNotice(const MessagePushInfo& info) { m_info = info; }
    void Notify(TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return "MsgPushWindow"; }
    void InitWindow() override;

private:
    void OnClick(const std::string& name);

    MessagePushInfo m_info;
};

// Shows the notice modally over owner; its close code.
UINT ShowMessagePushWindow(HWND owner, const MessagePushInfo& info);
