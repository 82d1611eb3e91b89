/*
 * Checks the page work from the arithmetic up to whole files. The first tests call the pure
 * functions with numbers that can be worked out by hand; the StandardFile fixture then runs
 * StandardizeFile on small JPEGs in a temporary directory, with a log of its own and a file list
 * of three empty entries. The file tests compare the returned outcome with the file on disk, the
 * list entry and the log, since a run has to keep these in agreement.
 */
#include "batch/StandardPage.h"

#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "testing/FileSizeLimit.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>

namespace {

StandardPageParam Page(uint32_t w, uint32_t h, uint8_t fit, uint8_t hAlign = 1, uint8_t vAlign = 1,
                       uint32_t colour = 0xFFFFFF) {
    StandardPageParam p;
    p.nPageWidth = w;
    p.nPageHeight = h;
    p.nFitMode = fit;
    p.nHAlign = hAlign;
    p.nVAlign = vAlign;
    p.crBackground = colour;
    return p;
}

TEST(StandardPage, PaperPixelsTruncate) {
    EXPECT_EQ(PaperPixels(210, 300), 2480);
    // 297 x 300 / 25.4 = 3507.87, so rounding would give 3508; 210 x 96 / 25.4 = 793.70 shows the
    // same cut at a low resolution.
    EXPECT_EQ(PaperPixels(297, 300), 3507);
    EXPECT_EQ(PaperPixels(210, 96), 793);
    EXPECT_EQ(PaperPixels(297, 96), 1122);
}

TEST(StandardPage, PlacementByFitModeAndAlignment) {
    struct Case {
        const char* what;
        int w, h;
        StandardPageParam page;
        cv::Rect expected;
    };
    // On the 1000 x 800 page, 400 x 300 scales by min(2.5, 2.67) = 2.5 to 1000 x 750 and leaves
    // (800 - 750) / 2 = 25 above it. Unscaled and centred it starts at (1000 - 400) / 2 = 300 and
    // (800 - 300) / 2 = 250.
    const Case cases[] = {
        {"A4 portrait 300 dpi, shrink, centre", 4000, 3000, Page(2480, 3507, 1), {0, 823, 2480, 1860}},
        {"larger page, shrink keeps the size", 400, 300, Page(1000, 800, 1), {300, 250, 400, 300}},
        {"larger page, scale enlarges to a side", 400, 300, Page(1000, 800, 2), {0, 25, 1000, 750}},
        {"stretch covers the page", 400, 300, Page(1000, 800, 3), {0, 0, 1000, 800}},
        {"left top", 400, 300, Page(1000, 800, 1, 0, 0), {0, 0, 400, 300}},
        {"right bottom", 400, 300, Page(1000, 800, 1, 2, 2), {600, 500, 400, 300}},
        {"alignment 7 is like 0", 400, 300, Page(1000, 800, 1, 7, 7), {0, 0, 400, 300}},
        {"page colour only", 400, 300, Page(1000, 800, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StandardPlacement(c.w, c.h, c.page), c.expected);
    }
}

TEST(StandardPage, ComposedPageHoldsThePictureOnTheColour) {
    // 40 wide and 30 high: at the right bottom of 100 x 80 it starts at column 60, row 50, so row
    // 49, column 59 is the last page pixel before its corner.
    const cv::Mat picture(30, 40, CV_8UC3, cv::Scalar(10, 20, 30));
    // Red background: red is the low byte of the colour value.
    const cv::Mat page = ComposeStandardPage(picture, Page(100, 80, 1, 2, 2, 0x0000FF));
    ASSERT_EQ(page.size(), cv::Size(100, 80));
    EXPECT_EQ(page.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(page.at<cv::Vec3b>(79, 99), cv::Vec3b(10, 20, 30));
    EXPECT_EQ(page.at<cv::Vec3b>(49, 59), cv::Vec3b(0, 0, 255));
    const cv::Mat stretched = ComposeStandardPage(picture, Page(100, 10, 3));
    EXPECT_EQ(stretched.size(), cv::Size(100, 10));
    EXPECT_EQ(stretched.at<cv::Vec3b>(5, 50), cv::Vec3b(10, 20, 30));
    const cv::Mat plain = ComposeStandardPage(picture, Page(50, 50, 0, 1, 1, 0x00FF00));
    // countNonZero takes one channel only, so both pages are viewed as single-channel data before
    // they are compared.
    EXPECT_EQ(cv::countNonZero(plain.reshape(1) != cv::Mat(50, 50, CV_8UC3, cv::Scalar(0, 255, 0)).reshape(1)), 0);
}

class StandardFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = yp::testing::MakeTempDir("standard");
        g_LogWriter.Init((dir / "log").string() + "/");
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        // Three entries cover the indexes 0 to 2 that the tests use, and their zero sizes show
        // whether a run has written to them.
        g_vecFileList.assign(3, ImageUnitCells{});
    }
    void TearDown() override {
        g_LogWriter.Close();
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        g_vecFileList.clear();
    }
    std::string Jpeg(const char* name, int w, int h, int dpi) {
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", cv::Mat(h, w, CV_8UC3, cv::Scalar(90, 120, 150)), bytes);
        const std::string path = (dir / name).string();
        EXPECT_TRUE(WriteJpegAtomically(path, bytes, dpi));
        return path;
    }
    StandardThreadParam Record(const std::string& path, int dpi, int index) {
        StandardThreadParam r;
        r.strSource = path;
        r.page = Page(120, 90, 1);
        r.nDpi = dpi;
        r.nFileIndex = index;
        return r;
    }
    int Dpi(const std::string& path) {
        int dpi = 0;
        // -1 keeps an unreadable resolution apart from a stored number.
        return GetYelkJpegDpi(path, &dpi) ? dpi : -1;
    }
    std::string Log() const { return yp::testing::ReadFile(g_LogWriter.FilePath()); }
    std::filesystem::path dir;
};

TEST_F(StandardFile, ResolutionRuleAndListSize) {
    struct Case {
        int fileDpi;  // 0: the file states none
        int recordDpi;
        int stored;
    };
    int index = 0;
    // The file's 200 is kept, a file stating none ends at 96, and a record's 300 wins over the
    // file's 200.
    for (const Case c : {Case{200, 0, 200}, Case{0, 0, 96}, Case{200, 300, 300}}) {
        SCOPED_TRACE(c.recordDpi);
        const std::string path = Jpeg(("p" + std::to_string(index) + ".jpg").c_str(), 60, 40, c.fileDpi);
        StandardThreadParam r = Record(path, c.recordDpi, index);
        EXPECT_EQ(StandardizeFile(r), CutOutcome::Written);
        EXPECT_EQ(r.outcome, CutOutcome::Written);
        EXPECT_EQ(cv::imread(path).size(), cv::Size(120, 90));
        EXPECT_EQ(Dpi(path), c.stored);
        ImageUnitCells cell;
        ASSERT_TRUE(CopyFileRecord(index, &cell));
        EXPECT_EQ(cell.nWidth, 120);
        EXPECT_EQ(cell.nHeight, 90);
        ++index;
    }
}

TEST_F(StandardFile, FailuresLeaveTheFileAndSayWhy) {
    const std::string fake = (dir / "fake.jpg").string();
    yp::testing::WriteFile(fake, "not a picture at all");
    StandardThreadParam r = Record(fake, 0, 0);
    EXPECT_EQ(StandardizeFile(r), CutOutcome::Failed);
    EXPECT_EQ(yp::testing::ReadFile(fake), "not a picture at all");
    EXPECT_NE(Log().find("[CStandardWindow::BatchStandardCallBack--"), std::string::npos);
    EXPECT_NE(Log().find("File [" + fake + "] is not JPG File"), std::string::npos);

    // A page far too large to allocate is refused before it is made.
    const std::string big = Jpeg("big.jpg", 60, 40, 150);
    const std::string before = yp::testing::ReadFile(big);
    StandardThreadParam huge = Record(big, 0, 1);
    // 59055 x 59055 is about 3.5 thousand million pixels, far above the limit of 2^28 =
    // 268,435,456.
    huge.page.nPageWidth = 59055;  // 500 mm at 3000 dpi
    huge.page.nPageHeight = 59055;
    EXPECT_EQ(StandardizeFile(huge), CutOutcome::Failed);
    EXPECT_EQ(yp::testing::ReadFile(big), before);

    // A write that fails keeps the old file and the list entry.
    {
        // The limit lives only in this block, so the checks after it can work with files normally.
        yp::testing::FileSizeLimit full(512);
        StandardThreadParam r2 = Record(big, 0, 2);
        EXPECT_EQ(StandardizeFile(r2), CutOutcome::Failed);
    }
    EXPECT_EQ(yp::testing::ReadFile(big), before);
    ImageUnitCells cell;
    ASSERT_TRUE(CopyFileRecord(2, &cell));
    // Still the zero from SetUp: a failed write must not report the page width of 120.
    EXPECT_EQ(cell.nWidth, 0);
    EXPECT_NE(Log().find("not written"), std::string::npos);
}

}  // namespace
