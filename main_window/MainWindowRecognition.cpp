// The recognition side of the main window: the background task window it
// keeps, the options dialog of a recognition launch and the job it builds.
#include "core/LogWriter.h"
#include "main_window/MainWindow.h"
#include "ocr/MainTask.h"
#include "ocr/MainTaskWindow.h"
#include "ocr/OcrPromptWindowBefore.h"
#include "output/windows/PdfListWindow.h"

namespace {

constexpr const char* kTaskWindowTitle = "后台任务";
constexpr const char* kOcrPromptTitle = "识别设置";  // the title the dialog draws

}  // namespace

// The indicators and the hidden task window, kept until the main window goes.
void MainWindow::CreateTaskWindow() {
    m_pTaskNone = Find("MainTaskNone");
    m_pTaskProcess = Find("MainTaskProcess");
    m_pTaskComplete = Find("MainTaskComplete");
    if (m_pTaskWindow) return;
    auto* window = new CMainTaskWindow("MainTaskDialog.xml", m_hWnd);
    window->Create(m_hWnd, kTaskWindowTitle, UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE);
    window->CenterWindow();
    window->ShowWindow(false);
    m_pTaskWindow = window;
}

// m_pTaskWindow is only ever made by CreateTaskWindow.
CMainTaskWindow* MainWindow::GetTaskWindow() const { return static_cast<CMainTaskWindow*>(m_pTaskWindow); }

void MainWindow::RequestOcr(const std::string& title, const std::vector<int>& exportTypes, int singleFile) {
    // The launch's own title names the request in the log.
    if (FileListSize() == 0) return;
    std::vector<std::string> checked;
    for (const CheckedFile& file : GetCheckedItems(false)) checked.push_back(file.path);
    if (m_sDelSel < 0 && checked.empty()) return;
    LOG_INFO("Recognition request: %s", title.c_str());
    m_strOcrImagePath = m_pImageCtrl ? m_pImageCtrl->GetImageFile() : std::string();
    m_vecOcrItems = std::move(checked);
    m_vecOcrExportTypes = exportTypes;
    m_nOcrDialogFlag = singleFile;
    g_nPendingAccountAction = 0;
    ShowOcrPrompt();
}

void MainWindow::ShowOcrPrompt() {
    if (m_pImageCtrl) m_pImageCtrl->HideCropControls();
    COcrPromptWindowBefore prompt("OcrPrompt.xml", this, m_nOcrDialogFlag);
    prompt.SetExportTypes(m_vecOcrExportTypes);
    prompt.SetSelectedFiles(m_vecOcrItems);
    prompt.Create(m_hWnd, kOcrPromptTitle, UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE);
    prompt.CenterWindow();
    prompt.SetCurrentImagePath(m_strOcrImagePath);
    prompt.ShowModal();
}

void MainWindow::StartOcrTask(int pageWidth, int pageHeight, int quick, int pageOrder) {
    if (FileListSize() == 0) return;
    if (m_pImageCtrl) m_pImageCtrl->HideCropControls();
    std::vector<std::string> checked;
    for (const CheckedFile& file : GetCheckedItems(false)) checked.push_back(file.path);
    if (m_sDelSel < 0 && checked.empty()) return;
    g_ocrJobSettings.nPageWidth = pageWidth;
    g_ocrJobSettings.nPageHeight = pageHeight;
    g_ocrJobSettings.vecFiles.clear();
    if (quick != 0) {
        const std::string current = m_pImageCtrl ? m_pImageCtrl->GetImageFile() : std::string();
        if (!current.empty()) g_ocrJobSettings.vecFiles.push_back(current);
        g_ocrJobSettings.nOrder = 0;
        g_ocrJobSettings.bQuickOcr = true;
    } else {
        g_ocrJobSettings.vecFiles = checked;
        g_ocrJobSettings.nOrder = 1;
        g_ocrJobSettings.bQuickOcr = false;
        // A page-order window closed without confirming keeps the list order.
        if (pageOrder != 0) OrderPagesForRecognition(m_hWnd, g_ocrJobSettings.vecFiles);
    }
    // A job without pages would only fail in the worker.
    if (g_ocrJobSettings.vecFiles.empty()) return;
    if (CMainTaskWindow* tasks = GetTaskWindow()) tasks->AddTask(g_ocrJobSettings);
}
