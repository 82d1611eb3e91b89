// Showing one entry of the list in the image panel, fitting the view to the
// panel for the display mode, the wheel zoom and the display-mode buttons.
#include "canvas/MyDuiListviewUI.h"
#include "core/ColorMode.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/startup/StartupWindows.h"
#include "main_window/AuxAvailability.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "main_window/ViewFitting.h"

namespace {

// The record's colour class from the channel count of its picture.
void StoreColorClass(ImageUnitCells& r, int channels) {
    // Three or four channels give class 2, one channel gives class 1, but a class already set is
    // kept: a record at 1 stays at 1 when its picture has three channels. Any other count, such as
    // the 0 of a picture that gave no channels, clears the class so that a later showing can set
    // it.
    if (channels == 3 || channels == 4) {
        if (r.nColorClass == 0) r.nColorClass = 2;
    } else if (channels == 1) {
        if (r.nColorClass == 0) r.nColorClass = 1;
    } else {
        r.nColorClass = 0;
    }
}

}  // namespace

// Picks a valid entry, then shows it as a picture or as a video and brings tools, list selection
// and index fields in line. With decodeAside the picture arrives later, and the steps that need
// its size or channels move into the callback.
void MainWindow::ShowImageAt(int index, int previous, bool decodeAside) {
    if (m_vecFilePaths.empty()) {
        if (m_pImageCtrl) m_pImageCtrl->SetVisible(false);
        ShowControls({m_pToolBarRow}, false);
        ShowControls({m_pToolBarRowTemp}, true);
        return;
    }
    // An index past the end (a negative one counts as past it) shows the last entry.
    if (static_cast<unsigned>(index) >= m_vecFilePaths.size()) index = static_cast<int>(m_vecFilePaths.size()) - 1;
    if (m_vecFilePaths.size() == 1) {
        index = 0;
        // With a single entry there is no other row whose selection would have to be taken back.
        previous = -1;
    }
    const std::string path = m_vecFilePaths[index];
    ImageUnitCells record;
    const bool listed = CopyFileRecord(index, &record);

    if (record.nMediaKind == 0) {
        if (!m_pFileList || m_pFileList->GetCount() == 0 || index < 0) {
            if (m_pImageCtrl) m_pImageCtrl->SetVisible(false);
            ShowControls({m_pToolBarRow}, false);
            ShowControls({m_pToolBarRowTemp}, true);
            return;
        }
        ShowControls({m_pVideoPreviewImage}, false);
        // Only listed records whose mode lies outside Unchanged to Auto get a colour class from
        // the decoded picture.
        const bool classify = listed && (record.nColorMode < ColorModeValue(ColorMode::Unchanged) ||
                                         record.nColorMode > ColorModeValue(ColorMode::Auto));
        int channels = 0;
        if (m_pImageCtrl) {
            m_pImageCtrl->SetVisible(true);
            if (decodeAside) {
                // What follows the picture waits for it: the record's colour class and the fit.
                m_pImageCtrl->BeginImageFile(path, [this, index, classify, path, file = record.strFilePath](int n) {
                    if (classify)
                        UpdateFileRecord(index, [&](ImageUnitCells& r) {
                            // The list may have changed while the picture was decoding, so the
                            // index could now mean another file. The class is stored only if the
                            // path still matches.
                            if (r.strFilePath == file) StoreColorClass(r, n);
                        });
                    // The fits further down can pass while the picture is pending, so the view
                    // gets its size here.
                    FitImage(false);
                    TellDamagedPicture(path);
                });
            } else {
                channels = m_pImageCtrl->SetImageFile(path);
            }
        }
        if (g_bStartInVideoMode) {
            m_pFileList->SelectItem(index, previous, 0, 0);
            ShowControl("ImageToolPanel", false);
            ShowControl("VideoToolBar", true);
            ShowControl("VideoToolPanel", false);
            // This start mode leaves early: the colour mode, the auxiliary buttons and
            // g_nCurrentIndex are not touched.
            m_nShownIndex = index;
            FitImage(false);
            return;
        }
        ShowControl("ImageToolPanel", true);
        ShowControl("VideoToolPanel", false);
        // Stage 0 enables the tools and selects the arrow for the first picture; the move to 2
        // keeps later pictures from resetting the user's tool.
        if (g_nListChangeStage == 0) {
            EnableImageTools(true);
            SelectOption("t2_arrow", true);
            g_nListChangeStage = 2;
        }
        SetDisplayMode(m_nDisplayMode);
        if (classify && !decodeAside)
            UpdateFileRecord(index, [channels](ImageUnitCells& r) { StoreColorClass(r, channels); });
        if (m_pImageCtrl) {
            m_pImageCtrl->SetSourceFile(record.strSourcePath);
            m_pImageCtrl->SaveUndoImage(record.nColorMode);
        }
        FitImage(false);
        m_pFileList->SelectItem(index, previous, 0, record.nScanStyle == 1 ? 0 : 1);
        if ((m_nToolMode == 1 || m_nToolMode == 2) && m_pImageCtrl) m_pImageCtrl->HideCropControls();
        if (listed) m_nColorMode = record.nColorMode;
        if (!decodeAside) TellDamagedPicture(path);
    } else {
        if (m_pImageCtrl) {
            // The view is emptied as well as hidden, so no earlier picture is left behind the
            // video's still.
            m_pImageCtrl->SetImageFile("");
            m_pImageCtrl->SetSourceFile("");
            m_pImageCtrl->SetVisible(false);
            m_pImageCtrl->RefreshView();
        }
        FitImage(false);
        ShowControl("ImageToolPanel", false);
        ShowControl("VideoToolBar", false);
        ShowControl("VideoToolPanel", true);
        if (m_pFileList) m_pFileList->SelectItem(index, previous, 0, 1);
        ShowControls({m_pVideoPreviewImage}, true);
        if (m_pPlayTime1) m_pPlayTime1->SetText("00:00:00");
        ShowVideoStill(record.strFilePath);
    }

    // The search for a paired page is handed over as a callable; only whether a partner exists
    // matters, its index is dropped.
    const bool aux = IsAuxProcessAvailable(record, [this, index] {
        int partner = -1;
        return FindPairedPage(index, partner);
    });
    EnableControl("auxProcess", aux);
    // Set only after the row was selected, and all three to the corrected index rather than the
    // one passed in.
    g_nCurrentIndex = index;
    m_sDelSel = index;
    m_nShownIndex = index;
    ShowControl("SignUpload", aux);
    if (m_pFileList) m_pFileList->SetFocus();
}

CImageSize MainWindow::GetImagePanelRect(RECT* rc) {
    // Without a panel the rectangle stays zero and the size is 0 by 0. The caller may pass null
    // when only the size is wanted.
    RECT panel{};
    if (m_pImagePanel) panel = m_pImagePanel->GetPos();
    if (rc) *rc = panel;
    return CImageSize(panel.right - panel.left, panel.bottom - panel.top);
}

CImageSize MainWindow::ComputeViewFitSize() {
    RECT panel;
    const CImageSize ps = GetImagePanelRect(&panel);
    if (!m_pImageCtrl) return CImageSize(0, 0);
    const CImageSize image = m_pImageCtrl->GetViewImageSize();
    // The leading colons select the free function of the same name; without them the call would
    // look for the member, which takes no arguments.
    return ::ComputeViewFitSize(ps.Width(), ps.Height(), image.Width(), image.Height(), m_pImageCtrl->m_nEditMode,
                                m_nDisplayMode);
}

void MainWindow::PlaceView(const CImageSize& size) {
    if (!m_pImageCtrl) return;
    RECT panel;
    GetImagePanelRect(&panel);
    m_pImageCtrl->SetPos(CenterInPanel(panel, size));
}

void MainWindow::FitImage(bool unsupportedText) {
    // This path only puts the text on the panel; nothing is fitted.
    if (unsupportedText) {
        if (m_pImagePanel) m_pImagePanel->SetText("导入图片不支持模式切换");
        return;
    }
    if (!m_pImageCtrl || m_pImageCtrl->GetImageFile().empty()) return;
    // A pending picture has no final size yet. While m_bShowingAside is set the fit is left to the
    // callback; otherwise decoding is finished first, so the fit uses the real size.
    if (m_pImageCtrl->IsImagePending()) {
        if (m_bShowingAside) return;
        m_pImageCtrl->FinishPendingImage();
    }
    PlaceView(ComputeViewFitSize());
    m_pImageCtrl->RefreshView();
}

CImageSize MainWindow::ComputeEdgeFitSize() {
    const CImageSize ps = GetImagePanelRect(nullptr);
    if (!m_pEdgeCtrl) return CImageSize(0, 0);
    const CImageSize image = m_pEdgeCtrl->GetViewImageSize();
    // The edge view follows the same display mode, but no edit mode enters its size.
    return ::ComputeEdgeFitSize(ps.Width(), ps.Height(), image.Width(), image.Height(), m_nDisplayMode);
}

void MainWindow::PlaceEdgeView(const CImageSize& size) {
    if (!m_pEdgeCtrl) return;
    RECT panel;
    GetImagePanelRect(&panel);
    m_pEdgeCtrl->SetPos(CenterInPanel(panel, size));
}

void MainWindow::FitEdgeView() {
    if (!m_pEdgeCtrl || m_pEdgeCtrl->GetImageFile().empty()) return;
    PlaceEdgeView(ComputeEdgeFitSize());
    m_pEdgeCtrl->RefreshView();
}

void MainWindow::ZoomIn(POINT pt) {
    if (m_pImageCtrl && !m_pImageCtrl->GetImageFile().empty()) m_pImageCtrl->ZoomAtPoint(1.1f, pt);
}

void MainWindow::ZoomOut(POINT pt) {
    if (m_pImageCtrl && !m_pImageCtrl->GetImageFile().empty()) m_pImageCtrl->ZoomAtPoint(0.9f, pt);
}

void MainWindow::SetDisplayMode(int mode) {
    // Stored before FitImage, which reads the mode from this field through ComputeViewFitSize.
    m_nDisplayMode = mode;
    UpdateDisplayModeButtons(mode);
    FitImage(false);
}

void MainWindow::SwitchDisplayMode(int mode) {
    // Unsaved changes are asked about first, while the edit tool that made them is still active.
    PromptSaveChanges();
    LeaveEditTool();
    ShowControls({m_pToolTab}, false);
    SetDisplayMode(mode);
    ::SetTimer(m_hWnd, kRefitTimer, 50, nullptr);
    SelectOption("t2_arrow", true);
    EnableColorModeButtons(true);
}

void MainWindow::OnDisplayModeChosen(const std::string& name) {
    const int mode = DisplayModeOfOption(name);
    // A name that is no display option ends here, before the user is asked about unsaved changes.
    if (mode < 0) return;
    SwitchDisplayMode(mode);
    // In video start mode SwitchDisplayMode updates only the video toolbar, so the button of the
    // image tools is set here.
    ShowDisplayModeButton(mode);
}

void MainWindow::ShowDisplayModeButton(int mode) {
    // Any other mode leaves the three buttons as they are; a valid one shows exactly one of them.
    if (mode < 0 || mode > 2) return;
    ShowControl("t4_lr", mode == DISPLAY_FIT_WIDTH);
    ShowControl("t4_ud", mode == DISPLAY_FIT_HEIGHT);
    ShowControl("t4_121", mode == DISPLAY_ONE_TO_ONE);
}

void MainWindow::UpdateDisplayModeButtons(int mode) {
    if (!g_bStartInVideoMode) {
        ShowDisplayModeButton(mode);
        return;
    }
    for (LPCTSTR name : {"VideoToolBar_Width", "VideoToolBar_Height", "VideoToolBar_121"}) EnableControl(name, true);
    // A mode other than 0, 1 or 2 gives null, and the loop below then deselects all three options.
    const LPCTSTR chosen = mode == 1   ? "VideoToolBar_Width"
                           : mode == 2 ? "VideoToolBar_Height"
                           : mode == 0 ? "VideoToolBar_121"
                                       : nullptr;
    for (LPCTSTR name : {"VideoToolBar_Width", "VideoToolBar_Height", "VideoToolBar_121"}) {
        CControlUI* c = Find(name);
        // The interface query yields null for a control that is no option, which is then passed
        // over. The false keeps Selected from raising its event, so marking a button doesn't count
        // as choosing it.
        if (auto* option = c ? static_cast<COptionUI*>(c->GetInterface("Option")) : nullptr)
            option->Selected(chosen && std::string(name) == chosen, false);
    }
}
