/*
 * Prepares for a crash at start-up and hands over to a reporter program when one happens.
 * SetupCrashHandler clears old dumps, builds both paths, copies them into fixed buffers and only
 * then registers the callback. The callback runs in the crashing process, so it works from those
 * buffers and ends the process itself.
 */
#include "core/CrashSetup.h"

#include "core/Globals.h"
#include "platform/win/LibWrack.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"
#include "platform/win/WinSync.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Filled before the handler is armed: the signal handler may not allocate.
char g_reporterPath[4096];
char g_dumpPath[1024];

void CrashReportCallback(const char* dumpPath) {
    if (g_reporterPath[0] != 0) StartProcessFromSignalHandler(g_reporterPath, dumpPath);
    // The _exit below covers a missing process handle or a call that returns; it runs no exit
    // handlers or destructors, which could hang or fail after a crash.
    if (g_hSelfProcess) TerminateProcess(g_hSelfProcess, 4);
    _exit(4);
}

}  // namespace

std::string FormatDumpName(const SYSTEMTIME& t) {
    char name[64];
    // The milliseconds are padded to two digits but not cut: 5 gives "05" and 123 gives "123", so
    // the length of the name varies.
    std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds);
    return name;
}

int DeleteOldDumps(const std::string& infoFolder) {
    if (infoFolder.empty()) return 0;
    int count = 0;
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(infoFolder + "*.dmp", &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        if (data.cFileName == "." || data.cFileName == ".." || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // In a do-while loop this jumps to the condition, so FindNextFile still moves on to
            // the next entry.
            continue;
        }
        if (DeleteFile(infoFolder + data.cFileName)) ++count;
    } while (FindNextFile(find, &data));
    FindClose(find);
    return count;
}

bool SetupCrashHandler(const std::string& infoFolder, const std::string& programFolder) {
    DeleteOldDumps(infoFolder);
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string dump = infoFolder + FormatDumpName(now) + ".dmp";
    const std::string reporter = programFolder + "Quibbet";
    // A length equal to the buffer size is refused too, as the closing zero needs a place. Nothing
    // has been copied yet, so earlier paths stay.
    if (dump.size() >= sizeof g_dumpPath || reporter.size() >= sizeof g_reporterPath) return false;
    std::memcpy(g_reporterPath, reporter.c_str(), reporter.size() + 1);
    std::memcpy(g_dumpPath, dump.c_str(), dump.size() + 1);
    return Dump_Create(dump, CrashReportCallback) != FALSE;
}

std::string RegisteredDumpPath() { return g_dumpPath; }
