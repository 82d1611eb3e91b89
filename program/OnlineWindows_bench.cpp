// The online windows beside their floors: the settings dialog painted beside
// the message dialog, the problem report opened on a split page of 16 MP
// pictures beside copying them plus one reduced decode each, the update
// package downloaded with its digest beside `curl -o` of the same file, and
// the account web window's page shown beside a bare web view of that page
// (the first time each in a fresh process of its own, then on an engine
// already running; shown meaning the page's pixels drawn).
// Prints each figure beside its floor; ends with 1 on a failed operation.
// YP_BENCH_ONLY picks sections: settings, report, download, web.
#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ui/MsgDialog.h"
#include "online/HttpInterface.h"
#include "online/OnlineGlobals.h"
#include "online/UpdateCheck.h"
#include "online/settings/SettingDialog.h"
#include "online/ui/SignUploadMsgDlg.h"
#include "online/web/FormulaWebWindow.h"
#include "platform/dui/UITesting.h"
#include "platform/web_view/WebView.h"
#include "platform/win/WinMessages.h"
#include "testing/BenchFigures.h"
#include "testing/TestHttpServer.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <QEventLoop>
#include <QImage>
#include <QUrl>
#include <QWebEngineView>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using yp::bench::Check;
using yp::bench::Clock;
using yp::bench::Median;
using yp::bench::Ms;
using yp::bench::Record;

constexpr double kSettingsGoalMs = 100;
constexpr double kReportGoalRatio = 1.3;    // report opening / (copies + reduced decodes), at most
constexpr double kDownloadGoalRatio = 0.9;  // our throughput / curl's, at least
constexpr double kWebFirstGoalMs = 1500;
constexpr double kWebLaterGoalMs = 500;
constexpr int kRuns = 7;
constexpr int kFirstRuns = 3;  // fresh processes for each first-time figure

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Milliseconds from open() to the first paint of className's window, which
// close(hwnd) then closes.
double TimeToPainted(LPCTSTR className, const std::function<void()>& open, const std::function<void(HWND)>& close) {
    double ms = -1;
    const auto start = Clock::now();
    DuiTest::WhenWindowOpens(
        className,
        [&](HWND h) {
            DuiTest::PumpUntil([h] { return IsWindowVisible(h); }, 10000);
            const QImage image = DuiTest::Render(h);
            ms = Ms(start, Clock::now());
            Check(!image.isNull(), className);
            close(h);
            // A window that its close control did not close fails the run.
            if (!DuiTest::PumpUntil([h] { return !IsWindow(h); }, 10000)) {
                Check(false, className);
                ::PostMessage(h, WM_CLOSE, 0, 0);
            }
        },
        30000);
    open();
    Check(ms >= 0, className);
    return ms;
}

void SettingsBesideMessage() {
    std::vector<double> settings, message;
    for (int i = 0; i < kRuns; ++i) {
        message.push_back(TimeToPainted(
            "MsgDialog", [] { ShowMessageDialog(nullptr, "已完成！", "", MSG_ICON_SUCCESS); },
            [](HWND h) { DuiTest::Click(h, "OkButton"); }));
        settings.push_back(TimeToPainted(
            "UISkinPickerDialog", [] { RunSettingDialog(nullptr, nullptr); },
            [](HWND h) { DuiTest::Click(h, "closebtn"); }));
    }
    Record("settings dialog painted", Median(settings), kSettingsGoalMs, "ms");
    Record("message dialog painted", Median(message), 0, "ms");
}

void ReportBesideCopies(const fs::path& home) {
    // Three pictures of 4896 x 3264 with detail, as a camera writes them.
    const fs::path pages = home / "pages";
    fs::create_directories(pages);
    const std::vector<std::string> names = {"IMG_src.jpg", "IMG_L.jpg", "IMG_R.jpg"};
    for (std::size_t i = 0; i < names.size(); ++i)
        Check(yp::bench::WritePhoto((pages / names[i]).string(), 4896, 3264, static_cast<int>(i)), "write picture");
    CSignUploadQueue queue;
    SignUploadOwner owner;
    owner.queue = &queue;
    owner.currentPictures = [&](ReportPictures& out) {
        out = ReportPictures{(pages / names[0]).string(), (pages / names[1]).string(), (pages / names[2]).string()};
        return true;
    };
    std::vector<double> report, floor;
    for (int i = 0; i < kRuns; ++i) {
        report.push_back(TimeToPainted(
            "SignUploadMsgDlg", [&] { RunSignUploadDialog(owner); },
            [](HWND h) {
                Check(DuiTest::IsShown(h, "JpgFileLDest2"), "second half shown");
                Check(fs::exists(SignUploadFolder(CPublicData::GetInfoDir()) + "smallDst2.jpg"), "thumbnail made");
                DuiTest::Click(h, "SignUploadCancel");
            }));
        const fs::path copies = home / "copies";
        fs::remove_all(copies);
        fs::create_directories(copies);
        const auto start = Clock::now();
        for (const std::string& name : names) {
            std::error_code ec;
            Check(fs::copy_file(pages / name, copies / name, ec) && !ec, "copy");
            const cv::Mat small = cv::imread((copies / name).string(), cv::IMREAD_REDUCED_COLOR_8);
            Check(small.cols == 612 && small.rows == 408, "reduced decode");
        }
        floor.push_back(Ms(start, Clock::now()));
    }
    const double r = Median(report), f = Median(floor);
    Record("report dialog on a split page of 16 MP pictures", r, 0, "ms");
    Record("copying them plus one reduced decode each", f, 0, "ms");
    Record("report dialog / copies and decodes", r / f, kReportGoalRatio, "x");
}

// Runs args (looked up on PATH), its standard output into output when one
// is given; true on exit 0.
bool Spawn(std::vector<std::string> args, const std::string& output = "") {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// curl -s -o target url; true on exit 0.
bool Curl(const std::string& url, const std::string& target) { return Spawn({"curl", "-s", "-o", target, url}); }

// The settings dialog's way: the download on a worker thread, its progress
// sent to a window of this (the interface) thread, which runs its loop.
bool DownloadAsTheDialogDoes(const std::string& url, const std::string& digest, const std::string& target,
                             std::size_t size) {
    WPARAM total = 0, done = 0;
    const HWND progress = RegisterWindowHandle([&](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_DOWNLOAD_PROGRESS) (l == HTTP_NOTIFY_TOTAL ? total : done) = w;
        return 0;
    });
    // The loop sleeps until the worker ends, as the dialog's does.
    QEventLoop loop;
    bool fetched = false;
    std::string error;
    std::thread worker([&] {
        fetched = DownloadUpdatePackage(url, digest, target, progress, WM_DOWNLOAD_PROGRESS, nullptr, error);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    DuiTest::Pump(0);
    UnregisterWindowHandle(progress);
    if (!fetched) std::fprintf(stderr, "%s\n", error.c_str());
    return fetched && total == size && done == size && fs::file_size(target) == size;
}

void DownloadBesideCurl(const fs::path& home) {
    constexpr std::size_t kSize = 200u << 20;
    static std::string package(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i) package[i] = static_cast<char>((i * 2654435761u) >> 13);
    Write((home / "package.zip").string(), package);
    const std::string digest = FileSha256((home / "package.zip").string());
    Check(digest.size() == 64, "digest");
    // Each reply's copy of the package is made before the clock starts, so
    // that both downloads are timed against a server that only sends.
    static std::mutex replyLock;
    static std::string reply;
    auto prepareReply = [] {
        std::lock_guard<std::mutex> lock(replyLock);
        reply = package;
    };
    yp::testing::TestHttpServer server([](const yp::testing::HttpRequest&) {
        yp::testing::HttpResponse r;
        std::lock_guard<std::mutex> lock(replyLock);
        r.body = std::move(reply);
        return r;
    });
    const std::string url = server.BaseUrl() + "/Tramby.zip";
    std::vector<double> ours, curl;
    for (int i = 0; i < 5; ++i) {
        const std::string target = (home / "Tramby.zip").string();
        fs::remove(target);
        prepareReply();
        auto start = Clock::now();
        const bool fetched = DownloadAsTheDialogDoes(url, digest, target, kSize);
        ours.push_back(Ms(start, Clock::now()));
        Check(fetched, "package download");

        const std::string copy = (home / "curl.zip").string();
        fs::remove(copy);
        prepareReply();
        start = Clock::now();
        const bool curled = Curl(url, copy);
        curl.push_back(Ms(start, Clock::now()));
        Check(curled && fs::file_size(copy) == kSize, "curl download");
    }
    const double o = Median(ours), c = Median(curl);
    Record("package of 200 MB with its digest", o, 0, "ms");
    Record("curl -o of the same file", c, 0, "ms");
    // At least 0.9 of curl's throughput: at most 1 / 0.9 of its time.
    Record("package download / curl -o (time)", o / c, 1 / kDownloadGoalRatio, "x");
}

// A small account page, as the sign-in page is.
constexpr const char* kAccountPage = R"html(<html><head><meta charset="utf-8"><title>login</title></head>
<body style="font-family:sans-serif"><h1>Sign in</h1><form><input name="user"><input type="password" name="pw">
<button type="button" onclick="jsToNative(JSON.stringify({tagname:'CLOSE'}))">OK</button></form></body></html>)html";

// Whether the widget shows the page: its dark heading drawn.
bool ShowsPage(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) dark += qGray(image.pixel(x, y)) < 64;
    return dark > 50;
}

// Milliseconds from opening the sign-in window to its page shown.
double WebWindowToPageShown() {
    double ms = -1;
    CFormulaWebWindow* window = nullptr;
    const auto start = Clock::now();
    DuiTest::WhenWindowOpens(
        "FormulaWebWindow",
        [&](HWND h) {
            CWebView* view = window ? window->View() : nullptr;
            if (Check(
                    view && DuiTest::PumpUntil([view] { return view->IsShown() && ShowsPage(view->Widget()); }, 30000),
                    "web window page shown"))
                ms = Ms(start, Clock::now());
            Check(view && view->CurrentUrl() == g_strAccountPagesBase + "login/", "web window address");
            DuiTest::Click(h, "closebtn");
        },
        30000);
    Check(RunFormulaWebWindow(nullptr, 1, &window) == 2, "web window closed");
    return ms;
}

// The same for a plain view of the window's size, shown once loaded.
double BareViewToPageShown(const std::string& url) {
    double ms = -1;
    bool finished = false, ok = false;
    const auto start = Clock::now();
    {
        QWebEngineView view;
        view.resize(756, 612);
        QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool loaded) {
            ok = loaded;
            finished = true;
            view.show();
        });
        view.load(QUrl(QString::fromStdString(url)));
        if (Check(DuiTest::PumpUntil([&] { return finished && view.isVisible() && ShowsPage(&view); }, 30000) && ok,
                  "bare view shown"))
            ms = Ms(start, Clock::now());
    }
    DuiTest::Pump(0);
    return ms;
}

// The first sign-in page shown in a fresh process (this program run again
// with "--first window|bare PAGES-BASE"), median of a few.
double FirstTimeInFreshProcess(const std::string& kind, const fs::path& home) {
    std::vector<double> times;
    for (int i = 0; i < kFirstRuns; ++i) {
        const std::string out = (home / ("first-" + kind + ".txt")).string();
        double ms = -1;
        if (Check(Spawn({"/proc/self/exe", "--first", kind, g_strAccountPagesBase}, out), "fresh process " + kind))
            std::ifstream(out) >> ms;
        if (Check(ms > 0, "first " + kind + " figure")) times.push_back(ms);
    }
    return Median(times);
}

void WebWindowBesideBareView(const fs::path& home) {
    yp::testing::TestHttpServer pages([](const yp::testing::HttpRequest&) {
        return yp::testing::HttpResponse{200, "OK", {{"Content-Type", "text/html; charset=utf-8"}}, kAccountPage};
    });
    g_strAccountPagesBase = pages.BaseUrl() + "/";
    const std::string login = g_strAccountPagesBase + "login/";
    const double first = FirstTimeInFreshProcess("window", home);
    const double bareFirst = FirstTimeInFreshProcess("bare", home);
    // The engine started by a first window; then both in turn.
    WebWindowToPageShown();
    std::vector<double> later, bare;
    for (int i = 0; i < kRuns; ++i) {
        later.push_back(WebWindowToPageShown());
        bare.push_back(BareViewToPageShown(login));
    }
    Record("web window page shown, first time", first, kWebFirstGoalMs, "ms");
    Record("bare web view page shown, first time", bareFirst, 0, "ms");
    Record("web window page shown, later", Median(later), kWebLaterGoalMs, "ms");
    Record("bare web view page shown (engine running)", Median(bare), 0, "ms");
}

// Everything the windows need, in home (made afresh).
void PrepareHome(const fs::path& home) {
    fs::remove_all(home);
    fs::create_directories(home / "data");
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    g_strRoamingAppDataDir = (home / "data").string();
    const char* bin = std::getenv("YP_BIN_DIR");
    const fs::path program = home / "program";
    fs::create_directories(program);
    fs::create_directory_symlink(fs::absolute(bin ? bin : "bin") / "skin", program / "skin");
    WorkingFolders.m_strProgramDir = program.string() + "/";
    WorkingFolders.m_strTempDir = (home / "temp").string() + "/";
    fs::create_directories(WorkingFolders.m_strTempDir);
    Write((home / "config.ini").string(), "[SettingInfo]\n");
    g_ConctrlIni.EnsureIniFile(home.string() + "/", home.string() + "/", "config.ini");
    g_LogWriter.Init((home / "log").string() + "/");
    g_strLanguage = "zho";
    g_nAllowNetwork = 0;
    PrepareWebViewEnvironment();
    DuiTest::EnsureApplication();
    CPaintManagerUI::SetResourcePath((program.string() + "/" + GetLanguageSkinFolder(g_strLanguage)).c_str());
}

// The child of FirstTimeInFreshProcess: prints the milliseconds.
int FirstPageShown(const std::string& kind, const std::string& pagesBase) {
    const fs::path home = fs::temp_directory_path() / ("online_windows_bench_first_" + std::to_string(::getpid()));
    PrepareHome(home);
    g_strAccountPagesBase = pagesBase;
    const double ms = kind == "window" ? WebWindowToPageShown() : BareViewToPageShown(pagesBase + "login/");
    std::printf("%.1f\n", ms);
    g_LogWriter.Close();
    fs::remove_all(home);
    return ms > 0 && yp::bench::g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 4 && std::string(argv[1]) == "--first") return FirstPageShown(argv[2], argv[3]);
    const fs::path home = fs::temp_directory_path() / "online_windows_bench";
    PrepareHome(home);

    if (yp::bench::Wanted("settings")) SettingsBesideMessage();
    if (yp::bench::Wanted("report")) ReportBesideCopies(home);
    if (yp::bench::Wanted("download")) DownloadBesideCurl(home);
    if (yp::bench::Wanted("web")) WebWindowBesideBareView(home);

    g_LogWriter.Close();
    fs::remove_all(home);
    return yp::bench::PrintFigures();
}
