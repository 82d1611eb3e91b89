/*
 * Writes printf-style messages to a log file, each headed by the local time and the thread's id.
 * VUT_Log_Print only collects its arguments and passes them to VUT_Log_VPrint, which does the
 * formatting. Stamp and text go to the file in a single WriteLine call.
 */
#include "platform/camera_sdk/LibVUT.h"

#include "platform/base/LogFile.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

using yp::base::LogFile;

void* VUT_Log_Create(const char* path) {
    if (!path || !*path) return nullptr;
    auto* log = new (std::nothrow) LogFile;
    if (log && !log->Open(path)) {
        delete log;
        return nullptr;
    }
    return log;
}

void VUT_Log_Print(void* handle, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VUT_Log_VPrint(handle, format, args);
    va_end(args);
}

void VUT_Log_VPrint(void* handle, const char* format, va_list args) {
    auto* log = static_cast<LogFile*>(handle);
    if (!log || !format) return;
    va_list copy;
    va_copy(copy, args);
    // Measures on a copy, because vsnprintf uses up the list it is given and args is still needed
    // for the real pass. A negative result leaves the text empty, so only the stamp is logged.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    const yp::base::LocalTime now = yp::base::LocalNow();
    const std::tm& tm = now.tm;
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0: 126 and 0 print as 2026-01.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%ld] ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, now.millis, static_cast<long>(syscall(SYS_gettid)));
    log->WriteLine(stamp + text);
}

void VUT_Log_Delete(void* handle) { delete static_cast<LogFile*>(handle); }
