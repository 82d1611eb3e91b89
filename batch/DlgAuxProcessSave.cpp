/*
 * Runs the owner's save or conversion on a worker and tells the dialog when it is done. At window
 * init the mode's rule decides the path: modes that keep the resolution go through
 * AuxProcessSave3, other modes with a worker call the owner directly, and the rest start nothing.
 * The worker then posts a message, which the dialog passes to the owner as AuxOperationReturned on
 * the window's thread.
 */
#include "batch/DlgAuxProcessSave.h"

#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/SavedEdits.h"

#include <cerrno>
#include <filesystem>

namespace {

constexpr DWORD kOpeningWaitMs = 500;
// Posted by the worker when the operation returned, before its pause.
constexpr UINT kOperationReturned = WM_APP + 2;

}  // namespace

CDlgAuxProcessSave::CDlgAuxProcessSave(LPCTSTR skinFile, IAuxProcessOwner* owner)
    : CAuxDialogBase(skinFile), m_pOwner(owner) {
    DuiWaitKeepingPaint(kOpeningWaitMs);
}

CDlgAuxProcessSave::~CDlgAuxProcessSave() { StopWorker(); }

void CDlgAuxProcessSave::AuxProcessSave3(IAuxProcessOwner* owner, int mode, const ImageUnitCells& record) {
    // The base path is preferred; the import copy serves only when the base path is empty.
    const std::string source =
        WithSavedEdits(record, record.strBasePath.empty() ? record.strImportCopyPath : record.strBasePath);
    if (source.empty() || !owner) {
        return;
    }
    int dpi = 0;
    std::error_code ec;
    // Checked and read before the owner is called, so a missing file or an unreadable resolution
    // ends here with a log line and no conversion. The error_code form keeps a failed file query
    // from throwing.
    if (!std::filesystem::is_regular_file(source, ec) || !GetMyExifInfo(source, &dpi)) {
        g_LogWriter.Error("[%s--%d]GetMyExifInfo Failed---FileName=%s,GLE = %d", "CDlgAuxProcessSave::AuxProcessSave3",
                          __LINE__, source.c_str(), errno);
        return;
    }
    // A conversion that did not happen leaves the working file alone.
    if (owner->RunAuxOperation(AuxDialogKind::Save, mode) > 0) SetMyExifInfo(record.strFilePath, dpi);
}

void CDlgAuxProcessSave::StartWorker() {
    const AuxModeRule rule = SaveModeRule(m_nProcessType);
    if (!rule.bWorker || !m_pOwner) {
        return;
    }
    IAuxProcessOwner* owner = m_pOwner;
    const int mode = m_nProcessType;
    // The worker posts to this copied handle and needs no access to the dialog object; posting
    // does not wait for the window.
    HWND dialog = m_hWnd;
    if (rule.bKeepResolution) {
        // The record is taken here, on the user-interface thread.
        ImageUnitCells record;
        // A copy, so the worker keeps the picture it was started for even if the list or the
        // current index changes meanwhile.
        CopyFileRecord(g_nCurrentIndex, &record);
        m_worker->Start(
            m_hWnd,
            [owner, mode, record, dialog] {
                AuxProcessSave3(owner, mode, record);
                ::PostMessage(dialog, kOperationReturned, 0, 0);
            },
            rule.bPause);
        return;
    }
    m_worker->Start(
        m_hWnd,
        [owner, mode, dialog] {
            owner->RunAuxOperation(AuxDialogKind::Save, mode);
            ::PostMessage(dialog, kOperationReturned, 0, 0);
        },
        rule.bPause);
}

LRESULT CDlgAuxProcessSave::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Ahead of the worker's WM_CLOSE in the queue: the owner shows the
    // result during the pause.
    if (uMsg == kOperationReturned) {
        if (m_pOwner) m_pOwner->AuxOperationReturned(AuxDialogKind::Save, m_nProcessType);
        return 0;
    }
    return CAuxDialogBase::HandleMessage(uMsg, wParam, lParam);
}

void CDlgAuxProcessSave::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        StartWorker();
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == "closebtn") {
        Close(IDCANCEL);
    }
}
