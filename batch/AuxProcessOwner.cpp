/*
 * Decides by mode number whether a dialog needs a worker and how that worker behaves, and runs it.
 * Start hands the body to a thread that finally posts WM_CLOSE to the dialog; Stop, which the
 * destructor calls too, waits for that thread and releases both handles.
 */
#include "batch/AuxProcessOwner.h"

#include "platform/win/WinMessages.h"
#include "platform/win/WinSync.h"

AuxModeRule PreviewModeRule(int mode) {
    AuxModeRule rule;
    rule.bWorker = mode == 1 || mode == 2;
    return rule;
}

AuxModeRule SaveModeRule(int mode) {
    AuxModeRule rule;
    switch (mode) {
        case 1:
        case 2:
            rule.bWorker = true;
            break;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 10:
            rule.bWorker = true;
            rule.bPause = true;
            rule.bKeepResolution = true;
            break;
        case 8:
        case 9:
        case 11:
        case 12:
            rule.bWorker = true;
            rule.bPause = true;
            break;
        default:
            break;
    }
    return rule;
}

AuxDialogWorker::~AuxDialogWorker() { Stop(); }

void AuxDialogWorker::Start(HWND dialog, std::function<void()> body, bool pause) {
    if (m_hThread) {
        return;
    }
    // Manual-reset and unsignalled: a Stop that comes while the body still runs is remembered, and
    // the later pause ends at once.
    m_hStop = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE stop = m_hStop;
    m_hThread = ::StartThread([dialog, body = std::move(body), pause, stop]() -> DWORD {
        if (body) {
            body();
        }
        if (pause && stop) {
            ::WaitForSingleObject(stop, kPauseMs);
        }
        ::PostMessage(dialog, WM_CLOSE, 0, 0);
        return 0;
    });
}

void AuxDialogWorker::Stop() {
    m_bStop = true;
    if (m_hStop) {
        ::SetEvent(m_hStop);
    }
    if (m_hThread) {
        // The stop event is closed after this wait, since the thread may still be waiting on it
        // until then.
        DuiWaitServingSentMessages(m_hThread, INFINITE);
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    if (m_hStop) {
        ::CloseHandle(m_hStop);
        m_hStop = nullptr;
    }
}
