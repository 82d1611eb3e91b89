#pragma once
// Time: wall clock with milliseconds, monotonic tick counts, Sleep.
#include "platform/win/WinTypes.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1-12
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

void GetLocalTime(SYSTEMTIME* st);
void GetSystemTime(SYSTEMTIME* st);  // UTC
void GetSystemTimeAsFileTime(FILETIME* ft);
// UTC FILETIME -> UTC SYSTEMTIME, and UTC -> local SYSTEMTIME.
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
BOOL FileTimeToLocalSystemTime(const FILETIME* ft, SYSTEMTIME* st);
// A Unix time (seconds, nanoseconds) as FILETIME.
FILETIME UnixTimeToFileTime(long long seconds, long nanoseconds);

// Milliseconds of the monotonic clock (wraps after 49.7 days for the DWORDs).
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();
void Sleep(DWORD milliseconds);
