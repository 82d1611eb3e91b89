#include "platform/dui/UIWindow.h"

#include "core/LogWriter.h"
#include "platform/dui/UIInternal.h"
#include "platform/dui/UIWin32.h"
#include "platform/win/WinSurface.h"
#include "platform/win/WinSync.h"
#include "platform/win/WinTime.h"

#include <QApplication>
#include <QBasicTimer>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <atomic>
#include <cstring>
#include <map>
#include <unordered_map>

namespace {

// ---- Handle registry -----------------------------------------------------------

struct HandleEntry {
    CWindowWnd::Impl* window = nullptr;  // null for native child surfaces
    QPointer<QWidget> widget;
};

std::mutex g_registryLock;
std::unordered_map<HWND, HandleEntry> g_handles;
std::vector<HWND> g_order;  // creation order

void AddHandle(HWND h, CWindowWnd::Impl* window, QWidget* widget) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    g_handles[h] = HandleEntry{window, widget};
    g_order.push_back(h);
}

void RemoveHandle(HWND h) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    g_handles.erase(h);
    g_order.erase(std::remove(g_order.begin(), g_order.end(), h), g_order.end());
}

HandleEntry LookupHandle(HWND h) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    auto it = g_handles.find(h);
    return it == g_handles.end() ? HandleEntry{} : it->second;
}

// ---- Modal loops and quit ---------------------------------------------------------

struct LoopFrame {
    QEventLoop loop;
    HWND hwnd = nullptr;
    UINT result = 0;
    bool objectAlive = true;
};

std::vector<LoopFrame*> g_loops;
bool g_quitPending = false;
int g_quitCode = 0;

void EndAllLoops() {
    for (LoopFrame* f : g_loops) f->loop.exit(0);
}

LoopFrame* FrameOf(HWND h) {
    for (LoopFrame* f : g_loops)
        if (f->hwnd == h) return f;
    return nullptr;
}

// ---- The UI thread's queue ---------------------------------------------------------

std::atomic<bool> g_drainPending{false};
DWORD g_uiThread = 0;
QPointer<QObject> g_dispatcher;

void DrainQueue() {
    g_drainPending = false;
    MSG msg;
    for (int n = 0; n < 2000; ++n) {
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) return;
        if (msg.message == WM_QUIT) {
            g_quitPending = true;
            g_quitCode = static_cast<int>(msg.wParam);
            EndAllLoops();
            continue;
        }
        if (msg.message == WM_CLOSE && msg.hwnd)
            if (LoopFrame* f = FrameOf(msg.hwnd)) f->result = static_cast<UINT>(msg.wParam);
        DispatchMessage(&msg);
    }
    ScheduleQueueDrain();  // more than one batch: let the loop breathe
}

// ---- Key and mouse state -------------------------------------------------------------

std::atomic<bool> g_keys[256];
HWND g_capture = nullptr;
QPointer<QWidget> g_cursorWidget;

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

void TrackModifiers(Qt::KeyboardModifiers mods) {
    SetKeyDown(static_cast<int>(VK_SHIFT), mods & Qt::ShiftModifier);
    SetKeyDown(static_cast<int>(VK_CONTROL), mods & Qt::ControlModifier);
    SetKeyDown(static_cast<int>(VK_MENU), mods & Qt::AltModifier);
}

int VkOfQtKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<int>(VK_F1) + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Pause:
            return VK_PAUSE;
        case Qt::Key_CapsLock:
            return VK_CAPITAL;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Print:
            return VK_SNAPSHOT;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        case Qt::Key_Meta:
            return VK_LWIN;
        case Qt::Key_NumLock:
            return VK_NUMLOCK;
        case Qt::Key_ScrollLock:
            return VK_SCROLL;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            return VK_OEM_PLUS;
        case Qt::Key_Minus:
            return VK_OEM_MINUS;
        case Qt::Key_Asterisk:
            return VK_MULTIPLY;
        case Qt::Key_Slash:
            return VK_DIVIDE;
        case Qt::Key_Period:
            return VK_DECIMAL;
        default:
            return 0;
    }
}

Qt::Edges EdgesOf(LRESULT ht) {
    Qt::Edges e;
    if (ht == HTLEFT || ht == HTTOPLEFT || ht == HTBOTTOMLEFT) e |= Qt::LeftEdge;
    if (ht == HTRIGHT || ht == HTTOPRIGHT || ht == HTBOTTOMRIGHT) e |= Qt::RightEdge;
    if (ht == HTTOP || ht == HTTOPLEFT || ht == HTTOPRIGHT) e |= Qt::TopEdge;
    if (ht == HTBOTTOM || ht == HTBOTTOMLEFT || ht == HTBOTTOMRIGHT) e |= Qt::BottomEdge;
    return e;
}

LPARAM PointParam(const QPoint& p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x())), static_cast<WORD>(static_cast<short>(p.y())));
}

// ---- The window widget -----------------------------------------------------------------

class DuiWidget : public QWidget {
public:
    DuiWidget(CWindowWnd::Impl* impl, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), m_impl(impl) {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    void Detach() { m_impl = nullptr; }
    CWindowWnd::Impl* Window() const { return m_impl; }

    // Sends WM_SIZE / WM_MOVE when the geometry changed since the last one.
    void SyncGeometry() {
        if (!m_impl) return;
        QSize s = size();
        if (s != m_lastSize) {
            m_lastSize = s;
            SetWindowSurfaceSize(m_impl->hwnd, s.width(), s.height());
            WPARAM kind = m_impl->zoomed ? SIZE_MAXIMIZED : (isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED);
            Send(WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(s.width()), static_cast<WORD>(s.height())));
        }
        if (!m_impl) return;
        QPoint p = pos();
        if (p != m_lastPos) {
            m_lastPos = p;
            Send(WM_MOVE, 0, PointParam(p));
        }
    }

    void ResendSize() {
        m_lastSize = QSize(-1, -1);
        SyncGeometry();
    }

    LRESULT Send(UINT msg, WPARAM w, LPARAM l) {
        if (!m_impl || !m_impl->hwnd) return 0;
        return ::SendMessage(m_impl->hwnd, msg, w, l);
    }

protected:
    bool event(QEvent* e) override {
        if (!m_impl) return QWidget::event(e);
        switch (e->type()) {
            case QEvent::WindowActivate:
                Send(WM_NCACTIVATE, TRUE, 0);
                Send(WM_ACTIVATE, WA_ACTIVE, 0);
                break;
            case QEvent::WindowDeactivate:
                Send(WM_NCACTIVATE, FALSE, 0);
                Send(WM_ACTIVATE, WA_INACTIVE, 0);
                break;
            case QEvent::WindowStateChange:
                if (isMinimized())
                    Send(WM_SIZE, SIZE_MINIMIZED, 0);
                else
                    m_lastSize = QSize(), SyncGeometry();
                break;
            case QEvent::ToolTip:
                return true;  // the paint manager shows its own
            default:
                break;
        }
        return QWidget::event(e);
    }

    void paintEvent(QPaintEvent* e) override {
        if (!m_impl) return;
        QPainter p(this);
        if (testAttribute(Qt::WA_TranslucentBackground)) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(e->rect(), Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            p.fillRect(e->rect(), Qt::white);
        }
        if (m_impl->surface) {
            std::lock_guard<std::mutex> lock(m_impl->surface->lock);
            if (!m_impl->surface->frame.isNull()) {
                p.fillRect(rect(), Qt::black);
                p.drawImage(rect(), m_impl->surface->frame);
            }
        }
        CWindowWnd::Impl* impl = m_impl;
        impl->paintPainter = &p;
        impl->paintRect = FromQRect(e->rect());
        Send(WM_PAINT, 0, 0);
        if (m_impl) {
            m_impl->paintPainter = nullptr;
            if (!m_impl->overlay.isNull()) p.drawImage(0, 0, m_impl->overlay);
        }
    }

    void resizeEvent(QResizeEvent*) override { SyncGeometry(); }
    void moveEvent(QMoveEvent*) override { SyncGeometry(); }

    void showEvent(QShowEvent*) override {
        Send(WM_SHOWWINDOW, TRUE, 0);
        SyncGeometry();
    }
    void hideEvent(QHideEvent*) override { Send(WM_SHOWWINDOW, FALSE, 0); }

    void closeEvent(QCloseEvent* e) override {
        if (!m_impl || m_impl->destroying) {
            e->accept();
            return;
        }
        e->ignore();
        Send(WM_SYSCOMMAND, SC_CLOSE, 0);
    }

    void focusInEvent(QFocusEvent*) override { Send(WM_SETFOCUS, 0, 0); }
    void focusOutEvent(QFocusEvent*) override {
        QWidget* now = QApplication::focusWidget();
        if (now && isAncestorOf(now)) return;  // an editor of ours took it
        Send(WM_KILLFOCUS, 0, 0);
    }

    void mousePressEvent(QMouseEvent* e) override {
        g_cursorWidget = this;
        QPoint pt = e->position().toPoint();
        QPoint screen = e->globalPosition().toPoint();
        TrackModifiers(e->modifiers());
        WPARAM keys = MouseKeys(e->buttons(), e->modifiers());
        if (e->button() == Qt::LeftButton) {
            SetKeyDown(static_cast<int>(VK_LBUTTON), true);
            LRESULT ht = Send(WM_NCHITTEST, 0, PointParam(screen));
            if (!m_impl) return;
            if (ht != HTCLIENT && ht != HTNOWHERE && ht != HTTRANSPARENT && ht != HTERROR) {
                Send(WM_NCLBUTTONDOWN, static_cast<WPARAM>(ht), PointParam(screen));
                if (m_impl && ht == HTCAPTION && !m_impl->child) {
                    bool system = windowHandle() && windowHandle()->startSystemMove();
                    if (!system) {
                        m_impl->moving = true;
                        m_impl->moveStart = screen;
                        m_impl->moveOrigin = pos();
                    }
                } else if (m_impl && ht >= HTLEFT && ht <= HTBOTTOMRIGHT && !m_impl->child) {
                    bool system = windowHandle() && windowHandle()->startSystemResize(EdgesOf(ht));
                    if (!system) {
                        m_impl->sizing = ht;
                        m_impl->moveStart = screen;
                        m_impl->sizeOrigin = geometry();
                    }
                }
                return;
            }
            Send(WM_LBUTTONDOWN, keys, PointParam(pt));
        } else if (e->button() == Qt::RightButton) {
            SetKeyDown(static_cast<int>(VK_RBUTTON), true);
            Send(WM_RBUTTONDOWN, keys, PointParam(pt));
        } else if (e->button() == Qt::MiddleButton) {
            SetKeyDown(static_cast<int>(VK_MBUTTON), true);
            Send(WM_MBUTTONDOWN, keys, PointParam(pt));
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (!m_impl) return;
        QPoint pt = e->position().toPoint();
        QPoint screen = e->globalPosition().toPoint();
        WPARAM keys = MouseKeys(e->buttons(), e->modifiers());
        bool dbl = (CallClassStyle() & CS_DBLCLKS) != 0;
        if (e->button() == Qt::LeftButton) {
            SetKeyDown(static_cast<int>(VK_LBUTTON), true);
            LRESULT ht = Send(WM_NCHITTEST, 0, PointParam(screen));
            if (!m_impl) return;
            if (ht == HTCAPTION) {
                Send(WM_NCLBUTTONDBLCLK, static_cast<WPARAM>(ht), PointParam(screen));
                return;
            }
            Send(dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, keys, PointParam(pt));
        } else if (e->button() == Qt::RightButton) {
            Send(dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN, keys, PointParam(pt));
        }
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!m_impl) return;
        QPoint pt = e->position().toPoint();
        WPARAM keys = MouseKeys(e->buttons(), e->modifiers());
        if (e->button() == Qt::LeftButton) {
            SetKeyDown(static_cast<int>(VK_LBUTTON), false);
            if (m_impl->moving || m_impl->sizing) {
                m_impl->moving = false;
                m_impl->sizing = 0;
                return;
            }
            Send(WM_LBUTTONUP, keys, PointParam(pt));
        } else if (e->button() == Qt::RightButton) {
            SetKeyDown(static_cast<int>(VK_RBUTTON), false);
            Send(WM_RBUTTONUP, keys, PointParam(pt));
            if (m_impl)
                Send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_impl->hwnd), PointParam(e->globalPosition().toPoint()));
        } else if (e->button() == Qt::MiddleButton) {
            SetKeyDown(static_cast<int>(VK_MBUTTON), false);
            Send(WM_MBUTTONUP, keys, PointParam(pt));
        }
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        if (!m_impl) return;
        g_cursorWidget = this;
        QPoint screen = e->globalPosition().toPoint();
        if (m_impl->moving) {
            move(m_impl->moveOrigin + (screen - m_impl->moveStart));
            return;
        }
        if (m_impl->sizing) {
            ResizeByBorder(screen);
            return;
        }
        QPoint pt = e->position().toPoint();
        WPARAM keys = MouseKeys(e->buttons(), e->modifiers());
        HWND h = m_impl->hwnd;
        // While a button is down the window keeps the mouse (capture).
        LRESULT ht = e->buttons() != Qt::NoButton ? HTCLIENT : Send(WM_NCHITTEST, 0, PointParam(screen));
        if (!m_impl) return;
        if (ht == HTCLIENT || ht == HTNOWHERE || ht == HTERROR || ht == HTTRANSPARENT) {
            m_impl->inClient = true;
            // The mouse position first, so that the cursor follows the control under it.
            Send(WM_MOUSEMOVE, keys, PointParam(pt));
            Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            m_hoverPoint = pt;
            m_hover.start(400, this);
            return;
        }
        if (m_impl->inClient) {
            m_impl->inClient = false;
            m_hover.stop();
            Send(WM_MOUSELEAVE, 0, 0);
        }
        Send(WM_NCMOUSEMOVE, static_cast<WPARAM>(ht), PointParam(screen));
        Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(static_cast<WORD>(ht), WM_MOUSEMOVE));
    }

    // Border drag without a window manager: the edges named by the hit code
    // follow the pointer.
    void ResizeByBorder(QPoint screen) {
        QRect g = m_impl->sizeOrigin;
        QPoint d = screen - m_impl->moveStart;
        LRESULT ht = m_impl->sizing;
        if (ht == HTLEFT || ht == HTTOPLEFT || ht == HTBOTTOMLEFT) g.setLeft(g.left() + d.x());
        if (ht == HTRIGHT || ht == HTTOPRIGHT || ht == HTBOTTOMRIGHT) g.setRight(g.right() + d.x());
        if (ht == HTTOP || ht == HTTOPLEFT || ht == HTTOPRIGHT) g.setTop(g.top() + d.y());
        if (ht == HTBOTTOM || ht == HTBOTTOMLEFT || ht == HTBOTTOMRIGHT) g.setBottom(g.bottom() + d.y());
        QSize size = g.size().expandedTo(minimumSize()).boundedTo(maximumSize());
        if (ht == HTLEFT || ht == HTTOPLEFT || ht == HTBOTTOMLEFT) g.setLeft(g.right() + 1 - size.width());
        if (ht == HTTOP || ht == HTTOPLEFT || ht == HTTOPRIGHT) g.setTop(g.bottom() + 1 - size.height());
        g.setSize(size);
        setGeometry(g);
        SyncGeometry();
    }

    void leaveEvent(QEvent*) override {
        m_hover.stop();
        Send(WM_MOUSELEAVE, 0, 0);
    }

    void timerEvent(QTimerEvent* e) override {
        if (e->timerId() == m_hover.timerId()) {
            m_hover.stop();
            if (underMouse()) Send(WM_MOUSEHOVER, 0, PointParam(m_hoverPoint));
            return;
        }
        QWidget::timerEvent(e);
    }

    void wheelEvent(QWheelEvent* e) override {
        QPoint screen = e->globalPosition().toPoint();
        WPARAM keys = MouseKeys(e->buttons(), e->modifiers());
        int dy = e->angleDelta().y(), dx = e->angleDelta().x();
        if (dy != 0)
            Send(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(static_cast<short>(dy))),
                 PointParam(screen));
        else if (dx != 0)
            Send(WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(static_cast<short>(dx))),
                 PointParam(screen));
        e->accept();
    }

    void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }

private:
    UINT CallClassStyle();

    bool PreFilter(UINT msg, WPARAM w, LPARAM l);

    void Key(QKeyEvent* e, bool down) {
        if (!m_impl) return;
        TrackModifiers(e->modifiers());
        int vk = VkOfQtKey(e->key());
        bool alt = e->modifiers() & Qt::AltModifier;
        LPARAM lp = 1 | (e->isAutoRepeat() ? (1 << 30) : 0);
        if (vk) SetKeyDown(vk, down);
        if (!down) {
            if (vk && !PreFilter(alt ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk), lp))
                Send(alt ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk), lp | (3LL << 30));
            return;
        }
        if (vk && !PreFilter(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), lp))
            Send(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), lp);
        if (!m_impl) return;
        const QString text = e->text();
        for (char32_t ch : text.toUcs4()) {
            if (!m_impl) return;
            UINT msg = alt ? WM_SYSCHAR : WM_CHAR;
            if (!PreFilter(msg, ch, lp)) Send(msg, ch, lp);
        }
    }

    CWindowWnd::Impl* m_impl;
    QSize m_lastSize{-1, -1};
    QPoint m_lastPos{-100000, -100000};
    QBasicTimer m_hover;
    QPoint m_hoverPoint;
};

// Native child surface: shows the latest picture handed to its handle.
class NativeSurface : public QWidget {
public:
    NativeSurface(QWidget* parent, std::shared_ptr<SurfaceState> state) : QWidget(parent), m_state(std::move(state)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    ~NativeSurface() override {
        if (m_hwnd) UnregisterNativeWidget(m_hwnd);
    }
    HWND m_hwnd = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        std::lock_guard<std::mutex> lock(m_state->lock);
        if (!m_state->frame.isNull()) p.drawImage(rect(), m_state->frame);
    }
    void resizeEvent(QResizeEvent*) override {
        if (m_hwnd) SetWindowSurfaceSize(m_hwnd, width(), height());
    }

private:
    std::shared_ptr<SurfaceState> m_state;
};

}  // namespace

void ReleaseNativeChildren(QWidget* top) {
    // No meta-object of its own: find the surfaces by their C++ type.
    for (QWidget* w : top->findChildren<QWidget*>()) {
        auto* n = dynamic_cast<NativeSurface*>(w);
        if (!n || !n->m_hwnd) continue;
        UnregisterNativeWidget(n->m_hwnd);
        n->m_hwnd = nullptr;
    }
}

void ReleaseNativeSurface(QWidget* surface) {
    auto* n = dynamic_cast<NativeSurface*>(surface);
    if (!n || !n->m_hwnd) return;
    UnregisterNativeWidget(n->m_hwnd);
    n->m_hwnd = nullptr;
}

QWidget* CreateNativeSurface(QWidget* parent, HWND* hwnd) {
    auto state = std::make_shared<SurfaceState>();
    auto* w = new NativeSurface(parent, state);
    w->m_hwnd = RegisterNativeWidget(w, state);
    if (hwnd) *hwnd = w->m_hwnd;
    return w;
}

namespace {

SurfacePresenter MakePresenter(std::shared_ptr<SurfaceState> state) {
    return [state](const SurfaceFrame& f) {
        if (!f.pixels || f.width <= 0 || f.height <= 0 || f.stride < f.width * 4) return;
        QImage copy(static_cast<const uchar*>(f.pixels), f.width, f.height, f.stride, QImage::Format_ARGB32);
        QImage owned = copy.copy();
        QPointer<QWidget> widget;
        {
            std::lock_guard<std::mutex> lock(state->lock);
            state->frame = std::move(owned);
            widget = state->widget;
        }
        if (!widget) return;
        QMetaObject::invokeMethod(
            widget.data(),
            [state] {
                QWidget* w = nullptr;
                {
                    std::lock_guard<std::mutex> lock(state->lock);
                    w = state->widget.data();
                }
                if (w) w->update();
            },
            Qt::QueuedConnection);
    };
}

DuiWidget* DuiWidgetOf(HWND h) {
    CWindowWnd::Impl* impl = WindowImplOf(h);
    return impl ? static_cast<DuiWidget*>(impl->widget.data()) : nullptr;
}

// Raising is not known to every platform plugin (offscreen warns).
void RaiseWindow(QWidget* w) {
    static const bool canRaise = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (canRaise) w->raise();
}

QScreen* ScreenOf(QWidget* w) {
    QScreen* s = w ? w->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

}  // namespace

// ---- Internal API ----------------------------------------------------------------

CWindowWnd::Impl* WindowImplOf(HWND hwnd) { return LookupHandle(hwnd).window; }

QWidget* WidgetOf(HWND hwnd) { return LookupHandle(hwnd).widget.data(); }

HWND HandleOfWidget(const QWidget* widget) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    for (auto& [h, e] : g_handles)
        if (e.widget.data() == widget) return h;
    return nullptr;
}

HWND RegisterNativeWidget(QWidget* widget, std::shared_ptr<SurfaceState> surface) {
    EnsureUiQueue();
    HWND h = RegisterWindowHandle(
        [](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT { return DefWindowProc(hwnd, msg, w, l); });
    if (!h) return nullptr;
    AddHandle(h, nullptr, widget);
    if (surface) {
        surface->widget = widget;
        RegisterWindowSurface(h, MakePresenter(surface));
        SetWindowSurfaceSize(h, widget->width(), widget->height());
    }
    return h;
}

void UnregisterNativeWidget(HWND hwnd) {
    RegisterWindowSurface(hwnd, SurfacePresenter());
    RemoveHandle(hwnd);
    UnregisterWindowHandle(hwnd);
}

void EnsureUiQueue() {
    if (g_dispatcher || !QCoreApplication::instance()) return;
    EnsureThreadMessageQueue();
    g_uiThread = GetCurrentThreadId();
    g_dispatcher = new QObject(QCoreApplication::instance());
    QPointer<QObject> dispatcher = g_dispatcher;
    SetThreadQueueWakeHook(g_uiThread, [] { ScheduleQueueDrain(); });
    ScheduleQueueDrain();
}

void ScheduleQueueDrain() {
    if (g_drainPending.exchange(true)) return;
    QObject* d = g_dispatcher.data();
    if (!d) {
        g_drainPending = false;
        return;
    }
    QMetaObject::invokeMethod(
        d, [] { DrainQueue(); }, Qt::QueuedConnection);
}

int VkFromQtKey(int key) { return VkOfQtKey(key); }

bool IsQuitPending() { return g_quitPending; }
int QuitCode() { return g_quitCode; }
void ClearQuit() { g_quitPending = false; }

void SetKeyDown(int vk, bool down) {
    if (vk > 0 && vk < 256) g_keys[vk] = down;
}

UINT DuiWidget::CallClassStyle() {
    // The class style is the window object's (protected there): Impl is a friend.
    struct Access : CWindowWnd {
        static UINT Style(CWindowWnd* w) { return (w->*(&Access::GetClassStyle))(); }
    };
    return m_impl ? Access::Style(m_impl->self) : 0;
}

// ---- Paint manager hooks of a window ---------------------------------------------------

namespace {
std::unordered_multimap<HWND, CPaintManagerUI*> g_managers;
}

void AttachManagerToWindow(HWND hwnd, CPaintManagerUI* manager) {
    DetachManagerFromWindow(hwnd, manager);
    g_managers.emplace(hwnd, manager);
}

void DetachManagerFromWindow(HWND hwnd, CPaintManagerUI* manager) {
    for (auto it = g_managers.begin(); it != g_managers.end();) {
        if (it->second == manager && (hwnd == nullptr || it->first == hwnd))
            it = g_managers.erase(it);
        else
            ++it;
    }
}

CPaintManagerUI* ManagerOfWindow(HWND hwnd) {
    auto it = g_managers.find(hwnd);
    return it == g_managers.end() ? nullptr : it->second;
}

bool DuiWidget::PreFilter(UINT msg, WPARAM w, LPARAM l) {
    if (!m_impl) return true;
    HWND h = m_impl->hwnd;
    std::vector<CPaintManagerUI*> managers;
    auto range = g_managers.equal_range(h);
    for (auto it = range.first; it != range.second; ++it) managers.push_back(it->second);
    for (CPaintManagerUI* m : managers) {
        LRESULT res = 0;
        if (m->PreMessageHandler(msg, w, l, res)) return true;
        if (!m_impl) return true;
    }
    return false;
}

// ---- CWindowWnd --------------------------------------------------------------------------

CWindowWnd::CWindowWnd() : m_impl(std::make_unique<Impl>()) {
    m_impl->self = this;
    m_impl->regionBox = RECT{};
    m_impl->paintRect = RECT{};
}

CWindowWnd::~CWindowWnd() {
    HWND h = m_hWnd;
    if (h && !m_impl->subclassed) {
        // Deleted while its window exists: remove the window without calling
        // into the object any more.
        if (LoopFrame* f = FrameOf(h)) {
            f->objectAlive = false;
            f->loop.exit(0);
        }
        RegisterWindowSurface(h, SurfacePresenter());
        RemoveHandle(h);
        UnregisterWindowHandle(h);
        if (auto* w = static_cast<DuiWidget*>(m_impl->widget.data())) {
            w->Detach();
            w->hide();
            w->deleteLater();
        }
    } else if (h) {
        RemoveHandle(h);
    }
    if (m_impl->surface) {
        std::lock_guard<std::mutex> lock(m_impl->surface->lock);
        m_impl->surface->widget = nullptr;
    }
    m_hWnd = nullptr;
}

HWND CWindowWnd::GetHWND() const { return m_hWnd; }

QWidget* CWindowWnd::GetWidget() const { return m_impl->widget.data(); }

bool CWindowWnd::IsModal() const { return m_hWnd && FrameOf(m_hWnd) != nullptr; }

LPCTSTR CWindowWnd::GetWindowClassName() const { return "DuiWindow"; }
LPCTSTR CWindowWnd::GetSuperClassName() const { return nullptr; }
UINT CWindowWnd::GetClassStyle() const { return 0; }

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc, HMENU hMenu) {
    return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                  hMenu);
}

HWND CWindowWnd::CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle, DWORD dwExStyle) {
    return Create(hwndParent, pstrWindowName, dwStyle, dwExStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy,
                        HMENU) {
    if (m_hWnd) return m_hWnd;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        LOG_ERROR("window \"%s\": no QApplication", pstrName ? pstrName : "");
        return nullptr;
    }
    EnsureUiQueue();
    Impl* impl = m_impl.get();
    impl->style = dwStyle;
    impl->exStyle = dwExStyle;
    impl->title = pstrName ? pstrName : "";
    impl->owner = hwndParent;
    impl->child = (dwStyle & WS_CHILD) != 0;
    impl->destroying = false;

    QWidget* parentWidget = impl->child ? WidgetOf(hwndParent) : nullptr;
    if (impl->child && !parentWidget) {
        LOG_ERROR("child window \"%s\" without a valid parent", pstrName ? pstrName : "");
        return nullptr;
    }
    Qt::WindowFlags flags;
    if (!impl->child) {
        flags = Qt::Window | Qt::FramelessWindowHint;
        if (dwExStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
        if (dwExStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    }
    auto* widget = new DuiWidget(impl, parentWidget, flags);
    impl->widget = widget;
    widget->setWindowTitle(ToQString(impl->title));
    if (dwExStyle & WS_EX_NOACTIVATE) widget->setAttribute(Qt::WA_ShowWithoutActivating);
    widget->setAttribute(Qt::WA_DeleteOnClose, false);

    impl->surface = std::make_shared<SurfaceState>();
    impl->surface->widget = widget;

    HWND h = RegisterWindowHandle([impl](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        CWindowWnd* self = impl->self;
        if (msg == WM_NCDESTROY) {
            LRESULT r = self->HandleMessage(msg, w, l);
            // Final step: the object may delete itself in OnFinalMessage.
            if (LoopFrame* f = FrameOf(hwnd)) f->loop.exit(0);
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
    m_hWnd = h;
    impl->hwnd = h;
    AddHandle(h, impl, widget);
    RegisterWindowSurface(h, MakePresenter(impl->surface));

    // Geometry: defaults until the skin sets its size.
    QScreen* screen = ScreenOf(parentWidget ? parentWidget : (hwndParent ? WidgetOf(hwndParent) : nullptr));
    QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int w = cx == CW_USEDEFAULT ? 640 : std::max(cx, 0);
    int hgt = cy == CW_USEDEFAULT ? 480 : std::max(cy, 0);
    int px = x == CW_USEDEFAULT ? (impl->child ? 0 : avail.left() + 40) : x;
    int py = y == CW_USEDEFAULT ? (impl->child ? 0 : avail.top() + 40) : y;
    widget->setGeometry(px, py, w, hgt);

    if (!impl->child && hwndParent) {
        if (QWidget* ownerWidget = WidgetOf(hwndParent)) {
            widget->winId();
            if (widget->windowHandle() && ownerWidget->window()->windowHandle())
                widget->windowHandle()->setTransientParent(ownerWidget->window()->windowHandle());
        }
    }

    if (::SendMessage(h, WM_CREATE, 0, 0) == -1) {
        if (IsWindow(h)) ::DestroyWindow(h);
        return nullptr;
    }
    if (!IsWindow(h)) return nullptr;
    // Min/max sizes from the window.
    MINMAXINFO mmi;
    mmi.ptMaxTrackSize = POINT{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    ::SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (!IsWindow(h) || !impl->widget) return nullptr;
    if (mmi.ptMinTrackSize.x > 0 || mmi.ptMinTrackSize.y > 0)
        widget->setMinimumSize(std::max<int>(0, mmi.ptMinTrackSize.x), std::max<int>(0, mmi.ptMinTrackSize.y));
    if (mmi.ptMaxTrackSize.x > 0 && mmi.ptMaxTrackSize.y > 0)
        widget->setMaximumSize(std::min<int>(QWIDGETSIZE_MAX, mmi.ptMaxTrackSize.x),
                               std::min<int>(QWIDGETSIZE_MAX, mmi.ptMaxTrackSize.y));
    // The final size once more, now that the window has its skin.
    widget->ResendSize();
    if (!IsWindow(h)) return nullptr;
    if (dwStyle & WS_VISIBLE) ShowWindow(true, !(dwExStyle & WS_EX_NOACTIVATE));
    return m_hWnd;
}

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
    SetWindowProcedure(m_hWnd, [](HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProc(h, msg, w, l); });
    m_impl->subclassed = false;
    m_hWnd = nullptr;
}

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
    if (bTakeFocus) {
        RaiseWindow(w);
        w->activateWindow();
        w->setFocus(Qt::ActiveWindowFocusReason);
    }
}

UINT CWindowWnd::ShowModal() {
    HWND h = m_hWnd;
    if (!h || !IsWindow(h)) return static_cast<UINT>(-1);
    EnsureUiQueue();
    HWND owner = m_impl->child ? nullptr : m_impl->owner;
    bool ownerWasEnabled = owner && IsWindow(owner) && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    LoopFrame frame;
    frame.hwnd = h;
    ShowWindow(true, true);
    if (!g_quitPending && IsWindow(h)) {
        g_loops.push_back(&frame);
        ScheduleQueueDrain();
        if (IsWindow(h)) frame.loop.exec();
        g_loops.erase(std::remove(g_loops.begin(), g_loops.end(), &frame), g_loops.end());
    }
    if (ownerWasEnabled && IsWindow(owner)) {
        EnableWindow(owner, TRUE);
        if (QWidget* ow = WidgetOf(owner)) ow->activateWindow();
    }
    if (g_quitPending) {
        if (g_loops.empty())
            g_quitPending = false;
        else
            g_loops.back()->loop.exit(0);
    }
    return frame.result;
}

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
    QRect target = (cw && cw->isVisible() && !cw->isMinimized()) ? cw->frameGeometry() : area;
    int x = target.center().x() + 1 - w->width() / 2;
    int y = target.center().y() + 1 - w->height() / 2;
    x = std::max(area.left(), std::min(x, area.left() + area.width() - w->width()));
    y = std::max(area.top(), std::min(y, area.top() + area.height() - w->height()));
    w->move(x, y);
    static_cast<DuiWidget*>(w)->SyncGeometry();
}

void CWindowWnd::SetIcon(UINT) {}

void CWindowWnd::FullScreen(bool bFull) {
    QWidget* w = m_impl->widget.data();
    if (!w || m_impl->child || bFull == m_impl->fullScreen) return;
    if (bFull) {
        m_impl->fullScreenRestore = w->geometry();
        QScreen* s = ScreenOf(w);
        m_impl->fullScreen = true;
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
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

void CWindowWnd::ResizeClient(int cx, int cy) {
    QWidget* w = m_impl->widget.data();
    if (!w) return;
    w->resize(cx < 0 ? w->width() : cx, cy < 0 ? w->height() : cy);
    static_cast<DuiWidget*>(w)->SyncGeometry();
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

void CWindowWnd::Impl::Destroy() {
    if (destroying || !hwnd) return;
    destroying = true;
    HWND h = hwnd;
    // Owned and child windows go first.
    std::vector<HWND> dependants;
    {
        std::lock_guard<std::mutex> lock(g_registryLock);
        for (HWND other : g_order) {
            auto it = g_handles.find(other);
            if (it != g_handles.end() && it->second.window && it->second.window->owner == h)
                dependants.push_back(other);
        }
    }
    for (HWND d : dependants)
        if (CWindowWnd::Impl* di = WindowImplOf(d)) di->Destroy();
    if (g_capture == h) g_capture = nullptr;
    if (QWidget* w = widget.data()) w->hide();
    DestroyWindowHandle(h);  // WM_DESTROY, WM_NCDESTROY; `this` may be gone now
}

CWindowWnd* GetWindowObject(HWND hwnd) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    return impl ? impl->self : nullptr;
}

// ---- Default window procedure ---------------------------------------------------------------

namespace {
void Maximize(CWindowWnd::Impl* impl) {
    QWidget* w = impl->widget.data();
    if (!w || impl->zoomed) return;
    QScreen* s = ScreenOf(w);
    QRect mon = s ? s->geometry() : QRect(0, 0, 1024, 768);
    QRect work = s ? s->availableGeometry() : mon;
    MINMAXINFO mmi;
    mmi.ptMaxPosition = POINT{work.left() - mon.left(), work.top() - mon.top()};
    mmi.ptMaxSize = POINT{work.width(), work.height()};
    mmi.ptMaxTrackSize = POINT{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    HWND h = impl->hwnd;
    ::SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (!IsWindow(h) || !impl->widget) return;
    impl->zoomRestore = w->geometry();
    impl->zoomed = true;
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->setGeometry(mon.left() + mmi.ptMaxPosition.x, mon.top() + mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y);
    if (!w->isVisible()) w->show();
    static_cast<DuiWidget*>(w)->SyncGeometry();
}

void Restore(CWindowWnd::Impl* impl) {
    QWidget* w = impl->widget.data();
    if (!w) return;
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

void Minimize(CWindowWnd::Impl* impl) {
    QWidget* w = impl->widget.data();
    if (!w) return;
    w->showMinimized();
    ::SendMessage(impl->hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
}
}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    switch (msg) {
        case WM_CLOSE:
            ::DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            if (!impl) return 0;
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    ::SendMessage(hwnd, WM_CLOSE, 0, 0);
                    return 0;
                case SC_MINIMIZE:
                    Minimize(impl);
                    return 0;
                case SC_MAXIMIZE:
                    Maximize(impl);
                    return 0;
                case SC_RESTORE:
                    Restore(impl);
                    return 0;
                case SC_MOVE:
                    if (QWidget* w = impl->widget.data())
                        if (w->windowHandle()) w->windowHandle()->startSystemMove();
                    return 0;
                default:
                    return 0;
            }
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4) ::SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_NCLBUTTONDBLCLK:
            if (impl && wParam == static_cast<WPARAM>(HTCAPTION) && (impl->style & WS_MAXIMIZEBOX))
                ::SendMessage(hwnd, WM_SYSCOMMAND, impl->zoomed ? SC_RESTORE : SC_MAXIMIZE, 0);
            return 0;
        case WM_SETCURSOR: {
            LPCTSTR id = IDC_ARROW;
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
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_NCACTIVATE:
            return TRUE;
        case WM_MOUSEACTIVATE:
            return 1;
        default:
            return 0;
    }
}

// ---- Window calls on HWNDs -------------------------------------------------------------------

BOOL GetClientRect(HWND hwnd, RECT* rc) {
    QWidget* w = WidgetOf(hwnd);
    if (!w || !rc) return FALSE;
    *rc = RECT{0, 0, w->width(), w->height()};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rc) {
    QWidget* w = WidgetOf(hwnd);
    if (!w || !rc) return FALSE;
    QPoint tl = w->isWindow() ? w->pos() : w->mapToGlobal(QPoint(0, 0));
    *rc = RECT{tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height()};
    return TRUE;
}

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
void SyncIfOurs(HWND hwnd) {
    if (DuiWidget* dw = DuiWidgetOf(hwnd)) dw->SyncGeometry();
}
}  // namespace

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return FALSE;
    w->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    SyncIfOurs(hwnd);
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return FALSE;
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            bool top = insertAfter == HWND_TOPMOST;
            if (w->isWindow() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != top) {
                bool visible = w->isVisible();
                w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
                if (visible) w->show();
            }
        } else if (insertAfter == HWND_BOTTOM) {
            w->lower();
        } else {
            RaiseWindow(w);
        }
    }
    QRect g = w->geometry();
    if (!(flags & SWP_NOMOVE)) g.moveTo(x, y);
    if (!(flags & SWP_NOSIZE)) g.setSize(QSize(std::max(cx, 0), std::max(cy, 0)));
    if (g != w->geometry()) w->setGeometry(g);
    if (flags & SWP_SHOWWINDOW) {
        if (flags & SWP_NOACTIVATE) w->setAttribute(Qt::WA_ShowWithoutActivating);
        w->show();
    }
    if (flags & SWP_HIDEWINDOW) w->hide();
    SyncIfOurs(hwnd);
    return TRUE;
}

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
                Minimize(impl);
            else
                w->showMinimized();
            break;
        case SW_SHOWMAXIMIZED:
            if (impl)
                Maximize(impl);
            else
                w->showMaximized();
            break;
        case SW_RESTORE:
            if (impl) Restore(impl);
            w->show();
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            w->setAttribute(Qt::WA_ShowWithoutActivating);
            w->show();
            break;
        default:
            w->show();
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

BOOL IsZoomed(HWND hwnd) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    if (impl) return impl->zoomed;
    QWidget* w = WidgetOf(hwnd);
    return w && w->isMaximized();
}

HWND GetParent(HWND hwnd) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    if (impl) return impl->owner;
    QWidget* w = WidgetOf(hwnd);
    return w && w->parentWidget() ? HandleOfWidget(w->parentWidget()) : nullptr;
}

HWND GetWindowOwner(HWND hwnd) { return GetParent(hwnd); }

HWND SetFocus(HWND hwnd) {
    HWND old = GetFocus();
    QWidget* w = WidgetOf(hwnd);
    if (w) {
        if (w->isWindow()) w->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
    }
    return old;
}

HWND GetFocus() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (HWND h = HandleOfWidget(w)) return h;
    return nullptr;
}

HWND GetActiveWindow() {
    QWidget* w = QApplication::activeWindow();
    return w ? HandleOfWidget(w) : nullptr;
}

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
    LONG old = GetWindowLong(hwnd, index);
    if (index == GWL_STYLE)
        impl->style = static_cast<DWORD>(value);
    else if (index == GWL_EXSTYLE) {
        DWORD oldEx = impl->exStyle;
        impl->exStyle = static_cast<DWORD>(value);
        QWidget* w = impl->widget.data();
        if (w && w->isWindow() && ((oldEx ^ impl->exStyle) & WS_EX_TOPMOST)) {
            bool visible = w->isVisible();
            w->setWindowFlag(Qt::WindowStaysOnTopHint, (impl->exStyle & WS_EX_TOPMOST) != 0);
            if (visible) w->show();
        }
    }
    return old;
}

BOOL SetWindowText(HWND hwnd, LPCTSTR text) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return FALSE;
    w->setWindowTitle(ToQString(text));
    if (CWindowWnd::Impl* impl = WindowImplOf(hwnd)) impl->title = text ? text : "";
    return TRUE;
}

int GetWindowText(HWND hwnd, LPTSTR buffer, int maxCount) {
    QWidget* w = WidgetOf(hwnd);
    if (!w || !buffer || maxCount <= 0) return 0;
    std::string t = w->windowTitle().toUtf8().toStdString();
    int n = std::min<int>(static_cast<int>(t.size()), maxCount - 1);
    std::memcpy(buffer, t.data(), static_cast<std::size_t>(n));
    buffer[n] = 0;
    return n;
}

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

BOOL DestroyWindow(HWND hwnd) {
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    if (impl) {
        impl->Destroy();
        return TRUE;
    }
    QWidget* w = WidgetOf(hwnd);
    if (w) {
        w->deleteLater();
        UnregisterNativeWidget(hwnd);
        return TRUE;
    }
    return DestroyWindowHandle(hwnd);
}

HWND WindowFromPoint(POINT pt) {
    QWidget* w = QApplication::widgetAt(pt.x, pt.y);
    for (; w; w = w->parentWidget())
        if (HWND h = HandleOfWidget(w)) return h;
    return nullptr;
}

BOOL GetCursorPos(POINT* pt) {
    if (!pt) return FALSE;
    QPoint p = QCursor::pos();
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    QCursor::setPos(x, y);
    return TRUE;
}

namespace {
Qt::CursorShape ShapeOfId(std::uintptr_t id) {
    switch (id) {
        case 32513:
            return Qt::IBeamCursor;
        case 32514:
            return Qt::WaitCursor;
        case 32515:
            return Qt::CrossCursor;
        case 32642:
            return Qt::SizeFDiagCursor;
        case 32643:
            return Qt::SizeBDiagCursor;
        case 32644:
            return Qt::SizeHorCursor;
        case 32645:
            return Qt::SizeVerCursor;
        case 32646:
            return Qt::SizeAllCursor;
        case 32648:
            return Qt::ForbiddenCursor;
        case 32649:
            return Qt::PointingHandCursor;
        default:
            return Qt::ArrowCursor;
    }
}
HCURSOR g_currentCursor = nullptr;
}  // namespace

HCURSOR LoadCursor(HINSTANCE, LPCTSTR name) {
    auto id = reinterpret_cast<std::uintptr_t>(name);
    return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(ShapeOfId(id)) + 1);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = g_currentCursor;
    g_currentCursor = cursor;
    if (QWidget* w = g_cursorWidget.data()) {
        if (!cursor)
            w->setCursor(Qt::BlankCursor);
        else
            w->setCursor(static_cast<Qt::CursorShape>(reinterpret_cast<std::uintptr_t>(cursor) - 1));
    }
    return old;
}

HWND SetCapture(HWND hwnd) {
    HWND old = g_capture;
    g_capture = hwnd;
    return old;
}

BOOL ReleaseCapture() {
    HWND old = g_capture;
    g_capture = nullptr;
    if (old) ::SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return g_capture; }

short GetKeyState(int vk) {
    if (vk <= 0 || vk >= 256) return 0;
    bool down = g_keys[vk];
    if (!down) {
        if (vk == static_cast<int>(VK_LSHIFT) || vk == static_cast<int>(VK_RSHIFT)) down = g_keys[VK_SHIFT];
        if (vk == static_cast<int>(VK_LCONTROL) || vk == static_cast<int>(VK_RCONTROL)) down = g_keys[VK_CONTROL];
        if (vk == static_cast<int>(VK_LMENU) || vk == static_cast<int>(VK_RMENU)) down = g_keys[VK_MENU];
    }
    return down ? static_cast<short>(0x8000) : 0;
}

short GetAsyncKeyState(int vk) { return GetKeyState(vk); }

// ---- Regions --------------------------------------------------------------------------------

struct HRGN__ {
    QRegion region;
    RECT box;
};

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto* r = new HRGN__;
    r->box = RECT{left, top, std::max(left, right), std::max(top, bottom)};
    r->region = QRegion(ToQRect(r->box));
    return r;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    // As GDI: the region ends one pixel short of right and bottom.
    auto* r = new HRGN__;
    r->box = RECT{left, top, std::max(left, right - 1), std::max(top, bottom - 1)};
    QRect rect = ToQRect(r->box);
    if (ellipseWidth <= 1 || ellipseHeight <= 1) {
        r->region = QRegion(rect);
    } else {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect), ellipseWidth / 2.0, ellipseHeight / 2.0);
        r->region = QRegion(path.toFillPolygon().toPolygon());
    }
    return r;
}

BOOL DeleteRgn(HRGN rgn) {
    delete rgn;
    return TRUE;
}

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
HMONITOR MonitorOfScreen(QScreen* s) {
    const auto screens = QGuiApplication::screens();
    int i = screens.indexOf(s);
    return i < 0 ? nullptr : reinterpret_cast<HMONITOR>(static_cast<std::intptr_t>(i + 1));
}
}  // namespace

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
            long dx = std::max<long>({0, g.left() - pt.x, pt.x - g.right()});
            long dy = std::max<long>({0, g.top() - pt.y, pt.y - g.bottom()});
            long d = dx * dx + dy * dy;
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
    auto i = static_cast<qsizetype>(reinterpret_cast<std::intptr_t>(monitor)) - 1;
    if (i < 0 || i >= screens.size()) return FALSE;
    QScreen* s = screens[i];
    info->rcMonitor = FromQRect(s->geometry());
    info->rcWork = FromQRect(s->availableGeometry());
    info->dwFlags = s == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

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
struct OverlayDC {
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<CDuiDC> dc;
    HWND hwnd;
};
std::vector<OverlayDC*> g_overlayDcs;
}  // namespace

HDC GetDC(HWND hwnd) {
    if (!hwnd) return GetScreenDC();
    CWindowWnd::Impl* impl = WindowImplOf(hwnd);
    QWidget* w = impl ? impl->widget.data() : nullptr;
    if (!w) return nullptr;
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
        o->dc.reset();
        o->painter->end();
        delete o;
        if (QWidget* w = WidgetOf(hwnd)) w->update();
        return 1;
    }
    return 0;
}

// ---- WindowImplBase -----------------------------------------------------------------------------

namespace {
// The default of most handlers: let the paint manager and the default
// handling see the message.
LRESULT Unhandled(BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
}  // namespace

void WindowImplBase::OnFinalMessage(HWND) {
    m_PaintManager.RemovePreMessageFilter(this);
    m_PaintManager.RemoveNotifier(this);
    m_PaintManager.ReapObjects(m_PaintManager.GetRoot());
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
        return;
    }
    NotifyPump(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
    if (!msg.pSender) return;
    CDuiString name = msg.pSender->GetName();
    if (name == "closebtn")
        Close();
    else if (name == "minbtn")
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (name == "maxbtn")
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (name == "restorebtn")
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == VK_ESCAPE) {
        Close();
        return TRUE;
    }
    return FALSE;
}

UILIB_RESOURCETYPE WindowImplBase::GetResourceType() const { return UILIB_FILE; }
CDuiString WindowImplBase::GetZIPFileName() const { return CDuiString(); }
LPCTSTR WindowImplBase::GetResourceID() const { return ""; }
CControlUI* WindowImplBase::CreateControl(LPCTSTR) { return nullptr; }

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) {
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) return ResponseDefaultKeyEvent(wParam);
    return FALSE;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (IsIconic(*this)) bHandled = FALSE;
    return wParam == 0 ? TRUE : FALSE;
}

LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

LRESULT DuiCaptionHitTest(HWND hwnd, CPaintManagerUI& manager, LPARAM lParam) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(hwnd, &pt);
    RECT client;
    GetClientRect(hwnd, &client);
    RECT caption = manager.GetCaptionRect();
    if (pt.x < client.left + caption.left || pt.x >= client.right - caption.right || pt.y < caption.top ||
        pt.y >= caption.bottom)
        return HTCLIENT;
    CControlUI* c = manager.FindControl(pt);
    if (!c) return HTCLIENT;
    LPCTSTR cls = c->GetClass();
    if (std::strcmp(cls, "ButtonUI") == 0 || std::strcmp(cls, "OptionUI") == 0 || std::strcmp(cls, "TextUI") == 0)
        return HTCLIENT;
    return HTCAPTION;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(*this, &pt);
    RECT client;
    GetClientRect(*this, &client);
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
    return DuiCaptionHitTest(*this, m_PaintManager, lParam);
}

void DuiFillMinMaxInfo(HWND hwnd, CPaintManagerUI& manager, MINMAXINFO* info) {
    if (!info) return;
    HMONITOR mon = MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO mi;
    if (!GetMonitorInfo(mon, &mi)) return;
    RECT work = mi.rcWork;
    OffsetRect(&work, -mi.rcMonitor.left, -mi.rcMonitor.top);
    info->ptMaxPosition = POINT{work.left, work.top};
    info->ptMaxSize = POINT{work.right, work.bottom};
    SIZE minInfo = manager.GetMinInfo();
    SIZE maxInfo = manager.GetMaxInfo();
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
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        bHandled = TRUE;
        SendMessage(WM_CLOSE);
        return 0;
    }
    BOOL zoomed = IsZoomed(*this);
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
    if (!folder.empty() && folder.front() != '/') folder = CPaintManagerUI::GetInstancePath() + folder;
    CPaintManagerUI::SetResourcePath(folder.c_str());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile().c_str(), nullptr, this, &m_PaintManager);
    if (!root)
        LOG_ERROR("Failed to parse XML: %s (%s)", GetSkinFile().c_str(), builder.GetLastErrorMessage().c_str());
    else
        m_PaintManager.AttachDialog(root);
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
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) { return Unhandled(bHandled); }

LONG WindowImplBase::GetStyle() {
    LONG style = ::GetWindowLong(*this, GWL_STYLE);
    style &= ~static_cast<LONG>(WS_CAPTION);
    return style;
}

// ---- Library-wide loop ------------------------------------------------------------------------

int CPaintManagerUI::MessageLoop() {
    EnsureUiQueue();
    if (!g_quitPending) {
        LoopFrame frame;
        g_loops.push_back(&frame);
        ScheduleQueueDrain();
        frame.loop.exec();
        g_loops.erase(std::remove(g_loops.begin(), g_loops.end(), &frame), g_loops.end());
    }
    int code = g_quitCode;
    if (g_loops.empty())
        g_quitPending = false;
    else
        g_loops.back()->loop.exit(0);
    return code;
}

bool CPaintManagerUI::TranslateMessage(const LPMSG pMsg) {
    if (!pMsg) return false;
    std::vector<CPaintManagerUI*> managers;
    auto range = g_managers.equal_range(pMsg->hwnd);
    for (auto it = range.first; it != range.second; ++it) managers.push_back(it->second);
    for (CPaintManagerUI* m : managers) {
        LRESULT res = 0;
        if (m->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, res)) return true;
    }
    return false;
}

QWidget* GetWindowWidget(HWND hwnd) { return WidgetOf(hwnd); }

std::vector<HWND> LibraryWindows() {
    std::lock_guard<std::mutex> lock(g_registryLock);
    std::vector<HWND> out;
    for (HWND h : g_order) {
        auto it = g_handles.find(h);
        if (it != g_handles.end() && it->second.window) out.push_back(h);
    }
    return out;
}

CDuiString WindowClassNameOf(HWND hwnd) {
    struct Access : CWindowWnd {
        static LPCTSTR Name(CWindowWnd* w) { return (w->*(&Access::GetWindowClassName))(); }
    };
    CWindowWnd* w = GetWindowObject(hwnd);
    if (!w) return CDuiString();
    LPCTSTR n = Access::Name(w);
    return n ? CDuiString(n) : CDuiString();
}
