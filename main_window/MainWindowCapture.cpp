// The capture launch: the camera check, the scan window run modally, and
// the merge of its captures into the file list on the pool; the presenter
// window's launch.
#include "batch/DlgAuxProcessPreview.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/CurrentDevice.h"
#include "core/FileListAccess.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ScanImport.h"
#include "core/ScanSettings.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/MsgDialog.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "platform/dui/UIWaits.h"
#include "platform/win/WinThreadpool.h"
#include "scan/ScanPreviewWindow.h"
#include "scan/VideoDisplayWindow.h"

#include <filesystem>
#include <memory>

namespace {

// Scans larger than this merge under the full-screen waiting popup.
constexpr std::size_t kQuietMergeLimit = 500;
// The style of the capture windows: visible overlapped window with caption,
// system menu, sizing frame, minimise and maximise boxes; a window edge.
constexpr DWORD kCaptureWindowStyle = 0x10CF0000;
constexpr DWORD kCaptureWindowExStyle = 0x100;

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

HWND MainWindow::GetOwnerWindow() const { return m_hWnd; }

// The camera is looked up again: one plugged in since start-up is found.
bool MainWindow::CheckCameraConnected() {
    if (RefreshCurrentDevice()) return true;
    LOG_ERROR("No supported camera is connected");
    ShowMessageDialog(m_hWnd, "设备已断开连接！", "", MSG_ICON_INFO);
    return false;
}

// The capture button: leaves the tool in use, then opens the capture window
// of the start mode.
void MainWindow::OnCaptureClick() {
    if (m_nPlayState != 0) StopLocalVideo();
    if (!g_bFileListBuilt && !m_vecFilePaths.empty()) return;
    if (m_pImageCtrl && m_pFileList && m_pFileList->GetCount() > 0) {
        PromptSaveChanges();
        LeaveEditTool();
        ShowControls({m_pToolTab}, false);
        ::SetTimer(m_hWnd, kRefitTimer, 50, nullptr);
        EnableColorModeButtons(true);
        if (g_nCurrentIndex >= 0) {
            SelectOption("t2_arrow", true);
        } else {
            SelectOption("t2_arrow", false);
            EnableControl("t2_arrow", false);
            EnableControl("Printer", false);
        }
    }
    if (g_bStartInVideoMode == 1)
        StartVideo();
    else
        StartScan(0);
}

void MainWindow::CloseScanWaitPopup() {
    if (!m_pScanWaitPopup) return;
    if (IsWindow(m_pScanWaitPopup->GetHWND())) ::SendMessage(m_pScanWaitPopup->GetHWND(), WM_CLOSE, 0, 0);
    delete m_pScanWaitPopup;
    m_pScanWaitPopup = nullptr;
}

void MainWindow::CreateScanWaitPopup() {
    if (m_pScanWaitPopup) return;
    m_pScanWaitPopup = new CDlgAuxProcessPreview("DlgChangeOneModal.xml", m_hWnd);
    m_pScanWaitPopup->SetProcessType(CDlgAuxProcessPreview::kWaitOnly);
    m_pScanWaitPopup->SetShowRing(false);
    m_pScanWaitPopup->Create(m_hWnd, "", WS_POPUP, 0);
}

void MainWindow::EndScanWithoutMerge() {
    CloseScanWaitPopup();
    if (m_pImageCtrl) m_pImageCtrl->NeedParentUpdate();
    EnableCloseButton();
}

// The captures of a closed scan window go to the merge on the pool; the
// waiting popup covers the screen for large and insert scans and goes at
// the merge's end (timer 101).
void MainWindow::HandBackScan(const std::vector<ImageUnitCells>& scanned) {
    CreateScanWaitPopup();
    LOG_INFO("Scan window closed: %d records, mode %d", static_cast<int>(scanned.size()), g_nLastScanMode);
    if (scanned.empty()) {
        EndScanWithoutMerge();
        return;
    }
    if (m_pFileList) m_pFileList->CheckScrollThumbnails(0);
    if (scanned.size() > kQuietMergeLimit || g_nLastScanMode == 2) {
        m_pScanWaitPopup->FullScreen(true);
        m_pScanWaitPopup->ShowWindow(true);
        ::SendMessage(m_pScanWaitPopup->GetHWND(), WM_START_WAIT_RING, 0, 0);
    }
    auto record = std::make_unique<ScanImportRecord>();
    record->hMainWnd = m_hWnd;
    for (const ImageUnitCells& item : scanned)
        if (FileExists(item.strFilePath)) record->vecScanned.push_back(item);
    if (record->vecScanned.empty()) {
        LOG_ERROR("None of the %d scanned files exists", static_cast<int>(scanned.size()));
        ShowMessageDialog(m_hWnd, "目标文件不存在。", "", MSG_ICON_INFO);
        EndScanWithoutMerge();
        return;
    }
    // The work item owns the record from here on.
    if (QueueUserWorkItem(ImportScannedFiles, record.get(), WT_TRANSFER_IMPERSONATION)) {
        record.release();
        return;
    }
    LOG_ERROR("The merge of %d scanned files could not be queued", static_cast<int>(record->vecScanned.size()));
    EndScanWithoutMerge();
}

void MainWindow::StartScan(int mode) {
    g_nVideoFrameWidth = 1920;
    g_nVideoFrameHeight = 1080;
    if (!CheckCameraConnected()) return;
    g_nLastScanMode = mode;
    g_nRescanIndex = g_nCurrentIndex;
    m_pScanWindow = new ScanPreviewWindow(this);
    if (mode == 0 && !m_vecFilePaths.empty()) g_nPendingSplitIndexA = g_nPendingSplitIndexB = -1;
    if (m_pImageCtrl) m_pImageCtrl->HideCropControls();
    if (m_pScanWindow->Create(m_hWnd, "ScanPreviewWindow", kCaptureWindowStyle, kCaptureWindowExStyle)) {
        m_pScanWindow->CenterWindow();
        m_pScanWindow->ShowModal();
    } else {
        LOG_ERROR("The scan window could not be created");
    }

    if (!m_pScanWindow->GetScanItems().empty() && !m_pScanWindow->IsCaptureIdle()) {
        if (IsWindow(m_pScanWindow->GetHWND())) ::SendMessage(m_pScanWindow->GetHWND(), WM_CLOSE, 0, 0);
        DuiWaitKeepingPaint(50);
    }
    const ScanSession session = m_pScanWindow->TakeSession();
    HandBackScan(session.Items());
    delete m_pScanWindow;
    m_pScanWindow = nullptr;

    if (g_nCurrentIndex < 0) {
        ShowControls({m_pToolBarRow}, false);
        ShowControls({m_pToolBarRowTemp}, true);
    }
    if (FileListSize() == 0) {
        ShowControl("SignUpload", false);
        EnableControl("ToolPane_AuxProcess", false);
    }
}

void MainWindow::StartVideo() {
    if (!CheckCameraConnected()) return;
    if (m_nPlayState != 0) StopLocalVideo();
    CVideoDisplayWindow presenter(this);
    if (presenter.Create(m_hWnd, "VideoTabFrame", kCaptureWindowStyle, kCaptureWindowExStyle)) {
        presenter.CenterWindow();
        presenter.ShowModal();
    } else {
        LOG_ERROR("Create Presenter Window Failed");
    }
}

// The presenter's snapshots and recordings join the list as an import does.
void MainWindow::AddFilesToMainList(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    m_loadThread.StartCopyFiles(paths, {{m_hWnd, WM_FILES_IMPORTED}}, nullptr, 0);
}
