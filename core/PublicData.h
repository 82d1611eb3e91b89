#pragma once
// Program-wide services that need no window: folders, resolution by device
// model, capture size by model series, device descriptions, clean-up at close.
#include "core/ImageUnitCells.h"
#include "core/PublicDataFileNames.h"
#include "core/PublicDataNameGroups.h"
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

class CPaintManagerUI;
struct CDeviceUILimit;
class CTreeNodeUI;
class CTreeViewUI;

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

    // Path parts ("/" separates; the extension is the part from the last
    // "." of the file name on).
    static std::string GetFileExt(const std::string& path);
    static std::string GetFileTitle(const std::string& path);
    static std::string GetFileName(const std::string& path);
    // Folder part; keepSlash false drops its last character.
    static std::string GetFileDir(const std::string& path, bool keepSlash = true);

    // Numbered names: the title of name (a path is reduced to its title).
    static NumberedName SplitNumberedName(const std::string& name);
    // The trailing number (clamped to 32 bits), -1 without one.
    static int GetFileNameNumber(const std::string& name);
    // base + ext, else base + "(n)" + ext for n = 1, 2, ... : the first at
    // which nothing exists.
    static std::string MakeUniqueFileName(const std::string& base, const std::string& ext);
    // \ / : * ? " < > | CR LF % become "_".
    static std::string SanitizeFileName(const std::string& text);

    // Name groups (the file-list loader's order).
    static void InitNameGroups(NameGroupList& groups);
    static int AddToNameGroups(NameGroupList& groups, const ImageUnitCells& record);
    static int AddToNameGroups(NameGroupList& groups, ImageUnitCells&& record);
    static bool SortNameGroups(NameGroupList& groups);

    // The record of a file imported into targetFolder.
    static ImageUnitCells MakeFileRecord(const std::string& source, const std::string& targetFolder);
    // Fills one node of the file list and adds it to the list (0; 1 without
    // a node). Mode 1 is the thumbnail view. In the window part of the core.
    static int InitFileListNode(const std::string& path, CTreeNodeUI* node, int mode, CTreeViewUI* list);
    // Applies the per-device UI rules that name skinFile to the controls of
    // the window's tree, in list order, for the current model
    // (g_strModelCode). In the window part of the core.
    static void ApplyDeviceUiLimits(const std::string& skinFile, CPaintManagerUI& pm,
                                    const std::vector<CDeviceUILimit>& rules);

    // Names (or whole records) of the listed models plugged in now, one per
    // capture device, in the system's device order.
    static std::vector<std::string> FindConnectedDevices(const std::vector<DEVICE_PARAM>& list);
    static std::vector<DEVICE_PARAM> FindConnectedDevicesEx(const std::vector<DEVICE_PARAM>& list);
    // The texts of the barcodes in a picture file (empty when none or unreadable).
    static std::vector<std::string> DecodeBarcodes(const std::string& path);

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
