/*
 * Routes window messages through overridable handlers. HandleMessage offers a message first to a
 * virtual handler, then, if that handler cleared bHandled, to the paint manager, then to the
 * Escape check, and last to the window library's default. On WM_CREATE the skin is built into a
 * control tree and attached before the derived class's InitWindow runs. The free functions take
 * the window handle or paint manager as arguments, so that windows outside the class can share the
 * same behaviour.
 */
#include "core/ui/DuiWindowBase.h"

#include "core/LogWriter.h"
#include "platform/dui/UIEscapeKey.h"

CDuiWindowBase::CDuiWindowBase(LPCTSTR skinFile) : m_strSkinFile(skinFile ? skinFile : "") {}

CDuiWindowBase::~CDuiWindowBase() = default;

LPCTSTR CDuiWindowBase::GetSuperClassName() const { return CWindowWnd::GetSuperClassName(); }

UINT CDuiWindowBase::GetClassStyle() const { return CS_DBLCLKS; }

void CDuiWindowBase::OnFinalMessage(HWND) {}

LRESULT CDuiWindowBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Starts as TRUE, so a handler that leaves it alone ends the message here. OnSize clears it
    // and the paint manager sees WM_SIZE too; OnNcHitTest does not, so its answer is final.
    BOOL bHandled = TRUE;
    LRESULT lRes = 0;
    switch (uMsg) {
        case WM_CREATE:
            lRes = OnCreate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SIZE:
            lRes = OnSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_GETMINMAXINFO:
            lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCCALCSIZE:
        case WM_NCPAINT:
            lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCHITTEST:
            lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCACTIVATE:
            lRes = OnNcActivate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SYSCOMMAND:
            lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
            break;
        default:
            lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
            break;
    }
    if (bHandled) return lRes;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    // Reached only when the paint manager did not consume the key, so it has the first say over
    // Escape.
    if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE && DuiEscapeClosesDialog(m_hWnd, m_pm)) return 0;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CDuiWindowBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT CDuiWindowBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    const LONG style = GetWindowLong(m_hWnd, GWL_STYLE);
    SetWindowLong(m_hWnd, GWL_STYLE, style | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    // Init comes before the build because the builder is given this paint manager. The notifier is
    // added before InitWindow, so the derived class is already listening when its own set-up
    // starts.
    m_pm.Init(m_hWnd);
    CDialogBuilder builder;
    // A skin that cannot be parsed leaves an empty window ("Failed to parse
    // XML"; the builder logs why).
    CControlUI* root = builder.Create(m_strSkinFile.c_str(), nullptr, nullptr, &m_pm);
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    InitWindow();
    return 0;
}

void ApplyRoundCornerRegion(HWND hwnd, CPaintManagerUI& pm) {
    if (IsIconic(hwnd)) return;
    RECT rc;
    if (!GetWindowRect(hwnd, &rc)) return;
    // SetWindowRgn wants coordinates relative to the window's own corner: a 300 x 200 window at
    // (50, 60) becomes 0, 0, 300, 200, and then 301 x 201 by the two increments.
    OffsetRect(&rc, -rc.left, -rc.top);
    rc.right++;
    rc.bottom++;
    const SIZE corner = pm.GetRoundCorner();
    // The system owns the region once it is set, so the handle must not be deleted here.
    SetWindowRgn(hwnd, CreateRoundRectRgn(rc.left, rc.top, rc.right, rc.bottom, corner.cx, corner.cy), TRUE);
}

LRESULT CDuiWindowBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    ApplyRoundCornerRegion(m_hWnd, m_pm);
    bHandled = FALSE;  // the paint manager lays the controls out again
    return 0;
}

void FillWorkAreaMinMaxInfo(HWND hwnd, MINMAXINFO* info) {
    if (!info) return;
    MONITORINFO mi;
    if (!GetMonitorInfo(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi) &&
        !GetMonitorInfo(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi))
        return;
    RECT work = mi.rcWork;
    // Turns screen coordinates into monitor-relative ones: on a monitor starting at x = 1920, a
    // work area of 1920 to 3840 becomes 0 to 1920.
    OffsetRect(&work, -mi.rcMonitor.left, -mi.rcMonitor.top);
    info->ptMaxPosition = POINT{work.left, work.top};
    info->ptMaxSize = POINT{work.right, work.bottom};
}

LRESULT CDuiWindowBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    FillWorkAreaMinMaxInfo(m_hWnd, reinterpret_cast<MINMAXINFO*>(lParam));
    bHandled = FALSE;
    return 0;
}

LRESULT CDuiWindowBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

LRESULT CDuiWindowBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
    return DuiCaptionHitTest(m_hWnd, m_pm, lParam);
}

LRESULT HandleNcActivate(HWND hwnd, WPARAM wParam, BOOL& bHandled) {
    // The flag is only cleared here, never set, so the caller has to pass it in as TRUE.
    if (IsIconic(hwnd)) bHandled = FALSE;
    return wParam == 0 ? TRUE : FALSE;
}

LRESULT SkinnedWindowDefault(HWND hwnd, CPaintManagerUI& pm, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_NCCALCSIZE || uMsg == WM_NCPAINT) return 0;
    if (uMsg == WM_NCACTIVATE) {
        BOOL handled = TRUE;
        const LRESULT result = HandleNcActivate(hwnd, wParam, handled);
        if (handled) return result;
    }
    LRESULT lRes = 0;
    if (pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return DefWindowProc(hwnd, uMsg, wParam, lParam);
}

LRESULT CDuiWindowBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    return HandleNcActivate(m_hWnd, wParam, bHandled);
}

LRESULT CDuiWindowBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (wParam == SC_CLOSE) {
        bHandled = TRUE;
        // The message comes back through HandleMessage and reaches HandleCustomMessage, where a
        // derived class can react to the close.
        SendMessage(WM_CLOSE);
        return 0;
    }
    bHandled = TRUE;
    // The other system commands go straight to the library's default; the paint manager does not
    // see them.
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

CControlUI* FindSkinControl(CPaintManagerUI& pm, LPCTSTR name) {
    CControlUI* control = pm.FindControl(name);
    if (!control) LOG_ERROR("the skin has no control %s", name);
    return control;
}
