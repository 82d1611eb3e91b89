#pragma once
// The process's log sink. The platform layers and the base helpers write
// their failures here; the program's log writer receives them once it is
// set up (lines before that are dropped, as the log writer drops them).
#include <cstdarg>

namespace yp::base {

enum class LogLevel { kError, kInfo };
// Receives each message without a line end; may be called from any thread.
using LogHandler = void (*)(LogLevel level, const char* message);

// Sets the receiver (null: messages are dropped). Returns the previous one.
LogHandler SetLogHandler(LogHandler handler);
void LogMessage(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogMessageV(LogLevel level, const char* format, va_list args);

}  // namespace yp::base

// Lines by the program's convention: "[function--line]" then the message.
#define YP_LOG_ERROR(fmt, ...)                                                         \
    ::yp::base::LogMessage(::yp::base::LogLevel::kError, "[%s--%d]" fmt, __FUNCTION__, \
                           __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define YP_LOG_INFO(fmt, ...)                                                         \
    ::yp::base::LogMessage(::yp::base::LogLevel::kInfo, "[%s--%d]" fmt, __FUNCTION__, \
                           __LINE__ __VA_OPT__(, ) __VA_ARGS__)
