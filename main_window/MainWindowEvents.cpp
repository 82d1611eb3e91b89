// The main window's control events: the dispatch by event type and control
// name, the window frame and general buttons, the exit request and the user
// menu.
#include "batch/DlgAuxProcessPreview.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ui/MsgDialog.h"
#include "main_window/FeatureLaunch.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "ocr/MainTask.h"
#include "online/FormulaNetRequest.h"
#include "online/OnlineGlobals.h"
#include "platform/win/WinProcess.h"
#include "platform/win/WinThreadpool.h"
#include "platform/win/WinTime.h"

#include <json/writer.h>

#include <set>

namespace {

std::string SenderName(const TNotifyUI& msg) {
    std::string name;
    if (msg.pSender) name = msg.pSender->GetName();
    return name;
}

bool IsHttpAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

void MainWindow::Notify(TNotifyUI& msg) {
    const std::string& type = msg.sType;
    const std::string name = SenderName(msg);
    if (type == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    // A popup over the window silences it.
    if (m_pProcessingPopup) return;

    if (type == DUI_MSGTYPE_CLICK) {
        bool endEvent = false;
        OnGeneralClick(msg, endEvent);
        if (endEvent) return;
        if (OnFeatureClick(msg)) return;
        OnUserMenuItem(msg);
        OnVideoEvent(msg);
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        if (name == "pic_list") OnListItemSelect();
        OnVideoEvent(msg);
    } else if (type == DUI_MSGTYPE_ITEMDBCLICK || type == DUI_MSGTYPE_VALUECHANGED) {
        if (type == DUI_MSGTYPE_VALUECHANGED) OnToolValueChanged(msg);
        OnVideoEvent(msg);
    } else if (type == DUI_MSGTYPE_SETFOCUS || type == DUI_MSGTYPE_KILLFOCUS) {
        OnEditBoxFocus(msg, type == DUI_MSGTYPE_SETFOCUS);
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        OnSelectChanged(msg);
    } else if (type == DUI_MSGTYPE_ITEMSETPOS) {
        if (name == "imgpanel") LayoutSideMenu();
    }
}

// The first block of the click dispatch: the frame and the buttons that
// work in every state of the window.
void MainWindow::OnGeneralClick(TNotifyUI& msg, bool& endEvent) {
    const std::string name = SenderName(msg);
    if (name == "CustomBtn") OpenCustomLink();
    if (name == "closebtn") {
        if (m_nPlayState != 0) StopLocalVideo();
        endEvent = !RequestExit();
    } else if (name == "batch_watermark") {
        OpenFeatureWindow(name);
    } else if (name == "restorebtn" || name == "maxbtn") {
        const bool zoomed = IsZoomed(m_hWnd) != FALSE;
        SendMessage(WM_SYSCOMMAND, zoomed ? SC_RESTORE : SC_MAXIMIZE, 0);
        ShowControl("maxbtn", zoomed);
        ShowControl("restorebtn", !zoomed);
    } else if (name == "minbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == "preview1" || name == "VideoPreview") {
        OnCaptureClick();
        endEvent = true;
    }
}

// The second block: the buttons of the list, the tools and the features.
// True when the event ends here.
bool MainWindow::OnFeatureClick(TNotifyUI& msg) {
    const std::string name = SenderName(msg);
    if (name == "AddFile") {
        OnAddFile();
        return true;
    }
    if (OnListClick(name, msg.pSender)) return true;
    if (OnToolClick(msg)) return true;
    if (name == "Queue") {
        if (g_bFileListBuilt && m_bListTextMode == 0 && m_pFileList) {
            m_bListTextMode = 1;
            m_pFileList->SwitchToListView();
        }
        return false;
    }
    if (name == "Thumbnail") {
        if (g_bFileListBuilt && m_bListTextMode == 1 && m_pFileList) {
            m_bListTextMode = 0;
            m_pFileList->SwitchToThumbnailView();
        }
        return false;
    }
    if (name == "t2_arrow") {
        if (m_sDelSel >= 0) LeaveTool(true);
        return false;
    }
    if (name == "t4_lr" || name == "t4_ud" || name == "t4_121") {
        OpenDisplayOptions(msg.pSender);
        return false;
    }
    if (name == "MainTaskNoneBtn" || name == "MainTaskProcessBtn" || name == "MainTaskCompleteBtn" ||
        name == "MainTaskNoneIcon" || name == "MainTaskProcessIcon" || name == "MainTaskCompleteIcon") {
        ShowTaskWindow();
        return false;
    }
    if (name == "SettingBtn1") {
        OpenSettingsDialog();
        return false;
    }
    if (name == "btnLogin") {
        OpenWebWindow(1);
        return false;
    }
    if (name == "btnUserInfo") {
        RequestUserInformation();
        OpenWebWindow(3);
        return false;
    }
    if (FeatureButtons().count(name)) {
        // A launch that is refused (or not built yet) ends the click here.
        return OpenFeatureWindow(name) != 1;
    }
    return false;
}

void MainWindow::OnSelectChanged(TNotifyUI& msg) {
    const std::string name = SenderName(msg);
    if (OnToolOptionChanged(msg)) return;
    if (name == "t2_Formula") {
        auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface("Option"));
        if (option && option->IsSelected()) EnterFormulaTool();
    } else if (name == "btnBarcode") {
        auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface("Option"));
        SendMessage(option && option->IsSelected() ? WM_OPEN_BARCODE_WINDOW : WM_CLOSE_BARCODE_WINDOW, 0, 0);
    } else if (name == "pic_list") {
        if (!m_bSelecting) {
            UpdateSelectState();
            UpdateSelectionCount();
        }
    } else if (name == "VideoToolBar_Width" || name == "VideoToolBar_Height" || name == "VideoToolBar_121") {
        auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface("Option"));
        if (option && option->IsSelected())
            SwitchDisplayMode(name == "VideoToolBar_Width" ? 1 : name == "VideoToolBar_Height" ? 2 : 0);
    } else if (name == "Queue" || name == "Thumbnail") {
        // The click switched the rows or not (no list built yet): the view
        // buttons show the rows as they are.
        auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface("Option"));
        if (option && option->IsSelected() && (name == "Queue") != (m_bListTextMode == 1))
            SelectOption(m_bListTextMode == 1 ? "Queue" : "Thumbnail", true, SelectNotice::Notify);
    }
}

// The custom link opens only web addresses.
void MainWindow::OpenCustomLink() {
    if (!m_strCustomLink.empty()) {
        if (IsHttpAddress(m_strCustomLink))
            ShellExecuteOpen(m_strCustomLink);
        else
            LOG_ERROR("Refused Custom Link = %s", m_strCustomLink.c_str());
    }
    const std::string picture = WorkingFolders.m_strTempDir + "url_img_custom.png";
    CControlUI* control = Find("CustomBtn");
    if (auto* button = control ? static_cast<CButtonUI*>(control->GetInterface("Button")) : nullptr) {
        button->SetNormalImage(("file='" + picture + "' source='0,0,23,17'").c_str());
        button->SetHotImage(("file='" + picture + "' source='0,17,23,33'").c_str());
        button->SetPushedImage(("file='" + picture + "' source='0,17,23,33'").c_str());
    }
    g_ConctrlIni.WriteIniString("CustomBtn", "CustomBtnFlg", "true");
}

// The settings dialog has no owner: the button stays off while it is open.
void MainWindow::OpenSettingsDialog() {
    if (m_pImageCtrl) LeaveTool(true);
    if (m_nPlayState != 0) StopLocalVideo();
    EnableControl("SettingBtn1", false);
    OpenFeatureWindow("SettingBtn1");
    EnableControl("SettingBtn1", true);
}

void MainWindow::ShowTaskWindow() {
    if (!m_pTaskWindow) {
        OpenFeatureWindow("MainTaskWindow");
        return;
    }
    SetWindowPos(m_pTaskWindow->GetHWND(), nullptr, 0, 0, 885, 710, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    m_pTaskWindow->CenterWindow();
    m_pTaskWindow->ShowWindow(true);
}

// The wait popup over the whole screen: wait-only, ring shown.
CDlgAuxProcessPreview* MainWindow::ShowWaitPopup(LPCTSTR panelName) {
    auto* popup = new CDlgAuxProcessPreview("DlgChangeOneModal.xml", m_hWnd);
    if (CControlUI* panel = Find(panelName)) {
        const RECT& rc = panel->GetPos();
        popup->SetOwnerRect(rc.left, rc.top, rc.right, rc.bottom);
    }
    popup->SetProcessType(CDlgAuxProcessPreview::kWaitOnly);
    popup->Create(m_hWnd, "", WS_POPUP | WS_VISIBLE, 0);
    popup->FullScreen(true);
    popup->ShowWindow(true);
    return popup;
}

// The popup's WM_CLOSE ends its window before the send returns, so the
// object can go at once: the user-interface thread does not wait for it.
void MainWindow::CloseProcessingPopup() {
    if (!m_pProcessingPopup) return;
    if (IsWindow(m_pProcessingPopup->GetHWND())) ::SendMessage(m_pProcessingPopup->GetHWND(), WM_CLOSE, 0, 0);
    delete m_pProcessingPopup;
    m_pProcessingPopup = nullptr;
}

// True once the close is under way; false when it was refused or declined.
bool MainWindow::RequestExit() {
    if (m_pFileList && m_pFileList->IsVisible() && m_pFileList->GetCurSel() >= 0) PromptSaveChanges();
    int unfinished = 0;
    EnterCriticalSection(&g_csTaskLock);
    for (const MainTask_INFO& task : g_vecTaskList)
        if (task.nState == TASK_PROCESSING || task.nState == TASK_WAITING) ++unfinished;
    LeaveCriticalSection(&g_csTaskLock);
    if (unfinished > 0) {
        ShowMessageDialog(m_hWnd, kTasksStillRunningText);
        return false;
    }
    if (ShowMessageDialog(m_hWnd, "缓存数据将被清空，确定退出？", "", MSG_ICON_QUESTION, 1) != 1) return false;
    if (!m_pProcessingPopup) m_pProcessingPopup = ShowWaitPopup("background");
    ::SetCursor(LoadCursor(nullptr, IDC_WAIT));
    g_LogWriter.Info("[%s-Close_MainProgram-%d]Start To Close MainProgram", "MainWindow::Notify", __LINE__);
    m_bCloseQueued = true;
    if (!QueueUserWorkItem(CPublicData::DeleteTmpFiles, m_hWnd, WT_TRANSFER_IMPERSONATION)) FinishClose();
    return true;
}

void MainWindow::OnUserMenuItem(TNotifyUI& msg) {
    const std::string name = SenderName(msg);
    if (name == "UserLogin") {
        OpenWebWindow(1);
    } else if (name == "UserRegistration") {
        OpenWebWindow(2);
    } else if (name == "UserCenter" || name == "UserName") {
        OpenWebWindow(3);
    } else if (name == "UserAccountRenewal" || name == "UserAccountBuy") {
        OpenWebWindow(4);
    } else if (name == "UserQuit") {
        g_ConctrlIni.WriteIniString("UserInfo", "IsLogin", "false");
        PostMessage(WM_OPEN_LOGIN_PAGE);
    }
}

// The signed-in user's information asked again (off this thread).
void MainWindow::RequestUserInformation() {
    Json::Value root(Json::objectValue);
    root["url"] = g_strAccountServiceBase + "/api/userInfo/getInfo";
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::string param = Json::writeString(writer, root);
    QueueWorkItem([param] {
        CFormulaNetRequest request;
        request.SendRequest(UserInformation, "POST", "", param, "");
    });
}

// After the account pages: a signed-in user's information is asked for
// (shown when it arrives), otherwise the signed-out panel.
void MainWindow::RefreshAccountDisplay() {
    if (g_ConctrlIni.ReadIniString("UserInfo", "IsLogin", "false") == "true") {
        RequestUserInformation();
        return;
    }
    ShowControls({m_pLoginButton}, true);
    ShowControls({m_pUserInfoButton}, false);
}

// A device that is not signed in gets the login prompt.
void MainWindow::OnCheckDeviceLogin() {
    if (!GetDeviceLoginState(g_strDeviceSN)) PostMessage(WM_FORCE_LOGIN);
}

int MainWindow::OpenWebWindow(int mode) {
    if (m_pWebWindow) return 1;
    if (!CheckNetworkConnectionStatus()) {
        PostMessage(WM_NETWORK_ERROR);
        return 0;
    }
    OpenFeatureWindow("FormulaWebWindow:" + std::to_string(mode));
    return 0;
}
