#pragma once
// Set-up shared by the online tests: an installation file, an info folder
// with its settings file, and the day's log, all in the test's home.
#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "core/LogWriter.h"
#include "testing/TestHome.h"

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

}  // namespace yp::testing
