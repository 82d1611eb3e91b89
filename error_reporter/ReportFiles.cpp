/*
 * Decides whether a dump may be reported and gathers it with the day's logs in the report folder.
 * CollectReportFiles asks IsReportableDump first, then empties the folder, moves the dump in and
 * copies the logs, filling the list, the map and the kind bits together. The info folder is joined
 * to names as plain text, so it must end in "/".
 */
#include "error_reporter/ReportFiles.h"

#include "platform/base/FileChecks.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProfile.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool IsReportableDump(const std::string& dumpPath, const std::string& infoDir) {
    if (dumpPath.empty() || infoDir.empty()) return false;
    const fs::path dump(dumpPath);
    if (dump.extension() != ".dmp" || dump.stem().empty()) return false;
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link is refused even when it points to a
    // regular file.
    if (::lstat(dumpPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::error_code ec;
    // Both folders are made canonical so that links, ".." and a trailing "/" do not spoil the
    // comparison. A bare file name counts as lying in the current directory.
    const fs::path folder = fs::canonical(dump.parent_path().empty() ? fs::path(".") : dump.parent_path(), ec);
    if (ec) return false;
    const fs::path info = fs::canonical(infoDir, ec);
    return !ec && folder == info;
}

std::string ReportFolder(const std::string& infoDir) { return infoDir + "ReportFiles/"; }

bool CollectReportFiles(const std::string& dumpPath, const std::string& infoDir, const std::tm& date,
                        ReportFiles& out) {
    out = ReportFiles{};
    if (!IsReportableDump(dumpPath, infoDir)) return false;
    const std::string folder = ReportFolder(infoDir);
    RemoveDirectoryTree(folder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    const std::string dump = folder + fs::path(dumpPath).filename().string();
    if (!MoveFileEx(dumpPath, dump, MOVEFILE_REPLACE_EXISTING)) return false;
    out.zipPath = infoDir + "DumpReportFile.zip";
    const std::string logs = infoDir + "QX_log/";
    for (int kind : {REPORT_MAIN_LOG, REPORT_PAGORA_LOG, REPORT_PIXWEL_LOG, REPORT_OSTRIX_LOG}) {
        const std::string name = ReportLogName(kind, date);
        // A log that is missing or cannot be copied is skipped; the report goes on without it and
        // its kind bit stays clear.
        if (!yp::base::IsRegularFile(logs + name)) continue;
        if (!CopyFile(logs + name, folder + name, FALSE)) continue;
        out.files.push_back(folder + name);
        out.byKind[kind] = folder + name;
        out.kinds |= kind;
    }
    // The dump goes last, after the logs in kind order.
    out.files.push_back(dump);
    out.byKind[REPORT_DUMP] = dump;
    out.kinds |= REPORT_DUMP;
    return true;
}

void RemoveReportFolder(const std::string& infoDir) { RemoveDirectoryTree(ReportFolder(infoDir)); }

std::string ReadReporterLanguage(const std::string& infoDir) {
    std::string code =
        GetPrivateProfileValue("LanguageType", "LanguageTypeSelect", "zho", infoDir + "config.ini", 26000);
    if (code.empty() || code.size() > 16) return "zho";
    // The code goes into a skin folder lookup, so characters such as "." and "/" are kept out:
    // "../../etc/x" gives "zho".
    for (char c : code)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return "zho";
    return code;
}
