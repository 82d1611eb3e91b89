#pragma once
// A brief notice while the main window switches the paper mode of the
// current picture: its worker does nothing and closes it at once.
#include "batch/AuxDialogBase.h"

class CDlgChangeOneModal : public CAuxDialogBase {
public:
    // Counts into g_bProcessDialogOpen, then waits 200 ms with the windows
    // still painting.
    CDlgChangeOneModal(LPCTSTR skinFile, IAuxProcessOwner* owner);
    ~CDlgChangeOneModal() override;

    IAuxProcessOwner* GetOwner() const { return m_pOwner; }

    void Notify(TNotifyUI& msg) override;

private:
    IAuxProcessOwner* m_pOwner = nullptr;
};
