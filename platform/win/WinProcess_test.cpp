/*
 * Checks starting, waiting for, ending and opening processes by running small system tools such as
 * touch, printenv and sleep, and reading their exit codes or the files they leave. Most child runs
 * go through RunToEnd, which waits before it reads the code. Calls that end the own process run in
 * a forked child, so that the test program survives and can inspect the status.
 */
#include "platform/win/WinProcess.h"

#include "platform/win/WinSync.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Starts a program, waits up to ten seconds and returns its exit code. 0xDEAD marks a failed
// start; it lies above 255, so no normal exit status can equal it.
DWORD RunToEnd(const std::string& program, const std::vector<std::string>& args, bool hidden = false) {
    HANDLE p = StartProcess(program, args, hidden);
    EXPECT_NE(p, nullptr) << program << " " << GetLastError();
    if (!p) return 0xDEAD;
    EXPECT_EQ(WaitForSingleObject(p, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(p, &code));
    EXPECT_TRUE(CloseHandle(p));
    return code;
}

TEST(Process, ArgumentsArriveVerbatim) {
    fs::path dir = yp::testing::MakeTempDir("args");
    // touch makes one file per argument, named exactly as the argument.
    const std::vector<std::string> names = {"with space", "$(echo x);ls|cat&",    "'single' \"double\"",
                                            "*glob?[a]",  "back\\slash `tick` ~", "-dash"};
    // "--" ends touch's options, so the names after it count as files only.
    std::vector<std::string> args = {"--"};
    for (const auto& n : names) args.push_back((dir / n).string());
    EXPECT_EQ(RunToEnd("/usr/bin/touch", args), 0u);
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) found.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so both lists are sorted before they are compared.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST(Process, ExitCodesHiddenFlagAndTerminate) {
    EXPECT_EQ(RunToEnd("/bin/true", {}), 0u);
    EXPECT_EQ(RunToEnd("/bin/false", {}), 1u);
    // printenv answers 0 when the variable is set, 1 when not.
    ::setenv("YP_START_HIDDEN", "1", 1);
    EXPECT_EQ(RunToEnd("/usr/bin/printenv", {"YP_START_HIDDEN"}, true), 0u);
    // The variable is set in this process, so the 1 proves that a start without hidden strips it
    // and does not just leave it unset.
    EXPECT_EQ(RunToEnd("/usr/bin/printenv", {"YP_START_HIDDEN"}, false), 1u);
    ::unsetenv("YP_START_HIDDEN");
    // Now the parent lacks it, so the 0 proves that hidden adds it.
    EXPECT_EQ(RunToEnd("/usr/bin/printenv", {"YP_START_HIDDEN"}, true), 0u);

    DWORD pid = 0;
    HANDLE sleeper = StartProcess("/bin/sleep", {"10"}, true, &pid);
    ASSERT_NE(sleeper, nullptr);
    EXPECT_GT(pid, 0u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(sleeper, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // The sleep lasts ten seconds, so a wait of 20 ms has to time out.
    EXPECT_EQ(WaitForSingleObject(sleeper, 20), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(sleeper, 4));
    // The kill is not instant, so the code is read only after the wait has seen the child end.
    EXPECT_EQ(WaitForSingleObject(sleeper, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(sleeper, &code));
    EXPECT_EQ(code, 4u);
    EXPECT_FALSE(TerminateProcess(sleeper, 5));  // already ended
    CloseHandle(sleeper);

    // Ended by a signal from elsewhere: 128 + signal.
    HANDLE other = StartProcess("/bin/sleep", {"10"}, false, &pid);
    ASSERT_NE(other, nullptr);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_EQ(WaitForSingleObject(other, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(other, &code));
    // SIGTERM is 15, so this is 143. TerminateProcess was not called here, so no given code
    // replaces it.
    EXPECT_EQ(code, 128u + SIGTERM);
    CloseHandle(other);
}

TEST(Process, StartFailures) {
    EXPECT_EQ(StartProcess("true", {}, false), nullptr);  // not an absolute path
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(StartProcess("/nonexistent/program", {}, false), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    fs::path dir = yp::testing::MakeTempDir("noexec");
    yp::testing::WriteFile(dir / "plain", "echo hi\n");
    fs::permissions(dir / "plain", fs::perms(0644));
    // Mode 0644 has no execute bit, so the start is refused before anything is spawned.
    EXPECT_EQ(StartProcess((dir / "plain").string(), {}, false), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Executable but no program: never handed to a shell.
    yp::testing::WriteFile(dir / "script", "touch " + (dir / "ran").string() + "\n");
    fs::permissions(dir / "script", fs::perms(0755));
    // The file has no "#!" line, so the kernel rejects it with ENOEXEC. A shell fallback would
    // have created "ran".
    EXPECT_EQ(StartProcess((dir / "script").string(), {}, false), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
    EXPECT_FALSE(fs::exists(dir / "ran"));
    // A directory exists and can be searched, but it is not a regular file.
    EXPECT_EQ(StartProcess("/tmp", {}, false), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Process, OwnProcess) {
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
    HANDLE self = GetCurrentProcess();
    EXPECT_EQ(self, GetCurrentProcess());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(self, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(CloseHandle(self));  // a pseudo handle stays
    EXPECT_TRUE(GetExitCodeProcess(self, &code));
    HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // TerminateProcess on the own process ends it with the code at once.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The fork inherits the handle value and g_selfHandle, so the shortcut matches. Status 99
        // would show that TerminateProcess had returned.
        TerminateProcess(opened, 4);
        ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    CloseHandle(opened);

    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ExitProcess(7);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(Process, ShellOpenChecksItsTarget) {
    struct Case {
        const char* target;
        DWORD error;
    };
    const Case cases[] = {
        {"", ERROR_INVALID_PARAMETER},
        {"javascript:alert(1)", ERROR_INVALID_PARAMETER},
        {"smb://host/share", ERROR_INVALID_PARAMETER},
        {"/nonexistent/file.pdf", ERROR_FILE_NOT_FOUND},
        {"--help", ERROR_FILE_NOT_FOUND},  // no such file; never an option
    };
    // Each case fails before xdg-open is looked up, so the loop starts nothing and does not need
    // it installed. "--help" has no colon, so it is resolved as a path in the current folder.
    for (const Case& c : cases) {
        EXPECT_FALSE(ShellExecuteOpen(c.target)) << c.target;
        EXPECT_EQ(GetLastError(), c.error) << c.target;
    }
    // The shell's numbers: above 32 for success, small codes for errors.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(ShellExecute(nullptr, "open", "/nonexistent/x", "", "", 1)), 2);
    // The verb is checked before the file, so /bin/true is not started here.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(ShellExecute(nullptr, "print", "/bin/true", "", "", 1)), 31);
    EXPECT_GT(reinterpret_cast<std::intptr_t>(ShellExecute(nullptr, "open", "/bin/true", "a b c", "", 0)), 32);
}

TEST(Process, SignalSafeStartRunsTheProgram) {
    fs::path dir = yp::testing::MakeTempDir("sigstart");
    std::string target = (dir / "made by child").string();
    long pid = StartProcessFromSignalHandler("/usr/bin/touch", target.c_str());
    ASSERT_GT(pid, 0);
    int status = 0;
    // There is no handle for this child, so the test reaps it by its pid.
    ASSERT_EQ(::waitpid(static_cast<pid_t>(pid), &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(target));
}

}  // namespace
