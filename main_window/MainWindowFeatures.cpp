// The one door from the main window to the windows of the other features.
// Each feature fills its case when its window exists; until then the door
// says so and the caller sees a cancel.
#include "core/LogWriter.h"
#include "core/ui/MsgDialog.h"
#include "main_window/MainWindow.h"

int MainWindow::OpenFeatureWindow(const std::string& name) {
    LOG_INFO("Feature Window Not Open---Control = %s", name.c_str());
    ShowMessageDialog(m_hWnd, "此功能尚未开放。", "", MSG_ICON_INFO);
    return IDCANCEL;
}

// The display-options popup beside the tool-bar button.
void MainWindow::OpenDisplayOptions(CControlUI* anchor) {
    (void)anchor;
    OpenFeatureWindow("ToolbarDisplayOptions");
}
