/*
 * Drives library windows from a test by building Qt mouse, wheel and key events and sending them
 * straight to the widget a user's input would reach. Input by control name first brings the layout
 * up to date, then works at the centre of the control's rectangle. Mouse calls share the held
 * buttons and the window origin of the press, so one gesture can span several calls. Dialogs are
 * answered from a queue through a hook that EnsureApplication installs, so that call comes first.
 * A render leaves its findings in two lists that last until the next render.
 */
#include "platform/dui/UITesting.h"

#include "platform/base/Log.h"
#include "platform/dui/UIInternal.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>
#include <deque>
#include <map>
#include <set>

namespace DuiTest {

namespace {

// Buttons held between calls: SendMouse adds one on a press, takes it out on a release and puts
// the set into each mouse event.
Qt::MouseButtons g_buttons;
// While a button is down the pointer's screen position is fixed by where the
// window was at the press (the window may move under it). Another window
// (a modal dialog the press opened) is placed by its own position.
QPoint g_pressOrigin;
HWND g_pressWindow = nullptr;

// Oldest answer first; each dialog shown uses up one entry.
std::deque<DialogAnswerer> g_dialogAnswers;
std::vector<DuiDialogRequest> g_dialogsShown;

bool AnswerDialog(const DuiDialogRequest& request, DuiDialogAnswer& answer) {
    // Recorded before the answerer runs, so a dialog opened from inside an answerer is listed
    // after the one around it.
    g_dialogsShown.push_back(request);
    if (g_dialogAnswers.empty()) {
        YP_LOG_ERROR("dialog \"%s\" shown in a test without an answer: cancelled", request.title.c_str());
        answer = DuiDialogAnswer{};
        return true;
    }
    // Taken off the queue before it is called: the answerer may queue more answers or open another
    // dialog, which must find the next entry and not this one again.
    DialogAnswerer answerer = std::move(g_dialogAnswers.front());
    g_dialogAnswers.pop_front();
    answer = answerer(request);
    return true;
}

// Built on first use, so a hook registered while another file's statics are being initialised
// finds the map ready.
std::map<CDuiString, SelectHook>& SelectHooks() {
    static std::map<CDuiString, SelectHook> hooks;
    return hooks;
}

// The widget a real pointer at pt would reach: the deepest child there.
QWidget* TargetAt(QWidget* top, QPoint pt, QPoint* local) {
    // childAt gives null where no child lies, also for a point outside the widget, as in a drag
    // past its edge. The window's own widget then takes the event.
    QWidget* child = top->childAt(pt);
    QWidget* target = child ? child : top;
    *local = target->mapFrom(top, pt);
    return target;
}

Qt::KeyboardModifiers ModifiersOf(WPARAM keys) {
    Qt::KeyboardModifiers mods;
    if (keys & MK_CONTROL) mods |= Qt::ControlModifier;
    if (keys & MK_SHIFT) mods |= Qt::ShiftModifier;
    return mods;
}

// Sends one mouse event to the deepest widget at pt. False means the handle has no widget; true
// says nothing about whether anyone used the event.
bool SendMouse(HWND hwnd, QEvent::Type type, POINT pt, Qt::MouseButton button, WPARAM keys = 0) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return false;
    // The button joins g_buttons only further down, so the first press of a gesture still takes a
    // fresh origin here; the moves and the release after it keep that origin.
    if (g_buttons == Qt::NoButton || hwnd != g_pressWindow) {
        g_pressOrigin = w->mapToGlobal(QPoint(0, 0));
        g_pressWindow = hwnd;
    }
    // Example: the window is at 100,100 when pressed and has since moved to 120,100. A move to pt
    // 15,10 is then screen 115,110, and the window sees it at -5,10.
    QPoint global = g_pressOrigin + QPoint(pt.x, pt.y);
    QPoint p = w->mapFromGlobal(global), local;
    QWidget* target = TargetAt(w, p, &local);
    // Changed before the event is built because Qt's buttons() tells the state after the event: a
    // press includes its own button, a release no longer does.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) g_buttons |= button;
    if (type == QEvent::MouseButtonRelease) g_buttons &= ~Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(local), QPointF(global), button, g_buttons, ModifiersOf(keys));
    // Delivered at once, so the handlers have run when this returns and may have closed the
    // window. That is why IsWindow is asked after a press.
    QCoreApplication::sendEvent(target, &e);
    return true;
}

// A control added or changed since the last layout may still have its old rectangle, and a click
// at its centre would miss.
void BringUpToDate(HWND hwnd) {
    if (CPaintManagerUI* m = ManagerOfWindow(hwnd)) m->UpdateLayout();
}

// Gate for input by name: null when the control is missing, hidden or laid out with an empty
// rectangle. Whether another control lies on top is not looked at.
CControlUI* VisibleControl(HWND hwnd, LPCTSTR name) {
    BringUpToDate(hwnd);
    CControlUI* c = Find(hwnd, name);
    if (!c || !c->IsVisible()) return nullptr;
    const RECT& rc = c->GetPos();
    if (IsRectEmpty(&rc)) return nullptr;
    return c;
}

struct KeyInfo {
    int key = 0;
    QString text;
};

// Gives the Qt key and the text that goes with it. A code that is not listed gives key 0 and no
// text, and KeyPress sends it like that.
KeyInfo QtKeyOf(int vk, bool shift) {
    KeyInfo k;
    if (vk >= 'A' && vk <= 'Z') {
        k.key = Qt::Key_A + (vk - 'A');
        // Letter codes are the capitals: 'B' is 66, so without shift the text is 66 - 65 + 97 =
        // 98, 'b'.
        k.text = QString(QChar(shift ? vk : vk - 'A' + 'a'));
        return k;
    }
    if (vk >= '0' && vk <= '9') {
        k.key = Qt::Key_0 + (vk - '0');
        k.text = QString(QChar(vk));
        return k;
    }
    if (vk >= static_cast<int>(VK_F1) && vk <= static_cast<int>(VK_F12)) {
        k.key = Qt::Key_F1 + (vk - static_cast<int>(VK_F1));
        return k;
    }
    // Keys that type or edit by character carry that character as text; the navigation and
    // modifier keys leave it empty.
    switch (vk) {
        case VK_RETURN:
            k.key = Qt::Key_Return;
            k.text = QStringLiteral("\r");
            break;
        case VK_ESCAPE:
            k.key = Qt::Key_Escape;
            k.text = QString(QChar(0x1B));
            break;
        case VK_BACK:
            k.key = Qt::Key_Backspace;
            k.text = QStringLiteral("\b");
            break;
        case VK_TAB:
            k.key = Qt::Key_Tab;
            k.text = QStringLiteral("\t");
            break;
        case VK_SPACE:
            k.key = Qt::Key_Space;
            k.text = QStringLiteral(" ");
            break;
        case VK_DELETE:
            k.key = Qt::Key_Delete;
            break;
        case VK_INSERT:
            k.key = Qt::Key_Insert;
            break;
        case VK_HOME:
            k.key = Qt::Key_Home;
            break;
        case VK_END:
            k.key = Qt::Key_End;
            break;
        case VK_PRIOR:
            k.key = Qt::Key_PageUp;
            break;
        case VK_NEXT:
            k.key = Qt::Key_PageDown;
            break;
        case VK_LEFT:
            k.key = Qt::Key_Left;
            break;
        case VK_RIGHT:
            k.key = Qt::Key_Right;
            break;
        case VK_UP:
            k.key = Qt::Key_Up;
            break;
        case VK_DOWN:
            k.key = Qt::Key_Down;
            break;
        case VK_SHIFT:
            k.key = Qt::Key_Shift;
            break;
        case VK_CONTROL:
            k.key = Qt::Key_Control;
            break;
        case VK_MENU:
            k.key = Qt::Key_Alt;
            break;
        default:
            break;
    }
    return k;
}

QWidget* KeyTarget(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return nullptr;
    // The window's own focus widget, active or not (an editor over a control).
    QWidget* f = QApplication::focusWidget();
    // The application's focus widget counts only inside this window. Otherwise the window's own
    // remembered focus child is used, which Qt keeps while the window is inactive; failing that,
    // the window itself gets the keys.
    if (!f || !(f == w || w->isAncestorOf(f))) f = w->focusWidget();
    if (f && (f == w || w->isAncestorOf(f))) return f;
    return w;
}

}  // namespace

// May be called again: no second application is made, but the dialog hook is set and the thread
// checks are switched on each time.
void EnsureApplication() {
    if (!QCoreApplication::instance()) {
        // Headless unless the test is given a display.
        if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static and not locals of this call.
        static int argc = 1;
        static char name[] = "dui_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    EnsureUiQueue();
    SetDuiDialogHook(AnswerDialog);
    DuiEnableUiThreadChecks(true);
}

void AnswerNextDialog(DialogAnswerer answerer) { g_dialogAnswers.push_back(std::move(answerer)); }

void AnswerNextDialog(std::vector<std::string> paths) {
    // The closure owns the list, because the dialog opens after this call has returned.
    AnswerNextDialog([paths = std::move(paths)](const DuiDialogRequest&) {
        DuiDialogAnswer a;
        a.accepted = true;
        a.paths.assign(paths.begin(), paths.end());
        return a;
    });
}

void AnswerNextColorDialog(COLORREF color) {
    AnswerNextDialog([color](const DuiDialogRequest&) {
        DuiDialogAnswer a;
        a.accepted = true;
        a.color = color;
        return a;
    });
}

void CancelNextDialog() {
    // Same result as an empty queue gives, but expected, so nothing is logged as an error.
    AnswerNextDialog([](const DuiDialogRequest&) { return DuiDialogAnswer{}; });
}

std::vector<DuiDialogRequest> TakeDialogsShown() {
    std::vector<DuiDialogRequest> out;
    // The swap empties the shared list, so each request is reported by one call only.
    out.swap(g_dialogsShown);
    return out;
}

std::vector<HWND> OpenWindows() { return LibraryWindows(); }

HWND FindWindowByClass(LPCTSTR className) {
    // Walked from the back to get the newest match. A null or empty class name matches the newest
    // window of all.
    std::vector<HWND> all = LibraryWindows();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!className || !*className || WindowClassNameOf(*it) == className) return *it;
    return nullptr;
}

CPaintManagerUI* GetManager(HWND hwnd) { return ManagerOfWindow(hwnd); }

CControlUI* Find(HWND hwnd, LPCTSTR name) {
    CPaintManagerUI* m = ManagerOfWindow(hwnd);
    return m ? m->FindControl(name) : nullptr;
}

// Null gives 0,0. Odd sizes round towards zero: left 10 and right 21 give 15.
POINT CenterOf(CControlUI* control) {
    if (!control) return POINT{};
    const RECT& rc = control->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

bool ClickAt(HWND hwnd, POINT pt, bool right, WPARAM keys) {
    Qt::MouseButton b = right ? Qt::RightButton : Qt::LeftButton;
    // The pointer arrives before it presses, so hover handling runs first as with a real mouse.
    // This also finds out whether the window exists.
    if (!SendMouse(hwnd, QEvent::MouseMove, pt, Qt::NoButton, keys)) return false;
    SendMouse(hwnd, QEvent::MouseButtonPress, pt, b, keys);
    // A press may close its window; the click then counts as done and no release is sent.
    if (!IsWindow(hwnd)) return true;
    SendMouse(hwnd, QEvent::MouseButtonRelease, pt, b, keys);
    // The keys are let go after the click.
    if (keys) SetModifierKeys(0);
    return true;
}

bool Click(HWND hwnd, LPCTSTR name, WPARAM keys) {
    CControlUI* c = VisibleControl(hwnd, name);
    return c && ClickAt(hwnd, CenterOf(c), false, keys);
}

bool DoubleClick(HWND hwnd, LPCTSTR name) {
    CControlUI* c = VisibleControl(hwnd, name);
    return c && DoubleClickAt(hwnd, CenterOf(c));
}

// Sends press, release, double-click, release: Qt reports the second press as MouseButtonDblClick
// in place of a plain press.
bool DoubleClickAt(HWND hwnd, POINT pt) {
    if (!ClickAt(hwnd, pt)) return false;
    // The first click alone may have closed the window, which still counts as success.
    if (!IsWindow(hwnd)) return true;
    SendMouse(hwnd, QEvent::MouseButtonDblClick, pt, Qt::LeftButton);
    if (IsWindow(hwnd)) SendMouse(hwnd, QEvent::MouseButtonRelease, pt, Qt::LeftButton);
    return true;
}

// A move has no button of its own. Those held come from g_buttons, which makes a move between
// Press and Release a drag.
bool MouseMove(HWND hwnd, POINT pt, WPARAM keys) { return SendMouse(hwnd, QEvent::MouseMove, pt, Qt::NoButton, keys); }
bool Press(HWND hwnd, POINT pt, WPARAM keys) {
    return SendMouse(hwnd, QEvent::MouseButtonPress, pt, Qt::LeftButton, keys);
}
bool Release(HWND hwnd, POINT pt, WPARAM keys) {
    bool ok = SendMouse(hwnd, QEvent::MouseButtonRelease, pt, Qt::LeftButton, keys);
    // Cleared only when keys are passed here, so a Press made with MK_CONTROL needs its Release
    // given the same keys.
    if (keys) SetModifierKeys(0);
    return ok;
}

bool Drag(HWND hwnd, POINT from, POINT to, int steps, WPARAM keys) {
    if (!MouseMove(hwnd, from, keys) || !Press(hwnd, from, keys)) return false;
    // Zero or negative steps would divide by zero or skip the moves; one step goes straight to the
    // end point.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps && IsWindow(hwnd); ++i) {
        // Multiplied before dividing, so short drags still advance: from 10 to 13 in 5 steps gives
        // 10, 11, 11, 12, 13. The last step lands exactly on the end point.
        POINT p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        SendMouse(hwnd, QEvent::MouseMove, p, Qt::NoButton, keys);
    }
    if (IsWindow(hwnd)) Release(hwnd, to, keys);
    return true;
}

void TakeFocusAway(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return;
    // Another application's window stands in for the place clicked.
    static QPointer<QWidget> elsewhere;
    if (!elsewhere) {
        elsewhere = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        elsewhere->setObjectName(QStringLiteral("DuiTestElsewhere"));
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        elsewhere->setGeometry(-200, -200, 10, 10);
    }
    elsewhere->show();
    elsewhere->activateWindow();
    elsewhere->setFocus(Qt::MouseFocusReason);
    // Activation can arrive later through the event loop, so it is waited for, up to a second. The
    // outcome is not reported to the caller.
    PumpUntil([&] { return QApplication::activeWindow() == elsewhere.data(); }, 1000);
    Pump(0);
}

bool Wheel(HWND hwnd, LPCTSTR name, int delta) {
    CControlUI* c = VisibleControl(hwnd, name);
    QWidget* w = WidgetOf(hwnd);
    if (!c || !w) return false;
    // Read before the move is sent, because handlers run by the move may change the controls; c is
    // not used after this.
    POINT pt = CenterOf(c);
    MouseMove(hwnd, pt);
    QPoint p(pt.x, pt.y), local;
    QWidget* target = TargetAt(w, p, &local);
    // Qt's angle delta also counts 120 per notch, so delta goes in unchanged as the vertical part.
    QWheelEvent e(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &e);
    return true;
}

bool KeyPress(HWND hwnd, int vk, bool ctrl, bool shift, bool alt) {
    QWidget* target = KeyTarget(hwnd);
    if (!target) return false;
    Qt::KeyboardModifiers mods;
    if (ctrl) mods |= Qt::ControlModifier;
    if (shift) mods |= Qt::ShiftModifier;
    if (alt) mods |= Qt::AltModifier;
    KeyInfo k = QtKeyOf(vk, shift);
    // With Ctrl a letter's text is its control character, as from a keyboard: Ctrl+C gives 3,
    // whatever shift says.
    if (ctrl && !k.text.isEmpty() && k.key >= Qt::Key_A && k.key <= Qt::Key_Z)
        k.text = QString(QChar(k.key - Qt::Key_A + 1));
    QKeyEvent press(QEvent::KeyPress, k.key, mods, k.text);
    QCoreApplication::sendEvent(target, &press);
    if (!IsWindow(hwnd)) return true;
    // Looked up again because the press may have moved the focus, as Tab does; the release goes to
    // the new focus.
    target = KeyTarget(hwnd);
    if (!target) return true;
    QKeyEvent release(QEvent::KeyRelease, k.key, mods, k.text);
    QCoreApplication::sendEvent(target, &release);
    return true;
}

bool Type(HWND hwnd, LPCTSTR name, const std::string& text) {
    // With a null or empty name nothing is clicked and the text goes to whatever has the focus
    // now.
    if (name && *name && !Click(hwnd, name)) return false;
    // Lets events queued by the click run before the first character is sent.
    Pump(0);
    // Split by code point and not by UTF-16 unit, so a character made of a surrogate pair arrives
    // as one key press.
    for (char32_t ch : QString::fromUtf8(text.data(), static_cast<int>(text.size())).toUcs4()) {
        // Asked for each character, since typing one may move the focus or close the window.
        QWidget* target = KeyTarget(hwnd);
        if (!target) return false;
        QString s = QString::fromUcs4(&ch, 1);
        // Stays 0 for punctuation and non-ASCII characters, which are then carried by the text
        // alone. Capitals get the letter's key without a shift modifier.
        int key = 0;
        if (ch >= 'a' && ch <= 'z')
            key = Qt::Key_A + static_cast<int>(ch - 'a');
        else if (ch >= 'A' && ch <= 'Z')
            key = Qt::Key_A + static_cast<int>(ch - 'A');
        else if (ch >= '0' && ch <= '9')
            key = Qt::Key_0 + static_cast<int>(ch - '0');
        else if (ch == ' ')
            key = Qt::Key_Space;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, s);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, s);
        QCoreApplication::sendEvent(target, &release);
    }
    return true;
}

// The name must equal what the control's GetClass returns. A second hook for a class replaces the
// first; an empty one removes it.
void RegisterSelectHook(LPCTSTR className, SelectHook hook) {
    if (!className) return;
    if (hook)
        SelectHooks()[className] = std::move(hook);
    else
        SelectHooks().erase(className);
}

bool Select(HWND hwnd, LPCTSTR name, int index) {
    CControlUI* c = VisibleControl(hwnd, name);
    if (!c) return false;
    auto it = SelectHooks().find(c->GetClass());
    // A registered hook decides alone: its false is final and the container way below is not
    // tried.
    if (it != SelectHooks().end()) return it->second(hwnd, c, index);
    // GetInterface returns an untyped pointer, so each cast must name exactly the type that
    // belongs to the requested string.
    auto* container = static_cast<IContainerUI*>(c->GetInterface("IContainer"));
    if (!container) return false;
    CControlUI* item = container->GetItemAt(index);
    if (!item || !item->IsVisible()) return false;
    // Must come before CenterOf: scrolling moves the item, and its old centre could lie outside
    // the list.
    if (auto* scroll = static_cast<CContainerUI*>(c->GetInterface("Container"))) scroll->EnsureVisible(item);
    return ClickAt(hwnd, CenterOf(item));
}

HCURSOR CursorOf(HWND hwnd) { return CursorShownBy(WidgetOf(hwnd)); }

QImage ClipboardImage() { return QGuiApplication::clipboard()->image(); }

// Reads hidden controls too, without a layout pass. A missing control and an empty text both give
// an empty string.
CDuiString TextOf(HWND hwnd, LPCTSTR name) {
    CControlUI* c = Find(hwnd, name);
    return c ? c->GetText() : CDuiString();
}

bool IsShown(HWND hwnd, LPCTSTR name) { return VisibleControl(hwnd, name) != nullptr; }

// Unlike IsShown this does not ask for visibility; a missing control gives an all-zero rectangle.
RECT RectOf(HWND hwnd, LPCTSTR name) {
    BringUpToDate(hwnd);
    CControlUI* c = Find(hwnd, name);
    return c ? c->GetPos() : RECT{};
}

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    // Runs at least one round, so Pump(0) still handles what is already queued.
    do {
        // Sent by hand because processEvents leaves deleteLater requests waiting for a return to
        // the outer event loop; without this, deleted widgets would linger.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (t.elapsed() < ms);
    // Catches deletions requested during the last round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    // Tested before any event is handled, so a condition that already holds returns at once
    // without running the loop.
    while (!pred()) {
        if (t.elapsed() >= timeoutMs) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Needs the application object to exist. fn runs when some loop turns, be it Pump or a modal
// dialog's own.
void Later(std::function<void()> fn, int ms) { QTimer::singleShot(ms, QCoreApplication::instance(), std::move(fn)); }

void WhenWindowOpens(LPCTSTR className, std::function<void(HWND)> fn, int timeoutMs) {
    // Windows open at this moment do not count, even if their class matches.
    std::vector<HWND> before = LibraryWindows();
    std::set<HWND> known(before.begin(), before.end());
    CDuiString wanted = className ? className : "";
    auto* timer = new QTimer(QCoreApplication::instance());
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(5);
    // Polls every 5 ms from whichever loop is running, a modal one included. Captured by value, as
    // this function has long returned by then.
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        for (HWND h : LibraryWindows()) {
            if (known.count(h)) continue;
            if (!wanted.empty() && WindowClassNameOf(h) != wanted) continue;
            // Stopped before fn runs: fn may turn the event loop itself, and a timer still ticking
            // would call it again for the same window.
            timer->stop();
            timer->deleteLater();
            fn(h);
            return;
        }
        // Giving up is silent and fn is never called, so a test that depends on it must check for
        // that itself.
        if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

namespace {

// What the last Render found (CutTextsOfLastRender, OverflowsOfLastRender).
std::vector<std::string> g_lastCutTexts;
std::vector<std::string> g_lastOverflows;

std::string Describe(const DuiCutText& cut) {
    // Holds only the numbers; snprintf shortens them if they do not fit. The text is joined
    // outside the buffer and may have any length.
    char where[96];
    std::snprintf(where, sizeof where, " (needs %dx%d at %d,%d; shows %dx%d at %d,%d)", cut.need.width(),
                  cut.need.height(), cut.need.left(), cut.need.top(), cut.shown.width(), cut.shown.height(),
                  cut.shown.left(), cut.shown.top());
    return "\"" + cut.text + "\"" + where;
}

// Visible children that reach partly past the container laying them out:
// what reaches past is hidden under the next control or cut at the edge.
// Float children and scrolling containers place their own.
void NoteOverflows(CControlUI* control, std::vector<std::string>& out) {
    auto* box = static_cast<CContainerUI*>(control->GetInterface("Container"));
    // Ends the recursion at controls that are no containers, and skips everything inside a hidden
    // one.
    if (!box || !box->IsVisible()) return;
    const bool scrolls = box->GetVerticalScrollBar() || box->GetHorizontalScrollBar();
    const RECT outer = box->GetPos();
    for (int i = 0; i < box->GetCount(); ++i) {
        CControlUI* child = box->GetItemAt(i);
        if (!child || !child->IsVisible()) continue;
        const RECT rc = child->GetPos();
        // Partly out by more than a border's width (wholly out is not shown at all).
        const bool shown = rc.left < outer.right && rc.right > outer.left && rc.top < outer.bottom &&
                           rc.bottom > outer.top && rc.right > rc.left && rc.bottom > rc.top;
        // With the container's right edge at 100, a child ending at 102 passes and one ending at
        // 103 is reported.
        const int slack = 2;
        const bool past = rc.right > outer.right + slack || rc.bottom > outer.bottom + slack ||
                          rc.left < outer.left - slack || rc.top < outer.top - slack;
        if (!scrolls && !child->IsFloat() && shown && past) {
            char where[128];
            std::snprintf(where, sizeof where, " (at %d,%d-%d,%d in %d,%d-%d,%d)", rc.left, rc.top, rc.right, rc.bottom,
                          outer.left, outer.top, outer.right, outer.bottom);
            out.push_back("\"" + std::string(child->GetName()) + "\" / \"" + std::string(child->GetText()) +
                          "\" reaches past its container \"" + std::string(box->GetName()) + "\"" + where);
        }
        // Goes down whether or not the child was reported, and also inside scrolling containers,
        // whose nested boxes are still checked against their own children.
        NoteOverflows(child, out);
    }
}

}  // namespace

QImage Render(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    // Cleared before the early return, so a failed render does not show the findings of the one
    // before.
    g_lastCutTexts.clear();
    g_lastOverflows.clear();
    if (!w) return QImage();
    BringUpToDate(hwnd);
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::vector<DuiCutText> cut;
    // The watcher writes into a local vector, so it has to be switched off again before this
    // function returns.
    WatchCutTexts(&cut);
    // DrawChildren without DrawWindowBackground: what no one paints stays transparent.
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    WatchCutTexts(nullptr);
    for (const DuiCutText& c : cut) g_lastCutTexts.push_back(Describe(c));
    for (CPaintManagerUI* m : ManagersOfWindow(hwnd))
        if (m->GetRoot()) NoteOverflows(m->GetRoot(), g_lastOverflows);
    QRegion mask = w->mask();
    // A shaped window shows only its mask, so the picture is copied through it and the rest left
    // transparent.
    if (!mask.isEmpty()) {
        QImage clipped(image.size(), QImage::Format_ARGB32_Premultiplied);
        clipped.fill(Qt::transparent);
        QPainter p(&clipped);
        p.setClipRegion(mask);
        p.drawImage(0, 0, image);
        p.end();
        image = clipped;
    }
    return image;
}

bool RenderToPng(HWND hwnd, const std::string& path) {
    QImage image = Render(hwnd);
    for (const std::string& cut : g_lastCutTexts)
        std::fprintf(stderr, "%s: a text is cut off: %s\n", path.c_str(), cut.c_str());
    for (const std::string& o : g_lastOverflows) std::fprintf(stderr, "%s: %s\n", path.c_str(), o.c_str());
    // The order matters: the file is saved before the findings are tested, so a picture that fails
    // the test is still there to look at.
    return !image.isNull() && image.save(QString::fromStdString(path), "PNG") && g_lastCutTexts.empty() &&
           g_lastOverflows.empty();
}

std::vector<std::string> CutTextsOfLastRender() { return g_lastCutTexts; }
std::vector<std::string> OverflowsOfLastRender() { return g_lastOverflows; }

}  // namespace DuiTest
