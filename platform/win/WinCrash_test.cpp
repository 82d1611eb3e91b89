/*
 * Checks that a process killed by a fatal signal leaves a dump and hands its path to the callback.
 * Each crash happens in a forked child, which installs the handler and then crashes, while the
 * parent waits and judges the exit status and the files left behind. Child and parent have
 * separate memory after the fork, so the dump path and the fault address come back through files.
 */
#include "platform/win/LibWrack.h"

#include "platform/base/FileReplace.h"
#include "platform/win/WinProcess.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A fixed buffer, filled before fork so that the child inherits it; the callback runs in a signal
// handler, where building a string could allocate.
char g_marker[512];
HANDLE g_self = nullptr;

// Writes the dump path into the marker file (signal-safe calls only).
void WriteMarker(const char* dumpPath) {
    int fd = ::open(g_marker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    (void)!::write(fd, dumpPath, std::strlen(dumpPath));
    ::close(fd);
}

void MarkAndReturn(const char* dumpPath) { WriteMarker(dumpPath); }

// Ends the process inside the callback, so the parent must see exit code 4 instead of death by the
// signal.
void MarkAndEndWith4(const char* dumpPath) {
    WriteMarker(dumpPath);
    TerminateProcess(g_self, 4);
}

enum class Crash { kSegv, kAbort, kFpe };

// Runs in a child: installs the handler, then crashes as asked.
[[noreturn]] void CrashChild(const std::string& dumpPath, DumpCallback cb, Crash how, const std::string& addrFile) {
    // Exit codes 50 (handler not installed) and 51 (crash survived) match no expected result, so
    // the parent's checks fail on either. _exit skips the exit handlers and buffered output copied
    // from the parent.
    if (!Dump_Create(dumpPath, cb)) ::_exit(50);
    if (how == Crash::kSegv) {
        // A page without access rights gives a fault at an address known beforehand.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        char text[32];
        int n = std::snprintf(text, sizeof text, "0x%016llx",
                              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(page)));
        // Has to come before the faulting store, after which this function does not go on.
        yp::base::WriteFileAtomically(addrFile, std::string_view(text, static_cast<std::size_t>(n)));
        *static_cast<volatile char*>(page) = 1;
    } else if (how == Crash::kAbort) {
        std::abort();
    } else {
        ::raise(SIGFPE);
    }
    ::_exit(51);
}

TEST(CrashDump, FatalSignalWritesDumpAndCallsBack) {
    void* warm[1];
    ::backtrace(warm, 1);  // the unwinder is loaded before fork
    g_self = GetCurrentProcess();
    struct Case {
        Crash how;
        DumpCallback callback;
        int signal;
        const char* name;
        bool endsWith4;
    };
    const Case cases[] = {
        {Crash::kSegv, MarkAndReturn, SIGSEGV, "SIGSEGV", false},
        {Crash::kSegv, MarkAndEndWith4, SIGSEGV, "SIGSEGV", true},
        {Crash::kAbort, MarkAndReturn, SIGABRT, "SIGABRT", false},
        {Crash::kFpe, MarkAndEndWith4, SIGFPE, "SIGFPE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = yp::testing::MakeTempDir("crash");
        std::string dump = (dir / "20260112_08303805.dmp").string();
        std::string addrFile = (dir / "addr").string();
        std::snprintf(g_marker, sizeof g_marker, "%s", (dir / "marker").c_str());
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) CrashChild(dump, c.callback, c.how, addrFile);
        int status = 0;
        // Waiting first means the child has finished writing before its files are read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.endsWith4) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 4);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.signal);
        }
        EXPECT_EQ(yp::testing::ReadFile(dir / "marker"), dump);
        std::string text = yp::testing::ReadFile(dump);
        EXPECT_NE(text.find(std::string("Signal: ") + std::to_string(c.signal) + " (" + c.name + ")"),
                  std::string::npos);
        EXPECT_NE(text.find("Registers:"), std::string::npos);
        EXPECT_NE(text.find("Backtrace:\n"), std::string::npos);
        EXPECT_NE(text.find("[stack]"), std::string::npos);  // the memory map
        EXPECT_NE(text.find("End of dump"), std::string::npos);
        if (c.how == Crash::kSegv) {
            EXPECT_NE(text.find("Fault address: " + yp::testing::ReadFile(addrFile)), std::string::npos);
        }
    }
}

TEST(CrashDump, FolderPathGetsATimeName) {
    fs::path dir = yp::testing::MakeTempDir("crashdir");
    std::snprintf(g_marker, sizeof g_marker, "%s", (dir / "marker").c_str());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The abort branch writes no address, so the address file name may be empty.
    if (child == 0) CrashChild(dir.string() + "/", MarkAndReturn, Crash::kAbort, "");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::string dump = yp::testing::ReadFile(dir / "marker");
    fs::path name = fs::path(dump).filename();
    EXPECT_EQ(fs::path(dump).parent_path(), dir);
    EXPECT_EQ(name.extension(), ".dmp");
    std::string stem = name.stem().string();
    // A stem such as 20260112_08303805 has 8 + 1 + 8 = 17 characters, with the underscore at index
    // 8.
    ASSERT_GE(stem.size(), 17u) << stem;
    ASSERT_LE(stem.size(), 18u) << stem;
    EXPECT_EQ(stem[8], '_');
    EXPECT_TRUE(fs::exists(dump));
}

TEST(CrashDump, RejectsUnusablePaths) {
    EXPECT_FALSE(Dump_Create("", nullptr));
    EXPECT_FALSE(Dump_Create(std::string(2000, 'a'), nullptr));
}

}  // namespace
