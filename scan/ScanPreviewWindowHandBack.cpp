// How the scan window shows its session: processing results and final
// files in the strip, the counters, a capture not kept, and the hand-back
// of the captures when the window closes.
#include "canvas/MyDuiPreviewListUI.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "platform/base/FileReplace.h"
#include "platform/win/WinMessages.h"
#include "scan/CaptureStorage.h"
#include "scan/PreviewCameraControl.h"
#include "scan/ScanPreviewWindow.h"
#include "scan/ScanWindowOwner.h"

#include <algorithm>
#include <utility>

// Follows a capture from its processing result to its final file and keeps the strip in step with
// m_session. OnProcessResult announces the record and adds its strip item, AddScannedFile marks it
// final and may merge two sides, and OnProcessFailed keeps the unprocessed picture or withdraws
// the capture. Outside a rescan the session index serves as the strip position; while
// m_strRescanFlag is set, the strip's first item stands for the result. OnFinalMessage prepares
// the session that TakeSession gives away.
int ScanPreviewWindow::FindScanItem(const std::string& path) const { return m_session.FindScanItem(path); }

int ScanPreviewWindow::CountMergedPairs() const { return m_session.CountMergedPairs(); }

// Leaves a new session with the same owner behind, so later calls on this window still find a
// valid one.
ScanSession ScanPreviewWindow::TakeSession() { return std::exchange(m_session, ScanSession(m_pMainWindow)); }

void ScanPreviewWindow::UpdateCountLabels() {
    const int handled = m_session.HandledCount();
    const int scanned = m_session.ScannedCount();
    if (CControlUI* c = Find("Label_count_handle")) c->SetText(std::to_string(handled).c_str());
    if (CControlUI* c = Find("Label_count_scan")) c->SetText(std::to_string(scanned).c_str());
    UpdateFolderButton(handled, scanned);
}

void ScanPreviewWindow::OnProcessResult(const std::string& name) {
    const int i = FindScanItem(name);
    if (i < 0) return;
    // A copy, so the item stays the same across repeated AddProcessedItem calls, whatever
    // announcing does to the session.
    const ImageUnitCells item = m_session.Items()[static_cast<std::size_t>(i)];
    if (item.nMediaKind != 0) m_strLastVideoPath = item.strFilePath;
    const std::vector<RECT> areas = m_pCameraControl ? m_pCameraControl->GetAreaRects() : std::vector<RECT>{};
    // Style 5 adds the item once for each marked area: three areas give three strip items. Without
    // areas it is added once.
    if (g_nScanStyle == 5 && !areas.empty())
        for (std::size_t n = 0; n < areas.size(); ++n) AddProcessedItem(item);
    else
        AddProcessedItem(item);
}

void ScanPreviewWindow::AddProcessedItem(const ImageUnitCells& item) {
    // Comes before the counters, which are read from the session. WithdrawCapture later uses the
    // announced mark to decide whether the strip needs undoing.
    m_session.Announce(item);
    // A video gets an icon and its file name, and does not touch the counters here; AddScannedFile
    // updates them.
    if (item.nMediaKind != 0) {
        if (m_pPreviewList) {
            if (auto* strip = m_pPreviewList->AddItem(item.strIconPath, ""))
                strip->SetItemText(CPublicData::GetFileName(item.strFilePath));
            m_pPreviewList->NeedUpdate();
        }
        EnableControl("StopRecording", true);
        return;
    }
    UpdateCountLabels();
    if (m_pPreviewList) {
        if (m_strRescanFlag.empty()) {
            m_pPreviewList->AddItem(item.strSourcePath, item.strFilePath);
        } else {
            // A rescan reuses the first strip item. Another is added only when the strip is empty
            // or the record is a second side.
            if (m_pPreviewList->GetItemCount() == 0 || item.bFrontSide == 0)
                m_pPreviewList->AddItem(item.strSourcePath, item.strFilePath);
            m_pPreviewList->SetItemLoading(0, 1);
        }
        m_pPreviewList->NeedUpdate();
    }
    if (item.nScanStyle == 4 && m_pCameraControl)
        m_pCameraControl->ShowPrompt(
            TranslateText(item.bFrontSide ? "请放置反面，再次扫描" : "请放置正面，进行扫描").c_str());
}

// A full disk withdraws the capture at once. Other errors first try to keep the picture as taken,
// and withdraw it only if that fails too.
void ScanPreviewWindow::OnProcessFailed(const std::string& fileName, int vxError) {
    ImageUnitCells* item = m_session.FindResultRecord(fileName);
    if (!item) return;
    // FindResultRecord points into the session's own items, so the distance from their start is
    // the index. Take it before anything changes the list.
    const int i = static_cast<int>(item - m_session.Items().data());
    if (vxError == CDLL_OstrixImp::VX_ERR_DISK_FULL) {
        WithdrawCapture(i, true);
        return;
    }
    LOG_ERROR("Processing failed, the capture is kept as taken: %s", item->strFilePath.c_str());
    // Zero means kept; anything else is an error code, and it decides whether the notice speaks of
    // missing room.
    if (const int error = m_session.KeepUnprocessed(i)) {
        WithdrawCapture(i, yp::base::IsNoRoomError(error));
        return;
    }
    // Never announced (its unprocessed copy did not come): it counts as captured now.
    if (!m_session.WasAnnounced(item->strFilePath)) AddProcessedItem(*item);
    ::PostMessage(m_hWnd, WM_ADD_SCANNED_FILE, reinterpret_cast<WPARAM>(NewMessageText(item->strFilePath)), 0);
}

void ScanPreviewWindow::WithdrawCapture(int index, bool noRoom) {
    // The record comes back from Withdraw because its path is still needed below to examine the
    // folder.
    const ScanSession::Withdrawn gone = m_session.Withdraw(index);
    // A capture never announced has no strip item to undo. In a rescan the item stays and only its
    // loading mark goes; otherwise it is removed, if the strip reaches that far.
    if (gone.wasAnnounced) {
        if (m_pPreviewList && !m_strRescanFlag.empty())
            m_pPreviewList->SetItemLoading(0, 0);
        else if (m_pPreviewList && index < m_pPreviewList->GetItemCount())
            m_pPreviewList->RemoveItemAt(index);
    }
    UpdateCountLabels();
    if (m_pPreviewList) m_pPreviewList->NeedUpdate();
    PostCaptureNotKept(
        CaptureNotKeptText(PrepareStorageFolder(CPublicData::GetFileDir(gone.item.strFilePath, false)), noRoom));
}

// Only the pointer travels in the message, so the text must outlive the post; the buffer of a
// temporary string would not do.
void ScanPreviewWindow::PostCaptureNotKept(const char* text) {
    // The pages of one capture (two halves, several objects) are told once.
    if (m_bTellingNotKept) return;
    m_bTellingNotKept = true;
    ::PostMessage(m_hWnd, WM_CAPTURE_NOT_KEPT, reinterpret_cast<WPARAM>(text), 0);
}

void ScanPreviewWindow::TellCaptureNotKept(const char* text) {
    if (text) ShowMessageDialog(m_hWnd, text, "", MSG_ICON_INFO);
    // Cleared after the dialog returns, so notices arriving while it is open are dropped. A null
    // text shows nothing but still clears the flag.
    m_bTellingNotKept = false;
}

void ScanPreviewWindow::AddScannedFile(const std::string& name, LPARAM video) {
    int index = FindScanItem(name);
    if (index < 0) return;
    // A record that cannot be made final is withdrawn like a failed capture.
    if (!m_session.MarkFinal(index, video == 1)) {
        WithdrawCapture(index, false);
        return;
    }
    if (video == 1) {
        if (m_pPreviewList) {
            m_pPreviewList->UpdateItem(index, m_session.Items()[static_cast<std::size_t>(index)].strIconPath, -1, 1, 0);
            m_pPreviewList->NeedUpdate();
        }
        UpdateCountLabels();
        return;
    }
    if (m_pPreviewList) {
        const ScanSession::Composed composed = m_session.ComposeSides(index);
        // The item goes at the old index, before index moves on to the record that ComposeSides
        // names.
        if (composed.mergedAway) m_pPreviewList->RemoveItemAt(index);
        index = composed.index;
        const ImageUnitCells& shown = m_session.Items()[static_cast<std::size_t>(index)];
        const int position = m_strRescanFlag.empty() ? index : 0;
        if (position >= m_pPreviewList->GetItemCount()) m_pPreviewList->SetItemLoading(position, 0);
        if (shown.nMediaKind == 0)
            m_pPreviewList->UpdateItem(position, shown.strFilePath, -1, 1, 1);
        else
            m_pPreviewList->SetItemUserData(position, shown.strFilePath);
        m_pPreviewList->SetItemLoading(position, 0);
        m_pPreviewList->EndDown();
    }
    m_session.SetWorkCopyPath(index);
    UpdateCountLabels();
    if (m_pPreviewList) m_pPreviewList->NeedUpdate();
}

// Takes over the record and deletes it on every path, also when there is no strip.
void ScanPreviewWindow::OnUpdatePreviewList(WPARAM wParam, LPARAM lParam) {
    auto* record = reinterpret_cast<PreviewListUpdateParam*>(lParam);
    const auto* ints = reinterpret_cast<const std::int32_t*>(wParam);
    if (m_pPreviewList && record && ints) {
        // Merged pairs take one strip place instead of two: index 5 with 2 merged pairs is
        // position 3, and never below 0.
        const int position = std::max(0, ints[0] - CountMergedPairs());
        const bool rescanBook = !m_strRescanFlag.empty() && g_nScanStyle == 1 && m_pPreviewList->GetItemCount() > 1;
        if (record->nKind == 4 && !rescanBook) m_pPreviewList->InsertOrRemoveAt(position, ints[1], record->strFilePath);
    }
    delete record;
}

// The order matters: the session is made ready and the idle state is asked while the camera
// control is still set. The pointers are then cleared, so methods that test them skip the
// controls, and the base class comes last.
void ScanPreviewWindow::OnFinalMessage(HWND hWnd) {
    g_LogWriter.Info("[%s--%d]Return to Mainwindow, Scanned File Count = %d", "ScanPreviewWindow::OnFinalMessage",
                     __LINE__, static_cast<int>(m_session.Items().size()));
    if (m_pMainWindow) m_pMainWindow->DisableCloseButton();
    m_session.PrepareHandBack(g_nCustomDpi);
    // The controls go with the window: what the owner asks later is kept.
    m_bIdleAtClose = IsCaptureIdle();
    m_pCameraControl = nullptr;
    m_pPreviewList = nullptr;
    WindowImplBase::OnFinalMessage(hWnd);
}
