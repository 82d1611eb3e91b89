// The formula tool: choosing it lays the rectangle selection over the
// picture, cancelling it takes the rectangles away again.
#include "canvas/ImageControlEx.h"
#include "canvas/MultipleRectControl.h"
#include "canvas/MyDuiListviewUI.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "online/OnlineGlobals.h"

namespace {

// Keeps one rectangle control over the picture while the formula tool is in use. Entering needs a
// current row, a picture and a network; only then are unsaved changes settled, the previous tool
// left and the control added, with the same mode number set on window and view.
constexpr int kFormulaToolMode = 15;
constexpr int kMaxFormulaRects = 9;

}  // namespace

void MainWindow::RemoveFormulaRects() {
    if (!m_pImageCtrl) return;
    if (CControlUI* rects = m_PaintManager.FindSubControlByName(m_pImageCtrl, "MultipleRectControl"))
        m_pImageCtrl->Remove(rects);
}

void MainWindow::EnterFormulaTool() {
    if (m_sDelSel < 0 || !m_pImageCtrl) return;
    if (!CheckNetworkConnectionStatus()) {
        PostMessage(WM_NETWORK_ERROR);
        m_pImageCtrl->RestoreViewImage();
        LeaveTool(true);
        if (m_pFileList) m_pFileList->SetFocus();
        return;
    }
    PromptSaveChanges();
    LeaveEditTool();
    SetDisplayMode(2);
    ShowDisplayModeButton(2);
    EnableColorModeButtons(false);
    ShowControls({m_pToolTab}, true);
    ShowToolPane("ToolPane_Formula");
    // Removal goes by name, so choosing the tool again replaces the old control instead of
    // stacking a second one.
    RemoveFormulaRects();
    auto* rects = new CMultipleRectControl;
    rects->SetName("MultipleRectControl");
    rects->SetMaxRectCount(kMaxFormulaRects);
    rects->SetAttribute("float", "true");
    m_pImageCtrl->Add(rects);
    ::SetTimer(m_hWnd, kRefitTimer, 50, nullptr);
    m_nToolMode = kFormulaToolMode;
    m_pImageCtrl->SetEditMode(kFormulaToolMode);
    g_nPendingAccountAction = 1;
}

void MainWindow::CancelFormulaTool() {
    RemoveFormulaRects();
    // Cleared before the tool is left, so a cancelled selection does not count as a change to the
    // picture.
    if (m_pImageCtrl) m_pImageCtrl->m_bModified = 0;
    LeaveTool(true);
    if (m_pFileList) m_pFileList->SetFocus();
}
