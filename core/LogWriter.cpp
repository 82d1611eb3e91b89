/*
 * Formats log lines and appends them to a file named after the day on which Init ran. Init must
 * succeed before anything is written; on the global instance it also routes the platform layers'
 * messages here. Error and Info share Write, and one mutex guards the state and file.
 */
#include "core/LogWriter.h"

#include "platform/base/FileChecks.h"
#include "platform/base/Log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

LogWriter g_LogWriter;

namespace {

constexpr std::size_t kPathLimit = 256;
constexpr std::size_t kErrorLimit = 1024;
constexpr std::size_t kInfoLimit = 4096;

// The platform layers' lines go into the program's log.
void FromBase(yp::base::LogLevel level, const char* message) {
    // The message is passed as an argument, so percent signs in it are not taken as format
    // directives.
    if (level == yp::base::LogLevel::kError)
        g_LogWriter.Error("%s", message);
    else
        g_LogWriter.Info("%s", message);
}

}  // namespace

LogWriter::~LogWriter() = default;

bool LogWriter::Init(const std::string& logFolder, const std::string& nameSuffix) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!yp::base::IsDirectory(logFolder)) {
        // EEXIST is accepted because another process may create the folder between the check and
        // this call.
        if (::mkdir(logFolder.c_str(), 0755) != 0 && errno != EEXIST) {
            std::printf("Problem creating directory:%s,GLE = %d\n", logFolder.c_str(), errno);
            m_ready = false;
            return false;
        }
    }
    const yp::base::LocalTime now = yp::base::LocalNow();
    char day[32];
    std::snprintf(day, sizeof day, "%d-%d-%d", now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday);
    const std::string name = day + nameSuffix + ".log";
    std::string folder = logFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    m_path = folder + name;
    m_file.Close();
    // A path beyond the fixed path buffer is not logged to at all.
    if (m_path.size() < kPathLimit) m_file.Open(m_path);
    m_ready = true;
    if (this == &g_LogWriter) yp::base::SetLogHandler(FromBase);
    return true;
}

bool LogWriter::Write(const char* level, std::size_t messageLimit, const char* format, va_list args) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_ready) return false;
    // After Close, or when the file was not opened, lines are dropped but still count as success.
    if (!m_file.IsOpen()) return true;
    // Room for the longest message plus 64 bytes for the time and level.
    char line[kInfoLimit + 64];
    const yp::base::LocalTime now = yp::base::LocalNow();
    int prefix = std::snprintf(line, 64, "%02d:%02d:%02d:%03d-%s:", now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec,
                               now.millis, level);
    int body = std::vsnprintf(line + prefix, messageLimit, format, args);
    std::size_t used = static_cast<std::size_t>(prefix);
    // vsnprintf returns the untruncated length: an error of 1500 characters is stored as 1023, so
    // the count is capped to what the buffer holds.
    if (body > 0) used += std::min(static_cast<std::size_t>(body), messageLimit - 1);
    m_file.WriteLine(std::string_view(line, used));
    return true;
}

bool LogWriter::Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = Write("ERROR", kErrorLimit, format, args);
    va_end(args);
    return ok;
}

bool LogWriter::Info(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = Write("INFO", kInfoLimit, format, args);
    va_end(args);
    return ok;
}

bool LogWriter::Debug(const char*, ...) { return true; }

bool LogWriter::Close() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_ready) return false;
    // m_ready stays true, so closing again also succeeds.
    m_file.Close();
    return true;
}

std::string LogWriter::FilePath() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_path;
}
