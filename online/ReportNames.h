#pragma once
// Names both problem reports share: the day's log files that go with a
// report and the archive's object key in cloud storage.
#include <ctime>
#include <string>

// Kinds of collected file, one bit each.
inline constexpr int REPORT_MAIN_LOG = 1;
inline constexpr int REPORT_PAGORA_LOG = 2;
inline constexpr int REPORT_PIXWEL_LOG = 4;
inline constexpr int REPORT_DUMP = 8;
inline constexpr int REPORT_OSTRIX_LOG = 16;

// The day's log name of a kind ("2026-3-5.log", "2026-3-5_Pagora.log",
// "2026-3-5_Pixwel.log", "ostrix2026-03-05.log"); "" for other kinds.
std::string ReportLogName(int kind, const std::tm& date);

// "client-failure-file/<serial>/<y-m-d-h-m-s>/ProcessingErrorFile.zip".
std::string BuildReportObjectKey(const std::string& serial, const std::tm& now);

// The local time now.
std::tm ReportLocalTime();
