// The reporter's window from the start of a run to its first picture,
// beside a run that ends at once (a quoted dump path, the floor). Prints
// both medians and the goal; ends with 1 on a failure or a missed goal.
#include "core/PublicData.h"
#include "error_reporter/QuibbetMain.h"
#include "platform/dui/UITesting.h"
#include "platform/win/WinFolders.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoalMs = 300;
// An odd count, so that Median has a true middle value.
constexpr int kRuns = 9;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Takes a copy because it sorts. The list must not be empty; with nine values the result is v[4],
// the fifth smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

int main() {
    const fs::path home = fs::temp_directory_path() / "quibbet_bench";
    // Clears what an interrupted earlier run may have left; the tree is removed again at the end.
    fs::remove_all(home);
    fs::create_directories(home / "data");
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    const char* bin = std::getenv("YP_BIN_DIR");
    const fs::path program = home / "program";
    fs::create_directories(program);
    // The skins are linked rather than copied, from YP_BIN_DIR or else from "bin" under the
    // current directory.
    fs::create_directory_symlink(fs::absolute(bin ? bin : "bin") / "skin", program / "skin");
    Write((program / "install.ini").string(), "[Install]\nDeviceSN=SP15C0042\n");
    ::setenv("YP_PROGRAM_DIR", (program.string() + "/").c_str(), 1);
    WorkingFolders.m_strProgramDir = program.string() + "/";
    DuiTest::EnsureApplication();
    // Asked for after XDG_DATA_HOME is set, so that the info folder lies inside the bench's own
    // tree.
    const std::string info = GetRoamingAppDataDir() + "PlimbInfo/";
    fs::create_directories(info + "QX_log");
    Write(info + "config.ini", "[LanguageType]\nLanguageTypeSelect=eng\n");

    bool ok = true;
    std::vector<double> window, floor;
    for (int i = 0; i < kRuns; ++i) {
        const std::string dump = info + "bench.dmp";
        // Written anew in each round, because a run that shows the window is expected to take the
        // dump away.
        Write(dump, "signal 11 (SIGSEGV)\n");
        Write(info + "QX_log/today.log", "start\n");
        const auto start = Clock::now();
        bool shown = false;
        // Registered before QuibbetMain is called, since the click on Cancel inside it is what
        // ends that run.
        DuiTest::WhenWindowOpens(
            "QuibbetWnd",
            [&](HWND h) {
                const QImage image = DuiTest::Render(h);
                // The time is taken right after the picture is drawn, so the checks and the click
                // below are not measured.
                window.push_back(Ms(start, Clock::now()));
                shown = !image.isNull() && DuiTest::IsShown(h, "DmpFile");
                DuiTest::Click(h, "SignUploadCancel");
            },
            30000);
        QuibbetMain(dump);
        if (!shown || fs::exists(dump)) ok = false;

        // The quotes are part of the path, so its extension is .dmp with a quote after it and the
        // dump is refused.
        const std::string quoted = "\"" + dump + "\"";
        Write(dump, "signal 11 (SIGSEGV)\n");
        const auto at = Clock::now();
        QuibbetMain(quoted);
        floor.push_back(Ms(at, Clock::now()));
        if (!fs::exists(dump)) ok = false;  // a path it does not take is left alone
        fs::remove(dump);
    }
    if (window.size() != static_cast<std::size_t>(kRuns)) ok = false;
    // With no window at all, 1e9 misses the goal and Median is spared an empty list.
    const double up = window.empty() ? 1e9 : Median(window);
    std::printf("report window up and painted: %.1f ms (goal at most %.0f ms)\n", up, kGoalMs);
    std::printf("start that ends at once (floor): %.3f ms\n", Median(floor));
    if (!ok) std::fprintf(stderr, "a run did not go as expected\n");
    fs::remove_all(home);
    return ok && up <= kGoalMs ? 0 : 1;
}
