/*
 * Builds the names a problem report uses, for a day's log files and for the archive in storage.
 * The time is passed in as a std::tm, so one ReportLocalTime result can serve several names.
 */
#include "online/ReportNames.h"

#include <cstdio>

std::string ReportLogName(int kind, const std::tm& date) {
    // tm_year counts from 1900 and tm_mon from 0: 126 and 2 give 2026 and 3.
    const int y = date.tm_year + 1900, m = date.tm_mon + 1, d = date.tm_mday;
    char name[64];
    switch (kind) {
        case REPORT_MAIN_LOG:
            std::snprintf(name, sizeof name, "%d-%d-%d.log", y, m, d);
            break;
        case REPORT_PAGORA_LOG:
            std::snprintf(name, sizeof name, "%d-%d-%d_Pagora.log", y, m, d);
            break;
        case REPORT_PIXWEL_LOG:
            std::snprintf(name, sizeof name, "%d-%d-%d_Pixwel.log", y, m, d);
            break;
        case REPORT_OSTRIX_LOG:
            std::snprintf(name, sizeof name, "ostrix%02d-%02d-%02d.log", y, m, d);
            break;
        // REPORT_DUMP and combined bits end here; a call names one kind.
        default:
            return "";
    }
    return name;
}

std::string BuildReportObjectKey(const std::string& serial, const std::tm& now) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%d-%d-%d-%d-%d-%d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min, now.tm_sec);
    return "client-failure-file/" + serial + "/" + stamp + "/ProcessingErrorFile.zip";
}

std::tm ReportLocalTime() {
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    return now;
}
