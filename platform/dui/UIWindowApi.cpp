// The Win32-shaped window calls on the library's handles: geometry,
// visibility, focus, styles, text, painting, destruction, mouse capture,
// regions, monitors and drawing outside a paint pass.
#include "platform/dui/UIWidget.h"
#include "platform/dui/UIWin32.h"
#include "platform/dui/UIWindowTitle.h"

#include "platform/win/WinSync.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>

#include <cstdlib>
#include <cstring>

namespace {
// The handle that holds the mouse capture, or null. Only the capture functions below change it;
// nothing here asks Qt to grab the mouse.
HWND g_capture = nullptr;
}  // namespace

// The client area is the whole widget, so the rectangle starts at 0,0 and its right and bottom
// equal width and height. A handle without a widget, or a null rc, gives FALSE and leaves rc
// untouched.
BOOL GetClientRect(HWND hwnd, RECT* rc) {
    QWidget* w = WidgetOf(hwnd);
    if (!w || !rc) return FALSE;
    *rc = RECT{0, 0, w->width(), w->height()};
    return TRUE;
}

// Gives the window's rectangle in screen coordinates with exclusive right and bottom edges: a 300
// by 200 window at 100,50 yields 100, 50, 400, 250.
BOOL GetWindowRect(HWND hwnd, RECT* rc) {
    QWidget* w = WidgetOf(hwnd);
    if (!w || !rc) return FALSE;
    // A top-level widget's pos() is already in screen coordinates, while a child's is relative to
    // its parent and has to be mapped.
    QPoint tl = w->isWindow() ? w->pos() : w->mapToGlobal(QPoint(0, 0));
    *rc = RECT{tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height()};
    return TRUE;
}

// Adds the same origin that GetWindowRect reports, so a client point and the window rectangle
// agree. ScreenToClient subtracts it and is the exact inverse; change the two together.
BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    QWidget* w = WidgetOf(hwnd);
    if (!w || !pt) return FALSE;
    QPoint base = w->isWindow() ? w->pos() : w->mapToGlobal(QPoint(0, 0));
    pt->x += base.x();
    pt->y += base.y();
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    QWidget* w = WidgetOf(hwnd);
    if (!w || !pt) return FALSE;
    QPoint base = w->isWindow() ? w->pos() : w->mapToGlobal(QPoint(0, 0));
    pt->x -= base.x();
    pt->y -= base.y();
    return TRUE;
}

namespace {
// Lets a library widget take over the geometry just set through Qt. Handles whose widget is not a
// DuiWidget are skipped.
void SyncIfOurs(HWND hwnd) {
    if (DuiWidget* dw = DuiWidgetOf(hwnd)) dw->SyncGeometry();
}
}  // namespace

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return FALSE;
    // Negative sizes are clamped to 0 before they reach Qt.
    w->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    SyncIfOurs(hwnd);
    return TRUE;
}

// Applies stacking first, then geometry, then visibility, and syncs the library widget last so
// that it sees the final state.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return FALSE;
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            bool top = insertAfter == HWND_TOPMOST;
            // Changing a window flag in Qt hides the widget, so the flag is touched only when it
            // really differs, and a window that was visible is shown again.
            if (w->isWindow() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != top) {
                bool visible = w->isVisible();
                w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
                if (visible) w->show();
            }
        } else if (insertAfter == HWND_BOTTOM) {
            w->lower();
        } else {
            // Every other insertAfter value raises the window; it is not placed behind a
            // particular sibling.
            RaiseWindow(w);
        }
    }
    // Move and size are merged into one rectangle, so Qt gets a single geometry change. With
    // SWP_NOSIZE and x, y of 10, 20, a 300 by 200 window keeps its size and only its corner moves.
    QRect g = w->geometry();
    if (!(flags & SWP_NOMOVE)) g.moveTo(x, y);
    if (!(flags & SWP_NOSIZE)) g.setSize(QSize(std::max(cx, 0), std::max(cy, 0)));
    if (g != w->geometry()) w->setGeometry(g);
    if (flags & SWP_SHOWWINDOW) {
        // The attribute must be set before show(), because Qt reads it while showing the window.
        if (flags & SWP_NOACTIVATE) w->setAttribute(Qt::WA_ShowWithoutActivating);
        w->show();
    }
    if (flags & SWP_HIDEWINDOW) w->hide();
    SyncIfOurs(hwnd);
    return TRUE;
}

// Returns whether the window was visible before the call, not whether the call succeeded. Library
// windows go through their Impl for minimise, maximise and restore; native widgets use Qt's own
// calls.
BOOL ShowWindow(HWND hwnd, int cmdShow) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return FALSE;
    BOOL wasVisible = w->isVisible();
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    switch (cmdShow) {
        case SW_HIDE:
            w->hide();
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            if (impl)
                MinimizeWindow(impl);
            else
                w->showMinimized();
            break;
        case SW_SHOWMAXIMIZED:
            if (impl)
                MaximizeWindow(impl);
            else
                w->showMaximized();
            break;
        case SW_RESTORE:
            if (impl) RestoreWindow(impl);
            w->show();
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            w->setAttribute(Qt::WA_ShowWithoutActivating);
            w->show();
            break;
        default:
            w->show();
            // Plain showing also raises and activates a top-level window, unless it was made with
            // WS_EX_NOACTIVATE. Child widgets are only shown.
            if (w->isWindow() && !(impl && (impl->exStyle & WS_EX_NOACTIVATE))) {
                RaiseWindow(w);
                w->activateWindow();
            }
            break;
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    return w && w->isVisible();
}

BOOL IsWindowEnabled(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    return w && w->isEnabled();
}

// Returns TRUE when the window was disabled before the call. WM_ENABLE is sent after the Qt state
// has changed, even if the state stays the same.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = !w->isEnabled();
    w->setEnabled(enable != FALSE);
    ::SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsIconic(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    return w && w->isMinimized();
}

// A library window keeps its own maximised flag, which is the answer here; Qt's state is asked
// only for native widgets.
BOOL IsZoomed(HWND hwnd) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    if (impl) return impl->zoomed;
    QWidget* w = WidgetOf(hwnd);
    return w && w->isMaximized();
}

// For a library window this is the owner stored in its Impl, whether it is a child or a top-level
// window; for a native surface it is the handle of the Qt parent.
HWND GetParent(HWND hwnd) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    if (impl) return impl->owner;
    QWidget* w = WidgetOf(hwnd);
    return w && w->parentWidget() ? HandleOfWidget(w->parentWidget()) : nullptr;
}

HWND GetWindowOwner(HWND hwnd) { return GetParent(hwnd); }

// Climbs from child window to parent until it meets a window that is not a child. The limit of 64
// steps ends the walk with null should the owner chain form a loop.
HWND DuiTopLevelWindowOf(HWND hwnd) {
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        if (CWindowWnd::Impl* impl = WindowImplOf(hwnd)) {
            if (!impl->child) return hwnd;
            hwnd = impl->owner;
            continue;
        }
        // A native child surface: the window it sits in.
        QWidget* w = WidgetOf(hwnd);
        return w ? HandleOfWidget(w->window()) : nullptr;
    }
    return nullptr;
}

HWND SetFocus(HWND hwnd) {
    HWND old = GetFocus();
    QWidget* w = WidgetOf(hwnd);
    if (w) {
        // The window is activated first because Qt delivers keyboard focus only inside the active
        // window.
        if (w->isWindow()) w->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
    }
    return old;
}

// The focused Qt widget may be an inner one without a library handle, so the search climbs to the
// nearest ancestor that has one.
HWND GetFocus() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (HWND h = HandleOfWidget(w)) return h;
    return nullptr;
}

HWND GetActiveWindow() {
    QWidget* w = QApplication::activeWindow();
    return w ? HandleOfWidget(w) : nullptr;
}

// Acts on the top-level window around the widget, so a child handle brings its whole window
// forward. BringWindowToTop, by contrast, raises the given widget itself and does not activate it.
BOOL SetForegroundWindow(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return FALSE;
    RaiseWindow(w->window());
    w->window()->activateWindow();
    return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL BringWindowToTop(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return FALSE;
    RaiseWindow(w);
    return TRUE;
}

LONG GetWindowLong(HWND hwnd, int index) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    if (!impl) return 0;
    if (index == GWL_STYLE) {
        DWORD s = impl->style;
        QWidget* w = impl->widget.data();
        // WS_VISIBLE is not trusted from the stored style but worked out from the widget on each
        // read.
        if (w && w->isVisible())
            s |= WS_VISIBLE;
        else
            s &= ~WS_VISIBLE;
        return static_cast<LONG>(s);
    }
    if (index == GWL_EXSTYLE) return static_cast<LONG>(impl->exStyle);
    return 0;
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    if (!impl) return 0;
    // Read before the change through GetWindowLong, so the returned old style carries the live
    // WS_VISIBLE bit.
    LONG old = GetWindowLong(hwnd, index);
    if (index == GWL_STYLE)
        impl->style = static_cast<DWORD>(value);
    else if (index == GWL_EXSTYLE) {
        DWORD oldEx = impl->exStyle;
        impl->exStyle = static_cast<DWORD>(value);
        QWidget* w = impl->widget.data();
        // The exclusive or leaves WS_EX_TOPMOST set only if that bit changed. Only then is the Qt
        // flag rewritten, since this hides the window and it must be shown again.
        if (w && w->isWindow() && ((oldEx ^ impl->exStyle) & WS_EX_TOPMOST)) {
            bool visible = w->isVisible();
            w->setWindowFlag(Qt::WindowStaysOnTopHint, (impl->exStyle & WS_EX_TOPMOST) != 0);
            if (visible) w->show();
        }
    }
    return old;
}

// Stores the raw title in the Impl and shows the text DuiShownTitle derives from it. A null text
// counts as empty.
BOOL SetWindowText(HWND hwnd, LPCTSTR text) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return FALSE;
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    if (!impl) {
        w->setWindowTitle(ToQString(text));
        return TRUE;
    }
    impl->title = text ? text : "";
    // The windows it owns that show its title follow.
    if (w->isWindow()) w->setWindowTitle(ToQString(DuiShownTitle(hwnd)));
    // Only owned top-level windows with an empty title of their own are refreshed; those with a
    // title keep it.
    for (HWND owned : WindowsOwnedBy(hwnd))
        if (CWindowWnd::Impl* o = WindowImplOf(owned); o && o->title.empty() && o->widget && o->widget->isWindow())
            o->widget->setWindowTitle(ToQString(DuiShownTitle(owned)));
    return TRUE;
}

int GetWindowText(HWND hwnd, LPTSTR buffer, int maxCount) {
    QWidget* w = WidgetOf(hwnd);
    if (!w || !buffer || maxCount <= 0) return 0;
    // The title as set (a key of the translation map), not as shown.
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    std::string t = impl ? std::string(impl->title) : w->windowTitle().toUtf8().toStdString();
    // One byte is kept for the terminator: with maxCount 5, "Settings" is copied as "Sett" and 4
    // is returned. The count is in bytes, not characters.
    int n = std::min<int>(static_cast<int>(t.size()), maxCount - 1);
    std::memcpy(buffer, t.data(), static_cast<std::size_t>(n));
    buffer[n] = 0;
    return n;
}

// Only schedules a repaint, and Qt merges several requests; UpdateWindow paints at once. A null rc
// marks the whole widget.
BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return FALSE;
    if (rc)
        w->update(ToQRect(*rc));
    else
        w->update();
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return FALSE;
    w->repaint();
    return TRUE;
}

// Tries three kinds of handle in turn: a library window, a registered native widget, and any other
// window handle.
BOOL DestroyWindow(HWND hwnd) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    if (impl) {
        impl->Destroy();
        return TRUE;
    }
    QWidget* w = WidgetOf(hwnd);
    if (w) {
        // The widget itself goes later, from the event loop, so code still running inside it stays
        // valid, while its handle is unregistered now.
        w->deleteLater();
        UnregisterNativeWidget(hwnd);
        return TRUE;
    }
    return DestroyWindowHandle(hwnd);
}

// Climbs from the innermost Qt widget at the screen point to the nearest one with a library
// handle; null when there is none.
HWND WindowFromPoint(POINT pt) {
    QWidget* w = QApplication::widgetAt(pt.x, pt.y);
    for (; w; w = w->parentWidget())
        if (HWND h = HandleOfWidget(w)) return h;
    return nullptr;
}

HWND SetCapture(HWND hwnd) {
    HWND old = g_capture;
    g_capture = hwnd;
    return old;
}

BOOL ReleaseCapture() {
    HWND old = g_capture;
    // Cleared before the message goes out, so a WM_CAPTURECHANGED handler sees no capture, and one
    // it sets itself is not overwritten.
    g_capture = nullptr;
    if (old) ::SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return g_capture; }

// Drops the capture without sending WM_CAPTURECHANGED, and only if this handle holds it.
void ForgetCapture(HWND hwnd) {
    if (g_capture == hwnd) g_capture = nullptr;
}

// ---- Regions --------------------------------------------------------------------------------

struct HRGN__ {
    QRegion region;
    RECT box;
};

// A right or bottom edge before left or top is pulled up to it, giving an empty region instead of
// a negative size. The caller owns the result until SetWindowRgn takes it.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto* r = new HRGN__;
    r->box = RECT{left, top, std::max(left, right), std::max(top, bottom)};
    r->region = QRegion(ToQRect(r->box));
    return r;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    // As GDI: the region ends one pixel short of right and bottom.
    auto* r = new HRGN__;
    // With right 101 and bottom 51 from the origin, the box becomes 0, 0, 100, 50.
    r->box = RECT{left, top, std::max(left, right - 1), std::max(top, bottom - 1)};
    QRect rect = ToQRect(r->box);
    if (ellipseWidth <= 1 || ellipseHeight <= 1) {
        r->region = QRegion(rect);
    } else {
        QPainterPath path;
        // The ellipse sizes are full diameters and Qt wants radii, hence the halves. Diameters of
        // 1 or less take the plain rectangle above.
        path.addRoundedRect(QRectF(rect), ellipseWidth / 2.0, ellipseHeight / 2.0);
        r->region = QRegion(path.toFillPolygon().toPolygon());
    }
    return r;
}

BOOL DeleteRgn(HRGN rgn) {
    delete rgn;
    return TRUE;
}

// Takes ownership of rgn and deletes it on every path, including the failing one, so the caller
// must neither use it nor pass it to DeleteRgn afterwards. A null rgn removes the shape.
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    QWidget* w = WidgetOf(hwnd);
    if (!w) {
        delete rgn;
        return 0;
    }
    if (!rgn) {
        w->clearMask();
        if (impl) impl->hasRegion = false;
        return 1;
    }
    w->setMask(rgn->region);
    if (impl) {
        impl->hasRegion = true;
        // Copied into the Impl because rgn is deleted below; GetWindowRgnBox later answers from
        // regionBox.
        impl->region = rgn->region;
        impl->regionBox = rgn->box;
    }
    delete rgn;
    return 1;
}

int GetWindowRgnBox(HWND hwnd, RECT* box) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    if (!impl || !impl->hasRegion) return 0;
    if (box) *box = impl->regionBox;
    return 2;  // SIMPLEREGION
}

// ---- Monitors -------------------------------------------------------------------------------

namespace {
// A monitor handle is the screen's index in Qt's list plus one, which keeps null free for "no
// monitor". Handles therefore follow the list's order and should be looked up afresh after screens
// are added or removed.
HMONITOR MonitorOfScreen(QScreen* s) {
    const auto screens = QGuiApplication::screens();
    int i = screens.indexOf(s);
    return i < 0 ? nullptr : reinterpret_cast<HMONITOR>(static_cast<std::intptr_t>(i + 1));
}
}  // namespace

// The flags matter only for a handle without a widget; it gets the primary screen unless null was
// asked for.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    QWidget* w = WidgetOf(hwnd);
    if (w) return MonitorOfScreen(ScreenOf(w->window()));
    if (flags == MONITOR_DEFAULTTONULL) return nullptr;
    return MonitorOfScreen(QGuiApplication::primaryScreen());
}

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
    QScreen* s = QGuiApplication::screenAt(QPoint(pt.x, pt.y));
    if (s) return MonitorOfScreen(s);
    if (flags == MONITOR_DEFAULTTONULL) return nullptr;
    if (flags == MONITOR_DEFAULTTONEAREST) {
        long best = -1;
        for (QScreen* c : QGuiApplication::screens()) {
            QRect g = c->geometry();
            // Distance to the screen along one axis, 0 when the point lies within its span. For a
            // screen spanning 0 to 1919 and a point at x 2000, dx is 81; with dy 0 the squared
            // distance is 6561.
            long dx = std::max<long>({0, g.left() - pt.x, pt.x - g.right()});
            long dy = std::max<long>({0, g.top() - pt.y, pt.y - g.bottom()});
            long d = dx * dx + dy * dy;
            // The strict comparison keeps the earlier screen on a tie.
            if (best < 0 || d < best) {
                best = d;
                s = c;
            }
        }
        if (s) return MonitorOfScreen(s);
    }
    return MonitorOfScreen(QGuiApplication::primaryScreen());
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
    if (!info) return FALSE;
    const auto screens = QGuiApplication::screens();
    // Undoes the plus one of MonitorOfScreen: handle 1 is screen 0, and null becomes -1, which the
    // range check rejects.
    auto i = static_cast<qsizetype>(reinterpret_cast<std::intptr_t>(monitor)) - 1;
    if (i < 0 || i >= screens.size()) return FALSE;
    QScreen* s = screens[i];
    info->rcMonitor = FromQRect(s->geometry());
    info->rcWork = FromQRect(s->availableGeometry());
    info->dwFlags = s == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

// All sizes describe the primary screen: the full geometry for the screen metrics, the area
// without panels for the FULLSCREEN ones. Other indexes give 0.
int GetSystemMetrics(int index) {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return 0;
    switch (index) {
        case SM_CXSCREEN:
            return s->geometry().width();
        case SM_CYSCREEN:
            return s->geometry().height();
        case SM_CXFULLSCREEN:
            return s->availableGeometry().width();
        case SM_CYFULLSCREEN:
            return s->availableGeometry().height();
        default:
            return 0;
    }
}

// ---- Window drawing outside a paint pass ---------------------------------------------------------

namespace {
// One GetDC drawing session. The CDuiDC works on the painter, so it has to go first.
struct OverlayDC {
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<CDuiDC> dc;
    HWND hwnd;
};
std::vector<OverlayDC*> g_overlayDcs;
}  // namespace

// Drawing goes into the window's overlay image, not straight to the widget. Each successful call
// for a window must be matched by ReleaseDC, which frees the session and makes the result appear.
HDC GetDC(HWND hwnd) {
    if (!hwnd) return GetScreenDC();
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    QWidget* w = impl ? impl->widget.data() : nullptr;
    if (!w) return nullptr;
    // A changed window size starts a new transparent overlay and drops what was drawn before; at
    // the same size, earlier drawing stays.
    if (impl->overlay.size() != w->size()) {
        impl->overlay = QImage(w->size(), QImage::Format_ARGB32_Premultiplied);
        impl->overlay.fill(Qt::transparent);
    }
    auto* o = new OverlayDC;
    o->hwnd = hwnd;
    o->painter = std::make_unique<QPainter>(&impl->overlay);
    o->dc = std::make_unique<CDuiDC>(o->painter.get());
    g_overlayDcs.push_back(o);
    return o->dc.get();
}

int ReleaseDC(HWND hwnd, HDC dc) {
    if (dc && dc == GetScreenDC()) return 1;
    for (auto it = g_overlayDcs.begin(); it != g_overlayDcs.end(); ++it) {
        if ((*it)->dc.get() != dc) continue;
        OverlayDC* o = *it;
        g_overlayDcs.erase(it);
        // Ends the session in order: the DC, then the painter on the image. The update afterwards
        // schedules the paint pass.
        o->dc.reset();
        o->painter->end();
        delete o;
        if (QWidget* w = WidgetOf(hwnd)) w->update();
        return 1;
    }
    return 0;
}

void DuiSelectDesktopPlatform() {
    auto set = [](const char* name) {
        // An empty variable counts as not set.
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("QT_QPA_PLATFORM")) return;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    bool wayland = set("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0);
    // DISPLAY shows that an X server is reachable. Overwriting is needed because the variable may
    // exist but be empty, which the check above lets through.
    if (wayland && set("DISPLAY")) setenv("QT_QPA_PLATFORM", "xcb", 1);
}
