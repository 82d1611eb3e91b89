#pragma once
// The waiting and preview dialog of the main window's long steps. Modes 1
// and 2 run the owner's preview operation on a worker and close when it
// returns. In its wait-only mode (3) it runs no worker: it covers the
// screen with a busy ring and a text while the owner's background work
// runs, shows the work's progress (message 1367) and stays until the owner
// closes and deletes it. Other modes stay until "closebtn".
#include "batch/AuxDialogBase.h"
#include "core/Globals.h"

#include <string>

class CBusyRingUI;

// wParam the count of items, lParam the items done (sent or posted).
inline constexpr UINT WM_START_WAIT_RING = 1367;

class CDlgAuxProcessPreview : public CAuxDialogBase {
public:
    static constexpr int kWaitOnly = 3;

    // skinFile: "DlgChangeOneModal.xml". Counts into g_bProcessDialogOpen
    // (core/Globals.h). The wait-only mode needs no operations.
    CDlgAuxProcessPreview(LPCTSTR skinFile, HWND owner);
    CDlgAuxProcessPreview(LPCTSTR skinFile, IAuxProcessOwner& owner);
    // Waits for the worker, then counts out of g_bProcessDialogOpen.
    ~CDlgAuxProcessPreview() override;

    // Takes effect when the window is created.
    void SetProcessType(int type) { m_nProcessType = type; }
    int GetProcessType() const { return m_nProcessType; }
    void SetShowRing(bool show) { m_bShowRing = show; }

    void Notify(TNotifyUI& msg) override;

    // The text of "process_tip" for a progress report.
    static std::string ProgressText(WPARAM total, LPARAM done);

protected:
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // The wait-only texts.
    void InitWindow() override;

private:
    HWND m_hOwner = nullptr;
    IAuxProcessOwner* m_pOwner = nullptr;
    int m_nProcessType = 0;
    bool m_bShowRing = true;
    CBusyRingUI* m_pRing = nullptr;
    int m_bClosing = 0;
};
