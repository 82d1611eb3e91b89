#pragma once
// The progress dialog of a save or conversion step: it runs the owner's
// operation of its mode on a worker thread and closes when it returns (most
// modes 500 ms later). Modes without an operation stay until "closebtn".
#include "batch/AuxDialogBase.h"
#include "core/ImageUnitCells.h"

class CDlgAuxProcessSave : public CAuxDialogBase {
public:
    // skinFile: "DlgChangeOneModal.xml". Counts into g_bProcessDialogOpen,
    // then waits 500 ms with the windows still painting.
    CDlgAuxProcessSave(LPCTSTR skinFile, IAuxProcessOwner* owner);
    // Waits for the worker, then counts out of g_bProcessDialogOpen.
    ~CDlgAuxProcessSave() override;

    // Takes effect at window init.
    void SetProcessType(int type) { m_nProcessType = type; }
    int GetProcessType() const { return m_nProcessType; }

    void Notify(TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    // Conversions of the current picture (modes 3-7, 10): the resolution of
    // its colour source is read before and written into its working file
    // after a conversion that happened; without a source or a resolution
    // nothing is converted.
    static void AuxProcessSave3(IAuxProcessOwner* owner, int mode, const ImageUnitCells& record);

private:
    void StartWorker();

    IAuxProcessOwner* m_pOwner = nullptr;
    int m_nProcessType = 0;
};
