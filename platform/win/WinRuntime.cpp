#include "platform/win/WinRuntime.h"

#include "platform/win/WinFolders.h"
#include "platform/win/WinTypes.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates dir 0700 when missing; accepts it only when it is a real folder of
// ours that nobody else can enter.
bool EnsurePrivateDir(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

// Makes the missing folders of an absolute path, each 0700 (the XDG rule
// for the data folder).
bool MakeParents(const std::string& dir) {
    for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1)) {
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            SetLastErrorFromErrno(errno);
            return false;
        }
    }
    return true;
}

bool SafeName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::string GetRuntimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg == '/') {
        struct stat st {};
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
            std::string dir = std::string(xdg);
            if (dir.back() != '/') dir += '/';
            dir += "yelk-plimb";
            if (EnsurePrivateDir(dir)) return dir + "/";
        }
    }
    std::string dir = GetTempDir() + "yelk-plimb-" + std::to_string(::getuid());
    if (EnsurePrivateDir(dir)) return dir + "/";
    // That name is another user's (or no folder): a folder in the user's
    // own data folder instead, never none while one can be made.
    const std::string data = GetRoamingAppDataDir();
    if (data.empty()) return {};
    dir = data + "yelk-plimb";
    if (MakeParents(data) && EnsurePrivateDir(dir)) return dir + "/";
    return {};
}

std::string RuntimePathForPipe(const std::string& pipeName) {
    std::string name = pipeName;
    static const std::string kPrefix = "\\\\.\\pipe\\";
    if (name.rfind(kPrefix, 0) == 0) name = name.substr(kPrefix.size());
    if (!SafeName(name) || name.find('\\') != std::string::npos) return {};
    std::string dir = GetRuntimeFolder();
    return dir.empty() ? std::string() : dir + name;
}

std::string RuntimePathForObject(const std::string& name, const std::string& suffix) {
    if (!SafeName(name)) return {};
    std::string dir = GetRuntimeFolder();
    return dir.empty() ? std::string() : dir + name + suffix;
}
