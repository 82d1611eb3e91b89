#pragma once
// The full-screen scan window: the live preview, the tool bar of scan
// styles, colour modes and options, and the strip of the pages captured
// since it opened (its ScanSession). Its owner runs it modally, then asks
// IsCaptureIdle and takes the session (TakeSession).
#include "core/CurrentDevice.h"
#include "core/ImageUnitCells.h"
#include "platform/dui/UIlib.h"
#include "scan/ScanSession.h"

#include <mutex>
#include <string>
#include <vector>

class CFocusChange;
class CMyDuiPreviewListUI;
class CSynthesisWindow;
class CWaitDialog;
class PreviewCameraControl;
class ScanWindowOwner;

// The program's own messages the window handles.
inline constexpr UINT WM_ENABLE_SCAN_BUTTONS = 1334;
inline constexpr UINT WM_TAKE_PICTURE = 1335;
// wParam: the key text (a constant) saying why a capture was not kept.
inline constexpr UINT WM_CAPTURE_NOT_KEPT = 1336;
inline constexpr UINT WM_UPDATE_PREVIEWLIST = 1341;
inline constexpr UINT WM_CLOSE_SCAN_WINDOW = 5861;
inline constexpr UINT_PTR kControlsBackTimer = 1109;
inline constexpr UINT_PTR kFocusPollTimer = 110;

// Space, Return (keypad Enter too) and the camera's own key take a picture
// whichever control of the scan window has the focus.
bool IsScanCaptureKey(WPARAM key);

// What WM_UPDATE_PREVIEWLIST carries in lParam (deleted by the window).
struct PreviewListUpdateParam {
    int nKind = 0;
    std::string strFilePath;
};

class ScanPreviewWindow : public WindowImplBase {
public:
    explicit ScanPreviewWindow(ScanWindowOwner* owner);
    ~ScanPreviewWindow() override;

    LPCTSTR GetWindowClassName() const override { return "ScanPreviewWindow"; }
    // The skin folder of the UI language in the program folder.
    CDuiString GetSkinFolder() override;
    CDuiString GetSkinFile() override { return "PreviewDialogHigh.xml"; }
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

    // ---- What the owner reads after the modal loop --------------------------
    bool IsCaptureIdle() const;
    const std::vector<ImageUnitCells>& GetScanItems() const { return m_session.Items(); }
    ScanSession& GetSession() { return m_session; }
    // The captures leave with the session; the window keeps an empty one.
    ScanSession TakeSession();

    // ---- Operations of the preview control and the capture flow -------------
    int TakeStillPic();
    void EnableScanControls(bool enable);
    void EnableCaptureButton(bool enable);
    void CloseWaitDialog();
    void ShowWaitDialog();
    void ShowExchangeModelWait();
    // The cover over the preview (made when none is up) says text (a key
    // text); the camera's next frame takes it away. Unlike the cover of a
    // lost camera it leaves the controls to the capture flow.
    void ShowCameraNotice(const char* text);
    void OnStopRecording();
    // A capture key pressed in the window or its preview (not a repeat).
    void OnCaptureKey();
    void SetRecordingTime(const std::string& text);
    void ShowFocusPopup();
    void FreshSynInfo(bool flag);
    void RemoveAreaSelector() {}
    void UpdateFolderButton(int a, int b);
    void UpdateCountLabels();
    int CountMergedPairs() const;
    int FindScanItem(const std::string& path) const;
    bool IsBarcodeNamingOn() const;
    // The preview control's failure report. vxError: the result's error;
    // with no room for the picture the capture is withdrawn, else the
    // unprocessed capture is kept as taken.
    void OnProcessFailed(const std::string& fileName, int vxError);

    // ---- State the tests read ----------------------------------------------
    PreviewCameraControl* GetCameraControl() const { return m_pCameraControl; }
    CMyDuiPreviewListUI* GetPreviewList() const { return m_pPreviewList; }
    CWaitDialog* GetWaitDialog() const { return m_pWaitDialog; }
    // A cover that only tells about the camera (ShowCameraNotice) is up.
    bool IsCameraNoticeShown() const { return m_pWaitDialog && !m_bCoverHoldsControls; }
    CFocusChange* GetFocusPopup() const { return m_pFocusPopup; }
    HWND GetAspectPopup() const { return m_hAspectPopup; }
    ScanWindowOwner* GetOwner() const { return m_pMainWindow; }
    const std::string& GetSaveFolder() const { return m_strSaveFolder; }
    long long GetStartNumber() const { return m_nStartNumber; }
    int GetBuzzerSwitch() const { return m_nBuzzerSwitch; }

protected:
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    // Set-up and layout (ScanPreviewWindow.cpp).
    void OnWindowInit();
    void CreatePreviewControl();
    void SetPreviewAspect(int a, int b);
    void FitOptionLabels();
    void OnClick(TNotifyUI& msg) override;
    void OnSelectChanged(TNotifyUI& msg);
    void OnCaptureButton();
    void OnAutoFocusButton();
    void OnFocusPoll();
    void CloseFocusPopup(int pauseMs);
    void CloseAspectPopup();
    void StartRecordingClicked();
    void OnCloseButton();
    bool RefuseBusyClose();
    void PostVideoHandBack();
    // The cover of skin over the preview unless one is up; under m_mutex.
    void OpenCover(LPCTSTR skin, LPCTSTR name);
    void SetCoverText(const char* text);
    // Settings and styles (ScanPreviewWindowStyleSwitch.cpp).
    void LoadScanSettings();
    void StoreScanSettings();
    bool SwitchScanStyle(const std::string& sender);
    void SetColorMode(const std::string& name);
    void OpenScanModePopup(const std::string& sender);
    void OnBarcodePanel(const std::string& sender, bool ticked);
    void OnRotation(const std::string& sender, bool ticked);
    void OnAspectChosen(WPARAM choice);
    // Captures and the strip (ScanPreviewWindowHandBack.cpp).
    void OnProcessResult(const std::string& name);
    void AddProcessedItem(const ImageUnitCells& item);
    void AddScannedFile(const std::string& name, LPARAM video);
    // A capture whose picture could not be kept leaves the list, the strip
    // and the counts, and the user is told why: the message is posted, and
    // shown once however many pages fail until it is answered.
    void WithdrawCapture(int index, bool noRoom);
    void PostCaptureNotKept(const char* text);
    void TellCaptureNotKept(const char* text);
    // False, with the user told, when the storage folder takes no capture.
    bool StorageFolderTakesCaptures();
    void OnUpdatePreviewList(WPARAM wParam, LPARAM lParam);
    // The camera and capture-size choices (ScanPreviewWindowCameraChoice.cpp).
    void FillCameraChoices();
    void FillSizeChoices();
    void OnChoiceSelected(TNotifyUI& msg);
    void SelectOption(LPCTSTR name, bool selected);
    void ShowControl(LPCTSTR name, bool show);
    void EnableControl(LPCTSTR name, bool enable);
    bool IsOptionSelected(LPCTSTR name) const;
    CControlUI* Find(LPCTSTR name) const;

    ScanWindowOwner* m_pMainWindow = nullptr;
    PreviewCameraControl* m_pCameraControl = nullptr;
    CMyDuiPreviewListUI* m_pPreviewList = nullptr;
    ScanSession m_session;
    std::string m_strSaveFolder;
    std::string m_strLastVideoPath;
    std::string m_strRescanFlag;
    std::vector<COptionUI*> m_vecColorOptions;
    std::vector<CControlUI*> m_vecModeBackgrounds;
    std::vector<CControlUI*> m_vecModeSettings;
    std::vector<COptionUI*> m_vecBarcodeOptions;
    int m_nBuzzerSwitch = 0;
    long long m_nStartNumber = 0;
    CWaitDialog* m_pWaitDialog = nullptr;
    // The cover is of a lost camera or a mode change: the controls come back with its first frame.
    bool m_bCoverHoldsControls = false;
    CSynthesisWindow* m_pSynthesisWindow = nullptr;
    CFocusChange* m_pFocusPopup = nullptr;
    // The open aspect chooser (it deletes itself when its window goes).
    HWND m_hAspectPopup = nullptr;
    std::recursive_mutex m_mutex;
    bool m_bInitialized = false;
    bool m_bIdleAtClose = true;
    // A message about a capture not kept is posted or up.
    bool m_bTellingNotKept = false;
    // The cameras "CaptureDevice" lists and the sizes "CaptureSize" lists, in item order.
    std::vector<AttachedCamera> m_vecCameras;
    std::vector<CaptureSize> m_vecSizes;
    bool m_bFillingChoices = false;
};
