#pragma once
// The process's daily log: "%d-%d-%d.log" in the log folder, error and info
// lines "%02d:%02d:%02d:%03d-ERROR:" / "-INFO:" + message + line feed. Every
// line is written whole with one call, so lines of different threads (and of
// other processes appending to the same file) never interleave.
#include "platform/base/LogFile.h"

#include <cstdarg>
#include <mutex>
#include <string>

class LogWriter {
public:
    LogWriter() = default;
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Creates the folder (one level) when missing and opens the day's file,
    // "%d-%d-%d" + nameSuffix + ".log" (other programs use a suffix such as "_Pixwel").
    bool Init(const std::string& logFolder, const std::string& nameSuffix = "");
    bool Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Close();

    // The file name Init chose ("" before Init).
    std::string FilePath() const;

private:
    bool Write(const char* level, std::size_t messageLimit, const char* format, va_list args);

    mutable std::mutex m_lock;
    bool m_ready = false;
    yp::base::LogFile m_file;
    std::string m_path;
};

extern LogWriter g_LogWriter;

// Lines by the program's convention: "[function--line]" then the message.
#define LOG_ERROR(fmt, ...) g_LogWriter.Error("[%s--%d]" fmt, __FUNCTION__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define LOG_INFO(fmt, ...) g_LogWriter.Info("[%s--%d]" fmt, __FUNCTION__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define LOG_DEBUG(fmt, ...) g_LogWriter.Debug("[%s--%d]" fmt, __FUNCTION__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
