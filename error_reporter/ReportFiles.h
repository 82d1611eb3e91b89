#pragma once
// What the error reporter gathers after a crash: the dump and the day's logs,
// kept in a folder of the reporter's own under the info folder, so that a
// restart of the main program (which deletes dumps and empties its temp
// folder) cannot empty an open report.
#include "online/ReportNames.h"

#include <ctime>
#include <map>
#include <string>
#include <vector>

struct ReportFiles {
    std::vector<std::string> files;     // to pack: the log copies (kinds 1, 2, 4, 16), then the dump
    std::map<int, std::string> byKind;  // each found kind to its path in the report folder
    int kinds = 0;                      // the found kinds
    std::string zipPath;                // info folder + "DumpReportFile.zip"
};

// True when dumpPath is a regular file (not a link) named "*.dmp" directly
// in infoDir ("/.../PlimbInfo/").
bool IsReportableDump(const std::string& dumpPath, const std::string& infoDir);

// infoDir + "ReportFiles/": the reporter's own folder.
std::string ReportFolder(const std::string& infoDir);

// Empties the report folder (an earlier run's leftovers), moves the dump into
// it and copies the day's logs (date read once by the caller) from
// infoDir + "QX_log/". False, touching nothing, when the dump is not
// reportable; false after emptying when the dump cannot be moved.
bool CollectReportFiles(const std::string& dumpPath, const std::string& infoDir, const std::tm& date, ReportFiles& out);

// Removes the report folder with everything in it.
void RemoveReportFolder(const std::string& infoDir);

// [LanguageType] LanguageTypeSelect of infoDir + "config.ini"; "zho" when the
// file or the value is missing, empty or not a plain language code.
std::string ReadReporterLanguage(const std::string& infoDir);
