// The scan list of an open scan window: processing results, final files,
// synthesis pairs merged into one page, the counters, and the hand-back of
// the captures when the window closes.
#include "canvas/MyDuiPreviewListUI.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "platform/base/FileChecks.h"
#include "platform/base/FileReplace.h"
#include "platform/win/WinMessages.h"
#include "scan/CaptureStorage.h"
#include "scan/PageComposer.h"
#include "scan/PreviewCameraControl.h"
#include "scan/ScanList.h"
#include "scan/ScanPreviewWindow.h"
#include "scan/ScanWindowOwner.h"

#include <cerrno>
#include <filesystem>

namespace {

// The error code overload keeps a missing or locked file from throwing; a failed removal is
// ignored.
void RemoveFile(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

// The leading :: reaches the free function, whose name this member hides.
int ScanPreviewWindow::FindScanItem(const std::string& path) const { return ::FindScanItem(m_vecScanItems, path); }

// The pointer leads into m_vecScanItems and is good only until an item is added or erased; null
// means no such result.
ImageUnitCells* ScanPreviewWindow::FindResultRecord(const std::string& fileName) {
    const int i = FindResultItem(m_vecScanItems, fileName);
    return i < 0 ? nullptr : &m_vecScanItems[static_cast<std::size_t>(i)];
}

// Takes out the record alone: the files, counters, side flags and preview list stay as they are.
void ScanPreviewWindow::RemoveResultRecord(const std::string& fileName) {
    const int i = FindResultItem(m_vecScanItems, fileName);
    if (i >= 0) m_vecScanItems.erase(m_vecScanItems.begin() + i);
}

// A merged second side leaves m_vecScanItems but keeps its flag in g_vecItemSecondSide. This count
// converts between the two numberings, added in WithdrawCapture and subtracted in
// OnUpdatePreviewList.
int ScanPreviewWindow::CountMergedPairs() const {
    return ::CountMergedPairs(g_vecItemSecondSide, m_pMainWindow ? m_pMainWindow->m_nHandledCount : 0);
}

// The counters live in the main window and read as 0 without one. Call this after changing either,
// since the folder button is updated here too.
void ScanPreviewWindow::UpdateCountLabels() {
    const int handled = m_pMainWindow ? m_pMainWindow->m_nHandledCount : 0;
    const int scanned = m_pMainWindow ? m_pMainWindow->m_nScannedCount : 0;
    if (CControlUI* c = Find("Label_count_handle")) c->SetText(std::to_string(handled).c_str());
    if (CControlUI* c = Find("Label_count_scan")) c->SetText(std::to_string(scanned).c_str());
    UpdateFolderButton(handled, scanned);
}

void ScanPreviewWindow::OnProcessResult(const std::string& name) {
    const int i = FindScanItem(name);
    if (i < 0) return;
    const ImageUnitCells item = m_vecScanItems[static_cast<std::size_t>(i)];
    if (item.nMediaKind != 0) m_strLastVideoPath = item.strFilePath;
    const std::vector<RECT> areas = m_pCameraControl ? m_pCameraControl->GetAreaRects() : std::vector<RECT>{};
    // In style 5 the item is added once per marked area: three areas give three list entries and
    // raise the scanned count by three. Without areas it is added once.
    if (g_nScanStyle == 5 && !areas.empty())
        for (std::size_t n = 0; n < areas.size(); ++n) AddProcessedItem(item);
    else
        AddProcessedItem(item);
}

// A recording gets its strip entry and the stop button but is not counted as scanned. Both
// branches push exactly one side flag, which keeps the flags in step with the added items.
void ScanPreviewWindow::AddProcessedItem(const ImageUnitCells& item) {
    if (item.nMediaKind != 0) {
        g_vecItemSecondSide.push_back(0);
        if (m_pPreviewList) {
            if (auto* strip = m_pPreviewList->AddItem(item.strIconPath, ""))
                strip->SetItemText(CPublicData::GetFileName(item.strFilePath));
            m_pPreviewList->NeedUpdate();
        }
        EnableControl("StopRecording", true);
        return;
    }
    // Marks the capture as announced: OnProcessFailed then does not add it a second time, and
    // WithdrawCapture knows that there is a count to take back.
    m_setAnnounced.insert(item.strFilePath);
    if (m_pMainWindow) ++m_pMainWindow->m_nScannedCount;
    UpdateCountLabels();
    g_vecItemSecondSide.push_back(g_bSynthesisSecondSide);
    if (m_pPreviewList) {
        if (m_strRescanFlag.empty()) {
            m_pPreviewList->AddItem(item.strSourcePath, item.strFilePath);
        } else {
            // A rescan reuses the entry at position 0. A new one is added when the list is empty
            // or when the item is a second side.
            if (m_pPreviewList->GetItemCount() == 0 || item.bFrontSide == 0)
                m_pPreviewList->AddItem(item.strSourcePath, item.strFilePath);
            m_pPreviewList->SetItemLoading(0, 1);
        }
        m_pPreviewList->NeedUpdate();
    }
    // The prompt names the side to place next: after a front side the reverse, after a reverse the
    // front of the next sheet.
    if (item.nScanStyle == 4 && m_pCameraControl)
        m_pCameraControl->ShowPrompt(
            TranslateText(item.bFrontSide ? "请放置反面，再次扫描" : "请放置正面，进行扫描").c_str());
}

// A full disk withdraws the capture. After other errors the unprocessed source becomes the final
// file and takes the normal way through WM_ADD_SCANNED_FILE; if even that copy fails, the capture
// is withdrawn.
void ScanPreviewWindow::OnProcessFailed(const std::string& fileName, int vxError) {
    const int i = FindResultItem(m_vecScanItems, fileName);
    if (i < 0) return;
    ImageUnitCells& item = m_vecScanItems[static_cast<std::size_t>(i)];
    if (vxError == CDLL_OstrixImp::VX_ERR_DISK_FULL) {
        // WithdrawCapture erases the record that item refers to, so item must not be used after
        // it.
        WithdrawCapture(i, true);
        return;
    }
    LOG_ERROR("Processing failed, the capture is kept as taken: %s", item.strFilePath.c_str());
    // Copied whole or not at all: no room leaves no empty picture behind.
    if (!yp::base::IsRegularFile(item.strFilePath) && !yp::base::CopyFileAtomically(item.strSourcePath, item.strFilePath, false)) {
        // Saved before logging, which may change errno; the saved value also decides whether lack
        // of room is given as the reason.
        const int error = errno;
        LOG_ERROR("Cannot keep %s as %s, errno = %d", item.strSourcePath.c_str(), item.strFilePath.c_str(), error);
        WithdrawCapture(i, yp::base::IsNoRoomError(error));
        return;
    }
    // Never announced (its unprocessed copy did not come): it counts as captured now.
    if (!m_setAnnounced.count(item.strFilePath)) AddProcessedItem(item);
    ::PostMessage(m_hWnd, WM_ADD_SCANNED_FILE, reinterpret_cast<WPARAM>(NewMessageText(item.strFilePath)), 0);
}

// Undoes what AddProcessedItem did and erases the record, then has the user told. Indexes of later
// items move down by one.
void ScanPreviewWindow::WithdrawCapture(int index, bool noRoom) {
    // A copy, because the record is erased below while its path is still needed for the message.
    const ImageUnitCells item = m_vecScanItems[static_cast<std::size_t>(index)];
    LOG_ERROR("The capture %s is not kept", item.strFilePath.c_str());
    // erase returns 0 for a capture that was not announced; then there is no count, flag or list
    // entry to take back.
    if (m_setAnnounced.erase(item.strFilePath)) {
        if (m_pMainWindow) --m_pMainWindow->m_nScannedCount;
        // The side flags stay for the pairs merged away from the list.
        const std::size_t side = static_cast<std::size_t>(index + CountMergedPairs());
        // With one pair merged earlier, the item at index 1 has its flag at 2.
        if (side < g_vecItemSecondSide.size())
            g_vecItemSecondSide.erase(g_vecItemSecondSide.begin() + static_cast<std::ptrdiff_t>(side));
        // In a rescan the entry at position 0 stays and just loses its loading mark.
        if (m_pPreviewList && !m_strRescanFlag.empty())
            m_pPreviewList->SetItemLoading(0, 0);
        else if (m_pPreviewList && index < m_pPreviewList->GetItemCount())
            m_pPreviewList->RemoveItemAt(index);
    }
    m_vecScanItems.erase(m_vecScanItems.begin() + index);
    UpdateCountLabels();
    if (m_pPreviewList) m_pPreviewList->NeedUpdate();
    PostCaptureNotKept(
        CaptureNotKeptText(PrepareStorageFolder(CPublicData::GetFileDir(item.strFilePath, false)), noRoom));
}

// The bare pointer is posted, so the text must still exist when the message is handled. Posting
// lets the withdrawal finish before a dialog opens.
void ScanPreviewWindow::PostCaptureNotKept(const char* text) {
    // The pages of one capture (two halves, several objects) are told once.
    if (m_bTellingNotKept) return;
    m_bTellingNotKept = true;
    ::PostMessage(m_hWnd, WM_CAPTURE_NOT_KEPT, reinterpret_cast<WPARAM>(text), 0);
}

void ScanPreviewWindow::TellCaptureNotKept(const char* text) {
    if (text) ShowMessageDialog(m_hWnd, text, "", MSG_ICON_INFO);
    // Cleared after the dialog call returns, so captures lost up to then add no further message. A
    // null text still clears the flag, or later losses would go untold.
    m_bTellingNotKept = false;
}

// Last step of a capture, when its final file is there. It counts the item as handled, merges a
// second side into its first, shows the result and sets the base path. A recording (video 1) just
// gets its icon and the counts.
void ScanPreviewWindow::AddScannedFile(const std::string& name, LPARAM video) {
    int index = FindScanItem(name);
    if (index < 0) return;
    // A picture whose file went meanwhile (its folder removed) is no capture.
    if (video != 1 && m_vecScanItems[static_cast<std::size_t>(index)].nMediaKind == 0 &&
        !yp::base::IsRegularFile(m_vecScanItems[static_cast<std::size_t>(index)].strFilePath)) {
        WithdrawCapture(index, false);
        return;
    }
    // Counted before merging, so both sides of a sheet count as handled although one page remains.
    // CountMergedPairs works from this number.
    if (m_pMainWindow) ++m_pMainWindow->m_nHandledCount;
    m_setFinal.insert(m_vecScanItems[static_cast<std::size_t>(index)].strFilePath);
    if (video == 1) {
        if (m_pPreviewList) {
            m_pPreviewList->UpdateItem(index, m_vecScanItems[static_cast<std::size_t>(index)].strIconPath, -1, 1, 0);
            m_pPreviewList->NeedUpdate();
        }
        UpdateCountLabels();
        return;
    }
    if (m_pPreviewList) {
        ImageUnitCells& item = m_vecScanItems[static_cast<std::size_t>(index)];
        if (item.nScanStyle == 4 && item.bFrontSide) {
            // A first side is laid out on its page in place, with the second side left empty, in
            // both the final file and the base copy.
            for (const std::string& page : {item.strFilePath, item.strBasePath})
                if (yp::base::IsRegularFile(page)) ComposePages(page, "", page, item.nOrientation, item.nPaperType, item.nDpi);
        } else if (item.nScanStyle == 4 && index > 0) {
            // A second side belongs to the item directly before it, so the order of m_vecScanItems
            // must follow the order of capture.
            ImageUnitCells& front = m_vecScanItems[static_cast<std::size_t>(index - 1)];
            bool merged = true;
            const std::pair<std::string, std::string> pages[] = {{item.strFilePath, front.strFilePath},
                                                                 {item.strBasePath, front.strBasePath}};
            for (const auto& [side, page] : pages) {
                // A missing base path or side file skips that pair without counting as a failure.
                if (page.empty() || !yp::base::IsRegularFile(side)) continue;
                const char* where = "ScanPreviewWindow::AddScannedFile";
                // The first side's page is checked before it is written to; without a main window
                // the check counts as passed. A failure here keeps the second side's files and its
                // record.
                if ((m_pMainWindow ? m_pMainWindow->CheckFileValidityWithWndMsg(page, where) : 0) != 0 ||
                    ComposePages("", side, page, item.nOrientation, item.nPaperType, item.nDpi) != 0) {
                    merged = false;
                    break;
                }
            }
            if (merged) {
                // The second side lives on in the first side's page.
                RemoveFile(item.strFilePath);
                RemoveFile(item.strBasePath);
                RemoveFile(item.strSourcePath);
                // Erased after the files are removed, because item refers to this very element.
                m_vecScanItems.erase(m_vecScanItems.begin() + index);
                m_pPreviewList->RemoveItemAt(index);
                // From here index names the first side's page: a second side at 3 merged into 2
                // leaves index at 2, and the code below refreshes that entry.
                --index;
            } else {
                LOG_ERROR("The first side of %s cannot be read; the second side stays its own page",
                          item.strFilePath.c_str());
            }
        }
        const ImageUnitCells& shown = m_vecScanItems[static_cast<std::size_t>(index)];
        // A rescan shows its result at position 0, wherever the item stands in the scan list.
        const int position = m_strRescanFlag.empty() ? index : 0;
        if (position >= m_pPreviewList->GetItemCount()) m_pPreviewList->SetItemLoading(position, 0);
        if (shown.nMediaKind == 0)
            m_pPreviewList->UpdateItem(position, shown.strFilePath, -1, 1, 1);
        else
            m_pPreviewList->SetItemUserData(position, shown.strFilePath);
        m_pPreviewList->SetItemLoading(position, 0);
        m_pPreviewList->EndDown();
    }
    ImageUnitCells& done = m_vecScanItems[static_cast<std::size_t>(index)];
    if (done.nMediaKind == 0) {
        // Trailing slashes go first, so "/data/base//" and "a.jpg" give "/data/base/a.jpg". This
        // follows the merging, which still needs the earlier base path.
        std::string base = WorkingFolders.m_strBaseDir;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        done.strBasePath = base + "/" + CPublicData::GetFileName(done.strFilePath);
    }
    UpdateCountLabels();
    if (m_pPreviewList) m_pPreviewList->NeedUpdate();
}

// The record passed in lParam is owned here and is deleted on every path, also when nothing is
// changed; the integers behind wParam are not freed.
void ScanPreviewWindow::OnUpdatePreviewList(WPARAM wParam, LPARAM lParam) {
    auto* record = reinterpret_cast<PreviewListUpdateParam*>(lParam);
    const auto* ints = reinterpret_cast<const std::int32_t*>(wParam);
    if (m_pPreviewList && record && ints) {
        // The incoming position still counts merged second sides: 3 with one merged pair becomes
        // 2. It is held at 0 or above.
        const int position = std::max(0, ints[0] - CountMergedPairs());
        const bool rescanBook = !m_strRescanFlag.empty() && g_nScanStyle == 1 && m_pPreviewList->GetItemCount() > 1;
        // Kind 4 is the one acted on, and a style 1 rescan with several entries leaves the list
        // unchanged.
        if (record->nKind == 4 && !rescanBook) m_pPreviewList->InsertOrRemoveAt(position, ints[1], record->strFilePath);
    }
    delete record;
}

void ScanPreviewWindow::OnFinalMessage(HWND hWnd) {
    g_LogWriter.Info("[%s--%d]Return to Mainwindow, Scanned File Count = %d", "ScanPreviewWindow::OnFinalMessage",
                     __LINE__, static_cast<int>(m_vecScanItems.size()));
    if (m_pMainWindow) m_pMainWindow->DisableCloseButton();
    // The index is set to the current end of the file list, read under the list's lock; with 5
    // files it becomes 5. Without captures it keeps its value.
    if (g_nLastScanMode == 0 && !m_vecScanItems.empty()) {
        std::lock_guard lock(FileListLock());
        g_nRescanIndex = static_cast<int>(g_vecFileList.size());
    }
    for (ImageUnitCells& item : m_vecScanItems) {
        if (item.nMediaKind != 0) {
            // A recording's size is known once its file is finished.
            if (item.nWidth <= 0 || item.nHeight <= 0) {
                // A recording without a readable size is logged but stays in the list.
                ImageFileInfo info;
                GetImageInfo(&info, item.strFilePath, 0);
                item.nWidth = info.nWidth;
                item.nHeight = info.nHeight;
                if (info.nWidth <= 0 || info.nHeight <= 0)
                    LOG_ERROR("The recording %s reads as no video", item.strFilePath.c_str());
            }
            continue;
        }
        // A custom value other than -1 replaces the item's own dpi. It is then written into both
        // the base copy and the final file; a missing file is passed over, and a failed write is
        // just logged.
        if (g_nCustomDpi != -1) item.nDpi = g_nCustomDpi;
        for (const std::string& file : {item.strBasePath, item.strFilePath})
            if (yp::base::IsRegularFile(file) && !SetYelkJpegDpi(file, item.nDpi))
                LOG_ERROR("Cannot write %d dpi into %s", item.nDpi, file.c_str());
    }
    // The controls go with the window: what the owner asks later is kept.
    m_bIdleAtClose = IsCaptureIdle();
    // Nulled rather than deleted, since the controls go with the window. AddProcessedItem and
    // AddScannedFile test these pointers before use.
    m_pCameraControl = nullptr;
    m_pPreviewList = nullptr;
    WindowImplBase::OnFinalMessage(hWnd);
}
