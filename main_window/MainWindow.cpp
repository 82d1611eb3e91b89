#include "main_window/MainWindow.h"

#include "batch/ImageServerLifecycle.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/TranslateText.h"
#include "platform/win/WinThreadpool.h"
#include "platform/win/WinTime.h"

MainWindow::MainWindow() = default;
MainWindow::~MainWindow() = default;

CDuiString MainWindow::GetSkinFolder() { return StartupSkinFolder(); }

std::string MainWindow::VersionText() {
    return TranslateText("\xE4\xB8\xBB\xE7\xA8\x8B\xE5\xBA\x8F\xE7\x89\x88\xE6\x9C\xAC\xEF\xBC\x9A") +
           g_strProductPrefix + g_strSoftVersion + "." + g_strBuildNo;
}

void MainWindow::InitWindow() {
    if (CControlUI* version = m_PaintManager.FindControl("MainVersion")) version->SetText(VersionText().c_str());
    // The image-processing server starts off the UI thread (its start waits until the server takes
    // connections).
    auto started = std::make_shared<std::promise<void>>();
    m_serverStart = started->get_future().share();
    if (!QueueWorkItem([started] {
            StartImageProcessServer(1);
            started->set_value();
        })) {
        started->set_value();
    }
}

void MainWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == "click" && msg.pSender && msg.pSender->GetName() == "closebtn") {
        BeginClose();
        return;
    }
    WindowImplBase::Notify(msg);
}

// Closing starts with the temp clean-up on the thread pool, which then
// posts WM_CLOSE; that WM_CLOSE runs the shut-down.
void MainWindow::BeginClose() {
    if (m_bCloseQueued) return;
    m_bCloseQueued = true;
    if (!QueueUserWorkItem(CPublicData::DeleteTmpFiles, m_hWnd, WT_EXECUTEDEFAULT)) FinishClose();
}

void MainWindow::FinishClose() {
    if (m_hOpenChild) {
        ::SendMessage(m_hOpenChild, WM_CLOSE, 0, 0);
        Sleep(100);
    }
    // A server still being started is stopped only once it runs, so that no
    // server outlives the program.
    if (m_serverStart.valid()) m_serverStart.wait_for(std::chrono::seconds(5));
    ReleaseImageAlgorithms();
    g_LogWriter.Info("[%s-Close_MainProgram-%d]PostQuitMessage", "MainWindow::HandleMessage", __LINE__);
    g_LogWriter.Close();
    PostQuitMessage(0);
}

LRESULT MainWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CLOSE) {
        if (!m_bCloseQueued) {
            BeginClose();
        } else {
            FinishClose();
        }
        return 0;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
