#pragma once
// Processes: start a program by absolute path with an argument vector
// (posix_spawn, never a shell), wait, exit codes, the own process, and the
// shell's "open" through xdg-open. Process handles are waitable
// (WaitForSingleObject: signalled when the process has ended) and closed
// with CloseHandle (closing never ends the process).
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD PROCESS_ALL_ACCESS = 0x1FFFFFu;

// Starts program (an absolute path to an executable) with args as argv[1..]
// (argv[0] is the program path). hidden passes YP_START_HIDDEN=1 in the
// child's environment (shown removes it). Returns a process handle, or
// nullptr with the last error set. processId receives the child's pid.
HANDLE StartProcess(const std::string& program, const std::vector<std::string>& args, bool hidden,
                    DWORD* processId = nullptr);

// STILL_ACTIVE while running; otherwise the exit status, the code given to
// TerminateProcess, or 128 + signal number for a process ended by a signal.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// Kills the process (SIGKILL); its exit code then reads as exitCode. On the
// own process (GetCurrentProcess or OpenProcess of the own pid) it ends it at
// once with exitCode (_exit: safe in a signal handler).
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// Pseudo handle of the own process (needs no CloseHandle).
HANDLE GetCurrentProcess();
// Only the own process can be opened (others: ERROR_ACCESS_DENIED); it gives
// the pseudo handle of GetCurrentProcess, which TerminateProcess recognises
// without locking (safe in a crash handler).
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
DWORD GetCurrentProcessId();

// Flushes stdio and ends the own process with exitCode, without running
// static destructors while other threads may still run.
[[noreturn]] void ExitProcess(UINT exitCode);

// "Opens" a file, folder or URL with xdg-open (spawned, no shell, not waited
// for). A target with a scheme must be http, https, mailto or file; anything
// else must be an existing path. FALSE with ERROR_FILE_NOT_FOUND /
// ERROR_INVALID_PARAMETER / a spawn error.
BOOL ShellExecuteOpen(const std::string& target);
// The same, with the opener's process handle (its exit code tells whether
// it found a program for the target); nullptr with the last error set.
HANDLE ShellExecuteOpenProcess(const std::string& target);

// The shell's "open" of the system's calls: an executable file is started
// with params as its single argument (empty params: none; showCmd 0 =
// hidden); anything else is opened as ShellExecuteOpen(file) (params must be
// empty). verb must be "open" or null. Returns a value above 32 on success,
// else an error code of 32 or less (2 file not found, 5 access denied,
// 8 out of memory, 31 no association / bad target).
HINSTANCE ShellExecute(HWND hwnd, const char* verb, const std::string& file, const std::string& params,
                       const std::string& directory, int showCmd);

// For crash handlers: starts program with one argument (arg may be null),
// inheriting the environment, using only async-signal-safe calls (no
// malloc, no atfork handlers). Returns the pid or -1.
long StartProcessFromSignalHandler(const char* program, const char* arg);
