#include "program/ProgramMain.h"

#include "batch/ImageServerLifecycle.h"
#include "core/ConctrlIni.h"
#include "core/CrashSetup.h"
#include "core/CurrentDevice.h"
#include "core/DeviceDescriptions.h"
#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/SystemHelpers.h"
#include "core/startup/StartupWindows.h"
#include "main_window/MainWindow.h"
#include "online/FormulaRecognition.h"
#include "online/OnlineGlobals.h"
#include "online/settings/SettingDialog.h"
#include "online/ui/PurchaseChannel.h"
#include "platform/dui/UIWindowTitle.h"
#include "platform/dui/UIlib.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinProcess.h"
#include "platform/win/WinSingleInstance.h"
#include "platform/win/WinSystem.h"
#include "platform/win/WinThreadpool.h"
#include "program/FeatureWindows.h"
#include "program/SettingsNotices.h"
#include "program/ShutdownSignals.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {

std::string WithoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Shows and raises the top-level window with the title (on the UI thread).
void RaiseWindowTitled(const std::string& title) {
    QMetaObject::invokeMethod(
        qApp,
        [title] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && w->windowTitle() == QString::fromStdString(title)) {
                    w->showNormal();
                    w->raise();
                    w->activateWindow();
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}

// On a fresh account the XDG data and documents folders may not exist yet:
// they are made (the data folder private) as the XDG rules ask.
void GetKnownFolders() {
    g_strDocumentsDir = WithoutSlash(GetDocumentsDir());
    g_strRoamingAppDataDir = WithoutSlash(GetRoamingAppDataDir());
    for (std::string* folder : {&g_strRoamingAppDataDir, &g_strDocumentsDir}) {
        std::error_code ec;
        if (folder->empty() || std::filesystem::is_directory(*folder, ec)) continue;
        std::filesystem::create_directories(*folder, ec);
        if (!ec && folder == &g_strRoamingAppDataDir) ::chmod(folder->c_str(), 0700);
        if (ec) folder->clear();
    }
}

bool CopyDeviceFile(const std::string& name, int line) {
    const std::string from = CPublicData::GetProgramDir() + "skin/" + name;
    const std::string to = CPublicData::GetInfoDir() + name;
    if (!CopyFile(from, to, FALSE)) {
        g_LogWriter.Error("%s ---line %d Copy File Error! error code is %d", "Demo", line,
                          static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

void ShowDeviceMissingBox() {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(g_strAppName),
                    QStringLiteral("Current Device Not Define In Config file"), QMessageBox::Ok);
    box.setObjectName("DeviceMissingBox");
    box.exec();
}

}  // namespace

int WinMain(int argc, char** argv) {
    // 1. Single instance.
    static SingleInstance instance;
    const SingleInstance::Result acquired = instance.Acquire(g_strAppName, RaiseWindowTitled);
    const DWORD lockError = GetLastError();
    if (acquired == SingleInstance::Result::AlreadyRunning) {
        SingleInstance::AskFirstToRaise(g_strAppName, g_strAppName);
        return 0;
    }
    g_hInstanceMutex = instance.MutexHandle();
    CSettingDialogUnfinished::s_fnReleaseSingleInstance = [] {
        instance.Release();
        g_hInstanceMutex = nullptr;
    };
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance()) {
        DuiSelectDesktopPlatform();
        app = std::make_unique<QApplication>(argc, argv);
    }
    // Windows without a title of their own show the product's name.
    DuiSetApplicationTitle(g_strAppName);
    // Never two instances side by side: without the lock the program ends.
    if (acquired == SingleInstance::Result::Failed) {
        ReportNoInstanceLock(CPublicData::GetProgramDir(),
                             "the single-instance lock cannot be taken (error " + std::to_string(lockError) + ")");
        return -1;
    }
    // A logout or `kill` takes the close button's way out, without its
    // questions: the temp clean-up, then WM_CLOSE to the main window (server
    // stop, library release, log end). Before the main window, the start-up
    // windows' loops end and the program ends.
    // A lost display connection ends the process from inside Qt (exit(1)):
    // what the close would have done is done on the way out.
    std::atexit([] {
        if (!g_hMainWnd) return;  // closed the usual way, or never opened
        g_LogWriter.Info("[%s-Close_MainProgram-%d]The display went away", "WinMain", __LINE__);
        CPublicData::DeleteTmpFiles(nullptr);
        StopImageProcessServer(1);
        g_LogWriter.Close();
    });
    static bool s_sessionEnds = false;
    WatchShutdownSignals([] {
        if (s_sessionEnds) return;
        s_sessionEnds = true;
        if (g_hMainWnd && IsWindow(g_hMainWnd)) {
            g_LogWriter.Info("[%s-Close_MainProgram-%d]Start To Close MainProgram", "WatchShutdownSignals", __LINE__);
            if (!QueueUserWorkItem(CPublicData::DeleteTmpFiles, g_hMainWnd, WT_TRANSFER_IMPERSONATION))
                ::PostMessage(g_hMainWnd, WM_CLOSE, 0, 0);
        } else {
            PostQuitMessage(0);
        }
    });

    // 2-4.
    g_hSelfProcess = OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId());
    std::string osName;
    g_nWindowsGeneration = GetWindowsGeneration(osName);
    GetKnownFolders();

    // 5-8. Info folder, log, crash hand-over, version line, temp and program folders.
    // Without a folder to write into, nothing is kept: say so and end,
    // never writing anywhere else (the working folder least of all).
    const std::string infoDir = CPublicData::GetInfoDir();
    const std::string problem = InfoFolderProblem(WithoutSlash(GetRoamingAppDataDir()), infoDir);
    if (!problem.empty()) {
        ReportUnusableInfoFolder(CPublicData::GetProgramDir(), problem);
        return -1;
    }
    g_LogWriter.Init(infoDir + "QX_log/");
    SetupCrashHandler(infoDir, CPublicData::GetProgramDir());
    g_LogWriter.Info("[%s--%d]MainVer(FRE12):%s, BuildNo:%s, OS_version:%s", "WinMain", 281, g_strSoftVersion.c_str(),
                     g_strBuildNo.c_str(), osName.c_str());
    WorkingFolders.m_strTempDir = CPublicData::GetYelkTempPath();
    g_strProgramDir = CPublicData::GetProgramDir();

    // Installation facts: serial number, model code, edition, keys, addresses.
    SetInstallFile(g_strProgramDir + "install.ini");
    g_strDeviceSN = InstallSetting("DeviceSN");
    g_strModelCode = InstallSetting("ModelCode");
    LoadServiceSettings();
    LoadOnlineServiceSettings();

    // 9. Settings file; a change it does not take is told once.
    g_ConctrlIni.EnsureIniFile(g_strProgramDir, infoDir, "config.ini");
    TellWhenSettingsCannotBeSaved();

    // 10. Device description files, replaced at every start.
    if (!CopyDeviceFile("DeviceSetting.xec", 293)) return -1;
    if (!CopyDeviceFile("DeviceUILimit.xec", 300)) return -1;

    // 11. Edition.
    g_bInternationalEdition = InstallInternationalEdition();

    // 12. Device list and UI rules.
    if (ReadDeviceParam(infoDir + "DeviceSetting.xec", g_vecDeviceParams) < 1) {
        g_LogWriter.Error("[%s--%d]ReadDeviceParam Failed!, GLE = %d", "WinMain", 334, errno);
    }
    if (ReadDeviceUILimit(infoDir + "DeviceUILimit.xec", g_vecDeviceUILimits) < 1) {
        g_LogWriter.Error("[%s--%d]ReadDeviceUILimit Failed!, GLE = %d", "WinMain", 343, errno);
    }

    // 13-14. Current device: the pinned model's record, else the attached camera.
    g_strPinnedModel = g_strModelCode;
    const DeviceChoice choice = ChooseCurrentDevice(g_vecDeviceParams, g_strPinnedModel, ListAttachedCameras());
    if (!g_strPinnedModel.empty()) {
        if (choice.found) {
            UseCurrentDevice(choice);
            g_LogWriter.Info("[%s--%d]Current Device Setting Info Query By ShowName: DevName = %s, DevPid = %s",
                             "WinMain", 353, g_strModelCode.c_str(), g_strDevicePid.c_str());
        }
        if (g_strDevicePid.empty()) {
            ShowDeviceMissingBox();
            g_LogWriter.Error("[%s--%d]Not found device in config file! ", "WinMain", 362);
            return 0;
        }
    } else if (choice.found) {
        UseCurrentDevice(choice);
    } else {
        g_strModelCode.clear();
        LOG_ERROR("No camera to use: %s", choice.reason.c_str());
    }

    // 15. A server left running by an earlier process ends.
    StopImageProcessServer(1);

    // 16-20. Network switch, language, version record, animation switch, translation map.
    g_nAllowNetwork = g_ConctrlIni.ReadIniInt("SettingInfo", "AllowNetwork", 1);
    SelectLanguage(g_strProgramDir + "skin/Language/translate_*.xml");
    if (g_ConctrlIni.ReadIniString("SoftVersion", "CurrentSoftVersion", "") != g_strSoftVersion) {
        g_ConctrlIni.WriteIniString("SoftVersion", "CurrentSoftVersion", g_strSoftVersion);
    }
    g_nShowAnimLayout = g_ConctrlIni.ReadIniInt("SettingInfo", "ShowAnimLayout", 1);
    CAnimLayoutUI::SetStill(g_nShowAnimLayout == 0);
    std::unique_ptr<TranslateMap> translateMap(CLanguageXml::GetInstance()->LoadTranslateMap(
        g_strProgramDir + "skin/Language/translate_" + g_strLanguage + ".xml"));
    CPaintManagerUI::SetTranslateMap(translateMap.get());
    DuiSetDialogLanguage(g_strLanguage);
    CPaintManagerUI::SetInstance(nullptr);

    // 21. COM.
    if (FAILED(CoInitialize(nullptr))) return 0;

    // 22-24. Survey values and the detail prompts.
    g_nPurchaseChannel = static_cast<std::uint8_t>(g_ConctrlIni.ReadIniInt("SettingInfo", "PurchaseChannel", 0));
    g_nUpdateTrainning = g_ConctrlIni.ReadIniInt("SettingInfo", "UpdateTrainning", 0);
    g_strTrainningEMail = g_ConctrlIni.ReadIniString("SettingInfo", "TrainningEMail", "");
    g_nShowProCutDetail = g_ConctrlIni.ReadIniInt("SettingInfo", "ShowProCutDetail", 1);
    g_nShowEdgeClippingDetail = g_ConctrlIni.ReadIniInt("SettingInfo", "ShowEdgeClippingDetail", 1);

    // The purchase-channel survey, until it has been answered.
    RunPurchaseSurveyIfDue();

    // 25. Splash.
    auto splash = std::make_unique<CSetupWindowLibary>();
    splash->Create(nullptr, g_strAppName.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
    splash->CenterWindow();
    splash->ShowModal();

    // 26. Start page. Its quit request ends the program: the main window's
    // loop would end as soon as it started, so the window is not shown.
    bool quit = s_sessionEnds;
    if (!quit) {
        auto start = std::make_unique<SetupWindow>();
        start->Create(nullptr, g_strAppName.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
        start->CenterWindow();
        start->ShowModal();
        quit = start->QuitRequested();
    }

    // 27. The recognition engine's log is off at every start.
    g_ConctrlIni.WriteIniInt("Extend", "FRE_OCR_LOG", 0);

    // 28. Main window: its loop is the main loop.
    RegisterFeatureWindows();
    auto mainWindow = std::make_unique<MainWindow>();
    StartFormulaRecognition();
    if (!quit) {
        mainWindow->Create(nullptr, g_strAppName.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
        mainWindow->CenterWindow();
        g_hMainWnd = mainWindow->GetHWND();
        mainWindow->ShowModal();
    }

    // 29-31.
    StopFormulaRecognition();
    CoUninitialize();
    CPaintManagerUI::SetTranslateMap(nullptr);
    translateMap.reset();
    g_hMainWnd = nullptr;
    mainWindow.reset();
    splash.reset();
    return 0;
}
