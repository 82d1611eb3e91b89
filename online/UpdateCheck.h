#pragma once
// The software-version check against the scanner service, the package
// download with its optional digest, and the start of the installation's
// updater. No window here: the settings dialog drives these from its workers.
#include "platform/win/WinTypes.h"

#include <atomic>
#include <optional>
#include <string>

// What the version service answered.
struct VersionReply {
    bool parsed = false;  // a JSON object arrived
    std::string version;
    std::string packageUrl;
    std::string msg;
    std::string sha256;  // lower-case hex, "" when the reply gave none
    bool sha256Malformed = false;
    int online = 0;
};

// The reply body as JSON (comments allowed); members of the wrong type count
// as absent. parsed is false for anything but a JSON object.
VersionReply ParseVersionReply(const std::string& body);

// Dot-separated numeric versions: <0, 0, >0 like strcmp; missing parts count
// as 0 ("2.2" == "2.2.0"). Empty when either is not digits and dots.
std::optional<int> CompareVersions(const std::string& a, const std::string& b);
// True only when candidate parses and is greater than current.
bool IsNewerVersion(const std::string& candidate, const std::string& current);

// The request address: service base + "yelk_scanner/v1/v_n.do?" with os,
// domestic, lang, sv and sn, every value percent-encoded.
std::string VersionRequestUrl();

struct VersionCheckResult {
    bool answered = false;  // a whole reply arrived
    long status = 0;
    std::string body;
    VersionReply reply;
};
// One GET of VersionRequestUrl (logged under caller).
VersionCheckResult RequestVersionInfo(const char* caller);

// Downloads url to target: written under a temporary name, checked against
// sha256 when given (64 hex digits; the digest is taken while the package
// streams in), renamed only when whole and checked. Progress goes to
// notifyWindow as notifyMessage (lParam 4 total, 1 done). An older package
// at target is removed first, and nothing is left there on failure or stop.
// error receives the reason.
bool DownloadUpdatePackage(const std::string& url, const std::string& sha256, const std::string& target,
                           HWND notifyWindow, UINT notifyMessage, const std::atomic<bool>* keepGoing,
                           std::string& error);

// Lower-case hex SHA-256 of a file, "" when it cannot be read.
std::string FileSha256(const std::string& path);

// The package file in the temp folder ("Tramby.zip"); "" without a temp folder.
std::string UpdatePackagePath();
// The installation's updater in the program folder.
std::string UpdaterPath();
// Starts the updater hidden without arguments (no shell). False when it does
// not exist, is not a regular executable file or cannot be spawned; the
// error code goes to *error.
bool StartUpdaterProcess(int* error);
// Recognition or formula jobs in work or waiting.
int CountUnfinishedBackgroundJobs();
// The updater exists as a regular executable file (else the error code).
bool UpdaterIsStartable(int* error);
