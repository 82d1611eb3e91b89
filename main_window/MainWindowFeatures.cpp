// The display-options popup beside the tool-bar buttons.
#include "core/ui/SkinFrame.h"
#include "main_window/MainWindow.h"

// The frame deletes itself; its choice comes back as WM_DISPLAY_LAYOUT_CHOSEN.
void MainWindow::OpenDisplayOptions(CControlUI* anchor) {
    new CSkinFrame(m_hWnd, anchor, "ToolbarDisplayOptions.xml", kFrameDisplayOptions);
}
