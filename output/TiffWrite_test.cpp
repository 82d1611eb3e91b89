/*
 * Checks the TIFF writer from picture to finished file: pages are written through TiffOutputFile
 * and WriteTiffPage, then read back with libtiff's own file access, so a fault in our callbacks
 * cannot hide itself. Failures are provoked with small size limits, injected write errors, rival
 * writers and unreadable pictures. After them the tests look at the result codes, at the target's
 * content and at leftover temporary files. Each test works in a directory from MakeTempDir.
 */
#include "output/TiffWrite.h"

#include "output/OutputTestSupport.h"
#include "testing/DamagedPictures.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <thread>

namespace {

using yp::output_test::WriteJpeg;
using yp::testing::MakeTempDir;

// The zeros are what a test sees for a tag the page lacks, since TIFFGetField leaves its argument
// alone then.
struct PageTags {
    uint16_t spp = 0, bps = 0, photometric = 0, compression = 0;
    uint32_t width = 0, height = 0;
    float xres = 0;
    bool hasColormap = false;
};

PageTags ReadPage(TIFF* tif) {
    PageTags t;
    // The defaulted form fills in the TIFF default where a page leaves the tag out.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.bps);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &t.xres);
    uint16_t *r, *g, *b;
    // The pointers are set only when the call returns 1, so that test comes first. Entries 255 and
    // 128 are samples of the grey ramp: 65535 and 128 x 257 = 32896.
    t.hasColormap = TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) == 1 && r[255] == 65535 && g[128] == 128 * 257;
    return t;
}

// All cases go into one file, so this also shows that the tags of one page do not leak into the
// next, for example a palette into the G4 page after it.
TEST(TiffWrite, ConversionsAndCompressionsReadBack) {
    const auto dir = MakeTempDir();
    // Width 101 is no multiple of 8, so the G4 page made from it has padded rows of 13 bytes.
    const std::string colour = WriteJpeg(dir / "c.jpg", 101, 60, 300);
    const std::string grey = WriteJpeg(dir / "g.jpg", 64, 40, 300, true);
    struct Case {
        const char* what;
        std::string picture;
        int grey, compression;
        uint16_t spp, bps, photometric, compression_out;
    };
    // The order here is the order of the pages, which the reading loop below relies on.
    const Case cases[] = {
        {"colour none", colour, 0, 1, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE},
        {"colour LZW", colour, 0, 5, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW},
        {"colour JPEG", colour, 0, 7, 3, 8, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG},
        {"grey option, JPEG becomes LZW", colour, 1, 7, 1, 8, PHOTOMETRIC_PALETTE, COMPRESSION_LZW},
        {"grey source in colour mode", grey, 0, 7, 1, 8, PHOTOMETRIC_PALETTE, COMPRESSION_LZW},
        {"G4 from colour", colour, 0, 4, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4},
        {"G4 grey", grey, 1, 4, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4},
    };
    const std::string path = (dir / "multi.tif").string();
    {
        TiffOutputFile file;
        ASSERT_TRUE(file.Open(path));
        int page = 0;
        for (const Case& c : cases)
            EXPECT_EQ(WriteTiffPage(file.Tif(), c.picture, page++, c.grey, c.compression, 300.0f), 0) << c.what;
        // Code 2 is not among the accepted compressions. Neither this call nor the missing picture
        // below marks the file as failed, so Commit still succeeds.
        EXPECT_EQ(WriteTiffPage(file.Tif(), colour, page, 0, 2, 300.0f), kTiffBadCompression);
        EXPECT_EQ(WriteTiffPage(file.Tif(), (dir / "missing.jpg").string(), page, 0, 1, 300.0f),
                  kTiffPictureUnreadable);
        ASSERT_TRUE(file.Commit());
    }
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // The two refused pages must not have left a directory.
    EXPECT_EQ(TIFFNumberOfDirectories(tif), static_cast<tdir_t>(std::size(cases)));
    int i = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(TIFFSetDirectory(tif, static_cast<tdir_t>(i++)));
        const PageTags t = ReadPage(tif);
        EXPECT_EQ(t.spp, c.spp) << c.what;
        EXPECT_EQ(t.bps, c.bps) << c.what;
        EXPECT_EQ(t.photometric, c.photometric) << c.what;
        EXPECT_EQ(t.compression, c.compression_out) << c.what;
        EXPECT_FLOAT_EQ(t.xres, 300.0f) << c.what;
        EXPECT_EQ(t.hasColormap, c.photometric == PHOTOMETRIC_PALETTE) << c.what;
        // Every page decodes in full.
        std::vector<uint32_t> raster(static_cast<std::size_t>(t.width) * t.height);
        EXPECT_EQ(TIFFReadRGBAImage(tif, t.width, t.height, raster.data(), 0), 1) << c.what;
    }
    TIFFClose(tif);
}

TEST(TiffWrite, OtsuAndBilevelRows) {
    // Two levels: the threshold separates them.
    cv::Mat two(4, 10, CV_8UC1, cv::Scalar(200));
    // The left five columns become 30 and the right five stay 200.
    two(cv::Rect(0, 0, 5, 4)).setTo(30);
    // Any threshold from 30 to 199 splits the levels alike, because a pixel equal to the threshold
    // counts as dark.
    const int t = ComputeOtsuThreshold(two);
    EXPECT_GE(t, 30);
    EXPECT_LT(t, 200);
    // Width 10: two bytes a row, dark pixels 0, the padding bits 1.
    std::vector<unsigned char> rows(2 * 4);
    // Clearing the bits of pixels 0 to 4 takes 0xF8 out of 0xFF, which leaves 0x07.
    PackGrayToBilevel(two, rows.data(), t);
    EXPECT_EQ(rows[0], 0x07);  // pixels 0-4 black, 5-7 white
    EXPECT_EQ(rows[1], 0xFF);  // pixels 8-9 white, padding 1
    // A uniform picture: no candidate beats 0, only zeros turn black.
    cv::Mat flat(3, 9, CV_8UC1, cv::Scalar(90));
    // Below 90 no pixel is in the lower class and from 90 on all are, so sigma is 0 / 0 at every
    // level and the threshold keeps its start value.
    EXPECT_EQ(ComputeOtsuThreshold(flat), 0);
    // One zero pixel for the packing below: with threshold 0 it alone turns black and clears the
    // top bit of the first byte.
    flat.at<unsigned char>(0, 0) = 0;
    EXPECT_EQ(ComputeOtsuThreshold(cv::Mat(3, 9, CV_8UC1, cv::Scalar(0))), 0);
    std::vector<unsigned char> flatRows(2 * 3);
    PackGrayToBilevel(flat, flatRows.data(), 0);
    EXPECT_EQ(flatRows[0], 0x7F);
    // Nine pixels take two bytes, so index 2 is the start of the second row.
    EXPECT_EQ(flatRows[2], 0xFF);

    // The G4 page of a width not a multiple of 8 reads back with these rows.
    const auto dir = MakeTempDir();
    // PNG keeps the two levels exact; JPEG would blur the edge between columns 4 and 5.
    cv::imwrite((dir / "two.png").string(), two);
    const std::string path = (dir / "g4.tif").string();
    TiffOutputFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_EQ(WriteTiffPage(file.Tif(), (dir / "two.png").string(), 0, 0, 4, 200.0f), 0);
    ASSERT_TRUE(file.Commit());
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFScanlineSize(tif), 2);
    std::vector<unsigned char> line(2);
    ASSERT_EQ(TIFFReadScanline(tif, line.data(), 0, 0), 1);
    EXPECT_EQ(line[0], 0x07);
    // Only the bits of pixels 8 and 9 are compared; the other six are padding.
    EXPECT_EQ(line[1] & 0xC0, 0xC0);
    TIFFClose(tif);
}

TEST(TiffWrite, SizeLimitThroughInjectedSizes) {
    // The sum is exactly the limit, which does not count as exceeded; one pending byte more in the
    // next line does.
    EXPECT_EQ(ClassifyScanlineFailure(4294967296ULL - 100, 100), kTiffWriteFailed);
    EXPECT_EQ(ClassifyScanlineFailure(4294967296ULL - 100, 101), kTiffSizeExceeded);
    // The negative count is taken as 0, and the position alone is already 10 bytes past the limit.
    EXPECT_EQ(ClassifyScanlineFailure(4294967296ULL + 10, -5), kTiffSizeExceeded);
    EXPECT_EQ(ClassifyScanlineFailure(1000, 0), kTiffWriteFailed);

    const auto dir = MakeTempDir();
    const std::string pic = WriteJpeg(dir / "p.jpg", 300, 200, 100);
    const std::string path = (dir / "limited.tif").string();
    {
        // Room for one uncompressed page (180 KB) but not two.
        TiffOutputFile file;
        // A page has 300 x 200 x 3 = 180000 bytes of pixels, so two need at least 360000.
        ASSERT_TRUE(file.Open(path, 250000));
        EXPECT_EQ(WriteTiffPage(file.Tif(), pic, 0, 0, 1, 100.0f), kTiffPageWritten);
        EXPECT_EQ(WriteTiffPage(file.Tif(), pic, 1, 0, 1, 100.0f), kTiffSizeExceeded);
        EXPECT_GT(file.RefusedEnd(), 250000u);
        // Commit is all or nothing: it refuses although the first page was written whole. Keeping
        // that page takes CommitWholePages.
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        // Another failure below the limit stays -4, and no file is left.
        TiffOutputFile file;
        ASSERT_TRUE(file.Open(path));
        // Must follow Open, which switches the injection off.
        file.InjectWriteFailure(true);
        EXPECT_EQ(WriteTiffPage(file.Tif(), pic, 0, 0, 1, 100.0f), kTiffWriteFailed);
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A photographed page: paper grain, a darker gutter side and lines of text,
// so that LZW and JPEG pages stay large.
std::string WriteCameraPage(const std::filesystem::path& path, int w, int h, int seed) {
    cv::Mat page(h, w, CV_8UC3);
    // A fixed seed gives the same grain, and so the same picture, on every run.
    cv::RNG rng(static_cast<uint64_t>(seed));
    rng.fill(page, cv::RNG::NORMAL, cv::Scalar(205, 210, 215), cv::Scalar(18, 18, 18));
    // The shade falls evenly from 90 at the left edge to nothing at a sixth of the width: with w =
    // 480 it is 90 at x = 0 and 45 at x = 40.
    for (int x = 0; x < w / 6; ++x) page.col(x) -= cv::Scalar::all(90.0 * (w / 6 - x) / (w / 6));
    // A text line every 14 pixels, with a right end that varies with y like ragged paragraphs.
    for (int y = h / 10; y < h - h / 10; y += 14)
        cv::line(page, {w / 8, y}, {w - w / 8 - (y * 7) % std::max(1, w / 4), y}, cv::Scalar(40, 40, 45), 3);
    cv::imwrite(path.string(), page);
    return path.string();
}

// The extension is that of the temporary file TiffOutputFile keeps beside its target, so an empty
// list means it was renamed or removed.
std::vector<std::string> TempFilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".tmp") names.push_back(e.path().filename().string());
    return names;
}

// Past the size limit every codec's page fails, even where the library's
// codec goes on after a refused write; the file takes no further page, and
// only the pages written whole are kept.
TEST(TiffWrite, APageThatMetTheSizeLimitFailsForEveryCompression) {
    const auto dir = MakeTempDir();
    constexpr int w = 480, h = 360;
    const std::string pic = WriteCameraPage(dir / "page.jpg", w, h, 7);
    for (const int compression : {1, 5, 7}) {
        SCOPED_TRACE(compression);
        const std::string path = (dir / ("c" + std::to_string(compression) + ".tif")).string();
        // Measured with a trial run, since the size of a compressed page is not known beforehand.
        uint64_t onePage = 0;
        {
            TiffOutputFile probe;
            ASSERT_TRUE(probe.Open(path));
            ASSERT_EQ(WriteTiffPage(probe.Tif(), pic, 0, 0, compression, 300.0f), kTiffPageWritten);
            onePage = probe.EndOfFile();
            // Gives up the claim on the path; without it the second Open below would be refused.
            probe.Abort();
        }
        // Room for the first page and half of the second.
        TiffOutputFile file;
        // If a page took 100000 bytes the limit would be 150000: the first page fits, and the
        // second is refused on its way to 200000.
        ASSERT_TRUE(file.Open(path, onePage + onePage / 2));
        EXPECT_EQ(WriteTiffPage(file.Tif(), pic, 0, 0, compression, 300.0f), kTiffPageWritten);
        EXPECT_EQ(WriteTiffPage(file.Tif(), pic, 1, 0, compression, 300.0f), kTiffSizeExceeded);
        EXPECT_EQ(file.Failed(), TiffOutputFile::Failure::SizeLimit);
        EXPECT_EQ(WriteTiffPage(file.Tif(), pic, 2, 0, compression, 300.0f), kTiffSizeExceeded) << "no more pages";
        EXPECT_EQ(file.Pages(), 1);
        ASSERT_TRUE(file.CommitWholePages());
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        EXPECT_EQ(TIFFNumberOfDirectories(tif), 1);
        std::vector<uint32_t> raster(w * h);
        // The last argument stops decoding at the first error, so a 1 means that the page's data
        // is intact.
        EXPECT_EQ(TIFFReadRGBAImage(tif, w, h, raster.data(), 1), 1) << "the kept page decodes in full";
        TIFFClose(tif);
        // The cut falls exactly at the end of the first page's directory; nothing of the second
        // page remains.
        EXPECT_EQ(std::filesystem::file_size(path), onePage);
    }
    EXPECT_TRUE(TempFilesIn(dir).empty());
}

// Commit refuses a file that had a write refused, whichever page it was,
// and the target that was there stays.
TEST(TiffWrite, CommitRefusesAFileWithARefusedWrite) {
    const auto dir = MakeTempDir();
    const std::string pic = WriteCameraPage(dir / "page.jpg", 320, 240, 3);
    const std::string path = (dir / "out.tif").string();
    yp::testing::WriteFile(path, "previous export");
    for (const int compression : {5, 7}) {
        SCOPED_TRACE(compression);
        TiffOutputFile file;
        ASSERT_TRUE(file.Open(path, 40000));
        int written = 0;
        // Counts the pages reported as written. How many fit into 40000 bytes depends on the
        // codec, so only the bounds and the match with Pages are checked.
        for (int i = 0; i < 6; ++i) written += WriteTiffPage(file.Tif(), pic, i, 0, compression, 200.0f) == 0;
        EXPECT_LT(written, 6);
        EXPECT_EQ(written, file.Pages());
        // Fails even when some pages were whole, because a single refused write is enough.
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(yp::testing::ReadFile(path), "previous export");
        EXPECT_TRUE(TempFilesIn(dir).empty());
    }
}

// A disk that fills up: the page fails, the temporary file goes at once
// (the room comes back while the export is still open), and a page tried
// after it is refused without reaching the library.
TEST(TiffWrite, AFileThatFailedRefusesPagesAndFreesItsRoom) {
    const auto dir = MakeTempDir();
    const std::string pic = WriteCameraPage(dir / "page.jpg", 320, 240, 5);
    const std::string bigger = WriteCameraPage(dir / "bigger.jpg", 900, 700, 6);
    const std::string path = (dir / "full.tif").string();
    for (const int compression : {1, 5, 7}) {
        SCOPED_TRACE(compression);
        TiffOutputFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_EQ(WriteTiffPage(file.Tif(), pic, 0, 0, compression, 200.0f), kTiffPageWritten);
        // One temporary file exists while the export is open, so the empty list further down
        // really shows a removal.
        EXPECT_EQ(TempFilesIn(dir).size(), 1u);
        // Switched on after a whole page, so the failure meets a file that already holds something
        // worth keeping.
        file.InjectWriteFailure(true);
        EXPECT_EQ(WriteTiffPage(file.Tif(), pic, 1, 0, compression, 200.0f), kTiffWriteFailed);
        EXPECT_EQ(file.Failed(), TiffOutputFile::Failure::Write);
        EXPECT_FALSE(file.HoldsTemporaryFile());
        EXPECT_TRUE(TempFilesIn(dir).empty());
        // With the injection off, the refusals below can come only from the failure the file has
        // recorded.
        file.InjectWriteFailure(false);
        // Another page, larger than the one that failed, is refused.
        EXPECT_EQ(WriteTiffPage(file.Tif(), bigger, 2, 0, compression, 200.0f), kTiffWriteFailed);
        // The grey option and another codec make no difference: the recorded failure is looked at
        // before the picture is read.
        EXPECT_EQ(WriteTiffPage(file.Tif(), pic, 3, 1, 4, 200.0f), kTiffWriteFailed);
        // One page was counted here, but its data went with the temporary file.
        EXPECT_FALSE(file.CommitWholePages()) << "only a size refusal keeps whole pages";
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(TiffWrite, OneWriterPerFileAndTheOldFileSurvivesAFailure) {
    const auto dir = MakeTempDir();
    const std::string path = (dir / "one.tif").string();
    yp::testing::WriteFile(path, "previous export");
    TiffOutputFile a, b;
    ASSERT_TRUE(a.Open(path));
    EXPECT_FALSE(b.Open(path));
    // Another spelling of the same path must meet the same claim.
    EXPECT_FALSE(b.Open((dir / "." / "one.tif").string()));
    // Starts as true, so the check below passes only if the thread has really stored a refusal.
    bool otherThread = true;
    std::thread([&] {
        // The destructor of c runs before the thread ends and must leave the claim of a in place.
        TiffOutputFile c;
        otherThread = c.Open(path);
    }).join();
    EXPECT_FALSE(otherThread);
    a.Abort();
    EXPECT_EQ(yp::testing::ReadFile(path), "previous export");
    // The claim is free after the Abort of a, and an object whose Open was refused can be used
    // again.
    ASSERT_TRUE(b.Open(path));
    const std::string pic = WriteJpeg(dir / "p.jpg", 40, 30, 100);
    EXPECT_EQ(WriteTiffPage(b.Tif(), pic, 0, 0, 5, 100.0f), 0);
    EXPECT_TRUE(b.Commit());
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    TIFFClose(tif);
}

// A TIFF whose pages all failed is no export: nothing is committed and the
// file that was there stays.
TEST(TiffWrite, AFileWithoutAWholePageIsNotCommitted) {
    const auto dir = MakeTempDir();
    const std::string pic = WriteJpeg(dir / "p.jpg", 60, 40, 100);
    // An empty file exists but holds no picture, unlike missing.jpg, which is not there at all.
    yp::testing::WriteFile(dir / "empty.jpg", "");
    const std::string path = (dir / "out.tif").string();
    yp::testing::WriteFile(path, "previous export");
    // The two rounds meet different refusals in Commit: unreadable pictures leave no failure but
    // also no page, while the injected error records a failure.
    for (const bool failWrites : {false, true}) {
        TiffOutputFile file;
        ASSERT_TRUE(file.Open(path));
        if (failWrites) {
            file.InjectWriteFailure(true);
            EXPECT_EQ(WriteTiffPage(file.Tif(), pic, 0, 0, 1, 100.0f), kTiffWriteFailed);
        } else {
            EXPECT_EQ(WriteTiffPage(file.Tif(), (dir / "empty.jpg").string(), 0, 0, 1, 100.0f), kTiffPictureUnreadable);
            EXPECT_EQ(WriteTiffPage(file.Tif(), (dir / "missing.jpg").string(), 1, 0, 4, 100.0f),
                      kTiffPictureUnreadable);
        }
        EXPECT_EQ(file.Pages(), 0);
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(yp::testing::ReadFile(path), "previous export");
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory iterator has no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    // The full listing also proves that no temporary file was left under any name.
    EXPECT_EQ(names, (std::vector<std::string>{"empty.jpg", "out.tif", "p.jpg"}));
    // One good page among bad ones is an export.
    TiffOutputFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(WriteTiffPage(file.Tif(), (dir / "empty.jpg").string(), 0, 0, 1, 100.0f), kTiffPictureUnreadable);
    EXPECT_EQ(WriteTiffPage(file.Tif(), pic, 1, 0, 1, 100.0f), kTiffPageWritten);
    EXPECT_EQ(file.Pages(), 1);
    EXPECT_TRUE(file.Commit());
    // Only the change of content is checked: the new file has replaced the old one.
    EXPECT_NE(yp::testing::ReadFile(path), "previous export");
}

// A damaged JPEG makes no page (not a grey-filled one), and the file
// goes on with the next picture.
TEST(TiffWrite, DamagedJpegsMakeNoPage) {
    const auto dir = MakeTempDir();
    // The undamaged bytes serve twice: as the source of the damaged variants and as the good
    // picture at the end.
    const std::vector<unsigned char> whole = yp::testing::CameraPageJpeg(320, 240);
    const std::string good = (dir / "good.jpg").string();
    yp::testing::WriteFile(good, std::string(whole.begin(), whole.end()));
    const std::string path = (dir / "out.tif").string();
    TiffOutputFile file;
    ASSERT_TRUE(file.Open(path));
    int page = 0;
    for (const yp::testing::DamagedPicture& d : yp::testing::DamagedJpegs(whole)) {
        const std::string bad = (dir / "bad.jpg").string();
        // Each variant overwrites the same file, so the picture is read afresh for every kind of
        // damage.
        yp::testing::WriteFile(bad, d.bytes);
        for (const int compression : {1, 5, 7})
            EXPECT_EQ(WriteTiffPage(file.Tif(), bad, page, 0, compression, 200.0f), kTiffPictureUnreadable) << d.name;
    }
    // The undamaged picture is accepted by the same open file, so the refusals above came from the
    // damage and left no failure behind.
    EXPECT_EQ(WriteTiffPage(file.Tif(), good, page, 0, 5, 200.0f), kTiffPageWritten);
    EXPECT_EQ(file.Pages(), 1);
    EXPECT_TRUE(file.Commit());
}

}  // namespace
