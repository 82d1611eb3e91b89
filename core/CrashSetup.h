#pragma once
// Crash hand-over: old dumps are removed at start-up, a dump name is fixed
// from the local time, and a crash starts the error reporter "Quibbet" of the
// program folder with the dump path, then ends the process with exit code 4.
#include "platform/win/WinTime.h"

#include <string>

// "%04d%02d%02d_%02d%02d%02d%02d": the millisecond with at least two digits.
std::string FormatDumpName(const SYSTEMTIME& t);
// Deletes every "*.dmp" file of the info folder; returns how many.
int DeleteOldDumps(const std::string& infoFolder);
// Deletes old dumps and registers the crash handler with the dump path
// infoFolder + name + ".dmp". The reporter is programFolder + "Quibbet".
bool SetupCrashHandler(const std::string& infoFolder, const std::string& programFolder);
// The dump path registered by the last SetupCrashHandler ("" before).
std::string RegisteredDumpPath();
