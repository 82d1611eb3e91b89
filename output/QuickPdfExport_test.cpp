#include "output/QuickPdfExport.h"

#include "output/OutputTestSupport.h"

#include "testing/OrientedPictures.h"
#include "testing/PdfaChecks.h"

#include <gtest/gtest.h>

#include "testing/FileSizeLimit.h"

#include <atomic>
#include <thread>

namespace {

using yp::output_test::PumpMessages;
using yp::output_test::Quote;
using yp::output_test::RunTool;
using yp::output_test::WriteJpeg;
using yp::testing::MakeTempDir;

std::atomic<int> g_running{0};
std::atomic<int> g_maxRunning{0};

int CountingWrite(void* item) {
    const int now = ++g_running;
    int seen = g_maxRunning.load();
    while (now > seen && !g_maxRunning.compare_exchange_weak(seen, now)) {}
    const int r = WriteOnePicturePdf(item);
    --g_running;
    return r;
}

int Pages(const std::string& pdf) { return std::atoi(RunTool("qpdf --show-npages " + Quote(pdf)).c_str()); }

TEST(QuickPdfExport, PerPictureTenFilesAtMostThreeAtOnce) {
    const auto src = MakeTempDir("src");
    const auto other = MakeTempDir("other");
    const auto out = MakeTempDir("out");
    std::vector<PDF_CREATE_DATA> records(10);
    for (int i = 0; i < 10; ++i) {
        records[i].path = WriteJpeg(src / ("pic" + std::to_string(i) + ".jpg"), 800, 600, 150);
        records[i].quality = 100;
        records[i].nPdfA = kPdfA1b;
    }
    // Same title from another folder, and from another extension.
    records[8].path = WriteJpeg(other / "pic0.jpg", 640, 480, 150);
    records[9].path = WriteJpeg(src / "pic0.jpeg", 320, 240, 150);
    yp::testing::WriteFile(out / "pic0(2).pdf", "older file");
    g_strQuickPdfFolder = out.string();
    AssignQuickPdfOutputPaths(records, out.string());
    EXPECT_EQ(records[0].outPath, (out / "pic0.pdf").string());
    EXPECT_EQ(records[8].outPath, (out / "pic0(1).pdf").string());
    EXPECT_EQ(records[9].outPath, (out / "pic0(3).pdf").string());

    HWND hwnd = RegisterWindowHandle(nullptr);
    BatchRecordList list;
    std::vector<void*> items;
    for (auto& r : records) items.push_back(&r);
    g_maxRunning = 0;
    ASSERT_EQ(SplitBatchIntoWorkItems(&list, items, hwnd, WM_BATCH_ITEM_DONE, WM_BATCH_GROUP_DONE, CountingWrite, 3),
              0);
    int progress = 0;
    bool complete = false;
    PumpMessages(
        hwnd,
        [&](const MSG& m) {
            if (m.message == WM_BATCH_ITEM_DONE) ++progress;
            if (m.message == WM_BATCH_GROUP_DONE) complete = MarkBatchGroupDone(list, m.wParam);
        },
        [&] { return complete; });
    ASSERT_TRUE(complete);
    FreeBatchRecords(list);
    UnregisterWindowHandle(hwnd);
    EXPECT_EQ(progress, 10);
    EXPECT_LE(g_maxRunning.load(), 3);
    for (const auto& r : records) {
        EXPECT_EQ(r.nResult, 0) << r.path;
        EXPECT_EQ(Pages(r.outPath), 1) << r.outPath;
        for (const std::string& f : yp::testing::PdfaRuleFailures(r.outPath, 'B'))
            ADD_FAILURE() << r.outPath << ": " << f;
    }
    EXPECT_EQ(yp::testing::ReadFile(out / "pic0(2).pdf"), "older file");
    // A vanished picture fails its own item only, and writes nothing.
    PDF_CREATE_DATA gone;
    gone.path = (src / "gone.jpg").string();
    gone.outPath = (out / "gone.pdf").string();
    EXPECT_EQ(WriteOnePicturePdf(&gone), -1);
    EXPECT_FALSE(std::filesystem::exists(gone.outPath));
}

// Output names take the picture's file title: the name without its last
// extension, a leading dot included.
TEST(QuickPdfExport, OutputNamesTakeTheFileTitle) {
    const auto out = MakeTempDir("out");
    const char* cases[][2] = {
        {"/s/.hidden.jpg", ".hidden.pdf"}, {"/s/.jpg", ".pdf"}, {"/s/a.b.jpg", "a.b.pdf"}, {"/s/noext", "noext.pdf"}};
    std::vector<PDF_CREATE_DATA> records(std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) records[i].path = cases[i][0];
    AssignQuickPdfOutputPaths(records, out.string());
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].outPath, (out / cases[i][1]).string());
}

struct OnePdfRun {
    int pages = 0;
    int keyHookOff = 0;
    WPARAM closeCode = 0;
    bool closed = false;
};

// Runs the one-PDF worker with this thread as window and main window; the
// window sets the stop flag while it serves the stopAtPage-th page's
// WM_KEYHOOK_OFF (sent, so the worker waits for it).
OnePdfRun RunOnePdf(QuickPdfJob& job, int stopAtPage = -1) {
    OnePdfRun run;
    HWND hwnd = RegisterWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_KEYHOOK_OFF && ++run.keyHookOff == stopAtPage) job.stop = 1;
        return 0;
    });
    job.window = hwnd;
    job.mainWindow = hwnd;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        QuickPdfExportThreadProc(&job);
        finished = true;
    });
    PumpMessages(
        hwnd,
        [&](const MSG& m) {
            if (m.message == WM_BATCH_ITEM_DONE) ++run.pages;
            if (m.message == WM_CLOSE) {
                run.closed = true;
                run.closeCode = m.wParam;
            }
        },
        [&] { return run.closed || (finished && stopAtPage > 0); });
    worker.join();
    MSG m;
    while (PeekMessage(&m, hwnd, 0, 0, PM_REMOVE)) {
        if (m.message == WM_BATCH_ITEM_DONE) ++run.pages;
        if (m.message == WM_CLOSE) run.closed = true;
    }
    UnregisterWindowHandle(hwnd);
    return run;
}

// The first page of a PDF rendered at dpi.
cv::Mat RenderFirstPage(const std::string& pdf, int dpi, const std::filesystem::path& dir) {
    const std::string stem = (dir / "render").string();
    RunTool("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile -png " + Quote(pdf) + " " + Quote(stem));
    cv::Mat page = cv::imread(stem + ".png", cv::IMREAD_COLOR);
    std::filesystem::remove(stem + ".png");
    return page;
}

// A page photographed with the camera turned or mirrored, tagged by its
// EXIF orientation, shows upright in both quick-PDF modes: passed through as
// it stands (quality 100) and through the quality step's copy (50), its page
// the shown size at the picture's resolution (1 px per point at 72 dpi).
TEST(QuickPdfExport, TaggedPicturesShowUpright) {
    const auto src = MakeTempDir("src");
    const auto temp = MakeTempDir("tmp");
    const cv::Mat upright = yp::testing::PhotographedPage(120, 80, 5);
    // As stored, turned half round, a quarter, mirrored across a diagonal
    // (every turn of the page matrix is held against the picture in
    // platform/base's tests).
    for (int orientation : {1, 3, 6, 7}) {
        auto jpeg = yp::testing::OrientedJpeg(upright, orientation);
        SetJpegDpiInBuffer(jpeg, 72);
        const std::string picture = (src / ("o" + std::to_string(orientation) + ".jpg")).string();
        yp::testing::WriteFile(picture, std::string(jpeg.begin(), jpeg.end()));
        for (const int quality : {100, 50}) {
            const std::string what =
                "orientation " + std::to_string(orientation) + ", quality " + std::to_string(quality);
            QuickPdfJob job;
            job.pictures = {picture};
            job.outPath = (src / "one.pdf").string();
            job.quality = quality;
            job.tempFolder = temp.string() + "/";
            ASSERT_EQ(WritePdfFile(job, job.pictures), 0) << what;
            PDF_CREATE_DATA record;
            record.path = picture;
            record.quality = static_cast<float>(quality);
            record.tempFolder = job.tempFolder;
            record.outPath = (src / "each.pdf").string();
            ASSERT_EQ(WriteOnePicturePdf(&record), 0) << what;
            for (const std::string& pdf : {job.outPath, record.outPath}) {
                const cv::Mat page = RenderFirstPage(pdf, 72, src);
                EXPECT_LT(yp::testing::MeanDifference(page, upright), 10) << what << ", " << pdf;
            }
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST(QuickPdfExport, OnePdfOfAllPicturesSkipsVanishedOnes) {
    const auto src = MakeTempDir("src");
    const auto temp = MakeTempDir("tmp");
    QuickPdfJob job;
    for (int i = 0; i < 4; ++i)
        job.pictures.push_back(WriteJpeg(src / ("p" + std::to_string(i) + ".jpg"), 500, 700, 200));
    job.pictures.push_back((src / "vanished.jpg").string());
    job.outPath = (src / "all.pdf").string();
    job.quality = 75;
    job.paperWidthMm = 210;
    job.paperHeightMm = 297;
    job.tempFolder = temp.string() + "/";
    const OnePdfRun run = RunOnePdf(job);
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.closeCode, kExportClosedDone);
    EXPECT_EQ(run.pages, 4);
    EXPECT_EQ(run.keyHookOff, 4);  // every page wrapped in the key-hook messages
    EXPECT_EQ(Pages(job.outPath), 4);
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

// Names in the list that are no file to read (a folder, a vanished file, a
// link to nothing) are left out as the window leaves them out: no failure,
// nothing named, and with nothing else listed nothing written.
TEST(QuickPdfExport, NamesThatAreNoFileAreLeftOut) {
    const auto src = MakeTempDir("src");
    const auto out = MakeTempDir("out");
    const auto temp = MakeTempDir("tmp");
    std::filesystem::create_directory(src / "folder.jpg");
    WriteJpeg(src / "gone.jpg", 60, 40, 150);
    std::filesystem::remove(src / "gone.jpg");
    std::filesystem::create_symlink(src / "nowhere.jpg", src / "link.jpg");
    const std::vector<std::string> noFiles = {(src / "folder.jpg").string(), (src / "gone.jpg").string(),
                                              (src / "link.jpg").string()};
    const std::string good = WriteJpeg(src / "good.jpg", 600, 400, 150);
    struct Case {
        bool withGood;
        int pages;
    };
    for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.withGood ? "with a picture" : "nothing else");
        QuickPdfJob job;
        job.pictures = noFiles;
        if (c.withGood) job.pictures.insert(job.pictures.begin() + 1, good);
        job.outPath = (out / "all.pdf").string();
        job.tempFolder = temp.string() + "/";
        const OnePdfRun run = RunOnePdf(job);
        EXPECT_TRUE(run.closed);
        EXPECT_EQ(run.closeCode, kExportClosedDone);
        EXPECT_TRUE(job.failed.empty()) << job.failed.front();
        EXPECT_EQ(std::filesystem::exists(job.outPath), c.withGood);
        if (c.withGood) {
            EXPECT_EQ(Pages(job.outPath), c.pages);
        }
        std::filesystem::remove(job.outPath);
    }
    for (const std::string& path : noFiles) {
        PDF_CREATE_DATA record;
        record.path = path;
        record.quality = 100;
        record.tempFolder = temp.string() + "/";
        record.outPath = (out / "one.pdf").string();
        EXPECT_EQ(WriteOnePicturePdf(&record), -1) << path;
        EXPECT_FALSE(std::filesystem::exists(record.outPath)) << path;
    }
}

// Pictures that make no page: each fails its own PDF in the per-picture mode
// (no file); the one PDF leaves them out, names them, and closes as failed.
TEST(QuickPdfExport, PicturesThatMakeNoPageAreCountedAsFailed) {
    const auto src = MakeTempDir("src");
    const auto out = MakeTempDir("out");
    const auto temp = MakeTempDir("tmp");
    const std::string good = WriteJpeg(src / "good.jpg", 600, 400, 150);
    const std::string bytes = yp::testing::ReadFile(good);
    yp::testing::WriteFile(src / "empty.jpg", "");
    yp::testing::WriteFile(src / "cut.jpg", bytes.substr(0, bytes.size() / 2));
    cv::imwrite((src / "p.png").string(), cv::Mat(40, 40, CV_8UC3, cv::Scalar(9, 9, 9)));
    const std::string thin = WriteJpeg(src / "thin.jpg", 1, 200, 96);
    const std::vector<std::string> bad = {(src / "empty.jpg").string(), (src / "cut.jpg").string(),
                                          (src / "p.png").string(), thin};
    for (const std::string& path : bad)
        for (float quality : {100.0f, 50.0f}) {
            PDF_CREATE_DATA record;
            record.path = path;
            record.quality = quality;
            record.tempFolder = temp.string() + "/";
            record.outPath = (out / "x.pdf").string();
            EXPECT_EQ(WriteOnePicturePdf(&record), -1) << path;
            EXPECT_EQ(record.nResult, -1) << path;
            EXPECT_FALSE(std::filesystem::exists(record.outPath)) << path;
        }
    EXPECT_TRUE(std::filesystem::is_empty(temp));

    QuickPdfJob job;
    job.pictures = {bad[0], good, bad[1], bad[2], good, bad[3]};
    job.outPath = (out / "all.pdf").string();
    const OnePdfRun run = RunOnePdf(job);
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.closeCode, kExportClosedFailed);
    EXPECT_EQ(job.failed, bad);
    EXPECT_EQ(Pages(job.outPath), 2);  // the good pictures, no blank page

    QuickPdfJob none;
    none.pictures = bad;
    none.outPath = (out / "none.pdf").string();
    const OnePdfRun n = RunOnePdf(none);
    EXPECT_EQ(n.closeCode, kExportClosedFailed);
    EXPECT_FALSE(std::filesystem::exists(none.outPath));
}

TEST(QuickPdfExport, StoppedOrFailedExportWritesNoFileAndIsNotDone) {
    const auto src = MakeTempDir("src");
    QuickPdfJob stopped;
    for (int i = 0; i < 10; ++i)
        stopped.pictures.push_back(WriteJpeg(src / ("p" + std::to_string(i) + ".jpg"), 300, 300, 100));
    stopped.outPath = (src / "stopped.pdf").string();
    const OnePdfRun s = RunOnePdf(stopped, 3);
    EXPECT_FALSE(s.closed);  // the window is closing itself: nothing posted
    EXPECT_EQ(s.pages, 3);   // the page under way is finished, no further one
    EXPECT_EQ(s.keyHookOff, 3);
    EXPECT_FALSE(std::filesystem::exists(stopped.outPath));

    // A target folder that does not exist: failure reported, nothing left.
    QuickPdfJob failed;
    failed.pictures = {stopped.pictures[0]};
    failed.outPath = (src / "missing-folder" / "x.pdf").string();
    const OnePdfRun f = RunOnePdf(failed);
    EXPECT_TRUE(f.closed);
    EXPECT_EQ(f.closeCode, kExportClosedFailed);
    EXPECT_FALSE(std::filesystem::exists(failed.outPath));
    for (const auto& e : std::filesystem::directory_iterator(src))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

// A disk that fills up under the export: the first failed write ends it,
// with the error kept; the pictures after it are not read and not named as
// pictures that made no page, and no file is left.
TEST(QuickPdfExport, OnePdfStopsAtTheFirstFailedWrite) {
    const auto dir = MakeTempDir("full");
    QuickPdfJob job;
    for (int i = 0; i < 12; ++i)
        job.pictures.push_back(WriteJpeg(dir / ("page" + std::to_string(i) + ".jpg"), 900, 700, 150));
    job.outPath = (dir / "out.pdf").string();
    job.quality = 100;
    int result = 0;
    {
        yp::testing::FileSizeLimit full(3 * std::filesystem::file_size(job.pictures[0]));
        result = WritePdfFile(job, job.pictures);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(job.writeError, EFBIG);
    EXPECT_TRUE(job.failed.empty()) << job.failed.size() << " pictures named as making no page";
    EXPECT_FALSE(std::filesystem::exists(job.outPath));
    for (const auto& e : std::filesystem::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

}  // namespace
