// The scan window's capture flow: naming, the records of a capture, the
// grab, and the controls and wait covers around it.
#include "core/ColorMode.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "core/ui/WaitDialog.h"
#include "platform/win/WinMessages.h"
#include "scan/BeepChain.h"
#include "scan/CameraNotice.h"
#include "scan/CaptureNaming.h"
#include "scan/CaptureStorage.h"
#include "scan/PreviewCameraControl.h"
#include "scan/ScanPreviewWindow.h"

#include <ctime>

namespace {

// Takes a picture on request and turns it into session records. TakeStillPic disables the
// controls, checks the storage folder, gathers the settings into a request, has the paths planned,
// grabs the picture and only then adds records to m_session. Each way out after the controls are
// disabled starts kControlsBackTimer. The wait covers share one m_pWaitDialog under m_mutex: the
// methods that show a cover take the lock, OpenCover and SetCoverText rely on it being held, and
// CloseWaitDialog destroys the cover.
std::string WithNumber(const std::string& path, const std::string& name, int j) {
    return CPublicData::GetFileDir(path, false) + "/" + name + "_" + std::to_string(j) + ".jpg";
}

}  // namespace

bool ScanPreviewWindow::IsBarcodeNamingOn() const { return IsOptionSelected("BtnBarcodeSelectNameFile"); }

// Posts the notice itself on a fault, so the caller only has to give up. The false says that the
// fault is the folder's and not a full disk reported by a grab.
bool ScanPreviewWindow::StorageFolderTakesCaptures() {
    const StorageFault fault = PrepareStorageFolder(WorkingFolders.m_strScanStorageDir);
    if (fault == StorageFault::None) return true;
    PostCaptureNotKept(CaptureNotKeptText(fault, false));
    return false;
}

// Returns 0 only without a camera control. A refused or failed capture also returns 1, so the
// result does not tell whether a picture was taken.
int ScanPreviewWindow::TakeStillPic() {
    if (!m_pCameraControl) return 0;
    EnableScanControls(false);
    // Refused at once, before the beep, when the pictures have nowhere to go.
    if (!StorageFolderTakesCaptures()) {
        SetTimer(m_hWnd, kControlsBackTimer, 1000, nullptr);
        return 1;
    }
    if (m_nBuzzerSwitch) StartCaptureBeep();  // on a worker, before the grab

    const std::time_t now = std::time(nullptr);
    CaptureRequest q;
    localtime_r(&now, &q.time);
    q.style = g_nScanStyle;
    q.splitPages = g_bSmartCutPositive;
    // The same condition picks the grab call and the way records are added below; the three must
    // stay in step.
    q.multiTarget = g_nScanStyle == 2 && g_bMultiTarget == 1;
    q.scanMode = g_nLastScanMode;
    q.secondSide = g_bSynthesisSecondSide != 0;
    ImageUnitCells rescan;
    if (g_nLastScanMode == 1) {
        // The list is shared, so the record is copied under the lock. rescanRecord points at the
        // local copy, which is declared outside this block to stay valid until the paths are
        // planned.
        std::lock_guard lock(FileListLock());
        if (g_nRescanIndex >= 0 && g_nRescanIndex < static_cast<int>(g_vecFileList.size())) {
            rescan = g_vecFileList[static_cast<std::size_t>(g_nRescanIndex)];
            q.rescanRecord = &rescan;
        }
    }
    if (IsBarcodeNamingOn() && !m_pCameraControl->GetBarcodeTexts().empty())
        q.barcodeText = m_pCameraControl->GetBarcodeTexts().front();
    for (const ImageUnitCells& i : m_session.Items())
        q.scannedTitles.push_back(CPublicData::GetFileTitle(i.strFilePath));
    q.folders = {WorkingFolders.m_strSourcesDir, WorkingFolders.m_strBaseDir, WorkingFolders.m_strScanStorageDir};

    CapturePlan plan;
    // A reference into the plan: the fields set here are already in place when PlanCapturePaths
    // gets it. Only the first record is filled here.
    ImageUnitCells& first = plan.first;
    first.nColorMode = g_nScanColorMode;
    first.nScanStyle = g_nScanStyle;
    first.nReserved1 = 3264;  // the reference width of the processing
    // Read before FreshSynInfo changes the flag after the grab. In style 4 the flag is 0 for the
    // first capture, giving a front side, then 1 for the next, giving 0 here.
    first.bFrontSide = g_bSynthesisSecondSide == 0 ? 1 : 0;
    first.nPaperType = g_nSynthesisPaper;
    first.nOrientation = g_nSynthesisOrientation;
    first.nDpi = CPublicData::DpiForModel(g_nCaptureWidth, 0);
    first.bySplitOrder = g_bSmartCutPositive;
    first.processParam.nTypeColor = g_nScanColorMode;
    // Turning by orientation is passed on only while the user has set no rotation of their own.
    if ((g_nScanStyle == 2 || g_nScanStyle == 4) && m_pCameraControl->GetRotation() == 0)
        first.processParam.isRotateByOri = g_nRotateByOrientation;
    first.processParam.nJpegQuality = JpegQualityForLevel(g_nPicStorageQuality);
    if (IsColorMode(g_nScanColorMode, ColorMode::Seal)) {
        first.processParam.nParam08 = 3;
        first.processParam.nParam12 = SealStampVariant(g_bInternationalEdition != 0);
    }
    if (g_nFingerRemoval != 0) {
        first.processParam.nTypeFingerRemove = g_nFingerRemoval;
        first.processParam.nTypeFingerGlove = 1;
    } else {
        first.processParam.nTypeFingerRemove = 0;
    }
    if (!PlanCapturePaths(q, &plan)) {
        LOG_ERROR("No free capture name for %s", plan.name.c_str());
        SetTimer(m_hWnd, kControlsBackTimer, 1000, nullptr);
        return 1;
    }
    // Done after the names are found, so a failed plan leaves the earlier captures in the list.
    if (plan.clearScanList) m_session.Clear();

    int ok = 0;
    unsigned objects = 0;
    // A split page is written to two paths, a multi-target grab reports its number of objects, and
    // any other capture writes one path.
    if (g_nScanStyle == 1 && g_bSmartCutPositive != 0)
        ok = m_pCameraControl->GetStillPic(plan.first.strFilePath, plan.second.strFilePath);
    else if (g_nScanStyle == 2 && g_bMultiTarget == 1)
        ok = m_pCameraControl->GetStillPic(plan.first.strFilePath, &objects);
    else
        ok = m_pCameraControl->GetStillPic(plan.first.strFilePath);
    FreshSynInfo(false);
    const int grabError = m_pCameraControl->GetLastGrabError();
    // The folder passed its check before the grab, so it is examined again for the fault that
    // holds now; a full disk is passed on separately.
    if (!ok && (grabError == CDLL_OstrixImp::VX_ERR_DISK_FULL || grabError == CDLL_OstrixImp::VX_ERR_FILE_WRITE))
        PostCaptureNotKept(CaptureNotKeptText(PrepareStorageFolder(WorkingFolders.m_strScanStorageDir),
                                              grabError == CDLL_OstrixImp::VX_ERR_DISK_FULL));
    if (!ok && grabError == CDLL_OstrixImp::VX_ERR_NO_PICTURE) ShowCameraNotice(CameraNoticeText(grabError));

    // A result path the session already holds adds nothing, so one file is not listed twice.
    if (ok && !m_session.HasResultPath(plan.first.strFilePath) && !m_session.HasResultPath(plan.second.strFilePath)) {
        if (g_nScanStyle == 2 && g_bMultiTarget == 1 && objects > 0) {
            const std::string name = CPublicData::GetFileTitle(plan.first.strFilePath);
            // Each object gets its own record, numbered from 1. With the title "A" and objects 3,
            // the names are A_1.jpg, A_2.jpg and A_3.jpg, the same in the source, base and result
            // folders. With 0 objects the other branch adds the picture as one record.
            for (unsigned j = 1; j <= objects; ++j) {
                ImageUnitCells copy = plan.first;
                copy.strSourcePath = WithNumber(plan.first.strSourcePath, name, static_cast<int>(j));
                copy.strBasePath = WithNumber(plan.first.strBasePath, name, static_cast<int>(j));
                copy.strFilePath = WithNumber(plan.first.strFilePath, name, static_cast<int>(j));
                if (!m_session.HasResultPath(copy.strFilePath)) m_session.AddCapture(copy);
            }
        } else {
            m_session.AddCapture(plan.first);
            if (plan.split) m_session.AddCapture(plan.second);
        }
    }
    SetTimer(m_hWnd, kControlsBackTimer, 1000, nullptr);
    return 1;
}

void ScanPreviewWindow::EnableScanControls(bool enable) {
    EnableControl("SinglePage", enable);
    EnableControl("MulPage", enable);
    for (COptionUI* o : m_vecColorOptions)
        if (o) o->SetEnabled(enable);
    for (CControlUI* c : m_vecModeBackgrounds) {
        c->SetEnabled(enable);
        c->NeedUpdate();
    }
    EnableControl("SynthesisPage", enable);
    if (IsOptionSelected("AreaScansPage") && m_pCameraControl) m_pCameraControl->ShowAreaHint(enable);
    EnableControl("AreaScansPage", enable);
    // Only the selected style's settings button follows. SwitchScanStyle disabled the others, and
    // they must stay so when the controls come back.
    if (IsOptionSelected("SinglePage"))
        EnableControl("SinglePageSetting", enable);
    else if (IsOptionSelected("SynthesisPage"))
        EnableControl("SynthSetting", enable);
    else if (IsOptionSelected("MulPage"))
        EnableControl("MulPageSetting", enable);
    if (m_pCameraControl) m_pCameraControl->ClearAreaFlag();
    for (LPCTSTR name : {"SrcPage", "GetPhoto", "GetPhotoOption", "RotateLeft", "RotateRight"})
        EnableControl(name, enable);
    if (m_pCameraControl) m_pCameraControl->EnableCaptureTrigger(enable ? 1 : 0);
}

void ScanPreviewWindow::EnableCaptureButton(bool enable) {
    EnableControl("GetPhoto", enable);
    if (CControlUI* c = Find("GetPhoto")) c->Invalidate();
}

void ScanPreviewWindow::CloseWaitDialog() {
    {
        std::lock_guard g(m_mutex);
        if (m_pWaitDialog) {
            // SendMessage returns once the close has been handled, so the object is not deleted
            // with that message still waiting.
            if (m_pWaitDialog->GetHWND()) m_pWaitDialog->SendMessage(WM_CLOSE);
            delete m_pWaitDialog;
            m_pWaitDialog = nullptr;
        }
        m_bCoverHoldsControls = false;
    }
    EnableControl("setpath_btn", g_nLastScanMode == 0);
}

namespace {

// The cover over the preview: at the preview's place, less 10 pixels.
void PlaceCover(CWaitDialog* dialog, CControlUI* previewHor) {
    if (!dialog || !dialog->GetHWND() || !previewHor) return;
    const RECT rc = previewHor->GetPos();
    // Five pixels in on each side: a preview from 0,0 to 640,480 gets a cover at 5,5 of 630 by
    // 470. It is shown without taking the activation.
    SetWindowPos(dialog->GetHWND(), HWND_TOPMOST, rc.left + 5, rc.top + 5, rc.right - rc.left - 10,
                 rc.bottom - rc.top - 10, SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

}  // namespace

void ScanPreviewWindow::ShowWaitDialog() {
    for (LPCTSTR name : {"RotateLeft", "RotateRight"}) {
        SelectOption(name, false);
        EnableControl(name, false);
    }
    if (m_pFocusPopup) {
        CloseFocusPopup(0);
        KillTimer(m_hWnd, kFocusPollTimer);
    }
    std::lock_guard g(m_mutex);
    m_bCoverHoldsControls = true;
    OpenCover("WaitDialog.xml", "pWaitDialog");
    // After a loss the cover says so, and that nothing captured is lost.
    if (m_bInitialized) SetCoverText(kDisconnectedText);
}

// Unlike the two waits, this leaves m_bCoverHoldsControls as it is.
void ScanPreviewWindow::ShowCameraNotice(const char* text) {
    std::lock_guard g(m_mutex);
    OpenCover("WaitDialog.xml", "pWaitDialog");
    SetCoverText(text);
}

void ScanPreviewWindow::ShowExchangeModelWait() {
    std::lock_guard g(m_mutex);
    m_bCoverHoldsControls = true;
    OpenCover("ExchangeModelDialog.xml", "ExchangeModelDialog");
}

// Needs m_mutex held. A cover already up is kept whatever its skin, so a second request neither
// stacks another nor changes the first.
void ScanPreviewWindow::OpenCover(LPCTSTR skin, LPCTSTR name) {
    if (m_pWaitDialog) return;
    m_pWaitDialog = new CWaitDialog(skin);
    m_pWaitDialog->Create(m_hWnd, name, WS_CHILD | WS_VISIBLE, 0);
    PlaceCover(m_pWaitDialog, Find("previewHor"));
    EnableControl("setpath_btn", false);
}

void ScanPreviewWindow::SetCoverText(const char* text) {
    // A skin without a WaitText label is left alone, and an unchanged text is not set again.
    CControlUI* label = m_pWaitDialog ? m_pWaitDialog->GetPaintManager().FindControl("WaitText") : nullptr;
    if (label && label->GetText() != text) label->SetText(text);
}

void ScanPreviewWindow::OnStopRecording() {
    if (!m_pCameraControl) return;
    m_pCameraControl->PlacePopup(false);
    ShowExchangeModelWait();
    m_pCameraControl->StopRecording();
    EnableControl("StartRecording", true);
    EnableControl("StopRecording", false);
    CloseWaitDialog();
    // The first cover spanned the stopping of the recording. This one is still up when the method
    // returns and needs a later CloseWaitDialog.
    ShowExchangeModelWait();
    EnableCaptureButton(false);
    EnableControl("4to3", true);
    EnableControl("16to9", true);
    EnableControl("StartRecording", false);
    EnableControl("StopRecording", false);
    SetTimer(m_pCameraControl->GetPopupWindow(), kDeviceMonitorTimer, 200, nullptr);
    // Posted before the path is cleared, while m_strLastVideoPath still has its value.
    PostVideoHandBack();
    m_strLastVideoPath.clear();
}

// The folder button is on only when the two counts agree: 2 handled of 3 scanned turns it off.
// Under a cover, or in another scan mode, its state is left alone.
void ScanPreviewWindow::UpdateFolderButton(int a, int b) {
    if (g_nLastScanMode != 0 || m_pWaitDialog) return;
    EnableControl("setpath_btn", a == b);
}
