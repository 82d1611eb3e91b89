/*
 * Holds the program-wide constants and the shared variables with their starting values, along with
 * the size class. The service strings are empty until LoadServiceSettings has copied them from the
 * installation settings, so it must run before they are used.
 */
#include "core/Globals.h"

#include "core/InstallSettings.h"

const std::string g_strAppName = "Yelk Plimb";
const std::string g_strSoftVersion = "2.2.260112";
const std::string g_strBuildNo = "0112";
const std::string g_strProductPrefix = "Plimb_";
// Descriptions and their patterns alternate between bars, and the double bar closes the list; a
// new type needs both parts.
const std::string g_strImportFileFilter = "*.jpg *.mp4 |*.jpg; *.jpeg; *.mp4|JPEG (*.jpg)|*.jpg|MP4 (*.mp4)|*.mp4||";
const std::string g_strReplyOkText = "200";
const std::string g_strPandocFolder = "pandoc-2.9.2.1";
const std::string g_strPandocXpFolder = "pandoc_xp";
const std::string g_strUpdaterExe = "YelkPlimbUpdate";

std::string g_strServiceBaseUrl;
// Atomic, so threads can read and set it without a lock, unlike the plain variables around it.
std::atomic<int> g_bNetworkOnline{1};
std::string g_strServiceBaseUrlXp;
std::string g_strLoginUrl;
std::string g_strUserInfoUrl;
std::string g_strClientId;
std::string g_strHelpVideoUrl1;
std::string g_strHelpVideoUrl2;
std::string g_strHelpVideoUrl3;
std::string g_strHelpVideoUrl4;

void LoadServiceSettings() {
    // These are plain assignments without a lock, so no other thread may be reading the strings
    // during the call.
    g_strServiceBaseUrl = InstallSetting("ServiceBaseUrl");
    g_strServiceBaseUrlXp = InstallSetting("ServiceBaseUrlXp");
    g_strLoginUrl = InstallSetting("LoginUrl");
    g_strUserInfoUrl = InstallSetting("UserInfoUrl");
    g_strClientId = InstallSetting("ClientId");
    g_strHelpVideoUrl1 = InstallSetting("HelpVideoUrl1");
    g_strHelpVideoUrl2 = InstallSetting("HelpVideoUrl2");
    g_strHelpVideoUrl3 = InstallSetting("HelpVideoUrl3");
    g_strHelpVideoUrl4 = InstallSetting("HelpVideoUrl4");
}

int g_nWindowsGeneration = 5;
std::string g_strProgramDir;
std::string g_strDocumentsDir;
std::string g_strRoamingAppDataDir;
std::string g_strDeviceSN;
std::string g_strModelCode;
std::string g_strDevicePid;
int g_bInternationalEdition = 0;
int g_nAllowNetwork = 1;
int g_nShowAnimLayout = 1;
int g_nShowProCutDetail = 1;
int g_nShowEdgeClippingDetail = 1;
std::uint8_t g_nPurchaseChannel = 0;
int g_nUpdateTrainning = 0;
std::string g_strTrainningEMail;
void* g_hInstanceMutex = nullptr;
void* g_hSelfProcess = nullptr;
HWND g_hMainWnd = nullptr;
int g_bProcessDialogOpen = 0;

// The default size is 4:3: 3264 / 4 and 2448 / 3 are both 816.
int g_nCaptureWidth = 3264;
int g_nCaptureHeight = 2448;

CImageSize::CImageSize(std::int32_t width, std::int32_t height) {
    // One bad side drops both: (-1, 600) leaves the members at their defaults of 0 x 0.
    if (width >= 0 && height >= 0) {
        m_nWidth = width;
        m_nHeight = height;
    }
}

CImageSize& CImageSize::operator=(const CImageSize& other) {
    if (!(*this == other)) {
        m_nWidth = other.m_nWidth;
        m_nHeight = other.m_nHeight;
    }
    return *this;
}
