#pragma once
// The shared base of the program's skinned dialogs and popups: a borderless
// window whose whole area is client area, dragged by its caption band,
// clipped to the skin's rounded corners, maximised onto the work area and
// closed through WM_CLOSE when the system menu asks.
#include "platform/dui/UIlib.h"

class CDuiWindowBase : public CWindowWnd, public INotifyUI {
public:
    // skinFile: relative to the library's resource folder (the skin folder
    // of the chosen language). Creates no window.
    explicit CDuiWindowBase(LPCTSTR skinFile);
    ~CDuiWindowBase() override;

    CPaintManagerUI& GetPaintManager() { return m_pm; }
    const CDuiString& GetSkinFile() const { return m_strSkinFile; }

protected:
    LPCTSTR GetSuperClassName() const override;
    UINT GetClassStyle() const override;  // CS_DBLCLKS
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // The objects are owned by their creators: nothing happens here.
    void OnFinalMessage(HWND hWnd) override;

    // The derived class's own set-up, at the end of WM_CREATE (the control
    // tree exists; "windowinit" comes later).
    virtual void InitWindow() {}
    // The derived class's own messages; clear bHandled for the rest.
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // Also serves WM_NCPAINT: no non-client area, nothing non-client painted.
    virtual LRESULT OnNcCalcSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    CPaintManagerUI m_pm;
    CDuiString m_strSkinFile;
};

// The window's region: a rounded rectangle one pixel larger than the window
// to the right and bottom, with the skin's corner size (a plain rectangle
// for 0 x 0). Nothing happens while the window is minimised.
void ApplyRoundCornerRegion(HWND hwnd, CPaintManagerUI& pm);
// The maximised placement: the work area of the monitor nearest to the
// window (the primary one when none), relative to that monitor.
void FillWorkAreaMinMaxInfo(HWND hwnd, MINMAXINFO* info);

// WM_NCACTIVATE of the skinned windows: nothing non-client is drawn (TRUE
// when deactivated, FALSE when activated); a minimised window leaves the
// message to the default handling (bHandled cleared).
LRESULT HandleNcActivate(HWND hwnd, WPARAM wParam, BOOL& bHandled);
// The rest of a skinned window's messages outside the shared base: no
// non-client area (WM_NCCALCSIZE, WM_NCPAINT 0), WM_NCACTIVATE as above,
// everything else to the paint manager first, then the default handling.
LRESULT SkinnedWindowDefault(HWND hwnd, CPaintManagerUI& pm, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The skin's control of that name; a missing one is logged (with the skin
// file) and null returned, so callers skip it.
CControlUI* FindSkinControl(CPaintManagerUI& pm, LPCTSTR name);
