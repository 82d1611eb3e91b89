#pragma once
// Program-wide constants and the values start-up fills for everybody.
#include "platform/win/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <string>

// Named constants.
extern const std::string g_strAppName;        // "Yelk Plimb"
extern const std::string g_strSoftVersion;    // "2.2.260112"
extern const std::string g_strBuildNo;        // "0112"
extern const std::string g_strProductPrefix;  // "Plimb_"
extern const std::string g_strImportFileFilter;
extern const std::string g_strReplyOkText;  // "200"
extern const std::string g_strPandocFolder;
extern const std::string g_strPandocXpFolder;
extern const std::string g_strUpdaterExe;

// Service addresses and the client id: installation settings, filled by
// LoadServiceSettings from the installation file.
extern std::string g_strServiceBaseUrl;
extern std::string g_strServiceBaseUrlXp;
extern std::string g_strLoginUrl;
extern std::string g_strUserInfoUrl;
extern std::string g_strClientId;
extern std::string g_strHelpVideoUrl1;
extern std::string g_strHelpVideoUrl2;
extern std::string g_strHelpVideoUrl3;
extern std::string g_strHelpVideoUrl4;
void LoadServiceSettings();

// Values start-up fills.
extern int g_nWindowsGeneration;
extern std::string g_strProgramDir;
extern std::string g_strDocumentsDir;       // no trailing "/"; empty when unknown
extern std::string g_strRoamingAppDataDir;  // no trailing "/"; empty when unknown
extern std::string g_strDeviceSN;
extern std::string g_strModelCode;
extern std::string g_strDevicePid;
extern int g_bInternationalEdition;
extern int g_nAllowNetwork;
extern int g_nShowAnimLayout;
extern int g_nShowProCutDetail;
extern int g_nShowEdgeClippingDetail;
extern std::uint8_t g_nPurchaseChannel;
extern int g_nUpdateTrainning;
extern std::string g_strTrainningEMail;
extern void* g_hInstanceMutex;
extern void* g_hSelfProcess;
extern HWND g_hMainWnd;  // set after the main window is created
// The program-wide online flag, 1 at start (the online services test it).
extern std::atomic<int> g_bNetworkOnline;
// 1 while a progress dialog of the main window exists (the image view then
// paints only its background).
extern int g_bProcessDialogOpen;

// Capture size that the scan side asks of the camera.
extern int g_nCaptureWidth;
extern int g_nCaptureHeight;

// Width and height of an image or view; negative input gives 0 x 0.
class CImageSize {
public:
    CImageSize() = default;
    CImageSize(std::int32_t width, std::int32_t height);
    CImageSize& operator=(const CImageSize& other);
    CImageSize(const CImageSize& other) = default;
    bool operator==(const CImageSize& other) const {
        return m_nWidth == other.m_nWidth && m_nHeight == other.m_nHeight;
    }
    std::int32_t Width() const { return m_nWidth; }
    std::int32_t Height() const { return m_nHeight; }

    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
};
