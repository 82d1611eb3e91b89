#pragma once
// Set-up shared by the online tests: an installation file, an info folder
// with its settings file, and the day's log, all in the test's home.
#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "core/LogWriter.h"
#include "testing/TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace yp::testing {

// The bundle identifier of the fixture's installation file.
inline constexpr const char* kTestAppBundle = "test.bundle.fixture";

inline const std::filesystem::path& OnlineTestFolder() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = MakeTempDir("online");
        WriteFile(d / "install.ini",
                  std::string("[Install]\nDataFileKey=OnlineTestsDataFileKey-000000001\nDeviceSN=SN-TEST-1\n"
                              "AppBundle=") +
                      kTestAppBundle + "\n");
        SetInstallFile((d / "install.ini").string());
        std::filesystem::create_directories(d / "info");
        WriteFile(d / "info" / "config.ini", "");
        g_ConctrlIni.EnsureIniFile(d.string(), (d / "info").string(), "config.ini");
        g_LogWriter.Init((d / "log").string());
        return d;
    }();
    return dir;
}

inline std::string LogText() { return ReadFile(g_LogWriter.FilePath()); }

// xdg-open's generic opener hands an address to $BROWSER: this one writes it
// (one line) to Seen() in dir. Usable only where xdg-open exists.
class BrowserStandIn {
public:
    explicit BrowserStandIn(const std::filesystem::path& dir) : m_seen(dir / "opened.txt") {
        const std::filesystem::path opener = dir / "opener.sh";
        WriteFile(opener, "#!/bin/sh\necho \"$1\" > " + m_seen.string() + "\n");
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        ::setenv("BROWSER", opener.c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("DISPLAY");
    }
    ~BrowserStandIn() { ::unsetenv("BROWSER"); }
    static bool Available() { return std::filesystem::exists("/usr/bin/xdg-open"); }
    // Whether an address has arrived, and the text written.
    bool Opened() const { return std::filesystem::exists(m_seen) && std::filesystem::file_size(m_seen) > 0; }
    std::string Seen() const { return ReadFile(m_seen); }

private:
    std::filesystem::path m_seen;
};

}  // namespace yp::testing
