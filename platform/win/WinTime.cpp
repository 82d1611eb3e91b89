/*
 * Reads the system clocks and converts between Unix time, FILETIME and SYSTEMTIME. Wall-clock and
 * FILETIME values both become seconds plus nanoseconds, go through the C library's UTC or local
 * calendar conversion, and are copied out by FromTm. Tick counts come from the monotonic clock
 * instead, so setting the wall clock does not move them.
 */
#include "platform/win/WinTime.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kEpochDelta = 116444736000000000ull;

void FromTm(const std::tm& tm, long nanoseconds, SYSTEMTIME* st) {
    st->wYear = static_cast<WORD>(tm.tm_year + 1900);
    st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st->wDay = static_cast<WORD>(tm.tm_mday);
    st->wHour = static_cast<WORD>(tm.tm_hour);
    st->wMinute = static_cast<WORD>(tm.tm_min);
    st->wSecond = static_cast<WORD>(tm.tm_sec);
    st->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

void FileTimeToUnix(const FILETIME* ft, time_t* seconds, long* nanoseconds) {
    ULONGLONG v = (static_cast<ULONGLONG>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
    LONGLONG rel = static_cast<LONGLONG>(v - kEpochDelta);
    LONGLONG sec = rel / 10000000;
    LONGLONG rem = rel % 10000000;
    // Division truncates toward zero, so times before 1970 need a borrow: rel = -1 gives sec 0 and
    // rem -1, which become -1 s and 999999900 ns.
    if (rem < 0) {
        rem += 10000000;
        --sec;
    }
    *seconds = static_cast<time_t>(sec);
    *nanoseconds = static_cast<long>(rem * 100);
}

ULONGLONG MonotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec / 1000000);
}

BOOL ConvertFileTime(const FILETIME* ft, SYSTEMTIME* st, bool local) {
    if (!ft || !st) return FALSE;
    time_t sec = 0;
    long ns = 0;
    FileTimeToUnix(ft, &sec, &ns);
    std::tm tm{};
    // A time that the calendar functions cannot represent leaves *st unchanged.
    if (!(local ? ::localtime_r(&sec, &tm) : ::gmtime_r(&sec, &tm))) return FALSE;
    FromTm(tm, ns, st);
    return TRUE;
}

}  // namespace

void GetLocalTime(SYSTEMTIME* st) {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    ::localtime_r(&ts.tv_sec, &tm);
    FromTm(tm, ts.tv_nsec, st);
}

void GetSystemTime(SYSTEMTIME* st) {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    ::gmtime_r(&ts.tv_sec, &tm);
    FromTm(tm, ts.tv_nsec, st);
}

FILETIME UnixTimeToFileTime(long long seconds, long nanoseconds) {
    // For seconds = -1 the cast wraps, and adding kEpochDelta wraps back to 116444735990000000,
    // one second before 1970.
    ULONGLONG v = static_cast<ULONGLONG>(seconds * 10000000LL + nanoseconds / 100) + kEpochDelta;
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

void GetSystemTimeAsFileTime(FILETIME* ft) {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    *ft = UnixTimeToFileTime(ts.tv_sec, ts.tv_nsec);
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) { return ConvertFileTime(ft, st, false); }

BOOL FileTimeToLocalSystemTime(const FILETIME* ft, SYSTEMTIME* st) { return ConvertFileTime(ft, st, true); }

DWORD GetTickCount() { return static_cast<DWORD>(MonotonicMs()); }

ULONGLONG GetTickCount64() { return MonotonicMs(); }

DWORD timeGetTime() { return static_cast<DWORD>(MonotonicMs()); }

void Sleep(DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        // pause() returns after a signal handler has run, so it is called again.
        for (;;) ::pause();
    }
    timespec req{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time still left into req, so after a signal only the rest is slept.
    while (::nanosleep(&req, &req) != 0 && errno == EINTR) {}
}
