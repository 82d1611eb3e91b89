/*
 * Runs the live camera preview of the scan window and the traffic with the camera library. The
 * constructor creates the child window and registers it as the target of the library's messages,
 * but opens no camera; that happens in OnDeviceMonitor, which retries by timer until the open
 * succeeds. Frames, processed images, saved files, status changes and barcodes then arrive in
 * HandleMessage, are sorted to the On... methods and go on to the scan window as calls or posted
 * messages. A grab returns once the library has accepted it, and its picture follows as a message.
 * The library's event buffers are copied from first and then returned with FreeEventBuffer.
 */
#include "scan/PreviewCameraControl.h"

#include "core/ColorMode.h"
#include "core/ConctrlIni.h"
#include "core/CurrentDevice.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "core/ServiceRequest.h"
#include "core/TextConvert.h"
#include "core/ui/BarcodeWnd.h"
#include "core/ui/TranslateText.h"
#include "platform/camera_sdk/LibVDV.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinTime.h"
#include "scan/CameraNotice.h"
#include "scan/CaptureDeviceList.h"
#include "scan/CaptureNaming.h"
#include "scan/CaptureSizeTable.h"
#include "scan/RecordingText.h"
#include "scan/ScanList.h"
#include "scan/ScanPreviewWindow.h"
#include "scan/ScanWindowOwner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// PostMessage returns before the text is read, so a pointer into a local string would dangle; the
// heap copy lives until the receiver takes it. The size + 1 bytes include the terminator that
// TakeMessageText relies on.
char* NewMessageText(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Takes ownership, so it may be called only once for a message and only with a pointer from
// NewMessageText, because the memory goes back with delete[]. The text ends at its first zero
// byte.
std::string TakeMessageText(LPARAM text) {
    char* p = reinterpret_cast<char*>(text);
    if (!p) return {};
    std::string s(p);
    delete[] p;
    return s;
}

// infoDir is joined without a separator and so has to end in one. The precisions pad with zeros:
// month 3 becomes 03, which keeps the names in date order.
std::string CameraLogPath(const std::string& infoDir, int year, int month, int day) {
    char name[64];
    std::snprintf(name, sizeof name, "QX_log/ostrix%.04d-%.02d-%.02d.log", year, month, day);
    return infoDir + name;
}

namespace {

// Takes the local date at the moment of the call. OnDeviceMonitor calls it again when it
// initializes the library anew, so a program left running past midnight then moves on to the new
// day's log.
std::string TodaysCameraLog() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return CameraLogPath(CPublicData::GetInfoDir(), st.wYear, st.wMonth, st.wDay);
}

// A text the library wrote into a fixed field, read to its terminator.
std::string FieldText(const char16_t* field, std::size_t length) {
    // The length is tested before the character, so a field filled to its last place without a
    // terminator is not read past its end.
    std::size_t n = 0;
    while (n < length && field[n]) ++n;
    return Utf16ToUtf8Text(std::u16string_view(field, n));
}

}  // namespace

// The preview window: a child of the scan window whose messages go to the control.
class PreviewCameraControl::PopupWindow : public CWindowWnd {
public:
    explicit PopupWindow(PreviewCameraControl* control) : m_pControl(control) {}
    LPCTSTR GetWindowClassName() const override { return "PreviewCameraControl"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        // Everything goes to the control while it lives. After Detach only the base class handles
        // messages, which is what the window gets while it is being destroyed.
        if (m_pControl) return m_pControl->HandleMessage(uMsg, wParam, lParam);
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
    // Gives the control a way to the default handling. Calling the overridden HandleMessage from
    // there would come straight back to the control and never end.
    LRESULT Base(UINT uMsg, WPARAM wParam, LPARAM lParam) { return CWindowWnd::HandleMessage(uMsg, wParam, lParam); }
    void Detach() { m_pControl = nullptr; }

private:
    PreviewCameraControl* m_pControl;
};

PreviewCameraControl::PreviewCameraControl(ScanWindowOwner* owner, HWND parent, int /*option*/)
    : m_pOwner(owner), m_hParent(parent) {
    if (m_pOwner) {
        // IsIdle compares these two counters, so both start equal; otherwise a new preview could
        // look busy with captures of an earlier one.
        m_pOwner->m_nScannedCount = 0;
        m_pOwner->m_nHandledCount = 0;
    }
    g_vecItemSecondSide.clear();
    g_bSynthesisSecondSide = 0;

    // The window object is stored before Create is called, because messages sent during creation
    // already reach HandleMessage, which needs m_pPopup for the default handling. m_pCamDevice and
    // m_pScanWindow are still null at that time.
    m_pPopup = std::make_unique<PopupWindow>(this);
    m_pPopup->Create(parent, "PreviewCameraControl", WS_CHILD, 0);

    m_pCamDevice = CDLL_OstrixImp::CreateInstance();
    // The control stays usable without a camera object: m_pCamDevice remains null, the operations
    // check for it, and a grab then returns 0.
    if (!m_pCamDevice) {
        LOG_ERROR("CreateInstance failed");
        return;
    }
    m_pCamDevice->SetGdiMode(g_ConctrlIni.ReadIniInt("Extend", "GDI_MODE", 1) != 0);
    m_pCamDevice->YELK_Initialize(TodaysCameraLog().c_str());
    m_pCamDevice->SetWorkFolder(WorkingFolders.m_strBaseDir.c_str());
    m_pCamDevice->SetOriginalFolder(WorkingFolders.m_strSourcesDir.c_str());
    m_pCamDevice->SetSaveFolder(WorkingFolders.m_strScanStorageDir.c_str());
    const RECT rc = GetPos();
    // The window has to exist by now, since its handle is where the library sends the messages
    // registered below.
    m_pCamDevice->SetNotifyWindow(m_pPopup->GetHWND(), rc.left, rc.top, rc.right, rc.bottom);
    m_pCamDevice->SetDeviceName(CurrentDeviceOpenName().c_str(), g_strDeviceAudioName.c_str());
    m_pCamDevice->SetStreamMessages(WM_CAM_AUDIO_FRAME, WM_CAM_VIDEO_FRAME);
    m_pCamDevice->SetCaptureTriggerMessage(WM_CAM_CAPTURE_TRIGGER);
    m_pCamDevice->SetImageMessage(WM_IMAGE_PROCESS);
    m_pCamDevice->SetFileSavedMessage(WM_CAM_FILE_SAVED);
    m_pCamDevice->SetRecordMessage(WM_CAM_RECORD_PROGRESS);
    m_pCamDevice->SetDeviceStatusMessage(WM_CAM_DEVICE_STATUS);
}

PreviewCameraControl::~PreviewCameraControl() {
    g_vecItemSecondSide.clear();
    if (HWND popup = GetPopupWindow()) {
        // The timers stop first, so that no tick starts another open while the camera object is
        // being taken down.
        KillTimer(popup, kDeviceMonitorTimer);
        KillTimer(popup, kDetectModeTimer);
    }
    if (m_pCamDevice) {
        // The library is shut down while its notify window still exists, and the window goes last.
        m_pCamDevice->YELK_Deinitialize();
        CDLL_OstrixImp::Realease(m_pCamDevice);
    }
    DeleteBarcodeWindow();
    if (m_pPopup) {
        // Detach comes before DestroyWindow, because destroying the window sends it further
        // messages and these must not reach a control that is halfway through its destructor.
        m_pPopup->Detach();
        if (m_pPopup->GetHWND()) DestroyWindow(m_pPopup->GetHWND());
    }
    // Messages the library posted before it stopped find no window now.
}

HWND PreviewCameraControl::GetPopupWindow() const { return m_pPopup ? m_pPopup->GetHWND() : nullptr; }

// The container's place is looked up afresh on each call, as the layout may have moved it. Without
// a scan window or a container the control's own rectangle serves.
RECT PreviewCameraControl::ContainerRect() const {
    if (m_pScanWindow)
        if (CControlUI* c = m_pScanWindow->m_PaintManager.FindControl("previewContainer")) return c->GetPos();
    return GetPos();
}

// Works from the control's own position, so a caller that wants a new place calls SetPos first, as
// OnMoveOrSize does. SWP_NOACTIVATE keeps the keyboard focus where it is when the preview appears
// or disappears.
void PreviewCameraControl::PlacePopup(bool show) {
    HWND popup = GetPopupWindow();
    if (!popup) return;
    const RECT rc = GetPos();
    SetWindowPos(popup, HWND_NOTOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOACTIVATE);
}

// ---- Operations -------------------------------------------------------------

void PreviewCameraControl::CloseDevice() {
    if (m_pCamDevice) m_pCamDevice->YELK_CloseDevice(0);
}

// Clears the overlay text of the previous style, then selects the library's process type.
// OnDeviceMonitor calls it after each successful open, so the style in g_nScanStyle is applied to
// a reopened camera too.
void PreviewCameraControl::SetScanStyle(int style) {
    if (!m_pCamDevice) return;
    m_pCamDevice->YELK_WaterMark_Clear(0, 1);
    switch (style) {
        case 1:
            m_pCamDevice->YELK_SetProcessType(4);
            // The second half of this style comes later: after 3000 ms the WM_TIMER case sets
            // detect mode 4 and kills the timer, so it happens once for each time the timer is
            // set.
            if (HWND popup = GetPopupWindow()) SetTimer(popup, kDetectModeTimer, 3000, nullptr);
            break;
        case 2:
        case 4:
            m_pCamDevice->YELK_SetProcessType(1);
            break;
        case 5:
            m_pCamDevice->YELK_SetProcessType(3);
            ShowAreaHint(true);
            break;
        default:
            m_pCamDevice->YELK_SetProcessType(0);
            break;
    }
}

// Replaces the overlay text instead of adding to it. A null text only clears it.
void PreviewCameraControl::ShowPrompt(const char* text) {
    if (!m_pCamDevice) return;
    m_pCamDevice->YELK_WaterMark_Clear(0, 1);
    if (text) m_pCamDevice->YELK_WaterMark_Add(0, 1, 1, 20, 0, 0, 0, text, 237, 176, 113, 255);
}

void PreviewCameraControl::ShowAreaHint(bool show) {
    if (!m_pCamDevice) return;
    m_pCamDevice->YELK_WaterMark_Clear(0, 1);
    if (show)
        m_pCamDevice->YELK_WaterMark_Add(0, 1, 1, 20, 0, 0, 0, TranslateText("请使用Ctrl+鼠标框选扫描区域").c_str(),
                                         237, 176, 113, 255);
}

void PreviewCameraControl::FreezePreview(bool flag) {
    if (m_pCamDevice) m_pCamDevice->SetPreviewFrozen(flag);
}

void PreviewCameraControl::SetRotation(int angle) {
    // The angle is kept even without a camera, because the still-picture methods read it: any
    // angle but 0 turns the automatic rotation by orientation off.
    m_nRotation = angle;
    if (m_pCamDevice) m_pCamDevice->YELK_SetAngle(angle);
}

void PreviewCameraControl::AutoFocus() {
    if (m_pCamDevice) m_pCamDevice->SetAutoFocus();
}

void PreviewCameraControl::EnableBarcode(bool enable) {
    // The message number goes along with the switch; the codes found then come back through
    // HandleMessage to OnBarcodes.
    if (m_pCamDevice) m_pCamDevice->SetBarcodeNotify(enable ? 1 : 0, WM_CAM_BARCODE);
}

void PreviewCameraControl::SetGdiMode(int mode) {
    if (m_pCamDevice) m_pCamDevice->SetGdiMode(mode != 0);
}

void PreviewCameraControl::SetMultiTarget(int enable) {
    if (m_pCamDevice) m_pCamDevice->SetMultiObjectMode(enable);
}

void PreviewCameraControl::SetPageTurnCapture(int enable) {
    m_nPageTurn = enable;
    if (m_pCamDevice) m_pCamDevice->SetPageTurnDetect(enable);
}

void PreviewCameraControl::SetPaperSize(int value) {
    if (!m_pCamDevice) return;
    // The maker's listed models take it as their zoom value; another
    // camera's zoom would take 0 or 1 as its narrowest view.
    if (!CurrentDeviceRecord() || !IsListedDevice()) {
        LOG_INFO("Paper size %d not sent: camera %s does not take it as its zoom", value, g_strDevicePid.c_str());
        return;
    }
    m_pCamDevice->SetManualProperty(value);
}

bool PreviewCameraControl::IsIdle() const {
    // Equal counters mean that no capture is still being worked on: with 3 scanned and 2 handled
    // the control is busy. Without an owner only the recording counts.
    const bool counted = !m_pOwner || m_pOwner->m_nScannedCount == m_pOwner->m_nHandledCount;
    return counted && m_nRecording == 0;
}

bool PreviewCameraControl::RefreshFocusInfo() {
    return GetDeviceFocusInfo(&m_nFocusType, &m_nFocusPosition, &m_nFocusState) == 0;
}

// Closes the preview's device, fits the window to the shape of the video and starts the library's
// recorder. Returns 1 on success and 0 without a camera or when the recorder refuses. The device
// is not opened again here in either case.
int PreviewCameraControl::StartRecording(const std::string& fileName) {
    if (!m_pCamDevice) return 0;
    m_pCamDevice->YELK_CloseDevice(0);
    RECT rc = ContainerRect();
    // Set before the window is moved: OnMoveOrSize does nothing while recording, and would
    // otherwise stretch the window over the whole container again.
    m_nRecording = 1;
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    const bool wide = g_nVideoFrameWidth == 1920;
    // A frame width of 1920 is taken as 16:9 and every other width as 4:3. The ratio is held as
    // height over width in whole numbers, 9/16 or 3/4.
    const int num = wide ? 9 : 3, den = wide ? 16 : 4;
    // Fits the picture into the container and centres it. For 16:9 in 1600 x 800 the full width
    // would need a height of 900, so the width becomes 800 * 16 / 9 = 1422 and the left edge moves
    // by 89. For 4:3 in 800 x 700 a height of 600 fits, and the top edge moves by 50.
    if (w * num / den > h) {
        const int nw = h * den / num;
        rc.left += (w - nw) / 2;
        w = nw;
    } else {
        const int nh = w * num / den;
        rc.top += (h - nh) / 2;
        h = nh;
    }
    if (HWND popup = GetPopupWindow())
        SetWindowPos(popup, HWND_NOTOPMOST, rc.left, rc.top, w, h - 2, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (m_pCamDevice->YELK_StartRecord(0, g_nVideoFrameWidth, g_nVideoFrameHeight, fileName.c_str()) != 0) {
        // Without this reset IsIdle would stay false and OnMoveOrSize would go on ignoring every
        // change of the layout.
        m_nRecording = 0;
        return 0;
    }
    return 1;
}

// Returns 1 in every case, also when nothing was being recorded or there is no camera.
int PreviewCameraControl::StopRecording() {
    if (m_pCamDevice) m_pCamDevice->YELK_StopRecord();
    m_nRecording = 0;
    return 1;
}

// ---- The grab ---------------------------------------------------------------

int PreviewCameraControl::GetStillPic(const std::string& fileName) {
    if (m_pCamDevice) {
        // Switched off first and switched on again only in the branch below, and there only while
        // no angle is set by hand, so the two rotations are not combined.
        m_pCamDevice->SetRotateByOri(0);
        if (g_bSmartCutPositive == 0 && g_nScanStyle == 1) {
            m_pCamDevice->SetSplitPages(0);
            m_pCamDevice->SetFingerRemoval(static_cast<std::uint8_t>(g_nFingerRemoval));
            m_pCamDevice->SetPageFilling(g_nPageFilling);
        } else {
            m_pCamDevice->SetCornerWhite(g_nCornerWhite);
            if (m_nRotation == 0) m_pCamDevice->SetRotateByOri(g_nRotateByOrientation);
            // Style 4 sends 0 for page filling and black edge repair, whatever the user's settings
            // are.
            const bool synthesis = g_nScanStyle == 4;
            m_pCamDevice->SetPageFilling(synthesis ? 0 : g_nPageFilling);
            m_pCamDevice->SetRepairBlackEdge(synthesis ? 0 : g_nRepairBlackEdge);
        }
    }
    return Grab(fileName, "", nullptr);
}

int PreviewCameraControl::GetStillPic(const std::string& leftName, const std::string& rightName) {
    if (m_pCamDevice) {
        m_pCamDevice->SetFingerRemoval(static_cast<std::uint8_t>(g_nFingerRemoval));
        m_pCamDevice->SetPageFilling(g_nPageFilling);
        // 0 and 2 are passed on unchanged and every other value becomes 1; a setting of 3, for
        // example, is sent as 1.
        const int split = g_bSmartCutPositive;
        m_pCamDevice->SetSplitPages(static_cast<std::uint8_t>(split == 0 || split == 2 ? split : 1));
    }
    return Grab(leftName, rightName, nullptr);
}

// For captures that can yield several objects: objectCount is handed through to the library's grab
// call. The page splitting and finger removal settings are not touched here.
int PreviewCameraControl::GetStillPic(const std::string& fileName, unsigned* objectCount) {
    if (m_pCamDevice) {
        m_pCamDevice->SetPageFilling(g_nPageFilling);
        m_pCamDevice->SetCornerWhite(g_nCornerWhite);
        m_pCamDevice->SetRotateByOri(m_nRotation != 0 ? 0 : g_nRotateByOrientation);
        m_pCamDevice->SetRepairBlackEdge(g_nRepairBlackEdge);
    }
    return Grab(fileName, "", objectCount);
}

int PreviewCameraControl::Grab(const std::string& first, const std::string& second, unsigned* count) {
    // Preset to a failure, so that the early returns below do not leave the answer of an earlier
    // grab for GetLastGrabError to report.
    m_nLastGrabError = CDLL_OstrixImp::VX_ERR_FAILED;
    if (!m_pCamDevice) return 0;
    // The library's fields hold 259 characters and a terminator.
    if (first.size() >= static_cast<std::size_t>(kCamTextLength) ||
        second.size() >= static_cast<std::size_t>(kCamTextLength)) {
        LOG_ERROR("GrabImage Error: file name too long (%zu)", first.size());
        return 0;
    }
    const int color = GrabColorArgument(g_nScanColorMode, g_bInternationalEdition != 0);
    if (IsColorMode(g_nScanColorMode, ColorMode::Seal) && g_bInternationalEdition)
        LOG_INFO("Image process stamp type is blue");
    // The resolution is derived from the capture width that ApplyDeviceSizes stored, so it follows
    // the size the device was opened for.
    const int dpi = CPublicData::DpiForModel(g_nCaptureWidth, 0);
    const int quality = JpegQualityForLevel(g_nPicStorageQuality);
    const int r = m_pCamDevice->YELK_GrabImage(0, first.c_str(), dpi, color, 0, 0, quality, 7, second.c_str(), count);
    m_nLastGrabError = r;
    // Done whether the grab was accepted or refused. This method does not enable the button again.
    if (m_pScanWindow) m_pScanWindow->EnableCaptureButton(false);
    if (r != 0) {
        LOG_ERROR("GrabImage Error Code is %d[%d]", r, __LINE__);
        return 0;
    }
    return 1;
}

// ---- Messages ---------------------------------------------------------------

LRESULT PreviewCameraControl::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The casts to short keep the sign: a low word of 0xFFF6 is -10, not 65526, as happens left of
    // or above the origin. Only the mouse cases use x and y; in other messages lParam can be a
    // pointer or a count.
    const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    switch (uMsg) {
        case WM_MOVE:
        case WM_SIZE:
            OnMoveOrSize();
            break;
        case WM_CLOSE:
            CloseBarcodeWindow();
            if (m_pScanWindow) m_pScanWindow->Close(1);
            // Returning here keeps the default handling from destroying the preview window on its
            // own; the scan window is asked to close instead.
            return 0;
        case WM_TIMER:
            if (wParam == kDeviceMonitorTimer) {
                // The tick only posts. The open itself runs when OnDeviceMonitor gets the message,
                // and that method also kills the timer.
                PostMessage(GetPopupWindow(), WM_DEVICE_MONITOR, 0, 0);
                return 0;
            }
            if (wParam == kDetectModeTimer) {
                if (m_pCamDevice) m_pCamDevice->SetDetectMode(4);
                // Windows timers repeat, so this one is killed at its first tick to act as a
                // single delay.
                KillTimer(GetPopupWindow(), kDetectModeTimer);
                return 0;
            }
            break;
        case WM_MOUSEMOVE:
            if (m_pCamDevice) m_pCamDevice->OnMouseMove(static_cast<int>(wParam), x, y);
            return 0;
        case WM_LBUTTONDOWN:
            if (m_pCamDevice) m_pCamDevice->OnLButtonDown(static_cast<int>(wParam), x, y);
            return 0;
        case WM_LBUTTONUP:
            if (m_pCamDevice) m_pCamDevice->OnLButtonUp(static_cast<int>(wParam), x, y);
            return 0;
        case WM_LBUTTONDBLCLK:
            if (m_pCamDevice) m_pCamDevice->OnLButtonDblClk(static_cast<int>(wParam), x, y);
            return 0;
        case WM_RBUTTONUP:
            if (m_pCamDevice) {
                m_pCamDevice->OnRButtonUp(static_cast<int>(wParam), x, y);
                m_pCamDevice->OnLButtonDblClk(static_cast<int>(wParam), x, y);
            }
            return 0;
        case WM_MOUSEWHEEL: {
            RECT rc{};
            HWND popup = GetPopupWindow();
            // Wheel messages carry screen coordinates, unlike the other mouse messages, so they
            // are compared with the window's screen rectangle. A turn outside the preview goes to
            // the default handling.
            GetWindowRect(popup, &rc);
            const POINT pt{x, y};
            if (m_pCamDevice && PtInRect(&rc, pt)) {
                m_pCamDevice->OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), x, y);
                return 0;
            }
            break;
        }
        case WM_KEYDOWN:
            // A click on the preview gives it the keys: the capture keys go on to the scan window.
            if (!IsScanCaptureKey(wParam) || !m_pScanWindow) break;
            // Bit 30 is set when the key was already down. The repeats of a held key are therefore
            // swallowed, and one press gives one capture.
            if (!(lParam & (1 << 30))) m_pScanWindow->OnCaptureKey();
            return 0;
        case WM_CAM_VIDEO_FRAME:
            OnVideoFrame();
            return 0;
        case WM_CAM_RECORD_PROGRESS:
            OnRecordProgress(wParam);
            return 0;
        case WM_CAM_AUDIO_FRAME:
            if (m_pCamDevice)
                m_pCamDevice->OnAudioStream(reinterpret_cast<CamAudioData*>(wParam), static_cast<int>(lParam));
            else
                LOG_ERROR("device lost,memory overflow");
            return 0;
        case WM_IMAGE_PROCESS:
            OnImageProcess(wParam, lParam);
            return 0;
        case WM_CAM_DEVICE_STATUS:
            OnDeviceStatus();
            return 0;
        case WM_CAM_FILE_SAVED:
            OnFileSaved(wParam, lParam);
            return 0;
        case WM_CAM_CAPTURE_TRIGGER:
            OnCaptureTrigger();
            return 0;
        case WM_DEVICE_MONITOR:
            OnDeviceMonitor();
            return 0;
        case WM_CAM_BARCODE:
            OnBarcodes(wParam, lParam);
            return 0;
        case WM_CLOSE_BARCODE_WINDOW:
            OnBarcodeWindowClosed();
            return 0;
        default:
            break;
    }
    return m_pPopup ? m_pPopup->Base(uMsg, wParam, lParam) : 0;
}

// Turns the current device's record into the globals and library settings an open needs. Requires
// m_pCamDevice to be non-null. Without a record it returns false and leaves both sizes as the
// caller preset them.
bool PreviewCameraControl::ApplyDeviceSizes(int* openWidth, int* openHeight) {
    const CPublicData::DEVICE_PARAM* found = CurrentDeviceRecord();
    if (!found) return false;
    const CPublicData::DEVICE_PARAM d = *found;
    g_strDeviceAudioName = d.audioName;
    g_strDeviceVid = d.vid;
    const bool listed = IsListedDevice();
    // probe serves only to find out whether the record's Resolution is usable and to log it if
    // not. The sizes really used come from CaptureSizesForDevice below.
    CaptureSizes probe;
    if (listed && !ChooseCaptureSizes(d.Resolution, d.name, GetDeviceFamilyFromSerial(g_strDeviceSN), &probe))
        LOG_ERROR("Device %s has an unusable Resolution %d; default sizes are used", d.name.c_str(), d.Resolution);
    const CaptureSizes sizes = CaptureSizesForDevice(d.Resolution, d.name, GetDeviceFamilyFromSerial(g_strDeviceSN),
                                                     listed, g_currentDevice.sizes, m_chosenSize);
    // The output size can differ from the size the camera is opened at: the globals hold the
    // former, the two out parameters the latter.
    g_nCaptureWidth = sizes.outputWidth;
    g_nCaptureHeight = sizes.outputHeight;
    *openWidth = sizes.openWidth;
    *openHeight = sizes.openHeight;
    m_pCamDevice->SetScaleRatio(sizes.scaleRatio);
    m_pCamDevice->SetOutputSize(g_nCaptureWidth, g_nCaptureHeight);
    // The value is in hundredths: 250 gives a scale of 2.5. At 200 or below the other setting is
    // sent.
    if (d.autoCut > 200)
        m_pCamDevice->SetPreviewScale(1, static_cast<float>(d.autoCut / 100.0));
    else
        m_pCamDevice->SetPreviewScale(0, 50.0f);
    // Sent again because the audio name was just replaced from the record, and the library has to
    // know it before the open.
    m_pCamDevice->SetDeviceName(CurrentDeviceOpenName().c_str(), g_strDeviceAudioName.c_str());
    return true;
}

void PreviewCameraControl::ReopenDevice() {
    if (!m_pCamDevice) return;
    m_pCamDevice->YELK_CloseDevice(0);
    PlacePopup(false);
    // Resetting the result makes the next failure count as new, so it is logged even if it equals
    // the last one.
    m_nLastOpenResult = 0;
    SetTimer(GetPopupWindow(), kDeviceMonitorTimer, 200, nullptr);
}

void PreviewCameraControl::OnDeviceMonitor() {
    HWND popup = GetPopupWindow();
    // One tick, one attempt: the timer is set again at the end only after a failure, so a slow
    // open does not pile up further attempts.
    KillTimer(popup, kDeviceMonitorTimer);
    if (!m_pCamDevice) return;
    const int status = m_pCamDevice->GetDeviceStatus();
    if (m_nLastOpenResult == 0) LOG_INFO("WM_DEVICE_MONITOR: dev_status = %d", status);
    PlacePopup(false);
    // With no devices known and no current record the retries end here, as the timer is not set
    // again. A new WM_DEVICE_MONITOR message or ReopenDevice starts them anew.
    if (g_vecDeviceParams.empty() && !CurrentDeviceRecord()) return;
    // The size asked for when ApplyDeviceSizes finds no record; its return value is not needed for
    // that reason.
    int openWidth = 2592, openHeight = 1944;
    ApplyDeviceSizes(&openWidth, &openHeight);
    if (g_strLanguage == "kor" || g_strLanguage == "vie") {
        // The overlay's font: a CJK/Latin face the system has.
        const std::string font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
        LOG_INFO("fontpath for %s is %s", g_strLanguage.c_str(), font.c_str());
        m_pCamDevice->SetFontPath(font.c_str());
    }
    m_askedSize = {openWidth, openHeight};
    const int r = m_pCamDevice->YELK_OpenDevice(0, openWidth, openHeight, 50, 50);
    if (r == 0) {
        LOG_INFO("OpenDevice OK, Device Info: DevName = %s, DevPid = %s", g_strModelCode.c_str(),
                 g_strDevicePid.c_str());
        m_nLastOpenResult = 0;
        PlacePopup(true);
        SetScanStyle(g_nScanStyle);
        // Makes OnVideoFrame do its once-per-open work again, for every reopen and not just for
        // the first open.
        m_nFirstFrame = 1;
        return;
    }
    // An outage logs its first failure and every change, not every retry.
    if (r != 17 && r != m_nLastOpenResult)
        LOG_ERROR(
            "OpenDevice Failed, Device Info: DevName = %s, DevPid = %s, AudioName = %s, nWidth = %d, nHeight = %d, "
            "nRet = %d",
            g_strModelCode.c_str(), g_strDevicePid.c_str(), g_strDeviceAudioName.c_str(), openWidth, openHeight, r);
    // Result 17 is stored as well, though it is not logged. The results 5, 17, 5 therefore log 5
    // twice, while 5, 5 logs it once.
    m_nLastOpenResult = r;
    // The cover says why while the retries go on.
    if (m_pScanWindow) m_pScanWindow->ShowCameraNotice(CameraNoticeText(r));
    // Retrying alone would not help here, so the library is initialized anew and the timer below
    // makes the next attempt with it.
    if (r == CDLL_OstrixImp::VX_ERR_NOT_INITIALIZED) {
        m_pCamDevice->YELK_Deinitialize();
        const int init = m_pCamDevice->YELK_Initialize(TodaysCameraLog().c_str());
        LOG_INFO("m_pCamDevice->Initialize, Current Device Info: DevName = %s, DevPid = %s, nRet = %d",
                 g_strModelCode.c_str(), g_strDevicePid.c_str(), init);
    }
    SetTimer(popup, kDeviceMonitorTimer, 200, nullptr);
}

// Runs for every frame message, so the costly part is kept behind m_nFirstFrame and the layout
// checks post a message only when something differs.
void PreviewCameraControl::OnVideoFrame() {
    HWND popup = GetPopupWindow();
    if (m_pScanWindow && IsWindowVisible(popup)) m_pScanWindow->CloseWaitDialog();
    if (!m_pCamDevice) {
        LOG_ERROR("device lost,memory overflow");
        return;
    }
    if (!m_pScanWindow) return;
    CPaintManagerUI& pm = m_pScanWindow->m_PaintManager;
    if (m_nFirstFrame) {
        if (CControlUI* c = pm.FindControl("StartRecording")) c->SetEnabled(true);
        m_pScanWindow->EnableScanControls(true);
        if (g_nScanStyle == 4) ShowPrompt(TranslateText("请放置正面，进行扫描").c_str());
        m_nFirstFrame = 0;
        // The firmware text has to be read before IsFocusFamily is asked, since that tests its
        // prefix. On failure the text is cleared, so a text read from an earlier camera is not
        // taken for this one's.
        if (ReadFwVersion(m_strFirmware) == 0) {
            LOG_INFO("FW Version:%s", m_strFirmware.c_str());
            CControlUI* focus = pm.FindControl("BtnAutoFocus");
            if (IsFocusFamily() && focus && focus->IsVisible()) {
                m_pScanWindow->ShowFocusPopup();
                SetDeviceFocusMode(2, 0);
            }
        } else {
            m_strFirmware.clear();
            LOG_ERROR("Can Not Read FW Version From Device");
        }
    }
    CControlUI* hor = pm.FindControl("previewHor");
    CControlUI* container = pm.FindControl("previewContainer");
    if (hor && container &&
        (hor->GetPos().top != container->GetPos().top || hor->GetPos().bottom != container->GetPos().bottom) &&
        container->GetFixedHeight() != 0) {
        // A fixed height of 0 lets the layout size the container itself, and the posted WM_SIZE
        // makes the scan window lay it out again. The height test above keeps this from repeating
        // with each frame.
        container->SetFixedHeight(0);
        container->NeedUpdate();
        PostMessage(m_pScanWindow->GetHWND(), WM_SIZE, 0, 0);
    }
    RECT client{};
    GetClientRect(popup, &client);
    // Corrects a preview window that no longer has the control's size. The zero size in the
    // message does no harm, as OnMoveOrSize takes the container's rectangle; during a recording it
    // ignores the message.
    const RECT rc = GetPos();
    if (rc.right - rc.left != client.right - client.left || rc.bottom - rc.top != client.bottom - client.top)
        PostMessage(popup, WM_SIZE, 0, 0);
}

// wParam is an array of results and lParam their number, of which at most two are read. Each is
// matched by file name to a record of the scan session; a name without a record is skipped. The
// whole array is freed once, after the loop.
void PreviewCameraControl::OnImageProcess(WPARAM wParam, LPARAM lParam) {
    auto* results = reinterpret_cast<CamImageResult*>(wParam);
    if (!results) {
        LOG_ERROR(" Image Process event got empty date!");
        return;
    }
    const int count = static_cast<int>(lParam);
    for (int i = 0; i < count && i < 2; ++i) {
        const CamImageResult& r = results[i];
        const std::string name = FieldText(r.fileName, kCamTextLength);
        if (r.error != 0) {
            LOG_ERROR(" Image Process event got error,error code is [%d]", r.error);
            // The unprocessed capture goes in its place, or, with no room
            // for a picture, the capture is withdrawn and the user told.
            if (m_pScanWindow) m_pScanWindow->OnProcessFailed(name, r.error);
            continue;
        }
        if (!m_pScanWindow) continue;
        ImageUnitCells* item = m_pScanWindow->GetSession().FindResultRecord(name);
        if (!item) continue;
        item->cutResult = r.cut;
        item->edgeRecord = r.edges;
        ImageFileInfo info;
        // The size is read from the picture file itself. If that fails the record keeps the size
        // it had, and the file is announced all the same.
        if (GetImageInfo(&info, item->strFilePath, 1) == 1) {
            item->nWidth = info.nWidth;
            item->nHeight = info.nHeight;
        }
        PostMessage(m_pScanWindow->GetHWND(), WM_ADD_SCANNED_FILE,
                    reinterpret_cast<WPARAM>(NewMessageText(item->strFilePath)), item->nMediaKind);
    }
    m_pCamDevice->FreeEventBuffer(results);
}

void PreviewCameraControl::OnFileSaved(WPARAM wParam, LPARAM lParam) {
    auto* text = reinterpret_cast<char*>(lParam);
    // The path is copied before the buffer is freed on the next line; text must not be used after
    // that.
    const std::string path = text ? text : "";
    if (m_pCamDevice) m_pCamDevice->FreeEventBuffer(text);
    if (!m_pScanWindow || path.empty()) return;
    // wParam is the library's error code, 0 for a saved file. The WM_IMAGE_PROCESS posted below
    // goes to the scan window and there carries a kind and a text: 0 for a picture here, 1 for a
    // video in OnRecordProgress. On the preview window the same number carries a result array.
    if (wParam == 0) {
        // An empty scan list has nothing to announce: nothing is posted.
        if (m_pScanWindow->FindScanItem(path) >= 0)
            PostMessage(m_pScanWindow->GetHWND(), WM_IMAGE_PROCESS, 0, reinterpret_cast<LPARAM>(NewMessageText(path)));
        return;
    }
    // The file was not saved, so its result record is removed and FindResultRecord no longer has
    // it to offer.
    m_pScanWindow->GetSession().RemoveResultRecord(path);
    LOG_ERROR("Image Process Error ,Error code is %d", static_cast<int>(wParam));
}

void PreviewCameraControl::OnDeviceStatus() {
    if (!m_pCamDevice) return;
    const int status = m_pCamDevice->GetDeviceStatus();
    // Open, but no usable picture for a while: the cover says so until the next frame.
    if (status == VDV_STATUS_NO_PICTURE && m_pScanWindow) m_pScanWindow->ShowCameraNotice(kNoPictureText);
    if (status != VDV_STATUS_LOST) return;
    LOG_INFO("EC_DEVICE_LOST!");
    // A running recording is ended through the scan window before the device is closed, and the
    // time display goes back to zero.
    if (m_pScanWindow && m_nRecording) {
        m_pScanWindow->OnStopRecording();
        m_pScanWindow->SetRecordingTime("00:00:00");
    }
    PlacePopup(false);
    if (m_pScanWindow) m_pScanWindow->EnableScanControls(true);
    LOG_INFO("Calling m_pCamDevice->CloseDevice");
    m_pCamDevice->YELK_CloseDevice(0);
    // The camera needs a second before it is opened again; the loop goes on meanwhile.
    SetTimer(GetPopupWindow(), kDeviceMonitorTimer, 1000, nullptr);
    if (!m_pScanWindow) return;
    // The wait dialog is brought up if there is none, and also if a camera notice is being shown.
    // OnVideoFrame closes it when pictures arrive again.
    if (!m_pScanWindow->GetWaitDialog() || m_pScanWindow->IsCameraNoticeShown()) m_pScanWindow->ShowWaitDialog();
    m_pScanWindow->EnableCaptureButton(false);
    for (LPCTSTR name : {"StartRecording", "StopRecording"})
        if (CControlUI* c = m_pScanWindow->m_PaintManager.FindControl(name)) c->SetEnabled(false);
}

void PreviewCameraControl::OnRecordProgress(WPARAM wParam) {
    auto* progress = reinterpret_cast<CamRecordProgress*>(wParam);
    // The first progress message shows that the recording has really begun, so the pending video
    // is announced now. Clearing the name keeps the later messages from announcing it again;
    // without a scan window it stays pending.
    if (!m_strPendingVideo.empty() && m_pScanWindow) {
        PostMessage(m_pScanWindow->GetHWND(), WM_IMAGE_PROCESS, 1,
                    reinterpret_cast<LPARAM>(NewMessageText(m_strPendingVideo)));
        m_strPendingVideo.clear();
    }
    if (!progress) return;
    // Copied by value, because the buffer is handed back before the numbers are formatted.
    const CamRecordProgress values = *progress;
    if (m_pCamDevice) m_pCamDevice->FreeEventBuffer(progress);
    if (m_pScanWindow) m_pScanWindow->SetRecordingTime(FormatRecordingProgress(values.elapsedMs, values.bytesWritten));
}

void PreviewCameraControl::OnCaptureTrigger() {
    if (!m_nCaptureTriggerEnable || !m_pScanWindow) return;
    // Cameras of this family must report focus state 1 before a picture is taken; a trigger that
    // comes earlier is dropped, not queued. Other cameras take the picture at once.
    if (IsFocusFamily()) {
        RefreshFocusInfo();
        if (m_nFocusState != 1) {
            LOG_ERROR(" Can Not Take Pic,Device Is Focusing,m_nStateAF = %d", m_nFocusState);
            return;
        }
    }
    m_pScanWindow->TakeStillPic();
}

void PreviewCameraControl::OnBarcodes(WPARAM wParam, LPARAM lParam) {
    auto* records = reinterpret_cast<CamBarcode*>(lParam);
    const std::size_t count = static_cast<std::size_t>(wParam);
    // An event without codes only returns its buffer. The codes of the last event that had some
    // stay available through GetBarcodeTexts.
    if (count == 0) {
        if (m_pCamDevice) m_pCamDevice->FreeEventBuffer(records);
        return;
    }
    if (!records) return;
    m_vecBarcodes.assign(records, records + count);
    if (m_pCamDevice) m_pCamDevice->FreeEventBuffer(records);
    std::vector<std::string> texts;
    for (const CamBarcode& b : m_vecBarcodes) {
        // The length comes with the record and is forced into the range of its data field: a
        // negative one gives an empty text and one that is too large stops at the end of the
        // field.
        const std::size_t n = static_cast<std::size_t>(std::clamp<std::int32_t>(b.length, 0, sizeof b.data));
        const std::string text = AnsiToUnicode(std::string(reinterpret_cast<const char*>(b.data), n));
        // Keeps the first of equal texts and the order of the event: A, B, A gives A, B. The
        // comparison is made after conversion and covers this event only.
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
    m_vecBarcodeTexts = texts;
    if (m_pBarcodeWnd) m_pBarcodeWnd->AddBarcodes(texts);
}

void PreviewCameraControl::OnMoveOrSize() {
    // During a recording the window keeps the centred rectangle StartRecording gave it, which does
    // not match the container.
    if (!m_pScanWindow || m_nRecording) return;
    // The control moves first, since PlacePopup reads the position from it.
    SetPos(ContainerRect(), false);
    PlacePopup(true);
}
