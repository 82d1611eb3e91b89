/*
 * Runs HandwrittenErase and HoleFill on generated pictures and checks the output file, its
 * resolution, the return code and the log. The successful cases cover a separate output and work
 * in place. The failing ones cover refused limits, a write that does not fit, a missing or null
 * source and damaged files. Between them they pin down when a failed call leaves a copy, when it
 * leaves no output and when it must keep the old bytes.
 */
#include "batch/InProcessAlgorithms.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "testing/DamagedPictures.h"
#include "testing/FileSizeLimit.h"
#include "testing/TestHome.h"

namespace {

class InProcessAlgorithms : public ::testing::Test {
protected:
    void SetUp() override {
        dir = yp::testing::MakeTempDir("inproc");
        // Each test has its own folder and log, so searches in the log and the count of files see
        // that test's work alone.
        g_LogWriter.Init((dir / "log").string() + "/");
    }
    void TearDown() override { g_LogWriter.Close(); }

    // A page with a blue stroke and a punched hole.
    std::string Picture(const char* name, int dpi) {
        // The text bars start at x 90, clear of the hole at x 40 with radius 18, so the pixel at
        // the hole's centre shows whether it was filled.
        cv::Mat img(600, 500, CV_8UC3, cv::Scalar(235, 240, 240));
        for (int y = 80; y < 560; y += 30) img(cv::Rect(90, y, 360, 8)).setTo(cv::Scalar(30, 30, 30));
        cv::line(img, cv::Point(100, 100), cv::Point(400, 300), cv::Scalar(200, 60, 20), 4);
        cv::circle(img, cv::Point(40, 300), 18, cv::Scalar(25, 25, 25), -1);
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", img, bytes);
        std::string path = (dir / name).string();
        EXPECT_TRUE(WriteJpegAtomically(path, bytes, dpi));
        return path;
    }
    std::string Log() const {
        return g_LogWriter.FilePath().empty() ? "" : yp::testing::ReadFile(g_LogWriter.FilePath());
    }
    // Gives -1 when no resolution can be read, which no expected value here matches.
    int Dpi(const std::string& p) const {
        int dpi = 0;
        return GetMyExifInfo(p, &dpi) ? dpi : -1;
    }
    std::filesystem::path dir;
};

TEST_F(InProcessAlgorithms, SuccessKeepsResolutionAndLogsNothing) {
    std::string src = Picture("a.jpg", 300);
    std::string out = (dir / "o.jpg").string();
    EXPECT_EQ(HandwrittenErase(src.c_str(), out.c_str(), 1), 0);
    EXPECT_EQ(Dpi(out), 300);
    EXPECT_EQ(HoleFill(src.c_str(), src.c_str(), 10, 300), 0);  // in place
    EXPECT_EQ(Dpi(src), 300);
    cv::Mat filled = cv::imread(src, cv::IMREAD_GRAYSCALE);
    // Row 300, column 40 is the hole's centre, drawn at grey 25 on a page of about 240; above 180
    // it counts as filled.
    EXPECT_GT(filled.at<unsigned char>(300, 40), 180);
    EXPECT_EQ(Log().find("Error"), std::string::npos);
}

TEST_F(InProcessAlgorithms, NoResolutionBecomes96) {
    cv::Mat img(100, 100, CV_8UC3, cv::Scalar(200, 200, 200));
    std::string src = (dir / "plain.jpg").string();
    // Saved straight through OpenCV, without the dpi that Picture passes to WriteJpegAtomically.
    cv::imwrite(src, img);
    std::string out = (dir / "o.jpg").string();
    EXPECT_EQ(HoleFill(src.c_str(), out.c_str(), 10, 300), 0);
    int unitDpi = 0;
    EXPECT_TRUE(GetYelkJpegDpi(out, &unitDpi));
    EXPECT_EQ(unitDpi, 96);
}

// The algorithm refuses (bad radius limits): the output still appears, holding
// the source re-encoded once, with its resolution; 901 and one log line.
TEST_F(InProcessAlgorithms, FailureStillLeavesAnOutput) {
    std::string src = Picture("b.jpg", 200);
    std::string out = (dir / "o.jpg").string();
    // The minimum of 300 exceeds the maximum of 10, which makes the algorithm refuse.
    EXPECT_EQ(HoleFill(src.c_str(), out.c_str(), 300, 10), kInProcessAlgorithmFailed);
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(Dpi(out), 200);
    // cv::Size puts the width first, so this is the picture built with 600 rows and 500 columns.
    EXPECT_EQ(cv::imread(out).size(), cv::Size(500, 600));
    EXPECT_NE(Log().find("[HoleFill--"), std::string::npos);
    EXPECT_NE(Log().find("****---PG_Hole_Fill Error!---FileName:" + src), std::string::npos);

    // Same path twice on failure: the file is left byte for byte.
    const std::string before = yp::testing::ReadFile(src);
    // Source and destination are the same file, so the fallback copy is skipped; a decode and
    // encode would have changed the bytes.
    EXPECT_EQ(HoleFill(src.c_str(), src.c_str(), 0, 0), kInProcessAlgorithmFailed);
    EXPECT_EQ(yp::testing::ReadFile(src), before);
    EXPECT_EQ(Dpi(src), 200);
}

// A disk that cannot take the new file: the old one stays, 901, logged.
TEST_F(InProcessAlgorithms, FailedWriteKeepsTheFile) {
    std::string src = Picture("c.jpg", 150);
    const std::string before = yp::testing::ReadFile(src);
    {
        // The cap of 2048 bytes lasts for this block, so the reads that follow are not affected.
        yp::testing::FileSizeLimit full(2048);
        EXPECT_EQ(HandwrittenErase(src.c_str(), src.c_str(), 1), kInProcessAlgorithmFailed);
    }
    EXPECT_EQ(yp::testing::ReadFile(src), before);
    // Counts the entries of the folder: the log folder and c.jpg. A temporary file left behind
    // would make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2) << "the log and the file only";
    EXPECT_NE(Log().find("[HandwrittenErase--"), std::string::npos);
}

TEST_F(InProcessAlgorithms, MissingSource) {
    std::string out = (dir / "o.jpg").string();
    EXPECT_EQ(HandwrittenErase((dir / "none.jpg").string().c_str(), out.c_str(), 0), kInProcessAlgorithmFailed);
    // The fallback copy cannot read the missing source either, so no output appears.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_NE(Log().find("PG_Handwritten_Erase Error!"), std::string::npos);
    // A null source returns the failure code before the algorithm or the file replacement is
    // reached.
    EXPECT_EQ(HandwrittenErase(nullptr, out.c_str(), 0), kInProcessAlgorithmFailed);
}

// A damaged source fails in place and elsewhere, and is not copied out as a
// grey-filled picture either.
TEST_F(InProcessAlgorithms, DamagedSourcesFailAndAreNotCopied) {
    for (const yp::testing::DamagedPicture& d : yp::testing::DamagedJpegs(yp::testing::CameraPageJpeg(640, 480))) {
        SCOPED_TRACE(d.name);
        const std::string src = (dir / "damaged.jpg").string();
        const std::string out = (dir / "o.jpg").string();
        // Written anew for each kind of damage, under the same name.
        yp::testing::WriteFile(src, d.bytes);
        EXPECT_EQ(HoleFill(src.c_str(), src.c_str(), 10, 300), kInProcessAlgorithmFailed);
        EXPECT_EQ(HandwrittenErase(src.c_str(), src.c_str(), 1), kInProcessAlgorithmFailed);
        // Checked after both in-place calls, so neither may have altered the file.
        EXPECT_EQ(yp::testing::ReadFile(src), d.bytes);
        EXPECT_EQ(HoleFill(src.c_str(), out.c_str(), 10, 300), kInProcessAlgorithmFailed);
        // The output path differs here, so the fallback copy is tried, but it gives up when the
        // source cannot be read whole. The same output name serves each round, and a file left by
        // one round would fail here.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
