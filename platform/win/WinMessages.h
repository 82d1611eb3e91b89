#pragma once
// Window handles, per-thread message queues and window timers.
//
// A window is a handle registered with a window procedure by its owner
// thread (the calling thread of RegisterWindowHandle). Each thread gets a
// queue when it first uses one; posted messages, cross-thread sends and due
// timers are delivered through the owner thread's queue. A thread whose event
// loop is not GetMessage (the Qt UI thread) installs a wake hook and drains
// its queue with PeekMessage/DispatchMessage when woken.
//
// When a window is unregistered (or its thread ends) its queued messages are
// dropped unread: buffers passed in lParam of a dropped message are the
// poster's, who frees them when PostMessage fails; once posted they are the
// receiver's, and dropped ones leak as on Windows. A pending SendMessage to
// such a window returns 0.
#include "platform/win/WinSync.h"
#include "platform/win/WinTypes.h"

#include <functional>

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};
using LPMSG = MSG*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using WindowProcFunction = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3));
inline constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

// ---- Registry ------------------------------------------------------------
// Registers a window owned by the calling thread (its queue is created).
// userData is the caller's; proc may be empty and set later.
HWND RegisterWindowHandle(WindowProcFunction proc, void* userData = nullptr);
// Removes the handle without sending anything: its timers stop, its queued
// messages are dropped, senders waiting on it get 0.
BOOL UnregisterWindowHandle(HWND hwnd);
// Sends WM_DESTROY then WM_NCDESTROY (through SendMessage, so from any
// thread), then unregisters. The window library's own DestroyWindow, which
// also removes the real window, ends with this.
BOOL DestroyWindowHandle(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL SetWindowProcedure(HWND hwnd, WindowProcFunction proc);
void* GetWindowUserData(HWND hwnd);
BOOL SetWindowUserData(HWND hwnd, void* userData);
// The owner thread's id (0 for a dead handle); processId gets this process.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);

// ---- Queues --------------------------------------------------------------
// Creates the calling thread's queue if it has none (PeekMessage does too).
void EnsureThreadMessageQueue();
// hook runs on the posting thread, outside every lock of this layer, each
// time a message, a send or a due timer is queued for threadId. An empty
// hook removes it. FALSE (ERROR_INVALID_THREAD_ID) when the thread has no
// queue.
BOOL SetThreadQueueWakeHook(DWORD threadId, std::function<void()> hook);

// FALSE with ERROR_INVALID_WINDOW_HANDLE for a dead handle; the caller still
// owns whatever lParam points to. hwnd null posts to the calling thread.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// FALSE with ERROR_INVALID_THREAD_ID when the thread has no queue.
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Same thread: calls the procedure. Other thread: queues the message and
// waits for its result while still handling messages sent to this thread.
// 0 for a dead handle, or when the window goes or its thread ends first.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

// Both handle pending cross-thread sends first. hwnd filters by window
// (null: any, including thread messages), min/max by message number (both 0:
// all). Posted messages come before due timers; WM_QUIT comes once the
// posted ones are gone. GetMessage returns 0 for WM_QUIT, -1 on bad input.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Calls the procedure of msg->hwnd (WM_TIMER with a callback in lParam calls
// the callback). 0 when there is nothing to call.
LRESULT DispatchMessage(const MSG* msg);
// No keyboard translation here: returns FALSE.
BOOL TranslateMessage(const MSG* msg);
void PostQuitMessage(int exitCode);

// ---- Timers --------------------------------------------------------------
// A window timer, settable from any thread: WM_TIMER (wParam id, lParam the
// callback) reaches the window's owner thread, at most one pending per timer. Setting an existing id restarts it. hwnd
// null makes a thread timer of the calling thread with a new id. Returns the id, 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC timerProc);
BOOL KillTimer(HWND hwnd, UINT_PTR idEvent);

// ---- Message numbers -----------------------------------------------------
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_DEVICECHANGE = 0x0219;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// WM_SYSCOMMAND (wParam & 0xFFF0)
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// WM_SIZE wParam
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_ACTIVATE wParam
inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM WA_CLICKACTIVE = 2;

// Mouse-message key state (wParam)
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
inline constexpr int WHEEL_DELTA = 120;

// WM_NCHITTEST results
inline constexpr LRESULT HTERROR = -2;
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTSYSMENU = 3;
inline constexpr LRESULT HTMINBUTTON = 8;
inline constexpr LRESULT HTMAXBUTTON = 9;
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTTOPLEFT = 13;
inline constexpr LRESULT HTTOPRIGHT = 14;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTBOTTOMLEFT = 16;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;
inline constexpr LRESULT HTBORDER = 18;
inline constexpr LRESULT HTCLOSE = 20;

// Virtual-key codes
inline constexpr WPARAM VK_LBUTTON = 0x01;
inline constexpr WPARAM VK_RBUTTON = 0x02;
inline constexpr WPARAM VK_MBUTTON = 0x04;
inline constexpr WPARAM VK_BACK = 0x08;
inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_SHIFT = 0x10;
inline constexpr WPARAM VK_CONTROL = 0x11;
inline constexpr WPARAM VK_MENU = 0x12;
inline constexpr WPARAM VK_PAUSE = 0x13;
inline constexpr WPARAM VK_CAPITAL = 0x14;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr WPARAM VK_PRIOR = 0x21;
inline constexpr WPARAM VK_NEXT = 0x22;
inline constexpr WPARAM VK_END = 0x23;
inline constexpr WPARAM VK_HOME = 0x24;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_UP = 0x26;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DOWN = 0x28;
inline constexpr WPARAM VK_SNAPSHOT = 0x2C;
inline constexpr WPARAM VK_INSERT = 0x2D;
inline constexpr WPARAM VK_DELETE = 0x2E;
inline constexpr WPARAM VK_LWIN = 0x5B;
inline constexpr WPARAM VK_RWIN = 0x5C;
inline constexpr WPARAM VK_NUMPAD0 = 0x60;
inline constexpr WPARAM VK_MULTIPLY = 0x6A;
inline constexpr WPARAM VK_ADD = 0x6B;
inline constexpr WPARAM VK_SUBTRACT = 0x6D;
inline constexpr WPARAM VK_DECIMAL = 0x6E;
inline constexpr WPARAM VK_DIVIDE = 0x6F;
inline constexpr WPARAM VK_F1 = 0x70;
inline constexpr WPARAM VK_F2 = 0x71;
inline constexpr WPARAM VK_F3 = 0x72;
inline constexpr WPARAM VK_F4 = 0x73;
inline constexpr WPARAM VK_F5 = 0x74;
inline constexpr WPARAM VK_F6 = 0x75;
inline constexpr WPARAM VK_F7 = 0x76;
inline constexpr WPARAM VK_F8 = 0x77;
inline constexpr WPARAM VK_F9 = 0x78;
inline constexpr WPARAM VK_F10 = 0x79;
inline constexpr WPARAM VK_F11 = 0x7A;
inline constexpr WPARAM VK_F12 = 0x7B;
inline constexpr WPARAM VK_NUMLOCK = 0x90;
inline constexpr WPARAM VK_SCROLL = 0x91;
inline constexpr WPARAM VK_LSHIFT = 0xA0;
inline constexpr WPARAM VK_RSHIFT = 0xA1;
inline constexpr WPARAM VK_LCONTROL = 0xA2;
inline constexpr WPARAM VK_RCONTROL = 0xA3;
inline constexpr WPARAM VK_LMENU = 0xA4;
inline constexpr WPARAM VK_RMENU = 0xA5;
inline constexpr WPARAM VK_OEM_PLUS = 0xBB;
inline constexpr WPARAM VK_OEM_MINUS = 0xBD;

// ---- Packing helpers -----------------------------------------------------
inline constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr DWORD MAKELONG(WORD low, WORD high) {
    return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16);
}
inline constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return MAKELONG(low, high); }
inline constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(MAKELONG(low, high)); }
// Signed client coordinates of mouse messages.
inline constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lp))); }
inline constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lp))); }
inline constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<short>(HIWORD(wp)); }
inline constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp) { return LOWORD(wp); }
