#include "error_reporter/QuibbetMain.h"

#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "core/LanguageXml.h"
#include "core/PublicData.h"
#include "core/SystemHelpers.h"
#include "core/ui/MsgDialog.h"
#include "error_reporter/QuibbetWnd.h"
#include "error_reporter/ReportFiles.h"
#include "online/OnlineGlobals.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinProfile.h"

#include <cstdio>
#include <memory>

int QuibbetMain(const std::string& commandLine, const std::function<std::tm()>& clock) {
    if (commandLine.empty()) return 0;
    const std::string roaming = GetRoamingAppDataDir();
    if (roaming.empty()) return 0;
    const std::string infoDir = roaming + "PlimbInfo/";
    if (!IsReportableDump(commandLine, infoDir)) return 0;

    const std::string programDir = CPublicData::GetProgramDir();
    SetInstallFile(programDir + "install.ini");
    g_strDeviceSN = InstallSetting("DeviceSN");
    LoadServiceSettings();
    LoadOnlineServiceSettings();

    ReportFiles files;
    if (!CollectReportFiles(commandLine, infoDir, clock ? clock() : ReportLocalTime(), files)) {
        RemoveReportFolder(infoDir);
        return 0;
    }

    g_strReporterLanguage = ReadReporterLanguage(infoDir);
    std::unique_ptr<TranslateMap> map(CLanguageXml::GetInstance()->LoadTranslateMap(
        programDir + "skin/Language/translate_" + g_strReporterLanguage + ".xml"));
    CPaintManagerUI::SetTranslateMap(map.get());
    CPaintManagerUI::SetInstance(nullptr);

    ReportUploadJob values;
    values.language = g_strReporterLanguage;
    values.serial = g_strDeviceSN;
    values.version = GetPrivateProfileValue("SoftVersion", "CurrentSoftVersion", "1.x", infoDir + "config.ini", 100);
    if (values.version.empty()) values.version = "1.x";
    GetWindowsGeneration(values.osName);
    values.serviceBase = g_strServiceBaseUrl;
    values.clock = clock;

    int result = 0;
    {
        CQuibbetWnd window;
        window.SetZipPath(files.zipPath);
        window.SetFileMap(files.byKind);
        window.SetFileList(files.files);
        window.SetFoundKinds(files.kinds);
        window.SetUploadValues(values);
        window.Create(nullptr, "Quibbet", UI_WNDSTYLE_DIALOG, 0);
        window.CenterWindow();
        window.ShowModal();
        result = window.GetResult();
    }
    if (result == 1) {
        ShowMessageDialog(nullptr, "您的问题已经反馈成功，我们的客服人员会在48小时之内与您取得联系！", "",
                          MSG_ICON_SUCCESS);
    }
    RemoveReportFolder(infoDir);
    // A stale archive would be one more copy of the dump.
    std::remove(files.zipPath.c_str());
    CPaintManagerUI::SetTranslateMap(nullptr);
    return 0;
}
