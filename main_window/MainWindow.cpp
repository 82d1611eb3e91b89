/*
 * Builds and tears down the main window and holds small helpers for its controls, skin folder and
 * tray icon. The constructor resets shared list state, publishes the window through g_pMainWindow
 * and starts the loader thread; the destructor releases the player and popups and withdraws that
 * pointer. FindFeatureControls gathers controls by name into groups that can be switched together.
 * The tray record is shared state: PrepareTrayRecord fills it once the window handle exists, and
 * ShowTrayBalloon then sends it with new text.
 */
#include "main_window/MainWindow.h"

#include "platform/grabber/YelkCammerGrabberImp.h"

#include "batch/DlgAuxProcessPreview.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/TranslateText.h"
#include "main_window/MainMessages.h"
#include "main_window/TrayBalloon.h"
#include "platform/win/WinSystem.h"
#include "scan/ScanPreviewWindow.h"

#include <cstring>

MainWindow* g_pMainWindow = nullptr;
int g_nListChangeStage = 0;
std::string g_strScanStoragePath;
int g_nPendingAccountAction = 0;

namespace {

NOTIFYICONDATA g_trayNotifyData;

}  // namespace

void EnableControls(const std::vector<CControlUI*>& controls, bool enable) {
    // Null entries are skipped, so a group may hold names the skin does not define.
    for (CControlUI* c : controls)
        if (c) c->SetEnabled(enable);
}

void ShowControls(const std::vector<CControlUI*>& controls, bool show) {
    for (CControlUI* c : controls)
        if (c) c->SetVisible(show);
}

MainWindow::MainWindow() : CControlsByName(m_PaintManager) {
    // Minus one stands for no current row; 0 would already mean the first file.
    g_nCurrentIndex = -1;
    g_bProcessDialogOpen = 0;
    g_bFileListBuilt = 0;
    // Set before the loader thread starts, so code on that thread can already find the window
    // through it.
    g_pMainWindow = this;
    CoInitialize(nullptr);
    m_loadThread.CreateThread();
}

MainWindow::~MainWindow() {
    CoUninitialize();
    CloseBarcodeWindow();
    if (m_pPlayer) m_pPlayer->Release();
    m_pPlayer = nullptr;
    delete m_pTaskWindow;
    m_pTaskWindow = nullptr;
    delete m_pProcessingPopup;
    m_pProcessingPopup = nullptr;
    delete m_pScanWaitPopup;
    m_pScanWaitPopup = nullptr;
    SetHook(false);
    // The comparison leaves the pointer alone when another MainWindow has since taken it over.
    if (g_pMainWindow == this) g_pMainWindow = nullptr;
}

std::string MainWindow::SkinFolderOf(const std::string& language) { return GetLanguageSkinFolder(language); }

CDuiString MainWindow::GetSkinFolder() { return CPublicData::GetProgramDir() + SkinFolderOf(g_strLanguage); }

std::string MainWindow::VersionText() {
    // With version 2.1 and build 345 the label ends in 2.1.345, straight after the prefix.
    return TranslateText("主程序版本：") + g_strProductPrefix + g_strSoftVersion + "." + g_strBuildNo;
}

CControlUI* MainWindow::CreateControl(LPCTSTR pstrClass) {
    // The match ignores case; for other class names the null result says that no control was made
    // here.
    if (pstrClass && strcasecmp(pstrClass, "MyDuiListviewUI") == 0) return new CMyDuiListviewUI;
    return nullptr;
}

void MainWindow::OnFinalMessage(HWND hWnd) { WindowImplBase::OnFinalMessage(hWnd); }

LRESULT MainWindow::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const LRESULT result = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    // The base call loads the skin and must come first; without a root there are no controls to
    // apply the start mode to.
    if (m_PaintManager.GetRoot()) ApplyStartMode(g_bStartInVideoMode != 0);
    return result;
}

// The scan window, while it is open, is asked to close first; the main
// window's own shut-down runs on the WM_CLOSE of the close sequence.
LRESULT MainWindow::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // SendMessage returns only after the scan window has processed its WM_CLOSE, so that request
    // is dealt with before this handler ends.
    if (m_pScanWindow && IsWindow(m_pScanWindow->GetHWND())) ::SendMessage(m_pScanWindow->GetHWND(), WM_CLOSE, 0, 0);
    bHandled = FALSE;
    return 0;
}

CControlUI* MainWindow::Find(LPCTSTR name) const { return m_PaintManager.FindControl(name); }

void MainWindow::DisableCloseButton() {
    EnableControl("closebtn", false);
    m_PaintManager.NeedUpdate();
}

void MainWindow::EnableCloseButton() {
    EnableControl("closebtn", true);
    m_PaintManager.NeedUpdate();
}

void MainWindow::FindFeatureControls() {
    // Each group is emptied before it is filled, so a repeated call replaces the pointers instead
    // of doubling them. Names that are not found go in as null.
    m_vecBatchControls.clear();
    for (LPCTSTR name :
         {"batch_ocr", "batch_ocr_excel", "pdf_quick", "batch_modal", "batch_flip", "batch_procut", "batch_delete",
          "batch_standard", "batch_FillHole", "batch_rename", "batch_HueContrast", "batch_Print"})
        m_vecBatchControls.push_back(Find(name));
    // Overlaps the group above: it leaves out the two recognition buttons and pdf_quick, and adds
    // batch_watermark.
    m_vecBatchButtons.clear();
    for (LPCTSTR name : {"batch_modal", "batch_flip", "batch_procut", "batch_delete", "batch_standard",
                         "batch_FillHole", "batch_rename", "batch_HueContrast", "batch_Print", "batch_watermark"})
        m_vecBatchButtons.push_back(Find(name));
    m_vecToolButtons.clear();
    for (LPCTSTR name :
         {"t4_lr", "t4_ud", "t4_121", "t2_rect", "t2_cut", "t2_Rotate", "t2_Parameter", "Toolbar_ColorMode",
          "ParameterReset", "Printer", "QuickOcr", "auxProcess", "btnBarcode", "SignUpload", "t2_Formula"})
        m_vecToolButtons.push_back(Find(name));
    m_vecVideoToolBar.clear();
    for (LPCTSTR name : {"VideoToolBar_Width", "VideoToolBar_Height", "VideoToolBar_121", "VideoToolBar"})
        m_vecVideoToolBar.push_back(Find(name));
}

void MainWindow::PrepareTrayRecord() {
    g_trayNotifyData = NOTIFYICONDATA{};
    // Callbacks go to this handle, so the window must have been created before the record is
    // prepared.
    g_trayNotifyData.hWnd = m_hWnd;
    g_trayNotifyData.uID = 107;
    g_trayNotifyData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    g_trayNotifyData.uCallbackMessage = WM_TRAY_ICON;
    g_trayNotifyData.hIcon = LoadIconFromFile((CPublicData::GetProgramDir() + "skin/startup/logo.png").c_str());
    g_trayNotifyData.uTimeout = 3000;
    g_trayNotifyData.dwInfoFlags = NIIF_USER;
    CopyCutUtf8(g_trayNotifyData.szTip, sizeof(g_trayNotifyData.szTip), "Yelk");
}

void MainWindow::ShowTrayBalloon(const std::string& text, const std::string& title, UINT timeoutMs) {
    g_trayNotifyData.uTimeout = timeoutMs;
    CopyCutUtf8(g_trayNotifyData.szInfo, sizeof(g_trayNotifyData.szInfo), text);
    CopyCutUtf8(g_trayNotifyData.szInfoTitle, sizeof(g_trayNotifyData.szInfoTitle), title);
    // The first balloon adds the icon and later ones modify it, because the shell identifies an
    // icon by window and uID and refuses a second add of the same pair.
    if (!m_bTrayIconAdded) {
        Shell_NotifyIcon(NIM_ADD, &g_trayNotifyData);
        m_bTrayIconAdded = 1;
    } else {
        Shell_NotifyIcon(NIM_MODIFY, &g_trayNotifyData);
    }
}

// GetFileCount reads this atomic copy instead of the list control, so the copy is only as fresh as
// the last call here.
void MainWindow::SyncFileCount() { m_nFileCount = m_pFileList ? static_cast<int>(m_pFileList->GetCount()) : -1; }
