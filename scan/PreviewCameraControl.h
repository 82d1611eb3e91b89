#pragma once
// The scan window's live preview: a control over "previewContainer" with a
// child window of the scan window laid exactly over it, into which the
// camera library draws the live picture. The control owns the camera
// object, opens the current device at its model's sizes (and again after a
// loss), and turns the library's messages into changes of the scan window.
#include "camera_control/DLL_OstrixImp.h"
#include "core/CurrentDevice.h"
#include "platform/dui/UIlib.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBarcodeWnd;
class ScanPreviewWindow;
class ScanWindowOwner;
struct CaptureSizes;

// Messages the control registers with the camera object and its own.
inline constexpr UINT WM_CAM_VIDEO_FRAME = 1370;
inline constexpr UINT WM_CAM_RECORD_PROGRESS = 1371;
inline constexpr UINT WM_CAM_AUDIO_FRAME = 1404;
inline constexpr UINT WM_IMAGE_PROCESS = 1405;
inline constexpr UINT WM_CAM_DEVICE_STATUS = 1406;
inline constexpr UINT WM_CAM_FILE_SAVED = 1407;
inline constexpr UINT WM_CAM_CAPTURE_TRIGGER = 1409;
inline constexpr UINT WM_DEVICE_MONITOR = 1410;
inline constexpr UINT WM_CAM_BARCODE = 1411;
inline constexpr UINT WM_ADD_SCANNED_FILE = 9527;
inline constexpr UINT_PTR kDeviceMonitorTimer = 9527;
inline constexpr UINT_PTR kDetectModeTimer = 200;

// A heap copy of a text for a posted message (the receiver frees it with delete[]).
char* NewMessageText(const std::string& text);
// The text of such a message, freed; "" for null.
std::string TakeMessageText(LPARAM text);

// The library's log file for a day: "<info>QX_log/ostrixYYYY-MM-DD.log".
std::string CameraLogPath(const std::string& infoDir, int year, int month, int day);

class PreviewCameraControl : public CControlUI {
public:
    // owner: the window whose counters are reset here; parent: the scan
    // window's handle (the preview window's parent).
    PreviewCameraControl(ScanWindowOwner* owner, HWND parent, int option);
    ~PreviewCameraControl() override;

    LPCTSTR GetClass() const override { return "PreviewCameraControl"; }
    void DoEvent(TEventUI& event) override { CControlUI::DoEvent(event); }
    void SetScanWindow(ScanPreviewWindow* window) { m_pScanWindow = window; }

    // The preview window's handle (timers 9527 and 200 run on it).
    HWND GetPopupWindow() const;
    CDLL_OstrixImp* GetCamera() const { return m_pCamDevice; }

    // ---- Operations --------------------------------------------------------
    int GetStillPic(const std::string& fileName);
    int GetStillPic(const std::string& leftName, const std::string& rightName);
    int GetStillPic(const std::string& fileName, unsigned* objectCount);
    // The camera object's answer to the last grab (0: accepted).
    int GetLastGrabError() const { return m_nLastGrabError; }
    void CloseDevice();
    int StartRecording(const std::string& fileName);
    int StopRecording();
    void SetScanStyle(int style);
    void ShowPrompt(const char* text);
    void ShowAreaHint(bool show);
    void FreezePreview(bool flag);
    void SetRotation(int angle);
    int GetRotation() const { return m_nRotation; }
    void AutoFocus();
    void EnableBarcode(bool enable);
    void SetGdiMode(int mode);
    void SetMultiTarget(int enable);
    void SetPageTurnCapture(int enable);
    int GetPageTurnCapture() const { return m_nPageTurn; }
    void SetPaperSize(int value);
    void EnableCaptureTrigger(int enable) { m_nCaptureTriggerEnable = enable; }
    int IsCaptureTriggerEnabled() const { return m_nCaptureTriggerEnable; }
    // The result window of barcode scanning at the bottom of the preview
    // (PreviewCameraControlBarcode.cpp); it lists the codes of each barcode event.
    void OpenBarcodeWindow();
    void CloseBarcodeWindow();
    CBarcodeWnd* GetBarcodeWindow() const { return m_pBarcodeWnd; }
    bool IsIdle() const;
    bool IsRecording() const { return m_nRecording != 0; }
    void ClearAreaFlag() { m_bAreaFlag = false; }
    // A capture size the camera offers, chosen in the scan window ({0, 0}:
    // the device's own); the next open asks for it.
    void SetChosenSize(const CaptureSize& size) { m_chosenSize = size; }
    CaptureSize GetChosenSize() const { return m_chosenSize; }
    // The size the last open asked for.
    CaptureSize GetAskedSize() const { return m_askedSize; }
    // Closes the camera and lets the device monitor open the current device again.
    void ReopenDevice();

    // The text the preview's first frame read from the camera.
    const std::string& GetFirmwareText() const { return m_strFirmware; }
    bool IsFocusFamily() const { return m_strFirmware.rfind("FXQ", 0) == 0; }
    // Last focus values read; RefreshFocusInfo reads them again (false when
    // the camera did not answer).
    int GetFocusState() const { return m_nFocusState; }
    bool RefreshFocusInfo();

    void SetPendingVideoName(const std::string& name) { m_strPendingVideo = name; }
    const std::vector<std::string>& GetBarcodeTexts() const { return m_vecBarcodeTexts; }
    // Scan areas drawn on the preview (none here: the camera keeps them).
    std::vector<RECT> GetAreaRects() const { return {}; }

    // The window procedure of the preview window.
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);

    // Places the preview window over the control (client coordinates of the
    // scan window); shows it unless hide.
    void PlacePopup(bool show);

private:
    class PopupWindow;
    void OnDeviceMonitor();
    void OnVideoFrame();
    void OnImageProcess(WPARAM wParam, LPARAM lParam);
    void OnFileSaved(WPARAM wParam, LPARAM lParam);
    void OnDeviceStatus();
    void OnRecordProgress(WPARAM wParam);
    void OnCaptureTrigger();
    void OnBarcodes(WPARAM wParam, LPARAM lParam);
    void OnBarcodeWindowClosed();
    void DeleteBarcodeWindow();
    void OnMoveOrSize();
    int Grab(const std::string& first, const std::string& second, unsigned* count);
    bool ApplyDeviceSizes(int* openWidth, int* openHeight);
    RECT ContainerRect() const;

    ScanWindowOwner* m_pOwner = nullptr;
    ScanPreviewWindow* m_pScanWindow = nullptr;
    HWND m_hParent = nullptr;
    std::unique_ptr<PopupWindow> m_pPopup;
    CDLL_OstrixImp* m_pCamDevice = nullptr;
    int m_nRecording = 0;
    int m_nFirstFrame = 1;
    int m_nCaptureTriggerEnable = 1;
    int m_nRotation = 0;
    int m_nPageTurn = 0;
    std::string m_strFirmware;
    int m_nFocusType = 0;
    int m_nFocusPosition = 0;
    int m_nFocusState = 0;
    std::string m_strPendingVideo;
    std::vector<CamBarcode> m_vecBarcodes;
    std::vector<std::string> m_vecBarcodeTexts;
    CBarcodeWnd* m_pBarcodeWnd = nullptr;
    bool m_bAreaFlag = false;
    // The open result last logged (a retry that fails the same way is not logged again).
    int m_nLastOpenResult = 0;
    int m_nLastGrabError = 0;
    CaptureSize m_chosenSize;
    CaptureSize m_askedSize;
};
