#pragma once
// Program-wide services that need no window: folders, resolution by device
// model, capture size by model series, device descriptions, clean-up at close.
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

// Folder paths computed once; folders end in "/", the working sub-folders are
// the temp folder followed by their bare name.
struct WorkingFoldersRecord {
    std::string m_strProgramDir;
    std::string m_strTempDir;
    std::string m_strSourcesDir;
    std::string m_strLinesDir;
    std::string m_strScanStorageDir;
    std::string m_strBaseDir;
    std::string m_strBase4ImpDir;
    std::string m_strCurrentScanDir;
    std::string m_strManualDir;
    std::string m_strThumbnailDir;
};
extern WorkingFoldersRecord WorkingFolders;

class CPublicData {
public:
    // One supported device of the device description file.
    struct DEVICE_PARAM {
        std::string name;       // at most 49 characters
        std::string pid;        // at most 9
        std::string vid;        // at most 9
        std::string audioName;  // at most 259
        std::string ShowName;   // at most 259
        std::int32_t Resolution = 0;
        std::int32_t VideoWidth = 0;
        std::int32_t VideoHeight = 0;
        std::int32_t autoCut = 0;
    };

    static std::string GetUserAppDataPath();
    static std::string GetInfoDir();
    static std::string GetYelkTempPath();
    static std::string GetDocDir();
    static std::string GetProgramDir();

    static int DpiForModel(int pixelWidth, int widthMm);
    static int SetCaptureSizeByModel(const std::string& modelCode);
    static std::string GetOsName();

    // Thread-pool work routine at close: deletes the temp folder, then posts
    // WM_CLOSE to the main window. The context is the main window's handle.
    static DWORD DeleteTmpFiles(LPVOID mainWindow);
};

// One per-device UI rule.
struct CDeviceUILimit {
    std::vector<std::string> FileNames;
    std::string name;
    std::vector<std::string> DeviceIDs;
    std::string function;
    std::string value;
};

extern std::vector<CPublicData::DEVICE_PARAM> g_vecDeviceParams;
extern std::vector<CDeviceUILimit> g_vecDeviceUILimits;

// True when folder is a folder of the program's own that may be deleted
// whole: the temp folder under the roaming data folder, or one below it.
bool IsOwnTempFolder(const std::string& folder);
