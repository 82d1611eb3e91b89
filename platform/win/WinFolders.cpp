/*
 * Finds per-user folders by trying sources in turn: an absolute path in the environment, then (for
 * documents and desktop) user-dirs.dirs, then a default below the home directory. An empty string
 * passes up through the helpers as "not found" and sends the caller to its next source.
 * GetModuleFileName builds on GetProgramDir, so both follow the same override. Nothing is cached,
 * so a changed environment shows in the next call.
 */
#include "platform/win/WinFolders.h"

#include <cstdlib>
#include <fstream>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// Empty stays empty; a slash added there would turn "unknown" into the root directory.
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string EnvAbsolute(const char* name) {
    const char* v = std::getenv(name);
    return (v && v[0] == '/') ? std::string(v) : std::string();
}

std::string HomeDir() {
    std::string home = EnvAbsolute("HOME");
    if (!home.empty()) return home;
    passwd pw{};
    passwd* found = nullptr;
    char buf[4096];
    // getpwuid_r also returns 0 when there is no entry, leaving found null, hence both tests.
    // pw_dir points into buf, and the return copies it into a string before buf goes.
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// Value of KEY in user-dirs.dirs: KEY="$HOME/Some dir" or KEY="/abs/path".
std::string UserDirFromFile(const std::string& key, const std::string& home) {
    std::string config = EnvAbsolute("XDG_CONFIG_HOME");
    if (config.empty()) {
        if (home.empty()) return {};
        config = home + "/.config";
    }
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        std::size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line[p] == '#') continue;
        if (line.compare(p, key.size(), key) != 0) continue;
        p += key.size();
        // Without this test a longer name that begins with key would match.
        if (p >= line.size() || line[p] != '=') continue;
        // A double-quoted value; a backslash keeps the next character.
        if (++p >= line.size() || line[p] != '"') continue;
        std::string out;
        bool closed = false;
        for (++p; p < line.size(); ++p) {
            if (line[p] == '\\' && p + 1 < line.size()) {
                out += line[++p];
            } else if (line[p] == '"') {
                closed = true;
                break;
            } else {
                out += line[p];
            }
        }
        if (!closed) continue;
        // Expands $HOME as a whole first component: "$HOME/Docs" becomes home + "/Docs", while
        // "$HOMEWORK/x" stays as it is and fails the absolute-path test below.
        if (out.rfind("$HOME", 0) == 0 && (out.size() == 5 || out[5] == '/')) {
            if (home.empty()) return {};
            out = home + out.substr(5);
        }
        if (out.empty() || out[0] != '/') return {};
        return out;
    }
    return {};
}

std::string UserDir(const char* key, const char* fallbackName) {
    std::string fromEnv = EnvAbsolute(key);
    if (!fromEnv.empty()) return WithSlash(fromEnv);
    std::string home = HomeDir();
    std::string fromFile = UserDirFromFile(key, home);
    if (!fromFile.empty()) return WithSlash(fromFile);
    return home.empty() ? std::string() : WithSlash(home + "/" + fallbackName);
}

std::string ExePath() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string GetRoamingAppDataDir() {
    std::string data = EnvAbsolute("XDG_DATA_HOME");
    if (!data.empty()) return WithSlash(data);
    std::string home = HomeDir();
    return home.empty() ? std::string() : home + "/.local/share/";
}

std::string GetDocumentsDir() { return UserDir("XDG_DOCUMENTS_DIR", "Documents"); }

std::string GetDesktopDir() { return UserDir("XDG_DESKTOP_DIR", "Desktop"); }

std::string GetTempDir() {
    std::string tmp = EnvAbsolute("TMPDIR");
    return WithSlash(tmp.empty() ? std::string("/tmp") : tmp);
}

std::string GetProgramDir() {
    std::string over = EnvAbsolute("YP_PROGRAM_DIR");
    if (!over.empty()) return WithSlash(over);
    std::string exe = ExePath();
    std::size_t slash = exe.rfind('/');
    // "/opt/app/tool" gives "/opt/app/"; an empty exe has no slash and gives an empty string.
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string GetModuleFileName(HMODULE module) {
    if (module != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    std::string exe = ExePath();
    std::size_t slash = exe.rfind('/');
    std::string dir = GetProgramDir();
    if (slash == std::string::npos || dir.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return {};
    }
    // The name comes from the real executable even when YP_PROGRAM_DIR replaces the folder, so the
    // joined path need not exist.
    return dir + exe.substr(slash + 1);
}
