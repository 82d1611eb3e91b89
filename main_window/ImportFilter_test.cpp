/*
 * Runs FilterImportFiles on files made on the spot. MakeFile gives files of an exact length for
 * the byte limit, and WriteHugePng writes valid PNG data with large dimensions for the pixel
 * limit, so each limit is tested apart from the other.
 */
#include "main_window/ImportFilter.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

namespace {

// Creates an empty file and stretches it to size, so the content is only zero bytes and there is
// no picture header to read.
std::string MakeFile(const std::filesystem::path& dir, const std::string& name, std::uintmax_t size) {
    const std::string path = (dir / name).string();
    std::ofstream(path).close();
    std::filesystem::resize_file(path, size);
    return path;
}

// One byte separates the accepted a.jpg from the refused b.JPEG, whose capitals also test the
// extension match. The BMP and the video are far above 10 MiB and pass, as that limit is for JPEG
// files only.
TEST(ImportFilter, JpegSizeLimitAndDuplicates) {
    const auto dir = yp::testing::MakeTempDir("import");
    const std::string atLimit = MakeFile(dir, "a.jpg", kMaxImportJpegBytes);
    const std::string above = MakeFile(dir, "b.JPEG", kMaxImportJpegBytes + 1);
    const std::string bmp = MakeFile(dir, "c.bmp", 20u << 20);
    const std::string listed = MakeFile(dir, "d.jpg", 10);
    const std::string video = MakeFile(dir, "e.mp4", 30u << 20);
    const std::vector<std::string> accepted =
        FilterImportFiles({atLimit, above, bmp, listed, video}, [&](const std::string& p) { return p == listed; });
    EXPECT_EQ(accepted, (std::vector<std::string>{atLimit, bmp, video}));
}

// A real PNG of w x h one-bit pixels, all white: tiny for its size.
std::string WriteHugePng(const std::filesystem::path& path, uint32_t w, uint32_t h) {
    // PNG stores numbers with the high byte first: 20000 becomes 00 00 4E 20.
    auto be32 = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The length counts the data alone, while the checksum covers the type and the data.
    auto chunk = [&](std::string& png, const char* type, const std::string& data) {
        be32(png, static_cast<uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        png += body;
        be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string png = "\x89PNG\r\n\x1A\n";
    std::string ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    // The explicit length is needed because the zero bytes would otherwise end the string early.
    ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
    chunk(png, "IHDR", ihdr);
    // Each row starts with a filter byte, and its bits are rounded up to whole bytes: a width of
    // 20000 gives 1 + 2500 = 2501 bytes.
    const std::string row = std::string(1, '\0') + std::string((w + 7) / 8, '\xFF');
    z_stream z{};
    deflateInit(&z, 9);
    std::string idat;
    std::vector<unsigned char> out(1 << 16);
    // The same row is fed h times; the extra turn at y == h has no input and only finishes the
    // stream.
    for (uint32_t y = 0; y <= h; ++y) {
        const bool last = y == h;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        // A full output buffer may mean that more is waiting, so deflate is called again until it
        // leaves room.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    yp::testing::WriteFile(path, png);
    return path.string();
}

// A 20000 x 20000 PNG of a few hundred kilobytes is refused for its pixels
// (it would take gigabytes once decoded); a large but allowed one is taken.
TEST(ImportFilter, PicturesAboveThePixelLimitAreRefused) {
    // The huge picture has 400 million pixels and the allowed one 100 million, so the limit has to
    // lie between them. Neither is a JPEG, so the byte limit plays no part.
    const auto dir = yp::testing::MakeTempDir("pixels");
    const std::string huge = WriteHugePng(dir / "huge.png", 20000, 20000);
    EXPECT_LT(std::filesystem::file_size(huge), 2u << 20);
    const std::string allowed = WriteHugePng(dir / "allowed.png", 10000, 10000);
    const std::string video = MakeFile(dir, "e.mp4", 1000);
    std::vector<std::string> tooLarge;
    const std::vector<std::string> accepted = FilterImportFiles(
        {huge, allowed, video}, [](const std::string&) { return false; }, &tooLarge);
    EXPECT_EQ(accepted, (std::vector<std::string>{allowed, video}));
    EXPECT_EQ(tooLarge, (std::vector<std::string>{huge}));
}

}  // namespace
