/*
 * Builds a throwaway home folder during static setup, points HOME and the XDG variables at it, and
 * deletes it when the process ends. The home is one function-local static, so whichever caller
 * comes first creates it and later callers share it. Temporary folders handed to tests live inside
 * it and go with it.
 */
#include "testing/TestHome.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace yp::testing {
namespace {

fs::path CreateHome() {
    std::string tmpl = (fs::temp_directory_path() / "yp-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    fs::path home(tmpl);
    fs::create_directories(home / ".local/share");
    fs::create_directories(home / ".config");
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "run");
    ::chmod((home / "run").c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
    // Set only when absent, so a value given from outside wins over this default.
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!getenv("OMP_THREAD_LIMIT")) setenv("OMP_THREAD_LIMIT", "1", 1);
    return home;
}

struct HomeCleaner {
    fs::path home = CreateHome();
    // The destructor compares this pid, so a forked child that exits normally leaves its parent's
    // home in place.
    pid_t owner = getpid();
    ~HomeCleaner() {
        if (getpid() != owner || getenv("YP_KEEP_TEST_HOME")) return;
        // With an error code a failed removal does not throw, which would end the process from
        // inside a destructor.
        std::error_code ec;
        fs::remove_all(home, ec);
    }
};

HomeCleaner& Home() {
    static HomeCleaner h;
    return h;
}

// Make the home before any test (or static object of a test) runs.
[[maybe_unused]] const bool kHomeReady = (Home(), true);

}  // namespace

const fs::path& TestHome() { return Home().home; }

fs::path MakeTempDir(const std::string& hint) {
    // One counter serves all hints, so names never repeat within a process: "a" then "b" gives a-1
    // and b-2.
    static int counter = 0;
    fs::path p = TestHome() / (hint + "-" + std::to_string(++counter));
    fs::create_directories(p);
    return p;
}

fs::path SourceDir() {
    const char* s = getenv("YP_SOURCE_DIR");
    return s ? fs::path(s) : fs::path(YP_SOURCE_DIR_DEFAULT);
}

fs::path BinDir() {
    // Absolute, as the program's own folder always is: a relative one stops
    // meaning the same folder once something changes the working folder.
    const char* s = getenv("YP_BIN_DIR");
    return fs::absolute(s ? fs::path(s) : fs::path(YP_BIN_DIR_DEFAULT));
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace yp::testing
