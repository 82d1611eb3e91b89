#include "platform/win/WinRuntime.h"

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
    std::string dir = "/tmp/yelk-plimb-" + std::to_string(::getuid());
    if (EnsurePrivateDir(dir)) return dir + "/";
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
