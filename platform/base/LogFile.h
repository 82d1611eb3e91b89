#pragma once
// A log file that any thread appends whole lines to, and the local time its
// lines are stamped with. The layers that keep a log file of their own (the
// program's log, the camera libraries', the recognition engine's) write
// through it; each keeps its own line format.
#include <cstdarg>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

namespace yp::base {

struct LocalTime {
    std::tm tm{};
    int millis = 0;
};
LocalTime LocalNow();

class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens path for appending (emptied first when overwrite), creating its
    // folder; false when it cannot be opened. A file already open is closed.
    bool Open(const std::string& path, bool overwrite = false);
    void Close();
    bool IsOpen() const;
    std::string Path() const;

    // Appends text and one line end in a single write (line ends at the end
    // of text are dropped first); nothing when the file is not open.
    void WriteLine(std::string_view text);
    void WriteLineF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteLineV(const char* format, va_list args);

private:
    mutable std::mutex m_lock;
    int m_fd = -1;
    std::string m_path;
};

}  // namespace yp::base
