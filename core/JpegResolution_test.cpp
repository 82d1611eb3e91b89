/*
 * Checks how a JPEG's density is read, written in place, patched in memory and kept through an
 * atomic replacement, then the re-save's quality steps, the JPEG checks and the picture
 * information. Each test makes its own temporary directory, writes small generated pictures into
 * it and compares return values with the bytes left on disk. Special inputs are cut and spliced at
 * fixed offsets, which works because the generated JFIF segment follows the two-byte start marker
 * and ends before byte 20.
 */
#include "core/JpegResolution.h"

#include "platform/base/TestJpeg.h"
#include "testing/TestHome.h"
#include "testing/TestVideo.h"

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::WriteFile;

// A small real JPEG written by libjpeg, with the given JFIF unit and density.
std::string MakeJpeg(int w, int h, int unit, int density, int quality = 90) {
    return yp::testing::MakeTestJpeg(w, h, true, unit, density, quality);
}

// First entry of the first quantisation table (16 at libjpeg quality 50).
int FirstQuantValue(const std::string& jpeg) {
    // The scan starts after the two-byte start marker and looks for FF DB. Behind that marker come
    // two length bytes and one byte of precision and table number, so the first value sits at i +
    // 5; the loop bound keeps that read inside the string.
    for (std::size_t i = 2; i + 5 < jpeg.size(); ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xDB)
            return static_cast<unsigned char>(jpeg[i + 5]);
    return -1;
}

TEST(JpegResolution, DensitiesRoundTripAndOtherBytesStay) {
    const auto dir = MakeTempDir();
    const std::string path = (dir / "a.jpg").string();
    WriteFile(path, MakeJpeg(32, 16, 0, 1));
    const std::string before = ReadFile(path);
    // The same file is rewritten for each value, so every pass but the first also proves that an
    // existing density is replaced. The comparison stays against the bytes from before the first
    // write.
    for (int dpi : {150, 200, 300, 400, 96}) {
        ASSERT_TRUE(SetYelkJpegDpi(path, dpi));
        int got = 0;
        ASSERT_TRUE(GetYelkJpegDpi(path, &got));
        EXPECT_EQ(got, dpi);
        const std::string after = ReadFile(path);
        ASSERT_EQ(after.size(), before.size());
        // Byte 13 is the unit, 14-15 the horizontal and 16-17 the vertical density, high byte
        // first, so 300 is stored as 01 2C in both. From byte 18 on nothing may change.
        EXPECT_EQ(after.substr(18), before.substr(18));
        EXPECT_EQ(after[13], 1);
        EXPECT_EQ(after.substr(14, 2), after.substr(16, 2));
    }
}

TEST(JpegResolution, MissingUnitReadsAs96AndBadInputsAreLeftAlone) {
    const auto dir = MakeTempDir();
    const std::string noUnit = (dir / "nounit.jpg").string();
    WriteFile(noUnit, MakeJpeg(8, 8, 0, 1));
    int dpi = 0;
    // Unit 0 makes the density a mere aspect ratio, so the plain reader finds no resolution, while
    // the wrapper succeeds with the default.
    EXPECT_FALSE(GetYelkJpegDpi(noUnit, &dpi));
    EXPECT_TRUE(GetMyExifInfo(noUnit, &dpi));
    EXPECT_EQ(dpi, 96);
    EXPECT_FALSE(GetMyExifInfo(noUnit, nullptr));

    // Zero or negative resolutions write nothing.
    const std::string before = ReadFile(noUnit);
    EXPECT_FALSE(SetMyExifInfo(noUnit, 0));
    EXPECT_FALSE(SetMyExifInfo(noUnit, -5));
    EXPECT_EQ(ReadFile(noUnit), before);

    // A file that starts with an EXIF segment (without a resolution) and has
    // no JFIF segment reads as 96 and is not touched.
    const std::string app1 = std::string("\xFF\xE1\x00\x10", 4) + "Exif" + std::string(10, '\0');
    std::string exif = MakeJpeg(8, 8, 1, 300);
    // Two bytes of start marker plus 18 of JFIF segment make 20, so copying resumes at the next
    // segment.
    exif = exif.substr(0, 2) + app1 + exif.substr(20);  // JFIF segment dropped
    const std::string exifPath = (dir / "exif.jpg").string();
    WriteFile(exifPath, exif);
    EXPECT_TRUE(GetMyExifInfo(exifPath, &dpi));
    EXPECT_EQ(dpi, 96);
    EXPECT_FALSE(SetMyExifInfo(exifPath, 300));
    EXPECT_EQ(ReadFile(exifPath), exif);
    // With a JFIF segment after the EXIF one, that segment is read and written;
    // the EXIF bytes at the JFIF offsets stay.
    std::string both = MakeJpeg(8, 8, 1, 300);
    both = both.substr(0, 2) + app1 + both.substr(2);
    WriteFile(exifPath, both);
    EXPECT_TRUE(GetMyExifInfo(exifPath, &dpi));
    EXPECT_EQ(dpi, 300);
    EXPECT_TRUE(SetMyExifInfo(exifPath, 200));
    // The first 20 bytes are the start marker and the whole EXIF segment; a writer that used fixed
    // offsets 13 to 17 would damage them.
    EXPECT_EQ(ReadFile(exifPath).substr(0, 20), both.substr(0, 20));
    EXPECT_TRUE(GetMyExifInfo(exifPath, &dpi));
    EXPECT_EQ(dpi, 200);

    // Without a JFIF header nothing is read from where its density would be:
    // the quantisation table of quality 100 (all ones) is not 257 dpi.
    std::string q100 = MakeJpeg(8, 8, 0, 1, 100);
    // With the JFIF segment gone the quantisation table starts at byte 2 and its values at byte 7,
    // so bytes 14 and 15 are both 1, which would read as 0x0101 = 257.
    q100 = q100.substr(0, 2) + q100.substr(20);
    ASSERT_EQ(static_cast<unsigned char>(q100[3]), 0xDB);
    const std::string q100Path = (dir / "q100.jpg").string();
    WriteFile(q100Path, q100);
    EXPECT_FALSE(GetYelkJpegDpi(q100Path, &dpi));
    EXPECT_TRUE(GetMyExifInfo(q100Path, &dpi));
    EXPECT_EQ(dpi, 96);
    // A resolution above 16 bits is clamped, not cut.
    EXPECT_TRUE(SetMyExifInfo(noUnit, 70000));
    EXPECT_TRUE(GetYelkJpegDpi(noUnit, &dpi));
    EXPECT_EQ(dpi, 65535);

    // A 10-byte file.
    const std::string tiny = (dir / "tiny.jpg").string();
    // Nine bytes are spelled out and the tenth is the literal's closing zero, so the file ends
    // within the JFIF identifier, before any density field.
    WriteFile(tiny, std::string("\xFF\xD8\xFF\xE0\x00\x10JFI", 10));
    EXPECT_FALSE(GetYelkJpegDpi(tiny, &dpi));
    EXPECT_FALSE(SetYelkJpegDpi(tiny, 300));
    EXPECT_EQ(ReadFile(tiny).size(), 10u);
    EXPECT_FALSE(SetYelkJpegDpi((dir / "missing.jpg").string(), 300));
}

TEST(JpegResolution, BufferPatchAndAtomicWriteKeepTheResolution) {
    const auto dir = MakeTempDir();
    const std::string jpeg = MakeJpeg(16, 16, 0, 1);
    std::vector<unsigned char> bytes(jpeg.begin(), jpeg.end());
    const std::string path = (dir / "w.jpg").string();
    // The source has unit 0, so the 240 read back can only come from the patch made during the
    // write.
    ASSERT_TRUE(WriteJpegAtomically(path, bytes, 240));
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(path, &dpi));
    EXPECT_EQ(dpi, 240);
    std::vector<unsigned char> notJpeg = {1, 2, 3};
    EXPECT_FALSE(SetJpegDpiInBuffer(notJpeg, 300));
}

TEST(JpegResolution, QualityStepsOfTheReSave) {
    const auto dir = MakeTempDir();
    const std::string src = (dir / "src.jpg").string();
    WriteFile(src, MakeJpeg(64, 48, 1, 300, 95));
    struct Case {
        int quality;
        bool written;
        int firstQuant;  // libjpeg's luminance table: q10 80, q50 16, q75 8
    };
    // The cases sit on both sides of each band limit. libjpeg scales the base value 16 by 500% at
    // quality 10, 100% at 50 and 50% at 75, giving 80, 16 and (16 * 50 + 50) / 100 = 8 in integer
    // arithmetic.
    for (const Case c : {Case{100, false, 0}, Case{90, false, 0}, Case{89, true, 8}, Case{76, true, 8},
                         Case{75, true, 16}, Case{51, true, 16}, Case{50, true, 80}, Case{10, true, 80}}) {
        const std::string out = (dir / ("q" + std::to_string(c.quality) + ".jpg")).string();
        EXPECT_EQ(FreeImage_SaveJPEGWithQuality(src, out, c.quality), c.written) << c.quality;
        EXPECT_EQ(std::filesystem::exists(out), c.written) << c.quality;
        if (c.written) {
            EXPECT_EQ(FirstQuantValue(ReadFile(out)), c.firstQuant) << c.quality;
        }
    }
    const std::string png = (dir / "p.png").string();
    // A PNG signature followed by zeros is enough to be refused as a source, and the refusal must
    // leave no target behind.
    WriteFile(png, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
    EXPECT_FALSE(FreeImage_SaveJPEGWithQuality(png, (dir / "p.jpg").string(), 50));
    EXPECT_FALSE(std::filesystem::exists(dir / "p.jpg"));
}

TEST(JpegResolution, JpegTestAndHeaderSize) {
    const auto dir = MakeTempDir();
    const std::string good = (dir / "g.jpg").string();
    WriteFile(good, MakeJpeg(40, 30, 1, 200));
    const std::string empty = (dir / "e.jpg").string();
    WriteFile(empty, "");
    const std::string text = (dir / "t.jpg").string();
    WriteFile(text, "not a picture at all");
    const std::string cut = (dir / "c.jpg").string();
    // Twenty bytes hold just the start marker and the JFIF segment; without a frame header there
    // is no size to decode.
    WriteFile(cut, ReadFile(good).substr(0, 20));
    EXPECT_TRUE(IsJPGFile(good));
    EXPECT_FALSE(IsJPGFile(empty));
    EXPECT_FALSE(IsJPGFile(text));
    EXPECT_FALSE(IsJPGFile(cut));
    EXPECT_FALSE(IsJPGFile((dir / "none.jpg").string()));
    EXPECT_FALSE(IsJPGFile(dir.string()));
    int w = 0, h = 0;
    ASSERT_TRUE(ReadJpegHeaderSize(good, &w, &h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_FALSE(ReadJpegHeaderSize(text, &w, &h));
}

TEST(JpegResolution, ImageInfoSizesAndResolution) {
    struct Case {
        unsigned long long bytes;
        const char* text;
    };
    // Kilobytes are cut, not rounded: 1048575 / 1024 is just under 1024 and shows as 1023 KB,
    // while one byte more moves to the MB band.
    for (const Case c : {Case{1048576, "1.00 MB"}, Case{1048575, "1023 KB"}, Case{0, "0 KB"},
                         Case{1073741824ULL, "1.00 GB"}, Case{1536ULL * 1048576, "1.50 GB"}})
        EXPECT_EQ(FormatFileSizeText(c.bytes), c.text) << c.bytes;

    const auto dir = MakeTempDir();
    const std::string noDpi = (dir / "n.jpg").string();
    WriteFile(noDpi, MakeJpeg(24, 12, 0, 0));
    ImageFileInfo info;
    EXPECT_EQ(GetImageInfo(&info, noDpi, 0), 1);
    EXPECT_EQ(info.nWidth, 24);
    EXPECT_EQ(info.nHeight, 12);
    EXPECT_EQ(info.nDpi, 96);
    // The time depends on the run, so just the length of its text is compared.
    EXPECT_EQ(info.strCreateTime.size(), 19u);
    const std::string withDpi = (dir / "d.JPEG").string();
    WriteFile(withDpi, MakeJpeg(10, 20, 1, 300));
    ImageFileInfo info2;
    EXPECT_EQ(GetImageInfo(&info2, withDpi, 1), 1);
    EXPECT_EQ(info2.nDpi, 300);
    ImageFileInfo info3;
    EXPECT_EQ(GetImageInfo(&info3, (dir / "missing.jpg").string(), 0), 0);
    const std::string txt = (dir / "x.txt").string();
    WriteFile(txt, "abc");
    EXPECT_EQ(GetImageInfo(&info3, txt, 0), 0);
    // Three bytes are less than one kilobyte. The size text is filled although the return value is
    // 0.
    EXPECT_EQ(info3.strSize, "0 KB");

    // Videos: the frame size from the grabber; 0 returned as for every non-JPEG.
    const std::string mp4 = yp::testing::MakeTestVideo(dir / "clip.mp4", 176, 144);
    // The skip leaves the test at this point, so the video checks stay last and the picture checks
    // above run even without the program.
    if (mp4.empty()) GTEST_SKIP() << "no ffmpeg program";
    ImageFileInfo video;
    EXPECT_EQ(GetImageInfo(&video, mp4, 0), 0);
    EXPECT_EQ(video.nWidth, 176);
    EXPECT_EQ(video.nHeight, 144);
    EXPECT_FALSE(video.strModifyTime.empty());
    ImageFileInfo fake;
    // Cutting the four characters of ".txt" and adding ".wmv" names a file that was never created.
    EXPECT_EQ(GetImageInfo(&fake, txt.substr(0, txt.size() - 4) + ".wmv", 0), 0);
    const std::string notVideo = (dir / "not.mp4").string();
    WriteFile(notVideo, "xyz");
    EXPECT_EQ(GetImageInfo(&fake, notVideo, 0), 0);
    EXPECT_EQ(fake.nWidth, 0);
    EXPECT_EQ(fake.strSize, "0 KB");
}

}  // namespace
