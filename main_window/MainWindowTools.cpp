// The image tools as a group: enabling them, the idle state without a
// picture, leaving a tool and the question about unsaved changes.
#include "canvas/MyDuiListviewUI.h"
#include "core/Globals.h"
#include "core/ui/MsgDialog.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"

namespace {

// Switches the image tools on and off as a group and takes the main window out of the tool in use.
// Leaving runs in a fixed order: PromptSaveChanges settles unsaved edits while the view still has
// its edit mode, then LeaveEditTool hides the crop controls and sets that mode to 0.
// ClearCurrentFile uses the same steps to reach the state without a picture, but does not ask
// about unsaved edits. The methods share m_nToolMode and the view's m_bModified.
const LPCTSTR kImageTools[] = {"t2_arrow",       "t4_lr",     "t4_ud",        "t4_121",         "t2_rect",
                               "t2_cut",         "t2_Rotate", "t2_Parameter", "t2_NoiseManual", "Toolbar_ColorMode",
                               "ParameterReset", "Printer",   "QuickOcr",     "t2_Formula",     "auxProcess",
                               "btnBarcode"};

}  // namespace

void MainWindow::EnableImageTools(bool enable) {
    for (LPCTSTR name : kImageTools) EnableControl(name, enable);
    // A disabled tool must not stay selected. Enabling leaves the selection as it is.
    if (!enable)
        for (LPCTSTR name : {"t2_arrow", "t2_rect", "t2_cut", "t2_Rotate", "t2_Parameter", "t2_NoiseManual"})
            SelectOption(name, false, SelectNotice::Notify);
    // The tool tab is hidden in both directions, so enabling does not open a pane by itself.
    ShowControls({m_pToolTab}, false);
}

void MainWindow::EnableAllTools() {
    EnableControl("auxProcess", true);
    EnableControls(m_vecBatchButtons, true);
    for (LPCTSTR name : {"pdf_quick", "pdf_double", "batch_txt", "batch_ocr", "batch_TIFF", "batch_PNG", "batch_BMP",
                         "AddFile", "QuickOcr", "btnBarcode", "ProcessMode"})
        EnableControl(name, true);
    EnableColorModeButtons(true);
    for (LPCTSTR name : {"t2_arrow", "t4_lr", "t4_ud", "t4_121", "t2_rect", "t2_cut", "t2_Rotate", "t2_Formula",
                         "t2_Parameter", "Toolbar_ColorMode", "ParameterReset", "Printer"})
        EnableControl(name, true);
    // Selected only after the loop above has enabled it.
    SelectOption("t2_arrow", true, SelectNotice::Notify);
    ShowDisplayModeButton(m_nDisplayMode);
    for (LPCTSTR name : kIntensityOptions) EnableControl(name, true);
}

void MainWindow::EnableColorModeButtons(bool enable) {
    EnableControl("pic_gray", enable);
    EnableControl("pic_color", enable);
}

// The list and its tip take turns: exactly one of the two is asked to show.
void MainWindow::ShowScannerListTip(bool show) {
    ShowControls({m_pScannerList}, !show);
    ShowControls({m_pScannerListTip}, show);
}

bool MainWindow::IsDomesticEdition() { return g_bInternationalEdition == 0; }

// Both controls are hidden first and shown again for the domestic edition, so a repeated call ends
// in the same state.
void MainWindow::UpdateFormulaButton() {
    ShowControl("t2_Formula", false);
    ShowControl("t2_Formula_padding", false);
    if (IsDomesticEdition()) {
        ShowControl("t2_Formula", true);
        ShowControl("t2_Formula_padding", true);
    }
}

void MainWindow::ClearCurrentFile() {
    if (m_pImageCtrl) {
        m_pImageCtrl->SetImageFile("");
        m_pImageCtrl->SetSourceFile("");
        m_pImageCtrl->RefreshView();
    }
    // -1 stands for no row; PromptSaveChanges tests for it before it reloads a thumbnail.
    m_sDelSel = -1;
    g_nCurrentIndex = -1;
    if (m_pFileList) m_pFileList->UnselectItem();
    FitImage(false);
    ShowControls({m_pToolBarRow}, false);
    ShowControls({m_pToolBarRowTemp}, true);
    EnableControl("auxProcess", false);
    ShowControl("SignUpload", false);
    if (m_pImageCtrl) m_pImageCtrl->SetVisible(false);
    LeaveEditTool();
    ShowControls({m_pToolTab}, false);
    // Comes after LeaveEditTool, so the deselect notifications it sends find m_nToolMode already
    // at 0.
    EnableImageTools(false);
    g_nListChangeStage = 0;
}

// The question comes first because LeaveEditTool resets the edit mode that PromptSaveChanges
// reads. With selectArrow false the selection stays with the caller.
void MainWindow::LeaveTool(bool selectArrow) {
    PromptSaveChanges();
    LeaveEditTool();
    ShowControls({m_pToolTab}, false);
    ::SetTimer(m_hWnd, kRefitTimer, 50, nullptr);
    if (selectArrow) {
        SelectOption("t2_arrow", true, SelectNotice::Notify);
        EnableColorModeButtons(true);
    }
}

void MainWindow::LeaveEditTool() {
    // The crop rectangle's visibility stands for the whole set; each of the others may be null.
    if (m_pCropRect && m_pCropRect->IsVisible())
        for (CControlUI* c :
             {static_cast<CControlUI*>(m_pCropRect), static_cast<CControlUI*>(m_pCropSizeLabel),
              static_cast<CControlUI*>(m_pCropConfirm), static_cast<CControlUI*>(m_pCropCancel), m_pCropBar})
            if (c) c->SetVisible(false);
    // Reset even when there is no view.
    m_nToolMode = 0;
    if (!m_pImageCtrl) return;
    m_pImageCtrl->SetEditMode(0);
    RemoveFormulaRects();
}

// Unsaved edits of the view are kept (saved into its file, resolution kept)
// or dropped. A frame selection's piece is dropped and a cut applied first.
void MainWindow::PromptSaveChanges() {
    if (!m_pImageCtrl || !m_pImageCtrl->m_bModified) return;
    // Read from the view, since the branches below depend on it: 1 is the frame selection, 2 the
    // cut.
    m_nToolMode = m_pImageCtrl->m_nEditMode;
    // A copy, so saving and reloading use the name from before the dialog.
    const std::string file = m_pImageCtrl->GetImageFile();
    // Only the answer 1 saves; any other result drops the edits.
    if (ShowMessageDialog(m_hWnd, "是否保存对当前文件的更改？", "", MSG_ICON_QUESTION, 1) == 1) {
        if (m_nToolMode == 1) m_pImageCtrl->ApplySelection();
        if (m_nToolMode == 2) CropView(m_nCutOption == 0 ? 1 : 0);
        // Taken after the selection or cut is applied and before the reload, and handed on only if
        // the save succeeds.
        const EditReplay edits = m_pImageCtrl->GetEditReplay();
        if (m_pImageCtrl->SaveEx(file)) KeepSavedEdits(edits);
        m_pImageCtrl->ReloadImageFile(file);
        FitImage(false);
        if (m_sDelSel >= 0 && m_pFileList) m_pFileList->LoadThumbnail(m_sDelSel, 1);
    } else {
        m_pImageCtrl->ReloadImageFile(file);
        // With the flag at 0 a further PromptSaveChanges returns at once, so the cancel click
        // below does not raise the question again.
        m_pImageCtrl->m_bModified = 0;
        // The tool's own cancel takes its frame away.
        const char* cancel = m_nToolMode == 1 ? "FrameSelectCancelBtn" : m_nToolMode == 2 ? "CutCancelBtn" : nullptr;
        if (CControlUI* button = cancel ? Find(cancel) : nullptr) m_PaintManager.SendNotify(button, DUI_MSGTYPE_CLICK);
    }
    // Tested again because the dialog and the cancel click run other handlers in between.
    if (!m_pImageCtrl) return;
    // The mode is 0 only when both options are selected, otherwise 1.
    m_pImageCtrl->SetAreaEraseMode(IsSelected("t2_NoiseManual") && IsSelected("OptCurve") ? 0 : 1);
    m_pImageCtrl->DeleteTempFile();
}

// Resets the chosen steps and their texts only; the picture itself is not recalculated here. A
// missing slider still gets its step reset.
void MainWindow::ResetAdjustments(bool contrast, bool sharpness, bool brightness) {
    if (contrast) {
        m_nContrastStep = 0;
        if (m_pContrastSlider) m_pContrastSlider->SetText("0");
    }
    if (sharpness) {
        m_nSharpnessStep = 0;
        if (m_pSharpnessSlider) m_pSharpnessSlider->SetText("0");
    }
    if (brightness) {
        m_nBrightnessStep = 0;
        if (m_pBrightnessSlider) m_pBrightnessSlider->SetText("0");
    }
}
