#include "output/PrintLoop.h"

#include "output/OutputTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using yp::output_test::Quote;
using yp::output_test::RunTool;
using yp::output_test::WriteJpeg;
using yp::testing::MakeTempDir;
using yp::testing::WriteFile;

TEST(PrintLayout, ActualFitAndFill) {
    PrintPageSetup s;
    s.nHAlign = 0;
    s.nVAlign = 0;
    s.nScale = 0;
    // 2000 x 1000 at 200 dpi on a 600 dpi printer: 6000 x 3000 pixels.
    PrintPageLayout l = LayoutPrintPage(7000, 9000, 600, 600, 2000, 1000, 200, s);
    EXPECT_EQ(l.dest, cv::Rect(0, 0, 6000, 3000));
    EXPECT_EQ(l.source, cv::Rect(0, 0, 2000, 1000));
    EXPECT_TRUE(l.resample);
    // A smaller printable area: the top-left part at the same scale.
    l = LayoutPrintPage(4000, 2000, 600, 600, 2000, 1000, 200, s);
    EXPECT_EQ(l.dest, cv::Rect(0, 0, 4000, 2000));
    EXPECT_EQ(l.source, cv::Rect(0, 0, 1333, 666));
    // No recorded resolution counts as 96 dpi; centred.
    s.nHAlign = 1;
    s.nVAlign = 2;
    l = LayoutPrintPage(4800, 6000, 600, 600, 960, 480, 0, s);
    EXPECT_EQ(l.dest, cv::Rect(0, 3000, 4800, 3000));
    EXPECT_EQ(l.source, cv::Rect(0, 0, 768, 480));
    // Fit: a landscape picture on a portrait page fills the width.
    s.nScale = 1;
    s.nHAlign = 1;
    s.nVAlign = 1;
    l = LayoutPrintPage(2480, 3508, 300, 300, 2000, 1000, 200, s);
    EXPECT_EQ(l.dest, cv::Rect(0, 1134, 2480, 1240));
    EXPECT_FALSE(l.resample);
    s.nVAlign = 2;
    EXPECT_EQ(LayoutPrintPage(2480, 3508, 300, 300, 2000, 1000, 200, s).dest, cv::Rect(0, 2268, 2480, 1240));
    // Fill: the whole printable area.
    s.nScale = 2;
    EXPECT_EQ(LayoutPrintPage(2480, 3508, 300, 300, 2000, 1000, 200, s).dest, cv::Rect(0, 0, 2480, 3508));
}

TEST(PrintLayout, UserDefinedPaperInTheDeviceMode) {
    PrintPageSetup a0;
    a0.nPaperCode = DMPAPER_USER;
    a0.nPaperWidthMm = 841;
    a0.nPaperHeightMm = 1189;
    const PrintDevMode m = BuildPrintDevMode(a0, 300);
    EXPECT_EQ(m.dmPaperSize, 0);
    EXPECT_EQ(m.dmPaperWidth, 8410);
    EXPECT_EQ(m.dmPaperLength, 11890);
    EXPECT_EQ(m.dmPrintQuality, 300);
    EXPECT_EQ(m.dmYResolution, 300);
    EXPECT_EQ(m.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(m.dmFields, 0x3u | 0x240Cu);
    PrintPageSetup a4;
    a4.nOrientation = 1;
    const PrintDevMode l = BuildPrintDevMode(a4, 300);
    EXPECT_EQ(l.dmPaperSize, 9);
    EXPECT_EQ(l.dmFields, 0x3u);
    EXPECT_EQ(l.dmOrientation, DMORIENT_LANDSCAPE);
}

// A private scheduler with a raw queue on a capturing backend; each job
// arrives in outDir as "<job title>.pdf".
class PrivateCups {
public:
    bool Start(std::string* why) {
        if (::geteuid() != 0) return Fail(why, "not root");
        if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/sbin/lpadmin")) return Fail(why, "no cupsd");
        char tmpl[] = "/tmp/yp-cups-XXXXXX";
        if (!::mkdtemp(tmpl)) return Fail(why, "no temp folder");
        m_base = tmpl;
        ::chmod(m_base.c_str(), 0755);
        const group* lp = ::getgrnam("lp");
        if (!lp) return Fail(why, "no group lp");
        for (const char* d : {"root", "spool", "cache", "state", "tmp", "log", "out"}) {
            fs::create_directories(m_base + "/" + d);
            if (std::string(d) != "root") {
                if (::chown((m_base + "/" + d).c_str(), 0, lp->gr_gid) != 0) return Fail(why, "chown");
                ::chmod((m_base + "/" + d).c_str(), std::string(d) == "out" ? 0777 : 0775);
            }
        }
        socket = m_base + "/cups.sock";
        outDir = m_base + "/out";
        WriteFile(m_base + "/root/cupsd.conf",
                  "Listen " + socket +
                      "\nWebInterface No\nBrowsing Off\nLogLevel warn\nDefaultAuthType None\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n");
        WriteFile(m_base + "/root/cups-files.conf",
                  "ServerRoot " + m_base + "/root\nRequestRoot " + m_base + "/spool\nCacheDir " + m_base +
                      "/cache\nStateDir " + m_base + "/state\nTempDir " + m_base + "/tmp\nAccessLog " + m_base +
                      "/log/access_log\nErrorLog " + m_base + "/log/error_log\nPageLog " + m_base +
                      "/log/page_log\nUser lp\nGroup lp\nSystemGroup root\n");
        m_backendName = "yptest" + std::to_string(::getpid());
        m_backend = "/usr/lib/cups/backend/" + m_backendName;
        WriteFile(m_backend,
                  "#!/bin/sh\n"
                  "if [ $# -eq 0 ]; then echo 'direct " +
                      m_backendName +
                      " \"Unknown\" \"Test capture\"'; exit 0; fi\n"
                      "dir=\"${DEVICE_URI#*:}\"\n"
                      "if [ -n \"$6\" ]; then cp \"$6\" \"$dir/$3.part\"; else cat > \"$dir/$3.part\"; fi\n"
                      "mv \"$dir/$3.part\" \"$dir/$3.pdf\"\nexit 0\n");
        if (::chmod(m_backend.c_str(), 0755) != 0) return Fail(why, "cannot install the test backend");
        const std::string conf = m_base + "/root/cupsd.conf", files = m_base + "/root/cups-files.conf";
        const char* argv[] = {"/usr/sbin/cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, (m_base + "/log/stdout").c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        const int rc = posix_spawn(&m_pid, argv[0], &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            m_pid = 0;
            return Fail(why, "cupsd did not start");
        }
        for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!fs::exists(socket)) return Fail(why, "cupsd gave no socket");
        int st = 0;
        RunTool("/usr/sbin/lpadmin -h " + Quote(socket) + " -p ypq -E -v " + Quote(m_backendName + ":" + outDir) +
                    " -m raw",
                &st);
        if (st != 0) return Fail(why, "lpadmin failed");
        // No default destination: jobs go to the queue they name.
        ::setenv("CUPS_SERVER", socket.c_str(), 1);
        return true;
    }
    void Stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int st = 0;
            for (int i = 0; i < 100 && ::waitpid(m_pid, &st, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (::waitpid(m_pid, &st, WNOHANG) == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &st, 0);
            }
            m_pid = 0;
        }
        if (!m_backend.empty()) ::unlink(m_backend.c_str());
        m_backend.clear();
        ::unsetenv("CUPS_SERVER");
        std::error_code ec;
        if (!m_base.empty()) fs::remove_all(m_base, ec);
        m_base.clear();
    }
    ~PrivateCups() { Stop(); }

    std::string socket;
    std::string outDir;

private:
    bool Fail(std::string* why, const char* text) {
        *why = text;
        Stop();
        return false;
    }
    std::string m_base;
    std::string m_backend;
    std::string m_backendName;
    pid_t m_pid = 0;
};

int PdfPages(const std::string& pdf) { return std::atoi(RunTool("qpdf --show-npages " + Quote(pdf)).c_str()); }

bool WaitForFiles(const std::string& dir, const std::vector<std::string>& names, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        bool all = true;
        for (const auto& n : names) all = all && fs::exists(dir + "/" + n);
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

PrintJob ThreePictureJob(const fs::path& dir) {
    PrintJob job;
    job.printer = "ypq";
    job.copies = 2;
    job.progress1Lead = "份数：";
    job.progress2Lead = "页数：";
    job.setup.nScale = 1;
    job.pictureDpi = 200;
    for (int i = 0; i < 3; ++i) job.paths.push_back(WriteJpeg(dir / ("p" + std::to_string(i) + ".jpg"), 600, 400, 200));
    return job;
}

TEST(PrintLoop, TwoCopiesOfThreePagesAreTwoSpoolerDocuments) {
    const auto pics = MakeTempDir("pics");
    PrintJob job = ThreePictureJob(pics);
    std::vector<std::pair<std::string, std::string>> progress;
    std::mutex lock;
    job.onProgress = [&](const std::string& a, const std::string& b) {
        std::lock_guard<std::mutex> g(lock);
        progress.emplace_back(a, b);
    };
    PrivateCups cups;
    std::string why;
    std::unique_ptr<IPrintSystem> system;
    std::string outDir;
    if (cups.Start(&why)) {
        std::cout << "[ printing ] private CUPS scheduler at " << cups.socket << std::endl;
        system = CreateCupsPrintSystem();
        outDir = cups.outDir;
    } else {
        std::cout << "[ printing ] CUPS scheduler unavailable (" << why << "): printing to PDF files instead"
                  << std::endl;
        outDir = MakeTempDir("printed").string();
        system = CreatePdfPrintSystem(outDir);
    }
    PrintShared shared;
    std::thread worker([&] { PrintThread(job, shared, *system); });
    worker.join();
    EXPECT_EQ(shared.running.load(), 0);
    EXPECT_EQ(shared.docStarted.load(), 1);
    ASSERT_TRUE(WaitForFiles(outDir, {"PrintDoc1.pdf", "PrintDoc2.pdf"}, 15000));
    EXPECT_EQ(PdfPages(outDir + "/PrintDoc1.pdf"), 3);
    EXPECT_EQ(PdfPages(outDir + "/PrintDoc2.pdf"), 3);
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(outDir)) files += e.path().extension() == ".pdf";
    EXPECT_EQ(files, 2u);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"份数：1/2", "页数：1/3"}, {"份数：1/2", "页数：2/3"}, {"份数：1/2", "页数：3/3"},
        {"份数：2/2", "页数：1/3"}, {"份数：2/2", "页数：2/3"}, {"份数：2/2", "页数：3/3"}};
    EXPECT_EQ(progress, want);
    // A4 at the default 300 dpi: fit a 600 x 400 picture across the width.
    const std::string info = RunTool("pdfinfo -box " + Quote(outDir + "/PrintDoc1.pdf"));
    EXPECT_NE(info.find("595.2"), std::string::npos) << info;
}

TEST(PrintLoop, SkipsNonJpegPrintsCurrentPathAndHonoursStop) {
    const auto pics = MakeTempDir("pics");
    const auto out = MakeTempDir("printed");
    auto system = CreatePdfPrintSystem(out.string());
    PrintJob job = ThreePictureJob(pics);
    job.pageDelayMs = 0;
    job.copies = 1;
    WriteFile(pics / "note.jpg", "not a picture");
    job.paths.insert(job.paths.begin() + 1, (pics / "note.jpg").string());
    PrintShared shared;
    PrintThread(job, shared, *system);
    EXPECT_EQ(PdfPages((out / "PrintDoc1.pdf").string()), 3);

    // No paths: the current picture is the one page.
    const auto out2 = MakeTempDir("printed");
    auto system2 = CreatePdfPrintSystem(out2.string());
    PrintJob current = job;
    current.paths.clear();
    current.currentPath = job.paths[0];
    current.setup.nScale = 0;
    PrintShared shared2;
    PrintThread(current, shared2, *system2);
    EXPECT_EQ(PdfPages((out2 / "PrintDoc1.pdf").string()), 1);

    // Copies 0 or a stop before the run: no document.
    const auto out3 = MakeTempDir("printed");
    auto system3 = CreatePdfPrintSystem(out3.string());
    PrintJob none = job;
    none.copies = 0;
    PrintShared shared3;
    PrintThread(none, shared3, *system3);
    none.copies = 2;
    shared3.stop = 1;
    PrintThread(none, shared3, *system3);
    EXPECT_EQ(shared3.docStarted.load(), 0);
    EXPECT_TRUE(fs::is_empty(out3));

    // A printer that cannot be opened ends the run without a document.
    auto missing = CreatePdfPrintSystem((out3 / "nowhere").string());
    PrintShared shared4;
    PrintThread(job, shared4, *missing);
    EXPECT_EQ(shared4.docStarted.load(), 0);
    EXPECT_EQ(shared4.running.load(), 0);
}

TEST(PrintLoop, APaperTooLargeForAPdfPageMakesNoPage) {
    const auto out = MakeTempDir("printed");
    auto device = CreatePdfPrintSystem(out.string())->CreateDevice();
    ASSERT_TRUE(device->Open("", nullptr));
    PrintDevMode mode;
    mode.dmPaperSize = DMPAPER_USER;
    mode.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
    mode.dmPaperWidth = 60000;  // 6 m: past the largest page side of 200 inches
    mode.dmPaperLength = 2970;
    ASSERT_TRUE(device->ApplyDevMode(mode));
    ASSERT_GT(device->StartDoc("Huge"), 0);
    EXPECT_FALSE(device->StartPage());
    EXPECT_FALSE(device->DrawImage(cv::Mat(40, 60, CV_8UC3, cv::Scalar::all(90)), cv::Rect(0, 0, 60, 40)));
    EXPECT_FALSE(device->EndPage());
    EXPECT_FALSE(device->EndDoc());
    EXPECT_TRUE(device->Close());
    EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
