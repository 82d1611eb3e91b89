/*
 * Checks WritePictureAtomically against a reference and under failure. The first test writes each
 * picture over an old file and compares the bytes with those Expected builds from cv::imencode and
 * WriteJpegAtomically. The second makes writes fail by a file-size limit, a missing folder and an
 * empty picture, then looks for the untouched old contents and for leftover temporary files.
 */
#include "core/PictureEncode.h"

#include "core/JpegResolution.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using yp::testing::MakeTempDir;
using yp::testing::ReadFile;

// Random samples compress badly, so a large picture is sure to give a large file, which both tests
// rely on.
cv::Mat Noise(int w, int h, int type) {
    cv::Mat m(h, w, type);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));
    return m;
}

// What the file held before: the image library's encoding, written whole.
std::string Expected(const fs::path& dir, const std::string& ext, const cv::Mat& picture,
                     const std::vector<int>& params, int dpi) {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(cv::imencode(ext, picture, bytes, params));
    // Lies in the same folder as the files under test and is overwritten by later cases with the
    // same extension, so no case may be named "expected".
    const fs::path path = dir / ("expected" + ext);
    EXPECT_TRUE(WriteJpegAtomically(path.string(), bytes, dpi));
    return ReadFile(path);
}

int TempFiles(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".tmp";
    return n;
}

// Every kind of picture, quality and resolution gives the very bytes the
// in-memory encoding gave, streamed or not (larger than the encoder's chunk
// and the writeback step among them).
TEST(PictureEncode, SameBytesAsTheInMemoryEncoding) {
    const auto dir = MakeTempDir("encode");
    cv::Mat page(1200, 1600, CV_8UC3, cv::Scalar(236, 240, 242));
    cv::rectangle(page, cv::Rect(100, 100, 900, 40), cv::Scalar(40, 40, 45), cv::FILLED);
    struct Case {
        const char* name;
        std::string ext;
        cv::Mat picture;
        std::vector<int> params;
        int dpi;
    };
    // The first six cases meet the conditions for streaming, including the upper-case extension
    // and the out-of-range qualities 150 and -5. The other five take the in-memory route because
    // of a parameter, channel count, depth or extension.
    const std::vector<Case> cases = {
        {"colour", ".jpg", Noise(1500, 1100, CV_8UC3), {}, 300},  // some MB
        {"page", ".JPG", page, {cv::IMWRITE_JPEG_QUALITY, 80}, 96},
        {"grey", ".jpeg", Noise(333, 221, CV_8UC1), {cv::IMWRITE_JPEG_QUALITY, 0}, 0},
        {"odd", ".jpg", Noise(1, 1, CV_8UC3), {cv::IMWRITE_JPEG_QUALITY, 150}, 70000},
        {"low", ".jpe", Noise(17, 9, CV_8UC3), {cv::IMWRITE_JPEG_QUALITY, -5}, 1},
        {"view", ".jpg", Noise(400, 300, CV_8UC3)(cv::Rect(10, 20, 200, 100)), {}, 240},  // not continuous
        {"progressive", ".jpg", Noise(300, 200, CV_8UC3), {cv::IMWRITE_JPEG_PROGRESSIVE, 1}, 300},
        {"alpha", ".jpg", Noise(64, 48, CV_8UC4), {}, 300},
        {"deep", ".jpg", Noise(64, 48, CV_16UC3), {}, 300},
        {"png", ".png", Noise(64, 48, CV_8UC3), {}, 300},
        {"bmp", ".bmp", Noise(64, 48, CV_8UC1), {}, 0},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / (std::string(c.name) + c.ext);
        yp::testing::WriteFile(path, "the old contents");
        ASSERT_TRUE(WritePictureAtomically(path.string(), c.picture, c.params, c.dpi)) << c.name;
        EXPECT_EQ(ReadFile(path), Expected(dir, c.ext, c.picture, c.params, c.dpi)) << c.name;
    }
    // Proves that the colour case really passed the 1 MiB writeback step, and so filled the 256
    // KiB chunk several times.
    EXPECT_GT(fs::file_size(dir / "colour.jpg"), std::uintmax_t(1) << 20);
    EXPECT_EQ(TempFiles(dir), 0);
}

// A write that fails midway (the file-size limit here) or cannot start
// leaves the old file as it was and no temporary file.
TEST(PictureEncode, AFailedWriteKeepsTheOldFile) {
    const auto dir = MakeTempDir("failed");
    const fs::path path = dir / "page.jpg";
    yp::testing::WriteFile(path, "the old contents");
    // The signal's default action would end the test process; ignored, it lets the write return an
    // error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit drops, so it can be raised again below. At 100000 bytes not even one
    // full 256 KiB chunk fits.
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const cv::Mat big = Noise(1500, 1100, CV_8UC3);
    // EXPECT rather than ASSERT while the limit is low: an early return would leave it in force
    // for later tests.
    EXPECT_FALSE(WritePictureAtomically(path.string(), big, {}, 300));
    // The progressive parameter rules out streaming, so this call tests the in-memory route under
    // the same limit.
    EXPECT_FALSE(WritePictureAtomically(path.string(), big, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}, 300));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(ReadFile(path), "the old contents");
    EXPECT_EQ(TempFiles(dir), 0);

    EXPECT_FALSE(WritePictureAtomically((dir / "missing" / "a.jpg").string(), big, {}, 300));
    EXPECT_FALSE(WritePictureAtomically(path.string(), cv::Mat(), {}, 300));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(ReadFile(path), "the old contents");
}

}  // namespace
