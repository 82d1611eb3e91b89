/*
 * Covers the steps of a program update: asking the service for version information, comparing
 * versions, fetching the package and starting the updater. RequestVersionInfo builds its address
 * and parses the reply itself; the later steps do not call each other, so the caller decides when
 * to compare, download and start. UpdatePackagePath and UpdaterPath supply the file locations.
 * Failures are reported through return values and error outputs, which the caller has to check
 * before going on.
 */
#include "online/UpdateCheck.h"

#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ServiceRequest.h"
#include "ocr/MainTask.h"
#include "online/FormulaNetRequest.h"
#include "online/HttpInterface.h"
#include "online/Sha256.h"
#include "platform/base/HttpTransport.h"
#include "platform/base/RedactForLog.h"
#include "platform/win/WinProcess.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Changes only A to Z, independent of the locale; it brings a digest written in capitals into one
// form.
std::string ToLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Digits separated by single dots; empty when the text is anything else.
std::optional<std::vector<unsigned long long>> VersionParts(const std::string& text) {
    std::vector<unsigned long long> parts;
    if (text.empty()) return std::nullopt;
    unsigned long long value = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Refuses a part before it can overflow: the limit is 1844674407370955160, and ten
            // times that plus 9 still fits into 64 bits.
            if (value > (~0ull - 9) / 10) return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
            ++digits;
        } else if (c == '.') {
            // A dot needs digits before it, so ".5" and "1..2" are no versions.
            if (digits == 0) return std::nullopt;
            parts.push_back(value);
            value = 0;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    // Catches a dot at the end, as in "2.2.", whose last part would otherwise count as 0.
    if (digits == 0) return std::nullopt;
    parts.push_back(value);
    return parts;
}

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

VersionReply ParseVersionReply(const std::string& body) {
    VersionReply out;
    Json::Value root;
    // Text that is not a JSON object leaves parsed unset. Inside an object, a field that is
    // missing or of the wrong type just keeps its default.
    if (!ParseJsonText(body, root) || !root.isObject()) return out;
    out.parsed = true;
    if (root["version"].isString()) out.version = root["version"].asString();
    if (root["package_url"].isString()) out.packageUrl = root["package_url"].asString();
    if (root["msg"].isString()) out.msg = root["msg"].asString();
    if (root["online"].isInt()) out.online = root["online"].asInt();
    // A missing digest and an unusable one are told apart: the first leaves both digest fields
    // alone, the second sets sha256Malformed, so the caller can see that a digest was sent.
    if (root.isMember("sha256")) {
        const std::string digest = root["sha256"].isString() ? ToLower(root["sha256"].asString()) : "";
        if (IsSha256Hex(digest))
            out.sha256 = digest;
        else
            out.sha256Malformed = true;
    }
    return out;
}

std::optional<int> CompareVersions(const std::string& a, const std::string& b) {
    const auto pa = VersionParts(a);
    const auto pb = VersionParts(b);
    // No order exists when either text is unreadable; that is not the same as equal, which is 0.
    if (!pa || !pb) return std::nullopt;
    const std::size_t n = std::max(pa->size(), pb->size());
    for (std::size_t i = 0; i < n; ++i) {
        // The shorter version is filled up with zeros, so "2.2" equals "2.2.0". Parts compare as
        // numbers: "2.10" is above "2.9".
        const unsigned long long x = i < pa->size() ? (*pa)[i] : 0;
        const unsigned long long y = i < pb->size() ? (*pb)[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool IsNewerVersion(const std::string& candidate, const std::string& current) {
    const auto order = CompareVersions(candidate, current);
    // An unreadable version on either side gives false, so it never counts as newer.
    return order && *order > 0;
}

std::string VersionRequestUrl() {
    return g_strServiceBaseUrl + "yelk_scanner/v1/v_n.do?os=" + UrlEncode(CPublicData::GetOsName()) +
           "&domestic=" + (g_bInternationalEdition ? "0" : "1") + "&lang=" + UrlEncode(g_strLanguage) +
           "&sv=" + UrlEncode(g_strSoftVersion) + "&sn=" + UrlEncode(g_strDeviceSN);
}

VersionCheckResult RequestVersionInfo(const char* caller) {
    VersionCheckResult result;
    yp::base::HttpExchange request;
    request.url = VersionRequestUrl();
    g_LogWriter.Info("[%s--%d]PostUrl:%s", caller, __LINE__, yp::base::RedactForLog(request.url).c_str());
    yp::base::HttpReply reply;
    if (!yp::base::PerformHttpExchange(request, reply)) {
        g_LogWriter.Error("[%s--%d]Network Error:Send Http Error,code = %d", caller, __LINE__, reply.curlCode);
        return result;
    }
    // Set for any HTTP reply, even an error status, so the caller can tell a refusing service from
    // an unreachable one. The body is parsed only for status 200.
    result.answered = true;
    result.status = reply.status;
    result.body = reply.body;
    if (reply.status == 200) {
        result.reply = ParseVersionReply(reply.body);
    } else {
        g_LogWriter.Error("[%s--%d]Network Error:Send Http Request Failed", caller, __LINE__);
    }
    return result;
}

std::string FileSha256(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    CSha256 digest;
    std::vector<unsigned char> buffer(1 << 20);
    bool ok = true;
    while (ok) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        ok = digest.Update(buffer.data(), n);
        // A short read means the end of the file or a read error, and ferror tells which. A file
        // of exactly 1 MiB fills the first read and ends with a second one of 0 bytes.
        if (n < buffer.size()) {
            ok = ok && !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    // An empty text stands for failure, so the digest of a partly read file is never returned.
    return ok ? digest.HexDigest() : "";
}

bool DownloadUpdatePackage(const std::string& url, const std::string& sha256, const std::string& target,
                           HWND notifyWindow, UINT notifyMessage, const std::atomic<bool>* keepGoing,
                           std::string& error) {
    if (target.empty()) {
        error = "no temp folder";
        return false;
    }
    // An older package is of no use, and the new one then replaces nothing.
    RemoveQuietly(target);
    // The client is configured completely before DownloadFile and given back with Release on both
    // outcomes; its error text must be fetched before that.
    IHttpInterface* client = CreateHttpInterface();
    client->SetNotifyWindow(notifyWindow);
    client->SetNotifyMessage(notifyMessage);
    client->SetContinueFlag(keepGoing);
    // Written under a temporary name, checked while it streams in, renamed
    // to target only when whole and checked.
    client->SetExpectedSha256(sha256);
    const bool arrived = client->DownloadFile(url, target);
    if (!arrived) error = client->GetErrorText();
    client->Release();
    if (!arrived) return false;
    // A null keepGoing means that the download cannot be stopped. A stop that comes after the file
    // was renamed still counts, so the finished package is removed again.
    if (keepGoing && !*keepGoing) {  // stopped after the last piece
        RemoveQuietly(target);
        error = "stopped";
        return false;
    }
    if (sha256.empty()) LOG_INFO("Update package without a digest: the HTTPS check alone vouches for it");
    return true;
}

std::string UpdatePackagePath() {
    const std::string temp = CPublicData::GetYelkTempPath();
    // The name is appended directly, so the folder must end with a separator. An empty result
    // makes DownloadUpdatePackage fail with "no temp folder".
    return temp.empty() ? std::string() : temp + "Tramby.zip";
}

std::string UpdaterPath() { return CPublicData::GetProgramDir() + g_strUpdaterExe; }

bool UpdaterIsStartable(int* error) {
    const std::string path = UpdaterPath();
    struct stat st {};
    int refused = 0;
    // A failing stat passes on its errno, for example ENOENT for a missing file. A folder or a
    // file without execute permission has no errno of its own in this test and is reported as
    // EACCES.
    if (::stat(path.c_str(), &st) != 0)
        refused = errno;
    else if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
        refused = EACCES;
    if (refused) {
        if (error) *error = refused;
        return false;
    }
    return true;
}

bool StartUpdaterProcess(int* error) {
    // Checked first so that a missing or blocked updater gives a precise errno. A failure of the
    // start itself reports GetLastError instead, and on success error stays untouched.
    if (!UpdaterIsStartable(error)) return false;
    HANDLE process = StartProcess(UpdaterPath(), {}, true);
    if (!process) {
        if (error) *error = static_cast<int>(GetLastError());
        return false;
    }
    // Gives up only the handle; the updater keeps running on its own.
    CloseHandle(process);
    return true;
}

// Waiting tasks count as well as running ones, since they still have work to do.
int CountUnfinishedBackgroundJobs() { return CountTasksInState(TASK_PROCESSING) + CountTasksInState(TASK_WAITING); }
