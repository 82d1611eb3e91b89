/*
 * Checks reading and writing of picture resolutions on JPEGs and PNGs made in the test, in memory
 * first and then through files. The helpers build an EXIF block byte by byte and splice it into a
 * JPEG, so that byte order, unit and precedence can be varied one at a time. Most write checks
 * read the value back with the library's own reader, and some also decode the picture with OpenCV
 * to show that it still opens.
 */
#include "platform/base/PictureDensity.h"

#include "platform/base/Log.h"
#include "platform/base/TestJpeg.h"
#include "testing/OrientedPictures.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using yp::base::PictureDensity;
using yp::base::ReadPictureDensity;
using yp::base::SetPictureDpi;

Bytes MakeJpeg(int w, int h, bool jfif, int unit = 0, int density = 1, int quality = 90) {
    const std::string jpeg = yp::testing::MakeTestJpeg(w, h, jfif, unit, density, quality);
    return Bytes(jpeg.begin(), jpeg.end());
}

// An APP1 EXIF block with XResolution/YResolution (num/den) and a unit.
Bytes ExifSegment(bool little, std::uint32_t num, std::uint32_t den, unsigned unit) {
    // The TIFF part is built on its own because its offsets count from its first byte, not from
    // the segment's.
    Bytes t;
    auto u16 = [&](unsigned v) {
        if (little)
            t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
        else
            t.insert(t.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    };
    auto u32 = [&](std::uint32_t v) {
        if (little) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        } else {
            u16(v >> 16);
            u16(v & 0xFFFF);
        }
    };
    t.insert(t.end(), {std::uint8_t(little ? 'I' : 'M'), std::uint8_t(little ? 'I' : 'M')});
    u16(42);
    u32(8);
    u16(3);  // entries
    // The values follow the directory: header 8, count 2, three entries of 12 and the
    // next-directory offset of 4 put XResolution at 50 and YResolution 8 bytes later at 58.
    u16(0x011A), u16(5), u32(1), u32(8 + 2 + 3 * 12 + 4);
    u16(0x011B), u16(5), u32(1), u32(8 + 2 + 3 * 12 + 12);
    // The unit is a SHORT, so it fills the first half of the 4-byte value field and a zero pads
    // the rest.
    u16(0x0128), u16(3), u32(1), u16(unit), u16(0);
    u32(0);  // no next IFD
    u32(num), u32(den), u32(num), u32(den);
    Bytes seg = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    for (std::uint8_t b : t) seg.push_back(b);
    // The length leaves out the two marker bytes: the block is 76 bytes long and states 74.
    seg[2] = std::uint8_t((seg.size() - 2) >> 8);
    seg[3] = std::uint8_t(seg.size() - 2);
    return seg;
}

// Inserts right after the two-byte start marker, so the new segment comes ahead of a JFIF segment
// already there.
Bytes WithSegment(Bytes jpeg, const Bytes& segment) {
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

Bytes MakePng(int w, int h) {
    cv::Mat m(h, w, CV_8UC3, cv::Scalar(10, 20, 30));
    Bytes b;
    cv::imencode(".png", m, b);
    return b;
}

// Gives the horizontal value alone, 0 when none is stated.
int DpiOf(const Bytes& b) { return ReadPictureDensity(b.data(), b.size()).xDpi; }

TEST(PictureDensity, JpegReadsOnlyWhatItsHeadersState) {
    struct Case {
        const char* what;
        Bytes jpeg;
        int dpi;  // 0: not stated
    } cases[] = {
        {"JFIF in dots per inch", MakeJpeg(8, 8, true, 1, 300), 300},
        {"JFIF in dots per cm", MakeJpeg(8, 8, true, 2, 118), 300},
        {"JFIF without a unit", MakeJpeg(8, 8, true, 0, 1), 0},
        // The quantisation table of quality 100 (all ones) sits where a JFIF
        // density would be: it must not read as 257 dpi.
        {"quality 100 without JFIF", MakeJpeg(8, 8, false, 0, 1, 100), 0},
        {"EXIF, Intel order, inches", WithSegment(MakeJpeg(8, 8, false), ExifSegment(true, 600, 2, 2)), 300},
        {"EXIF, Motorola order, cm", WithSegment(MakeJpeg(8, 8, false), ExifSegment(false, 236, 2, 3)), 300},
        {"EXIF with a zero denominator", WithSegment(MakeJpeg(8, 8, false), ExifSegment(true, 300, 0, 2)), 0},
        {"JFIF before EXIF", WithSegment(MakeJpeg(8, 8, true, 1, 200), ExifSegment(true, 72, 1, 2)), 200},
        {"EXIF-first, JFIF after", WithSegment(MakeJpeg(8, 8, true, 1, 150), ExifSegment(true, 0, 1, 2)), 150},
    };
    // The EXIF cases work out as 600/2 = 300 per inch and 236/2 = 118 per cm, which is 299.72 and
    // rounds to 300. In both cases that mix the two, the EXIF block physically stands first, so
    // they show that JFIF wins by rule and not by position.
    for (const Case& c : cases) {
        ASSERT_EQ(c.jpeg[0], 0xFF) << c.what;
        EXPECT_EQ(DpiOf(c.jpeg), c.dpi) << c.what;
        yp::base::JpegHeader h;
        ASSERT_TRUE(yp::base::ParseJpegHeader(c.jpeg.data(), c.jpeg.size(), &h)) << c.what;
        EXPECT_EQ(h.width, 8) << c.what;
        // An unstated resolution must come out as the default of 96.
        EXPECT_EQ(yp::base::JpegDensity(h).DpiOrDefault(), c.dpi ? c.dpi : 96) << c.what;
    }
}

TEST(PictureDensity, JpegWriterPatchesOrInsertsJfif) {
    Bytes withJfif = MakeJpeg(40, 30, true, 0, 1);
    const Bytes before = withJfif;
    ASSERT_TRUE(SetPictureDpi(withJfif, 300));
    EXPECT_EQ(withJfif.size(), before.size());  // patched in place
    EXPECT_EQ(DpiOf(withJfif), 300);
    // With the JFIF segment first, its unit is at offset 13 and the five density bytes end at 17,
    // so from 18 on nothing may differ.
    EXPECT_EQ(Bytes(withJfif.begin() + 18, withJfif.end()), Bytes(before.begin() + 18, before.end()));

    Bytes bare = MakeJpeg(40, 30, false, 0, 1, 100);
    ASSERT_TRUE(SetPictureDpi(bare, 150));
    EXPECT_EQ(DpiOf(bare), 150);
    // Decoding shows that the inserted segment leaves a readable picture.
    EXPECT_EQ(cv::imdecode(bare, cv::IMREAD_UNCHANGED).cols, 40);

    // Starts like a PNG, but the 8-byte signature is cut short.
    Bytes other = {0x89, 'P', 'N', 'G', 0, 0};
    EXPECT_FALSE(SetPictureDpi(other, 300));
    // Five bytes pass the minimum length, so the refusal has to come from the content.
    Bytes text = {'t', 'e', 'x', 't', 's'};
    EXPECT_FALSE(SetPictureDpi(text, 300));
    EXPECT_FALSE(SetPictureDpi(withJfif, 0));
    yp::base::JpegHeader h;
    EXPECT_FALSE(yp::base::ParseJpegHeader(withJfif.data(), 20, &h));  // cut before the frame
    Bytes cut(withJfif.begin(), withJfif.begin() + 20);
    // The end marker closes the stream, so the walk meets it before a frame header.
    cut.insert(cut.end(), {0xFF, 0xD9});
    const Bytes cutBefore = cut;
    EXPECT_FALSE(SetPictureDpi(cut, 150));  // it would not read back
    EXPECT_EQ(cut, cutBefore);
    const Bytes bogus = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01};  // length below 2
    EXPECT_FALSE(yp::base::ParseJpegHeader(bogus.data(), bogus.size(), &h));
}

std::mutex g_logLock;
std::vector<std::string> g_log;
// Appends under the lock, so the handler may be called from several threads.
void Collect(yp::base::LogLevel, const char* message) {
    std::lock_guard lock(g_logLock);
    g_log.emplace_back(message);
}

TEST(PictureDensity, ResolutionsAbove16BitsAreClampedAndLogged) {
    const auto previous = yp::base::SetLogHandler(Collect);
    g_log.clear();
    Bytes jpeg = MakeJpeg(8, 8, true, 1, 96);
    ASSERT_TRUE(SetPictureDpi(jpeg, 70000));  // not 70000 & 0xFFFF = 4464
    EXPECT_EQ(DpiOf(jpeg), 65535);
    Bytes png = MakePng(8, 8);
    ASSERT_TRUE(SetPictureDpi(png, 100000));
    // PNG could hold more, but the limit is shared: 65535 dpi is stored as 2580118 per metre and
    // reads back as 65535.
    EXPECT_EQ(DpiOf(png), 65535);
    // Exactly the limit is not clamped and must not log, which is why two messages are expected
    // below and not three.
    ASSERT_TRUE(SetPictureDpi(jpeg, 65535));
    // Put back before g_log is examined, so no later message reaches it.
    yp::base::SetLogHandler(previous);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_NE(g_log[0].find("70000"), std::string::npos) << g_log[0];
}

TEST(PictureDensity, PngDensityIsRoundedAndWritten) {
    Bytes png = MakePng(20, 10);
    EXPECT_FALSE(ReadPictureDensity(png.data(), png.size()).Stated());
    ASSERT_TRUE(SetPictureDpi(png, 300));  // inserted after the header
    EXPECT_EQ(DpiOf(png), 300);
    EXPECT_EQ(cv::imdecode(png, cv::IMREAD_UNCHANGED).cols, 20);
    const std::size_t size = png.size();
    // 72 dpi is stored as 2835 per metre, which is 72.009 dpi and reads back as 72.
    ASSERT_TRUE(SetPictureDpi(png, 72));  // patched
    EXPECT_EQ(png.size(), size);
    EXPECT_EQ(DpiOf(png), 72);
    EXPECT_EQ(cv::imdecode(png, cv::IMREAD_UNCHANGED).rows, 10);  // the chunk's CRC holds

    // 11811 pixels per metre is 299.99 dpi: read as 300, not 299.
    EXPECT_EQ(yp::base::DotsPerMeterToDpi(11811), 300);
    // 3780 * 0.0254 is 96.012.
    EXPECT_EQ(yp::base::DotsPerMeterToDpi(3780), 96);
    EXPECT_EQ(yp::base::DotsPerMeterToDpi(0), 0);
}

TEST(PictureDensity, FileHelpers) {
    const auto dir = yp::testing::MakeTempDir("density");
    const auto path = dir / "a.jpg";
    const Bytes jpeg = MakeJpeg(20, 20, true, 1, 72);
    yp::testing::WriteFile(path, std::string(jpeg.begin(), jpeg.end()));
    PictureDensity d;
    ASSERT_TRUE(yp::base::ReadPictureFileDensity(path.string(), &d));
    EXPECT_EQ(d.xDpi, 72);
    ASSERT_TRUE(yp::base::WriteJpegFileDpi(path.string(), 600));
    ASSERT_TRUE(yp::base::ReadPictureFileDensity(path.string(), &d));
    EXPECT_EQ(d.xDpi, 600);
    // The new density replaces the old one without changing the file's length.
    EXPECT_EQ(yp::testing::ReadFile(path).size(), jpeg.size());

    const Bytes bare = MakeJpeg(20, 20, false);
    yp::testing::WriteFile(dir / "bare.jpg", std::string(bare.begin(), bare.end()));
    // Cleared first, so the EINVAL below must come from the call.
    errno = 0;
    EXPECT_FALSE(yp::base::WriteJpegFileDpi((dir / "bare.jpg").string(), 300));
    EXPECT_EQ(errno, EINVAL);
    // A refused write leaves the file byte for byte as it was.
    EXPECT_EQ(yp::testing::ReadFile(dir / "bare.jpg"), std::string(bare.begin(), bare.end()));

    Bytes png = MakePng(4, 4);
    SetPictureDpi(png, 200);
    yp::testing::WriteFile(dir / "p.png", std::string(png.begin(), png.end()));
    ASSERT_TRUE(yp::base::ReadPictureFileDensity((dir / "p.png").string(), &d));
    EXPECT_EQ(d.xDpi, 200);

    EXPECT_FALSE(yp::base::ReadPictureFileDensity((dir / "none.jpg").string(), &d));
    // The error of the failed open reaches the caller instead of being turned into EINVAL.
    EXPECT_EQ(errno, ENOENT);
    yp::testing::WriteFile(dir / "t.txt", "text");
    EXPECT_FALSE(yp::base::ReadPictureFileDensity((dir / "t.txt").string(), &d));
    EXPECT_FALSE(yp::base::WriteJpegFileDpi((dir / "t.txt").string(), 300));
    EXPECT_EQ(yp::testing::ReadFile(dir / "t.txt"), "text");
}

// The resolution stands wherever the frame header does: behind megabytes of
// metadata in big segments or in many small ones, stated by JFIF or by EXIF
// alone; the JFIF density is patched there in place.
TEST(PictureDensity, FoundBehindLargeMetadata) {
    const auto dir = yp::testing::MakeTempDir("density");
    // 65533 is the largest payload a segment can have, since its 16-bit length also counts itself.
    // 9 << 19 is 4.5 MiB, which in 40-byte pieces makes over a hundred thousand segments.
    struct Case {
        const char* name;
        std::size_t metadata, segment;
        bool jfif;
    } const cases[] = {
        {"none", 0, 65533, true},
        {"5 MiB", 5 << 20, 65533, true},
        {"4.5 MiB in 40-byte segments", 9 << 19, 40, true},
        {"5 MiB, EXIF only", 5 << 20, 65533, false},
    };
    for (const Case& c : cases) {
        const Bytes plain = c.jfif ? MakeJpeg(64, 48, true, 1, 265)
                                   : WithSegment(MakeJpeg(64, 48, false), ExifSegment(false, 265, 1, 2));
        const Bytes jpeg = yp::testing::WithSegments(plain, yp::testing::MetadataSegments(c.metadata, c.segment));
        const auto path = dir / "page.jpg";
        yp::testing::WriteFile(path, std::string(jpeg.begin(), jpeg.end()));
        PictureDensity d;
        // The file reader must follow the segments well beyond its 64 KiB window to get here.
        ASSERT_TRUE(yp::base::ReadPictureFileDensity(path.string(), &d)) << c.name;
        EXPECT_EQ(d.xDpi, 265) << c.name;
        EXPECT_EQ(d.yDpi, 265) << c.name;
        yp::base::JpegHeader header;
        ASSERT_TRUE(yp::base::ReadJpegFileHeader(path.string(), &header)) << c.name;
        EXPECT_EQ(header.width, 64) << c.name;
        EXPECT_EQ(header.height, 48) << c.name;
        // Without a JFIF segment there is no density to patch in place.
        if (!c.jfif) continue;
        ASSERT_TRUE(yp::base::WriteJpegFileDpi(path.string(), 300)) << c.name;
        ASSERT_TRUE(yp::base::ReadPictureFileDensity(path.string(), &d)) << c.name;
        EXPECT_EQ(d.xDpi, 300) << c.name;
        EXPECT_EQ(std::filesystem::file_size(path), jpeg.size()) << c.name;
    }
    // Cut short inside the metadata: no frame header, nothing read.
    const Bytes whole =
        yp::testing::WithSegments(MakeJpeg(64, 48, true, 1, 265), yp::testing::MetadataSegments(std::size_t(5) << 20));
    // Keeps 4 MiB of more than 5.
    yp::testing::WriteFile(dir / "cut.jpg", std::string(whole.begin(), whole.begin() + (4 << 20)));
    PictureDensity d;
    errno = 0;
    EXPECT_FALSE(yp::base::ReadPictureFileDensity((dir / "cut.jpg").string(), &d));
    // The cut file is neither a readable JPEG nor a PNG, so both attempts fail and EINVAL remains.
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
