/*
 * Checks the header reader and the density writers on JPEGs encoded by OpenCV, in memory and
 * through files. Most cases make a round trip: encode, set a density, parse again and compare.
 * Decoding afterwards shows that the picture data survived the change. Refusals are tested too,
 * with cut, foreign and malformed bytes and with densities out of range.
 */
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "platform/pagora/JpegHeader.h"
#include "platform/pagora/PagoraTestSupport.h"
#include "testing/TestHome.h"

namespace {

std::vector<std::uint8_t> Encode(cv::Size size, int channels) {
    cv::Mat m(size, channels == 1 ? CV_8UC1 : CV_8UC3, cv::Scalar::all(128));
    std::vector<std::uint8_t> b;
    cv::imencode(".jpg", m, b);
    return b;
}

TEST(JpegHeader, SizeComponentsAndDensity) {
    auto b = Encode(cv::Size(321, 123), 3);
    pg::JpegHeader h;
    ASSERT_TRUE(pg::ParseJpegHeader(b.data(), b.size(), &h));
    EXPECT_EQ(h.width, 321);
    EXPECT_EQ(h.height, 123);
    EXPECT_EQ(h.components, 3);
    EXPECT_EQ(pg::JpegDpi(h), 96);  // the encoder writes no unit

    ASSERT_TRUE(pg::SetJpegDpi(b, 300));
    ASSERT_TRUE(pg::ParseJpegHeader(b.data(), b.size(), &h));
    EXPECT_EQ(h.densityUnit, 1);
    EXPECT_EQ(h.xDensity, 300);
    EXPECT_EQ(h.yDensity, 300);
    EXPECT_EQ(pg::JpegDpi(h), 300);
    EXPECT_FALSE(cv::imdecode(b, cv::IMREAD_UNCHANGED).empty());
}

TEST(JpegHeader, InsertsJfifWhenMissing) {
    auto b = Encode(cv::Size(40, 30), 1);
    // Strip the JFIF segment (the encoder puts it right after SOI).
    ASSERT_EQ(b[3], 0xE0);
    std::size_t len = (b[4] << 8) | b[5];
    // The length leaves out the two marker bytes, so 2 + len bytes go, starting at offset 2. This
    // forces SetJpegDpi onto its inserting path.
    b.erase(b.begin() + 2, b.begin() + 4 + len);
    pg::JpegHeader h;
    ASSERT_TRUE(pg::ParseJpegHeader(b.data(), b.size(), &h));
    EXPECT_FALSE(h.hasJfif);
    ASSERT_TRUE(pg::SetJpegDpi(b, 150));
    ASSERT_TRUE(pg::ParseJpegHeader(b.data(), b.size(), &h));
    EXPECT_EQ(pg::JpegDpi(h), 150);
    EXPECT_EQ(cv::imdecode(b, cv::IMREAD_UNCHANGED).cols, 40);
}

TEST(JpegHeader, RejectsBrokenInput) {
    pg::JpegHeader h;
    auto b = Encode(cv::Size(10, 10), 3);
    EXPECT_FALSE(pg::ParseJpegHeader(b.data(), 20, &h));  // cut before the frame
    // Six bytes pass the minimum size, so it is the missing SOI that gets these refused.
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0, 0};
    EXPECT_FALSE(pg::ParseJpegHeader(png.data(), png.size(), &h));
    EXPECT_FALSE(pg::SetJpegDpi(png, 300));
    std::vector<std::uint8_t> bogus = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01};  // length below 2
    EXPECT_FALSE(pg::ParseJpegHeader(bogus.data(), bogus.size(), &h));
    EXPECT_FALSE(pg::SetJpegDpi(b, 0));
    // 70000 does not fit the 16-bit density field, whose largest value is 65535.
    EXPECT_FALSE(pg::SetJpegDpi(b, 70000));
}

TEST(JpegHeader, FileHelpers) {
    auto dir = yp::testing::MakeTempDir("jfif");
    cv::Mat m(20, 20, CV_8UC3, cv::Scalar(1, 2, 3));
    std::string p = pg::test::WriteJpeg(dir, "a.jpg", m, 72);
    int dpi = 0;
    ASSERT_TRUE(pg::ReadJpegFileDpi(p, &dpi));
    EXPECT_EQ(dpi, 72);
    ASSERT_TRUE(pg::WriteJpegFileDpi(p, 600));
    ASSERT_TRUE(pg::ReadJpegFileDpi(p, &dpi));
    EXPECT_EQ(dpi, 600);
    EXPECT_FALSE(pg::ReadJpegFileDpi((dir / "none.jpg").string(), &dpi));
    yp::testing::WriteFile(dir / "t.txt", "text");
    EXPECT_FALSE(pg::ReadJpegFileDpi((dir / "t.txt").string(), &dpi));
    // Without a JFIF header the writer returns before it opens the file for writing, so the text
    // must come back unchanged.
    EXPECT_FALSE(pg::WriteJpegFileDpi((dir / "t.txt").string(), 300));
    EXPECT_EQ(yp::testing::ReadFile(dir / "t.txt"), "text");
}

}  // namespace
