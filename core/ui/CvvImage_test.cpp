/*
 * Checks the image holder from creation through loading, cropping, copying, saving and drawing,
 * comparing pixels and not only return values. Pictures are computed here, written to a temporary
 * directory with OpenCV and read back through the holder; exact comparisons of saved files use PNG
 * because it is lossless. Drawing is checked by painting on a Surface and reading its pixels back.
 * One holder often serves many calls in a row, so the expectations after a refused call depend on
 * the picture left by the last successful one.
 */
#include "core/ui/CvvImage.h"

#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using ui_test::Surface;
using yp::testing::MakeTempDir;

// A picture whose every pixel differs from its neighbours.
cv::Mat Pattern(int w, int h, int channels) {
    cv::Mat m(h, w, CV_8UC(channels));
    // The cast wraps modulo 256: x = 40, y = 0, c = 0 gives 280, stored as 24. Steps of 7, 13 and
    // 50 make a shift by one column or row, or a swap of channels, visible in a comparison.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                m.ptr(y)[x * channels + c] = static_cast<unsigned char>(x * 7 + y * 13 + c * 50);
    return m;
}

// A 9 x 3 one-bit BMP, black with its top-left pixel white.
std::string MonoBmp() {
    std::string b = "BM";
    auto u32 = [&](unsigned v) {
        for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](unsigned v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
    };
    // Fields follow in file order, low byte first: a 14-byte file header, a 40-byte info header
    // and two 4-byte palette entries, so the pixels start at offset 62. A row of 9 bits needs 2
    // bytes and is padded to 4, which makes 12 bytes for 3 rows.
    u32(62 + 12);
    u32(0);
    u32(62);
    u32(40);
    u32(9);
    u32(3);
    u16(1);
    u16(1);
    u32(0);
    u32(12);
    u32(2835);
    u32(2835);
    u32(2);
    u32(2);
    u32(0);                              // palette 0: black
    u32(0x00FFFFFF);                     // palette 1: white
    for (int row = 0; row < 3; ++row) {  // bottom row first
        // The high bit is the leftmost pixel, so 0x80 in the last stored row picks palette entry 1
        // for the top-left corner. The three zero bytes hold the ninth pixel and the padding.
        b += static_cast<char>(row == 2 ? 0x80 : 0x00);
        b += std::string(3, '\0');
    }
    return b;
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
    // Size and type come first because comparing unlike matrices throws. The mask has as many
    // channels as the pictures, and countNonZero accepts one channel only, hence the reshape.
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(cv::Mat(a != b).reshape(1)) == 0;
}

TEST(CvvImage, CreateLimitsAndKeepsPixels) {
    CvvImage img;
    EXPECT_EQ(img.GetImage(), nullptr);
    EXPECT_EQ(img.Width() + img.Height() + img.Bpp() + img.GetChannels(), 0);
    ASSERT_TRUE(img.Create(9999, 10, 24, 0));
    EXPECT_EQ(img.Width(), 9999);
    EXPECT_EQ(img.Bpp(), 24);
    struct Case {
        int w, h, bpp, origin;
    };
    // One argument is out of range in each case: a side of 10000 (9999 was accepted above), a
    // depth of 16, a negative width, an origin of 2.
    for (const Case c : {Case{10000, 10, 24, 0}, Case{100, 100, 16, 0}, Case{-1, 5, 8, 0}, Case{10, 10, 8, 2},
                         Case{10, 10000, 32, 1}}) {
        EXPECT_FALSE(img.Create(c.w, c.h, c.bpp, c.origin)) << c.w << "x" << c.h << "x" << c.bpp;
        EXPECT_EQ(img.Width(), 9999);  // the held picture stays
    }
    ASSERT_TRUE(img.Create(20, 10, 32, 0));
    // The lowest byte goes to channel 0, so 0x04030201 reads back as 1, 2, 3, 4.
    img.Fill(0x04030201);
    EXPECT_EQ(img.GetImage()->at<cv::Vec4b>(5, 5), cv::Vec4b(1, 2, 3, 4));
    ASSERT_TRUE(img.Create(20, 10, 32, 1));  // same size and depth: pixels kept, origin set
    EXPECT_EQ(img.GetImage()->at<cv::Vec4b>(5, 5), cv::Vec4b(1, 2, 3, 4));
    EXPECT_EQ(img.Origin(), 1);
    // A change of depth gives a new picture, and it starts at zero instead of keeping the filled
    // values.
    ASSERT_TRUE(img.Create(20, 10, 8, 0));
    EXPECT_EQ(img.GetImage()->at<unsigned char>(5, 5), 0);
    img.Destroy();
    EXPECT_EQ(img.GetImage(), nullptr);
    img.Fill(7);  // nothing on an empty holder
}

TEST(CvvImage, LoadKindsAndFailures) {
    const auto dir = MakeTempDir("cvv");
    const std::string odd = (dir / "odd.png").string();
    const cv::Mat pattern = Pattern(101, 7, 3);  // 303-byte rows: not a multiple of 4
    cv::imwrite(odd, pattern);
    CvvImage img;
    ASSERT_TRUE(img.Load(odd, 1));
    EXPECT_TRUE(Same(*img.GetImage(), pattern));
    EXPECT_EQ(img.GetChannels(), 3);

    // Alpha: read again as colour, the decoded count kept.
    const std::string alpha = (dir / "alpha.png").string();
    cv::imwrite(alpha, Pattern(8, 8, 4));
    ASSERT_TRUE(img.Load(alpha, 1));
    EXPECT_EQ(img.GetImage()->channels(), 3);
    EXPECT_EQ(img.GetChannels(), 4);
    ASSERT_TRUE(img.Load(alpha, -1));
    EXPECT_EQ(img.GetImage()->channels(), 4);

    // Grey stays one channel; 1-bit pictures become 8-bit grey.
    const std::string grey = (dir / "grey.jpg").string();
    cv::imwrite(grey, cv::Mat(16, 16, CV_8UC1, cv::Scalar(128)));
    ASSERT_TRUE(img.Load(grey, -1));
    EXPECT_EQ(img.GetImage()->channels(), 1);
    EXPECT_EQ(img.GetChannels(), 1);
    ASSERT_TRUE(img.Load(grey, 1));
    EXPECT_EQ(img.GetImage()->channels(), 3);
    const std::string bits = (dir / "mono.bmp").string();
    yp::testing::WriteFile(bits, MonoBmp());
    ASSERT_TRUE(img.Load(bits, -1));
    // This must stop the test on a mismatch, since the reads below assume one byte per pixel.
    ASSERT_EQ(img.GetImage()->type(), CV_8UC1);
    // White at row 0 and black at row 2 show that the bottom-up file was turned; in stored order
    // the white pixel would be in row 2.
    EXPECT_EQ(img.GetImage()->at<unsigned char>(0, 0), 255);
    EXPECT_EQ(img.GetImage()->at<unsigned char>(2, 0), 0);

    // Missing, empty, non-picture and too large files: false, the picture kept.
    ASSERT_TRUE(img.Load(odd, 1));
    yp::testing::WriteFile(dir / "empty.jpg", "");
    yp::testing::WriteFile(dir / "text.jpg", "no picture");
    const std::string wide = (dir / "wide.png").string();
    cv::imwrite(wide, cv::Mat(1, 10000, CV_8UC1, cv::Scalar(9)));
    // The directory and the empty path are refused the same way. The wide file is a valid grey
    // PNG, so the channel count staying 3 shows that its decoding left no trace.
    for (const std::string& p : {(dir / "none.jpg").string(), (dir / "empty.jpg").string(), (dir / "text.jpg").string(),
                                 wide, dir.string(), std::string()}) {
        EXPECT_FALSE(img.Load(p, 1)) << p;
        EXPECT_TRUE(Same(*img.GetImage(), pattern)) << p;
        EXPECT_EQ(img.GetChannels(), 3);
    }
}

TEST(CvvImage, LoadRectTable) {
    const auto dir = MakeTempDir("rect");
    const std::string path = (dir / "p.png").string();
    const cv::Mat pattern = Pattern(100, 100, 3);
    cv::imwrite(path, pattern);
    struct Case {
        int x, y, w, h;
        bool ok;
        cv::Rect copied;
    };
    // The rectangle is cut to the 100 x 100 picture: -10 with width 50 ends at 40, and 90 with
    // width 50 keeps 10 columns. A zero size reaches to the far edge, so x = 10 with width 0 gives
    // 90. Nothing left after the cut, as with y = -10 and height 10, or a negative size is a
    // failure.
    const Case cases[] = {
        {-10, -10, 50, 50, true, {0, 0, 40, 40}},
        {0, 0, 0, 0, true, {0, 0, 100, 100}},
        {90, 80, 50, 50, true, {90, 80, 10, 20}},
        {10, 20, 0, 5, true, {10, 20, 90, 5}},
        {100, 0, 5, 5, false, {}},
        {0, -10, 5, 10, false, {}},
        {-60, 0, 50, 5, false, {}},
        {0, 0, -1, 5, false, {}},
    };
    for (const Case& c : cases) {
        CvvImage img;
        // A 3 x 3 picture acts as a marker: its width is still 3 after a refused load.
        img.Create(3, 3, 8, 0);
        EXPECT_EQ(img.LoadRect(path, 1, c.x, c.y, c.w, c.h), c.ok) << c.x << "," << c.y;
        if (c.ok) {
            EXPECT_TRUE(Same(*img.GetImage(), pattern(c.copied))) << c.x << "," << c.y;
        } else {
            EXPECT_EQ(img.Width(), 3);
        }
    }
    CvvImage img;
    // Right and bottom are exclusive: 30 - 10 = 20 columns and 20 - 10 = 10 rows.
    ASSERT_TRUE(img.LoadRect(path, 0, RECT{10, 10, 30, 20}));
    EXPECT_EQ(img.GetImage()->size(), cv::Size(20, 10));
    EXPECT_EQ(img.GetImage()->channels(), 1);
    EXPECT_FALSE(img.LoadRect((dir / "none.png").string(), 1, 0, 0, 0, 0));
}

TEST(CvvImage, CopyOfColourWishes) {
    struct Case {
        int source, wish, channels;
    };
    // A wish of 0 gives one channel, -1 keeps the source's count, and 1 turns grey into three
    // channels but leaves four at four.
    for (const Case c : {Case{1, 0, 1}, Case{1, 1, 3}, Case{1, -1, 1}, Case{3, 0, 1}, Case{3, 1, 3}, Case{3, -1, 3},
                         Case{4, 0, 1}, Case{4, 1, 4}, Case{4, -1, 4}}) {
        CvvImage img;
        img.CopyOf(Pattern(5, 4, c.source), c.wish);
        ASSERT_NE(img.GetImage(), nullptr);
        EXPECT_EQ(img.GetImage()->channels(), c.channels) << c.source << " " << c.wish;
    }
    CvvImage img, other;
    img.CopyOf(cv::Mat(), 1);
    EXPECT_EQ(img.GetImage(), nullptr);
    img.CopyOf(cv::Mat(4, 4, CV_16UC1), 1);  // not 8-bit: nothing
    EXPECT_EQ(img.GetImage(), nullptr);
    other.CopyOf(Pattern(10, 10, 3), 1);
    other.SetRoi(cv::Rect(2, 3, 4, 5));
    EXPECT_EQ(other.Width(), 4);
    EXPECT_EQ(other.Height(), 5);
    // Only the region of interest is copied, so the result is 4 x 5 and starts at the source's
    // pixel (2, 3).
    img.CopyOf(other, -1);
    EXPECT_TRUE(Same(*img.GetImage(), Pattern(10, 10, 3)(cv::Rect(2, 3, 4, 5))));
}

TEST(CvvImage, SaveReportsTheWriter) {
    const auto dir = MakeTempDir("save");
    CvvImage img;
    EXPECT_FALSE(img.Save((dir / "a.png").string()));
    img.CopyOf(Pattern(6, 5, 3), 1);
    const std::string good = (dir / "a.png").string();
    ASSERT_TRUE(img.Save(good));
    EXPECT_TRUE(Same(cv::imread(good), Pattern(6, 5, 3)));
    // OpenCV throws for an extension it has no encoder for; Save has to answer false instead.
    EXPECT_FALSE(img.Save((dir / "a.unknown").string()));
    EXPECT_FALSE(img.Save("/proc/no.png"));
    const std::vector<int> params = {cv::IMWRITE_JPEG_QUALITY, 20};
    EXPECT_TRUE(img.Save((dir / "b.jpg").string(), &params));
    // A failed save leaves the file that was there.
    const std::string before = yp::testing::ReadFile(good);
    // Without write permission no entry can be created or renamed in the directory. Root passes
    // such checks, so the expectation is left out for root.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (geteuid() != 0) {
        EXPECT_FALSE(img.Save(good));
    }
    // Write permission has to return before files in the directory can be deleted.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    EXPECT_EQ(yp::testing::ReadFile(good), before);
}

TEST(CvvImage, DrawingIntoAContext) {
    DuiTest::EnsureApplication();
    CvvImage img;
    img.CopyOf(Pattern(40, 30, 3), 1);
    {
        // Same size: 1:1 at the rectangle's corner.
        Surface s(60, 50);
        RECT r{10, 5, 50, 35};
        img.DrawToHDC(s.dc, &r);
        const cv::Mat px = s.Pixels();
        EXPECT_TRUE(Same(px(cv::Rect(10, 5, 40, 30)), Pattern(40, 30, 3)));
        EXPECT_EQ(px.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
        // The region of interest only.
        img.SetRoi(cv::Rect(5, 5, 10, 10));
        Surface t(20, 20);
        RECT q{0, 0, 10, 10};
        img.DrawToHDC(t.dc, &q);
        EXPECT_TRUE(Same(t.Pixels()(cv::Rect(0, 0, 10, 10)), Pattern(40, 30, 3)(cv::Rect(5, 5, 10, 10))));
        // The last Show call below starts at column 38 of the whole picture, so the region must be
        // gone by then.
        img.ResetRoi();
        img.DrawToHDC(t.dc, nullptr);  // nothing without a rectangle
    }
    {
        // Smaller: halftone averages a fine checker to mid grey.
        cv::Mat checker(40, 40, CV_8UC1);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) checker.at<unsigned char>(y, x) = (x + y) % 2 ? 255 : 0;
        CvvImage c;
        c.CopyOf(checker, 0);
        Surface s(10, 10);
        RECT r{0, 0, 10, 10};
        c.DrawToHDC(s.dc, &r);
        const cv::Vec3b mid = s.Pixels().at<cv::Vec3b>(5, 5);
        // The mean of 0 and 255 is about 128. Picking single source pixels would give 0 or 255,
        // far outside the tolerance of 30.
        EXPECT_NEAR(mid[0], 128, 30);
    }
    {
        // Bottom-left origin: the first stored row is the picture's bottom.
        cv::Mat rows(2, 4, CV_8UC1, cv::Scalar(0));
        rows.row(0).setTo(200);
        CvvImage b;
        b.CopyOf(rows, 0, 1);
        Surface s(4, 2);
        b.Show(s.dc, 0, 0, 4, 2);
        const cv::Mat px = s.Pixels();
        EXPECT_EQ(px.at<cv::Vec3b>(1, 0)[0], 200);
        EXPECT_EQ(px.at<cv::Vec3b>(0, 0)[0], 0);
        // Show clamps the source and the size.
        Surface t(8, 8);
        // From column 38 only 40 - 38 = 2 columns remain, and the start row -5 becomes 0. The
        // third column staying white shows that the two are not stretched to the requested width.
        img.Show(t.dc, 0, 0, 100, 100, 38, -5);
        const cv::Mat shown = t.Pixels();
        EXPECT_TRUE(Same(shown(cv::Rect(0, 0, 2, 8)), Pattern(40, 30, 3)(cv::Rect(38, 0, 2, 8))));
        EXPECT_EQ(shown.at<cv::Vec3b>(0, 2), cv::Vec3b(255, 255, 255));
    }
}

}  // namespace
