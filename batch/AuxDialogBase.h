#pragma once
// What the three processing dialogs share: the class name, the skin built
// with the busy ring, the owner's panel rectangle, the count of open
// dialogs (g_bProcessDialogOpen) and the worker that closes the dialog.
#include "batch/AuxProcessOwner.h"
#include "core/ui/DuiWindowBase.h"

#include <memory>

class CAuxDialogBase : public CDuiWindowBase, public IDialogBuilderCallback {
public:
    // Counts into g_bProcessDialogOpen.
    explicit CAuxDialogBase(LPCTSTR skinFile);
    // Waits for the worker, then counts out.
    ~CAuxDialogBase() override;

    // Stored only.
    void SetOwnerRect(int left, int top, int right, int bottom);
    RECT GetOwnerRect() const { return m_rcOwner; }

    CControlUI* CreateControl(LPCTSTR pstrClass) override;

protected:
    LPCTSTR GetWindowClassName() const override;  // "UISkinPickerDialog"
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // Ends the worker first (the destructor of a derived dialog may call it
    // while its own members still live).
    void StopWorker() { m_worker.reset(); }

    RECT m_rcOwner{};
    std::unique_ptr<AuxDialogWorker> m_worker = std::make_unique<AuxDialogWorker>();
};
