/*
 * Keeps folder paths, device-model tables and the clean-up at close. The folder getters build on
 * the global roaming and documents paths, create their own sub-folder when needed and return an
 * empty string on failure, so callers must test for that. The model functions turn a device code
 * into a resolution or into the global capture size. DeleteTmpFiles removes the recorded temp
 * folder only if IsOwnTempFolder accepts it, then asks the main window to close.
 */
#include "core/PublicData.h"

#include "core/Globals.h"
#include "core/LogWriter.h"
#include "platform/base/FileChecks.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinSystem.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

WorkingFoldersRecord WorkingFolders;
std::vector<CPublicData::DEVICE_PARAM> g_vecDeviceParams;
std::vector<CDeviceUILimit> g_vecDeviceUILimits;

namespace {

// Creates the last level of path when missing.
bool EnsureFolder(const std::string& path, mode_t mode = 0755) {
    // An existing folder is accepted as it is: mode counts only at creation, where the process's
    // umask may still reduce it.
    if (yp::base::IsDirectory(path)) return true;
    // EEXIST can mean that someone else created the folder after the check above, or that a plain
    // file has the name; the second IsDirectory tells the two apart.
    if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return yp::base::IsDirectory(path);
    SetLastErrorFromErrno(errno);
    return false;
}

bool OneOf(const std::string& model, std::initializer_list<const char*> codes) {
    for (const char* c : codes) {
        if (model == c) return true;
    }
    return false;
}

}  // namespace

std::string CPublicData::GetUserAppDataPath() {
    const std::string path = g_strRoamingAppDataDir + "/";
    // The empty test is needed on its own, because an empty base makes path "/", which is a
    // directory.
    if (g_strRoamingAppDataDir.empty() || !yp::base::IsDirectory(path)) {
        LOG_ERROR("FOLDERID_RoamingAppData Not Exist! FileName = %s,GLE = %d", path.c_str(), errno);
        return {};
    }
    return path;
}

std::string CPublicData::GetInfoDir() {
    if (g_strRoamingAppDataDir.empty()) return {};
    // Settings, logs and crash dumps are the user's own: a private folder.
    const std::string path = g_strRoamingAppDataDir + "/PlimbInfo/";
    return EnsureFolder(path, 0700) ? path : std::string();
}

// Creates the folder on demand. IsOwnTempFolder spells out the same path, so a change of the name
// here must be made there too, or the clean-up will refuse the folder.
std::string CPublicData::GetYelkTempPath() {
    if (g_strRoamingAppDataDir.empty()) return {};
    const std::string path = g_strRoamingAppDataDir + "/PlimbTemp/";
    if (!EnsureFolder(path)) {
        LOG_ERROR("CreateDirectory For Temp Failed! FileName = %s,GLE = %d", path.c_str(),
                  static_cast<int>(GetLastError()));
        return {};
    }
    return path;
}

std::string CPublicData::GetDocDir() {
    if (g_strDocumentsDir.empty()) return {};
    const std::string path = g_strDocumentsDir + "/PlimbDoc/";
    return EnsureFolder(path) ? path : std::string();
}

std::string CPublicData::GetProgramDir() {
    // The leading :: selects the free function; without it the method would call itself. An empty
    // result is not kept as an answer, so the next call asks again.
    if (WorkingFolders.m_strProgramDir.empty()) WorkingFolders.m_strProgramDir = ::GetProgramDir();
    return WorkingFolders.m_strProgramDir;
}

// Divides the pixel width by the width in inches and rounds down to a multiple of 5. A widthMm of
// 0 means the width is looked up by g_strModelCode, which must equal a listed code exactly;
// otherwise 310 mm is used. For 4608 pixels and "DM16" the width is 315 mm, giving 371.57, then
// 371 and finally 370.
int CPublicData::DpiForModel(int pixelWidth, int widthMm) {
    if (widthMm == 0) {
        const std::string& m = g_strModelCode;
        if (OneOf(m, {"DM37", "DM38", "DM35", "DM36"})) {
            widthMm = 325;
        } else if (OneOf(m, {"DM34", "DM32", "DM33"})) {
            widthMm = 328;
        } else if (OneOf(m, {"DM30", "DM31", "DM23", "DM24", "DM25", "DM26", "DM27", "DM28", "DM29"})) {
            widthMm = 325;
        } else if (OneOf(m, {"DM21", "DM22", "DM66"})) {
            widthMm = 318;
        } else if (OneOf(m, {"DM16", "DM17", "DM15", "DM18", "DM19", "DM20", "DM48", "DM51", "DM53", "DM54", "DM55",
                             "DM57", "DM58", "DM59", "DM86", "DM87", "DM88"})) {
            widthMm = 315;
        } else if (m == "DM74") {
            widthMm = 316;
        } else if (OneOf(m, {"DM64", "DM65", "DM68", "DM70", "DM71", "DM72", "DM84", "DM92",
                             "DM93", "DM85", "DM81", "DM82", "DM43", "DM44", "DM42", "DM60",
                             "DM61", "DM62", "DM63", "DM67", "DM69", "DM41", "DM45", "DM46"})) {
            widthMm = 307;
        } else {
            widthMm = 310;
        }
    }
    const float px = static_cast<float>(static_cast<unsigned>(pixelWidth));
    const float mm = static_cast<float>(static_cast<unsigned>(widthMm));
    const int dpi = static_cast<int>(static_cast<double>(px) / (static_cast<double>(mm) / 25.4));
    return dpi - dpi % 5;
}

int CPublicData::SetCaptureSizeByModel(const std::string& model) {
    struct Series {
        const char* code;
        std::initializer_list<const char*> models;
        std::initializer_list<const char*> extra;
        int width, height;
    };
    static const Series kSeries[] = {
        {"DS10", {"DM32", "DM33"}, {}, 5696, 4272},
        {"DS09", {"DM30", "DM31"}, {}, 5440, 4080},
        {"DS08", {"DM23", "DM24", "DM25", "DM26", "DM27", "DM28", "DM29"}, {}, 5248, 3936},
        {"DS07", {"DM21", "DM22"}, {}, 4896, 3672},
        {"DS06",
         {"DM14", "DM15", "DM16", "DM17", "DM18", "DM19", "DM20"},
         {"DM48", "DM51", "DM53", "DM54", "DM55", "DM57", "DM58", "DM59"},
         4608,
         3456},
        {"DS05", {"DM08", "DM09", "DM10", "DM11", "DM12", "DM13"}, {}, 4160, 3120},
        {"DS04", {"DM07"}, {}, 4032, 3024},
        {"DS03", {"DM03", "DM04", "DM05", "DM06"}, {}, 3672, 2754},
        {"DS02", {"DM01", "DM02"}, {}, 3264, 2448},
        {"DS01", {}, {}, 2592, 1944},
    };
    // Set first as the fallback, so a model that matches no series still gets a valid size rather
    // than the previous model's.
    g_nCaptureWidth = 3264;
    g_nCaptureHeight = 2448;
    // A model belongs to a series by its whole code or its first four characters.
    const std::string head = model.size() >= 4 ? model.substr(0, 4) : std::string();
    for (const Series& s : kSeries) {
        // "DM16" is found in a list and "DS06X" by its head "DS06"; both give 4608 x 3456. The
        // head is compared with the series code only, so "DM16X" keeps the fallback.
        if (OneOf(model, s.models) || OneOf(model, s.extra) || head == s.code) {
            g_nCaptureWidth = s.width;
            g_nCaptureHeight = s.height;
            break;
        }
    }
    return 1;
}

std::string CPublicData::GetOsName() { return GetOsPrettyName(); }

bool IsOwnTempFolder(const std::string& folder) {
    if (g_strRoamingAppDataDir.empty() || g_strRoamingAppDataDir[0] != '/') return false;
    // The closing slash keeps a sibling such as "PlimbTemp2" from matching. It also means that
    // folder itself must end in "/" to be accepted as the temp folder.
    const std::string temp = g_strRoamingAppDataDir + "/PlimbTemp/";
    if (folder.compare(0, temp.size(), temp) != 0) return false;
    // A path such as ".../PlimbTemp/../other/" has the right beginning but leads elsewhere, so the
    // prefix test alone is not enough.
    return folder.find("/../") == std::string::npos && folder.find("/./") == std::string::npos;
}

DWORD CPublicData::DeleteTmpFiles(LPVOID mainWindow) {
    // Reads the recorded path instead of calling GetYelkTempPath, which would create the folder if
    // it were missing.
    const std::string temp = WorkingFolders.m_strTempDir;
    // Never delete a folder that is not the program's own temp folder.
    if (IsOwnTempFolder(temp)) {
        RemoveDirectoryTree(temp);
    } else {
        LOG_ERROR("Temp folder not known, nothing deleted: '%s'", temp.c_str());
    }
    g_LogWriter.Info("[%s-Close_MainProgram-%d]PostMessage To Close MainWindow", "CPublicData::DeleteTmpFiles",
                     __LINE__);
    // Posted after the deletion has returned and on both branches, so a refused folder does not
    // keep the program open.
    PostMessage(static_cast<HWND>(mainWindow), WM_CLOSE, 0, 0);
    return 0;
}
