// The recognition requests of the main window.
#include "main_window/MainWindow.h"

void MainWindow::RequestOcr(const std::string& title, const std::vector<int>& exportTypes, int singleFile) {
    (void)title;
    (void)exportTypes;
    (void)singleFile;
    ShowFeatureNotOpen("OcrPrompt");
}
