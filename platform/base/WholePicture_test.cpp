// The pixel count of a picture file from its header alone; pictures read
// upright by their EXIF orientation.
#include "platform/base/WholePicture.h"

#include "platform/base/PictureOrientation.h"
#include "platform/base/TestJpeg.h"
#include "testing/OrientedPictures.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A camera JPEG whose frame header follows `before` bytes of metadata
// segments (EXIF, ICC), claiming w x h pixels.
std::string JpegAfterMetadata(std::size_t before, int w, int h) {
    std::string head = yp::testing::MakeTestJpeg(64, 48, true);
    std::string segments;
    while (segments.size() < before) {
        const std::size_t body = std::min<std::size_t>(before - segments.size(), 65000);
        segments += "\xFF\xE1";
        segments += static_cast<char>((body + 2) >> 8);
        segments += static_cast<char>((body + 2) & 0xFF);
        segments.append(body, 'x');
    }
    head.insert(2, segments);
    // The frame header's size fields, rewritten.
    for (std::size_t i = 2 + segments.size(); i + 9 < head.size(); ++i) {
        if (static_cast<unsigned char>(head[i]) == 0xFF && static_cast<unsigned char>(head[i + 1]) == 0xC0) {
            head[i + 5] = static_cast<char>(h >> 8);
            head[i + 6] = static_cast<char>(h & 0xFF);
            head[i + 7] = static_cast<char>(w >> 8);
            head[i + 8] = static_cast<char>(w & 0xFF);
            break;
        }
    }
    return head;
}

TEST(PictureHeader, SizeFoundBehindLargeMetadata) {
    const auto dir = yp::testing::MakeTempDir("header");
    struct Case {
        std::size_t metadata;
        int w, h;
        bool found, tooLarge;
    } const cases[] = {
        {0, 64, 48, true, false},               // a plain file
        {0, 30000, 30000, true, true},          // 900 MP claimed
        {200 << 10, 30000, 30000, true, true},  // behind 200 KiB of EXIF
        {3 << 20, 4000, 3000, true, false},     // behind 3 MiB of ICC profile
        {5 << 20, 30000, 30000, true, true},    // behind 5 MiB of maker notes
        {9 << 20, 4000, 3000, true, false},     // behind 9 MiB
    };
    for (const Case& c : cases) {
        const std::string path = (dir / "page.jpg").string();
        std::ofstream(path, std::ios::binary) << JpegAfterMetadata(c.metadata, c.w, c.h);
        long long w = 0, h = 0;
        EXPECT_EQ(yp::base::ReadPictureHeaderSize(path, &w, &h), c.found) << c.metadata;
        if (c.found) {
            EXPECT_EQ(w * h, 1LL * c.w * c.h) << c.metadata;
        }
        EXPECT_EQ(yp::base::PictureFileTooLarge(path), c.tooLarge) << c.metadata;
    }
    EXPECT_FALSE(yp::base::ReadPictureHeaderSize((dir / "missing.jpg").string(), nullptr, nullptr));
}

// A hostile PNG header claims sizes whose product does not fit in 64 bits:
// it is refused as too large, never taken for a small picture.
TEST(PictureHeader, SizesWhoseProductOverflowsAreTooLarge) {
    const auto dir = yp::testing::MakeTempDir("header");
    const std::string path = (dir / "huge.png").string();
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\xff\xff\xff\xff\xff\xff\xff\xff", 24);
    png += std::string("\x08\x02\0\0\0", 5);
    std::ofstream(path, std::ios::binary) << png;
    EXPECT_TRUE(yp::base::PictureFileTooLarge(path));
    cv::Mat picture;
    std::string why;
    EXPECT_FALSE(yp::base::DecodeWholePicture(std::vector<unsigned char>(png.begin(), png.end()), cv::IMREAD_COLOR,
                                              picture, &why, false, yp::base::kMaxPicturePixels));
    EXPECT_TRUE(picture.empty());
    EXPECT_NE(why.find("refused"), std::string::npos) << why;
}

// A page photographed with the camera turned or mirrored, stored as the
// sensor read it with an orientation tag: every read shows it as viewers do,
// at its shown size; asked to ignore the tag, the stored pixels.
TEST(UprightPictures, EveryReadTurnsByTheTag) {
    const auto dir = yp::testing::MakeTempDir("upright");
    const cv::Mat upright = yp::testing::PhotographedPage(96, 64, 3);
    // The JPEG's own loss stays below this; a picture mirrored or turned
    // half round differs far more.
    const double tolerance = 4;
    for (int orientation : {2, 3, 4})
        ASSERT_GT(yp::testing::MeanDifference(yp::testing::StoredForOrientation(upright, orientation), upright),
                  3 * tolerance);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // Behind 5 MiB of maker notes as well, for a half and a quarter turn.
        std::vector<std::size_t> metadatas = {0};
        if (orientation == 3 || orientation == 6) metadatas.push_back(std::size_t(5) << 20);
        for (const std::size_t metadata : metadatas) {
            const std::string path = (dir / "photo.jpg").string();
            const auto jpeg = yp::testing::WithSegments(
                yp::testing::OrientedJpeg(upright, orientation),
                metadata ? yp::testing::MetadataSegments(metadata) : std::vector<unsigned char>{});
            yp::testing::WriteFile(path, std::string(jpeg.begin(), jpeg.end()));
            const std::string what =
                "orientation " + std::to_string(orientation) + ", metadata " + std::to_string(metadata);
            EXPECT_EQ(yp::base::ReadJpegFileOrientation(path), orientation) << what;
            EXPECT_EQ(yp::base::JpegOrientation(jpeg.data(), jpeg.size()), orientation) << what;
            cv::Mat picture;
            std::string why;
            ASSERT_TRUE(yp::base::ReadWholePicture(path, picture, &why)) << what << ": " << why;
            EXPECT_LT(yp::testing::MeanDifference(picture, upright), tolerance) << what;
            ASSERT_TRUE(yp::base::ReadWholePicture(path, picture, &why, cv::IMREAD_COLOR)) << what;
            EXPECT_LT(yp::testing::MeanDifference(picture, upright), tolerance) << what;
            EXPECT_LT(yp::testing::MeanDifference(yp::base::ReadPictureUpright(path, cv::IMREAD_COLOR), upright),
                      tolerance)
                << what;
            ASSERT_TRUE(
                yp::base::ReadWholePicture(path, picture, &why, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION));
            EXPECT_LT(yp::testing::MeanDifference(picture, yp::testing::StoredForOrientation(upright, orientation)),
                      tolerance)
                << what;
            // Shown at a quarter: decoded reduced, still upright, its whole size as shown.
            cv::Size full;
            ASSERT_TRUE(yp::base::ReadPictureToShow(
                path, picture, &why, [](cv::Size) { return 0.25; }, &full))
                << what;
            EXPECT_EQ(full, upright.size()) << what;
            cv::Mat small;
            cv::resize(upright, small, picture.size(), 0, 0, cv::INTER_AREA);
            EXPECT_EQ(picture.size(), cv::Size(24, 16)) << what;
            EXPECT_LT(yp::testing::MeanDifference(picture, small), tolerance) << what;
        }
    }
}

// The shown size and the PDF drawing of each orientation: the picture's
// corners land where the upright picture has them.
TEST(UprightPictures, ShownSizeAndPdfMatrix) {
    for (int orientation = 0; orientation <= 9; ++orientation) {
        int w = 0, h = 0;
        yp::base::ShownSize(orientation, 30, 20, &w, &h);
        const bool turned = orientation >= 5 && orientation <= 8;
        EXPECT_EQ(cv::Size(w, h), turned ? cv::Size(20, 30) : cv::Size(30, 20)) << orientation;
        // A 3 x 2 stored picture shown in the box (10, 100) + 2 x 3 or 3 x 2.
        const cv::Mat stored = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
        cv::Mat shown = stored.clone();
        yp::base::TurnUpright(shown, orientation);
        double m[6];
        yp::base::PdfUprightMatrix(orientation, 10, 100, shown.cols, shown.rows, m);
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                // The centre of stored pixel (r, c) in the image's unit square (first row on top).
                const double a = (c + 0.5) / 3, b = 1 - (r + 0.5) / 2;
                const double x = m[0] * a + m[2] * b + m[4] - 10, y = m[1] * a + m[3] * b + m[5] - 100;
                const int col = static_cast<int>(x), row = shown.rows - 1 - static_cast<int>(y);
                ASSERT_TRUE(col >= 0 && col < shown.cols && row >= 0 && row < shown.rows) << orientation;
                EXPECT_EQ(shown.at<uchar>(row, col), stored.at<uchar>(r, c)) << orientation << " at " << r << "," << c;
            }
        }
    }
}

}  // namespace
