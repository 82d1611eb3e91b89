/*
 * Runs child programs with posix_spawn and hands them out as Windows-style process handles, each
 * backed by a ProcessObject in the handle table. ShellExecute starts an executable directly
 * through StartProcess, and sends other targets through ShellExecuteOpen and
 * ShellExecuteOpenProcess, which check them and start xdg-open by the same StartProcess. The
 * kernel gives a child's exit status once, so whoever collects it first, a waiter or a query,
 * stores it in the object under the shared wait lock. The own process has one permanent handle,
 * also kept in an atomic, so that a crash handler can end the process without a table lookup.
 */
#include "platform/win/WinProcess.h"

#include "platform/win/WinFolders.h"
#include "platform/win/WinSync.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kHiddenVar = "YP_START_HIDDEN";

// Stands for a child or for the own process (self_). reaped_ goes from false to true once; after
// that pid_ must not reach waitpid or kill, because the kernel may have given the number to
// another process.
class ProcessObject : public WinObject {
public:
    ProcessObject(pid_t pid, bool self) : pid_(pid), self_(self) {}

    ~ProcessObject() override {
        // The own process is not its own child, and a reaped child has nothing left to collect.
        if (self_ || reaped_) return;
        int status = 0;
        // 0 means the child still runs. The other results mean it was reaped just now or cannot be
        // waited for.
        if (::waitpid(pid_, &status, WNOHANG) != 0) return;
        // Still running: reap it whenever it ends, so that no zombie stays.
        pid_t pid = pid_;
        // The thread gets a copy of the pid, since this object is gone before the child ends. It
        // blocks for as long as the child lives.
        std::thread([pid] {
            int st = 0;
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
        }).detach();
    }

    bool Waitable() const override { return true; }
    // The own process never counts as ended, so it must not reach waitpid.
    bool IsSignaledLocked() override { return !self_ && ReapLocked(); }
    // Nothing here announces a child's end; it shows only when waitpid is asked, hence a polling
    // interval.
    DWORD PollIntervalMs() const override { return 5; }

    pid_t pid() const { return pid_; }
    bool self() const { return self_; }

    // With the wait lock held: true once the child has ended (and is reaped).
    bool ReapLocked() {
        if (reaped_) return true;
        int status = 0;
        pid_t r;
        do {
            // WNOHANG keeps the call from blocking while the wait lock is held, which would stall
            // other users of that lock.
            r = ::waitpid(pid_, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid_) {
            reaped_ = true;
            if (WIFEXITED(status)) {
                // WEXITSTATUS gives 0 to 255, so a normal exit can never read as STILL_ACTIVE
                // (259).
                exitCode_ = static_cast<DWORD>(WEXITSTATUS(status));
            } else if (WIFSIGNALED(status)) {
                // A death by signal reads as the code given to TerminateProcess if that call came
                // first, else as 128 plus the signal: SIGTERM (15) gives 143. A child that exits
                // by itself before the kill lands takes the branch above and keeps its own status.
                exitCode_ = terminated_ ? terminateCode_ : 128u + static_cast<DWORD>(WTERMSIG(status));
            }
            return true;
        }
        if (r < 0 && errno == ECHILD) {
            // Reaped elsewhere: it has ended, its code is unknown.
            reaped_ = true;
            exitCode_ = terminated_ ? terminateCode_ : 0;
            return true;
        }
        // Still running: exitCode_ stays at its initial STILL_ACTIVE, which GetExitCodeProcess
        // then reports.
        return false;
    }

    DWORD exitCodeLocked() const { return exitCode_; }
    void MarkTerminatedLocked(UINT code) {
        terminated_ = true;
        terminateCode_ = code;
    }
    // One mutex for all process objects. The methods ending in Locked expect the caller to hold
    // it.
    static std::mutex& Lock() { return WaitLock(); }

private:
    pid_t pid_;
    bool self_;
    bool reaped_ = false;
    bool terminated_ = false;
    DWORD terminateCode_ = 0;
    DWORD exitCode_ = STILL_ACTIVE;
};

// The own process's handle, readable from a signal handler.
std::atomic<HANDLE> g_selfHandle{nullptr};

std::shared_ptr<ProcessObject> SelfObject() {
    static std::shared_ptr<ProcessObject> self = std::make_shared<ProcessObject>(::getpid(), true);
    return self;
}

// The regular-file test matters because a directory with search permission also passes X_OK.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The environment for a child: ours without YP_START_HIDDEN, plus it when hidden.
std::vector<std::string> ChildEnvironment(bool hidden) {
    std::vector<std::string> env;
    std::size_t nameLen = std::strlen(kHiddenVar);
    for (char** e = environ; e && *e; ++e) {
        // The '=' test limits the match to the exact name: YP_START_HIDDEN_X=1 has '_' at that
        // position and is kept.
        if (std::strncmp(*e, kHiddenVar, nameLen) == 0 && (*e)[nameLen] == '=') continue;
        env.emplace_back(*e);
    }
    if (hidden) env.push_back(std::string(kHiddenVar) + "=1");
    return env;
}

// Builds the null-terminated array that argv and envp need. The pointers lead into the strings
// themselves, so the vector must outlive the result and must not grow or change meanwhile.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

bool HasUrlScheme(const std::string& target, std::string* scheme) {
    std::size_t colon = target.find(':');
    if (colon == std::string::npos || colon < 2) return false;  // "C:" style is not a scheme here
    for (std::size_t i = 0; i < colon; ++i) {
        char c = target[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    scheme->clear();
    for (std::size_t i = 0; i < colon; ++i)
        *scheme += static_cast<char>((target[i] >= 'A' && target[i] <= 'Z') ? target[i] - 'A' + 'a' : target[i]);
    return true;
}

// Looks in fixed places and not in PATH, as StartProcess needs an absolute path. Empty when none
// of them has it.
std::string FindXdgOpen() {
    for (const char* candidate : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"})
        if (IsExecutableFile(candidate)) return candidate;
    return {};
}

HINSTANCE ShellResult(std::intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

// The shell's small error numbers for a last-error code.
std::intptr_t ShellErrorCode(DWORD err) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
            return 2;
        case ERROR_PATH_NOT_FOUND:
            return 3;
        case ERROR_ACCESS_DENIED:
            return 5;
        case ERROR_NOT_ENOUGH_MEMORY:
            return 8;
        default:
            // Everything else, ERROR_BAD_EXE_FORMAT included, reads as 31.
            return 31;
    }
}

}  // namespace

HANDLE StartProcess(const std::string& program, const std::vector<std::string>& args, bool hidden, DWORD* processId) {
    if (program.empty() || program[0] != '/') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::vector<std::string> argvStrings;
    argvStrings.reserve(args.size() + 1);
    argvStrings.push_back(program);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = ChildEnvironment(hidden);
    std::vector<char*> argv = Pointers(argvStrings);
    std::vector<char*> envp = Pointers(envStrings);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    // Closes descriptors from 3 up in the child, so it inherits just stdin, stdout and stderr and
    // cannot hold our files or sockets open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals would otherwise survive the exec. The child starts with an empty
    // mask and default actions; both settings take effect only through the flags set below.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so rc is used and not errno.
    if (rc != 0) {
        if (rc == ENOEXEC) {
            SetLastError(ERROR_BAD_EXE_FORMAT);
        } else {
            SetLastErrorFromErrno(rc);
        }
        return nullptr;
    }
    if (processId) *processId = static_cast<DWORD>(pid);
    // From here the object looks after the child: closing the handle leaves it running, and the
    // destructor sees to its reaping.
    return RegisterHandle(std::make_shared<ProcessObject>(pid, false));
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    auto obj = LookupHandleAs<ProcessObject>(process);
    if (!obj) return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (obj->self()) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    std::lock_guard<std::mutex> lock(ProcessObject::Lock());
    // Collects the status itself, so the caller need not have waited before. The result can be
    // ignored: for a running child the stored code is still STILL_ACTIVE.
    obj->ReapLocked();
    *exitCode = obj->exitCodeLocked();
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    // The own process ends without touching the handle table (crash path).
    if (process != nullptr && process == g_selfHandle.load()) ::_exit(static_cast<int>(exitCode));
    auto obj = LookupHandleAs<ProcessObject>(process);
    if (!obj) return FALSE;
    // Must come before the code for children: killing our own pid with SIGKILL would lose
    // exitCode.
    if (obj->self()) ::_exit(static_cast<int>(exitCode));
    std::lock_guard<std::mutex> lock(ProcessObject::Lock());
    // Reaping first keeps the kill on target: an unreaped child still holds its pid, and the lock
    // stops others from reaping it before the kill below.
    if (obj->ReapLocked()) {
        SetLastError(ERROR_ACCESS_DENIED);  // it has already ended
        return FALSE;
    }
    obj->MarkTerminatedLocked(exitCode);
    // The kill does not wait. A caller that needs the child gone must wait on the handle
    // afterwards.
    if (::kill(obj->pid(), SIGKILL) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

// The first call registers the handle and publishes it in g_selfHandle. Until then
// TerminateProcess cannot take its shortcut without locks, so a program with a crash handler has
// to call this or OpenProcess beforehand.
HANDLE GetCurrentProcess() {
    static HANDLE handle = [] {
        HANDLE h = RegisterPermanentHandle(SelfObject());
        g_selfHandle = h;
        return h;
    }();
    return handle;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
    if (processId != static_cast<DWORD>(::getpid())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return GetCurrentProcess();  // the same permanent handle: closing it keeps it
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

void ExitProcess(UINT exitCode) {
    // _exit does not flush stdio, so buffered output would be lost without this.
    std::fflush(nullptr);
    ::_exit(static_cast<int>(exitCode));
}

BOOL ShellExecuteOpen(const std::string& target) {
    HANDLE opener = ShellExecuteOpenProcess(target);
    if (!opener) return FALSE;
    CloseHandle(opener);
    return TRUE;
}

HANDLE ShellExecuteOpenProcess(const std::string& target) {
    if (target.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string argument;
    std::string scheme;
    // A leading '/' means a path even when a colon follows, as in "/a:b". A relative name such as
    // "ab:c" is taken as a URL with scheme "ab" and refused below.
    if (target[0] != '/' && HasUrlScheme(target, &scheme)) {
        if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "file") {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        argument = target;
    } else {
        // An absolute, existing path, so that it can never read as an option.
        char buf[PATH_MAX];
        if (!::realpath(target.c_str(), buf)) {
            SetLastErrorFromErrno(errno);
            return nullptr;
        }
        argument = buf;
    }
    std::string opener = FindXdgOpen();
    if (opener.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return StartProcess(opener, {argument}, false);
}

HINSTANCE ShellExecute(HWND, const char* verb, const std::string& file, const std::string& params,
                       const std::string& directory, int showCmd) {
    if (verb && std::strcmp(verb, "open") != 0) return ShellResult(31);
    if (file.empty()) return ShellResult(2);
    std::string path = file;
    if (file[0] != '/') {
        // A relative name is looked up in the given folder, else in the
        // program folder (as Windows looks in the folder the program was
        // started from), then in the current folder.
        std::string base = !directory.empty() ? directory : GetProgramDir();
        if (!base.empty() && base.back() != '/') base += '/';
        struct stat st {};
        char buf[PATH_MAX];
        // The folder is used only when absolute: "tools/x" with "/opt/app" gives
        // "/opt/app/tools/x". A name found in neither place, a URL for instance, stays as given
        // and goes on to ShellExecuteOpen.
        if (!base.empty() && base[0] == '/' && ::stat((base + file).c_str(), &st) == 0) {
            path = base + file;
        } else if (::realpath(file.c_str(), buf)) {
            path = buf;
        }
    }
    if (path[0] == '/' && IsExecutableFile(path)) {
        std::vector<std::string> args;
        // params is passed whole and not split at spaces: "a b c" arrives as one argument.
        if (!params.empty()) args.push_back(params);
        HANDLE process = StartProcess(path, args, showCmd == 0);
        if (!process) return ShellResult(ShellErrorCode(GetLastError()));
        CloseHandle(process);
        return ShellResult(42);
    }
    // xdg-open gets the target alone, so parameters would be silently dropped.
    if (!params.empty()) return ShellResult(31);
    if (ShellExecuteOpen(path)) return ShellResult(42);
    return ShellResult(ShellErrorCode(GetLastError()));
}

// Bypasses the handle table: the caller gets a bare pid and has to reap the child itself. A failed
// execve shows only as exit status 127, since the pid has been returned by then.
long StartProcessFromSignalHandler(const char* program, const char* arg) {
    if (!program) return -1;
    // A raw fork: no atfork handlers, no locks taken in the child.
    long pid = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (pid == 0) {
        // With a null arg the list simply ends after argv[0].
        char* argv[3] = {const_cast<char*>(program), const_cast<char*>(arg), nullptr};
        ::execve(program, argv, environ);
        ::_exit(127);
    }
    return pid;
}
