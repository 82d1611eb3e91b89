/*
 * Runs the library's public calls and pg::LoadPicture on small pictures written into temporary
 * folders. The lifetime tests follow the message of a failed call into the day's log file or the
 * log hook, and check that PG_AppRelease ends the file but not the operations. The buffer test
 * compares data pointers to prove that storage is reused; the rest check the choice of format by
 * extension and the refusal of damaged sources. Log and model folders are process-wide, so what
 * one test sets holds until it is set again or released.
 */
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <ctime>
#include <filesystem>

#include "platform/pagora/PagoraInternal.h"
#include "platform/pagora/PagoraTestSupport.h"
#include "testing/DamagedPictures.h"
#include "testing/TestHome.h"

namespace {

// Must build the name exactly as Log does, with local time and no leading zeros in month and day,
// or the tests read the wrong file.
std::string TodaysLog(const std::filesystem::path& folder) {
    std::time_t now = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&now, &tmv);
    char name[64];
    std::snprintf(name, sizeof name, "%d-%d-%d_Pagora.log", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
    return (folder / name).string();
}

TEST(PagoraLifetime, LogFileAndModelFolder) {
    auto dir = yp::testing::MakeTempDir("life");
    std::filesystem::path logs = dir / "QX_log";
    // The backslashes test the change to forward slashes; the log folder does not exist yet, so
    // the call has to create it.
    ASSERT_EQ(PG_AppInitialize((logs.string() + "\\").c_str(), "model\\"), PG_OK);
    EXPECT_TRUE(std::filesystem::is_directory(logs));
    EXPECT_EQ(pg::ModelFolder(), (std::filesystem::current_path() / "model").string() + "/");

    std::string missing = (dir / "missing.jpg").string();
    ImageProcessParam p{};
    // The missing source makes LoadPicture log one error, which the next lines look for by
    // function name and by path.
    EXPECT_EQ(PG_ColorConvert(missing.c_str(), (dir / "o.jpg").string().c_str(), &p), PG_ERR_FILE_NOT_FOUND);
    std::string log = yp::testing::ReadFile(TodaysLog(logs));
    EXPECT_NE(log.find("-ERROR:[LoadPicture--"), std::string::npos) << log;
    EXPECT_NE(log.find(missing), std::string::npos);

    // After the release nothing more is written, and operations still work.
    EXPECT_EQ(PG_ReleaseLaserConfig(), PG_OK);
    EXPECT_EQ(PG_AppRelease(), PG_OK);
    // The size is taken after the release, so equal sizes later prove that the second failure
    // added nothing.
    std::size_t before = yp::testing::ReadFile(TodaysLog(logs)).size();
    EXPECT_EQ(PG_ColorConvert(missing.c_str(), (dir / "o.jpg").string().c_str(), &p), PG_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(yp::testing::ReadFile(TodaysLog(logs)).size(), before);
    cv::Mat img(50, 60, CV_8UC3, cv::Scalar(90, 90, 90));
    std::string src = pg::test::WriteJpeg(dir, "s.jpg", img);
    EXPECT_EQ(PG_ColorConvert(src.c_str(), (dir / "o.jpg").string().c_str(), &p), PG_OK);
}

TEST(PagoraLifetime, CallbackGetsEveryLine) {
    pg::test::LogCapture capture;
    ImageProcessParam p{};
    EXPECT_EQ(PG_ColorConvert(nullptr, "x.jpg", &p), PG_ERR_PARAM);
    auto lines = capture.Taken();
    // Exactly one line: the call refuses the null source itself, so LoadPicture does not add its
    // own message.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[PG_ColorConvert--", 0), 0u);
}

// Decoding pictures of the same size reuses the thread's buffer.
TEST(PagoraBuffers, SourceBufferKeptBetweenCalls) {
    auto dir = yp::testing::MakeTempDir("buf");
    cv::Mat a(300, 400, CV_8UC3, cv::Scalar(10, 20, 30)), b(300, 400, CV_8UC3, cv::Scalar(200, 100, 50));
    std::string pa = pg::test::WriteJpeg(dir, "a.jpg", a, 300), pb = pg::test::WriteJpeg(dir, "b.jpg", b);
    cv::Mat first, second;
    int dpi = 0;
    ASSERT_EQ(pg::LoadPicture(pa.c_str(), first, &dpi), PG_OK);
    EXPECT_EQ(dpi, 300);
    // Kept as a bare pointer for comparison; after the next load, first shows the pixels of the
    // second picture.
    const unsigned char* data = first.data;
    ASSERT_EQ(pg::LoadPicture(pb.c_str(), second, &dpi), PG_OK);
    // The variable still held 300, so this also proves that each load sets the density again.
    EXPECT_EQ(dpi, 96);
    EXPECT_EQ(second.data, data);
    // Blue was 10 in the first picture and is 200 in the second. The margin of 3 allows for JPEG
    // loss.
    EXPECT_NEAR(second.at<cv::Vec3b>(10, 10)[0], 200, 3);
    // A smaller picture fits into the same storage.
    cv::Mat c(100, 100, CV_8UC3, cv::Scalar(1, 2, 3));
    std::string pc = pg::test::WriteJpeg(dir, "c.jpg", c);
    ASSERT_EQ(pg::LoadPicture(pc.c_str(), second, &dpi), PG_OK);
    EXPECT_EQ(second.data, data);
    EXPECT_EQ(second.size(), cv::Size(100, 100));
}

TEST(PagoraFiles, OtherFormatsByExtension) {
    auto dir = yp::testing::MakeTempDir("fmt");
    cv::Mat img(40, 50, CV_8UC3, cv::Scalar(0, 128, 255));
    cv::imwrite((dir / "s.png").string(), img);
    ImageProcessParam p{};
    std::string png = (dir / "o.png").string(), bmp = (dir / "o.bmp").string();
    ASSERT_EQ(PG_ColorConvert((dir / "s.png").string().c_str(), png.c_str(), &p), PG_OK);
    // The output of the first call is the source of the second, so one pass covers reading and
    // writing PNG and writing BMP.
    ASSERT_EQ(PG_ColorConvert(png.c_str(), bmp.c_str(), &p), PG_OK);
    cv::Mat back = cv::imread(bmp);
    ASSERT_EQ(back.size(), img.size());
    // NORM_INF is the largest difference in any channel of any pixel, so 0 means identical.
    EXPECT_EQ(cv::norm(back, img, cv::NORM_INF), 0.0);  // lossless both ways
}

}  // namespace

namespace {

// A damaged JPEG is no source for any operation that writes a picture from
// it: the call fails and the file (rewritten in place otherwise) stays.
TEST(PagoraSources, DamagedJpegsAreNoSource) {
    auto dir = yp::testing::MakeTempDir("damaged");
    const std::vector<unsigned char> whole = yp::testing::CameraPageJpeg(640, 480);
    for (const yp::testing::DamagedPicture& d : yp::testing::DamagedJpegs(whole)) {
        SCOPED_TRACE(d.name);
        const std::string path = (dir / "page.jpg").string();
        yp::testing::WriteFile(path, d.bytes);
        const std::string out = (dir / "out.jpg").string();
        ImageProcessParam p{};
        p.nTypeColor = 4;
        struct Call {
            const char* what;
            int result;
        };
        // Lies well inside the 640 x 480 page, so an empty cut cannot be the reason for the
        // failure.
        PG_Rect rect{10, 10, 200, 200};
        // All four calls run while this list is built, before the first check. Each result belongs
        // to its call, but the comparison of the file covers the four together.
        for (const Call& c :
             {Call{"colour in place", PG_ColorConvert(path.c_str(), path.c_str(), &p)},
              Call{"hole fill in place", PG_Hole_Fill(path.c_str(), path.c_str(), 3, 30)},
              Call{"handwriting in place", PG_Handwritten_Erase(path.c_str(), path.c_str(), 0)},
              Call{"cut by rectangle", PG_CutImageByRect_W(path.c_str(), out.c_str(), out.c_str(), rect, &p)}}) {
            EXPECT_EQ(c.result, PG_ERR_FILE_READ) << c.what;
            EXPECT_EQ(yp::testing::ReadFile(path), d.bytes) << c.what;
        }
        // The rectangle cut writes to a separate path, and a refused source must not leave a file
        // there.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // The whole file is a source.
    const std::string path = (dir / "whole.jpg").string();
    yp::testing::WriteFile(path, std::string(whole.begin(), whole.end()));
    // Guards against a loader that refuses everything, which would pass all the checks above.
    EXPECT_EQ(PG_Hole_Fill(path.c_str(), (dir / "filled.jpg").string().c_str(), 3, 30), PG_OK);
}

}  // namespace
