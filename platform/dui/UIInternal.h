#pragma once
// Internal: the window side shared by the window, the paint manager and the
// testing API. UI thread only.
#include "platform/dui/UIQt.h"
#include "platform/dui/UIWindow.h"
#include "platform/win/WinSurface.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <mutex>

class QScreen;

// The latest picture handed to a native surface by another thread.
struct SurfaceState {
    std::mutex lock;
    QImage frame;
    QPointer<QWidget> widget;
};

struct CWindowWnd::Impl {
    CWindowWnd* self = nullptr;
    QPointer<QWidget> widget;
    HWND hwnd = nullptr;
    HWND owner = nullptr;  // owner (top-level) or parent (child)
    bool child = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    CDuiString title;
    bool subclassed = false;

    bool hasRegion = false;
    QRegion region;
    RECT regionBox;

    bool fullScreen = false;
    QRect fullScreenRestore;
    bool zoomed = false;
    QRect zoomRestore;

    QPainter* paintPainter = nullptr;  // during WM_PAINT
    RECT paintRect;
    QImage overlay;  // GetDC drawing until the next repaint
    std::shared_ptr<SurfaceState> surface;

    bool destroying = false;
    bool moving = false;  // caption drag without a window manager
    QPoint moveStart;
    QPoint moveOrigin;
    LRESULT sizing = 0;  // border drag without a window manager (HTLEFT ...)
    QRect sizeOrigin;
    bool inClient = false;  // the pointer was last over the client area
    int mouseButtons = 0;

    void Destroy();
};

// Library handles: windows and native child surfaces (UIHandles.cpp).
void AddHandle(HWND h, CWindowWnd::Impl* window, QWidget* widget);
void RemoveHandle(HWND h);
CWindowWnd::Impl* WindowImplOf(HWND hwnd);
QWidget* WidgetOf(HWND hwnd);
HWND HandleOfWidget(const QWidget* widget);
// Library windows whose owner (or parent) is owner, oldest first.
std::vector<HWND> WindowsOwnedBy(HWND owner);
// Registers a plain Qt widget as a library handle (native child surface).
HWND RegisterNativeWidget(QWidget* widget, std::shared_ptr<SurfaceState> surface);
void UnregisterNativeWidget(HWND hwnd);
// Hands pictures from any thread to the widget of state (copied, repainted
// on the UI thread).
SurfacePresenter MakePresenter(std::shared_ptr<SurfaceState> state);

// The UI thread's queue drained from the Qt loop (sets the wake hook once;
// UIManagerMessageLoop.cpp).
void EnsureUiQueue();
void ScheduleQueueDrain();
// Quit state: set when WM_QUIT is drained; modal loops end in turn.
bool IsQuitPending();
int QuitCode();
void ClearQuit();
// Runs a nested loop for hwnd until the window is destroyed or WM_QUIT
// arrives; returns the code of the WM_CLOSE posted to the window (0 when it
// went another way). PassQuitToEnclosingLoop afterwards hands a pending
// WM_QUIT to the enclosing loop (spent when none is left).
UINT RunModalLoop(HWND hwnd);
void PassQuitToEnclosingLoop();
bool IsInModalLoop(HWND hwnd);
void ExitModalLoop(HWND hwnd);

// The VK code of a Qt key (0 when there is none; UIInput.cpp).
int VkFromQtKey(int key);

// Key and mouse state as seen from the window events (GetKeyState).
void SetKeyDown(int vk, bool down);
// Ctrl and Shift as MK_CONTROL / MK_SHIFT give them.
void SetModifierKeys(WPARAM keys);
// The widget under the pointer, whose cursor SetCursor changes; the last
// screen position seen (GetCursorPos on other threads).
void SetCursorWidget(QWidget* widget);
void NoteCursorPos(QPoint screen);
// The cursor SetCursor gave the widget last.
HCURSOR CursorShownBy(QWidget* widget);
// A destroyed window leaves the mouse capture.
void ForgetCapture(HWND hwnd);

// Window placement shared by the default window procedure and ShowWindow
// (UIWindow.cpp).
void MaximizeWindow(CWindowWnd::Impl* impl);
void RestoreWindow(CWindowWnd::Impl* impl);
void MinimizeWindow(CWindowWnd::Impl* impl);
// Raising is not known to every platform plugin (offscreen warns).
void RaiseWindow(QWidget* w);
// The screen of a widget, else the primary one.
QScreen* ScreenOf(QWidget* w);

// Paint managers bound to a window (CPaintManagerUI::Init).
void AttachManagerToWindow(HWND hwnd, CPaintManagerUI* manager);
void DetachManagerFromWindow(HWND hwnd, CPaintManagerUI* manager);
CPaintManagerUI* ManagerOfWindow(HWND hwnd);
std::vector<CPaintManagerUI*> ManagersOfWindow(HWND hwnd);
// A native child surface widget of parent, registered as a handle.
QWidget* CreateNativeSurface(QWidget* parent, HWND* hwnd);
// Unregisters native child surfaces at once (their widgets go later).
void ReleaseNativeSurface(QWidget* surface);
void ReleaseNativeChildren(QWidget* top);
// Font families the skins name, mapped to installed ones (once).
void InstallFontSubstitutes();
// Library windows (CWindowWnd) alive now, oldest first, and their class names.
std::vector<HWND> LibraryWindows();
CDuiString WindowClassNameOf(HWND hwnd);
// Texts drawn cut off: wider than the part of their box that shows, with no
// ellipsis, or wrapped onto more lines than the box holds. Noted into a list
// while a test renders a window (nullptr stops).
struct DuiCutText {
    std::string text;
    QRect shown;  // where the text could show
    QRect need;   // what it needs
};
void WatchCutTexts(std::vector<DuiCutText>* into);
