/*
 * Appends whole lines to a file through a raw descriptor and supplies the local time. One mutex
 * guards the descriptor and the path together, and the formatting variants build their text before
 * WriteLine takes it.
 */
#include "platform/base/LogFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace yp::base {

LocalTime LocalNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    LocalTime now;
    localtime_r(&ts.tv_sec, &now.tm);
    now.millis = static_cast<int>(ts.tv_nsec / 1000000);
    return now;
}

LogFile::~LogFile() { Close(); }

bool LogFile::Open(const std::string& path, bool overwrite) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    // Cleared first, so a failed Open leaves no path behind.
    m_path.clear();
    if (path.empty()) return false;
    std::error_code ec;
    const std::filesystem::path p(path);
    // An error here is not looked at; the open below then fails and reports it.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    const int mode = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_APPEND);
    m_fd = ::open(path.c_str(), mode, 0644);
    if (m_fd < 0) return false;
    m_path = path;
    return true;
}

void LogFile::Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool LogFile::IsOpen() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_fd >= 0;
}

std::string LogFile::Path() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_path;
}

void LogFile::WriteLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string line(text);
    line += '\n';
    // Held across the loop, so a line written in several pieces is not mixed with another
    // thread's.
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_fd < 0) return;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void LogFile::WriteLineF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLineV(format, args);
    va_end(args);
}

void LogFile::WriteLineV(const char* format, va_list args) {
    if (!format) return;
    // Measuring uses up an argument list, and args is still needed for the real formatting.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return;
    std::string text(static_cast<std::size_t>(n), '\0');
    // The extra byte is the terminator, which falls on the string's own closing null.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    WriteLine(text);
}

}  // namespace yp::base
