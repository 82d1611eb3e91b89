// The paint manager's window messages: the filters, the pre-translation
// (Tab, Alt + shortcut), painting and the mouse, keyboard and focus events.
#include "platform/dui/UIManager.h"

#include "platform/dui/UIManagerImpl.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {
// Offers a message to filters in turn; true when one took it (or the
// manager went away meanwhile).
bool RunFilters(const std::vector<IMessageFilterUI*>& list, const std::shared_ptr<bool>& alive, UINT uMsg,
                WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    // Taken before the first filter runs, because alive refers to a member of the manager that a
    // filter may delete.
    std::weak_ptr<bool> token = alive;
    // A copy, so that filters may add or remove entries while they are being called.
    std::vector<IMessageFilterUI*> filters = list;
    for (IMessageFilterUI* f : filters) {
        bool handled = false;
        LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
        // Reported as handled, so that the caller returns without touching the manager. lRes is
        // left unset in this case.
        if (!token.lock()) return true;
        if (handled) {
            lRes = r;
            return true;
        }
    }
    return false;
}
}  // namespace

// Runs before normal dispatch; true means the message is used up. The pre-filters come first and
// can therefore take Tab and the Alt shortcuts away from the code below.
bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    Impl& m = *m_impl;
    if (RunFilters(m.preFilters, m.alive, uMsg, wParam, lParam, lRes)) return true;
    if (uMsg == WM_KEYDOWN && wParam == VK_TAB) {
        // A focused rich edit keeps Tab for itself, so the message goes on to it as a normal key.
        if (m.focus && std::strstr(m.focus->GetClass(), "RichEditUI")) return false;
        // GetKeyState is negative while the key is down, so the argument is true for plain Tab and
        // false for Shift+Tab.
        SetNextTabControl(GetKeyState(static_cast<int>(VK_SHIFT)) >= 0);
        return true;
    }
    if (uMsg == WM_SYSCHAR && m.root) {
        // Alt + a control's shortcut letter activates it.
        std::vector<CControlUI*> all;
        m.root->FindControl(Impl::CollectAll, &all, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
        // Both sides are upper-cased, so case does not matter: Alt+s arrives as 0x73, becomes 'S'
        // (0x53) and matches a shortcut set as 's' or 'S'. With duplicates the first control
        // visited wins.
        char ch = static_cast<char>(std::toupper(static_cast<int>(wParam & 0x7F)));
        for (CControlUI* c : all) {
            if (c->GetShortcut() && std::toupper(static_cast<unsigned char>(c->GetShortcut())) == ch) {
                c->SetFocus();
                c->Activate();
                return true;
            }
        }
    }
    return false;
}

void CPaintManagerUI::Render(QPainter* painter, const RECT& rcPaint) {
    Impl& m = *m_impl;
    // Brings positions up to date first, since the controls paint at them.
    UpdateLayout();
    if (!m.root || !painter) return;
    CDuiDC dc(painter);
    // Points to a local object, so it is valid only during this call and is cleared at the end.
    m.paintDC = &dc;
    painter->save();
    painter->setClipRect(ToQRect(rcPaint), Qt::IntersectClip);
    m.root->DoPaint(&dc, rcPaint);
    // These controls draw after the whole tree and so on top of it. The list is copied in case
    // painting changes it.
    std::vector<CControlUI*> post = m.postPaint;
    for (CControlUI* c : post) c->DoPostPaint(&dc, rcPaint);
    painter->restore();
    m.paintDC = nullptr;
}

// True means the message is finished, with lRes as its result; false lets the window go on with
// it. Most input cases deliver their event and still return false. After any call that can run
// user code the token is tested, and true is returned at once if the manager is gone.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    Impl& m = *m_impl;
    if (!m.hwnd) return false;
    std::weak_ptr<bool> token = m.alive;
    if (RunFilters(m.filters, m.alive, uMsg, wParam, lParam, lRes)) return true;
    switch (uMsg) {
        case WM_CLOSE: {
            // Controls under the pointer or held down get their closing events while they still
            // exist, so none is left hot or pressed. The close itself goes on, because false is
            // returned.
            if (m.hover) m.Deliver(m.hover, m.MakeEvent(UIEVENT_MOUSELEAVE, m.hover, 0, 0));
            if (!token.lock()) return true;
            if (m.click) m.Deliver(m.click, m.MakeEvent(UIEVENT_BUTTONUP, m.click, 0, 0));
            if (!token.lock()) return true;
            m.hover = m.click = nullptr;
            QToolTip::hideText();
            return false;
        }
        case WM_ERASEBKGND:
            // Tells the system that the background is done, so that it is not filled before
            // WM_PAINT.
            lRes = 1;
            return true;
        case WM_PAINT: {
            CWindowWnd::Impl* w = WindowImplOf(m.hwnd);
            // Drawing is possible only while the window has a painter open; a WM_PAINT from
            // elsewhere just asks for a repaint.
            if (w && w->paintPainter)
                Render(w->paintPainter, w->paintRect);
            else
                Invalidate();
            lRes = 0;
            return true;
        }
        case WM_GETMINMAXINFO: {
            auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
            if (mmi) {
                // Each limit applies on its own: a minInfo of 400 x 0 sets the least width to 400
                // and leaves the height as the system gave it.
                if (m.minInfo.cx > 0) mmi->ptMinTrackSize.x = m.minInfo.cx;
                if (m.minInfo.cy > 0) mmi->ptMinTrackSize.y = m.minInfo.cy;
                if (m.maxInfo.cx > 0) mmi->ptMaxTrackSize.x = m.maxInfo.cx;
                if (m.maxInfo.cy > 0) mmi->ptMaxTrackSize.y = m.maxInfo.cy;
            }
            return false;
        }
        case WM_SIZE: {
            if (m.focus) {
                m.Deliver(m.focus, m.MakeEvent(UIEVENT_WINDOWSIZE, m.focus, wParam, lParam));
                if (!token.lock()) return true;
            }
            if (m.root) m.root->NeedUpdate();
            NeedUpdate();
            if (CWindowWnd::Impl* w = WindowImplOf(m.hwnd)) w->overlay = QImage();
            return true;
        }
        case WM_TIMER: {
            for (const Impl::Timer& t : m.timers) {
                if (t.winId != wParam) continue;
                // The handler may add or kill timers and so change the list; t is not used after
                // this, and the loop is left rather than continued.
                Impl::Timer copy = t;
                m.Deliver(copy.control, m.MakeEvent(UIEVENT_TIMER, copy.control, copy.localId, copy.elapse));
                return true;
            }
            return false;
        }
        case WM_MOUSEHOVER: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            CControlUI* c = m.ControlAt(pt);
            if (!c) return false;
            // The control hears of the hover before its tip is shown; the tip is dropped if the
            // manager did not survive the event.
            if (!m.Deliver(c, m.MakeEvent(UIEVENT_MOUSEHOVER, c, wParam, lParam))) return true;
            m.ShowToolTip(c, pt);
            return true;
        }
        case WM_MOUSELEAVE: {
            QToolTip::hideText();
            m.tooltip = nullptr;
            m.pressedNoTip = nullptr;
            // During a press the hover is kept, as the pressed control still receives the moves;
            // WM_LBUTTONUP works it out anew.
            if (m.hover && !m.click) {
                CControlUI* old = m.hover;
                m.hover = nullptr;
                m.Deliver(old, m.MakeEvent(UIEVENT_MOUSELEAVE, old, wParam, lParam));
            }
            return false;
        }
        case WM_MOUSEMOVE: {
            // A pending layout is applied first, or the hit test would use old positions.
            if (m.updateNeeded) UpdateLayout();
            if (!token.lock()) return true;
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            m.lastMouse = pt;
            CControlUI* c = m.ControlAt(pt);
            if (c && c->GetManager() != this) c = nullptr;
            if (c != m.hover && m.hover) {
                CControlUI* old = m.hover;
                // Cleared before the event goes out, so a handler does not find the old control
                // still hot.
                m.hover = nullptr;
                if (m.tooltip) {
                    QToolTip::hideText();
                    m.tooltip = nullptr;
                }
                // The leave event goes to the old control, but its sender is the control being
                // entered, or null when there is none.
                if (!m.Deliver(old, m.MakeEvent(UIEVENT_MOUSELEAVE, c, wParam, lParam))) return true;
            }
            if (c != m.pressedNoTip) m.pressedNoTip = nullptr;
            if (c != m.hover && c) {
                m.hover = c;
                if (!m.Deliver(c, m.MakeEvent(UIEVENT_MOUSEENTER, c, wParam, lParam))) return true;
                // The enter handler may have removed the control; Forget then clears hover, and c
                // must not be touched.
                if (m.hover == c && c->IsToolTipImmediate()) m.ShowToolTip(c, pt);
            }
            // A pressed control gets the moves even over its neighbours, which makes dragging
            // work: with A pressed and the pointer over B, B gets the enter event and A the move.
            if (m.click)
                m.Deliver(m.click, m.MakeEvent(UIEVENT_MOUSEMOVE, m.click, wParam, lParam));
            else if (m.hover)
                m.Deliver(m.hover, m.MakeEvent(UIEVENT_MOUSEMOVE, m.hover, wParam, lParam));
            return false;
        }
        case WM_LBUTTONDOWN:
        // A double click replaces the second button-down message, so it must set click and capture
        // as well, or its release would be lost.
        case WM_LBUTTONDBLCLK: {
            if (m.updateNeeded) UpdateLayout();
            if (!token.lock()) return true;
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            m.lastMouse = pt;
            CControlUI* c = m.ControlAt(pt);
            if (!c || c->GetManager() != this) return false;
            m.PressedWithoutTip(c);
            m.click = c;
            SetFocus(c);
            if (!token.lock()) return true;
            // With the capture the release arrives even when the button is let go outside the
            // window.
            SetCapture();
            TEventUI e = m.MakeEvent(uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, c, wParam, lParam);
            e.wKeyState = static_cast<WORD>(wParam);
            m.Deliver(c, e);
            return false;
        }
        case WM_LBUTTONUP: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            m.lastMouse = pt;
            // The press was not on one of this manager's controls, or that control has been
            // removed since.
            if (!m.click) return false;
            ReleaseCapture();
            CControlUI* c = m.click;
            // Cleared before the event, so that a handler which opens a menu or a modal loop does
            // not run with a press that is already over.
            m.click = nullptr;
            TEventUI e = m.MakeEvent(UIEVENT_BUTTONUP, c, wParam, lParam);
            if (!m.Deliver(c, e)) return true;
            // The control under the mouse becomes hot again.
            CControlUI* now = m.ControlAt(pt);
            // The hover may be out of date here, as a leave during the press does not clear it and
            // the release handler may have moved or hidden controls.
            if (now != m.hover) {
                CControlUI* old = m.hover;
                m.hover = now;
                if (old && !m.Deliver(old, m.MakeEvent(UIEVENT_MOUSELEAVE, now, wParam, lParam))) return true;
                if (now && now->GetManager() == this)
                    m.Deliver(now, m.MakeEvent(UIEVENT_MOUSEENTER, now, wParam, lParam));
            }
            return false;
        }
        case WM_RBUTTONDOWN: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            m.lastMouse = pt;
            CControlUI* c = m.ControlAt(pt);
            if (!c || c->GetManager() != this) return false;
            m.PressedWithoutTip(c);
            // A right press sets neither click nor capture, so its release goes to whatever
            // control is under the pointer then.
            c->SetFocus();
            if (!token.lock()) return true;
            m.Deliver(c, m.MakeEvent(UIEVENT_RBUTTONDOWN, c, wParam, lParam));
            return false;
        }
        case WM_RBUTTONUP: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            CControlUI* c = m.ControlAt(pt);
            if (c && c->GetManager() == this) m.Deliver(c, m.MakeEvent(UIEVENT_RBUTTONUP, c, wParam, lParam));
            return false;
        }
        case WM_CONTEXTMENU: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // This message and WM_MOUSEWHEEL carry screen coordinates, unlike the other mouse
            // messages, and need converting before the hit test.
            ScreenToClient(m.hwnd, &pt);
            m.lastMouse = pt;
            CControlUI* c = m.ControlAt(pt);
            if (c && c->GetManager() == this)
                m.Deliver(c, m.MakeEvent(UIEVENT_CONTEXTMENU, c, static_cast<WPARAM>(MAKELPARAM(pt.x, pt.y)), 0));
            return false;
        }
        case WM_MOUSEWHEEL: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(m.hwnd, &pt);
            m.lastMouse = pt;
            if (m.updateNeeded) UpdateLayout();
            if (!token.lock()) return true;
            CControlUI* c = m.ControlAt(pt);
            if (!c || c->GetManager() != this) return false;
            short delta = GET_WHEEL_DELTA_WPARAM(wParam);
            // The low word gives the direction and the high word the signed distance: a delta of
            // -120 gives SB_LINEDOWN and 0xFF88, which a reader must cast back to short.
            TEventUI e = m.MakeEvent(UIEVENT_SCROLLWHEEL, c,
                                     MAKEWPARAM(delta < 0 ? SB_LINEDOWN : SB_LINEUP, static_cast<WORD>(delta)), lParam);
            // MakeEvent took the scroll code for the key state; the real one is in the low word of
            // the message's wParam.
            e.wKeyState = GET_KEYSTATE_WPARAM(wParam);
            m.Deliver(c, e);
            return false;
        }
        case WM_CHAR:
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            if (!m.focus) return false;
            int type = uMsg == WM_CHAR ? UIEVENT_CHAR : (uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN : UIEVENT_SYSKEY);
            TEventUI e = m.MakeEvent(type, m.focus, wParam, lParam);
            e.chKey = static_cast<TCHAR>(wParam);
            // MakeEvent copied the key code or character here, which is not a modifier state.
            e.wKeyState = 0;
            if (uMsg != WM_CHAR) m.key = m.focus;
            m.Deliver(m.focus, e);
            return false;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            // The release follows the press: if the key-down handler moved the focus, the control
            // that saw the press still gets the key-up.
            CControlUI* c = m.key ? m.key : m.focus;
            if (!c) return false;
            TEventUI e = m.MakeEvent(UIEVENT_KEYUP, c, wParam, lParam);
            e.chKey = static_cast<TCHAR>(wParam);
            e.wKeyState = 0;
            m.key = nullptr;
            m.Deliver(c, e);
            return false;
        }
        case WM_SETCURSOR: {
            if (LOWORD(lParam) != HTCLIENT) return false;
            // The message carries no position, so the last one seen by a mouse message is used.
            CControlUI* c = m.ControlAt(m.lastMouse);
            // Only enabled controls with the flag choose the cursor themselves; for the others
            // their fixed cursor is set, or the arrow when there is none.
            if (c && (c->GetControlFlags() & UIFLAG_SETCURSOR) && c->IsEnabled()) {
                m.Deliver(c, m.MakeEvent(UIEVENT_SETCURSOR, c, wParam, lParam));
            } else {
                ::SetCursor(LoadCursor(nullptr, c && c->GetCursor() ? c->GetCursor() : IDC_ARROW));
            }
            // TRUE keeps the default handling from setting the cursor again.
            lRes = TRUE;
            return true;
        }
        case WM_SETFOCUS: {
            if (m.focus) m.Deliver(m.focus, m.MakeEvent(UIEVENT_SETFOCUS, m.focus, wParam, lParam));
            return false;
        }
        case WM_KILLFOCUS: {
            // focus is kept, so the same control is told when the window gets the keyboard back.
            if (m.captured) ReleaseCapture();
            return false;
        }
        case WM_CAPTURECHANGED: {
            m.captured = false;
            return false;
        }
        default:
            return false;
    }
}
