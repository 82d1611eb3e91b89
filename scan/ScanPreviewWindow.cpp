// The scan window: set-up, layout, the dispatch of control events and
// messages, the focus popup, recording and the close protocol.
#include "scan/ScanPreviewWindow.h"

#include "canvas/MyDuiPreviewListUI.h"
#include "core/ColorMode.h"
#include "core/ConctrlIni.h"
#include "core/FileHelpers.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "core/ServiceRequest.h"
#include "core/ui/BrowserOpen.h"
#include "core/ui/DcDrawing.h"
#include "core/ui/FilePickers.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/SkinFrame.h"
#include "core/ui/WaitDialog.h"
#include "online/settings/SettingDialog.h"
#include "output/windows/NamingRuleWindow.h"
#include "platform/win/WinCameraKey.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinTime.h"
#include "scan/CaptureDeviceList.h"
#include "scan/CaptureNaming.h"
#include "scan/FocusChange.h"
#include "scan/PreviewCameraControl.h"
#include "scan/ScanList.h"
#include "scan/ScanWindowOwner.h"

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

// No control exists yet here: the pointers into the skin are filled by OnWindowInit, which Notify
// runs on DUI_MSGTYPE_WINDOWINIT. The save folder starts as the shared storage folder and may be
// replaced there.
ScanPreviewWindow::ScanPreviewWindow(ScanWindowOwner* owner)
    : m_pMainWindow(owner), m_session(owner), m_strSaveFolder(WorkingFolders.m_strScanStorageDir) {}

void ScanPreviewWindow::CloseAspectPopup() {
    // The handle can outlive its window, hence the IsWindow test. Only the handle is held, so
    // there is no object to delete.
    if (m_hAspectPopup && IsWindow(m_hAspectPopup)) DestroyWindow(m_hAspectPopup);
    m_hAspectPopup = nullptr;
}

ScanPreviewWindow::~ScanPreviewWindow() {
    // kDeviceMonitorTimer is set on the camera control's popup window, so it has to be killed with
    // that window's handle; KillTimer on m_hWnd would not reach it.
    if (m_pCameraControl)
        if (HWND popup = m_pCameraControl->GetPopupWindow()) KillTimer(popup, kDeviceMonitorTimer);
    RemoveAreaSelector();
    // Holds only for a window that goes before its set-up finished and while no file list was
    // built. The storage folder falls back to the current scan folder whether or not the removal
    // worked, since ec is not looked at.
    if (!m_bInitialized && !FolderHasJpegFiles(m_strSaveFolder) && !g_bFileListBuilt) {
        std::error_code ec;
        std::filesystem::remove(m_strSaveFolder, ec);  // only an empty folder goes
        WorkingFolders.m_strScanStorageDir = WorkingFolders.m_strCurrentScanDir;
    }
    CloseFocusPopup(10);
    CloseAspectPopup();
    delete m_pWaitDialog;
    m_pWaitDialog = nullptr;
}

CDuiString ScanPreviewWindow::GetSkinFolder() {
    // The parts are joined without a separator, so m_strProgramDir must end in a slash; the icon
    // path in StartRecordingClicked relies on that too.
    return WorkingFolders.m_strProgramDir + GetLanguageSkinFolder(g_strLanguage);
}

CControlUI* ScanPreviewWindow::CreateControl(LPCTSTR pstrClass) {
    // The first class name is matched in any letter case, the second exactly, so "animlayout" in a
    // skin would get null here.
    if (strcasecmp(pstrClass, "MyDuiPreviewListUI") == 0) return new CMyDuiPreviewListUI;
    if (std::string(pstrClass) == "AnimLayout") return new CAnimLayoutUI;
    return nullptr;
}

LRESULT ScanPreviewWindow::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The base call builds the controls from the skin, so it must come before the device limits,
    // which work on those controls.
    const LRESULT r = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    CPublicData::ApplyDeviceUiLimits("PreviewDialogHigh.xml", m_PaintManager, g_vecDeviceUILimits);
    return r;
}

CControlUI* ScanPreviewWindow::Find(LPCTSTR name) const { return m_PaintManager.FindControl(name); }

// This helper and the ones below do nothing when the skin lacks the name, and IsOptionSelected
// then answers false. One code path can so serve skins with different controls, but a misspelt
// name goes unnoticed.
void ScanPreviewWindow::ShowControl(LPCTSTR name, bool show) {
    if (CControlUI* c = Find(name)) c->SetVisible(show);
}

void ScanPreviewWindow::EnableControl(LPCTSTR name, bool enable) {
    if (CControlUI* c = Find(name)) c->SetEnabled(enable);
}

void ScanPreviewWindow::SelectOption(LPCTSTR name, bool selected) {
    if (CControlUI* c = Find(name))
        if (auto* o = static_cast<COptionUI*>(c->GetInterface("Option"))) o->Selected(selected, false);
}

bool ScanPreviewWindow::IsOptionSelected(LPCTSTR name) const {
    if (CControlUI* c = Find(name))
        if (auto* o = static_cast<COptionUI*>(c->GetInterface("Option"))) return o->IsSelected();
    return false;
}

// ---- Set-up -------------------------------------------------------------------

void ScanPreviewWindow::OnWindowInit() {
    // Each list is emptied before it is filled, so a repeated set-up does not double its entries.
    // Names the skin lacks are skipped, so an index in a list need not match the position in the
    // list of names.
    m_vecColorOptions.clear();
    for (ColorMode mode : kColorModes)
        if (CControlUI* c = Find(ScanColorModeOption(mode)))
            m_vecColorOptions.push_back(static_cast<COptionUI*>(c->GetInterface("Option")));
    m_vecModeBackgrounds.clear();
    for (LPCTSTR name : {"SinglePageBK", "MulPageBK", "SynthesisPageBK", "AreaScansPageBK"})
        if (CControlUI* c = Find(name)) m_vecModeBackgrounds.push_back(c);
    m_vecModeSettings.clear();
    for (LPCTSTR name : {"SinglePageSetting", "MulPageSetting", "SynthSetting"})
        if (CControlUI* c = Find(name)) m_vecModeSettings.push_back(c);
    m_vecBarcodeOptions.clear();
    for (LPCTSTR name : {"BtnBarcodeSelect", "BtnBarcodeSelectNameFile", "BtnBarcodeSelectScan"})
        if (CControlUI* c = Find(name))
            m_vecBarcodeOptions.push_back(static_cast<COptionUI*>(c->GetInterface("Option")));

    EnableCaptureButton(false);
    for (LPCTSTR name : {"Label_count_handle", "Label_count_scan"})
        if (CControlUI* c = Find(name)) c->SetText("0");
    CreatePreviewControl();
    FillCameraChoices();
    EnableControl("StartRecording", false);
    EnableControl("StopRecording", false);
    // Without a file list, both folders go back to the current scan folder, replacing what the
    // constructor took. The flag is then set, so a later window keeps the storage folder it finds
    // as long as the flag stands.
    if (!g_bFileListBuilt) {
        m_strSaveFolder = WorkingFolders.m_strCurrentScanDir;
        WorkingFolders.m_strScanStorageDir = WorkingFolders.m_strCurrentScanDir;
        g_bFileListBuilt = 1;
    }
    // Mode 0 leaves the folder choice open and any other mode locks it. Mode 1 also takes away the
    // recording controls here and the multi-page buttons further down.
    if (g_nLastScanMode != 0) EnableControl("setpath_btn", false);
    if (g_nLastScanMode == 1) {
        for (LPCTSTR name : {"StartRecording", "StopRecording", "4to3", "16to9", "labRecordingTime"})
            ShowControl(name, false);
        g_bMultiTarget = 0;
        m_strRescanFlag = "1";
    }
    LoadScanSettings();
    if (m_pCameraControl) m_pCameraControl->ClearAreaFlag();
    if (CControlUI* c = Find("preview_list")) {
        m_pPreviewList = static_cast<CMyDuiPreviewListUI*>(c->GetInterface("MyDuiPreviewList"));
        if (m_pPreviewList) {
            m_pPreviewList->SetListRect(m_pPreviewList->GetPos());
            // Mode 2 starts at the continuation number itself, the other modes one after it: with
            // g_llScanContinuation at 7 the list starts at 7 in mode 2 and at 8 otherwise.
            m_nStartNumber = g_nLastScanMode == 2 ? g_llScanContinuation : g_llScanContinuation + 1;
            m_pPreviewList->SetStartNumber(m_nStartNumber);
        }
    }
    FitOptionLabels();
    m_nBuzzerSwitch = g_ConctrlIni.ReadIniInt("ScanParam", "BuzzerSwitch", 0);
    SelectOption("BuzzerSwitch", m_nBuzzerSwitch != 0);
    // The timer belongs to the camera's popup window, not to this one, and repeats every 200 ms
    // until it is killed with the same handle and id.
    if (m_pCameraControl) SetTimer(m_pCameraControl->GetPopupWindow(), kDeviceMonitorTimer, 200, nullptr);
    ShowWaitDialog();
    CPublicData::ApplyDeviceUiLimits("PreviewDialogHigh.xml", m_PaintManager, g_vecDeviceUILimits);
    // Comes after the device limits, so nothing they apply can bring the multi-page buttons back
    // in mode 1.
    if (g_nLastScanMode == 1) {
        ShowControl("MulPage", false);
        ShowControl("horMulPage", false);
    }
    SelectOption("optA4", true);
    // The camera is told the size by a call of its own, so it does not depend on a selection
    // event; 1 is the value OnSelectChanged sends for A4.
    if (m_pCameraControl) m_pCameraControl->SetPaperSize(1);
    // Set last, because the destructor takes a false value as a set-up that never finished and may
    // then remove the save folder.
    m_bInitialized = true;
}

void ScanPreviewWindow::CreatePreviewControl() {
    CControlUI* c = Find("previewContainer");
    auto* container = c ? static_cast<CContainerUI*>(c->GetInterface("Container")) : nullptr;
    if (!container) {
        LOG_ERROR("previewContainer missing in %s", GetSkinFile().c_str());
        return;
    }
    // A repeated call takes the former control out before its pointer is overwritten, so the
    // container holds one preview at a time.
    if (m_pCameraControl) container->Remove(m_pCameraControl);
    m_pCameraControl = new PreviewCameraControl(m_pMainWindow, m_hWnd, 1);
    // The link back to this window is made before Add, so it already stands when the container
    // begins to use the control.
    m_pCameraControl->SetScanWindow(this);
    container->Add(m_pCameraControl);
    // 3264 by 2448 is 4:3 (3264 / 4 * 3 = 2448), which is why the preview gets the same aspect
    // below. Change the two together.
    g_nCaptureWidth = 3264;
    g_nCaptureHeight = 2448;
    SetPreviewAspect(4, 3);
}

void ScanPreviewWindow::SetPreviewAspect(int a, int b) {
    CControlUI* hor = Find("previewHor");
    CControlUI* ver = Find("previewVer");
    CControlUI* container = Find("previewContainer");
    if (!hor || !ver || !container) return;
    const int w = hor->GetWidth(), h = hor->GetHeight();
    // Tries the full width first and falls back to the full height. For 4:3 in 1600 by 900 the
    // height would be 3 * 400 = 1200, too much, so the result is 1200 by 900. The division comes
    // first and drops the remainder: at 16:9 a width of 1366 gives 9 * 85 = 765.
    int width = w, height = b * (w / a);
    if (h < height) {
        width = h * a / b;
        height = h;
    }
    ver->SetFixedWidth(width);
    container->SetFixedHeight(height);
}

void ScanPreviewWindow::FitOptionLabels() {
    const std::string face = g_strLanguage == "jpn" ? "MS Gothic" : "微软雅黑";
    // Label widths follow the text actually shown, which changes with the language, and the
    // constants added below leave room around it: a "PageModel" text measured at 60 gets 68. A
    // missing control measures 0.
    auto width = [&](LPCTSTR name) {
        CControlUI* c = Find(name);
        return c ? MeasureTextWidth(nullptr, c->GetDisplayText(), face, 13) : 0;
    };
    if (CControlUI* c = Find("ColorModel")) c->SetFixedWidth(width("ColorModel") + 2);
    if (CControlUI* c = Find("PageModel")) c->SetFixedWidth(width("PageModel") + 8);
    if (CControlUI* c = Find("GetPhotoOption")) c->SetFixedWidth(width("GetPhotoOption") + 26);
    const int buzzer = width("BuzzerSwitch") + 26;
    if (CControlUI* c = Find("BuzzerSwitch")) c->SetFixedWidth(buzzer);
}

LRESULT ScanPreviewWindow::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The window is kept full screen unless it is minimised. The IsFullScreen test stops a size
    // message caused by FullScreen itself from asking for it again.
    if (!IsIconic(m_hWnd) && !IsFullScreen()) FullScreen(true);
    CControlUI* container = Find("previewContainer");
    CControlUI* hor = Find("previewHor");
    CControlUI* ver = Find("previewVer");
    if (container && hor && ver) {
        RECT client{};
        GetClientRect(m_hWnd, &client);
        int w = hor->GetWidth();
        // The height left for the picture is the client height less the fixed heights of the two
        // bars; a bar the skin lacks takes nothing off.
        int free = client.bottom - client.top;
        for (LPCTSTR name : {"background", "tool_bar"})
            if (CControlUI* c = Find(name)) free -= c->GetFixedHeight();
        if (free < hor->GetHeight()) hor->SetFixedHeight(0);
        // Narrows the picture to 4:3 when the height is the limit: with 1600 wide and 900 free,
        // 1600 / 4 * 3 = 1200 does not fit, so the width becomes 900 * 4 / 3 = 1200.
        if (free < w / 4 * 3) w = free * 4 / 3;
        ver->SetFixedWidth(w);
        // In DuiLib a fixed height of 0 means no fixed height, so the container takes the room the
        // layout gives it and a value left by SetPreviewAspect is dropped.
        container->SetFixedHeight(0);
        container->NeedUpdate();
        if (CControlUI* bar = Find("tool_bar")) bar->NeedUpdate();
        // Posted rather than sent, so the camera's popup window reacts after this handler and the
        // base class have finished with the new size.
        if (m_pCameraControl) ::PostMessage(m_pCameraControl->GetPopupWindow(), WM_SIZE, wParam, lParam);
    }
    return WindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
}

LRESULT ScanPreviewWindow::OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (m_pPreviewList) {
        // The wheel step is a signed number in the high word. Without the cast to short, a step of
        // -120 would read as 65416 and the list would only page up.
        if (static_cast<short>(HIWORD(wParam)) < 0)
            m_pPreviewList->PageDown();
        else
            m_pPreviewList->PageUp();
    }
    return WindowImplBase::OnMouseWheel(uMsg, wParam, lParam, bHandled);
}

LRESULT ScanPreviewWindow::ResponseDefaultKeyEvent(WPARAM) { return 0; }  // Escape does not close

// The capture keys reach the window before its focused control, so Space
// never presses another button.
LRESULT ScanPreviewWindow::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg == WM_KEYDOWN && IsScanCaptureKey(wParam)) {
        bHandled = true;
        // Bit 30 is set when the key was already down, so holding Space takes one picture. The
        // repeats are still marked as handled and do not reach the focused control.
        if (!(lParam & (1 << 30))) OnCaptureKey();
        return 0;
    }
    return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
}

LRESULT ScanPreviewWindow::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    WindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
    return 0;
}

// ---- Messages -----------------------------------------------------------------

LRESULT ScanPreviewWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_MOVE:
            if (m_pCameraControl) ::PostMessage(m_pCameraControl->GetPopupWindow(), WM_MOVE, wParam, lParam);
            return 0;
        case WM_TIMER:
            if (wParam == kControlsBackTimer) {
                // A window timer repeats until it is killed; this makes it fire once.
                KillTimer(m_hWnd, kControlsBackTimer);
                // Not under the cover of a lost camera: its first frame gives them back.
                if (!GetWaitDialog() || !m_bCoverHoldsControls) EnableScanControls(true);
            } else if (wParam == kFocusPollTimer) {
                OnFocusPoll();
            }
            break;
        case WM_ENABLE_SCAN_BUTTONS:
            for (LPCTSTR name : {"SinglePage", "AreaScansPage", "SrcPage"}) EnableControl(name, true);
            return 0;
        case WM_TAKE_PICTURE:
            TakeStillPic();
            return 0;
        case WM_CAPTURE_NOT_KEPT:
            // The pointer is used directly and not through TakeMessageText, so the sender's text
            // must still be valid when this message is handled.
            TellCaptureNotKept(reinterpret_cast<const char*>(wParam));
            return 0;
        case WM_UPDATE_PREVIEWLIST:
            OnUpdatePreviewList(wParam, lParam);
            return 0;
        case WM_PREVIEW_THUMB_READY:
            if (m_pPreviewList) {
                // The list is a control without a window handle of its own, so the message is
                // wrapped in an event, with both parameters passed on unchanged.
                TEventUI event{};
                event.Type = UIEVENT_PREVIEW_THUMB_READY;
                event.wParam = wParam;
                event.lParam = lParam;
                m_pPreviewList->DoEvent(event);
            }
            return 0;
        case WM_IMAGE_PROCESS: {
            // The text is taken out before the camera control is tested, so it is collected even
            // when nobody uses it.
            const std::string name = TakeMessageText(lParam);
            if (m_pCameraControl) OnProcessResult(name);
            return 0;
        }
        case WM_ASPECT_CHOSEN:
            OnAspectChosen(wParam);
            // With the handle cleared, the next click on an aspect button opens a new chooser.
            m_hAspectPopup = nullptr;
            break;
        case WM_CLOSE_SCAN_WINDOW:
            Close(1);
            return 0;
        case WM_ADD_SCANNED_FILE: {
            // Here the text travels in wParam, as PostVideoHandBack posts it, while
            // WM_IMAGE_PROCESS carries it in lParam.
            const std::string name = TakeMessageText(static_cast<LPARAM>(wParam));
            AddScannedFile(name, lParam);
            return 0;
        }
        default:
            break;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void ScanPreviewWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
        OnSelectChanged(msg);
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
        OnChoiceSelected(msg);
    }
}

void ScanPreviewWindow::OnClick(TNotifyUI& msg) {
    // The names are tested in order and the first match ends the chain. SwitchScanStyle does its
    // work inside the condition and tells by its result whether the name was one of its own, so
    // its branch has nothing left to do.
    const std::string name = msg.pSender ? msg.pSender->GetName() : "";
    HWND popup = m_pCameraControl ? m_pCameraControl->GetPopupWindow() : m_hWnd;
    if (name == "SettingBtn") {
        // The settings dialog with the scanner pages only.
        if (m_pCameraControl) m_pCameraControl->FreezePreview(true);
        RunSettingDialog(nullptr, this);
        // The dialog can change the shared storage folder, so the window's own copy is read again
        // before the preview resumes.
        m_strSaveFolder = WorkingFolders.m_strScanStorageDir;
        if (m_pCameraControl) m_pCameraControl->FreezePreview(false);
    } else if (name == "NameSetting") {
        // The rule is shown and confirmed only: captures keep their date-and-time names.
        CNamingRuleWindow::Run(popup);
    } else if (name == "GetPhotoOption") {
        // DuiLib sends an option's click before it flips the tick, so the state read here is the
        // old one and its opposite is passed on.
        if (m_pCameraControl) m_pCameraControl->SetPageTurnCapture(IsOptionSelected("GetPhotoOption") ? 0 : 1);
    } else if (name == "HelpBtn") {
        OpenSupportPage(3);
    } else if (name == "btnTrainingIcon") {
        OpenSupportPage(2);
    } else if (name == "closebtn") {
        OnCloseButton();
    } else if (name == "GetPhoto") {
        OnCaptureButton();
    } else if (name == "StartRecording") {
        StartRecordingClicked();
    } else if (name == "StopRecording") {
        OnStopRecording();
        EnableCaptureButton(true);
        EnableScanControls(true);
    } else if (name == "setpath_btn") {
        HWND owner = m_pMainWindow ? m_pMainWindow->GetOwnerWindow() : nullptr;
        // Sent, so the owner has handled it before the folder dialog opens. The matching
        // WM_KEYHOOK_ON is posted whatever the user chose, so a cancelled dialog restores the hook
        // too.
        if (owner) ::SendMessage(owner, WM_KEYHOOK_OFF, 0, 0);
        std::string folder;
        const int chosen = SelectStorageFolder(folder, popup, 0);
        if (owner) ::PostMessage(owner, WM_KEYHOOK_ON, 0, 0);
        // Any result but 1 leaves the folder alone. The shared setting, the window's copy and the
        // open camera must change together, or pictures and later look-ups would use different
        // folders.
        if (chosen == 1) {
            WorkingFolders.m_strScanStorageDir = folder;
            m_strSaveFolder = folder;
            if (m_pCameraControl && m_pCameraControl->GetCamera())
                m_pCameraControl->GetCamera()->SetSaveFolder(folder.c_str());
        }
    } else if (name == "setlistmenu_btn") {
        OpenFolder(popup, WorkingFolders.m_strScanStorageDir);
    } else if (name == "ExpLabelOptionBtn") {
        if (m_pMainWindow) m_pMainWindow->ShowScanLabelOptionPopup(msg.pSender);
    } else if (ScanColorModeValue(name) >= 0) {
        SetColorMode(name);
    } else if (SwitchScanStyle(name)) {
    } else if (name == "SynthSetting" || name == "SinglePageSetting" || name == "MulPageSetting") {
        OpenScanModePopup(name);
    } else if (name == "TopArrow") {
        if (m_pPreviewList) m_pPreviewList->HomeUp();
    } else if (name == "BottomArrow") {
        if (m_pPreviewList) m_pPreviewList->EndDown();
    } else if (name == "LastPageArrow") {
        if (m_pPreviewList) m_pPreviewList->PageUp();
    } else if (name == "NextPageArrow") {
        if (m_pPreviewList) m_pPreviewList->PageDown();
    } else if (name == "BuzzerSwitch") {
        // The window keeps its own 0 or 1 instead of asking the option, and writes it at once;
        // OnWindowInit reads it back for the next window.
        m_nBuzzerSwitch = m_nBuzzerSwitch ? 0 : 1;
        g_ConctrlIni.WriteIniInt("ScanParam", "BuzzerSwitch", m_nBuzzerSwitch);
    } else if (name == "BtnAutoFocus") {
        OnAutoFocusButton();
    } else if (name == "4to3" || name == "16to9") {
        // The chooser answers with WM_ASPECT_CHOSEN and deletes itself.
        if (!m_hAspectPopup || !IsWindow(m_hAspectPopup)) {
            auto* frame = new CSkinFrame(m_hWnd, msg.pSender, "videoStyle.xml", kFrameAspect);
            m_hAspectPopup = frame->GetHWND();
        }
    }
}

void ScanPreviewWindow::OnSelectChanged(TNotifyUI& msg) {
    const std::string name = msg.pSender ? msg.pSender->GetName() : "";
    auto* option = msg.pSender ? static_cast<COptionUI*>(msg.pSender->GetInterface("Option")) : nullptr;
    const bool ticked = option && option->IsSelected();
    if (name == "BtnBarcodeSelect" || name == "BtnBarcodeSelectNameFile" || name == "BtnBarcodeSelectScan" ||
        name == "BtnBarcodeNameFile" || name == "BtnBarcode") {
        OnBarcodePanel(name, ticked);
    } else if (name == "optA3" || name == "optA4") {
        if (m_pCameraControl) m_pCameraControl->SetPaperSize(name == "optA3" ? 0 : 1);
    } else if (name == "RotateLeft" || name == "RotateRight") {
        OnRotation(name, ticked);
    }
}

// ---- Capture button, focus ----------------------------------------------------

void ScanPreviewWindow::OnCaptureButton() {
    if (!m_pCameraControl) return;
    if (m_pCameraControl->IsFocusFamily()) {
        // The state is refreshed first, since a value from an earlier poll could be out of date.
        // Only state 1 lets the capture through. WM_TAKE_PICTURE calls TakeStillPic directly and
        // does not pass this test.
        m_pCameraControl->RefreshFocusInfo();
        if (m_pCameraControl->GetFocusState() != 1) {
            g_LogWriter.Error("[%s]---[%d] Can Not Take Pic,Device Is Focusing,m_nStateAF = %d",
                              "ScanPreviewWindow::Notify", __LINE__, m_pCameraControl->GetFocusState());
            return;
        }
    }
    TakeStillPic();
}

bool IsScanCaptureKey(WPARAM key) { return key == VK_SPACE || key == VK_RETURN || key == VK_CAMERA; }

// As the capture button, while it can be pressed.
void ScanPreviewWindow::OnCaptureKey() {
    // The key follows the button's state, so whatever disables or hides the button, such as
    // set-up, blocks the key as well.
    CControlUI* button = Find("GetPhoto");
    if (button && button->IsVisible() && button->IsEnabled()) OnCaptureButton();
}

void ScanPreviewWindow::OnAutoFocusButton() {
    if (!m_pCameraControl) return;
    if (m_pCameraControl->IsFocusFamily()) {
        // The popup and its poll timer are started before the camera is told to focus, so the
        // cover is already up when focusing begins. Other cameras get a plain AutoFocus without a
        // popup.
        ShowFocusPopup();
        SetDeviceFocusMode(2, 0);
    } else {
        m_pCameraControl->AutoFocus();
    }
}

void ScanPreviewWindow::CloseFocusPopup(int pauseMs) {
    // With no popup this does nothing, so each closing route can call it. The ring is stopped
    // first, and WM_CLOSE is sent rather than posted so that the window has handled it before the
    // object is deleted. The pause blocks this thread.
    if (!m_pFocusPopup) return;
    m_pFocusPopup->StopRing();
    if (m_pFocusPopup->GetHWND()) m_pFocusPopup->SendMessage(WM_CLOSE);
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    delete m_pFocusPopup;
    m_pFocusPopup = nullptr;
}

void ScanPreviewWindow::ShowFocusPopup() {
    // Removes a popup still open from an earlier focus run, so there is one at a time and its
    // pointer is not lost.
    CloseFocusPopup(10);
    HWND parent = m_pCameraControl ? m_pCameraControl->GetPopupWindow() : m_hWnd;
    m_pFocusPopup = new CFocusChange("FocusChange.xml");
    m_pFocusPopup->Create(m_hWnd, "FocusChange", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
    // Over the middle of the live picture.
    RECT preview{}, self{};
    GetWindowRect(parent, &preview);
    GetWindowRect(m_pFocusPopup->GetHWND(), &self);
    const int w = self.right - self.left, h = self.bottom - self.top;
    // Centres by the sum of the edges: a preview from 100 to 900 and a popup 200 wide give (100 +
    // 900 - 200) / 2 = 400, so it covers 400 to 600. The size is measured after Create because
    // only then is there a window to ask.
    SetWindowPos(m_pFocusPopup->GetHWND(), HWND_TOPMOST, (preview.left + preview.right - w) / 2,
                 (preview.top + preview.bottom - h) / 2, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Using the same id again restarts the running timer instead of adding a second one.
    SetTimer(m_hWnd, kFocusPollTimer, 500, nullptr);
}

void ScanPreviewWindow::OnFocusPoll() {
    if (!m_pCameraControl || !m_pCameraControl->IsFocusFamily()) return;
    m_pCameraControl->RefreshFocusInfo();
    // Any state but 1 leaves the timer running, so the popup stays until a later poll finds the
    // focus settled.
    if (m_pCameraControl->GetFocusState() == 1) {
        KillTimer(m_hWnd, kFocusPollTimer);
        CloseFocusPopup(0);
    }
}

// ---- Recording ------------------------------------------------------------------

void ScanPreviewWindow::StartRecordingClicked() {
    if (!m_pCameraControl) return;
    SYSTEMTIME st{};
    GetLocalTime(&st);
    char name[64];
    // Every part is padded with zeros, so 7:08:09 ends the name with _07_08_09 and names sort by
    // time. The resolution is one second.
    std::snprintf(name, sizeof name, "VIDEO_%.04d_%.02d_%.02d_%.02d_%.02d_%.02d", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond);
    // Slashes at the end are cut before joining, so "/scans/" gives "/scans/VIDEO_..." and not a
    // double slash. A lone "/" is kept.
    std::string folder = WorkingFolders.m_strScanStorageDir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string file = folder + "/" + name + ".mp4";
    if (m_pCameraControl->StartRecording(file)) {
        for (LPCTSTR n : {"StartRecording", "4to3", "16to9"}) EnableControl(n, false);
        // The item enters the session as soon as recording starts, with the file's full path.
        // PostVideoHandBack finds a video by exactly this path, so the item, the pending name and
        // the recorder must be given the same string.
        ImageUnitCells item;
        item.nMediaKind = 1;
        item.strFilePath = file;
        item.strIconPath = WorkingFolders.m_strProgramDir + "skin/Video_Small_Icon.png";
        m_pCameraControl->SetPendingVideoName(file);
        m_session.AddRecording(item);
        EnableScanControls(false);
        return;
    }
    LOG_ERROR("StartRecording failed: %s", file.c_str());
    // Undoes what a started recording would have changed: the aspect buttons and the start button
    // come back and stop is off. StopRecording is called as well, in case the attempt got part of
    // the way.
    EnableControl("4to3", true);
    EnableControl("16to9", true);
    m_pCameraControl->StopRecording();
    EnableControl("StartRecording", true);
    EnableControl("StopRecording", false);
    // Same window, id and interval as in OnWindowInit: if the timer still runs it is merely
    // restarted, and if it was stopped, monitoring resumes.
    SetTimer(m_pCameraControl->GetPopupWindow(), kDeviceMonitorTimer, 200, nullptr);
    PostVideoHandBack();
}

void ScanPreviewWindow::PostVideoHandBack() {
    // Posts the last video's path back to this window as WM_ADD_SCANNED_FILE, but only if the
    // session holds a video item with that path. The loop stops at the first match, so one call
    // posts at most one message.
    if (m_strLastVideoPath.empty()) return;
    for (const ImageUnitCells& item : m_session.Items())
        if (item.nMediaKind != 0 && item.strFilePath == m_strLastVideoPath) {
            ::PostMessage(m_hWnd, WM_ADD_SCANNED_FILE, reinterpret_cast<WPARAM>(NewMessageText(m_strLastVideoPath)), 0);
            break;
        }
}

void ScanPreviewWindow::SetRecordingTime(const std::string& text) {
    if (CControlUI* c = Find("labRecordingTime")) c->SetText(text.c_str());
}

// ---- Closing ----------------------------------------------------------------------

// Busy also while a grab was taken and nothing has come back for it yet
// (the counters only move when the library answers).
bool ScanPreviewWindow::IsCaptureIdle() const {
    // Without a camera control there is nothing to ask, so the stored m_bIdleAtClose answers
    // instead.
    if (!m_pCameraControl) return m_bIdleAtClose;
    if (!m_pCameraControl->IsIdle()) return false;
    return m_session.AllPicturesFinal();
}

bool ScanPreviewWindow::RefuseBusyClose() {
    if (IsCaptureIdle()) return false;
    m_pCameraControl->FreezePreview(true);
    ShowMessageDialog(m_hWnd, m_pCameraControl->IsRecording() ? "录像中" : "处理中，请稍后！");
    if (m_pCameraControl) m_pCameraControl->FreezePreview(false);
    return true;
}

void ScanPreviewWindow::OnCloseButton() {
    // The busy test comes before anything is shut down, so a refused close leaves the camera and
    // the settings as they were.
    if (RefuseBusyClose()) return;
    if (m_pCameraControl) m_pCameraControl->CloseDevice();
    CloseWaitDialog();
    StoreScanSettings();
    // The selected area outlives the window only while area scanning is the chosen page; otherwise
    // the next window starts without one.
    if (!IsOptionSelected("AreaScansPage")) g_rcScanArea = ScanAreaRect{};
    // Leads to OnClose, which tests for a busy camera again and does the remaining clean-up.
    // WM_CLOSE_SCAN_WINDOW calls Close(1) directly and skips the steps above.
    Close(1);
}

LRESULT ScanPreviewWindow::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (RefuseBusyClose()) {
        // Marking the message as handled keeps it from the default handling, which would destroy
        // the window.
        bHandled = TRUE;
        return 0;
    }
    // Recording is stopped while the device is still open; CloseDevice follows below.
    if (m_pCameraControl) m_pCameraControl->StopRecording();
    CloseWaitDialog();
    CloseFocusPopup(0);
    CloseAspectPopup();
    // These two timers belong to this window, the monitor timer below to the camera's popup, so
    // each is killed with its own handle. The monitor stops before the device closes, so it does
    // not fire on a closed camera.
    KillTimer(m_hWnd, kFocusPollTimer);
    KillTimer(m_hWnd, kControlsBackTimer);
    if (m_pCameraControl && m_pCameraControl->GetPopupWindow()) {
        KillTimer(m_pCameraControl->GetPopupWindow(), kDeviceMonitorTimer);
        m_pCameraControl->CloseDevice();
    }
    // Left unhandled, so that the normal closing goes on and the window is destroyed.
    bHandled = FALSE;
    return WindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
}
