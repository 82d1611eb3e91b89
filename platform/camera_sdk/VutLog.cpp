#include "platform/camera_sdk/LibVUT.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct LogFile {
    std::mutex lock;
    std::FILE* file = nullptr;
};

}  // namespace

void* VUT_Log_Create(const char* path) {
    if (!path || !*path) return nullptr;
    std::error_code ec;
    const std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::FILE* f = std::fopen(path, "ae");
    if (!f) return nullptr;
    auto* log = new (std::nothrow) LogFile;
    if (!log) {
        std::fclose(f);
        return nullptr;
    }
    log->file = f;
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
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);

    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const int ms =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%ld] ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms, static_cast<long>(syscall(SYS_gettid)));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::lock_guard guard(log->lock);
    std::fputs(stamp, log->file);
    std::fputs(text.c_str(), log->file);
    std::fputc('\n', log->file);
    std::fflush(log->file);
}

void VUT_Log_Delete(void* handle) {
    auto* log = static_cast<LogFile*>(handle);
    if (!log) return;
    std::fclose(log->file);
    delete log;
}
