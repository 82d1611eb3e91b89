/*
 * Gives a skinned window its shared behaviour: a frameless client area, a dialog built from a skin
 * file, and default handling of messages, keys and title buttons. A message goes to its own
 * handler first, then to HandleCustomMessage, then to the paint manager and last to CWindowWnd,
 * stopping at the first that handles it. The paint manager is the shared state: OnCreate
 * initialises it, attaches the controls and registers the window as filter and notifier, and
 * OnFinalMessage undoes this. Control clicks return through Notify, and the caption and size
 * helpers take window and manager as arguments, so they need no WindowImplBase.
 */
#include "platform/dui/UIWindow.h"

#include "platform/base/Log.h"
#include "platform/dui/UIEscapeKey.h"

#include <algorithm>
#include <cstring>

namespace {
// The default of most handlers: let the paint manager and the default
// handling see the message.
LRESULT Unhandled(BOOL& bHandled) {
    // The zero returned here is not the final result: with bHandled FALSE, HandleMessage goes on
    // and overwrites it.
    bHandled = FALSE;
    return 0;
}
}  // namespace

UINT WindowImplBase::GetClassStyle() const { return CS_DBLCLKS; }

void WindowImplBase::OnFinalMessage(HWND) {
    // Undoes the two registrations made in OnCreate, so the manager keeps no pointer to this
    // window, then hands over the control tree to be released.
    m_PaintManager.RemovePreMessageFilter(this);
    m_PaintManager.RemoveNotifier(this);
    m_PaintManager.ReapObjects(m_PaintManager.GetRoot());
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    // A click goes to OnClick alone and does not reach NotifyPump; every other notification does.
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
        return;
    }
    NotifyPump(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
    if (!msg.pSender) return;
    CDuiString name = msg.pSender->GetName();
    // Buttons are recognised purely by their skin names. Minimise, maximise and restore go out as
    // system commands so that they pass through OnSysCommand, which also swaps the maximise and
    // restore buttons.
    if (name == "closebtn")
        Close();
    else if (name == "minbtn")
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (name == "maxbtn")
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (name == "restorebtn")
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
}

// Returns true when a click was sent, not when the window has closed: the click handler decides
// that. False means there is no owner or no usable close button, and the caller chooses what to do
// then. A hidden or disabled button counts as missing.
bool DuiEscapeClosesDialog(HWND hwnd, CPaintManagerUI& manager) {
    if (!hwnd || !GetWindowOwner(hwnd)) return false;
    CControlUI* close = manager.FindControl("closebtn");
    if (!close || !close->IsVisible() || !close->IsEnabled()) return false;
    manager.SendNotify(close, DUI_MSGTYPE_CLICK);
    return true;
}

// Escape closes a dialog (an owned window) as its close button does; an
// owned window without one closes. A window of its own (the main window, the
// start-up windows) stays.
LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
    // Return also arrives here from MessageHandler but gets FALSE; only Escape in an owned window
    // is consumed.
    if (wParam != VK_ESCAPE || !GetWindowOwner(m_hWnd)) return FALSE;
    if (!DuiEscapeClosesDialog(m_hWnd, m_PaintManager)) Close();
    return TRUE;
}

UILIB_RESOURCETYPE WindowImplBase::GetResourceType() const { return UILIB_FILE; }
CDuiString WindowImplBase::GetZIPFileName() const { return CDuiString(); }
LPCTSTR WindowImplBase::GetResourceID() const { return ""; }
CControlUI* WindowImplBase::CreateControl(LPCTSTR) { return nullptr; }

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) {
    // Works as the pre-message filter registered in OnCreate. The bool reference is left
    // untouched, so the return value alone carries the answer.
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) return ResponseDefaultKeyEvent(wParam);
    return FALSE;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    // With bHandled left TRUE the default handling, which would draw a standard title bar, does
    // not run; a minimised window still gets it. The result is TRUE for deactivation, which lets
    // the change of activation proceed.
    if (IsIconic(*this)) bHandled = FALSE;
    return wParam == 0 ? TRUE : FALSE;
}

// Returning 0 with the proposed rectangle unchanged makes the whole window client area, so no
// system frame is reserved. OnNcPaint likewise consumes its message so that none is drawn.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

LRESULT DuiCaptionHitTest(HWND hwnd, CPaintManagerUI& manager, LPARAM lParam) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(hwnd, &pt);
    RECT client;
    GetClientRect(hwnd, &client);
    // The caption rectangle is not an ordinary one: left and right are margins from the client
    // edges, while top and bottom are y positions. With {10, 0, 20, 32} in a window 400 wide, x
    // from 10 to 379 and y from 0 to 31 can drag. An all-zero rectangle gives no drag area.
    RECT caption = manager.GetCaptionRect();
    if (pt.x < client.left + caption.left || pt.x >= client.right - caption.right || pt.y < caption.top ||
        pt.y >= caption.bottom)
        return HTCLIENT;
    CControlUI* c = manager.FindControl(pt);
    if (!c) return HTCLIENT;
    LPCTSTR cls = c->GetClass();
    // Controls of these classes need their own mouse input inside the caption; over any other
    // control the point drags the window. The class name is compared exactly, so a derived control
    // that reports another name is not covered.
    for (const char* own : {"ButtonUI", "OptionUI", "TextUI", "ComboUI"})
        if (std::strcmp(cls, own) == 0) return HTCLIENT;
    return HTCAPTION;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(*this, &pt);
    RECT client;
    GetClientRect(*this, &client);
    // A maximised window has no sizing borders. Otherwise the top and bottom bands are tested
    // first, each with its corners, because a corner point also lies in the left or right band and
    // would be reported as a plain side.
    if (!IsZoomed(*this)) {
        RECT box = m_PaintManager.GetSizeBox();
        if (pt.y < client.top + box.top) {
            if (pt.x < client.left + box.left) return HTTOPLEFT;
            if (pt.x > client.right - box.right) return HTTOPRIGHT;
            return HTTOP;
        }
        if (pt.y > client.bottom - box.bottom) {
            if (pt.x < client.left + box.left) return HTBOTTOMLEFT;
            if (pt.x > client.right - box.right) return HTBOTTOMRIGHT;
            return HTBOTTOM;
        }
        if (pt.x < client.left + box.left) return HTLEFT;
        if (pt.x > client.right - box.right) return HTRIGHT;
    }
    // Passes the original lParam, not pt, because the helper converts from screen coordinates
    // itself.
    return DuiCaptionHitTest(*this, m_PaintManager, lParam);
}

void DuiFillMinMaxInfo(HWND hwnd, CPaintManagerUI& manager, MINMAXINFO* info) {
    if (!info) return;
    HMONITOR mon = MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO mi;
    if (!GetMonitorInfo(mon, &mi)) return;
    RECT work = mi.rcWork;
    // The maximised position is relative to the monitor, not to the desktop. A monitor starting at
    // x 1920 with a work area also starting at 1920 gives a left position of 0.
    OffsetRect(&work, -mi.rcMonitor.left, -mi.rcMonitor.top);
    info->ptMaxPosition = POINT{work.left, work.top};
    info->ptMaxSize = POINT{work.right, work.bottom};
    SIZE minInfo = manager.GetMinInfo();
    SIZE maxInfo = manager.GetMaxInfo();
    // The minimum applies as soon as one dimension is positive, the maximum only when both are;
    // otherwise the values already in the structure stay.
    if (minInfo.cx > 0 || minInfo.cy > 0) info->ptMinTrackSize = POINT{minInfo.cx, minInfo.cy};
    if (maxInfo.cx > 0 && maxInfo.cy > 0) info->ptMaxTrackSize = POINT{maxInfo.cx, maxInfo.cy};
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    DuiFillMinMaxInfo(*this, m_PaintManager, reinterpret_cast<MINMAXINFO*>(lParam));
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    SIZE round = m_PaintManager.GetRoundCorner();
    if (!IsIconic(*this) && (round.cx != 0 || round.cy != 0)) {
        RECT rc;
        GetWindowRect(*this, &rc);
        // A window region is measured from the window's own corner, so the screen rectangle is
        // moved to 0,0. The region leaves out its right and bottom edges, hence the extra pixel: a
        // 400 by 300 window asks for 401 by 301. After SetWindowRgn succeeds the system owns the
        // region, so it must not be deleted here.
        OffsetRect(&rc, -rc.left, -rc.top);
        rc.right++;
        rc.bottom++;
        SetWindowRgn(*this, CreateRoundRectRgn(rc.left, rc.top, rc.right, rc.bottom, round.cx, round.cy), TRUE);
    }
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The low four bits of a system command are used by the system and must be masked off before
    // comparing. Closing becomes WM_CLOSE, so it takes the same route through OnClose.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        bHandled = TRUE;
        SendMessage(WM_CLOSE);
        return 0;
    }
    BOOL zoomed = IsZoomed(*this);
    // The default handling runs here, between two readings of the zoomed state, and bHandled stays
    // TRUE so that it does not run a second time. The command may destroy the window, hence the
    // test of m_hWnd. If the state was not zoomed and now is, maxbtn is hidden and restorebtn
    // shown.
    LRESULT r = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    if (m_hWnd && IsZoomed(*this) != zoomed) {
        CControlUI* maxBtn = m_PaintManager.FindControl("maxbtn");
        CControlUI* restoreBtn = m_PaintManager.FindControl("restorebtn");
        if (maxBtn) maxBtn->SetVisible(zoomed != FALSE);
        if (restoreBtn) restoreBtn->SetVisible(zoomed == FALSE);
    }
    return r;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    LONG style = ::GetWindowLong(*this, GWL_STYLE);
    style &= ~static_cast<LONG>(WS_CAPTION);
    ::SetWindowLong(*this, GWL_STYLE, style | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    m_PaintManager.Init(m_hWnd);
    m_PaintManager.AddPreMessageFilter(this);
    CDuiString folder = GetSkinFolder();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // A relative folder is placed under the instance path: "skin\main" becomes "skin/main" and is
    // then prefixed. An empty folder or one starting with a slash is kept. The path must be set
    // before the builder loads the skin.
    if (!folder.empty() && folder.front() != '/') folder = CPaintManagerUI::GetInstancePath() + folder;
    CPaintManagerUI::SetResourcePath(folder.c_str());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile().c_str(), nullptr, this, &m_PaintManager);
    if (!root)
        YP_LOG_ERROR("Failed to parse XML: %s (%s)", GetSkinFile().c_str(), builder.GetLastErrorMessage().c_str());
    else
        m_PaintManager.AttachDialog(root);
    // Registered only after the tree is attached, so Notify is not called for what happens while
    // the skin is built. InitWindow comes last so that it can find controls, but it also runs when
    // the skin failed to load and there are none.
    m_PaintManager.AddNotifier(this);
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }
LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }
LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lRes = 0;
    // Starts as TRUE, so a handler that does not touch the flag consumes its message; one that
    // wants further handling must clear it.
    BOOL bHandled = TRUE;
    switch (uMsg) {
        case WM_CREATE:
            lRes = OnCreate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CLOSE:
            lRes = OnClose(uMsg, wParam, lParam, bHandled);
            break;
        case WM_DESTROY:
            lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCACTIVATE:
            lRes = OnNcActivate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCCALCSIZE:
            lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCPAINT:
            lRes = OnNcPaint(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCHITTEST:
            lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
            break;
        case WM_GETMINMAXINFO:
            lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEWHEEL:
            lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SIZE:
            lRes = OnSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CHAR:
            lRes = OnChar(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SYSCOMMAND:
            lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KEYDOWN:
            lRes = OnKeyDown(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KILLFOCUS:
            lRes = OnKillFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SETFOCUS:
            lRes = OnSetFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_LBUTTONUP:
            lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled);
            break;
        case WM_LBUTTONDOWN:
            lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEMOVE:
            lRes = OnMouseMove(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEHOVER:
            lRes = OnMouseHover(uMsg, wParam, lParam, bHandled);
            break;
        default:
            bHandled = FALSE;
            break;
    }
    if (bHandled) return lRes;
    // The flag is FALSE on entry here, the reverse of the handlers above: HandleCustomMessage must
    // set it to TRUE to stop the message.
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }

LONG WindowImplBase::GetStyle() {
    // Computes the style without the caption bits but does not apply it to the window; OnCreate
    // does its own change.
    LONG style = ::GetWindowLong(*this, GWL_STYLE);
    style &= ~static_cast<LONG>(WS_CAPTION);
    return style;
}
