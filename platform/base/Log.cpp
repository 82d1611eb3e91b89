/*
 * Formats messages and passes them to one process-wide handler, kept in an atomic pointer so that
 * it can be exchanged while other threads log.
 */
#include "platform/base/Log.h"

#include <atomic>
#include <cstdio>

namespace yp::base {
namespace {

std::atomic<LogHandler> g_handler{nullptr};

}  // namespace

LogHandler SetLogHandler(LogHandler handler) { return g_handler.exchange(handler); }

void LogMessageV(LogLevel level, const char* format, va_list args) {
    // Read once, so the pointer tested is also the one called.
    const LogHandler handler = g_handler.load();
    if (!handler || !format) return;
    // Longer messages are cut to 4095 characters.
    char message[4096];
    std::vsnprintf(message, sizeof message, format, args);
    handler(level, message);
}

void LogMessage(LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogMessageV(level, format, args);
    va_end(args);
}

}  // namespace yp::base
