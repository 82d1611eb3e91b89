// Input mapping: the window widget turns Qt's events into the window's
// messages (mouse, keys, focus, activation, geometry, painting), and the key
// and mouse state that GetKeyState reports.
#include "platform/dui/UIWidget.h"

#include "platform/win/WinCameraKey.h"
#include "platform/win/WinSync.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

#include <atomic>

namespace {

// Indexed by virtual-key code; static storage starts every entry as up. Atomic entries let another
// thread read one while the UI thread writes it, though two reads in a row are not one snapshot.
std::atomic<bool> g_keys[256];

// The buttons are those still down after the event, so a release comes without its own flag. Left
// button held with Shift gives MK_LBUTTON | MK_SHIFT, 0x0001 | 0x0004 = 0x0005.
WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

// Writes both down and up from the event's own modifiers, so a Shift let go while another program
// had the keyboard is corrected by the next press, release, move or key event here.
void TrackModifiers(Qt::KeyboardModifiers mods) {
    SetKeyDown(static_cast<int>(VK_SHIFT), mods & Qt::ShiftModifier);
    SetKeyDown(static_cast<int>(VK_CONTROL), mods & Qt::ControlModifier);
    SetKeyDown(static_cast<int>(VK_MENU), mods & Qt::AltModifier);
}

// A corner code passes two of the tests: HTTOPLEFT gives LeftEdge | TopEdge. A code that is no
// border gives no edge.
Qt::Edges EdgesOf(LRESULT ht) {
    Qt::Edges e;
    if (ht == HTLEFT || ht == HTTOPLEFT || ht == HTBOTTOMLEFT) e |= Qt::LeftEdge;
    if (ht == HTRIGHT || ht == HTTOPRIGHT || ht == HTBOTTOMRIGHT) e |= Qt::RightEdge;
    if (ht == HTTOP || ht == HTTOPLEFT || ht == HTTOPRIGHT) e |= Qt::TopEdge;
    if (ht == HTBOTTOM || ht == HTBOTTOMLEFT || ht == HTBOTTOMRIGHT) e |= Qt::BottomEdge;
    return e;
}

// Each coordinate is cut to 16 bits with its sign kept, since screen positions left of or above
// the primary monitor are negative: x = -5 travels as 0xFFFB and reads back as -5 through a short.
LPARAM PointParam(const QPoint& p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x())), static_cast<WORD>(static_cast<short>(p.y())));
}

}  // namespace

// The three range tests rely on both sides numbering letters, digits and function keys without
// gaps: Key_F5 gives VK_F1 + 4. A result of 0 means no code; Key then sends no key-down or key-up
// message but still delivers the event's text.
int VkFromQtKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<int>(VK_F1) + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as a key of its own; here it is Tab again, and a handler tells the
        // direction from the Shift state.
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
        // The code names the key, not the character; which of the two was typed reaches the window
        // through the WM_CHAR that Key sends.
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
        case Qt::Key_Camera:
        case Qt::Key_WebCam:
            return VK_CAMERA;
        default:
            return 0;
    }
}

// Alt keeps its state, because the MK_ flags have no bit for it.
void SetModifierKeys(WPARAM keys) {
    SetKeyDown(static_cast<int>(VK_CONTROL), (keys & MK_CONTROL) != 0);
    SetKeyDown(static_cast<int>(VK_SHIFT), (keys & MK_SHIFT) != 0);
}

// Codes outside 1 to 255 are dropped, which keeps the index inside g_keys and makes a 0 from
// VkFromQtKey harmless.
void SetKeyDown(int vk, bool down) {
    if (vk > 0 && vk < 256) g_keys[vk] = down;
}

UINT DuiWidget::CallClassStyle() {
    // The class style is the window object's (protected there): Impl is a friend.
    struct Access : CWindowWnd {
        // Naming the protected method through the derived Access is what the language allows; the
        // resulting member pointer can then be applied to a plain CWindowWnd.
        static UINT Style(CWindowWnd* w) { return (w->*(&Access::GetClassStyle))(); }
    };
    // Without a window the style is 0, which reads as a class without CS_DBLCLKS.
    return m_impl ? Access::Style(m_impl->self) : 0;
}

// Reports what the events have stored so far. Bit 15 set makes the short negative, so both a test
// for < 0 and one with & 0x8000 work. The low toggle bit stays 0: for Caps Lock the answer is
// whether it is held, not whether it is on.
short GetKeyState(int vk) {
    if (vk <= 0 || vk >= 256) return 0;
    bool down = g_keys[vk];
    if (!down) {
        // The Qt key mapping yields just the side-neutral codes, so a question about the left or
        // right key falls back to the common one; with either Shift held, both VK_LSHIFT and
        // VK_RSHIFT read as down.
        if (vk == static_cast<int>(VK_LSHIFT) || vk == static_cast<int>(VK_RSHIFT)) down = g_keys[VK_SHIFT];
        if (vk == static_cast<int>(VK_LCONTROL) || vk == static_cast<int>(VK_RCONTROL)) down = g_keys[VK_CONTROL];
        if (vk == static_cast<int>(VK_LMENU) || vk == static_cast<int>(VK_RMENU)) down = g_keys[VK_MENU];
    }
    return down ? static_cast<short>(0x8000) : 0;
}

// Reads the same table, so the answer is as fresh as the last event handled, and there is no
// "pressed since the last call" bit.
short GetAsyncKeyState(int vk) { return GetKeyState(vk); }

// The cast is unchecked: it relies on a window's widget being a DuiWidget. Null when the handle
// has no window or its widget is already deleted, which the QPointer notices.
DuiWidget* DuiWidgetOf(HWND h) {
    CWindowWnd::Impl* impl = WindowImplOf(h);
    return impl ? static_cast<DuiWidget*>(impl->widget.data()) : nullptr;
}

DuiWidget::DuiWidget(CWindowWnd::Impl* impl, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_impl(impl) {
    // Without tracking, Qt reports moves only while a button is down, and hover, hit testing and
    // the cursor shape would stand still.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Text is taken from the key events themselves (see Key), not from input method events.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

// Compares with the size and position last reported and sends WM_SIZE or WM_MOVE only for a
// difference, so calling it more often than needed costs nothing.
void DuiWidget::SyncGeometry() {
    if (!m_impl) return;
    QSize s = size();
    if (s != m_lastSize) {
        // Stored before the message goes out: if the WM_SIZE handler leads back here with the size
        // unchanged, the comparison stops a second message.
        m_lastSize = s;
        SetWindowSurfaceSize(m_impl->hwnd, s.width(), s.height());
        WPARAM kind = m_impl->zoomed ? SIZE_MAXIMIZED : (isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED);
        Send(WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(s.width()), static_cast<WORD>(s.height())));
    }
    // The WM_SIZE handler may have destroyed the window, so the pointer is tested again before the
    // move is reported.
    if (!m_impl) return;
    QPoint p = pos();
    if (p != m_lastPos) {
        m_lastPos = p;
        Send(WM_MOVE, 0, PointParam(p));
    }
}

// A widget is never -1 wide, so the comparison in SyncGeometry must fail and WM_SIZE goes out even
// for an unchanged size. WM_MOVE still depends on a real move.
void DuiWidget::ResendSize() {
    m_lastSize = QSize(-1, -1);
    SyncGeometry();
}

// Runs the window's handler before returning, and that handler may destroy the window. Callers
// therefore test m_impl again after each call before they use it. With no window the result is 0,
// which a hit test reads as HTNOWHERE.
LRESULT DuiWidget::Send(UINT msg, WPARAM w, LPARAM l) {
    if (!m_impl || !m_impl->hwnd) return 0;
    return ::SendMessage(m_impl->hwnd, msg, w, l);
}

// The newest visible, enabled top-level window owned by hwnd, or by the
// windows it owns in turn (null when none).
static QWidget* EnabledOwnedWindow(HWND hwnd, int depth = 0) {
    // Depths 0 to 8 are searched, which also ends the recursion should the owners form a ring.
    if (depth > 8) return nullptr;
    std::vector<HWND> owned = WindowsOwnedBy(hwnd);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        QWidget* w = WidgetOf(*it);
        // A hidden window is passed over together with the windows it owns.
        if (!w || !w->isWindow() || !w->isVisible()) continue;
        if (w->isEnabled()) return w;
        // A disabled window may itself be blocked by one it owns: if dialog A is disabled and owns
        // the enabled dialog B, B is the answer.
        if (QWidget* inner = EnabledOwnedWindow(*it, depth + 1)) return inner;
    }
    return nullptr;
}

// Sends the window's messages first, then lets Qt do its own handling through QWidget::event; the
// tooltip case is the exception and ends here.
bool DuiWidget::event(QEvent* e) {
    if (!m_impl) return QWidget::event(e);
    switch (e->type()) {
        case QEvent::WindowActivate:
            // A window disabled by a modal window it owns hands the
            // activation (a click on it, say) on to that window, as on Windows.
            if (!isEnabled() && !m_impl->child) {
                if (QWidget* popup = EnabledOwnedWindow(m_impl->hwnd)) {
                    // The call below runs later from the event loop, when the popup may be gone;
                    // the QPointer turns null in that case.
                    QPointer<QWidget> target(popup);
                    // Queued so that this activation is finished before the next one starts. With
                    // this widget as context, Qt drops the call if the widget is deleted first.
                    QMetaObject::invokeMethod(
                        this,
                        [target] {
                            if (!target || !target->isVisible()) return;
                            RaiseWindow(target);
                            target->activateWindow();
                        },
                        Qt::QueuedConnection);
                }
            }
            Send(WM_NCACTIVATE, TRUE, 0);
            Send(WM_ACTIVATE, WA_ACTIVE, 0);
            break;
        case QEvent::WindowDeactivate:
            Send(WM_NCACTIVATE, FALSE, 0);
            Send(WM_ACTIVATE, WA_INACTIVE, 0);
            break;
        case QEvent::WindowStateChange:
            // Minimizing is reported directly, as the widget's size need not change. Otherwise the
            // remembered size is made invalid first, so that a window coming back at its old size
            // still gets a WM_SIZE with the new kind.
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

// Builds the picture from the bottom up: background, latest surface frame, whatever the window
// draws in WM_PAINT, then the overlay.
void DuiWidget::paintEvent(QPaintEvent* e) {
    if (!m_impl) return;
    QPainter p(this);
    if (testAttribute(Qt::WA_TranslucentBackground)) {
        // Source mode replaces the old pixels with transparent ones; painting transparent over
        // them in the normal mode would change nothing.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(e->rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        p.fillRect(e->rect(), Qt::white);
    }
    if (m_impl->surface) {
        // Another thread may be handing over a frame. The lock ends with this block, so the
        // WM_PAINT handler does not run while holding it.
        std::lock_guard<std::mutex> lock(m_impl->surface->lock);
        if (!m_impl->surface->frame.isNull()) {
            // The frame is stretched to the whole widget; black shows wherever it has transparent
            // pixels.
            p.fillRect(rect(), Qt::black);
            p.drawImage(rect(), m_impl->surface->frame);
        }
    }
    CWindowWnd::Impl* impl = m_impl;
    // The painter lives on this stack frame, so the pointer is valid during the WM_PAINT below and
    // is cleared right after it.
    impl->paintPainter = &p;
    impl->paintRect = FromQRect(e->rect());
    Send(WM_PAINT, 0, 0);
    // Tests the member, not the local copy: if the handler destroyed the window, the copy may
    // point to freed memory.
    if (m_impl) {
        m_impl->paintPainter = nullptr;
        if (!m_impl->overlay.isNull()) p.drawImage(0, 0, m_impl->overlay);
    }
}

// The sync after it delivers any size or position not yet reported, such as the initial one.
void DuiWidget::showEvent(QShowEvent*) {
    Send(WM_SHOWWINDOW, TRUE, 0);
    SyncGeometry();
}
void DuiWidget::hideEvent(QHideEvent*) { Send(WM_SHOWWINDOW, FALSE, 0); }

// A close request from the user is refused here and passed on as SC_CLOSE, so the window's own
// handling decides. During destruction, or with no window left, Qt's close goes through.
void DuiWidget::closeEvent(QCloseEvent* e) {
    if (!m_impl || m_impl->destroying) {
        e->accept();
        return;
    }
    e->ignore();
    Send(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DuiWidget::focusInEvent(QFocusEvent*) { Send(WM_SETFOCUS, 0, 0); }
void DuiWidget::focusOutEvent(QFocusEvent*) {
    QWidget* now = QApplication::focusWidget();
    // Focus inside a child widget still counts as the window's focus. If no widget has it now, the
    // message is sent.
    if (now && isAncestorOf(now)) return;  // an editor of ours took it
    Send(WM_KILLFOCUS, 0, 0);
}

// A left press is hit-tested first: a frame hit goes out as a non-client message and may start a
// move or resize, the rest becomes a client press. The other buttons skip the hit test.
void DuiWidget::mousePressEvent(QMouseEvent* e) {
    SetCursorWidget(this);
    NoteCursorPos(e->globalPosition().toPoint());
    QPoint pt = e->position().toPoint();
    QPoint screen = e->globalPosition().toPoint();
    TrackModifiers(e->modifiers());
    WPARAM keys = MouseKeys(e->buttons(), e->modifiers());
    if (e->button() == Qt::LeftButton) {
        SetKeyDown(static_cast<int>(VK_LBUTTON), true);
        // Hit tests and non-client messages carry screen coordinates, client button messages
        // widget coordinates; hence the two points.
        LRESULT ht = Send(WM_NCHITTEST, 0, PointParam(screen));
        if (!m_impl) return;
        if (ht != HTCLIENT && ht != HTNOWHERE && ht != HTTRANSPARENT && ht != HTERROR) {
            Send(WM_NCLBUTTONDOWN, static_cast<WPARAM>(ht), PointParam(screen));
            if (m_impl && ht == HTCAPTION && !m_impl->child) {
                // The window manager is asked first. If it declines, or there is no native window
                // handle yet, the start values are kept and mouseMoveEvent moves the window
                // itself.
                bool system = windowHandle() && windowHandle()->startSystemMove();
                if (!system) {
                    m_impl->moving = true;
                    m_impl->moveStart = screen;
                    m_impl->moveOrigin = pos();
                }
            } else if (m_impl && ht >= HTLEFT && ht <= HTBOTTOMRIGHT && !m_impl->child) {
                bool system = windowHandle() && windowHandle()->startSystemResize(EdgesOf(ht));
                if (!system) {
                    // The hit code is both the flag and the choice of edges; 0 means no resize is
                    // going on.
                    m_impl->sizing = ht;
                    m_impl->moveStart = screen;
                    m_impl->sizeOrigin = geometry();
                }
            }
            // A press on the frame does not reach the window as WM_LBUTTONDOWN.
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

void DuiWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!m_impl) return;
    QPoint pt = e->position().toPoint();
    QPoint screen = e->globalPosition().toPoint();
    WPARAM keys = MouseKeys(e->buttons(), e->modifiers());
    // A window whose class lacks CS_DBLCLKS gets a second plain button-down instead, as on
    // Windows.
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

void DuiWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_impl) return;
    TrackModifiers(e->modifiers());
    QPoint pt = e->position().toPoint();
    WPARAM keys = MouseKeys(e->buttons(), e->modifiers());
    if (e->button() == Qt::LeftButton) {
        SetKeyDown(static_cast<int>(VK_LBUTTON), false);
        // Ends a drag this widget did itself. The press went out as a non-client message, so no
        // WM_LBUTTONUP follows it.
        if (m_impl->moving || m_impl->sizing) {
            m_impl->moving = false;
            m_impl->sizing = 0;
            return;
        }
        Send(WM_LBUTTONUP, keys, PointParam(pt));
    } else if (e->button() == Qt::RightButton) {
        SetKeyDown(static_cast<int>(VK_RBUTTON), false);
        Send(WM_RBUTTONUP, keys, PointParam(pt));
        // The button-up handler may have destroyed the window. The menu position is in screen
        // coordinates, unlike that of WM_RBUTTONUP.
        if (m_impl)
            Send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_impl->hwnd), PointParam(e->globalPosition().toPoint()));
    } else if (e->button() == Qt::MiddleButton) {
        SetKeyDown(static_cast<int>(VK_MBUTTON), false);
        Send(WM_MBUTTONUP, keys, PointParam(pt));
    }
}

void DuiWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!m_impl) return;
    SetCursorWidget(this);
    QPoint screen = e->globalPosition().toPoint();
    NoteCursorPos(screen);
    TrackModifiers(e->modifiers());
    if (m_impl->moving) {
        // Measured from the start of the drag, so rounding or skipped events add no drift: origin
        // (100, 100), press at (500, 300), pointer now at (520, 290) gives (120, 90).
        move(m_impl->moveOrigin + (screen - m_impl->moveStart));
        return;
    }
    if (m_impl->sizing) {
        ResizeByBorder(screen);
        return;
    }
    QPoint pt = e->position().toPoint();
    WPARAM keys = MouseKeys(e->buttons(), e->modifiers());
    // Copied because the messages below may clear m_impl while the handle is still needed as their
    // argument.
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
        // Each move starts the 400 ms again, so the hover fires once the pointer has rested that
        // long.
        m_hover.start(400, this);
        return;
    }
    // The flag makes crossing from the client area to the frame send one WM_MOUSELEAVE, not one
    // per move along the frame.
    if (m_impl->inClient) {
        m_impl->inClient = false;
        m_hover.stop();
        Send(WM_MOUSELEAVE, 0, 0);
    }
    Send(WM_NCMOUSEMOVE, static_cast<WPARAM>(ht), PointParam(screen));
    Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(static_cast<WORD>(ht), WM_MOUSEMOVE));
}

// Works from the geometry at the start of the drag, moves the edges the hit code names, then
// applies the size limits. Needs m_impl and a non-zero sizing.
void DuiWidget::ResizeByBorder(QPoint screen) {
    QRect g = m_impl->sizeOrigin;
    QPoint d = screen - m_impl->moveStart;
    LRESULT ht = m_impl->sizing;
    if (ht == HTLEFT || ht == HTTOPLEFT || ht == HTBOTTOMLEFT) g.setLeft(g.left() + d.x());
    if (ht == HTRIGHT || ht == HTTOPRIGHT || ht == HTBOTTOMRIGHT) g.setRight(g.right() + d.x());
    if (ht == HTTOP || ht == HTTOPLEFT || ht == HTTOPRIGHT) g.setTop(g.top() + d.y());
    if (ht == HTBOTTOM || ht == HTBOTTOMLEFT || ht == HTBOTTOMRIGHT) g.setBottom(g.bottom() + d.y());
    QSize size = g.size().expandedTo(minimumSize()).boundedTo(maximumSize());
    // When a limit changed the size, the left edge gives way and the right one stays put. QRect's
    // right is inclusive: x 100, width 200 has right 299; with a minimum of 120, dragging the left
    // edge 150 inward gives 299 + 1 - 120 = 180.
    if (ht == HTLEFT || ht == HTTOPLEFT || ht == HTBOTTOMLEFT) g.setLeft(g.right() + 1 - size.width());
    if (ht == HTTOP || ht == HTTOPLEFT || ht == HTTOPRIGHT) g.setTop(g.bottom() + 1 - size.height());
    // Keeps the top left corner, so a drag at the right or bottom is limited at the dragged edge.
    g.setSize(size);
    setGeometry(g);
    SyncGeometry();
}

void DuiWidget::leaveEvent(QEvent*) {
    m_hover.stop();
    Send(WM_MOUSELEAVE, 0, 0);
}

void DuiWidget::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_hover.timerId()) {
        // The timer would otherwise repeat; one rest of the pointer gives one hover.
        m_hover.stop();
        if (underMouse()) Send(WM_MOUSEHOVER, 0, PointParam(m_hoverPoint));
        return;
    }
    QWidget::timerEvent(e);
}

// Qt counts 120 per wheel notch, the same as WHEEL_DELTA, so the value passes unchanged in the
// signed high word: one notch down is -120, 0xFF88. When both axes moved, the vertical one is
// sent.
void DuiWidget::wheelEvent(QWheelEvent* e) {
    QPoint screen = e->globalPosition().toPoint();
    WPARAM keys = MouseKeys(e->buttons(), e->modifiers());
    int dy = e->angleDelta().y(), dx = e->angleDelta().x();
    if (dy != 0)
        Send(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(static_cast<short>(dy))),
             PointParam(screen));
    else if (dx != 0)
        Send(WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(static_cast<short>(dx))),
             PointParam(screen));
    // Keeps Qt from offering the same wheel turn to the parent widget.
    e->accept();
}

// Offers each message to the paint managers through PreFilter and sends it only if none took it. A
// press gives the key message and then one character message per character of its text, even when
// the key message was taken.
void DuiWidget::Key(QKeyEvent* e, bool down) {
    if (!m_impl) return;
    TrackModifiers(e->modifiers());
    int vk = VkFromQtKey(e->key());
    bool alt = e->modifiers() & Qt::AltModifier;
    // Repeat count 1; bit 30, "was already down", marks an auto-repeat.
    LPARAM lp = 1 | (e->isAutoRepeat() ? (1 << 30) : 0);
    // Comes after TrackModifiers so that for Shift, Ctrl or Alt itself this press or release has
    // the last word.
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
    // Split by code point, so a character outside the basic plane arrives as one message, not as
    // two surrogate halves.
    for (char32_t ch : text.toUcs4()) {
        if (!m_impl) return;
        UINT msg = alt ? WM_SYSCHAR : WM_CHAR;
        if (!PreFilter(msg, ch, lp)) Send(msg, ch, lp);
    }
}

// True means the message must not be sent: a manager took it, or the window is gone. Managers are
// asked in the order of the list, and the first to accept ends the search.
bool DuiWidget::PreFilter(UINT msg, WPARAM w, LPARAM l) {
    if (!m_impl) return true;
    HWND h = m_impl->hwnd;
    for (CPaintManagerUI* m : ManagersOfWindow(h)) {
        LRESULT res = 0;
        if (m->PreMessageHandler(msg, w, l, res)) return true;
        if (!m_impl) return true;
    }
    return false;
}
