// The UI thread's message queue drained from the Qt loop, and the library's
// loops: modal loops of windows, the library-wide loop and WM_QUIT.
#include "platform/dui/UIInternal.h"
#include "platform/dui/UIWaits.h"

#include "platform/win/WinSync.h"
#include "platform/win/WinTime.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

// One running loop, living on the stack of the function that runs it. hwnd is null for the
// library-wide loop; result takes the wParam of the window's WM_CLOSE and stays 0 without one.
struct LoopFrame {
    QEventLoop loop;
    HWND hwnd = nullptr;
    UINT result = 0;
};

// Innermost loop last.
std::vector<LoopFrame*> g_loops;
// Stays set after the loops have ended, and while it is set RunFrame starts no new one.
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

std::atomic<bool> g_drainPending{false};
// Set while the UI thread waits serving sends: woken by every arrival.
std::atomic<HANDLE> g_sendWake{nullptr};
DWORD g_uiThread = 0;
QPointer<QObject> g_dispatcher;

void DrainQueue() {
    // Cleared before the first message is read, so that an arrival during the drain, or a nested
    // loop started by a handler, can queue a drain of its own.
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

// Runs frame's loop unless a quit is pending or its window is gone.
void RunFrame(LoopFrame& frame) {
    if (!g_quitPending && (!frame.hwnd || IsWindow(frame.hwnd))) {
        g_loops.push_back(&frame);
        // This loop may have been started by a handler inside DrainQueue; the messages still
        // queued there need a drain that runs in the new loop.
        ScheduleQueueDrain();
        if (!frame.hwnd || IsWindow(frame.hwnd)) frame.loop.exec();
        g_loops.erase(std::remove(g_loops.begin(), g_loops.end(), &frame), g_loops.end());
    }
}

}  // namespace

void PassQuitToEnclosingLoop() {
    if (!g_quitPending) return;
    // With no loop left the quit has done its work, and keeping it would stop later loops from
    // starting. Otherwise it stays pending and ends the next loop out.
    if (g_loops.empty())
        g_quitPending = false;
    else
        g_loops.back()->loop.exit(0);
}

void EnsureUiQueue() {
    // The first call that finds a Qt application makes its thread the UI thread; later calls do
    // nothing while the dispatcher exists.
    if (g_dispatcher || !QCoreApplication::instance()) return;
    EnsureThreadMessageQueue();
    g_uiThread = GetCurrentThreadId();
    DuiSetUiThread();
    g_dispatcher = new QObject(QCoreApplication::instance());
    SetThreadQueueWakeHook(g_uiThread, [] {
        if (HANDLE wake = g_sendWake.load()) SetEvent(wake);
        ScheduleQueueDrain();
    });
    // Picks up messages posted before the hook was in place.
    ScheduleQueueDrain();
}

void ScheduleQueueDrain() {
    // exchange lets one caller through, so a burst of arrivals queues a single drain.
    if (g_drainPending.exchange(true)) return;
    QObject* d = g_dispatcher.data();
    if (!d) {
        // Reset, or no drain could be scheduled once a dispatcher exists.
        g_drainPending = false;
        return;
    }
    QMetaObject::invokeMethod(
        d, [] { DrainQueue(); }, Qt::QueuedConnection);
}

bool IsQuitPending() { return g_quitPending; }
int QuitCode() { return g_quitCode; }
void ClearQuit() { g_quitPending = false; }

UINT RunModalLoop(HWND hwnd) {
    LoopFrame frame;
    frame.hwnd = hwnd;
    RunFrame(frame);
    return frame.result;
}

// The null test matters: the library-wide loop's frame has a null hwnd and would match.
bool IsInModalLoop(HWND hwnd) { return hwnd && FrameOf(hwnd) != nullptr; }

void ExitModalLoop(HWND hwnd) {
    if (LoopFrame* f = FrameOf(hwnd)) f->loop.exit(0);
}

DWORD DuiWaitServingSentMessages(HANDLE handle, DWORD milliseconds) {
    const bool ui = g_dispatcher && GetCurrentThreadId() == g_uiThread;
    // Auto-reset, so each wake is used up by the wait it ends.
    HANDLE wake = ui ? CreateEvent(nullptr, FALSE, FALSE, nullptr) : nullptr;
    HANDLE previous = ui ? g_sendWake.exchange(wake) : nullptr;
    const DWORD start = GetTickCount();
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        // PeekMessage delivers the pending sends first and leaves posted messages queued.
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
        DWORD left = INFINITE;
        if (milliseconds != INFINITE) {
            // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives
            // 32 ms.
            DWORD spent = GetTickCount() - start;
            if (spent >= milliseconds) break;
            left = milliseconds - spent;
        }
        // Off the UI thread there is no wake: look again every 10 ms.
        HANDLE handles[2] = {handle, wake};
        // handle comes first, so it wins when both are signalled. A wake leads back to
        // PeekMessage, which delivers the send.
        DWORD r = wake ? WaitForMultipleObjects(2, handles, FALSE, left)
                       : WaitForSingleObject(handle, std::min<DWORD>(left, 10));
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) {
            result = r;
            break;
        }
        if (r == WAIT_TIMEOUT && wake) break;
    }
    if (ui) {
        g_sendWake.store(previous);
        if (previous) SetEvent(previous);  // an outer wait looks again
        CloseHandle(wake);
    }
    return result;
}

int CPaintManagerUI::MessageLoop() {
    EnsureUiQueue();
    LoopFrame frame;
    RunFrame(frame);
    // Read before the quit is passed on; an enclosing loop ends with the same code.
    int code = g_quitCode;
    PassQuitToEnclosingLoop();
    return code;
}

bool CPaintManagerUI::TranslateMessage(const LPMSG pMsg) {
    if (!pMsg) return false;
    // The first manager that takes the message ends the search, and its LRESULT is dropped.
    for (CPaintManagerUI* m : ManagersOfWindow(pMsg->hwnd)) {
        LRESULT res = 0;
        if (m->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, res)) return true;
    }
    return false;
}

void DuiWaitKeepingPaint(DWORD milliseconds) {
    if (!QCoreApplication::instance() || GetCurrentThreadId() != g_uiThread) {
        Sleep(milliseconds);
        return;
    }
    QEventLoop loop;
    // The cap keeps the value within int: 1u << 30 ms is about 12.4 days, so even INFINITE ends
    // then.
    QTimer::singleShot(static_cast<int>(std::min<DWORD>(milliseconds, 1u << 30)), &loop, &QEventLoop::quit);
    // Painting and posted work go on meanwhile; Qt holds user input back until a later loop takes
    // it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
