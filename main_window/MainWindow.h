#pragma once
// The program's central window. Its loop is the program's main loop; it
// holds the file list and the image view, imports files through its loader
// thread, and closes the program in order. The handlers are spread over the
// MainWindow*.cpp files by job; the geometry and the rules they apply live
// in small files beside them.
#include "batch/AuxProcessOwner.h"
#include "batch/BatchFileHost.h"
#include "canvas/ImageControlEx.h"
#include "canvas/ImageControlEx3.h"
#include "core/ColorMode.h"
#include "core/FileListAccess.h"
#include "core/ScanSettings.h"
#include "main_window/ConversionThread.h"
#include "main_window/FileListLoadThread.h"
#include "ocr/OcrPromptWindowBefore.h"
#include "online/SignUploadThread.h"
#include "platform/dui/UIlib.h"
#include "scan/ScanWindowOwner.h"
#include "scan/VideoDisplayWindow.h"

#include <atomic>
#include <deque>
#include <future>
#include <string>
#include <vector>

class CBarcodeWnd;
class CDlgAuxProcessPreview;
class EditReplay;
class ImageControlEx3;
class CYelkCammerGrabberImp;
struct VidrelRecord;
class CMyDuiListviewUI;
class ScanPreviewWindow;
struct FeatureLaunchRow;
struct FeatureWindowResult;
struct RecognitionLaunchRow;
class CMainTaskWindow;

// What the barcode button says of a picture without codes.
inline constexpr const char* kNoBarcodeText = "未在此页上找到条码。";

// The one main window (the current file's index, g_nCurrentIndex, is in
// core/FileListAccess.h).
class MainWindow;
extern MainWindow* g_pMainWindow;
// The stage of the list changes the tools follow (0, 1, 2).
extern int g_nListChangeStage;
extern std::string g_strScanStoragePath;
extern int g_nPendingAccountAction;

// The message of a file that cannot be loaded.
std::string FileLoadingFailedText();

// A checked file of the list: its path and its index.
struct CheckedFileEntry {
    std::string path;
    int index = -1;
};

// Process type of the save dialog for a colour-mode option (0 for none).
int ColorModeProcessType(const std::string& option);
// The level an intensity option (1-5) gives in a colour mode; other modes
// keep level.
int IntensityLevelFor(int colorMode, int option, int level);
// Whether the intensity operation takes level in colorMode.
bool IntensityAccepted(int colorMode, int level);
// The page-edge line (selector bit) an edge option edits; 0 for none.
int EdgeLineOfOption(const std::string& name);
// The angle box's text as an angle of -15..15; false for anything else.
bool ParseRotateAngle(const std::string& text, int* angle);

// The five intensity options, level 1 first.
inline constexpr const char* kIntensityOptions[] = {"PicIntensity1", "PicIntensity2", "PicIntensity3", "PicIntensity4",
                                                    "PicIntensity5"};

inline constexpr const char* kSaveFailedText = "保存失败，原文件保持不变。";
inline constexpr const char* kColorChangeFailedText = "色彩模式转换失败，原文件保持不变。";
inline constexpr const char* kDamagedPictureText = "此图片已损坏，只显示了能读出的部分。";

// Calls SetEnabled / SetVisible on every control of the list that exists.
void EnableControls(const std::vector<CControlUI*>& controls, bool enable);
void ShowControls(const std::vector<CControlUI*>& controls, bool show);

class MainWindow : public WindowImplBase,
                   public ImageViewHost,
                   public ScanWindowOwner,
                   public VideoDisplayOwner,
                   public IBatchFileHost,
                   public IOcrTaskStarter,
                   public IAuxProcessOwner,
                   public IEdgeControlOwner {
public:
    MainWindow();
    ~MainWindow() override;

    LPCTSTR GetWindowClassName() const override { return "MainWindow"; }
    CDuiString GetSkinFile() override { return "skin2.xml"; }
    CDuiString GetSkinFolder() override;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnFinalMessage(HWND hWnd) override;

    // The text of the version label.
    static std::string VersionText();
    // The skin folder of a UI language, relative to the program folder.
    static std::string SkinFolderOf(const std::string& language);

    // ---- Operations other windows call --------------------------------------
    // Rows of the file list; -1 before the list exists. Safe from any thread.
    int GetFileCount() const { return m_nFileCount.load(); }
    void DisableCloseButton() override;
    void EnableCloseButton();
    void ShowTrayBalloon(const std::string& text, const std::string& title, UINT timeoutMs);
    // The one door to the windows of other features: a case per feature
    // window; one not built yet shows the not-yet message, logs the control
    // name and returns 2 (cancel), so that no completion step runs.
    int OpenFeatureWindow(const std::string& name);
    // The formula command: the frames drawn on the current picture become a
    // formula job shown in the formula task window (MainWindowOnline.cpp).
    // The window's close code, 2 when none was opened.
    int OpenFormulaTaskWindow();
    // Checked files for a feature: none checked, or (unless allKinds) none
    // left once the non-JPEG files are unchecked, refuses with its message.
    bool CheckTargetFilesSelected(bool allKinds);
    // The recognition job of a launch: its title, export types and whether
    // it takes the current picture only.
    void RequestOcr(const std::string& title, const std::vector<int>& exportTypes, int singleFile);
    // The confirmed options dialog: builds the job (the current picture
    // alone when quick) and hands it to the task window.
    void StartOcrTask(int pageWidth, int pageHeight, int quick, int pageOrder) override;
    // The background task window (null before set-up).
    CMainTaskWindow* GetTaskWindow() const;

    // The barcode window while it is open or waits for its codes (null otherwise).
    CBarcodeWnd* GetBarcodeWindow() const { return m_pBarcodeWnd; }

    // ---- What the batch windows and the presenter ask ----------------------
    std::vector<CheckedFile> GetCheckedItems(bool allKinds) override;
    // Removes record index and its working files (the file itself to the
    // trash when recycle); the row follows on WM_FILE_DELETED. Any thread.
    void DeleteImageFile(int index, bool recycle) override;
    bool RecycleFile(const std::string& path);
    static void EraseFileRecord(std::vector<ImageUnitCells>& list, int index);
    void AddFilesToMainList(const std::vector<std::string>& paths) override;

    // ---- Capture -----------------------------------------------------------
    // Mode 0 appends the captures, 1 replaces the current picture, 2 inserts
    // them at the current one. Both check for a connected camera first.
    void StartScan(int mode);
    void StartVideo();
    HWND GetOwnerWindow() const override;
    // The scan window while it runs (null otherwise).
    ScanPreviewWindow* GetScanWindow() const { return m_pScanWindow; }
    CDlgAuxProcessPreview* GetScanWaitPopup() const { return m_pScanWaitPopup; }

    // ---- File list and selection ------------------------------------------
    int SelectTreeNode(int index, int previous);
    int CheckFileValidityWithWndMsg(const std::string& path, const char* callInfo) override;
    void UpdateSelectState();
    void UpdateSelectionCount();
    bool IsFileChecked(int index) const;
    int GetCheckedFileIndexes(std::vector<int>& out, bool allKinds) const;
    // The open account web window (null when none), set by its launcher.
    void SetWebWindow(CWindowWnd* window) { m_pWebWindow = window; }
    // The problem reports waiting for upload (the report dialog fills it).
    CSignUploadQueue& ReportQueue() { return m_vecReports; }
    bool FindPairedPage(int index, int& out) const;
    int GetCheckedFiles(std::vector<std::string>& out, bool allKinds) const;
    int CollectCheckedFiles(std::vector<std::string>& out, bool allKinds) const;
    int GetCheckedFileEntries(std::vector<CheckedFileEntry>& out, bool allKinds) const;
    // Check boxes shown; every row, none (while shown) or the rows of one
    // media kind (0 pictures, 1 videos) checked.
    void SelectAllFiles();
    void SelectNoFiles();
    void SelectFilesByKind(int kind);
    bool IsSelecting() const { return m_bSelecting != 0; }
    // A waiting or running recognition job reads the file.
    bool IsFileInBackgroundTask(const std::string& path) const;
    void ShowCopiedTip();
    // Says once per file that the view shows a damaged picture.
    void TellDamagedPicture(const std::string& path);
    // The list size and anchor handed to an insert scan.
    int GetInsertCount() const { return m_nInsertCount; }
    int GetInsertAnchor() const { return m_nInsertAnchor; }
    void ErasePathEntry(std::vector<std::string>& paths, int index);

    // ---- Tools -------------------------------------------------------------
    void EnableImageTools(bool enable);
    void EnableAllTools();
    void EnableColorModeButtons(bool enable);
    void ShowScannerListTip(bool show);
    void UpdateFormulaButton();
    static bool IsDomesticEdition();
    void ClearCurrentFile();
    void LeaveTool(bool selectArrow);
    void LeaveEditTool();
    void PromptSaveChanges();
    void ResetAdjustments(bool contrast, bool sharpness, bool brightness);
    void SetAdjustmentTexts(const std::string& contrast, const std::string& sharpness, const std::string& brightness);
    void ApplyImageAdjustment(int order);
    void RotateView(int angle, bool noRotate);
    void CropView(int keepSize);
    void SetBrushSizeImage(int size);
    void CreateCropControls();
    void DestroyCropControls();

    // ---- Colour modes (run by the save dialog's worker) --------------------
    void ChangeColorMode(const std::string& option);
    int RunAuxOperation(AuxDialogKind kind, int mode) override;
    void AuxOperationReturned(AuxDialogKind kind, int mode) override;
    int ConvertTo(ColorMode target) { return ConvertColorTo(target); }
    int RestoreOriginalColor();
    int ApplyIntensity();
    int GetColorMode() const { return m_nColorMode; }
    void SetColorMode(int mode) { m_nColorMode = mode; }
    int GetIntensityLevel() const { return m_nIntensityLevel; }
    int GetContrastStep() const { return m_nContrastStep; }
    int GetSharpnessStep() const { return m_nSharpnessStep; }
    int GetBrightnessStep() const { return m_nBrightnessStep; }

    // ---- Auxiliary processing (MainWindowAux.cpp) ---------------------------
    // The page-edge control over the image panel for the shown capture:
    // mode 1 for a book spread, 2 for a single page.
    void EnterAuxProcess();
    void ExitAuxProcess();
    // The four steps, on the progress dialogs' workers; each returns and
    // keeps its result (1 done, 0 failed).
    int AuxPreviewEdge();
    int AuxPreviewCut();
    int AuxSaveEdge();
    int AuxSaveCut();
    int GetAuxResult() const { return m_nAuxResult.load(); }
    bool IsAuxProcessActive() const;
    ImageControlEx3* GetEdgeControl() const { return m_pEdgeCtrl; }
    void EnableAuxActionButtons() override;
    void LeaveAuxProcess() override { ExitAuxProcess(); }
    // Message 1331: asks, then shows the current picture anew under the
    // paper-mode notice.
    void OnConfirmPaperMode(const std::string& option);
    void ConvertPaperMode();

    // ---- Display -----------------------------------------------------------
    // decodeAside: the picture is decoded off this thread and fitted once in.
    void ShowImageAt(int index, int previous, bool decodeAside = false);
    // Waits for a picture decoded aside, except while m_bShowingAside.
    void FitImage(bool unsupportedText);
    void FitEdgeView();
    CImageSize ComputeEdgeFitSize();
    void PlaceEdgeView(const CImageSize& size);
    CImageSize ComputeViewFitSize();
    void PlaceView(const CImageSize& size);
    CImageSize GetImagePanelRect(RECT* rc) override;
    void ZoomIn(POINT pt);
    void ZoomOut(POINT pt);
    void SetDisplayMode(int mode);
    void SwitchDisplayMode(int mode);
    void OnDisplayModeChosen(const std::string& name);
    void ShowDisplayModeButton(int mode);
    void UpdateDisplayModeButtons(int mode);

    // ---- Local video playback ------------------------------------------------
    void PlayLocalVideo(int reserved = 0);
    void PauseLocalVideo();
    void StopLocalVideo();
    int GetPlayState() const { return m_nPlayState; }
    std::int64_t GetPlayDuration() const { return m_llPlayDuration; }
    const std::string& GetPlayFile() const { return m_strPlayFile; }
    CYelkCammerGrabberImp* GetPlayer() const { return m_pPlayer; }
    int GetVideoSizeChoice() const { return m_nVideoSizeChoice; }

    // ---- Layout ------------------------------------------------------------
    void InitLayout();
    void LayoutSideMenu();
    void ApplyStartMode(bool videoMode);
    int IsCursorOverImagePanel();

    // ---- State the tests and other windows read ---------------------------
    ImageControlEx* GetImageView() const { return m_pImageCtrl; }
    CMyDuiListviewUI* GetFileList() const { return m_pFileList; }
    CFileListLoadThread& GetLoader() { return m_loadThread; }
    const std::vector<std::string>& GetFilePaths() const { return m_vecFilePaths; }
    CDlgAuxProcessPreview* GetProcessingPopup() const { return m_pProcessingPopup; }
    int GetDisplayMode() const { return m_nDisplayMode; }
    int GetToolMode() const { return m_nToolMode; }
    void SetToolMode(int mode) { m_nToolMode = mode; }
    int GetShownIndex() const { return m_nShownIndex; }
    int GetSelectedIndex() const { return m_sDelSel; }
    bool IsInitialized() const { return m_bInitialized != 0; }
    const std::deque<POINT>& GetFlyPoints() const { return m_flyPoints; }
    bool IsTrayIconAdded() const { return m_bTrayIconAdded != 0; }
    int m_bKeysBlocked = 0;

    // The keyboard hook of the user-interface thread.
    static LRESULT KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam);

protected:
    // Every click that the name dispatch did not end reaches the user menu.
    virtual void OnUserMenuItem(TNotifyUI& msg);
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    friend struct MainWindowTestAccess;

    // Set-up ("windowinit") and the controls it caches.
    void OnWindowInit();
    void FindFeatureControls();
    void CreateTaskWindow();
    void PrepareTrayRecord();
    void StartServer();
    CControlUI* Find(LPCTSTR name) const;
    void ShowControl(LPCTSTR name, bool show);
    void EnableControl(LPCTSTR name, bool enable);
    void SelectOption(LPCTSTR name, bool selected);
    bool IsShown(LPCTSTR name) const;
    bool IsSelected(LPCTSTR name) const;

    // Events.
    void OnGeneralClick(TNotifyUI& msg, bool& endEvent);
    bool OnFeatureClick(TNotifyUI& msg);
    void OnSelectChanged(TNotifyUI& msg);
    bool RequestExit();
    void OpenDisplayOptions(CControlUI* anchor);
    // Feature launches (MainWindowLaunch.cpp).
    int ShowFeatureNotOpen(const std::string& name);
    bool RunLaunchSteps(unsigned steps);
    int LaunchFeatureWindow(const FeatureLaunchRow& row);
    void CompleteFeatureWindow(const FeatureLaunchRow& row, const FeatureWindowResult& result);
    int LaunchRecognition(const RecognitionLaunchRow& row);
    void RefreshListThumbnails();
    void ResetViewToCurrent();
    void ReloadCurrentView(bool importCopyCounts);
    int OpenWebWindow(int mode);
    void RequestUserInformation();
    void RefreshAccountDisplay();
    void OnCheckDeviceLogin();
    void OnAddFile();
    void OnListItemSelect();
    // The list's buttons and row menu (MainWindowListEvents.cpp).
    bool OnListClick(const std::string& name, CControlUI* sender);
    // The row of a button inside the list's rows becomes the current one
    // first; false when it does not (its file cannot be shown).
    bool MakeButtonRowCurrent(CControlUI* button);
    void ScanFromRow(const std::string& name);
    void DeleteCurrentRow();
    void DeleteCheckedRows();
    void ApplyPendingDeletes();
    // The image tools' events (MainWindowToolEvents.cpp).
    bool OnToolClick(TNotifyUI& msg);
    void OnToolValueChanged(TNotifyUI& msg);
    void OnEditBoxFocus(TNotifyUI& msg, bool gotFocus);
    void EnterTool(const std::string& name);
    // The formula tool (MainWindowFormula.cpp).
    void EnterFormulaTool();
    void CancelFormulaTool();
    void RemoveFormulaRects();
    void ShowToolPane(LPCTSTR pane);
    void StepAdjustment(int& step, int delta, int order);
    void ChooseIntensity(int option);
    bool SaveViewToFile(const std::vector<int>& params);
    // The edits just saved into the current file made to its unconverted
    // page too (MainWindowSavedEdits.cpp).
    void KeepSavedEdits(const EditReplay& edits);
    void ForgetShownSavedEdits(bool withPartner);
    // The import copy back over the file, shown; false (said so) when it
    // cannot be.
    bool RestoreImportedPage(const ImageUnitCells& record);
    void StoreShownSize();
    void FinishToolSave();
    void ResetRotatePane();
    void UnselectGroup(LPCTSTR group);
    void ShowUnconvertedPage();
    void ToggleFoldPanel(CControlUI* button, bool normalImage);
    void SaveViewAs();
    // Tool and page-edge options (MainWindowEdgeOptions.cpp).
    bool OnToolOptionChanged(TNotifyUI& msg);
    bool IsEdgeLineChosen() const;
    void DeleteChosenLine();
    // Colour modes (MainWindowColorModes.cpp).
    struct ColorJob {
        int index = -1;
        std::string destination;
        int colorMode = ColorModeValue(ColorMode::Unchanged);
        int intensity = 0;
        bool ran = false, failed = false, resetView = false, reload = false, reloadSelf = false;
        bool showEmpty = false, selectLevel3 = false, hideLevels = false, thumbnail = false;
        int storedMode = -1;
        bool pending = false;  // what the job changes is still to be shown
    };
    void RunColorDialog(int processType);
    int ConvertColorTo(ColorMode target);
    std::string ExistingColorSource(const ImageUnitCells& record);
    bool ConversionSkipped(ColorMode target, const ImageUnitCells& record) const;
    void ApplyColorJob(int processType);
    void OpenCustomLink();
    void ShowTaskWindow();
    void OpenSettingsDialog();
    // The barcode window of the current picture (MainWindowBarcode.cpp).
    void OpenBarcodeWindow();
    void CloseBarcodeWindow();
    void OnBarcodesDecoded(WPARAM wParam);
    void ShowOcrPrompt();
    CDlgAuxProcessPreview* ShowWaitPopup(LPCTSTR panelName);
    void OnCaptureClick();
    bool CheckCameraConnected();
    void CreateScanWaitPopup();
    void CloseScanWaitPopup();
    void EndScanWithoutMerge();
    void HandBackScan(const std::vector<ImageUnitCells>& scanned);
    void CloseProcessingPopup();
    // Auxiliary processing's buttons (MainWindowAux.cpp); true when the
    // click was theirs.
    bool OnAuxClick(const std::string& name);
    void RunAuxPreview(int mode);
    void RunAuxSave(int mode);
    void OfferAuxSaveOnRowChange();
    void ReloadAuxThumbnails(int index, bool withOtherHalf);

    // Messages and timers.
    void OnFilesImported();
    void OnFileNodeReady(WPARAM wParam);
    void OnFileNodesDone();
    void OnFileDeleted(int index);
    void ReselectCurrentRow();
    void OnListRefreshTimer();
    void OnImportEndTimer();
    void OnSignOut();
    // Online features (MainWindowOnline.cpp).
    void OnForceLogin();
    void StartMessagePushCheck();
    void ShowSettingsRedDot();
    void OnMessagePush(LPARAM notice);
    void OnRefreshUserPanel();
    void OnUserPhotoReady(int ok);
    void SetUserButtonImage(const std::string& photoPath);
    void RefreshUserPanel();
    void OnPostAccountRequest();
    void OnStartFly(WPARAM wParam);
    void OnFlyTimer();
    void OnTaskComplete(WPARAM wParam);
    void FinishClose();
    void SetHook(bool on);
    void SuspendToolWhileCtrl();
    // Video playback events and messages (MainWindowVideo.cpp).
    bool OnVideoEvent(TNotifyUI& msg);
    void OnPlayProgress(VidrelRecord* record);
    RECT VideoArea() const;
    // A video row while it does not play: its length and its first frame
    // over the image area.
    void ShowVideoStill(const std::string& path);
    void PlaceVideoStill();
    void RebuildFilePaths();
    void SyncFileCount();

    // Controls (borrowed from the tree) and the two views.
    ImageControlEx* m_pImageCtrl = nullptr;
    ImageControlEx3* m_pEdgeCtrl = nullptr;
    CControlUI* m_pImagePanel = nullptr;
    CMyDuiListviewUI* m_pFileList = nullptr;
    CControlUI* m_pAuxPane = nullptr;
    CControlUI* m_pAuxPane2 = nullptr;
    CControlUI* m_pToolBarRow = nullptr;
    CControlUI* m_pToolBarRowTemp = nullptr;
    CControlUI* m_pToolTab = nullptr;
    CControlUI* m_pFrameSelectPane = nullptr;
    CControlUI* m_pCutPane = nullptr;
    CControlUI* m_pRotatePane = nullptr;
    CControlUI* m_pParameterPane = nullptr;
    CControlUI* m_pFormulaPane = nullptr;
    CControlUI* m_pScannerList = nullptr;
    CControlUI* m_pScannerListTip = nullptr;
    CControlUI* m_pContrastL = nullptr;
    CControlUI* m_pContrastR = nullptr;
    CControlUI* m_pSharpnessL = nullptr;
    CControlUI* m_pSharpnessR = nullptr;
    CControlUI* m_pBrightnessL = nullptr;
    CControlUI* m_pBrightnessR = nullptr;
    CControlUI* m_pContrastSlider = nullptr;
    CControlUI* m_pSharpnessSlider = nullptr;
    CControlUI* m_pBrightnessSlider = nullptr;
    CControlUI* m_pPlaySlider = nullptr;
    CControlUI* m_pPlayTime1 = nullptr;
    CControlUI* m_pPlayTime2 = nullptr;
    CControlUI* m_pVideoPreviewImage = nullptr;
    CControlUI* m_pLoginButton = nullptr;
    CControlUI* m_pUserInfoButton = nullptr;
    CControlUI* m_pExplainRect = nullptr;
    CControlUI* m_pExplainCut = nullptr;
    CControlUI* m_pTaskNone = nullptr;
    CControlUI* m_pTaskProcess = nullptr;
    CControlUI* m_pTaskComplete = nullptr;
    std::vector<CControlUI*> m_vecBatchControls;  // the twelve batch and export buttons
    std::vector<CControlUI*> m_vecBatchButtons;   // the ten enabled together
    std::vector<CControlUI*> m_vecToolButtons;
    std::vector<CControlUI*> m_vecVideoToolBar;
    std::vector<CControlUI*> m_vecToolPanes;
    std::vector<std::string> m_vecEdgeLineOptions;

    // Loader, popups, task window.
    CFileListLoadThread m_loadThread;
    CDlgAuxProcessPreview* m_pScanWaitPopup = nullptr;
    ScanPreviewWindow* m_pScanWindow = nullptr;
    CDlgAuxProcessPreview* m_pProcessingPopup = nullptr;
    CWindowWnd* m_pTaskWindow = nullptr;
    CWindowWnd* m_pWebWindow = nullptr;
    CSignUploadQueue m_vecReports;
    HWND m_hFlyWindow = nullptr;
    CBarcodeWnd* m_pBarcodeWnd = nullptr;
    int m_nBarcodeRequest = 0;

    // State.
    std::vector<std::string> m_vecFilePaths;
    std::atomic<int> m_nFileCount{-1};
    int m_sDelSel = -1;
    int m_nShownIndex = -1;
    // The picture shown after an import is decoded aside: the steps of that
    // show fit it once it is in instead of waiting for it.
    bool m_bShowingAside = false;
    int m_nListCountAtLoad = 0;
    int m_nToolMode = 0;
    int m_nColorMode = ColorModeValue(ColorMode::Color);
    int m_nDisplayMode = 2;
    int m_bMinimized = 1;
    int m_bMenuDragging = 0;
    int m_nDragStartX = 0;
    int m_nDragStartWidth = 0;
    int m_bInitialized = 0;
    std::uint8_t m_bListTextMode = 1;
    std::uint8_t m_bTrayIconAdded = 0;
    int m_nPlayState = 0;  // 0 stopped, 1 playing, 2 paused
    CYelkCammerGrabberImp* m_pPlayer = nullptr;
    std::string m_strPlayFile;
    std::string m_strToldDamaged;  // the damaged picture last told
    std::string m_strVideoStill;   // the shown video's first frame ("" none)
    SIZE m_szVideoStill{0, 0};
    std::int64_t m_llPlayDuration = 0;
    std::uint8_t m_nProgressTick = 1;
    int m_nVideoSizeChoice = 0;
    int m_nContrastStep = 0;
    int m_nSharpnessStep = 0;
    int m_nBrightnessStep = 0;
    int m_bDeleting = 0;
    int m_bSelecting = 0;
    int m_nShiftFirst = -1;
    int m_nShiftLast = -1;
    int m_nInsertCount = 0;
    int m_nIntensityLevel = 0;
    std::atomic<int> m_nAuxResult{0};
    int m_nCutOption = 0;
    std::string m_strRotatePrev;
    ColorJob m_colorJob;
    ConversionThread m_conversions;
    CControlUI* m_pCropRect = nullptr;
    CControlUI* m_pCropSizeLabel = nullptr;
    CControlUI* m_pCropBar = nullptr;
    CControlUI* m_pCropConfirm = nullptr;
    CControlUI* m_pCropCancel = nullptr;
    int m_nInsertAnchor = -1;
    std::string m_strCustomLink;
    std::deque<POINT> m_flyPoints;
    int m_nFlyStepWidth = 0;
    int m_nFlyStepHeight = 0;
    bool m_bCloseQueued = false;
    bool m_bClosed = false;
    std::shared_future<void> m_serverStart;  // the start of the image-processing server
    // The recognition request handed to the options dialog.
    std::string m_strOcrImagePath;
    std::vector<std::string> m_vecOcrItems;
    std::vector<int> m_vecOcrExportTypes;
    int m_nOcrDialogFlag = 0;  // the start of the image-processing server
};
