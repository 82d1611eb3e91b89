/*
 * Runs the settings dialog of the current scan style and writes each choice straight into the
 * global scan settings. On opening, OnWindowInit picks the layout and copies the globals into the
 * controls; after that Notify passes clicks to OnClick and changes of state to OnSelectChanged.
 * Choices that steer other controls are handled on the click, plain check boxes on the change.
 * Controls set from code are set silently, so that filling the dialog is not taken for user input.
 * As nothing waits for OK, closing the dialog either way keeps the changes.
 */
#include "scan/SynthesisWindow.h"

#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "core/ui/MsgDialog.h"
#include "platform/win/WinMessages.h"
#include "scan/PreviewCameraControl.h"
#include "scan/ScanPreviewWindow.h"

CSynthesisWindow::CSynthesisWindow(LPCTSTR skinFile, ScanPreviewWindow* owner)
    : CDuiWindowBase(skinFile), CControlsByName(m_pm), m_pOwner(owner) {}

// Null both when no control has this name and when the control is not an option, so callers need a
// single test.
COptionUI* CSynthesisWindow::Option(LPCTSTR name) {
    CControlUI* c = Find(name);
    return c ? static_cast<COptionUI*>(c->GetInterface("Option")) : nullptr;
}

LRESULT CSynthesisWindow::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = uMsg == WM_TIMER ? TRUE : FALSE;  // timers stop here
    return 0;
}

// The globals must hold their final values before this runs, since the controls are filled from
// them only here.
void CSynthesisWindow::OnWindowInit() {
    const struct {
        int style;
        LPCTSTR layout;
    } layouts[] = {{2, "SinglePageSetLayout"}, {1, "MulPageSetLayout"}, {4, "SynthPageSetLayout"}};
    // With a style outside the table, such as 3, hiding every layout that does not match would
    // leave the dialog empty, so visibility then stays as the skin has it.
    bool known = false;
    for (const auto& l : layouts) known = known || l.style == g_nScanStyle;
    if (known)
        for (const auto& l : layouts)
            if (CControlUI* c = Find(l.layout)) c->SetVisible(l.style == g_nScanStyle);
    if (g_nScanStyle == 2) {
        SelectOption("SingleCredentialsRounded", g_nCornerWhite != 0, SelectNotice::Silent);
        SelectOption("SingleMultiTarget", g_bMultiTarget != 0, SelectNotice::Silent);
        // Overrides the tick set just above and locks the box. Only the control changes;
        // g_bMultiTarget keeps its value.
        if (g_nLastScanMode == 1 || !m_nMultiTargetAllowed) {
            SelectOption("SingleMultiTarget", false, SelectNotice::Silent);
            EnableControl("SingleMultiTarget", false);
        }
        SelectOption("SingleAutoRotate", g_nRotateByOrientation != 0, SelectNotice::Silent);
        SelectOption("SinglePageEdgeOptimization", g_nRepairBlackEdge != 0, SelectNotice::Silent);
        SelectOption("SinglePageFilling", g_nPageFilling != 0, SelectNotice::Silent);
    } else if (g_nScanStyle == 1) {
        // One setting drives three controls: 0 unticks the main box and disables the pair, 1 picks
        // RemoveFinger, and any other value picks RemoveNoFinger, for which OnClick stores 3.
        const bool finger = g_nFingerRemoval != 0;
        SelectOption("MulRemoveFinger", finger, SelectNotice::Silent);
        EnableControl("RemoveFinger", finger);
        EnableControl("RemoveNoFinger", finger);
        if (finger) {
            SelectOption("RemoveFinger", g_nFingerRemoval == 1, SelectNotice::Silent);
            SelectOption("RemoveNoFinger", g_nFingerRemoval != 1, SelectNotice::Silent);
        }
        // Same scheme for the page split: 0 is off, 1 is the positive order and any other value,
        // stored as 2, the reverse.
        const bool split = g_bSmartCutPositive != 0;
        SelectOption("MulPageBreak", split, SelectNotice::Silent);
        EnableControl("MulPageSmartCutPositive1", split);
        EnableControl("MulPageSmartCutReverse1", split);
        if (split) {
            SelectOption("MulPageSmartCutPositive1", g_bSmartCutPositive == 1, SelectNotice::Silent);
            SelectOption("MulPageSmartCutReverse1", g_bSmartCutPositive != 1, SelectNotice::Silent);
        }
        SelectOption("MulPageEdgeOptimization", g_nRepairBlackEdge != 0, SelectNotice::Silent);
        SelectOption("MulPageFilling", g_nPageFilling != 0, SelectNotice::Silent);
    } else if (g_nScanStyle == 4) {
        SelectOption("SynCredentialsRounded", g_nCornerWhite != 0, SelectNotice::Silent);
        SelectOption("SynAutoRotate", g_nRotateByOrientation != 0, SelectNotice::Silent);
        SelectOption("PaperTypeA3", g_nSynthesisPaper == 1, SelectNotice::Silent);
        SelectOption("PaperTypeA4", g_nSynthesisPaper != 1, SelectNotice::Silent);
        // The orientation is shown by two pairs of options, ending in 1 and 3, which must always
        // agree; OnClick updates all four for the same reason.
        const bool landscape = g_nSynthesisOrientation == 1;
        SelectOption("SynOrienHor1", landscape, SelectNotice::Silent);
        SelectOption("SynOrienHor3", landscape, SelectNotice::Silent);
        SelectOption("SynOrienVer1", !landscape, SelectNotice::Silent);
        SelectOption("SynOrienVer3", !landscape, SelectNotice::Silent);
    }
    // Comes last, for every style, so that the settings above cannot undo the device's limits.
    CPublicData::ApplyDeviceUiLimits(m_strSkinFile, m_pm, g_vecDeviceUILimits);
}

void CSynthesisWindow::Notify(TNotifyUI& msg) {
    // A notice may have no sender; the name is then empty and matches no branch. For a control
    // that is not an option, such as a button, the selected state passed on is false.
    const std::string name = msg.pSender ? msg.pSender->GetName() : "";
    COptionUI* o = msg.pSender ? static_cast<COptionUI*>(msg.pSender->GetInterface("Option")) : nullptr;
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT)
        OnWindowInit();
    else if (msg.sType == DUI_MSGTYPE_CLICK)
        OnClick(name, o && o->IsSelected());
    else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED)
        OnSelectChanged(name, o && o->IsSelected());
}

// A click arrives before a check box changes: "selected" is the state before.
void CSynthesisWindow::OnClick(const std::string& name, bool selected) {
    if (name == "PaperTypeA4" || name == "PaperTypeA3") {
        g_nSynthesisPaper = name == "PaperTypeA3" ? 1 : 0;
        // Cleared on every paper click, even one that repeats the current choice; the orientation
        // branch does the same.
        g_bSynthesisSecondSide = 0;
        SelectOption("PaperTypeA3", g_nSynthesisPaper == 1, SelectNotice::Silent);
        SelectOption("PaperTypeA4", g_nSynthesisPaper == 0, SelectNotice::Silent);
    } else if (name == "SynOrienVer1" || name == "SynOrienVer3" || name == "SynOrienHor1" || name == "SynOrienHor3") {
        // A prefix test, so both members of a pair count: SynOrienHor3 gives 1, SynOrienVer1 gives
        // 0.
        g_nSynthesisOrientation = name.rfind("SynOrienHor", 0) == 0 ? 1 : 0;
        g_bSynthesisSecondSide = 0;
        const bool landscape = g_nSynthesisOrientation == 1;
        SelectOption("SynOrienHor1", landscape, SelectNotice::Silent);
        SelectOption("SynOrienHor3", landscape, SelectNotice::Silent);
        SelectOption("SynOrienVer1", !landscape, SelectNotice::Silent);
        SelectOption("SynOrienVer3", !landscape, SelectNotice::Silent);
    } else if (name == "closebtn") {
        // Differs from OK only in the code passed to Close; nothing is rolled back.
        Close(2);
    } else if (name == "SynsetOKbtn") {
        Close(1);  // every change has applied already; OK just ends the dialog
    } else if (name == "MulRemoveFinger") {
        // The state is the one before the click, so an unticked box is now being ticked: the
        // setting becomes 1, the pair is enabled and RemoveFinger is preselected. Unticking stores
        // 0 and clears both.
        g_nFingerRemoval = selected ? 0 : 1;
        EnableControl("RemoveFinger", !selected);
        EnableControl("RemoveNoFinger", !selected);
        SelectOption("RemoveFinger", !selected, SelectNotice::Silent);
        SelectOption("RemoveNoFinger", false, SelectNotice::Silent);
    } else if (name == "MulPageBreak") {
        EnableControl("MulPageSmartCutPositive1", !selected);
        EnableControl("MulPageSmartCutReverse1", !selected);
        if (selected) {
            g_bSmartCutPositive = 0;
        } else {
            COptionUI* positive = Option("MulPageSmartCutPositive1");
            COptionUI* reverse = Option("MulPageSmartCutReverse1");
            // Turning the split on needs one direction chosen. An earlier choice is kept; if there
            // is none, positive is ticked and the setting becomes 1.
            if (positive && reverse && !positive->IsSelected() && !reverse->IsSelected())
                positive->Selected(true, false);
            g_bSmartCutPositive = positive && positive->IsSelected() ? 1 : 2;
        }
    } else if (name == "SingleMultiTarget") {
        g_bMultiTarget = selected ? 0 : 1;
        // The running camera has to be told at once, as changing the global alone would not reach
        // it from here. Without an owner or camera control only the setting changes.
        if (m_pOwner && m_pOwner->GetCameraControl()) m_pOwner->GetCameraControl()->SetMultiTarget(g_bMultiTarget);
    } else if (name == "RemoveFinger") {
        g_nFingerRemoval = 1;
    } else if (name == "RemoveNoFinger") {
        g_nFingerRemoval = 3;
        // The setting is stored before the prompt, so it holds however the prompt is answered.
        // Ticking the prompt's check box clears g_bNoCotPrompt, and later clicks skip it.
        if (g_bNoCotPrompt) {
            bool checked = false;
            ShowMessageDialogEx(m_hWnd, "无指套去手指提示", "", "下次不再提示", checked);
            g_bNoCotPrompt = checked ? 0 : 1;
        }
    }
}

// Receives the state after the change, unlike OnClick, so ticked is stored as it is. For the two
// split directions only the option being ticked counts; the one losing its tick matches no branch
// and cannot overwrite the new value.
void CSynthesisWindow::OnSelectChanged(const std::string& name, bool ticked) {
    if (name == "SingleCredentialsRounded" || name == "SynCredentialsRounded")
        g_nCornerWhite = ticked;
    else if (name == "MulPageSmartCutPositive1" && ticked)
        g_bSmartCutPositive = 1;
    else if (name == "MulPageSmartCutReverse1" && ticked)
        g_bSmartCutPositive = 2;
    else if (name == "SingleAutoRotate" || name == "SynAutoRotate")
        g_nRotateByOrientation = ticked;
    else if (name == "SinglePageEdgeOptimization" || name == "MulPageEdgeOptimization")
        g_nRepairBlackEdge = ticked;
    else if (name == "SinglePageFilling" || name == "MulPageFilling")
        g_nPageFilling = ticked;
}
