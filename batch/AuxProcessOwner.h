#pragma once
// What the processing dialogs run: the operation of a mode, on the dialog's
// worker thread, offered by the window that opened the dialog (the main
// window, the batch colour-mode and hole-fill windows). The operations touch
// no control; the owner updates its view on the user-interface thread, told
// by the save dialog once the operation returned (while the dialog still
// shows its pause) or after the dialog's modal loop.
#include "platform/dui/UIWaits.h"
#include "platform/dui/UIlib.h"

#include <atomic>
#include <functional>

enum class AuxDialogKind {
    Preview,  // the preview dialog: 1 book unfolding, 2 single-page crop
    Save,     // the save dialog: 1, 2 saves, 3-7 and 10 conversions, 8, 9, 11, 12
};

class IAuxProcessOwner {
public:
    virtual ~IAuxProcessOwner() = default;
    // The operation of a mode; its result is the owner's (it keeps it too).
    virtual int RunAuxOperation(AuxDialogKind kind, int mode) = 0;
    // User-interface thread, inside the dialog's loop: the operation of the
    // mode returned (not called when the dialog closed before it did).
    virtual void AuxOperationReturned(AuxDialogKind /*kind*/, int /*mode*/) {}
};

// What a mode does: whether a worker runs, and whether it waits 500 ms
// after its operation before it closes the dialog.
struct AuxModeRule {
    bool bWorker = false;
    bool bPause = false;
    bool bKeepResolution = false;  // a conversion of the current picture (AuxProcessSave3)
};
AuxModeRule PreviewModeRule(int mode);
AuxModeRule SaveModeRule(int mode);

// One operation on a thread of its own that closes its dialog when done.
// Deleting it waits for the thread, serving what the thread sends to the
// user-interface thread meanwhile.
class AuxDialogWorker {
public:
    static constexpr DWORD kPauseMs = 500;

    AuxDialogWorker() = default;
    AuxDialogWorker(const AuxDialogWorker&) = delete;
    AuxDialogWorker& operator=(const AuxDialogWorker&) = delete;
    ~AuxDialogWorker();

    // Runs body, then (pause) waits 500 ms unless stopped, then posts
    // WM_CLOSE to dialog.
    void Start(HWND dialog, std::function<void()> body, bool pause);
    bool IsStarted() const { return m_hThread != nullptr; }
    // Ends the pause early and waits for the thread.
    void Stop();

private:
    HANDLE m_hThread = nullptr;
    HANDLE m_hStop = nullptr;
    std::atomic<bool> m_bStop{false};
};
