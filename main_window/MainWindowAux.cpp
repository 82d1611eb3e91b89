// Auxiliary processing: the page-edge control over the image panel for the
// shown capture (the outline of a book spread, the corners of a single
// page), its preview and save under the progress dialogs, the effect
// preview, and leaving it again.
#include "batch/AuxPreviewWindow.h"
#include "batch/BatchWindowLaunch.h"
#include "batch/DlgAuxProcessPreview.h"
#include "batch/DlgAuxProcessSave.h"
#include "batch/DlgChangeOneModal.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/ColorMode.h"
#include "core/FileListAccess.h"
#include "core/LogWriter.h"
#include "core/SavedEdits.h"
#include "core/ui/MsgDialog.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "platform/win/WinFiles.h"

namespace {

// Puts the page-edge control in place of the picture view and takes it away again. EnterAuxProcess
// checks the shown record, hands its files to m_pEdgeCtrl and locks the other tools;
// ExitAuxProcess reverses that. The scan style doubles as the mode throughout: 1 edits a spread's
// outline, 2 a page's corners. Preview and save run behind modal progress dialogs, and the step
// methods leave their outcome in m_nAuxResult, where 1 means success and is what RunAuxPreview and
// RunAuxSave read once the dialog has closed. The paper-mode switch at the end shares only the
// dialog pattern and the reselecting of the row.
constexpr const char* kNoPictureText = "您未选择需要处理的图片,请选择后重新操作。";
constexpr const char* kNoBaseText = "您当前的图片没有基础数据，不能进行辅助处理。";
constexpr const char* kPreviewFailedText = "未能生成预览，请调整后重试。";

// Disabled while the page-edge control is up, given back when it goes.
constexpr const char* kLockedControls[] = {"auxProcess",
                                           "pdf_quick",
                                           "pdf_double",
                                           "batch_txt",
                                           "batch_ocr",
                                           "batch_ocr_excel",
                                           "batch_EraseHandwritten",
                                           "batch_TIFF",
                                           "batch_PNG",
                                           "batch_BMP",
                                           "AddFile",
                                           "ProcessMode",
                                           "QuickOcr",
                                           "t2_arrow",
                                           "t4_lr",
                                           "t4_ud",
                                           "t4_121",
                                           "t2_rect",
                                           "t2_cut",
                                           "t2_Rotate",
                                           "t2_Formula",
                                           "t2_Parameter",
                                           "btnBarcode",
                                           "t2_NoiseManual",
                                           "Toolbar_ColorMode",
                                           "ParameterReset",
                                           "Printer"};

// The intensity level a save starts from, by colour mode; other modes keep theirs.
void ResetIntensityForSave(int index) {
    // A stored number that is no known colour mode falls back to Unchanged and so lands in the
    // default branch. By the tests, mode 5 with level 1 becomes level 3, while mode 1 with level 4
    // stays at 4.
    UpdateFileRecord(index, [](ImageUnitCells& r) {
        switch (ColorModeFromValue(r.nColorMode).value_or(ColorMode::Unchanged)) {
            case ColorMode::Shading:
                r.nIntensityLevel = 0;
                break;
            case ColorMode::Seal:
                r.nIntensityLevel = 2;
                break;
            case ColorMode::Threshold:
                r.nIntensityLevel = 3;
                break;
            default:
                break;
        }
    });
}

}  // namespace

bool MainWindow::IsAuxProcessActive() const {
    // The visible pane is the state itself; no separate flag exists, so showing or hiding either
    // pane by other means would change the answer.
    return (m_pAuxPane && m_pAuxPane->IsVisible()) || (m_pAuxPane2 && m_pAuxPane2->IsVisible());
}

void MainWindow::EnterAuxProcess() {
    // Catches both "nothing shown" (negative) and an index left beyond a shortened list. The
    // record copy further down relies on this check, as its result is not tested.
    if (m_nShownIndex < 0 || m_nShownIndex >= static_cast<int>(FileListSize())) {
        g_LogWriter.Error("[%s--%d]EnterAuxProcess Exception---m_sDelSel = %d", "MainWindow::EnterAuxProcess", __LINE__,
                          m_nShownIndex);
        return;
    }
    if (m_sDelSel < 0) {
        ShowMessageDialog(m_hWnd, kNoPictureText);
        return;
    }
    ImageUnitCells record;
    // The checks and file paths below work on this copy, taken once.
    CopyFileRecord(m_nShownIndex, &record);
    // Only captures of a book spread or of a single page can be done again.
    if (record.strBasePath.empty() || (record.nScanStyle != 1 && record.nScanStyle != 2) || !m_pEdgeCtrl) {
        ShowMessageDialog(m_hWnd, kNoBaseText);
        return;
    }
    // Leaving does not bring back the earlier display mode: ExitAuxProcess only shows the button
    // for whatever m_nDisplayMode holds then, which is 2 unless changed meanwhile.
    SetDisplayMode(2);
    const CImageSize panel = GetImagePanelRect(nullptr);
    m_pEdgeCtrl->SetViewSize(panel.Width(), panel.Height());
    const int mode = record.nScanStyle;
    if (mode == 1) {
        EnableControl("AucProcessPreViewBtn", true);
        EnableControl("AucProcessSaveBtn", true);
        UnselectGroup("bookclip");
    }
    ::SetTimer(m_hWnd, kRefitTimer, 50, nullptr);
    // The skin keeps the panes in the tool tab: it shows this one alone.
    ShowToolPane(mode == 1 ? "ToolPane_AuxProcess" : "ToolPane_AuxProcess2");
    // The pane lies inside the tool tab, so it stays unseen until the tab is shown too.
    ShowControls({m_pToolTab}, true);
    ShowControls({m_pImageCtrl}, false);
    m_pEdgeCtrl->SetVisible(true);
    if (mode == 1) m_pEdgeCtrl->SetPadding(RECT{100, 0, 0, 0});
    m_pEdgeCtrl->SetMode(mode);
    m_pEdgeCtrl->ResetEditState();
    m_pEdgeCtrl->SetFileIndex(m_nShownIndex);
    m_pEdgeCtrl->SetImageFile(record.strSourcePath);
    // The source is the picture being edited, the destination the file the row shows.
    // OfferAuxSaveOnRowChange later compares this destination with the row's path to tell whether
    // the edit still belongs to it.
    m_pEdgeCtrl->SetDestFile(record.strFilePath);
    if (mode == 1) {
        m_pEdgeCtrl->DrawEdgeOverlay();
    } else {
        m_pEdgeCtrl->InitCutPoints();
        m_pEdgeCtrl->DrawCutOverlay();
    }
    // Fits at once with the present layout; the 50 ms timer started above fits again after the
    // panes' change has been laid out.
    FitEdgeView();

    // Locking comes after every refusal above, so a refused picture leaves the tools as they were.
    EnableControls(m_vecBatchButtons, false);
    for (const char* name : kLockedControls) EnableControl(name, false);
    EnableControl("optBatchEdgeClipping", false);
    SelectOption("t2_arrow", false);
    EnableColorModeButtons(false);
    for (const char* name : kIntensityOptions) {
        EnableControl(name, false);
        SelectOption(name, false);
    }
}

void MainWindow::ExitAuxProcess() {
    // Done before the early return, so the control's own mode ends even when no pane is visible. A
    // second call therefore stops here without touching the views.
    if (m_pEdgeCtrl) m_pEdgeCtrl->ExitMode();
    if (!IsAuxProcessActive()) return;
    ShowControls({m_pAuxPane, m_pAuxPane2, m_pToolTab}, false);
    ShowControls({m_pImageCtrl}, true);
    ShowControls({m_pEdgeCtrl}, false);
    ::SetTimer(m_hWnd, kRefitTimer, 50, nullptr);
    ImageUnitCells record;
    // A missing record is only logged and m_nColorMode keeps its value; the controls below must be
    // given back in either case.
    if (m_sDelSel < 0 || !CopyFileRecord(m_sDelSel, &record))
        g_LogWriter.Error("[%s--%d]ExitAuxProcess Exception---m_sDelSel = %d", "MainWindow::ExitAuxProcess", __LINE__,
                          m_sDelSel);
    else
        m_nColorMode = record.nColorMode;
    EnableControls(m_vecBatchButtons, true);
    // No earlier state is remembered, so the listed controls come back enabled whatever they were
    // before entering.
    for (const char* name : kLockedControls) EnableControl(name, true);
    SelectOption("t2_arrow", true);
    ShowDisplayModeButton(m_nDisplayMode);
    for (const char* name : kIntensityOptions) EnableControl(name, true);
    EnableControl("optBatchEdgeClipping", true);
}

void MainWindow::EnableAuxActionButtons() {
    EnableControl("AucProcessPreViewBtn", true);
    EnableControl("AucProcessSaveBtn", true);
}

// ---- The four steps (progress dialogs' workers) ---------------------------------

int MainWindow::AuxPreviewEdge() {
    // The zero stands while the control works, so a reader during the step never takes the
    // previous run's 1 for this one's. Without a control the result stays 0, a failure.
    m_nAuxResult = 0;
    m_nAuxResult = m_pEdgeCtrl ? m_pEdgeCtrl->PreviewEdgeImage() : 0;
    return m_nAuxResult;
}

int MainWindow::AuxPreviewCut() {
    m_nAuxResult = 0;
    m_nAuxResult = m_pEdgeCtrl ? m_pEdgeCtrl->PreviewCutImage() : 0;
    return m_nAuxResult;
}

// A new base picture: the saved edits of the old one are gone with it (for
// a spread's half also those of its other half).
void MainWindow::ForgetShownSavedEdits(bool withPartner) {
    ImageUnitCells record;
    if (CopyFileRecord(m_nShownIndex, &record)) ForgetSavedEdits(record);
    int partner = -1;
    // The same record variable is refilled for the partner, which is why the shown page has to be
    // dealt with first.
    if (withPartner && FindPairedPage(m_nShownIndex, partner) && CopyFileRecord(partner, &record))
        ForgetSavedEdits(record);
}

int MainWindow::AuxSaveEdge() {
    // Runs before the save so that the save starts from the level of the colour mode.
    ResetIntensityForSave(m_nShownIndex);
    m_nAuxResult = 0;
    m_nAuxResult = m_pEdgeCtrl ? m_pEdgeCtrl->SaveEdgeImage() : 0;
    // Only result 1 means a new base picture; after another result the saved edits still belong to
    // the old one and are kept.
    if (m_nAuxResult == 1) ForgetShownSavedEdits(true);
    return m_nAuxResult;
}

int MainWindow::AuxSaveCut() {
    ResetIntensityForSave(m_nShownIndex);
    m_nAuxResult = 0;
    m_nAuxResult = m_pEdgeCtrl ? m_pEdgeCtrl->SaveCutImage() : 0;
    if (m_nAuxResult == 1) ForgetShownSavedEdits(false);
    return m_nAuxResult;
}

// ---- Buttons ------------------------------------------------------------------

bool MainWindow::OnAuxClick(const std::string& name) {
    if (name == "auxProcess") {
        // A tool still in use is left before the page-edge control takes over the panel.
        LeaveTool(false);
        EnterAuxProcess();
    } else if (name == "AucProcessPreViewBtn" || name == "AucProcessPreViewBtn2") {
        // The last character picks the mode: "AucProcessPreViewBtn2" ends in '2' and gives 2,
        // "AucProcessPreViewBtn" ends in 'n' and gives 1.
        RunAuxPreview(name.back() == '2' ? 2 : 1);
    } else if (name == "AucProcessSaveBtn" || name == "AucProcessSaveBtn2") {
        RunAuxSave(name.back() == '2' ? 2 : 1);
    } else if (name == "AucProcessCancelBtn" || name == "AucProcessCancelBtn2") {
        ExitAuxProcess();
    } else {
        // False tells the caller that the name belongs to none of these buttons.
        return false;
    }
    return true;
}

void MainWindow::RunAuxPreview(int mode) {
    // Cleared ahead of the dialog, so one that closes without running its step counts as failed.
    // The inner block destroys the progress dialog before a message or the effect preview opens.
    m_nAuxResult = 0;
    {
        CDlgAuxProcessPreview dialog("DlgChangeOneModal.xml", *this);
        const RECT rc = m_pImagePanel ? m_pImagePanel->GetPos() : RECT{};
        dialog.SetOwnerRect(rc.left, rc.top, rc.right, rc.bottom);
        dialog.SetProcessType(mode);
        OpenBatchWindow(dialog, m_hWnd, "辅助处理预览");
    }
    if (m_nAuxResult != 1 || !m_pEdgeCtrl) {
        ShowMessageDialog(m_hWnd, kPreviewFailedText);
        return;
    }
    CAuxPreviewWindow preview("AuxPreviewDialog.xml", m_hWnd);
    // The image is the one the preview step left in the control, so it can only be taken after the
    // result check.
    preview.SetImage(m_pEdgeCtrl->GetImage());
    OpenBatchWindow(preview, m_hWnd, "效果预览");
}

void MainWindow::RunAuxSave(int mode) {
    m_nAuxResult = 0;
    {
        CDlgAuxProcessSave dialog("DlgChangeOneModal.xml", this);
        const RECT rc = m_pImagePanel ? m_pImagePanel->GetPos() : RECT{};
        dialog.SetOwnerRect(rc.left, rc.top, rc.right, rc.bottom);
        dialog.SetProcessType(mode);
        OpenBatchWindow(dialog, m_hWnd, "保存辅助处理结果");
    }
    // No ExitAuxProcess call follows on success: as the tests show, a successful save step has
    // already left the mode by itself.
    if (m_nAuxResult != 1) {
        // Nothing was written; the editing goes on.
        ShowMessageDialog(m_hWnd, kSaveFailedText);
        return;
    }
    // Copied because the reselecting below may move m_nShownIndex, while the picture and
    // thumbnails must still be those of the saved row.
    const int index = m_nShownIndex;
    if (index >= 0 && index < static_cast<int>(m_vecFilePaths.size())) {
        if (m_pFileList && m_pFileList->GetCurSel() != index) SelectTreeNode(index, m_sDelSel);
        ResetAdjustments(true, true, true);
        if (m_pImageCtrl) {
            m_pImageCtrl->SetVisible(true);
            // The path is usually unchanged but its content is new, so the picture has to be set
            // again.
            m_pImageCtrl->SetImageFile(m_vecFilePaths[index]);
        }
        FitImage(false);
        if (g_nCurrentIndex >= 0) ReloadAuxThumbnails(index, mode == 1);
    }
    EnableColorModeButtons(true);
    for (const char* name :
         {"t2_rect", "t2_cut", "t2_Rotate", "t2_Parameter", "t2_NoiseManual", "Toolbar_ColorMode", "ParameterReset"})
        EnableControl(name, true);
}

void MainWindow::ReloadAuxThumbnails(int index, bool withOtherHalf) {
    if (!m_pFileList) return;
    m_pFileList->LoadThumbnail(index, 1);
    int other = -1;
    // A spread's save rewrites both halves, so the partner's thumbnail is as outdated as the row's
    // own.
    if (withOtherHalf && FindPairedPage(index, other)) m_pFileList->LoadThumbnail(other, 1);
}

// Another row chosen while the page-edge control is up: its unsaved
// correction is offered for saving first.
void MainWindow::OfferAuxSaveOnRowChange() {
    if (!IsAuxProcessActive()) return;
    // Read before anything is saved, because a save leaves the mode and hides the pane that tells
    // the two modes apart.
    const bool edgeMode = m_pAuxPane && m_pAuxPane->IsVisible();
    const int index = m_nShownIndex;
    // The path comparison guards against a list that has shifted: if the row at this index is now
    // another file, the question is not asked and nothing is saved under the wrong row.
    const bool unsaved = m_pEdgeCtrl && m_pEdgeCtrl->IsChanged() && index >= 0 &&
                         index < static_cast<int>(m_vecFilePaths.size()) &&
                         m_pEdgeCtrl->GetDestFile() == m_vecFilePaths[index];
    if (unsaved && ShowMessageDialog(m_hWnd, "是否保存对当前文件的更改？", "", MSG_ICON_QUESTION, 1) == 1) {
        const int saved = edgeMode ? m_pEdgeCtrl->SaveEdgeImage() : m_pEdgeCtrl->SaveCutImage();
        if (saved == 1) {
            ReloadAuxThumbnails(index, edgeMode);
            if (m_pImageCtrl) m_pImageCtrl->SetImageFile(m_vecFilePaths[index]);
        } else {
            ShowMessageDialog(m_hWnd, kSaveFailedText);
        }
    }
    // Reached after each outcome, also when saving was declined or failed, since the newly chosen
    // row needs the picture view back.
    ExitAuxProcess();
}

// ---- Paper mode (message 1331) ------------------------------------------------

void MainWindow::OnConfirmPaperMode(const std::string& option) {
    ImageUnitCells record;
    // Without a current row or a processed page on disk there is nothing to convert, and the
    // request ends without a message.
    if (g_nCurrentIndex < 0 || !CopyFileRecord(g_nCurrentIndex, &record) || !PathFileExists(record.strBasePath)) return;
    if (ShowMessageDialog(m_hWnd, "放弃当前更改并切换纸张处理方式？", "", MSG_ICON_QUESTION, 1) != 1) return;
    LOG_INFO("Paper mode [%s] chosen", option.c_str());
    if (m_pImageCtrl) {
        // Cleared together with the reload, so the flag does not outlive the edits that are being
        // dropped.
        m_pImageCtrl->m_bModified = 0;
        m_pImageCtrl->ReloadImageFile(m_pImageCtrl->GetImageFile());
    }
    LeaveEditTool();
    ::UpdateWindow(m_hWnd);
    ConvertPaperMode();
}

void MainWindow::ConvertPaperMode() {
    {
        CDlgChangeOneModal dialog("DlgChangeOneModal.xml", this);
        const RECT rc = m_pImagePanel ? m_pImagePanel->GetPos() : RECT{};
        dialog.SetOwnerRect(rc.left, rc.top, rc.right, rc.bottom);
        OpenBatchWindow(dialog, m_hWnd, "单页转换成册或单张");
    }
    // Selecting the current row again makes the window take up the record as the conversion left
    // it, before the adjustments are reset and the view is reloaded.
    SelectTreeNode(g_nCurrentIndex, g_nCurrentIndex);
    ResetAdjustments(true, true, true);
    if (m_pImageCtrl) m_pImageCtrl->ReloadViewImage();
    FitImage(false);
    if (m_sDelSel >= 0 && m_pFileList) m_pFileList->LoadThumbnail(m_sDelSel, 1);
}
