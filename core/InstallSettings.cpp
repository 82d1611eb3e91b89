/*
 * Remembers where the installation file is and looks up single settings in it on request, with a
 * mutex guarding the path.
 */
#include "core/InstallSettings.h"

#include "platform/base/HttpTransport.h"
#include "platform/win/WinProfile.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::string g_file;
}  // namespace

void SetInstallFile(const std::string& path) {
    {
        // The inner scope ends before InstallSetting() locks the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> lock(g_lock);
        g_file = path;
    }
    // The CA file for the server check of every HTTP exchange.
    yp::base::SetHttpCaBundle(InstallSetting("CaBundle", ""));
}

const std::string& InstallFile() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_file;
}

std::string InstallSetting(const std::string& key, const std::string& defaultValue) {
    std::string file;
    {
        // Copying the path keeps the lock from being held during the file access.
        std::lock_guard<std::mutex> lock(g_lock);
        file = g_file;
    }
    // Until a path has been set, each key yields its default.
    if (file.empty()) return defaultValue;
    return GetPrivateProfileValue("Install", key, defaultValue, file);
}

// Only the exact text "1" means international; a missing key or other value gives 0.
int InstallInternationalEdition() { return InstallSetting("Edition", "0") == "1" ? 1 : 0; }
