#pragma once
// The waiting and preview dialog of the main window's long steps. In its
// wait-only mode (3) it runs no worker: it covers the screen with a busy
// ring and a text while the owner's background work runs, shows the work's
// progress (message 1367) and stays until the owner closes and deletes it.
#include "core/Globals.h"
#include "core/ui/DuiWindowBase.h"

#include <string>

class CBusyRingUI;

// wParam the count of items, lParam the items done (sent or posted).
inline constexpr UINT WM_START_WAIT_RING = 1367;

class CDlgAuxProcessPreview : public CDuiWindowBase, public IDialogBuilderCallback {
public:
    static constexpr int kWaitOnly = 3;

    // skinFile: "DlgChangeOneModal.xml". Sets g_bProcessDialogOpen (core/Globals.h).
    CDlgAuxProcessPreview(LPCTSTR skinFile, HWND owner);
    // Clears g_bProcessDialogOpen.
    ~CDlgAuxProcessPreview() override;

    void SetOwnerRect(int left, int top, int right, int bottom);
    RECT GetOwnerRect() const { return m_rcOwner; }
    // Takes effect when the window is created.
    void SetProcessType(int type) { m_nProcessType = type; }
    int GetProcessType() const { return m_nProcessType; }
    void SetShowRing(bool show) { m_bShowRing = show; }

    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // The text of "process_tip" for a progress report.
    static std::string ProgressText(WPARAM total, LPARAM done);

protected:
    LPCTSTR GetWindowClassName() const override;  // "UISkinPickerDialog"
    UINT GetClassStyle() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    HWND m_hOwner = nullptr;
    RECT m_rcOwner;
    int m_nProcessType = 0;
    bool m_bShowRing = true;
    CBusyRingUI* m_pRing = nullptr;
    int m_bClosing = 0;
};
