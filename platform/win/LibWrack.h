#pragma once
// Crash dumps. Dump_Create installs handlers for SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT that run on an alternate stack, write a text dump
// (signal, fault address, registers, backtrace, memory map) with
// async-signal-safe calls only, then call the callback with the dump path.
// When the callback returns, the signal's default action ends the process.
//
// dumpPath is the dump file's full path. When it names a folder (ends in
// "/" or is an existing folder) the file is that folder + the local time of
// the crash as "%04d%02d%02d_%02d%02d%02d%02d" (year ... second, then the
// millisecond with at least two digits) + ".dmp", the system's dump naming.
//
// The alternate signal stack is set for the calling thread; other threads
// get one with Dump_PrepareThread (without it, a stack overflow there ends
// the process without a dump).
#include "platform/win/WinTypes.h"

#include <string>

// Runs on the crashing thread inside the signal handler: only
// async-signal-safe work (see StartProcessFromSignalHandler, TerminateProcess
// on the own process).
using DumpCallback = void (*)(const char* dumpPath);

// Installs (or re-installs with a new path/callback). FALSE when the path is
// empty or too long (more than 1,023 bytes) or the handlers cannot be set.
BOOL Dump_Create(const std::string& dumpPath, DumpCallback callback);

// Gives the calling thread its own alternate signal stack (kept until the
// thread ends). TRUE when it has one.
BOOL Dump_PrepareThread();
