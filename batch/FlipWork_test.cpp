/*
 * Exercises FlipFile on small pictures written to a temporary folder and reads the results back
 * from disk. A dark quarter in a light picture shows where the pixels went, and the quantisation
 * table of the written file shows the quality used. Because JPEG is lossy, pixels are compared
 * with a tolerance and never for equality. Files that fail are compared byte by byte with what was
 * there before.
 */
#include "batch/FlipWork.h"

#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "platform/base/PictureOrientation.h"
#include "testing/OrientedPictures.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>

namespace {

// Gives each test its own folder, an open log and two blank list entries, so the indexes 0 and 1
// passed to FlipFile are valid. The shared file list is changed only under its lock and is emptied
// again afterwards.
class FlipWork : public ::testing::Test {
protected:
    void SetUp() override {
        dir = yp::testing::MakeTempDir("flip");
        g_LogWriter.Init((dir / "log").string() + "/");
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        g_vecFileList.assign(2, ImageUnitCells{});
    }
    void TearDown() override {
        g_LogWriter.Close();
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        g_vecFileList.clear();
    }
    // A grey or colour picture, dark in its top-left quarter.
    std::string Write(const char* name, bool grey, int dpi, int quality = 95) {
        // Rows come first, so this picture is 80 wide and 60 high. Its dark part covers x 0 to 39
        // and y 0 to 29; the values 20 and 220 lie far enough apart for a limit of 60 to tell them
        // apart after compression.
        cv::Mat m(60, 80, grey ? CV_8UC1 : CV_8UC3, cv::Scalar::all(220));
        m(cv::Rect(0, 0, 40, 30)).setTo(cv::Scalar::all(20));
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", m, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
        const std::string path = (dir / name).string();
        EXPECT_TRUE(WriteJpegAtomically(path, bytes, dpi));
        return path;
    }
    std::filesystem::path dir;
};

// The first quantisation table's first entry (larger for lower quality).
int FirstQuantStep(const std::string& path) {
    const std::string b = yp::testing::ReadFile(path);
    // The marker bytes FF DB are followed by two length bytes and one byte with precision and
    // table number, so the first entry lies five bytes after the marker's start. The loop bound
    // keeps that byte inside the file; -1 means no table was found.
    for (std::size_t i = 0; i + 5 < b.size(); ++i)
        if (static_cast<unsigned char>(b[i]) == 0xFF && static_cast<unsigned char>(b[i + 1]) == 0xDB)
            return static_cast<unsigned char>(b[i + 5]);
    return -1;
}

TEST_F(FlipWork, GreyTurnedLeftStaysGreyWithItsResolution) {
    const std::string path = Write("g.jpg", true, 240);
    ASSERT_EQ(JpegChannelCount(path), 1);
    EXPECT_EQ(FlipFile(path, kFlipTurnLeft, 70, 1), CutOutcome::Written);
    EXPECT_EQ(JpegChannelCount(path), 1);
    const cv::Mat out = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(out.size(), cv::Size(60, 80));
    // A left turn sends (x, y) to (y, 79 - x), so the dark part now fills columns 0 to 29 and rows
    // 40 to 79. The arguments of at() are row 70, then column 10.
    EXPECT_LT(out.at<unsigned char>(70, 10), 60) << "the dark corner went to the bottom left";
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(path, &dpi));
    EXPECT_EQ(dpi, 240);
    ImageUnitCells cell;
    ASSERT_TRUE(CopyFileRecord(1, &cell));
    EXPECT_EQ(cell.nWidth, 60);
    EXPECT_EQ(cell.nHeight, 80);
}

TEST_F(FlipWork, ModesMoveTheDarkCorner) {
    struct Case {
        int mode;
        cv::Size size;
        cv::Point dark;  // a pixel of the dark quarter afterwards
    };
    // The probe points follow from the dark part's new place: a right turn sends (x, y) to (59 -
    // y, x), which gives columns 30 to 59 and rows 0 to 39, so (50, 10) lies inside it.
    for (const Case c : {Case{kFlipTurnRight, {60, 80}, {50, 10}}, Case{kFlipTurnHalf, {80, 60}, {70, 50}},
                         Case{kFlipUpsideDown, {80, 60}, {10, 50}}, Case{kFlipMirror, {80, 60}, {70, 10}}}) {
        SCOPED_TRACE(c.mode);
        // Written anew for each mode, since FlipFile replaces the file and the next case must
        // start from the unturned picture.
        const std::string path = Write("c.jpg", false, 300);
        EXPECT_EQ(FlipFile(path, c.mode, 95, 0), CutOutcome::Written);
        const cv::Mat out = cv::imread(path, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(out.size(), c.size);
        EXPECT_EQ(out.channels(), 3);
        EXPECT_LT(out.at<cv::Vec3b>(c.dark)[0], 60);
    }
}

// A photo stored turned or mirrored with its orientation tag: each mode
// works on the picture as it shows, and the file written is upright with
// orientation 1 (so "turn right" on orientation 6 shows the page turned
// right), its record the shown size.
TEST_F(FlipWork, TaggedPicturesAreTurnedAsTheyShow) {
    const cv::Mat upright = yp::testing::PhotographedPage(80, 60, 2);
    // Each mode as the image library turns (rotate code) or mirrors (flip code) a picture.
    struct Mode {
        int mode, rotate, flip;
    };
    // A rotate value of -1 means that the flip code applies. The 2 in the rotating rows is a
    // filler that is not read. Clockwise rotation has the code 0, hence the test for >= 0 further
    // down.
    const Mode modes[] = {{kFlipTurnRight, cv::ROTATE_90_CLOCKWISE, 2},
                          {kFlipTurnLeft, cv::ROTATE_90_COUNTERCLOCKWISE, 2},
                          {kFlipTurnHalf, cv::ROTATE_180, 2},
                          {kFlipMirror, -1, 1},
                          {kFlipUpsideDown, -1, 0}};
    // Covers the upright case, the three pure rotations (3, 6, 8), a mirrored picture (2) and one
    // both mirrored and turned (5).
    for (int orientation : {1, 3, 6, 8, 2, 5}) {
        for (const Mode& m : modes) {
            const std::string what = "orientation " + std::to_string(orientation) + ", mode " + std::to_string(m.mode);
            auto jpeg = yp::testing::OrientedJpeg(upright, orientation);
            const std::string path = (dir / "photo.jpg").string();
            ASSERT_TRUE(WriteJpegAtomically(path, jpeg, 300));
            ASSERT_EQ(FlipFile(path, m.mode, 95, 1), CutOutcome::Written) << what;
            cv::Mat want;
            if (m.rotate >= 0)
                cv::rotate(upright, want, m.rotate);
            else
                cv::flip(upright, want, m.flip);
            EXPECT_EQ(yp::base::ReadJpegFileOrientation(path), 1) << what;
            // Ignoring the tag compares the stored pixels themselves, so a picture left unturned
            // with its old tag could not pass by being turned on loading.
            const cv::Mat got = cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
            EXPECT_LT(yp::testing::MeanDifference(got, want), 6) << what;
            int dpi = 0;
            EXPECT_TRUE(GetYelkJpegDpi(path, &dpi));
            EXPECT_EQ(dpi, 300) << what;
            ImageUnitCells record;
            ASSERT_TRUE(CopyFileRecord(1, &record));
            // The record must hold the size as shown: 60 by 80 after a quarter turn, 80 by 60
            // otherwise, whatever the stored orientation was.
            EXPECT_EQ(cv::Size(record.nWidth, record.nHeight), want.size()) << what;
        }
    }
}

TEST_F(FlipWork, UpsideDownTwiceGivesThePictureBack) {
    const std::string path = Write("t.jpg", false, 300);
    const cv::Mat first = cv::imread(path);
    EXPECT_EQ(FlipFile(path, kFlipUpsideDown, 95, 0), CutOutcome::Written);
    EXPECT_EQ(FlipFile(path, kFlipUpsideDown, 95, 0), CutOutcome::Written);
    // NORM_INF is the largest difference of a single channel value, so the limit bounds the worst
    // pixel after two more rounds of compression.
    EXPECT_LT(cv::norm(first, cv::imread(path), cv::NORM_INF), 24);
}

TEST_F(FlipWork, QualityFromTheRecordOr95) {
    EXPECT_EQ(FlipJpegQuality(0), 95);
    EXPECT_EQ(FlipJpegQuality(70), 70);
    // Both files start at quality 95, the default of Write, so the coarser table of the second can
    // come only from the 70 handed to FlipFile.
    const std::string at95 = Write("q95.jpg", false, 0);
    const std::string at70 = Write("q70.jpg", false, 0);
    ASSERT_EQ(FlipFile(at95, kFlipMirror, FlipJpegQuality(0), 0), CutOutcome::Written);
    ASSERT_EQ(FlipFile(at70, kFlipMirror, FlipJpegQuality(70), 0), CutOutcome::Written);
    // The table's base entry is 16. Quality 95 scales it by 200 - 2 * 95 = 10 percent to 1.6,
    // rounded to 2; quality 70 scales it by 60 percent to 9.6, rounded to 10.
    EXPECT_EQ(FirstQuantStep(at95), 2);   // libjpeg's luminance table at 95
    EXPECT_EQ(FirstQuantStep(at70), 10);  // and at 70
}

TEST_F(FlipWork, UnreadableFilesAreNamedAndKept) {
    const std::string fake = (dir / "v.jpg").string();
    yp::testing::WriteFile(fake, "video bytes");
    EXPECT_EQ(FlipFile(fake, kFlipTurnLeft, 95, 0), CutOutcome::Failed);
    // A JPEG cut short passes the header test but cannot be read.
    const std::string whole = Write("cut.jpg", false, 0);
    std::string bytes = yp::testing::ReadFile(whole);
    // Half of the bytes still hold the header, so this file gets past the check that stops the
    // fake one and fails at decoding instead.
    bytes.resize(bytes.size() / 2);
    yp::testing::WriteFile(whole, bytes);
    EXPECT_EQ(FlipFile(whole, kFlipTurnLeft, 95, 0), CutOutcome::Failed);
    EXPECT_EQ(yp::testing::ReadFile(whole), bytes);
    EXPECT_EQ(yp::testing::ReadFile(fake), "video bytes");
    EXPECT_NE(yp::testing::ReadFile(g_LogWriter.FilePath()).find("is not JPG File"), std::string::npos);
}

}  // namespace
