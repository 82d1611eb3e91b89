#pragma once
// Events, notifications, state flags and the small interfaces of the window
// library.
#include "platform/dui/UIBase.h"

#include <map>

class CControlUI;
class CPaintManagerUI;

// ---- Control events (TEventUI::Type) --------------------------------------
// The numbers are fixed: windows compare them (mouse move 9, button up 14).
enum EVENTTYPE_UI {
    UIEVENT__FIRST = 1,
    UIEVENT__KEYBEGIN,    // 2
    UIEVENT_KEYDOWN,      // 3
    UIEVENT_KEYUP,        // 4
    UIEVENT_CHAR,         // 5
    UIEVENT_SYSKEY,       // 6
    UIEVENT__KEYEND,      // 7
    UIEVENT__MOUSEBEGIN,  // 8
    UIEVENT_MOUSEMOVE,    // 9
    UIEVENT_MOUSELEAVE,   // 10
    UIEVENT_MOUSEENTER,   // 11
    UIEVENT_MOUSEHOVER,   // 12
    UIEVENT_BUTTONDOWN,   // 13
    UIEVENT_BUTTONUP,     // 14
    UIEVENT_RBUTTONDOWN,  // 15
    UIEVENT_DBLCLICK,     // 16
    UIEVENT_RBUTTONUP,    // 17
    UIEVENT_CONTEXTMENU,  // 18
    UIEVENT_SCROLLWHEEL,  // 19
    UIEVENT__MOUSEEND,    // 20
    UIEVENT_KILLFOCUS,    // 21
    UIEVENT_SETFOCUS,     // 22
    UIEVENT_WINDOWSIZE,   // 23
    UIEVENT_SETCURSOR,    // 24
    UIEVENT_TIMER,        // 25
    UIEVENT_NOTIFY,       // 26
    UIEVENT_COMMAND,      // 27
    UIEVENT__LAST,
};

// Control flags (GetControlFlags)
inline constexpr UINT UIFLAG_TABSTOP = 0x00000001;
inline constexpr UINT UIFLAG_SETCURSOR = 0x00000002;
inline constexpr UINT UIFLAG_WANTRETURN = 0x00000004;

// FindControl flags
inline constexpr UINT UIFIND_ALL = 0x00000000;
inline constexpr UINT UIFIND_VISIBLE = 0x00000001;
inline constexpr UINT UIFIND_ENABLED = 0x00000002;
inline constexpr UINT UIFIND_HITTEST = 0x00000004;
inline constexpr UINT UIFIND_UPDATETEST = 0x00000008;
inline constexpr UINT UIFIND_TOP_FIRST = 0x00000010;
inline constexpr UINT UIFIND_ME_FIRST = 0x80000000;

// Control states (bit set shared by the controls)
inline constexpr UINT UISTATE_FOCUSED = 0x00000001;
inline constexpr UINT UISTATE_SELECTED = 0x00000002;
inline constexpr UINT UISTATE_DISABLED = 0x00000004;
inline constexpr UINT UISTATE_HOT = 0x00000008;
inline constexpr UINT UISTATE_PUSHED = 0x00000010;
inline constexpr UINT UISTATE_READONLY = 0x00000020;
inline constexpr UINT UISTATE_CAPTURED = 0x00000040;

// Text style flags (DrawText)
inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_CALCRECT = 0x00000400;
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;
inline constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;

// Scroll codes: LOWORD of a UIEVENT_SCROLLWHEEL event's wParam (HIWORD
// carries the wheel delta).
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_THUMBTRACK = 5;

// Message types of TNotifyUI::sType
#define DUI_MSGTYPE_MENU "menu"
#define DUI_MSGTYPE_LINK "link"
#define DUI_MSGTYPE_TIMER "timer"
#define DUI_MSGTYPE_CLICK "click"
#define DUI_MSGTYPE_RETURN "return"
#define DUI_MSGTYPE_SCROLL "scroll"
#define DUI_MSGTYPE_DROPDOWN "dropdown"
#define DUI_MSGTYPE_SETFOCUS "setfocus"
#define DUI_MSGTYPE_KILLFOCUS "killfocus"
#define DUI_MSGTYPE_ITEMCLICK "itemclick"
#define DUI_MSGTYPE_ITEMRCLICK "itemrclick"
#define DUI_MSGTYPE_TABSELECT "tabselect"
#define DUI_MSGTYPE_ITEMSELECT "itemselect"
#define DUI_MSGTYPE_ITEMEXPAND "itemexpand"
#define DUI_MSGTYPE_WINDOWINIT "windowinit"
#define DUI_MSGTYPE_BUTTONDOWN "buttondown"
#define DUI_MSGTYPE_MOUSEENTER "mouseenter"
#define DUI_MSGTYPE_MOUSELEAVE "mouseleave"
#define DUI_MSGTYPE_TEXTCHANGED "textchanged"
#define DUI_MSGTYPE_HEADERCLICK "headerclick"
#define DUI_MSGTYPE_ITEMDBCLICK "itemdbclick"
#define DUI_MSGTYPE_SHOWACTIVEX "showactivex"
#define DUI_MSGTYPE_ITEMCOLLAPSE "itemcollapse"
#define DUI_MSGTYPE_ITEMACTIVATE "itemactivate"
#define DUI_MSGTYPE_VALUECHANGED "valuechanged"
#define DUI_MSGTYPE_SELECTCHANGED "selectchanged"
#define DUI_MSGTYPE_ITEMSETPOS "item_setpos"

struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;       // client coordinates of the window
    TCHAR chKey = 0;     // VK code (key events) or character (UIEVENT_CHAR, low byte)
    WORD wKeyState = 0;  // MK_* for mouse events
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct TNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

class ITranslateAccelerator {
public:
    virtual ~ITranslateAccelerator() = default;
    virtual LRESULT TranslateAccelerator(MSG* msg) = 0;
};

// Notification dispatch by message type: a derived class adds handlers with
// AddNotifyHandler (type, member function); LoopDispatch calls the handler
// for msg.sType and returns whether one was found.
class CNotifyPump {
public:
    virtual ~CNotifyPump() = default;
    using Handler = void (CNotifyPump::*)(TNotifyUI&);
    bool AddVirtualWnd(CDuiString name, CNotifyPump* object);
    bool RemoveVirtualWnd(CDuiString name);
    void NotifyPump(TNotifyUI& msg);
    bool LoopDispatch(TNotifyUI& msg);

    template <class T>
    void AddNotifyHandler(LPCTSTR type, void (T::*fn)(TNotifyUI&)) {
        m_handlers[type] = static_cast<Handler>(fn);
    }

private:
    std::map<CDuiString, Handler> m_handlers;
    std::map<CDuiString, CNotifyPump*> m_virtualWnds;
};

// Translation map: key text -> shown text (the same type as the language
// tables' map).
#include <unordered_map>
using CDuiTranslateMap = std::unordered_map<std::string, std::string>;
