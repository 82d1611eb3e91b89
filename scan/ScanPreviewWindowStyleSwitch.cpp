// The scan window's settings: loading and storing them, the style switch,
// colour modes, the barcode panel, paper size, rotation and the recording
// aspect.
#include "core/ConctrlIni.h"
#include "core/FileListAccess.h"
#include "core/ScanSettings.h"
#include "core/ui/TranslateText.h"
#include "platform/win/WinMessages.h"
#include "scan/PreviewCameraControl.h"
#include "scan/ScanList.h"
#include "scan/ScanPreviewWindow.h"
#include "scan/ScanWindowOwner.h"
#include "scan/SynthesisWindow.h"

// Keeps the chosen style and its settings the same in the globals, the controls, the camera
// control and the ini file. LoadScanSettings restores them, SwitchScanStyle moves between styles
// and StoreScanSettings writes them back. The style numbers used throughout are 1 MulPage, 2
// SinglePage, 3 SrcPage, 4 SynthesisPage and 5 AreaScansPage. TakeStillPic reads these globals at
// each capture, so a change here counts from the next picture. For style 4, g_bSynthesisSecondSide
// also tells which side comes next.
void ScanPreviewWindow::LoadScanSettings() {
    const std::string color = g_ConctrlIni.ReadIniString("ScanModel", "ScanModel_Name", "model_color");
    // A stored name that matches no option leaves both the options and g_nScanColorMode as they
    // were.
    for (COptionUI* o : m_vecColorOptions)
        if (o && o->GetName() == color) {
            o->Selected(true, false);
            g_nScanColorMode = ScanColorModeValue(color);
        }
    // All settings buttons go off first; the branch for the style below turns its own back on.
    for (CControlUI* c : m_vecModeSettings) c->SetEnabled(false);

    std::string style;
    // A rescan takes the style of the record being scanned again, not the stored one, and falls
    // back to 2 when the index is outside the list. The number is turned into a name so that both
    // sources go through the same branches.
    if (!m_strRescanFlag.empty()) {
        std::lock_guard lock(FileListLock());
        g_nScanStyle = g_nRescanIndex >= 0 && g_nRescanIndex < static_cast<int>(g_vecFileList.size())
                           ? g_vecFileList[static_cast<std::size_t>(g_nRescanIndex)].nScanStyle
                           : 2;
        style = ScanStyleName(g_nScanStyle);
    } else {
        style = g_ConctrlIni.ReadIniString("ScanStyle", "ScanStyle_Name", "style_singlePage");
    }
    if (style == "style_mulPage") {
        SelectOption("MulPage", true);
        SelectOption("MulPageBK", true);
        g_nScanStyle = 1;
        EnableControl("MulPageSetting", true);
        ShowControl("RotateLeft", false);
        ShowControl("RotateRight", false);
    } else if (style == "style_areaScansPage") {
        SelectOption("AreaScansPage", true);
        SelectOption("AreaScansPageBK", true);
        g_nScanStyle = 5;
    } else if (style == "style_srcPage") {
        SelectOption("SrcPage", true);
        for (CControlUI* c : m_vecModeSettings) c->SetEnabled(false);
        // SrcPage has no background option of its own, so those of the other styles are all
        // cleared. Backgrounds that are not options are passed over.
        for (CControlUI* c : m_vecModeBackgrounds)
            if (auto* o = static_cast<COptionUI*>(c->GetInterface("Option"))) o->Selected(false, false);
        g_nScanStyle = 3;
    } else if (style == "style_Synthesis") {
        SelectOption("SynthesisPage", true);
        SelectOption("SynthesisPageBK", true);
        g_nScanStyle = 4;
    } else {
        // Names not matched above also end here as style 2, but only the exact single page name
        // enables the settings button and passes on the multi-target choice.
        SelectOption("SinglePage", true);
        SelectOption("SinglePageBK", true);
        g_nScanStyle = 2;
        if (style == "style_singlePage") {
            EnableControl("SinglePageSetting", true);
            if (m_pCameraControl) m_pCameraControl->SetMultiTarget(g_bMultiTarget);
        }
    }
    g_bSmartCutPositive = static_cast<std::uint8_t>(
        g_ConctrlIni.ReadIniInt("PageSmartCutPositiveOrReverse", "Set_Page_Smart_Cut_PositiveOrReverse", 1));
    g_nFingerRemoval = g_ConctrlIni.ReadIniInt("ScanParam", "ScanParam_MulRemoveOrWearFinger", 1);
    g_nCornerWhite = g_ConctrlIni.ReadIniInt("ScanParam", "ScanParam_ConnerMode", 0);
    g_nRepairBlackEdge = g_ConctrlIni.ReadIniInt("ScanParam", "PageEdgeOptimization", 1);
    g_nRotateByOrientation = g_ConctrlIni.ReadIniInt("ScanParam", "ScanParam_RotateByOrientation", 0);
}

void ScanPreviewWindow::StoreScanSettings() {
    for (COptionUI* o : m_vecColorOptions)
        if (o && o->IsSelected()) g_ConctrlIni.WriteIniString("ScanModel", "ScanModel_Name", o->GetName());
    // These numbers must agree with SwitchScanStyle, and the names made from them with those
    // LoadScanSettings compares. If no option is selected, the stored style stays.
    const struct {
        LPCTSTR option;
        int style;
    } styles[] = {{"SinglePage", 2}, {"MulPage", 1}, {"AreaScansPage", 5}, {"SrcPage", 3}, {"SynthesisPage", 4}};
    for (const auto& s : styles)
        if (IsOptionSelected(s.option))
            g_ConctrlIni.WriteIniString("ScanStyle", "ScanStyle_Name", ScanStyleName(s.style));
    g_ConctrlIni.WriteIniInt("PageSmartCutPositiveOrReverse", "Set_Page_Smart_Cut_PositiveOrReverse",
                             g_bSmartCutPositive);
    g_ConctrlIni.WriteIniInt("ScanParam", "ScanParam_MulRemoveOrWearFinger", g_nFingerRemoval);
    g_ConctrlIni.WriteIniInt("ScanParam", "PageEdgeOptimization", g_nRepairBlackEdge);
    // The keys must be spelled exactly as LoadScanSettings reads them. A spelling changed on one
    // side only would bring back the default at the next loading.
    g_ConctrlIni.WriteIniInt("ScanParam", "ScanParam_ConnerMode", g_nCornerWhite);
    g_ConctrlIni.WriteIniInt("ScanParam", "ScanParam_MultiTarget", g_bMultiTarget);
    g_ConctrlIni.WriteIniInt("ScanParam", "ScanParam_RotateByOrientation", g_nRotateByOrientation);
}

// Returns false only for a sender that is no style control, so the caller can tell whether the
// click was dealt with. An option and its BK background mean the same style.
bool ScanPreviewWindow::SwitchScanStyle(const std::string& sender) {
    int style = 0;
    if (sender == "SinglePage" || sender == "SinglePageBK")
        style = 2;
    else if (sender == "MulPage" || sender == "MulPageBK")
        style = 1;
    else if (sender == "SynthesisPage" || sender == "SynthesisPageBK")
        style = 4;
    else if (sender == "AreaScansPage" || sender == "AreaScansPageBK")
        style = 5;
    else if (sender == "SrcPage")
        style = 3;
    if (style == 0) return false;
    // Choosing the current style again counts as handled but resets nothing, so a marked area or a
    // half-done synthesis survives.
    if (style == g_nScanStyle) return true;
    HWND popup = m_pCameraControl ? m_pCameraControl->GetPopupWindow() : nullptr;
    if (popup) ::PostMessage(popup, WM_RBUTTONUP, 0, 0);
    PreviewCameraControl* cam = m_pCameraControl;
    // Leaves at most one settings button enabled; null, as for styles 3 and 5, leaves them all
    // off.
    auto settingsOnly = [&](LPCTSTR enabled) {
        for (CControlUI* c : m_vecModeSettings) c->SetEnabled(false);
        if (enabled) EnableControl(enabled, true);
    };
    auto rotation = [&](bool show) {
        ShowControl("RotateLeft", show);
        ShowControl("RotateRight", show);
    };
    // Each case sets g_nScanStyle before it selects the style's options. Should selecting them
    // lead back into this method, the same-style test above ends that call at once.
    switch (style) {
        case 2:
            settingsOnly("SinglePageSetting");
            g_nScanStyle = 2;
            SelectOption("SinglePage", true);
            SelectOption("SinglePageBK", true);
            RemoveAreaSelector();
            // The area is reset together with its selector, so a rectangle marked earlier does not
            // stay behind in this style.
            g_rcScanArea = ScanAreaRect{};
            UpdateCountLabels();
            if (cam) cam->SetScanStyle(2);
            // Each case resets this flag, so leaving or entering a style drops a half-done
            // synthesis and the next one begins with the front side.
            g_bSynthesisSecondSide = 0;
            // Only style 2 passes on the user's choice. Styles 1, 4 and 5 give the camera control
            // 0 but leave g_bMultiTarget itself alone, so coming back here restores it.
            if (cam) cam->SetMultiTarget(g_bMultiTarget);
            rotation(true);
            break;
        case 1:
            SelectOption("RotateLeft", false);
            SelectOption("RotateRight", false);
            rotation(false);
            // The rotation buttons are hidden in this style, so a turn left from before could not
            // be undone by the user; it is set back to 0.
            if (cam && cam->GetRotation() != 0) cam->SetRotation(0);
            settingsOnly("MulPageSetting");
            g_nScanStyle = 1;
            SelectOption("MulPage", true);
            SelectOption("MulPageBK", true);
            RemoveAreaSelector();
            g_rcScanArea = ScanAreaRect{};
            UpdateCountLabels();
            if (cam) {
                cam->SetScanStyle(1);
                cam->SetMultiTarget(0);
            }
            g_bSynthesisSecondSide = 0;
            break;
        case 4:
            rotation(true);
            settingsOnly("SynthSetting");
            g_nScanStyle = 4;
            SelectOption("SynthesisPageBK", true);
            SelectOption("SynthesisPage", true);
            if (cam) cam->SetScanStyle(4);
            UpdateCountLabels();
            g_bSynthesisSecondSide = 0;
            if (cam) {
                cam->ShowPrompt(TranslateText("请放置正面，进行扫描").c_str());
                cam->SetMultiTarget(0);
            }
            break;
        case 5:
            rotation(true);
            g_nScanStyle = 5;
            SelectOption("AreaScansPage", true);
            SelectOption("AreaScansPageBK", true);
            settingsOnly(nullptr);
            if (cam) {
                cam->SetMultiTarget(0);
                cam->SetScanStyle(5);
            }
            UpdateCountLabels();
            g_bSynthesisSecondSide = 0;
            break;
        case 3:
            rotation(true);
            g_nScanStyle = 3;
            SelectOption("SrcPage", true);
            for (CControlUI* c : m_vecModeBackgrounds)
                if (auto* o = static_cast<COptionUI*>(c->GetInterface("Option"))) o->Selected(false, false);
            settingsOnly(nullptr);
            UpdateCountLabels();
            if (cam) cam->SetScanStyle(3);
            g_bSynthesisSecondSide = 0;
            break;
        default:
            break;
    }
    return true;
}

void ScanPreviewWindow::SetColorMode(const std::string& name) {
    const int mode = ScanColorModeValue(name);
    // A negative value means the name is no colour mode, and the current mode stays.
    if (mode >= 0) g_nScanColorMode = mode;
}

void ScanPreviewWindow::OpenScanModePopup(const std::string& sender) {
    // The pointer is set for as long as the dialog is open, so a second click during its modal
    // loop opens nothing.
    if (m_pSynthesisWindow) return;
    m_pSynthesisWindow = new CSynthesisWindow("SynthesisDialog.xml", this);
    // While barcode naming is shown, the dialog must not offer multi-target; OnBarcodePanel
    // likewise switches multi-target off when naming is chosen.
    if (CControlUI* c = Find("BtnBarcodeSelectNameFile"); c && c->IsVisible())
        m_pSynthesisWindow->SetMultiTargetAllowed(0);
    m_pSynthesisWindow->Create(m_hWnd, "合成格式选择",
                               WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
                               WS_EX_TOPMOST | WS_EX_WINDOWEDGE);
    m_pSynthesisWindow->CenterWindow();
    m_pSynthesisWindow->ShowModal();
    delete m_pSynthesisWindow;
    m_pSynthesisWindow = nullptr;
    // The dialog has closed by now and may have changed the choice, so it is passed on again, for
    // style 2 only.
    if (g_nScanStyle == 2 && m_pCameraControl) m_pCameraControl->SetMultiTarget(g_bMultiTarget);
    if (sender == "SynthSetting" && m_pCameraControl)
        m_pCameraControl->ShowPrompt(TranslateText("请放置正面，进行扫描").c_str());
    g_bSynthesisSecondSide = 0;
}

// Moves style 4 between its two sides. TakeStillPic calls it with false after each grab: from 0
// the flag becomes 1 and the colour options and folder button are disabled; from 1 it goes back to
// 0 and the settings button is enabled. With true the side stays as it is and only the disabling
// is done.
void ScanPreviewWindow::FreshSynInfo(bool flag) {
    if (g_nScanStyle != 4) return;
    if (g_bSynthesisSecondSide == 1 && !flag) {
        EnableControl("SynthSetting", true);
        g_bSynthesisSecondSide = 0;
        return;
    }
    if (!flag) g_bSynthesisSecondSide = 1;
    for (COptionUI* o : m_vecColorOptions)
        if (o) o->SetEnabled(false);
    EnableControl("setpath_btn", false);
}

void ScanPreviewWindow::OnBarcodePanel(const std::string& sender, bool ticked) {
    PreviewCameraControl* cam = m_pCameraControl;
    const bool panel =
        sender == "BtnBarcodeSelect" || sender == "BtnBarcodeSelectNameFile" || sender == "BtnBarcodeSelectScan";
    // Ticking a panel button only shows the two choices; reading barcodes starts when one of them
    // is ticked.
    if (panel && ticked) {
        for (LPCTSTR n : {"Pt2Right", "BtnBarcodeNameFile", "BtnBarcode"}) ShowControl(n, true);
    } else if (panel) {
        ShowControl("Pt2Right", false);
        for (LPCTSTR n : {"BtnBarcodeNameFile", "BtnBarcode"}) {
            SelectOption(n, false);
            ShowControl(n, false);
        }
        for (COptionUI* o : m_vecBarcodeOptions) o->SetVisible(false);
        // Shown after the loop that hides the options, so that the loop cannot hide it again.
        ShowControl("BtnBarcodeSelect", true);
        for (COptionUI* o : m_vecBarcodeOptions) o->Selected(false, false);
        if (cam) {
            cam->EnableBarcode(false);
            cam->CloseBarcodeWindow();
        }
    } else if (ticked) {
        const bool naming = sender == "BtnBarcodeNameFile";
        const std::string chosen = naming ? "BtnBarcodeSelectNameFile" : "BtnBarcodeSelectScan";
        // Just the chosen option stays selected and visible. Ticking BtnBarcodeNameFile selects
        // BtnBarcodeSelectNameFile, which is the option IsBarcodeNamingOn asks for at a capture.
        for (COptionUI* o : m_vecBarcodeOptions) {
            const bool mine = o->GetName() == chosen;
            o->Selected(mine, false);
            o->SetVisible(mine);
        }
        for (LPCTSTR n : {"Pt2Right", "BtnBarcodeNameFile", "BtnBarcode"}) ShowControl(n, false);
        if (naming && cam) cam->CloseBarcodeWindow();
        if (cam) cam->EnableBarcode(true);
        // Naming and multi-target exclude each other. The global is cleared too, not just the
        // camera control's setting, so returning to style 2 does not bring multi-target back.
        if (naming && g_bMultiTarget == 1) {
            g_bMultiTarget = 0;
            if (cam) cam->SetMultiTarget(0);
        }
        if (!naming && cam) cam->OpenBarcodeWindow();
    }
}

// The two buttons exclude each other: right gives 90, left gives 270, and unticking gives 0.
void ScanPreviewWindow::OnRotation(const std::string& sender, bool ticked) {
    const std::string other = sender == "RotateLeft" ? "RotateRight" : "RotateLeft";
    int angle = 0;
    if (ticked) {
        // Done before the angle is set below, so if clearing the other button reports a rotation
        // of 0, the final call still wins.
        if (IsOptionSelected(other.c_str())) SelectOption(other.c_str(), false);
        angle = sender == "RotateRight" ? 90 : 270;
    }
    if (m_pCameraControl) m_pCameraControl->SetRotation(angle);
}

// Choice 1 records at 1600 by 1200, choice 2 at 1920 by 1080; any other value changes nothing. The
// frame size is set even if the controls are missing.
void ScanPreviewWindow::OnAspectChosen(WPARAM choice) {
    CControlUI* four = Find("4to3");
    CControlUI* sixteen = Find("16to9");
    if (choice == 1) {
        g_nVideoFrameWidth = 1600;
        g_nVideoFrameHeight = 1200;
        // One of the two controls is visible at a time; they are swapped only when the wanted one
        // is hidden.
        if (four && !four->IsVisible()) {
            four->SetVisible(true);
            if (sixteen) sixteen->SetVisible(false);
        }
    } else if (choice == 2) {
        g_nVideoFrameWidth = 1920;
        g_nVideoFrameHeight = 1080;
        if (sixteen && !sixteen->IsVisible()) {
            if (four) four->SetVisible(false);
            sixteen->SetVisible(true);
        }
    }
}
