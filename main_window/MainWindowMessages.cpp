// Window messages, the program's own messages and the timers of the main
// window, and the keyboard hook of the user-interface thread.
#include "batch/ImageServerLifecycle.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/ConctrlIni.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ServiceRequest.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/FlashPopup.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "main_window/FlyAnimation.h"
#include "main_window/ListReselect.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "main_window/UserPhoto.h"
#include "ocr/MainTask.h"
#include "online/FormulaNetRequest.h"
#include "online/MessagePush.h"
#include "online/OnlineGlobals.h"
#include "platform/win/WinThreadpool.h"
#include "platform/win/WinTime.h"

#include <json/writer.h>

#include <memory>

// Dispatches the main window's messages and timers to their handlers and holds the thread's
// keyboard hook. An import runs through OnFilesImported, then OnFileNodeReady for a row, then
// OnFileNodesDone, which selects the first file. Merged scans go from WM_IMPORT_MERGED through the
// list refresh timer to WM_IMPORT_FINISHED and the import end timer, which closes the popups and
// asks for a reselect. The list's rows, m_vecFilePaths and g_vecFileList are matched by index, so
// a change to one has to be followed in the others. Network work runs in work items, and the photo
// fetch reports back by a posted message.
HHOOK g_hKeyboardHook = nullptr;

// Repeated calls are harmless: a second "on" keeps the one hook and a second "off" finds none. The
// hook is bound to the calling thread, so this has to run on the user-interface thread. A failed
// install leaves the handle null, and the next "on" tries again.
void MainWindow::SetHook(bool on) {
    if (on) {
        if (!g_hKeyboardHook)
            g_hKeyboardHook =
                SetWindowsHookEx(WH_KEYBOARD, &MainWindow::KeyboardHookProc, nullptr, GetCurrentThreadId());
    } else if (g_hKeyboardHook) {
        UnhookWindowsHookEx(g_hKeyboardHook);
        g_hKeyboardHook = nullptr;
    }
}

// Every key stroke of the thread passes here before its window sees it. The
// arrow and delete keys are also sent to the main window by their key code,
// every other key as an empty WM_KEYDOWN (which runs the tool-mode check).
// The thread's queue is left alone: taking a message off it here would lose
// thread messages and the quit request.
LRESULT MainWindow::KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam) {
    // The Windows hook rules require a negative code to be passed on without being processed.
    if (code < 0) return CallNextHookEx(g_hKeyboardHook, code, wParam, lParam);
    MainWindow* window = g_pMainWindow;
    if (window && window->GetHWND()) {
        // Only left, right and delete travel as their own message number, VK_LEFT as message 0x25
        // for example; up and down take the other branch. m_bKeysBlocked holds back these three
        // keys but not the empty WM_KEYDOWN. The hook runs on press and release alike, so letting
        // go of Ctrl also reaches the tool check and brings the tool back.
        if (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_DELETE) {
            if (window->m_bKeysBlocked != 1) ::SendMessage(window->GetHWND(), static_cast<UINT>(wParam), 0, 0);
        } else {
            ::SendMessage(window->GetHWND(), WM_KEYDOWN, 0, 0);
        }
    }
    // Zero lets the key stroke go on to its window; any other value would swallow it.
    return 0;
}

// Holding Ctrl suspends the frame, cut and formula tools: the view goes to
// plain browsing until Ctrl is released.
void MainWindow::SuspendToolWhileCtrl() {
    // m_nToolMode keeps the chosen tool while m_nEditMode drops to 0, which is how the tool is
    // found again on release. Modes other than 1, 2 and 15 are left untouched.
    if (!m_pImageCtrl || (m_nToolMode != 1 && m_nToolMode != 2 && m_nToolMode != 15)) return;
    // The high bit tells whether the key is down at this moment. Since this runs for nearly every
    // window message, the mode is compared first and SetEditMode is called only on a real change.
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000) {
        if (m_pImageCtrl->m_nEditMode != 0) m_pImageCtrl->SetEditMode(0);
    } else if (m_pImageCtrl->m_nEditMode != m_nToolMode) {
        m_pImageCtrl->SetEditMode(m_nToolMode);
    }
}

// Cases that break go on to the Ctrl check and the window library's handling; those that return
// skip both. That is why WM_CLOSE breaks after FinishClose, and why right-button messages stop
// here.
LRESULT MainWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return 0;
        case WM_CLOSE:
            FinishClose();
            break;
        case WM_KEYDOWN:
            if (m_bInitialized == 1) {
                const bool framing = m_pFrameSelectPane && m_pFrameSelectPane->IsVisible();
                // Tested before the blocked-keys check below, so Ctrl+C is still looked at while
                // the rotate pane blocks the other keys.
                if (wParam == 'C' && (GetKeyState(VK_CONTROL) & 0x8000)) {
                    // Only a real copy shows the tip.
                    int copied = 0;
                    if (framing && g_nSelectionCutResult == 1 && m_pImageCtrl)
                        m_pImageCtrl->CopySelectionToClipboard(m_hWnd, &copied);
                    if (copied == 1) ShowCopiedTip();
                    break;
                }
                // Returning here keeps the key from the delete and arrow handling below and from
                // the window library.
                if (m_pRotatePane && m_pRotatePane->IsVisible() && m_bKeysBlocked == 1) return 1;
                if (framing && wParam == VK_DELETE && m_pImageCtrl) m_pImageCtrl->DeleteSelection();
                // The list gets the focus and the key is sent on with its key code as the message
                // number. That number is not WM_KEYDOWN, so the nested call cannot enter this case
                // again.
                if ((wParam == VK_UP || wParam == VK_DOWN) && m_pFileList) {
                    m_pFileList->SetFocus();
                    SendMessage(static_cast<UINT>(wParam), 0, 0);
                }
            }
            break;
        default:
            break;
    }
    SuspendToolWhileCtrl();
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// The end of the program: the close popup goes, the server stops, the log
// ends and the loop ends. Reached through the WM_CLOSE that the temp clean-up
// posts, or the close of a window whose folders are unusable.
void MainWindow::FinishClose() {
    // WM_CLOSE can arrive more than once; the flag makes the shutdown steps run a single time.
    if (m_bClosed) return;
    m_bClosed = true;
    if (m_pProcessingPopup && IsWindow(m_pProcessingPopup->GetHWND()))
        ::SendMessage(m_pProcessingPopup->GetHWND(), WM_CLOSE, 0, 0);
    Sleep(100);
    // A server still being started is stopped only once it runs.
    if (m_serverStart.valid()) m_serverStart.wait_for(std::chrono::seconds(5));
    ReleaseImageAlgorithms();
    g_LogWriter.Info("[%s-Close_MainProgram-%d]PostQuitMessage", "MainWindow::HandleMessage", __LINE__);
    g_LogWriter.Close();
    // The window library's handling (OnClose, then the window's end) follows.
    PostQuitMessage(0);
}

// Each case breaks rather than returns, so the window library sees these messages too, after the
// handler here has run.
LRESULT MainWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    switch (uMsg) {
        case WM_TIMER:
            switch (wParam) {
                // Windows timers repeat until killed, so this one is ended after a single refit.
                case kRefitTimer:
                    FitImage(false);
                    FitEdgeView();
                    PlaceVideoStill();
                    ::KillTimer(m_hWnd, kRefitTimer);
                    break;
                case kListRefreshTimer:
                    OnListRefreshTimer();
                    break;
                case kImportEndTimer:
                    OnImportEndTimer();
                    break;
                case kFlyTimer:
                    OnFlyTimer();
                    break;
                default:
                    break;
            }
            break;
        // Setting a timer that is already running under the same id restarts it, so several merges
        // in quick succession lead to one refresh.
        case WM_IMPORT_MERGED:
            ::SetTimer(m_hWnd, kListRefreshTimer, 1, nullptr);
            break;
        case WM_VIDEO_PLAY_PROGRESS:
            OnPlayProgress(reinterpret_cast<VidrelRecord*>(wParam));
            break;
        case WM_VIDEO_FINISH:
            LOG_DEBUG("WM_VIDEO_FINISH");
            StopLocalVideo();
            break;
        case WM_SELECT_LIST_NODE:
            ReselectCurrentRow();
            break;
        case WM_LIST_ITEMS_ADDED:
            EnableControl("AddFile", true);
            SyncFileCount();
            break;
        case WM_FILES_IMPORTED:
            OnFilesImported();
            break;
        case WM_FILE_NODE_READY:
            OnFileNodeReady(wParam);
            break;
        case WM_FILE_NODES_DONE:
            OnFileNodesDone();
            break;
        case WM_IMPORT_FINISHED:
            ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
            ::SetTimer(m_hWnd, kImportEndTimer, 1, nullptr);
            UpdateSelectionCount();
            break;
        // Switching the hook by message makes SetHook run on this window's thread, whichever
        // thread asked for it.
        case WM_KEYHOOK_OFF:
            SetHook(false);
            break;
        case WM_KEYHOOK_ON:
            SetHook(true);
            break;
        case WM_FILE_DELETED:
            OnFileDeleted(static_cast<int>(wParam));
            break;
        // lParam carries a pointer to text, and null is read as an empty string. The pointer has
        // to stay valid until the handler has run.
        case WM_COLOR_MODE_CHOSEN:
            ChangeColorMode(lParam ? reinterpret_cast<const char*>(lParam) : "");
            ReselectCurrentRow();
            break;
        case WM_CONFIRM_PAPER_MODE:
            OnConfirmPaperMode(lParam ? reinterpret_cast<const char*>(lParam) : "");
            break;
        case WM_DISPLAY_LAYOUT_CHOSEN:
            OnDisplayModeChosen(lParam ? reinterpret_cast<const char*>(lParam) : "");
            ReselectCurrentRow();
            break;
        case WM_LOGIN_FINISHED:
            OnSignOut();
            break;
        // Posted on, so this thread does not wait for the task window. The web window's messages
        // below are sent instead and are finished before this handler goes on.
        case WM_TASK_PROGRESS:
        case WM_FORWARD_TO_TASK_WINDOW:
            if (m_pTaskWindow && IsWindow(m_pTaskWindow->GetHWND()))
                ::PostMessage(m_pTaskWindow->GetHWND(), uMsg, wParam, lParam);
            break;
        case WM_CLOSE_WEB_WINDOW:
            if (m_pWebWindow) m_pWebWindow->Close();
            RefreshAccountDisplay();
            break;
        case WM_WEB_TITLE:
        case WM_WEB_BACK_ON:
        case WM_WEB_BACK_OFF:
        case WM_WEB_ACTION:
        case WM_RUN_PAGE_SCRIPT:
            // The page's frame requests and reply scripts go to the web window.
            if (m_pWebWindow && IsWindow(m_pWebWindow->GetHWND()))
                ::SendMessage(m_pWebWindow->GetHWND(), uMsg, wParam, lParam);
            break;
        case WM_OPEN_LOGIN_PAGE:
            OpenWebWindow(1);
            break;
        case WM_OPEN_WEB_WINDOW:
            OpenWebWindow(3);
            break;
        case WM_RELOAD_LOGIN:
            RequestUserInformation();
            break;
        case WM_CHECK_DEVICE_LOGIN:
            OnCheckDeviceLogin();
            break;
        case WM_NETWORK_ERROR:
            ShowMessageDialog(m_hWnd, "网络异常，请确保网络正常运行后再试！");
            break;
        // The account info is taken first because the panel refresh reads the name and photo from
        // g_mapAccountInfo.
        case WM_REFRESH_USER_PANEL:
            TakeAccountInfo();
            OnRefreshUserPanel();
            break;
        case WM_USER_PHOTO_READY:
            OnUserPhotoReady(static_cast<int>(wParam));
            break;
        case WM_POST_ACCOUNT_REQUEST:
            OnPostAccountRequest();
            break;
        case WM_START_FLY_ANIMATION:
            OnStartFly(wParam);
            break;
        case SHOW_TASK_COMPLETE:
            OnTaskComplete(wParam);
            break;
        case WM_USER_PANEL_CHANGED:
            RefreshUserPanel();
            break;
        case WM_OPEN_BARCODE_WINDOW:
            OpenBarcodeWindow();
            break;
        case WM_CLOSE_BARCODE_WINDOW:
            CloseBarcodeWindow();
            break;
        case WM_BARCODES_DECODED:
            OnBarcodesDecoded(wParam);
            break;
        case WM_FORCE_LOGIN:
            OnForceLogin();
            break;
        case WM_SHOW_SETTINGS_RED_DOT:
            ShowSettingsRedDot();
            break;
        case WM_SHOW_MESSAGE_PUSH:
            OnMessagePush(lParam);
            break;
        case WM_SHOW_SIGNED_OUT_PANEL:
            ShowControls({m_pLoginButton}, true);
            ShowControls({m_pUserInfoButton}, false);
            break;
        default:
            break;
    }
    return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Rebuilds the whole path list under the list lock, so that path i belongs to record i again. The
// mutex is recursive, so a caller already holding it on this thread does not deadlock.
void MainWindow::RebuildFilePaths() {
    std::lock_guard<std::recursive_mutex> hold(FileListLock());
    m_vecFilePaths.clear();
    m_vecFilePaths.reserve(g_vecFileList.size());
    for (const ImageUnitCells& record : g_vecFileList) m_vecFilePaths.push_back(record.strFilePath);
}

// DecideReselect picks the row from the list's state and the auxiliary panes; the switch only
// carries the choice out. FirstNew uses the row count noted before the load as an index: with 10
// rows before, the first added row is row 10.
void MainWindow::ReselectCurrentRow() {
    const bool auxVisible = (m_pAuxPane && m_pAuxPane->IsVisible()) || (m_pAuxPane2 && m_pAuxPane2->IsVisible());
    const int rows = m_pFileList ? m_pFileList->GetCount() : 0;
    switch (
        DecideReselect(m_pFileList != nullptr, auxVisible, g_nCurrentIndex, rows, m_nListCountAtLoad, FileListSize())) {
        case ReselectAction::Current:
            SelectTreeNode(g_nCurrentIndex, m_nShownIndex);
            ShowControls({m_pToolBarRow}, true);
            ShowControls({m_pToolBarRowTemp}, false);
            break;
        case ReselectAction::First:
            SelectTreeNode(0, 0);
            break;
        case ReselectAction::FirstNew:
            SelectTreeNode(m_nListCountAtLoad, m_nListCountAtLoad);
            break;
        case ReselectAction::None:
            break;
    }
}

// The loader has copied an import: its records join the list (appended, so
// that the path list stays in step with it) and the rows are requested.
void MainWindow::OnFilesImported() {
    const std::vector<ImageUnitCells> loaded = m_loadThread.GetLoadedRecords();
    bool empty = true;
    {
        // The lock covers just the append and the empty test; the loader's records were copied out
        // before it.
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        g_vecFileList.insert(g_vecFileList.end(), loaded.begin(), loaded.end());
        empty = g_vecFileList.empty();
    }
    // No rows exist yet at this point. RequestListNodes is given the two messages by which rows
    // and their end are reported, so the import goes on in OnFileNodeReady and OnFileNodesDone.
    if (!empty && !loaded.empty()) {
        const std::vector<std::string> paths = m_loadThread.GetSortedPaths();
        m_vecFilePaths.insert(m_vecFilePaths.end(), paths.begin(), paths.end());
        g_nLastScanMode = 0;
        g_llScanContinuation = -1;
        m_loadThread.RequestListNodes(m_hWnd, WM_FILE_NODE_READY, WM_FILE_NODES_DONE,
                                      m_pFileList ? m_pFileList->GetThumbnailMode() : 0, m_pFileList);
    } else {
        // With nothing loaded no rows are requested, so the popup, the add button and the close
        // button are restored here instead of in OnFileNodesDone.
        CloseProcessingPopup();
        EnableControl("AddFile", true);
        EnableCloseButton();
    }
}

void MainWindow::OnFileNodeReady(WPARAM wParam) {
    // wParam carries a heap item that this handler owns. Wrapping it at once frees it on each way
    // out, including the early returns.
    std::unique_ptr<stu_ListItem> item(reinterpret_cast<stu_ListItem*>(wParam));
    if (!item || !m_pFileList) return;
    auto* node = new CTreeNodeUI;
    // A node that could not be set up is deleted here and gets no row entry; after success this
    // function no longer frees it.
    if (CPublicData::InitFileListNode(item->strPath, node, m_pFileList->GetThumbnailMode(), m_pFileList) != 0) {
        delete node;
        return;
    }
    stu_ListItem row = *item;
    // The index is that of the last row as the list stands after the node was set up: a count of 5
    // gives 4.
    row.nIndex = m_pFileList->GetCount() - 1;
    m_pFileList->AppendItem(row);
    SyncFileCount();
}

// Ends an import once its rows are in. The path list is rebuilt before row 0 is selected, so that
// selection and picture work on paths in step with the records.
void MainWindow::OnFileNodesDone() {
    RebuildFilePaths();
    UpdateSelectState();
    g_bFileListBuilt = 1;
    if (m_pImageCtrl) {
        m_pImageCtrl->SetVisible(true);
        m_pImageCtrl->m_bModified = 0;
    }
    EnableCloseButton();
    ShowControl("PicIntensityLayout", false);
    EnableControl("AddFile", true);
    // The indexes of the earlier selection are dropped before the first row is chosen below.
    m_sDelSel = -1;
    g_nCurrentIndex = -1;
    g_bFileListReady = 1;
    if (m_pFileList && m_bListTextMode == 0) {
        m_pFileList->SetThumbnailMode(0);
        m_pFileList->SwitchToThumbnailView();
    }
    CloseProcessingPopup();
    SyncFileCount();
    if (m_pFileList && m_pFileList->GetCount() > 0) {
        ShowControls({m_pToolBarRow}, true);
        EnableImageTools(true);
        ShowScannerListTip(false);
        m_pFileList->SelectItem(0, -1, -1, g_bStartInVideoMode ? 0 : 1);
        // The first picture is decoded aside: a large one would hold up
        // this thread (the list's first paint included) for its decode.
        m_bShowingAside = true;
        ShowImageAt(0, -1, true);
        SelectOption("t2_arrow", true, SelectNotice::Notify);
        SetDisplayMode(2);
        // Reset only after the tool and display mode are set, so these steps also run with the
        // flag on.
        m_bShowingAside = false;
    } else {
        ShowScannerListTip(true);
        ClearCurrentFile();
    }
    UpdateSelectionCount();
}

// Removes one row and its path entry by the same index. The index must fit the list as it is now:
// once row 2 is gone, the former row 3 is removed as 2. Runs for the dispatched message and also
// from ApplyPendingDeletes.
void MainWindow::OnFileDeleted(int index) {
    if (m_pImageCtrl) m_pImageCtrl->m_bModified = 0;
    if (!m_pFileList) return;
    m_pFileList->RemoveItem(index);
    SyncFileCount();
    if (m_pFileList->GetCount() == 0) {
        if (m_pImageCtrl) {
            m_pImageCtrl->SetImageFile("");
            m_pImageCtrl->SetSourceFile("");
            m_pImageCtrl->RefreshView();
        }
        m_sDelSel = -1;
        FitImage(false);
        ShowControls({m_pToolBarRow}, false);
        ShowControls({m_pToolBarRowTemp}, true);
        ShowScannerListTip(true);
        EnableImageTools(false);
    }
    UpdateSelectState();
    UpdateSelectionCount();
    // Erased last, so until here the path list still holds the removed file's entry.
    ErasePathEntry(m_vecFilePaths, index);
}

// After scanned files were merged into the list.
void MainWindow::OnListRefreshTimer() {
    ::KillTimer(m_hWnd, kListRefreshTimer);
    if (!m_pFileList) return;
    m_pFileList->SetPendingSelect(1);
    EnableAllTools();
    m_nListCountAtLoad = m_pFileList->GetCount();
    // Records without a row yet: 12 records against 10 rows give 2. The signed type lets fewer
    // records than rows come out negative instead of wrapping round.
    const long long d = static_cast<long long>(FileListSize()) - m_nListCountAtLoad;
    if (d != 0) {
        ShowScannerListTip(false);
        if (g_nListChangeStage < 2) ++g_nListChangeStage;
        EnableImageTools(true);
    }
    FileListLoadRequest request;
    request.nThumbnailMode = m_bListTextMode == 0 ? 1 : 0;
    // After scan mode 1 the list is reloaded only if the number of records changed; otherwise just
    // the current row's thumbnail is loaded again.
    if (g_nLastScanMode == 1) {
        std::string title;
        // The title is read before the paths are rebuilt, because afterwards the same index may
        // belong to another file.
        if (g_nCurrentIndex >= 0 && g_nCurrentIndex < static_cast<int>(m_vecFilePaths.size()))
            title = CPublicData::GetFileTitle(m_vecFilePaths[g_nCurrentIndex]);
        if (d != 0) {
            RebuildFilePaths();
            // Finds the remembered file's new position. The loop does not stop at a match, so of
            // several equal titles the last one wins; without a match the index stays as it was.
            for (std::size_t i = 0; i < m_vecFilePaths.size(); ++i)
                if (!title.empty() && CPublicData::GetFileTitle(m_vecFilePaths[i]) == title)
                    g_nCurrentIndex = static_cast<int>(i);
            request.nLoadMode = 0;
            request.files = m_vecFilePaths;
            // The list builds its rows before it returns: no wait is needed
            // before its first visible row is set.
            m_pFileList->LoadFileList(request);
            m_pFileList->SetFirstVisibleIndex(g_nCurrentIndex);
        } else {
            m_pFileList->LoadThumbnail(g_nCurrentIndex, 1);
        }
        // Posted, so the reselect runs after this handler has finished with the list.
        PostMessage(WM_SELECT_LIST_NODE);
    } else {
        RebuildFilePaths();
        m_pFileList->SetPendingSelect(1);
        // Scan mode 2 may put pages between existing rows, so the list is loaded anew. Other modes
        // hand over only the files past the present rows, with load mode 2.
        if (g_nLastScanMode == 2) {
            request.nLoadMode = 0;
            request.files = m_vecFilePaths;
            m_pFileList->LoadFileList(request);
            m_pFileList->SetFirstVisibleIndex(g_nCurrentIndex);
        } else {
            request.nLoadMode = 2;
            // With 10 rows and 13 paths, entries 10 to 12 are passed. The minimum keeps the start
            // inside the vector when there are more rows than paths, which gives an empty range.
            request.files.assign(
                m_vecFilePaths.begin() + std::min<std::size_t>(m_vecFilePaths.size(), m_pFileList->GetCount()),
                m_vecFilePaths.end());
            m_pFileList->LoadFileList(request);
        }
        UpdateSelectState();
        if (m_pFileList->GetCount() == 0) {
            ShowControls({m_pToolBarRow}, false);
            ShowControls({m_pToolBarRowTemp}, true);
        }
    }
    SyncFileCount();
    UpdateSelectState();
    // Starts the last stage: its handler sets the import end timer, which closes the popups and
    // posts the reselect.
    PostMessage(WM_IMPORT_FINISHED);
}

// Last stage of a merged scan. The timer is killed so that it runs once, and the close button is
// enabled again only after both popups are gone.
void MainWindow::OnImportEndTimer() {
    CloseScanWaitPopup();
    CloseProcessingPopup();
    ::KillTimer(m_hWnd, kImportEndTimer);
    PostMessage(WM_SELECT_LIST_NODE);
    if (m_pFileList) {
        m_pFileList->Invalidate();
        m_pFileList->CheckScrollThumbnails(1);
    }
    EnableCloseButton();
}

// Runs on WM_LOGIN_FINISHED. It closes the web window, stores the signed-out state and swaps the
// user button for the login button; the tool is left only if the signed-in panel was showing.
void MainWindow::OnSignOut() {
    if (m_pWebWindow) m_pWebWindow->Close();
    g_ConctrlIni.WriteIniString("UserInfo", "IsLogin", "false");
    ShowControls({m_pLoginButton}, true);
    ShowControls({m_pUserInfoButton}, false);
    if (IsShown("UserLoginEnd")) {
        if (m_pImageCtrl) m_pImageCtrl->m_bModified = 0;
        LeaveTool(true);
        if (m_pFileList) m_pFileList->SetFocus();
    }
    // For device family 8 in the international edition the device's own login state is cleared
    // too, and a new login is asked for by a posted message.
    if (GetDeviceFamilyFromSerial(g_strDeviceSN) == 8 && g_bInternationalEdition) {
        SetDeviceLoginState(g_strDeviceSN, false);
        ::PostMessage(g_hMainWnd, WM_FORCE_LOGIN, 0, 0);
    }
}

// The signed-in user: the name at once, the photo once it has been fetched
// (off this thread).
void MainWindow::OnRefreshUserPanel() {
    ShowControls({m_pLoginButton}, false);
    ShowControls({m_pUserInfoButton}, true);
    if (m_pUserInfoButton) m_pUserInfoButton->SetText(NarrowToWide(g_mapAccountInfo["name"]).c_str());
    // An empty path sets the default picture, which stays until the photo arrives or if its fetch
    // fails.
    SetUserButtonImage(std::string());
    const std::string photo = g_mapAccountInfo["photo"];
    if (!photo.empty()) {
        const HWND window = m_hWnd;
        const std::string target = CPublicData::GetInfoDir() + "FormulaPhoto.png";
        // The work item may run after this function has returned, so it holds copies of the handle
        // and strings and does not touch the window object. The result comes back as a message
        // because controls are changed on the window's own thread.
        QueueWorkItem([window, photo, target] {
            const bool ok = FetchUserPhoto(photo, target);
            ::PostMessage(window, WM_USER_PHOTO_READY, ok ? 1 : 0, 0);
        });
    }
    if (g_nPendingAccountAction == 1) RefreshUserPanel();
}

// Rebuilds the same file name that the fetch wrote to, so the two must be changed together. A
// failed fetch goes back to the default picture and leaves the user centre as it is.
void MainWindow::OnUserPhotoReady(int ok) {
    const std::string photo = CPublicData::GetInfoDir() + "FormulaPhoto.png";
    SetUserButtonImage(ok ? photo : std::string());
    if (ok && IsShown("UserLoginEnd"))
        if (CControlUI* centre = Find("UserCenter")) {
            m_PaintManager.RemoveImage(photo.c_str());
            centre->SetBkImage(photo.c_str());
            centre->Invalidate();
        }
}

// The signed-in state of the user menu: its name at once, its picture when
// the photo has arrived (OnUserPhotoReady).
void MainWindow::RefreshUserPanel() {
    ShowControl("UserLoginStart", false);
    ShowControl("UserLoginEnd", true);
    if (CControlUI* name = Find("UserName")) name->SetText(NarrowToWide(g_mapAccountInfo["name"]).c_str());
}

void MainWindow::SetUserButtonImage(const std::string& photoPath) {
    auto* button = m_pUserInfoButton ? static_cast<CButtonUI*>(m_pUserInfoButton->GetInterface("Button")) : nullptr;
    if (!button) return;
    std::string image = "file='../user_login.png' source='0,0,44,40' dest='0,0,44,40'";
    if (!photoPath.empty()) {
        // Each photo is saved under the same file name, so the cached image must be dropped first
        // or the earlier user's picture would still be drawn.
        m_PaintManager.RemoveImage(photoPath.c_str());
        // The target is left, top, right, bottom: a 29 by 29 area inside the 44 by 40 picture that
        // the default fills.
        image = "file='" + photoPath + "' dest='5,5,34,34'";
    }
    // All three button states get the same picture, so it does not change on hover or press.
    button->SetNormalImage(image.c_str());
    button->SetHotImage(image.c_str());
    button->SetPushedImage(image.c_str());
}

// The pending account request of the account pages: only to the account
// service, and off the user-interface thread.
void MainWindow::OnPostAccountRequest() {
    // Copied once, so the address that is checked is also the one sent, even if the global changes
    // in between.
    const std::string url = g_strPendingAccountUrl;
    if (!IsAccountServiceUrl(url)) {
        LOG_ERROR("Refused Account Request---Url = %s", url.c_str());
        return;
    }
    Json::Value param(Json::objectValue);
    param["url"] = url;
    Json::StreamWriterBuilder writer;
    // An empty indentation makes the writer put the JSON on a single line.
    writer["indentation"] = "";
    const std::string text = Json::writeString(writer, param);
    QueueWorkItem([text] {
        CFormulaNetRequest request;
        request.SendRequest(PendingAccountRequest, "GET", "", text, "");
    });
}

// Sets up the flight of a window towards the task indicator; OnFlyTimer then takes one point per
// tick. A zero wParam keeps the window already stored in m_hFlyWindow. The timer starts before the
// checks, so after an early return with no points queued the first tick ends it.
void MainWindow::OnStartFly(WPARAM wParam) {
    ::SetTimer(m_hWnd, kFlyTimer, 5, nullptr);
    if (wParam != 0 && m_pTaskWindow) m_hFlyWindow = m_pTaskWindow->GetHWND();
    RECT window;
    if (!m_hFlyWindow || !GetWindowRect(m_hFlyWindow, &window)) return;
    // The flight aims at the indicator that is showing, with the "complete" one as the fallback
    // when neither of the others is visible.
    CControlUI* indicator = m_pTaskNone && m_pTaskNone->IsVisible()         ? m_pTaskNone
                            : m_pTaskProcess && m_pTaskProcess->IsVisible() ? m_pTaskProcess
                                                                            : m_pTaskComplete;
    if (!indicator) return;
    const RECT& r = indicator->GetPos();
    POINT target{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // Control positions are relative to the client area while GetWindowRect gives screen
    // coordinates; both ends of the path have to be in the latter.
    ClientToScreen(m_hWnd, &target);
    const POINT source{(window.left + window.right) / 2, (window.top + window.bottom) / 2};
    // Points are added behind those still waiting, so a second start during a flight continues
    // after the first path.
    for (const POINT& p : FlyPoints(source, target)) m_flyPoints.push_back(p);
    m_nFlyStepWidth = (window.right - window.left) / kFlySteps;
    m_nFlyStepHeight = (window.bottom - window.top) / kFlySteps;
}

void MainWindow::OnFlyTimer() {
    if (!m_flyPoints.empty()) {
        RECT window;
        const POINT p = m_flyPoints.front();
        // The point is removed before the window is tested, so the queue empties and the timer
        // ends even if the window has gone.
        m_flyPoints.pop_front();
        if (m_hFlyWindow && GetWindowRect(m_hFlyWindow, &window)) {
            const RECT step = FlyStepRect(window, m_nFlyStepWidth, m_nFlyStepHeight, p);
            SetWindowPos(m_hFlyWindow, nullptr, step.left, step.top, step.right - step.left, step.bottom - step.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return;
    }
    ::KillTimer(m_hWnd, kFlyTimer);
    if (!m_hFlyWindow) return;
    // The task window is only hidden, so it can be shown again; another flying window is closed
    // for good.
    if (m_pTaskWindow && m_hFlyWindow == m_pTaskWindow->GetHWND())
        ::ShowWindow(m_hFlyWindow, SW_HIDE);
    else
        ::PostMessage(m_hFlyWindow, WM_CLOSE, 0, 0);
}

// Shows one of the three task indicators: 0 none, 1 in progress, 2 decided from the task list.
// Another value leaves all three hidden.
void MainWindow::OnTaskComplete(WPARAM wParam) {
    ShowControls({m_pTaskNone, m_pTaskProcess, m_pTaskComplete}, false);
    if (wParam == 0) {
        ShowControls({m_pTaskNone}, true);
    } else if (wParam == 1) {
        ShowControls({m_pTaskProcess}, true);
    } else if (wParam == 2) {
        LOG_INFO("Handle Message:SHOW_TASK_COMPLETE");
        // The lock is held just for the counting; balloon and controls follow after it is
        // released, so the task threads are not kept waiting by them.
        EnterCriticalSection(&g_csTaskLock);
        const bool none = g_vecTaskList.empty();
        int unfinished = 0;
        for (const MainTask_INFO& task : g_vecTaskList)
            if (task.nState == TASK_PROCESSING || task.nState == TASK_WAITING) ++unfinished;
        LeaveCriticalSection(&g_csTaskLock);
        if (none) {
            // An empty list shows the idle indicator without a notice. With three tasks, one of
            // them still waiting, unfinished is 1 and the progress indicator stays; the notice
            // comes only at 0.
            ShowControls({m_pTaskNone}, true);
        } else if (unfinished == 0) {
            ShowTrayBalloon(TranslateText("后台任务执行完毕！"), "OCR", 3000);
            // Without a notification area the balloon shows nowhere: the
            // same words over the window instead.
            if (!DuiNotificationAreaAvailable()) CFlashPopup::ShowNotice(m_hWnd, "后台任务执行完毕！", 4);
            ShowControls({m_pTaskComplete}, true);
        } else {
            ShowControls({m_pTaskProcess}, true);
        }
    }
}
