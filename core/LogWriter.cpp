#include "core/LogWriter.h"

#include "platform/base/Log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LogWriter g_LogWriter;

namespace {

constexpr std::size_t kPathLimit = 256;
constexpr std::size_t kErrorLimit = 1024;
constexpr std::size_t kInfoLimit = 4096;

struct LocalNow {
    std::tm tm{};
    int millis = 0;
};

LocalNow Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    LocalNow n;
    localtime_r(&ts.tv_sec, &n.tm);
    n.millis = static_cast<int>(ts.tv_nsec / 1000000);
    return n;
}

// The platform layers' lines go into the program's log.
void FromBase(yp::base::LogLevel level, const char* message) {
    if (level == yp::base::LogLevel::kError)
        g_LogWriter.Error("%s", message);
    else
        g_LogWriter.Info("%s", message);
}

}  // namespace

LogWriter::~LogWriter() {
    if (m_fd >= 0) ::close(m_fd);
}

bool LogWriter::Init(const std::string& logFolder, const std::string& nameSuffix) {
    std::lock_guard<std::mutex> lock(m_lock);
    struct stat st {};
    if (::stat(logFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (::mkdir(logFolder.c_str(), 0755) != 0 && errno != EEXIST) {
            std::printf("Problem creating directory:%s,GLE = %d\n", logFolder.c_str(), errno);
            m_ready = false;
            return false;
        }
    }
    LocalNow now = Now();
    char day[32];
    std::snprintf(day, sizeof day, "%d-%d-%d", now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday);
    const std::string name = day + nameSuffix + ".log";
    std::string folder = logFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    m_path = folder + name;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    // A path beyond the fixed path buffer is not logged to at all.
    if (m_path.size() < kPathLimit) {
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    m_ready = true;
    if (this == &g_LogWriter) yp::base::SetLogHandler(FromBase);
    return true;
}

bool LogWriter::Write(const char* level, std::size_t messageLimit, const char* format, va_list args) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_ready) return false;
    if (m_fd < 0) return true;
    char line[kInfoLimit + 64];
    LocalNow now = Now();
    int prefix = std::snprintf(line, 64, "%02d:%02d:%02d:%03d-%s:", now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec,
                               now.millis, level);
    int body = std::vsnprintf(line + prefix, messageLimit, format, args);
    std::size_t used = static_cast<std::size_t>(prefix);
    if (body > 0) used += std::min(static_cast<std::size_t>(body), messageLimit - 1);
    line[used++] = '\n';
    std::size_t done = 0;
    while (done < used) {
        ssize_t n = ::write(m_fd, line + done, used - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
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
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    return true;
}

std::string LogWriter::FilePath() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_path;
}
