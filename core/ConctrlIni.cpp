/*
 * Reads and writes single settings of an ini file through the profile functions, and keeps short
 * texts enciphered in files beside it. EnsureIniFile has to come first: it fixes the path that
 * reads and writes use, and the encrypted-file functions take their folder from the global
 * g_ConctrlIni. A read without a file returns the caller's default. The first write that fails is
 * logged and passed to a handler shared by the whole process.
 */
#include "core/ConctrlIni.h"

#include "core/InstallSettings.h"
#include "core/LogWriter.h"
#include "platform/base/DataCipher.h"
#include "platform/base/FileChecks.h"
#include "platform/base/FileReplace.h"
#include "platform/win/WinProfile.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

ConctrlIni g_ConctrlIni;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStringBufferChars = 26000;

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

int ConctrlIni::EnsureIniFile(const std::string& programFolder, const std::string& infoFolder,
                              const std::string& fileName) {
    m_strFileName = fileName;
    // The path is kept even when the copy below fails, so reads then give defaults and a later
    // write can still create the file.
    m_strPath = WithSlash(infoFolder) + fileName;
    if (!yp::base::IsRegularFile(m_strPath)) {
        std::error_code ec;
        fs::copy_file(WithSlash(programFolder) + fileName, m_strPath, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            g_LogWriter.Error("%s ---line %d Copy File Error! error code is %d", "ConctrlIni", 24, ec.value());
            return -1;
        }
    }
    return 0;
}

std::string ConctrlIni::InfoFolder() const {
    // The slash stays in the result: "/a/info/config.ini" gives "/a/info/", to which callers
    // append a file name directly.
    std::size_t slash = m_strPath.find_last_of('/');
    return slash == std::string::npos ? std::string() : m_strPath.substr(0, slash + 1);
}

int ConctrlIni::ReadIniInt(const std::string& section, const std::string& key, int defaultValue) const {
    if (!yp::base::IsRegularFile(m_strPath)) return defaultValue;
    return static_cast<int>(GetPrivateProfileInt(section, key, defaultValue, m_strPath));
}

std::string ConctrlIni::ReadIniString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const {
    if (!yp::base::IsRegularFile(m_strPath)) return defaultValue;
    // The limit passed is 26000 - 1 = 25999 characters; a stored value of 30000 comes back cut to
    // that length.
    return GetPrivateProfileValue(section, key, defaultValue, m_strPath, kStringBufferChars - 1);
}

int ConctrlIni::WriteIniInt(const std::string& section, const std::string& key, int value) const {
    return WriteIniString(section, key, std::to_string(value));
}

namespace {

std::mutex g_writeFailedLock;
std::function<void(const std::string&)> g_writeFailedHandler;
std::atomic<bool> g_writeFailedTold{false};

}  // namespace

void ConctrlIni::SetWriteFailedHandler(std::function<void(const std::string& path)> handler) {
    std::lock_guard<std::mutex> lock(g_writeFailedLock);
    g_writeFailedHandler = std::move(handler);
}

int ConctrlIni::WriteIniString(const std::string& section, const std::string& key, const std::string& value) const {
    // Without a path there is nothing to write to, and leaving here keeps the single report for a
    // write that was really tried.
    if (m_strPath.empty()) return 0;
    const int written = WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), m_strPath);
    // The exchange sets the flag and returns its old value in one step, so of several threads
    // failing together one goes on to report. The flag is not cleared again: a handler set after
    // that first failure is not called.
    if (!written && !g_writeFailedTold.exchange(true)) {
        LOG_ERROR("Settings cannot be saved: writing [%s] %s into %s failed, GLE = %d", section.c_str(), key.c_str(),
                  m_strPath.c_str(), static_cast<int>(GetLastError()));
        // Copied under the lock but called after its release, so the handler may itself call
        // SetWriteFailedHandler without locking the same mutex twice.
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard<std::mutex> lock(g_writeFailedLock);
            handler = g_writeFailedHandler;
        }
        if (handler) handler(m_strPath);
    }
    return written;
}

// The data-file cipher of the base library, with the installation's key.
int EncryptString(const std::string& plain, std::string& enciphered) {
    return static_cast<int>(yp::base::EncipherText(InstallSetting("DataFileKey"), plain, enciphered));
}

int DecryptString(const std::string& enciphered, std::string& plain) {
    // Deciphering goes into a local, so plain keeps its old content when the code is not 0.
    std::string out;
    const int rc = static_cast<int>(yp::base::DecipherText(InstallSetting("DataFileKey"), enciphered, out));
    if (rc == 0) plain.assign(out.c_str());  // up to the first zero byte
    return rc;
}

int WriteEncryptedFile(const std::string& plain, const std::string& fileName) {
    std::string text;
    // Enciphering comes before the file is touched, so a failure here leaves the old one in place.
    if (EncryptString(plain, text) != 0) return 1;
    // Replaced whole or not at all: a failed write keeps the old file.
    return yp::base::WriteFileAtomically(g_ConctrlIni.InfoFolder() + fileName, text) ? 0 : 2;
}

int ReadEncryptedFile(const std::string& fileName, std::string& plain) {
    std::ifstream in(g_ConctrlIni.InfoFolder() + fileName, std::ios::binary);
    if (!in) return 2;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The added zero ends the bytes as a C string, even for an empty file; what follows an earlier
    // zero byte is not passed on.
    bytes.push_back(0);
    return DecryptString(std::string(bytes.data()), plain);
}
