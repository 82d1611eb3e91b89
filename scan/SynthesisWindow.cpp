#include "scan/SynthesisWindow.h"

#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "core/ui/MsgDialog.h"
#include "platform/win/WinMessages.h"
#include "scan/PreviewCameraControl.h"
#include "scan/ScanPreviewWindow.h"

CSynthesisWindow::CSynthesisWindow(LPCTSTR skinFile, ScanPreviewWindow* owner)
    : CDuiWindowBase(skinFile), m_pOwner(owner) {}

COptionUI* CSynthesisWindow::Option(LPCTSTR name) {
    CControlUI* c = Find(name);
    return c ? static_cast<COptionUI*>(c->GetInterface("Option")) : nullptr;
}

void CSynthesisWindow::Select(LPCTSTR name, bool selected) {
    if (COptionUI* o = Option(name)) o->Selected(selected, false);
}

void CSynthesisWindow::Enable(LPCTSTR name, bool enable) {
    if (CControlUI* c = Find(name)) c->SetEnabled(enable);
}

LRESULT CSynthesisWindow::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = uMsg == WM_TIMER ? TRUE : FALSE;  // timers stop here
    return 0;
}

void CSynthesisWindow::OnWindowInit() {
    const struct {
        int style;
        LPCTSTR layout;
    } layouts[] = {{2, "SinglePageSetLayout"}, {1, "MulPageSetLayout"}, {4, "SynthPageSetLayout"}};
    bool known = false;
    for (const auto& l : layouts) known = known || l.style == g_nScanStyle;
    if (known)
        for (const auto& l : layouts)
            if (CControlUI* c = Find(l.layout)) c->SetVisible(l.style == g_nScanStyle);
    if (g_nScanStyle == 2) {
        Select("SingleCredentialsRounded", g_nCornerWhite != 0);
        Select("SingleMultiTarget", g_bMultiTarget != 0);
        if (g_nLastScanMode == 1 || !m_nMultiTargetAllowed) {
            Select("SingleMultiTarget", false);
            Enable("SingleMultiTarget", false);
        }
        Select("SingleAutoRotate", g_nRotateByOrientation != 0);
        Select("SinglePageEdgeOptimization", g_nRepairBlackEdge != 0);
        Select("SinglePageFilling", g_nPageFilling != 0);
    } else if (g_nScanStyle == 1) {
        const bool finger = g_nFingerRemoval != 0;
        Select("MulRemoveFinger", finger);
        Enable("RemoveFinger", finger);
        Enable("RemoveNoFinger", finger);
        if (finger) {
            Select("RemoveFinger", g_nFingerRemoval == 1);
            Select("RemoveNoFinger", g_nFingerRemoval != 1);
        }
        const bool split = g_bSmartCutPositive != 0;
        Select("MulPageBreak", split);
        Enable("MulPageSmartCutPositive1", split);
        Enable("MulPageSmartCutReverse1", split);
        if (split) {
            Select("MulPageSmartCutPositive1", g_bSmartCutPositive == 1);
            Select("MulPageSmartCutReverse1", g_bSmartCutPositive != 1);
        }
        Select("MulPageEdgeOptimization", g_nRepairBlackEdge != 0);
        Select("MulPageFilling", g_nPageFilling != 0);
    } else if (g_nScanStyle == 4) {
        Select("SynCredentialsRounded", g_nCornerWhite != 0);
        Select("SynAutoRotate", g_nRotateByOrientation != 0);
        Select("PaperTypeA3", g_nSynthesisPaper == 1);
        Select("PaperTypeA4", g_nSynthesisPaper != 1);
        const bool landscape = g_nSynthesisOrientation == 1;
        Select("SynOrienHor1", landscape);
        Select("SynOrienHor3", landscape);
        Select("SynOrienVer1", !landscape);
        Select("SynOrienVer3", !landscape);
    }
    CPublicData::ApplyDeviceUiLimits(m_strSkinFile, m_pm, g_vecDeviceUILimits);
}

void CSynthesisWindow::Notify(TNotifyUI& msg) {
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
        g_bSynthesisSecondSide = 0;
        Select("PaperTypeA3", g_nSynthesisPaper == 1);
        Select("PaperTypeA4", g_nSynthesisPaper == 0);
    } else if (name == "SynOrienVer1" || name == "SynOrienVer3" || name == "SynOrienHor1" || name == "SynOrienHor3") {
        g_nSynthesisOrientation = name.rfind("SynOrienHor", 0) == 0 ? 1 : 0;
        g_bSynthesisSecondSide = 0;
        const bool landscape = g_nSynthesisOrientation == 1;
        Select("SynOrienHor1", landscape);
        Select("SynOrienHor3", landscape);
        Select("SynOrienVer1", !landscape);
        Select("SynOrienVer3", !landscape);
    } else if (name == "closebtn") {
        Close(2);
    } else if (name == "SynsetOKbtn") {
        Close(1);  // every change has applied already; OK just ends the dialog
    } else if (name == "MulRemoveFinger") {
        g_nFingerRemoval = selected ? 0 : 1;
        Enable("RemoveFinger", !selected);
        Enable("RemoveNoFinger", !selected);
        Select("RemoveFinger", !selected);
        Select("RemoveNoFinger", false);
    } else if (name == "MulPageBreak") {
        Enable("MulPageSmartCutPositive1", !selected);
        Enable("MulPageSmartCutReverse1", !selected);
        if (selected) {
            g_bSmartCutPositive = 0;
        } else {
            COptionUI* positive = Option("MulPageSmartCutPositive1");
            COptionUI* reverse = Option("MulPageSmartCutReverse1");
            if (positive && reverse && !positive->IsSelected() && !reverse->IsSelected())
                positive->Selected(true, false);
            g_bSmartCutPositive = positive && positive->IsSelected() ? 1 : 2;
        }
    } else if (name == "SingleMultiTarget") {
        g_bMultiTarget = selected ? 0 : 1;
        if (m_pOwner && m_pOwner->GetCameraControl()) m_pOwner->GetCameraControl()->SetMultiTarget(g_bMultiTarget);
    } else if (name == "RemoveFinger") {
        g_nFingerRemoval = 1;
    } else if (name == "RemoveNoFinger") {
        g_nFingerRemoval = 3;
        if (g_bNoCotPrompt) {
            bool checked = false;
            ShowMessageDialogEx(m_hWnd, "无指套去手指提示", "", "下次不再提示", checked);
            g_bNoCotPrompt = checked ? 0 : 1;
        }
    }
}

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
