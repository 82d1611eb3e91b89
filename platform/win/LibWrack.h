#pragma once
// Crash dumps. Dump_Create installs handlers for SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT that run on an alternate stack, write a text dump
// (signal, fault address, registers, backtrace, memory map) with
// async-signal-safe calls only, then call the callback with the dump path.
// When the callback returns, the signal's default action ends the process.
//
// dumpPath is the dump file's full path. When it names a folder (ends in
// "/" or is an existing folder) the file is that folder +
// "YYYYMMDD_HHMMSSmmm.dmp" in local time of the crash.
#include "platform/win/win_types.h"

#include <string>

// Runs on the crashing thread inside the signal handler: only
// async-signal-safe work (see StartProcessFromSignalHandler, TerminateProcess
// on the own process).
using DumpCallback = void (*)(const char* dumpPath);

// Installs (or re-installs with a new path/callback). FALSE when the path is
// empty or too long (more than 1,023 bytes) or the handlers cannot be set.
BOOL Dump_Create(const std::string& dumpPath, DumpCallback callback);
