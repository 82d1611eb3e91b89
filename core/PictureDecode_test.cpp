#include "core/PictureDecode.h"

#include "core/JpegResolution.h"
#include "testing/OrientedPictures.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <filesystem>

namespace {

using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::WriteFile;

// Smooth detail in every channel, so that DCT and upsampling choices show.
cv::Mat Detail(int w, int h, int seed) {
    cv::Mat m(h, w, CV_8UC3);
    cv::RNG rng(static_cast<std::uint64_t>(seed));
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(m, m, cv::Size(5, 5), 0);
    return m;
}

cv::Mat FreeImageDecode(const std::string& path) {
    cv::Mat m;
    return DecodePictureWithFreeImage(path, m) ? m : cv::Mat();
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(cv::Mat(a != b).reshape(1)) == 0;
}

// A JPEG by TurboJPEG: BGR pixels with the chroma sampling given, or (an
// empty picture) a CMYK pattern, which it writes as YCCK.
std::string WriteTurbo(const std::filesystem::path& path, const cv::Mat& bgr, int sampling) {
    std::vector<unsigned char> cmyk(64 * 48 * 4);
    for (std::size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = static_cast<unsigned char>(i * 7 % 251);
    const bool isCmyk = bgr.empty();
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(tj, isCmyk ? cmyk.data() : bgr.data, isCmyk ? 64 : bgr.cols, 0, isCmyk ? 48 : bgr.rows,
                          isCmyk ? TJPF_CMYK : TJPF_BGR, &out, &size, sampling, 90, 0),
              0);
    WriteFile(path, std::string(reinterpret_cast<const char*>(out), size));
    tjFree(out);
    tjDestroy(tj);
    return path.string();
}

TEST(PictureDecode, JpegsDecodeAsFreeImageDoes) {
    const auto dir = MakeTempDir("decode");
    const cv::Mat colour = Detail(1001, 777, 1);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    struct Case {
        const char* name;
        cv::Mat picture;
        std::vector<int> params;
    };
    const std::vector<Case> cases = {
        {"plain.jpg", colour, {cv::IMWRITE_JPEG_QUALITY, 90}},
        {"grey.jpg", grey, {}},
        {"progressive.jpg", colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.push_back((dir / c.name).string());
        ASSERT_TRUE(cv::imwrite(paths.back(), c.picture, c.params)) << c.name;
    }
    const cv::Mat part = colour(cv::Rect(0, 0, 333, 222)).clone();
    paths.push_back(WriteTurbo(dir / "full-chroma.jpg", part, TJSAMP_444));
    paths.push_back(WriteTurbo(dir / "side-chroma.jpg", part, TJSAMP_422));
    paths.push_back(WriteTurbo(dir / "cmyk.jpg", cv::Mat(), TJSAMP_444));  // left to FreeImage
    for (const std::string& path : paths) {
        cv::Mat decoded;
        ASSERT_TRUE(DecodePicture(path, decoded)) << path;
        EXPECT_EQ(decoded.channels(), path.find("grey") != std::string::npos ? 1 : 3) << path;
        EXPECT_TRUE(Same(decoded, FreeImageDecode(path))) << path;
    }
}

TEST(PictureDecode, ScaledDecodeKeepsTheLongerSide) {
    const auto dir = MakeTempDir("scaled");
    struct Case {
        int w, h, hint, dw, dh;
    };
    for (const Case c : {Case{3264, 2448, 110, 408, 306}, Case{1001, 777, 110, 126, 98}, Case{400, 300, 110, 150, 113},
                         Case{300, 400, 110, 113, 150}, Case{100, 80, 110, 100, 80}, Case{640, 480, 0, 640, 480}}) {
        const std::string path = (dir / "s.jpg").string();
        // Detail a few dozen pixels wide, as in a photograph.
        cv::Mat picture;
        cv::resize(Detail(c.w / 24 + 2, c.h / 24 + 2, c.w), picture, cv::Size(c.w, c.h), 0, 0, cv::INTER_CUBIC);
        ASSERT_TRUE(cv::imwrite(path, picture));
        cv::Mat m;
        ASSERT_TRUE(DecodePicture(path, m, c.hint));
        EXPECT_EQ(m.size(), cv::Size(c.dw, c.dh)) << c.w << "x" << c.h << " hint " << c.hint;
        // Shrunk to the hint, each scale looks like the full picture shrunk.
        const int side = c.hint > 0 ? c.hint : c.w;
        const double fit = std::min(1.0, static_cast<double>(side) / std::max(c.w, c.h));
        const cv::Size box(static_cast<int>(c.w * fit + 0.5), static_cast<int>(c.h * fit + 0.5));
        cv::Mat full, fromFull, fromScaled, diff;
        ASSERT_TRUE(DecodePicture(path, full));
        cv::resize(full, fromFull, box, 0, 0, cv::INTER_AREA);
        cv::resize(m, fromScaled, box, 0, 0, cv::INTER_AREA);
        cv::absdiff(fromScaled, fromFull, diff);
        // (A side that is no multiple of the scale's block ends in a part
        // block, shrunk as a whole one: under a pixel of shift.)
        EXPECT_LT(cv::mean(diff)[0], 3.0) << c.w << "x" << c.h << " hint " << c.hint;
    }
}

// The second decoder's reduced picture is not the picture's size: CMYK and
// cut JPEGs still report the size their header gives.
TEST(PictureDecode, TheWholeSizeOfJpegsTheSecondDecoderReads) {
    const auto dir = MakeTempDir("whole");
    const std::string cmyk = WriteTurbo(dir / "cmyk.jpg", cv::Mat(), TJSAMP_444);
    const std::string good = (dir / "good.jpg").string();
    ASSERT_TRUE(cv::imwrite(good, Detail(640, 480, 5)));
    const std::string bytes = ReadFile(good);
    WriteFile(dir / "cut.jpg", bytes.substr(0, bytes.size() * 4 / 10));
    struct Case {
        std::string path;
        cv::Size whole;
    };
    for (const Case& c : {Case{cmyk, {64, 48}}, Case{(dir / "cut.jpg").string(), {640, 480}}}) {
        for (const int hint : {0, 20, 200}) {
            cv::Mat m;
            cv::Size whole;
            ASSERT_TRUE(DecodePicture(c.path, m, hint, &whole)) << c.path;
            EXPECT_EQ(whole, c.whole) << c.path << " hint " << hint;
            EXPECT_LE(m.cols, c.whole.width) << c.path;
        }
    }
}

// A photo stored turned or mirrored with its orientation tag decodes
// upright, also scaled, and every size told of it (the decode's whole size,
// the header's, the file facts) is the shown one.
TEST(PictureDecode, TaggedPicturesDecodeUpright) {
    const auto dir = MakeTempDir("upright");
    const cv::Mat upright = yp::testing::PhotographedPage(160, 96, 6);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string what = "orientation " + std::to_string(orientation);
        const std::string path = (dir / "photo.jpg").string();
        const auto jpeg = yp::testing::OrientedJpeg(upright, orientation);
        WriteFile(path, std::string(jpeg.begin(), jpeg.end()));
        cv::Mat picture;
        cv::Size whole;
        ASSERT_TRUE(DecodePicture(path, picture, 0, &whole)) << what;
        EXPECT_LT(yp::testing::MeanDifference(picture, upright), 4) << what;
        EXPECT_EQ(whole, upright.size()) << what;
        ASSERT_TRUE(DecodePicture(path, picture, 40, &whole)) << what;
        EXPECT_EQ(whole, upright.size()) << what;
        EXPECT_EQ(picture.cols * upright.rows, picture.rows * upright.cols) << what;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadJpegHeaderSize(path, &w, &h)) << what;
        EXPECT_EQ(cv::Size(w, h), upright.size()) << what;
        ImageFileInfo info;
        GetImageInfo(&info, path, 0);
        EXPECT_EQ(cv::Size(info.nWidth, info.nHeight), upright.size()) << what;
    }
}

TEST(PictureDecode, DamagedAndOtherFiles) {
    const auto dir = MakeTempDir("damaged");
    const std::string good = (dir / "good.jpg").string();
    ASSERT_TRUE(cv::imwrite(good, Detail(640, 480, 3)));
    const std::string bytes = ReadFile(good);
    // A cut file decodes as FreeImage reads it (the lost rows grey).
    WriteFile(dir / "cut.jpg", bytes.substr(0, bytes.size() / 2));
    cv::Mat cut;
    ASSERT_TRUE(DecodePicture((dir / "cut.jpg").string(), cut));
    EXPECT_TRUE(Same(cut, FreeImageDecode((dir / "cut.jpg").string())));
    EXPECT_EQ(cut.size(), cv::Size(640, 480));
    // Junk after a JPEG start, junk, an empty and a missing file: false,
    // the picture untouched.
    WriteFile(dir / "junk.jpg", bytes.substr(0, 2) + std::string(4000, '\x55'));
    WriteFile(dir / "text.jpg", "not a picture");
    WriteFile(dir / "empty.jpg", "");
    for (const char* name : {"junk.jpg", "text.jpg", "empty.jpg", "missing.jpg"}) {
        cv::Mat m(2, 3, CV_8UC1, cv::Scalar(9));
        EXPECT_FALSE(DecodePicture((dir / name).string(), m)) << name;
        EXPECT_EQ(m.size(), cv::Size(3, 2)) << name;
    }
    // Other pictures still go to FreeImage.
    const std::string png = (dir / "p.png").string();
    ASSERT_TRUE(cv::imwrite(png, Detail(30, 20, 4)));
    cv::Mat m;
    ASSERT_TRUE(DecodePicture(png, m));
    EXPECT_TRUE(Same(m, cv::imread(png)));
}

}  // namespace
