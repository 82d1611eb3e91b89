// The main window's online features: the login-required prompt, the notice
// check with the settings button's red dot, and the problem-report upload.
#include "main_window/MainWindow.h"
#include "online/ui/MsgDialogForceLogin.h"

void MainWindow::OnForceLogin() { ShowForceLoginPrompt(m_hWnd); }
