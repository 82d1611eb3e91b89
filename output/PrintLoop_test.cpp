/*
 * Checks printing at two levels. The layout tests call LayoutPrintPage and BuildPrintDevMode
 * directly and compare exact pixel rectangles and device-mode fields. The loop tests write JPEGs
 * into temporary folders, run PrintThread on a PrintJob and a PrintShared, and count the pages of
 * the PDFs that come out, through a private CUPS scheduler when one starts and through the PDF
 * print system otherwise. The last test drives a device by hand to follow a page that cannot be
 * made through the later calls.
 */
#include "output/PrintLoop.h"

#include "output/OutputTestSupport.h"
#include "output/PrivateCupsTestSupport.h"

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
using yp::output_test::PdfPages;
using yp::output_test::PrivateCups;
using yp::output_test::Quote;
using yp::output_test::RunTool;
using yp::output_test::WaitForFiles;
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
    // The crop is the printable area scaled back to picture pixels and cut to whole ones: 4000 *
    // 200 / 600 = 1333.3 and 2000 * 200 / 600 = 666.7 give 1333 x 666.
    EXPECT_EQ(l.source, cv::Rect(0, 0, 1333, 666));
    // No recorded resolution counts as 96 dpi; centred.
    s.nHAlign = 1;
    s.nVAlign = 2;
    l = LayoutPrintPage(4800, 6000, 600, 600, 960, 480, 0, s);
    // At 96 dpi the picture is 10 x 5 inches, or 6000 x 3000 printer pixels. The height fits, and
    // bottom alignment puts its top at 6000 - 3000 = 3000.
    EXPECT_EQ(l.dest, cv::Rect(0, 3000, 4800, 3000));
    // The width is cut to 4800 * 96 / 600 = 768 picture pixels, and the cut starts at x 0 although
    // nHAlign is centre.
    EXPECT_EQ(l.source, cv::Rect(0, 0, 768, 480));
    // Fit: a landscape picture on a portrait page fills the width.
    s.nScale = 1;
    s.nHAlign = 1;
    s.nVAlign = 1;
    l = LayoutPrintPage(2480, 3508, 300, 300, 2000, 1000, 200, s);
    // The scale is 2480 / 2000 = 1.24, so the height becomes 1240 and centring leaves (3508 -
    // 1240) / 2 = 1134 above it. With bottom alignment the whole 2268 lies above.
    EXPECT_EQ(l.dest, cv::Rect(0, 1134, 2480, 1240));
    EXPECT_FALSE(l.resample);
    s.nVAlign = 2;
    EXPECT_EQ(LayoutPrintPage(2480, 3508, 300, 300, 2000, 1000, 200, s).dest, cv::Rect(0, 2268, 2480, 1240));
    // Fill: the whole printable area.
    s.nScale = 2;
    // The rectangle does not keep the picture's 2:1 shape.
    EXPECT_EQ(LayoutPrintPage(2480, 3508, 300, 300, 2000, 1000, 200, s).dest, cv::Rect(0, 0, 2480, 3508));
}

TEST(PrintLayout, UserDefinedPaperInTheDeviceMode) {
    PrintPageSetup a0;
    a0.nPaperCode = DMPAPER_USER;
    a0.nPaperWidthMm = 841;
    a0.nPaperHeightMm = 1189;
    const PrintDevMode m = BuildPrintDevMode(a0, 300);
    // User-defined paper is described by its sides alone: code 256 becomes size 0, and 841 x 1189
    // mm become 8410 x 11890 tenths of a millimetre.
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
    // A listed paper code needs no sides, so the bits of 0x240C stay clear.
    EXPECT_EQ(l.dmFields, 0x3u);
    EXPECT_EQ(l.dmOrientation, DMORIENT_LANDSCAPE);
}

// Leaves pageDelayMs at its default of 1000, so two copies of three pages spend about six seconds
// in pauses unless the test lowers it.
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
    // Runs on the worker thread; the test reads progress only after the join.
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
        // Comes after Start, which points CUPS_SERVER at the private socket. As system is declared
        // after cups, it is also destroyed before the scheduler stops.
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
    // A flag, not a count: it is 1 after two documents.
    EXPECT_EQ(shared.docStarted.load(), 1);
    // A CUPS job can still be on its way through the backend when PrintThread returns, so the
    // files are awaited for up to 15 seconds.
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
    // A4 is 210 mm wide: 210 / 25.4 * 72 = 595.28 points.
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
    // Placed between the first and second pictures, so three pages also show that the run goes on
    // after a skipped one.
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
    // The same shared3 serves both runs, so one docStarted check covers zero copies and the early
    // stop.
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
    // The print system is a temporary that ends with this statement, so the device has to work
    // without it.
    auto device = CreatePdfPrintSystem(out.string())->CreateDevice();
    ASSERT_TRUE(device->Open("", nullptr));
    PrintDevMode mode;
    mode.dmPaperSize = DMPAPER_USER;
    mode.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
    mode.dmPaperWidth = 60000;  // 6 m: past the largest page side of 200 inches
    mode.dmPaperLength = 2970;
    ASSERT_TRUE(device->ApplyDevMode(mode));
    ASSERT_GT(device->StartDoc("Huge"), 0);
    // 6000 mm / 25.4 is about 236 inches. The document itself starts; the size counts only when a
    // page is made, and from there each step reports failure up to EndDoc.
    EXPECT_FALSE(device->StartPage());
    EXPECT_FALSE(device->DrawImage(cv::Mat(40, 60, CV_8UC3, cv::Scalar::all(90)), cv::Rect(0, 0, 60, 40)));
    EXPECT_FALSE(device->EndPage());
    EXPECT_FALSE(device->EndDoc());
    EXPECT_TRUE(device->Close());
    EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
