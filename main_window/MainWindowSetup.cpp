// Set-up of the main window on "windowinit": the two image controls, the
// cached controls, the capture settings, the folder check, the keyboard
// hook, the image-processing server and the first state of every control.
#include "batch/ImageServerLifecycle.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/startup/RecordingRecovery.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/MsgDialog.h"
#include "main_window/MainWindow.h"
#include "main_window/SetupRules.h"
#include "platform/base/FileChecks.h"
#include "platform/win/WinThreadpool.h"

// Brings the window from a built skin to a working state in one fixed sequence. Controls are
// looked up by name first, because the later steps work through the kept pointers; the capture
// settings go into globals, and the two image controls are placed in the picture panel. The folder
// check, the camera id and the server start come after that. StartServer only queues its work, so
// the set-up goes on while the server is still starting, and m_serverStart becomes ready when that
// attempt is over.
void MainWindow::OnWindowInit() {
    // 2-3. Feature controls; the page-edge control and the image view.
    FindFeatureControls();
    // Both controls are created here without a parent. They join the control tree further down,
    // and only if "imgpanel" exists and is a container.
    m_pEdgeCtrl = new ImageControlEx3(static_cast<IEdgeControlOwner*>(this));
    m_pImageCtrl = new ImageControlEx(this);

    // 4.
    m_pImagePanel = Find("imgpanel");
    // The cast gives null when "pic_list" is missing or of another type, so code that uses
    // m_pFileList has to test it first.
    m_pFileList = dynamic_cast<CMyDuiListviewUI*>(Find("pic_list"));
    m_pAuxPane = Find("ToolPane_AuxProcess");
    m_pAuxPane2 = Find("ToolPane_AuxProcess2");
    m_pToolBarRow = Find("ToolBar1row");
    m_pToolBarRowTemp = Find("ToolBar1rowTemp");

    // 5. Capture settings.
    g_nScanColorMode = ScanColorModeFromName(g_ConctrlIni.ReadIniString("ScanModel", "ScanModel_Name", "model_color"));
    // The quality is read as text and converted: "2" becomes 2, while text that does not begin
    // with a number becomes 0 without an error.
    g_nPicStorageQuality =
        std::atoi(g_ConctrlIni.ReadIniString("PicStorageQuality", "Set_System_PicStorageQuality", "2").c_str());
    g_bSmartCutPositive = static_cast<std::uint8_t>(
        g_ConctrlIni.ReadIniInt("PageSmartCutPositiveOrReverse", "Set_Page_Smart_Cut_PositiveOrReverse", 1));
    g_nFingerRemoval = g_ConctrlIni.ReadIniInt("ScanParam", "ScanParam_MulRemoveOrWearFinger", 1);
    g_bMultiTarget = g_ConctrlIni.ReadIniInt("ScanParam", "ScanParam_MultiTarget", 0);

    // 6-7.
    m_pToolTab = Find("ToolTab");
    m_pFrameSelectPane = Find("ToolPane_FrameSelect");
    m_pCutPane = Find("ToolPane_Cut");
    m_pRotatePane = Find("ToolPane_Rotate");
    m_pParameterPane = Find("ToolPane_Parameter");
    m_pFormulaPane = Find("ToolPane_Formula");
    m_pScannerList = Find("ScannerList");
    m_pScannerListTip = Find("ScannerListTip");
    m_pContrastL = Find("sliderContrastL");
    m_pContrastR = Find("sliderContrastR");
    m_pSharpnessL = Find("sliderAcutanceL");
    m_pSharpnessR = Find("sliderAcutanceR");
    m_pBrightnessL = Find("sliderBrightL");
    m_pBrightnessR = Find("sliderBrightR");
    m_pContrastSlider = Find("sliderContrast");
    m_pSharpnessSlider = Find("sliderAcutance");
    m_pBrightnessSlider = Find("sliderBright");
    m_pPlaySlider = Find("sliderPlay");
    // GetInterface returns null for a control that is no progress type, so the upper limit of 100
    // is set only where the control supports it.
    if (m_pPlaySlider)
        if (auto* slider = static_cast<CProgressUI*>(m_pPlaySlider->GetInterface("Progress"))) slider->SetMaxValue(100);
    m_pPlayTime1 = Find("labelPlayTime1");
    m_pPlayTime2 = Find("labelPlayTime2");
    m_pVideoPreviewImage = Find("VideoPreviewImageHor");
    m_pLoginButton = Find("btnLogin");
    m_pUserInfoButton = Find("btnUserInfo");
    ShowControls({m_pLoginButton, m_pUserInfoButton}, false);
    // Step 0 is the neutral position: ApplyImageAdjustment turns contrast step 0 into 100 and
    // sharpness step 0 into 0.
    m_nContrastStep = m_nSharpnessStep = m_nBrightnessStep = 0;

    // 8.
    if (CControlUI* version = Find("MainVersion")) version->SetText(VersionText().c_str());

    // 9-10.
    if (m_pFileList) m_pFileList->SetVisibleFolderBtn(true);
    if (auto* panel = m_pImagePanel ? static_cast<CContainerUI*>(m_pImagePanel->GetInterface("Container")) : nullptr) {
        // The order of the two Add calls matters. Children added later are painted over earlier
        // ones, so the edge control lies above the picture when it is shown.
        panel->Add(m_pImageCtrl);
        m_pImageCtrl->SetAttribute("float", "true");
        m_pImageCtrl->SetAttribute("pos", "0,0,0,0");
        m_pImageCtrl->SetVisible(true);
        panel->Add(m_pEdgeCtrl);
        m_pEdgeCtrl->SetAttribute("float", "true");
        m_pEdgeCtrl->SetAttribute("pos", "0,0,0,0");
        m_pEdgeCtrl->SetAttribute("bordersize", "1");
        m_pEdgeCtrl->SetAttribute("bordercolor", "#00000000");
        m_pEdgeCtrl->SetVisible(false);
        // The file list's shadow lies over the panel's right border.
        RECT edges{};
        // Only the right edge is ever set. Without the shadow control all four edges stay 0 and
        // the scroll bars get no inset.
        if (CControlUI* shadow = Find("FileListShadowVer")) edges.right = shadow->GetFixedWidth();
        m_pImageCtrl->AttachScrollBars(panel, edges);
    }

    // 11. The stored scan folder, when it still exists.
    if (g_strScanStoragePath.empty()) g_strScanStoragePath = WorkingFolders.m_strScanStorageDir;
    // The line above has filled an empty global from the working folders, so a fallback is passed
    // along even when the settings hold no path.
    g_strScanStoragePath = ChooseScanStoragePath(
        g_ConctrlIni.ReadIniString("InitStoredInformation", "StoredInfo_SavePath_ScanPath", ""), g_strScanStoragePath);

    // 12-13.
    m_pExplainRect = Find("ExplainLabel_rect");
    m_pExplainCut = Find("ExplainLabel_cut");
    InitLayout();
    CreateTaskWindow();

    // 14. Folder check.
    const std::string infoDir = CPublicData::GetInfoDir();
    // Both folders must exist. If either is missing, the user is told and the window is asked to
    // close with code 1, but this method does not return there, so the later steps still run.
    if (yp::base::IsDirectory(infoDir) && yp::base::IsDirectory(WorkingFolders.m_strTempDir)) {
        LOG_INFO("InfoPath = %s,TempPath = %s", infoDir.c_str(), WorkingFolders.m_strTempDir.c_str());
    } else {
        ShowMessageDialog(m_hWnd, "Windows系统路径不可用，请确认系统设置或联系售后！");
        Close(1);
    }

    // 15.
    if (!g_bStoragePathAvailable) ShowMessageDialog(m_hWnd, StorageUnavailableText(g_strLanguage));

    // 16.
    SetHook(true);
    if (g_nAllowNetwork) StartMessagePushCheck();

    // 19-21.
    ShowScannerListTip(true);
    EnableImageTools(false);
    // Emptied first so that a second run would not list the panes twice. Find's result is stored
    // untested, which is why ShowToolPane checks each entry for null.
    m_vecToolPanes.clear();
    for (LPCTSTR name : {"ToolPane_AuxProcess", "ToolPane_AuxProcess2", "ToolPane_FrameSelect", "ToolPane_Cut",
                         "ToolPane_Rotate", "ToolPane_Parameter", "ToolPane_Formula"})
        m_vecToolPanes.push_back(Find(name));
    m_vecEdgeLineOptions = {"optLineTopLeft",    "optLineTopRight",    "optLineleft",  "optLineright",
                            "optLineBottomLeft", "optLineBottomright", "optLinemiddle"};

    // 22.
    CPublicData::ApplyDeviceUiLimits("skin2.xml", m_PaintManager, g_vecDeviceUILimits);

    // 23.
    for (LPCTSTR name : {"SelectPICFile", "SelectVideoFile", "UserQuit", "UserLogin", "UserRegistration"})
        ShowControl(name, false);

    // 24. A camera sold under another model's id (installation data).
    const CameraIdAlias alias{InstallSetting("CameraAliasInstalledModel"), InstallSetting("CameraAliasConnectedModel"),
                              InstallSetting("CameraAliasId")};
    // g_strDevicePid is input and result at once: the id known so far goes in together with the
    // connected devices and the alias, and the returned id replaces it.
    g_strDevicePid =
        CorrectCameraId(CPublicData::FindConnectedDevices(g_vecDeviceParams), g_strModelCode, alias, g_strDevicePid);

    // 25. The server starts off the user-interface thread.
    StartServer();
    // The recordings the start recovered from a stopped program join the list.
    AddFilesToMainList(TakeRecoveredRecordings());

    // 26.
    for (LPCTSTR name : {"batch_BMP", "batch_PNG", "hor_batch_png", "hor_batch_bmp"}) ShowControl(name, false);
    UpdateFormulaButton();

    // 27-28.
    g_nPendingAccountAction = 0;
    m_bTrayIconAdded = 0;
    PrepareTrayRecord();
    SyncFileCount();
    // Set last, so that code testing the flag finds the pointers, settings and lists above filled
    // in. The server may still be starting at this point.
    m_bInitialized = 1;
}

// The start waits until the server takes connections; the close waits for
// this start, so that no server outlives the program.
void MainWindow::StartServer() {
    // The work item can outlive this call, so the promise is held by a shared pointer that the
    // lambda copies. The future is taken before queueing, which makes m_serverStart valid even if
    // the item runs at once.
    auto started = std::make_shared<std::promise<void>>();
    m_serverStart = started->get_future().share();
    if (!QueueWorkItem([started] {
            if (StartImageProcessServer(1))
                LOG_INFO("Pipe of [%s] Start Successful", "Imprell_PLIMB01.exe");
            else
                LOG_ERROR("Pipe of [%s] Start Failed", "Imprell_PLIMB01.exe");
            // Fulfilled after success and failure alike: a ready future means that the attempt has
            // ended, not that the server is running.
            started->set_value();
        })) {
        // Nothing was queued, so the lambda will never run. Without this line the promise would be
        // destroyed unfulfilled and the future would hold a broken_promise error instead of a
        // value.
        started->set_value();
    }
}
