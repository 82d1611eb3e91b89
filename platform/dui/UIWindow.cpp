/*
 * Gives each CWindowWnd a Qt widget and a registered window handle, and routes the handle's
 * messages to the object's HandleMessage, with DefWindowProc as the fallback. Create builds the
 * widget, registers the handle, then sends WM_CREATE and WM_GETMINMAXINFO before showing anything.
 * Destruction ends in WM_NCDESTROY, where the widget is detached and OnFinalMessage is called
 * last. Handlers can destroy the window during any sent message, so the code tests the handle
 * again before it goes on. The widget, flags and saved geometry are in Impl, which the free
 * functions that maximize, restore and minimize use too.
 */
#include "platform/dui/UIWindow.h"

#include "platform/base/Log.h"
#include "platform/dui/UIWidget.h"
#include "platform/win/WinSync.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

void RaiseWindow(QWidget* w) {
    // Read once, at the first call, so the application object must exist by then.
    static const bool canRaise = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (canRaise) w->raise();
}

// Can still be null when there is no screen at all; callers that need a size then use 1024 x 768.
QScreen* ScreenOf(QWidget* w) {
    QScreen* s = w ? w->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

// ---- CWindowWnd --------------------------------------------------------------------------

CWindowWnd::CWindowWnd() : m_impl(std::make_unique<Impl>()) {
    // The window procedure set in Create captures only the Impl and finds the object through this
    // pointer.
    m_impl->self = this;
    m_impl->regionBox = RECT{};
    m_impl->paintRect = RECT{};
}

// A window made by Create is taken down here, while a subclassed one belongs to someone else and
// is only forgotten. After a normal WM_NCDESTROY m_hWnd is already null and neither branch runs.
CWindowWnd::~CWindowWnd() {
    HWND h = m_hWnd;
    if (h && !m_impl->subclassed) {
        // Deleted while its window exists: remove the window without calling
        // into the object any more.
        ExitModalLoop(h);
        // An empty presenter replaces the one that draws into this window's widget.
        RegisterWindowSurface(h, SurfacePresenter());
        RemoveHandle(h);
        UnregisterWindowHandle(h);
        if (auto* w = static_cast<DuiWidget*>(m_impl->widget.data())) {
            // Detached before hiding, so events raised by hide() do not meet a widget still tied
            // to this object. deleteLater is used because this may run inside one of the widget's
            // own event handlers.
            w->Detach();
            w->hide();
            w->deleteLater();
        }
    } else if (h) {
        RemoveHandle(h);
    }
    // The surface state is shared with the presenter and can outlive this object, so its widget
    // pointer is cleared under its lock.
    if (m_impl->surface) {
        std::lock_guard<std::mutex> lock(m_impl->surface->lock);
        m_impl->surface->widget = nullptr;
    }
    m_hWnd = nullptr;
}

HWND CWindowWnd::GetHWND() const { return m_hWnd; }

QWidget* CWindowWnd::GetWidget() const { return m_impl->widget.data(); }

bool CWindowWnd::IsModal() const { return IsInModalLoop(m_hWnd); }

LPCTSTR CWindowWnd::GetWindowClassName() const { return "DuiWindow"; }
LPCTSTR CWindowWnd::GetSuperClassName() const { return nullptr; }
UINT CWindowWnd::GetClassStyle() const { return 0; }

// Turns the right and bottom edges into a size: left 100 and right 740 give a width of 640.
HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc, HMENU hMenu) {
    return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                  hMenu);
}

HWND CWindowWnd::CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle, DWORD dwExStyle) {
    return Create(hwndParent, pstrWindowName, dwStyle, dwExStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT);
}

// A second call while the window exists returns the same handle and changes nothing. Null means
// failure, or that a handler destroyed the window during creation. The menu argument is ignored.
HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy,
                        HMENU) {
    if (m_hWnd) return m_hWnd;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        YP_LOG_ERROR("window \"%s\": no QApplication", pstrName ? pstrName : "");
        return nullptr;
    }
    EnsureUiQueue();
    Impl* impl = m_impl.get();
    impl->style = dwStyle;
    impl->exStyle = dwExStyle;
    impl->title = pstrName ? pstrName : "";
    impl->child = (dwStyle & WS_CHILD) != 0;
    impl->owner = hwndParent;
    // A top-level window owned by a child window is owned by its top-level window.
    if (!impl->child)
        if (HWND top = DuiTopLevelWindowOf(hwndParent)) impl->owner = top;
    // Cleared so that an object whose earlier window was destroyed can be created again; otherwise
    // Destroy would return at once.
    impl->destroying = false;

    // A child lives inside its parent's widget, so creation fails without one. A top-level window
    // may have no owner.
    QWidget* parentWidget = impl->child ? WidgetOf(hwndParent) : nullptr;
    if (impl->child && !parentWidget) {
        YP_LOG_ERROR("child window \"%s\" without a valid parent", pstrName ? pstrName : "");
        return nullptr;
    }
    Qt::WindowFlags flags;
    if (!impl->child) {
        flags = Qt::Window | Qt::FramelessWindowHint;
        // An owned window is a dialog for the window system: transient for
        // its owner, so the window manager keeps it above the owner.
        if (impl->owner) flags |= Qt::Dialog;
        if (dwExStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
        if (dwExStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    }
    auto* widget = new DuiWidget(impl, parentWidget, flags);
    impl->widget = widget;
    widget->setWindowTitle(ToQString(impl->title));
    if (dwExStyle & WS_EX_NOACTIVATE) widget->setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing must not delete the widget, whose end is tied to WM_NCDESTROY.
    widget->setAttribute(Qt::WA_DeleteOnClose, false);

    impl->surface = std::make_shared<SurfaceState>();
    impl->surface->widget = widget;

    // Every message for the handle comes through here. WM_NCDESTROY is treated apart because it
    // also ends the link between handle, widget and object.
    HWND h = RegisterWindowHandle([impl](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        CWindowWnd* self = impl->self;
        if (msg == WM_NCDESTROY) {
            // The object handles the message first, while its handle and widget are still
            // registered. The result is kept in a local because the object may be gone by the time
            // it is returned.
            LRESULT r = self->HandleMessage(msg, w, l);
            // Final step: the object may delete itself in OnFinalMessage.
            ExitModalLoop(hwnd);
            RegisterWindowSurface(hwnd, SurfacePresenter());
            RemoveHandle(hwnd);
            if (QWidget* top = impl->widget.data()) ReleaseNativeChildren(top);
            if (auto* dw = static_cast<DuiWidget*>(impl->widget.data())) {
                dw->Detach();
                dw->hide();
                dw->deleteLater();
            }
            impl->widget = nullptr;
            if (impl->surface) {
                std::lock_guard<std::mutex> lock(impl->surface->lock);
                impl->surface->widget = nullptr;
            }
            // Cleared before OnFinalMessage: an object that deletes itself there then reaches its
            // destructor with no window left to take down.
            self->m_hWnd = nullptr;
            self->OnFinalMessage(hwnd);
            return r;
        }
        return self->HandleMessage(msg, w, l);
    });
    if (!h) {
        delete widget;
        return nullptr;
    }
    // Set before the first message is sent, since HandleMessage passes m_hWnd on to DefWindowProc.
    m_hWnd = h;
    impl->hwnd = h;
    AddHandle(h, impl, widget);
    RegisterWindowSurface(h, MakePresenter(impl->surface));

    // Geometry: defaults until the skin sets its size.
    QScreen* screen = ScreenOf(parentWidget ? parentWidget : (hwndParent ? WidgetOf(hwndParent) : nullptr));
    QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Defaults to 640 x 480, and negative sizes become 0. A top-level window without a position
    // goes 40 pixels inside the work area: one starting at (0, 30) gives (40, 70). A child starts
    // at (0, 0).
    int w = cx == CW_USEDEFAULT ? 640 : std::max(cx, 0);
    int hgt = cy == CW_USEDEFAULT ? 480 : std::max(cy, 0);
    int px = x == CW_USEDEFAULT ? (impl->child ? 0 : avail.left() + 40) : x;
    int py = y == CW_USEDEFAULT ? (impl->child ? 0 : avail.top() + 40) : y;
    widget->setGeometry(px, py, w, hgt);

    if (!impl->child && hwndParent) {
        if (QWidget* ownerWidget = WidgetOf(hwndParent)) {
            // Forces the native window into being; before that windowHandle() would be null and
            // there would be nothing to attach to the owner.
            widget->winId();
            if (widget->windowHandle() && ownerWidget->window()->windowHandle())
                widget->windowHandle()->setTransientParent(ownerWidget->window()->windowHandle());
        }
    }

    // A result of -1 refuses the creation. The handler may already have destroyed the window
    // itself, hence the test before DestroyWindow.
    if (::SendMessage(h, WM_CREATE, 0, 0) == -1) {
        if (IsWindow(h)) ::DestroyWindow(h);
        return nullptr;
    }
    // The local handle is tested, not a member: if the window went in WM_CREATE, the object may
    // have gone with it.
    if (!IsWindow(h)) return nullptr;
    // Min/max sizes from the window.
    MINMAXINFO mmi;
    // Starts with no upper limit, so a window that ignores the message can grow freely.
    mmi.ptMaxTrackSize = POINT{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    ::SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (!IsWindow(h) || !impl->widget) return nullptr;
    // One positive value is enough for a minimum, and the other is taken as at least 0: (200, 0)
    // limits only the width. A maximum counts only if both values are positive, since a 0 would
    // squash the window.
    if (mmi.ptMinTrackSize.x > 0 || mmi.ptMinTrackSize.y > 0)
        widget->setMinimumSize(std::max<int>(0, mmi.ptMinTrackSize.x), std::max<int>(0, mmi.ptMinTrackSize.y));
    if (mmi.ptMaxTrackSize.x > 0 && mmi.ptMaxTrackSize.y > 0)
        widget->setMaximumSize(std::min<int>(QWIDGETSIZE_MAX, mmi.ptMaxTrackSize.x),
                               std::min<int>(QWIDGETSIZE_MAX, mmi.ptMaxTrackSize.y));
    // The final size once more, now that the window has its skin.
    widget->ResendSize();
    // Resending the size runs handlers again, which may have ended the window.
    if (!IsWindow(h)) return nullptr;
    if (dwStyle & WS_VISIBLE) ShowWindow(true, !(dwExStyle & WS_EX_NOACTIVATE));
    return m_hWnd;
}

// Takes over the messages of an existing window without owning its widget. The procedure captures
// this, so the object must stay alive while it is subclassed. The previous procedure is not saved.
HWND CWindowWnd::Subclass(HWND hWnd) {
    if (!IsWindow(hWnd)) return nullptr;
    m_hWnd = hWnd;
    m_impl->hwnd = hWnd;
    m_impl->subclassed = true;
    SetWindowProcedure(hWnd, [this](HWND, UINT msg, WPARAM w, LPARAM l) { return HandleMessage(msg, w, l); });
    return m_hWnd;
}

void CWindowWnd::Unsubclass() {
    if (!m_impl->subclassed) return;
    // Installs DefWindowProc, not the procedure from before Subclass. This has to happen while
    // m_hWnd still names the window.
    SetWindowProcedure(m_hWnd, [](HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProc(h, msg, w, l); });
    m_impl->subclassed = false;
    m_hWnd = nullptr;
}

// Does nothing for an object without a widget, such as one that only subclasses a window.
void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
    QWidget* w = m_impl->widget.data();
    if (!w) return;
    if (!bShow) {
        w->hide();
        return;
    }
    // A window that takes no activation from the user can still be given
    // the focus by its code.
    w->setAttribute(Qt::WA_ShowWithoutActivating, !bTakeFocus);
    w->show();
    // Comes after show(), since a hidden window cannot be activated. Without bTakeFocus the window
    // neither comes to the front nor takes the keyboard.
    if (bTakeFocus) {
        RaiseWindow(w);
        w->activateWindow();
        w->setFocus(Qt::ActiveWindowFocusReason);
    }
}

// Blocks until the window's modal loop ends and returns that loop's result, or (UINT)-1 if there
// is no window. A child window disables no owner.
UINT CWindowWnd::ShowModal() {
    HWND h = m_hWnd;
    if (!h || !IsWindow(h)) return static_cast<UINT>(-1);
    EnsureUiQueue();
    HWND owner = m_impl->child ? nullptr : m_impl->owner;
    // Remembers whether the owner was enabled. With nested dialogs an owner disabled by an outer
    // one is left disabled when the inner one ends.
    bool ownerWasEnabled = owner && IsWindow(owner) && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    ShowWindow(true, true);
    // The object may delete itself in OnFinalMessage while the loop runs, so the lines below work
    // with locals and not with members.
    UINT result = RunModalLoop(h);
    // The owner may have been destroyed meanwhile. It is enabled before it is activated, as a
    // disabled window cannot take the focus.
    if (ownerWasEnabled && IsWindow(owner)) {
        EnableWindow(owner, TRUE);
        if (QWidget* ow = WidgetOf(owner)) ow->activateWindow();
    }
    PassQuitToEnclosingLoop();
    return result;
}

// Posted, so the call returns before the window closes. nRet travels as the wParam of WM_CLOSE;
// DefWindowProc does not read it, so a window that needs it must handle the message.
void CWindowWnd::Close(UINT nRet) {
    if (!m_hWnd || !IsWindow(m_hWnd)) return;
    ::PostMessage(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0);
}

void CWindowWnd::CenterWindow() {
    QWidget* w = m_impl->widget.data();
    if (!w || m_impl->child) return;
    HWND center = m_impl->owner;
    QWidget* cw = center ? WidgetOf(center) : nullptr;
    if (cw) cw = cw->window();
    QScreen* screen = ScreenOf(cw ? cw : w);
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Centres on the owner's top-level frame if that can be seen, otherwise on the work area.
    QRect target = (cw && cw->isVisible() && !cw->isMinimized()) ? cw->frameGeometry() : area;
    // QRect::center() rounds down for even sizes, hence the 1: an area of 0 to 1920 has its centre
    // at 959, and a 640-wide window goes to 960 - 320 = 640.
    int x = target.center().x() + 1 - w->width() / 2;
    int y = target.center().y() + 1 - w->height() / 2;
    // Keeps the window inside the work area. The left and top edges win when it does not fit: 1200
    // wide on 1024 gives min(x, -176), then max(0, -176) = 0.
    x = std::max(area.left(), std::min(x, area.left() + area.width() - w->width()));
    y = std::max(area.top(), std::min(y, area.top() + area.height() - w->height()));
    w->move(x, y);
    static_cast<DuiWidget*>(w)->SyncGeometry();
}

void CWindowWnd::SetIcon(UINT) {}

void CWindowWnd::FullScreen(bool bFull) {
    QWidget* w = m_impl->widget.data();
    // Asking for the current state again is ignored; otherwise the full-screen rectangle would
    // overwrite the one saved for going back.
    if (!w || m_impl->child || bFull == m_impl->fullScreen) return;
    if (bFull) {
        m_impl->fullScreenRestore = w->geometry();
        QScreen* s = ScreenOf(w);
        // Set before the geometry changes, so handlers that run during the resize already see the
        // new state through IsFullScreen.
        m_impl->fullScreen = true;
        // A maximum set in Create would otherwise stop the window from filling the screen.
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Uses the whole screen, unlike MaximizeWindow, which proposes only the work area.
        w->setGeometry(s ? s->geometry() : QRect(0, 0, 1024, 768));
        RaiseWindow(w);
    } else {
        m_impl->fullScreen = false;
        w->setGeometry(m_impl->fullScreenRestore);
    }
    static_cast<DuiWidget*>(w)->SyncGeometry();
}

bool CWindowWnd::IsFullScreen() const { return m_impl->fullScreen; }

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, uMsg, wParam, lParam);
}

// A negative value keeps that dimension: (-1, 300) changes only the height.
void CWindowWnd::ResizeClient(int cx, int cy) {
    QWidget* w = m_impl->widget.data();
    if (!w) return;
    w->resize(cx < 0 ? w->width() : cx, cy < 0 ? w->height() : cy);
    static_cast<DuiWidget*>(w)->SyncGeometry();
}

// Default for messages that a derived class does not handle or passes on.
LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

void CWindowWnd::Impl::Destroy() {
    // The flag is set before anything else is destroyed, because handlers that run meanwhile may
    // ask for this window's destruction again.
    if (destroying || !hwnd) return;
    destroying = true;
    HWND h = hwnd;
    // Owned and child windows go first.
    for (HWND d : WindowsOwnedBy(h))
        if (CWindowWnd::Impl* di = WindowImplOf(d)) di->Destroy();
    ForgetCapture(h);
    if (QWidget* w = widget.data()) w->hide();
    DestroyWindowHandle(h);  // WM_DESTROY, WM_NCDESTROY; `this` may be gone now
}

// ---- Default window procedure ---------------------------------------------------------------

void MaximizeWindow(CWindowWnd::Impl* impl) {
    QWidget* w = impl->widget.data();
    // A second call must not save the maximized rectangle as the one to restore.
    if (!w || impl->zoomed) return;
    QScreen* s = ScreenOf(w);
    QRect mon = s ? s->geometry() : QRect(0, 0, 1024, 768);
    QRect work = s ? s->availableGeometry() : mon;
    MINMAXINFO mmi;
    // The position is relative to the monitor, and its origin is added back below. With a monitor
    // at (1920, 0) and a work area at (1920, 30) it is (0, 30), and the window lands at (1920,
    // 30).
    mmi.ptMaxPosition = POINT{work.left() - mon.left(), work.top() - mon.top()};
    mmi.ptMaxSize = POINT{work.width(), work.height()};
    mmi.ptMaxTrackSize = POINT{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    HWND h = impl->hwnd;
    ::SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The handler may have changed the proposed values, or destroyed the window.
    if (!IsWindow(h) || !impl->widget) return;
    impl->zoomRestore = w->geometry();
    impl->zoomed = true;
    // Lifts the maximum from Create, which would cut the size asked for below.
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->setGeometry(mon.left() + mmi.ptMaxPosition.x, mon.top() + mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y);
    if (!w->isVisible()) w->show();
    static_cast<DuiWidget*>(w)->SyncGeometry();
}

void RestoreWindow(CWindowWnd::Impl* impl) {
    QWidget* w = impl->widget.data();
    if (!w) return;
    // Minimized is undone first and zoomed stays set, so a maximized window that was minimized
    // comes back maximized. Another restore then returns it to its old rectangle.
    if (w->isMinimized()) {
        w->showNormal();
        return;
    }
    if (impl->zoomed) {
        impl->zoomed = false;
        w->setGeometry(impl->zoomRestore);
        static_cast<DuiWidget*>(w)->SyncGeometry();
    }
}

// Sends WM_SIZE with SIZE_MINIMIZED itself and a size of 0. The restore rectangle and the zoomed
// flag are left alone.
void MinimizeWindow(CWindowWnd::Impl* impl) {
    QWidget* w = impl->widget.data();
    if (!w) return;
    w->showMinimized();
    ::SendMessage(impl->hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
}

// impl is null for a handle without a CWindowWnd behind it. WM_CLOSE still works for such a
// window, while system commands do nothing.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    switch (msg) {
        case WM_CLOSE:
            ::DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            if (!impl) return 0;
            // The low four bits of a system command may carry extra data: 0xF012, a move started
            // from the caption, has to match SC_MOVE, 0xF010.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    ::SendMessage(hwnd, WM_CLOSE, 0, 0);
                    return 0;
                case SC_MINIMIZE:
                    MinimizeWindow(impl);
                    return 0;
                case SC_MAXIMIZE:
                    MaximizeWindow(impl);
                    return 0;
                case SC_RESTORE:
                    RestoreWindow(impl);
                    return 0;
                // Hands the drag to the window system, which needs a native window.
                case SC_MOVE:
                    if (QWidget* w = impl->widget.data())
                        if (w->windowHandle()) w->windowHandle()->startSystemMove();
                    return 0;
                default:
                    return 0;
            }
        case WM_SYSKEYDOWN:
            // Alt+F4 goes through WM_SYSCOMMAND and WM_CLOSE, so a window can stop it at either
            // step.
            if (wParam == VK_F4) ::SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_NCLBUTTONDBLCLK:
            // A double click on the caption toggles between maximized and restored, but only for
            // windows with a maximize box.
            if (impl && wParam == static_cast<WPARAM>(HTCAPTION) && (impl->style & WS_MAXIMIZEBOX))
                ::SendMessage(hwnd, WM_SYSCOMMAND, impl->zoomed ? SC_RESTORE : SC_MAXIMIZE, 0);
            return 0;
        case WM_SETCURSOR: {
            LPCTSTR id = IDC_ARROW;
            // The hit-test code is in the low word. The cast to short keeps negative codes
            // negative: 0xFFFE is -2. Anything but an edge or corner gets the arrow.
            switch (static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)))) {
                case HTLEFT:
                case HTRIGHT:
                    id = IDC_SIZEWE;
                    break;
                case HTTOP:
                case HTBOTTOM:
                    id = IDC_SIZENS;
                    break;
                case HTTOPLEFT:
                case HTBOTTOMRIGHT:
                    id = IDC_SIZENWSE;
                    break;
                case HTTOPRIGHT:
                case HTBOTTOMLEFT:
                    id = IDC_SIZENESW;
                    break;
                default:
                    break;
            }
            SetCursor(LoadCursor(nullptr, id));
            return TRUE;
        }
        // The whole window counts as client area here, so one that wants a draggable caption or
        // resizing edges has to answer this message itself.
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_NCACTIVATE:
            return TRUE;
        // 1 is MA_ACTIVATE: the click activates the window and is delivered to it as well.
        case WM_MOUSEACTIVATE:
            return 1;
        default:
            return 0;
    }
}
