/*
 * Runs the splash and the start page that follow each other at start-up. When its skin is ready
 * the splash starts InitData on a worker thread and arms a timer; it closes once the minimum time
 * is over and the thread has ended. The worker fills in the global working folders and the storage
 * flag, while the start page reports the user's choice through a global or its own quit flag.
 */
#include "core/startup/StartupWindows.h"

#include "core/ConctrlIni.h"
#include "core/FileHelpers.h"
#include "core/FontsEnumerator.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/startup/RecordingRecovery.h"
#include "platform/pagora/Pagora.h"
#include "platform/win/WinSync.h"

#include "core/ui/DcDrawing.h"

#include <mutex>
#include <strings.h>

// Written by the initialisation thread without a lock, so the value is settled only once that
// thread has ended.
int g_bStoragePathAvailable = 1;
int g_bStartInVideoMode = 0;

namespace {
std::mutex g_extraLock;
std::function<void()> g_extraWork;
}  // namespace

CDuiString StartupSkinFolder() { return CPublicData::GetProgramDir() + GetLanguageSkinFolder(g_strLanguage); }

// ---- splash ----------------------------------------------------------------

CSetupWindowLibary::~CSetupWindowLibary() {
    // The object may not go away before its thread has: the wait has no limit, so slow extra work
    // delays destruction by as long as it takes.
    if (m_hInitThread) {
        WaitForSingleObject(m_hInitThread, INFINITE);
        CloseHandle(m_hInitThread);
    }
}

void CSetupWindowLibary::SetExtraInitWork(std::function<void()> work) {
    // Work set after InitData has taken its copy is not run by that thread.
    std::lock_guard<std::mutex> lock(g_extraLock);
    g_extraWork = std::move(work);
}

CControlUI* CSetupWindowLibary::CreateControl(LPCTSTR pstrClass) {
    if (strcasecmp(pstrClass, "AnimLayout") == 0) return new CAnimLayoutUI;
    return nullptr;
}

void CSetupWindowLibary::Notify(TNotifyUI& msg) {
    // The thread and the timer wait for this notification because the controls can be looked up
    // only once the skin is built.
    if (msg.sType != "windowinit") return;
    g_bStoragePathAvailable = 1;
    m_pAnimLayoutBk = m_PaintManager.FindControl("AnimLayoutBk");
    // The lambda captures nothing, so the worker reaches no member of the window and shares only
    // globals with it.
    m_hInitThread = StartThread([] {
        InitData();
        return DWORD{0};
    });
    ::SetTimer(m_hWnd, kMinimumTimer, kMinimumMs, nullptr);
    if (auto* anim =
            m_pAnimLayoutBk ? static_cast<CAnimLayoutUI*>(m_pAnimLayoutBk->GetInterface("AnimLayout")) : nullptr) {
        anim->StartEffect(CAnimLayoutUI::kSplashEffect);
    }
}

LRESULT CSetupWindowLibary::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (uMsg != WM_TIMER || (wParam != kMinimumTimer && wParam != kPollTimer)) {
        bHandled = FALSE;
        return 0;
    }
    ::KillTimer(m_hWnd, static_cast<UINT_PTR>(wParam));
    // The minimum time is over: close as soon as the thread has ended,
    // looking every 50 ms so that the window keeps painting meanwhile.
    if (m_hInitThread && WaitForSingleObject(m_hInitThread, 0) == WAIT_TIMEOUT) {
        ::SetTimer(m_hWnd, kPollTimer, 50, nullptr);
        return 0;
    }
    // Also reached when no thread could be started, as the handle is then null. If initialisation
    // lasts 3,120 ms, the looks at about 3,000, 3,050 and 3,100 ms set the timer again and the one
    // at about 3,150 ms closes the window.
    Close(1);
    return 0;
}

void CSetupWindowLibary::InitData() {
    const std::string logFolder = CPublicData::GetInfoDir() + "QX_log/";
    const std::string modelFolder = CPublicData::GetProgramDir() + "model/";
    PG_AppInitialize(logFolder.c_str(), modelFolder.c_str());
    g_LogWriter.Info("[%s--%d]CurrentExeModulePath:%s", "CSetupWindowLibary::InitData", 111,
                     WorkingFolders.m_strProgramDir.c_str());

    const std::string savePath = g_ConctrlIni.ReadIniString("SettingInfo", "SavePath", "");
    if (!savePath.empty() && __mkdir(savePath)) {
        // The folder is kept with a trailing slash because file names are appended to it directly:
        // "/data/scans" becomes "/data/scans/", and "/data/scans/" stays as it is.
        WorkingFolders.m_strScanStorageDir = savePath.back() == '/' ? savePath : savePath + "/";
        g_LogWriter.Info("[%s--%d]ScanStoragePath = %s", "CSetupWindowLibary::InitData", 135,
                         WorkingFolders.m_strScanStorageDir.c_str());
    } else {
        const std::string docs = CPublicData::GetDocDir();
        WorkingFolders.m_strScanStorageDir = docs + "sources/";
        // An empty documents folder is refused before __mkdir, since "sources" alone would be
        // created relative to the current directory.
        if (!docs.empty() && __mkdir(docs + "sources")) {
            g_LogWriter.Info("[%s--%d]DefaultScanPath = %s", "CSetupWindowLibary::InitData", 130,
                             WorkingFolders.m_strScanStorageDir.c_str());
        } else {
            g_bStoragePathAvailable = 0;
            g_LogWriter.Error("[%s--%d]default scan storage image path is not available",
                              "CSetupWindowLibary::InitData", 126);
        }
    }
    WorkingFolders.m_strCurrentScanDir = WorkingFolders.m_strScanStorageDir;
    // Needs the storage folder settled above and is skipped when neither the saved nor the default
    // folder could be used.
    if (g_bStoragePathAvailable) RecoverRecordings(WorkingFolders.m_strScanStorageDir);

    const std::string& temp = WorkingFolders.m_strTempDir;
    // Joined without a separator, so the temporary folder must end in a slash: "/tmp/x/" gives
    // "/tmp/x/sources", but "/tmp/x" would give "/tmp/xsources".
    WorkingFolders.m_strSourcesDir = temp + "sources";
    WorkingFolders.m_strLinesDir = temp + "lines";
    WorkingFolders.m_strBaseDir = temp + "base";
    WorkingFolders.m_strBase4ImpDir = temp + "base4imp";
    WorkingFolders.m_strThumbnailDir = temp + "thumbnail";
    WorkingFolders.m_strManualDir = temp + "manual";
    ResetWorkingFolders();

    g_fontsEnumerator.EnumerateFonts(nullptr);
    g_fontsEnumerator.SortFontNames();

    std::function<void()> extra;
    {
        std::lock_guard<std::mutex> lock(g_extraLock);
        // Copied under the lock and run after its release, so long work does not block
        // SetExtraInitWork.
        extra = g_extraWork;
    }
    if (extra) extra();
}

// ---- start page ------------------------------------------------------------

void SetupWindow::LayOutCheckBox() {
    CControlUI* box = m_PaintManager.FindControl("GotoCheckBox");
    CControlUI* background = m_PaintManager.FindControl("background");
    if (!box || !background) return;
    const std::string face = g_strLanguage == "jpn" ? "MS Gothic" : "\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91";
    const int width = MeasureTextWidth(nullptr, std::string(box->GetDisplayText()), face, 14) + 24;
    box->SetFixedWidth(width);
    const RECT& bg = background->GetPos();
    // The left padding centres the box: with a background 600 wide and text 76 wide, the box is
    // 100 wide and starts at 250.
    box->SetPadding(RECT{((bg.right - bg.left) - width) / 2, 25, 0, 0});
}

void SetupWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == "windowinit") {
        LayOutCheckBox();
        return;
    }
    if (msg.sType != "click" || !msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == "closebtn") {
        // Set before the quit message is posted, so QuitRequested can tell quitting from a chosen
        // mode.
        m_bQuit = true;
        PostQuitMessage(0);
    } else if (name == "Minbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == "GotoScan") {
        Close(1);
    } else if (name == "GotoVideo") {
        // Set before closing, so whoever waited for the window finds the mode already chosen; the
        // scan button leaves the flag as it was.
        g_bStartInVideoMode = 1;
        Close(1);
    }
}
