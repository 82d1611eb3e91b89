#pragma once
// Windows: CWindowWnd (one Qt widget per window, driven by window messages)
// and WindowImplBase (a skinned window with the usual handlers).
#include "platform/dui/UIDlgBuilder.h"
#include "platform/dui/UIManager.h"

class QWidget;

class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const;
    operator HWND() const { return GetHWND(); }

    bool RegisterWindowClass() { return true; }
    bool RegisterSuperclass() { return true; }

    // Creates the window. hwndParent is the owner of a top-level window (a
    // child window stands for its top-level window), or the parent of a
    // WS_CHILD window. Every window is frameless (the skins
    // draw their captions); WS_EX_TOPMOST keeps it on top, WS_EX_TOOLWINDOW
    // makes a tool window, WS_EX_NOACTIVATE one that is shown without taking
    // the focus (ShowWindow(true, true) still gives it). x/y/cx/cy may be
    // CW_USEDEFAULT (the skin's size applies at WM_CREATE when the paint
    // manager sets one). WM_CREATE is sent before Create returns; null when
    // it answers -1.
    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                HMENU hMenu = nullptr);
    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU hMenu = nullptr);
    HWND CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle = 0, DWORD dwExStyle = 0);
    // Wraps an existing library handle (no Qt window of its own).
    HWND Subclass(HWND hWnd);
    void Unsubclass();

    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    // Runs a nested event loop until Close; the owner is disabled meanwhile.
    // Returns the code given to Close (IDCANCEL-like 0 when the window goes
    // another way). A WM_QUIT request ends the loop and is passed on to the
    // enclosing loop.
    UINT ShowModal();
    // Ends the modal loop with nRet and destroys the window (through
    // WM_CLOSE, which the window may handle).
    void Close(UINT nRet = 1);
    // Centres over the owner, or on the screen when there is none.
    void CenterWindow();
    void SetIcon(UINT nRes);
    // Fills the monitor (no frame); again restores the earlier placement.
    void FullScreen(bool bFull = true);
    bool IsFullScreen() const;

    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    void ResizeClient(int cx = -1, int cy = -1);

    // The Qt widget of the window (null before Create and after destruction).
    QWidget* GetWidget() const;
    // The window currently in a modal loop started by ShowModal.
    bool IsModal() const;

protected:
    virtual LPCTSTR GetWindowClassName() const;
    virtual LPCTSTR GetSuperClassName() const;
    virtual UINT GetClassStyle() const;

    // Messages of the window, standard and the program's own. The default
    // handling (DefWindowProc-like): WM_CLOSE destroys the window,
    // WM_SYSCOMMAND acts (SC_CLOSE sends WM_CLOSE, SC_MINIMIZE, SC_MAXIMIZE,
    // SC_RESTORE, SC_MOVE), WM_NCHITTEST answers HTCLIENT, others 0.
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // After WM_NCDESTROY; the object may delete itself here.
    virtual void OnFinalMessage(HWND hWnd);

    HWND m_hWnd = nullptr;

public:
    struct Impl;
    Impl* GetWindowImpl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
    friend struct Impl;
};

// The system's default handling of a library window's message.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The CWindowWnd behind a library handle (null for other handles).
CWindowWnd* GetWindowObject(HWND hwnd);
// The top-level window of a library handle: the window itself, or for a
// child window or native child surface the top-level window it sits in.
// Windows owned by a child window are owned by this one, as on Windows.
HWND DuiTopLevelWindowOf(HWND hwnd);
// The Qt widget of a library handle (window or native child surface), for
// layers that put Qt widgets of their own into a window (the web view).
QWidget* GetWindowWidget(HWND hwnd);

// Waits for handle (a thread's end, an event) while serving the messages
// other threads send to the calling thread (their SendMessage returns);
// posted messages wait for the loop. WaitForSingleObject's results.
DWORD DuiWaitServingSentMessages(HANDLE handle, DWORD milliseconds);

// Before the QApplication exists: on a Wayland desktop with XWayland (and
// no platform chosen by the user) the windows go through XWayland, where
// windows land at the screen positions the program gives them.
void DuiSelectDesktopPlatform();

enum UILIB_RESOURCETYPE {
    UILIB_FILE = 1,
    UILIB_ZIP,
    UILIB_RESOURCE,
    UILIB_ZIPRESOURCE,
};

// A skinned window with the usual handlers. OnCreate sets the resource
// folder from GetSkinFolder, builds GetSkinFile with this object as builder
// callback, attaches the tree, registers Notify and the message filter, and
// calls InitWindow. The handlers take (message, wParam, lParam, handled)
// and return the result; a handler that clears bHandled lets the paint
// manager and then the default handling see the message.
class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override = default;

    virtual void InitWindow() {}
    // Double clicks reach the controls as such (a row's "itemdbclick").
    UINT GetClassStyle() const override;
    void OnFinalMessage(HWND hWnd) override;
    void Notify(TNotifyUI& msg) override;

    CPaintManagerUI m_PaintManager;

protected:
    // Handlers of "click" notifications: a "closebtn" closes, "minbtn"
    // minimises, "maxbtn" maximises, "restorebtn" restores.
    virtual void OnClick(TNotifyUI& msg);
    virtual CDuiString GetSkinFolder() = 0;
    virtual CDuiString GetSkinFile() = 0;
    LPCTSTR GetWindowClassName() const override = 0;
    // Escape closes the window (Close()) and Return is left to the
    // controls, unless overridden.
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);
    virtual UILIB_RESOURCETYPE GetResourceType() const;
    virtual CDuiString GetZIPFileName() const;
    virtual LPCTSTR GetResourceID() const;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcCalcSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseHover(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnChar(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LONG GetStyle();
};

// The caption hit test shared by the skinned windows: HTCAPTION inside the
// manager's caption rectangle over a control whose class is not
// "ButtonUI", "OptionUI" or "TextUI"; HTCLIENT elsewhere. lParam holds the
// screen point.
LRESULT DuiCaptionHitTest(HWND hwnd, CPaintManagerUI& manager, LPARAM lParam);
// Maximised position and size = the work area of the window's monitor.
void DuiFillMinMaxInfo(HWND hwnd, CPaintManagerUI& manager, MINMAXINFO* info);

inline constexpr UINT IDOK = 1;
inline constexpr UINT IDCANCEL = 2;
inline constexpr UINT IDYES = 6;
inline constexpr UINT IDNO = 7;
