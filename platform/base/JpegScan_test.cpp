/*
 * Puts the code walk, the row index and the DC picture to the test against libjpeg-turbo. Encode
 * turns the synthetic picture from Pixels into a JPEG in memory, the tests then cut or alter its
 * bytes, and the answers of the yp::base code are set beside what the decoder reports or draws.
 * Edits inside the coded data rely on EntropyStart to find where it begins. Build and Decode take
 * a function that runs their tasks, and OnThreads serves as that function wherever the walk is
 * split into parts.
 */
#include "platform/base/JpegScan.h"
#include "platform/base/JpegDcPicture.h"

#include <gtest/gtest.h>

#include <cstdio>  // before jpeglib.h
#include <jpeglib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using yp::base::JpegCompleteness;

// The defaults give a colour 4:2:0 picture with MCUs of 16 x 16 pixels: 20 across and 13 down, the
// last row only half filled, since 200 / 16 is 12.5.
struct Encoding {
    int width = 320, height = 200;
    int components = 3;
    int h0 = 2, v0 = 2;  // sampling of the first component (the others 1 x 1)
    // Both zero means no restart markers. libjpeg lets a non-zero restartRows override
    // restartMcus, so set one of them.
    int restartRows = 0, restartMcus = 0;
    bool progressive = false;
    bool optimize = false;  // tables made for the picture instead of the standard ones
    int quality = 85;
};

// A picture with gradients, noise and sharp edges, so that every code length occurs.
std::vector<unsigned char> Pixels(const Encoding& e) {
    std::vector<unsigned char> p(static_cast<std::size_t>(e.width) * e.height * e.components);
    // A fixed start value, so every run makes the same picture and a failure at a given cut can be
    // repeated.
    unsigned seed = 12345;
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x)
            for (int c = 0; c < e.components; ++c) {
                // Unsigned arithmetic wraps without undefined behaviour. The upper bits feed the
                // noise below, since the low bits of such a generator repeat quickly.
                seed = seed * 1103515245u + 12345u;
                int v = (x * (c + 1) + y * (3 - c)) % 256;
                // Tiles of 24 x 16 pixels are inverted where their column and row numbers add up
                // to a multiple of 5. At x = 130, y = 0 the sum is 5, so the first channel's 130
                // becomes 125.
                if ((x / 24 + y / 16) % 5 == 0) v = 255 - v;  // blocks of text-like contrast
                v += static_cast<int>((seed >> 16) % 21) - 10;
                // The noise of -10 to 10 can take v from -10 to 265. Without the clamp the cast
                // would wrap and turn near-white into near-black.
                p[(static_cast<std::size_t>(y) * e.width + x) * e.components + c] =
                    static_cast<unsigned char>(std::clamp(v, 0, 255));
            }
    return p;
}

// The standard error handler ends the process on a fatal error, so a combination of settings that
// libjpeg refuses stops the whole test program rather than failing one case.
std::vector<unsigned char> Encode(const Encoding& e) {
    const std::vector<unsigned char> pixels = Pixels(e);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // Starting from null makes jpeg_mem_dest allocate the buffer itself and replace it as the data
    // grows. The pointer and size are final only after jpeg_finish_compress, and the buffer is
    // then ours to free.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(e.width);
    cinfo.image_height = static_cast<JDIMENSION>(e.height);
    cinfo.input_components = e.components;
    cinfo.in_color_space = e.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Has to follow the colour space and component count, which it reads, and precede the settings
    // below, which it would reset. It also gives the chroma components their 1 x 1 sampling.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, e.quality, TRUE);
    cinfo.comp_info[0].h_samp_factor = e.h0;
    cinfo.comp_info[0].v_samp_factor = e.v0;
    cinfo.restart_in_rows = e.restartRows;
    cinfo.restart_interval = static_cast<unsigned>(e.restartMcus);
    cinfo.optimize_coding = e.optimize ? TRUE : FALSE;
    if (e.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg declares rows as non-const although the compressor only reads them. Each written
        // row advances next_scanline, which both selects the row here and ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(
            &pixels[static_cast<std::size_t>(cinfo.next_scanline) * e.width * static_cast<std::size_t>(e.components)]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

// What libjpeg-turbo says of the data: 0 clean, 1 a warning (such as a
// premature end), 2 an error.
int DecoderVerdict(const std::vector<unsigned char>& jpeg) {
    tjhandle h = tjInitDecompress();
    int w = 0, hh = 0, sub = 0, space = 0;
    // Stays 2 when the header cannot be read, so a refused header counts as an error.
    int verdict = 2;
    if (tjDecompressHeader3(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &hh, &sub, &space) == 0) {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * hh * 3);
        if (tjDecompress2(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), pixels.data(), w, 0, hh, TJPF_BGR,
                          0) == 0)
            verdict = 0;
        else
            verdict = tjGetErrorCode(h) == TJERR_WARNING ? 1 : 2;
    }
    tjDestroy(h);
    return verdict;
}

// Steps over the segments behind the two SOI bytes. A segment takes two marker bytes plus its
// big-endian length, which counts its own two bytes: 00 11 means 17, so the next segment is 19
// bytes on. The result is the offset just behind the first SOS header, or 0 if none is found. It
// expects well-formed segments, as Encode writes them.
std::size_t EntropyStart(const std::vector<unsigned char>& jpeg) {
    for (std::size_t p = 2; p + 4 <= jpeg.size();) {
        const std::size_t len = static_cast<std::size_t>((jpeg[p + 2] << 8) | jpeg[p + 3]);
        if (jpeg[p + 1] == 0xDA) return p + 2 + len;
        p += 2 + len;
    }
    return 0;
}

JpegCompleteness Check(const std::vector<unsigned char>& jpeg) {
    return yp::base::CheckJpegCompleteness(jpeg.data(), jpeg.size());
}

// The decoder's verdict is checked too, so a faulty sample shows up as such and not as a fault of
// the walk. The odd size, 333 x 77 at 4:4:4, gives 42 x 10 blocks with partial ones at both edges.
TEST(JpegCompleteness, WholePicturesOfEveryKind) {
    const struct {
        const char* name;
        Encoding e;
    } cases[] = {
        {"colour 4:2:0", {}},
        {"colour 4:4:4, odd size", {.width = 333, .height = 77, .h0 = 1, .v0 = 1}},
        {"colour 4:2:2, own tables", {.h0 = 2, .v0 = 1, .optimize = true}},
        {"grey", {.width = 101, .height = 99, .components = 1, .h0 = 1, .v0 = 1}},
        {"restart every row", {.restartRows = 1}},
        {"restart every 7 MCUs", {.restartMcus = 7}},
        {"progressive", {.progressive = true}},
        {"quality 100", {.quality = 100}},
    };
    for (const auto& c : cases) {
        const auto jpeg = Encode(c.e);
        int w = 0, h = 0;
        EXPECT_EQ(yp::base::CheckJpegCompleteness(jpeg.data(), jpeg.size(), &w, &h), JpegCompleteness::Whole) << c.name;
        EXPECT_EQ(yp::base::CheckJpegStructure(jpeg.data(), jpeg.size()), JpegCompleteness::Whole) << c.name;
        EXPECT_EQ(w, c.e.width) << c.name;
        EXPECT_EQ(h, c.e.height) << c.name;
        EXPECT_EQ(DecoderVerdict(jpeg), 0) << c.name;
    }
}

TEST(JpegCompleteness, NotAJpeg) {
    const std::vector<std::vector<unsigned char>> inputs = {
        {},
        {0xFF},
        {0xFF, 0xD8},
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'},  // stops inside its first segment, before any frame
    };
    for (const auto& in : inputs) {
        EXPECT_EQ(Check(in), JpegCompleteness::NotJpeg) << in.size();
        EXPECT_EQ(yp::base::CheckJpegStructure(in.data(), in.size()), JpegCompleteness::NotJpeg) << in.size();
    }
    // A null pointer has to be refused even when the length claims there are bytes to read.
    EXPECT_EQ(yp::base::CheckJpegCompleteness(nullptr, 10), JpegCompleteness::NotJpeg);
}

// Cut anywhere: no end marker, for the code walk and the structure alike.
// With the end marker put back, a sequential picture is short exactly when
// the decoder says it ended prematurely.
TEST(JpegCompleteness, CutPicturesAgreeWithTheDecoder) {
    for (const Encoding& e : {Encoding{}, Encoding{.restartRows = 2}, Encoding{.h0 = 1, .v0 = 1, .optimize = true}}) {
        const auto whole = Encode(e);
        const std::size_t start = EntropyStart(whole);
        ASSERT_GT(start, 0u);
        // The cuts fall inside the headers, at and just behind the start of the coded data, in its
        // middle, and around the end marker. With size - 2 only the marker is gone; with size - 1
        // its first byte, FF, remains.
        const std::size_t cuts[] = {start / 2,        start,
                                    start + 1,        start + 100,
                                    whole.size() / 2, whole.size() - 40,
                                    whole.size() - 3, whole.size() - 2,
                                    whole.size() - 1};
        for (std::size_t cut : cuts) {
            std::vector<unsigned char> jpeg(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            for (const JpegCompleteness c : {Check(jpeg), yp::base::CheckJpegStructure(jpeg.data(), jpeg.size())}) {
                // Well before the coded data the cut may come ahead of the frame header, so
                // NotJpeg is accepted as well. Closer to the scan the frame has been seen, and the
                // missing end has to be the finding.
                if (cut < start - 40)
                    EXPECT_TRUE(c == JpegCompleteness::NotJpeg || c == JpegCompleteness::NoEnd) << cut;
                else
                    EXPECT_EQ(c, JpegCompleteness::NoEnd) << cut;
            }
            jpeg.insert(jpeg.end(), {0xFF, 0xD9});
            // Without a complete scan header there is no coded data to compare with the decoder.
            if (cut < start) continue;
            const JpegCompleteness ended = Check(jpeg);
            // This holds for the cut at size - 1 too: it then ends in FF FF D9, and JPEG allows
            // extra FF bytes ahead of a marker.
            EXPECT_NE(ended, JpegCompleteness::NoEnd) << cut;
            // Compared in both directions, so the walk may be neither stricter nor laxer than the
            // decoder. The cut at size - 2 is the original file again and must be whole.
            EXPECT_EQ(ended == JpegCompleteness::Whole, DecoderVerdict(jpeg) == 0) << "cut at " << cut;
        }
    }
}

TEST(JpegCompleteness, CorruptData) {
    const auto whole = Encode({});
    const std::size_t start = EntropyStart(whole);
    // ones where codes belong: no table holds a code of sixteen ones
    std::vector<unsigned char> ones = whole;
    // In coded data FF 00 stands for the single data byte FF. The 60 bytes thus become 30 bytes of
    // ones, 240 bits in a row, which is long enough for the walk to meet sixteen ones wherever its
    // codes start.
    for (std::size_t i = start + 200; i < start + 260; i += 2) {
        ones[i] = 0xFF;
        ones[i + 1] = 0x00;
    }
    EXPECT_NE(Check(ones), JpegCompleteness::Whole);
    EXPECT_NE(DecoderVerdict(ones), 0);
    // restart markers out of order
    auto restarts = Encode({.restartRows = 1});
    std::vector<std::size_t> markers;
    // A data byte FF is always followed by 00, so FF with D0 to D7 can only be a restart marker.
    // The position kept is that of the second byte, the one that carries the number.
    for (std::size_t i = EntropyStart(restarts); i + 1 < restarts.size(); ++i)
        if (restarts[i] == 0xFF && restarts[i + 1] >= 0xD0 && restarts[i + 1] <= 0xD7) markers.push_back(i + 1);
    ASSERT_GE(markers.size(), 3u);
    // The sequence D0 D1 D2 becomes D0 D2 D1. The number of markers and the data between them stay
    // as they were, so only a check of the order can notice.
    std::swap(restarts[markers[1]], restarts[markers[2]]);
    EXPECT_EQ(Check(restarts), JpegCompleteness::BadData);
    // a segment that runs past the data after the first scan
    auto broken = whole;
    // Takes off the end marker and puts a comment segment there whose length, 10 00, claims 4096
    // bytes while one follows. The scan itself is complete, yet no end marker can be reached.
    broken.resize(broken.size() - 2);
    broken.insert(broken.end(), {0xFF, 0xFE, 0x10, 0x00, 'x'});
    EXPECT_EQ(Check(broken), JpegCompleteness::NoEnd);
}

// Copies the segments ahead of the scan except DHT (C4). The frame and scan headers still name
// their tables, which are then defined nowhere.
std::vector<unsigned char> WithoutHuffmanTables(const std::vector<unsigned char>& jpeg) {
    std::vector<unsigned char> out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t p = 2;
    while (p + 4 <= jpeg.size()) {
        const std::size_t len = static_cast<std::size_t>((jpeg[p + 2] << 8) | jpeg[p + 3]);
        if (jpeg[p + 1] == 0xDA) break;
        if (jpeg[p + 1] != 0xC4) out.insert(out.end(), jpeg.begin() + p, jpeg.begin() + p + 2 + len);
        p += 2 + len;
    }
    // The loop stopped with p at the SOS marker, so the scan header, the coded data and the end
    // marker are taken over unchanged.
    out.insert(out.end(), jpeg.begin() + p, jpeg.end());
    return out;
}

TEST(JpegHuffmanTables, StandardTablesFillInWhatACameraLeftOut) {
    const auto original = Encode({});  // written with the standard tables
    auto frame = WithoutHuffmanTables(original);
    ASSERT_LT(frame.size(), original.size());
    EXPECT_EQ(Check(frame), JpegCompleteness::Whole);  // walked with the standard tables
    ASSERT_TRUE(yp::base::AddStandardHuffmanTables(&frame));
    // The encoder spends four bytes on each of its four segments, two for the marker and two for
    // the length. One shared segment saves that three times, 12 bytes, while the table contents
    // take the same room.
    EXPECT_EQ(frame.size(), original.size() - 3 * 4) << "one segment for the encoder's four";
    EXPECT_EQ(frame[2], 0xFF);
    EXPECT_EQ(frame[3], original[3]) << "the first segment after SOI stays first";
    // the same picture, and the tables now sit just before the scan
    const std::size_t sos = EntropyStart(frame) - 14;
    EXPECT_EQ(frame[sos + 1], 0xDA);
    EXPECT_EQ(DecoderVerdict(frame), 0);
    tjhandle h = tjInitDecompress();
    // The fixed sizes here and below are the default width and height of Encoding and have to
    // change along with them.
    std::vector<unsigned char> a(320 * 200 * 3), b(320 * 200 * 3);
    ASSERT_EQ(tjDecompress2(h, original.data(), original.size(), a.data(), 320, 0, 200, TJPF_RGB, 0), 0);
    ASSERT_EQ(tjDecompress2(h, frame.data(), frame.size(), b.data(), 320, 0, 200, TJPF_RGB, 0), 0);
    tjDestroy(h);
    EXPECT_EQ(a, b);
    // a picture with its own tables is left as it is
    const auto own = Encode({.optimize = true});
    auto copy = own;
    // The result says whether the data can be used, not whether bytes were added: true here with
    // nothing changed, false for the junk below, which is left alone too.
    EXPECT_TRUE(yp::base::AddStandardHuffmanTables(&copy));
    EXPECT_EQ(copy, own);
    std::vector<unsigned char> junk = {1, 2, 3};
    EXPECT_FALSE(yp::base::AddStandardHuffmanTables(&junk));
    EXPECT_EQ(junk.size(), 3u);
}

// Runs the tasks on threads of their own.
void OnThreads(int count, const std::function<void(int)>& task) {
    // Starts one thread per task index and returns only when all have been joined, so the caller
    // can read what the tasks wrote. Each thread holds its own copy of the function, but anything
    // captured by reference is shared between them.
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back(task, i);
    for (auto& t : threads) t.join();
}

// Strips cut at the row index decode on their own, and side by side they
// are the whole picture's decode, row for row (with an upsampling that does
// not look across rows).
TEST(JpegRowIndex, StripsMakeUpTheWholePicture) {
    const struct {
        const char* name;
        Encoding e;
    } cases[] = {
        {"colour 4:2:0", {.width = 1200, .height = 900}},
        {"colour 4:2:0, partial last row", {.width = 1000, .height = 811, .quality = 95}},
        {"colour 4:4:4, own tables", {.width = 900, .height = 700, .h0 = 1, .v0 = 1, .optimize = true}},
        {"colour 4:2:2", {.width = 1100, .height = 640, .h0 = 2, .v0 = 1}},
        {"grey", {.width = 1500, .height = 1000, .components = 1, .h0 = 1, .v0 = 1}},
    };
    tjhandle h = tjInitDecompress();
    for (const auto& c : cases) {
        const auto jpeg = Encode(c.e);
        const int w = c.e.width, ht = c.e.height;
        std::vector<unsigned char> whole(static_cast<std::size_t>(w) * ht * 3);
        ASSERT_EQ(tjDecompress2(h, jpeg.data(), jpeg.size(), whole.data(), w, 0, ht, TJPF_BGR, TJFLAG_FASTUPSAMPLE), 0);
        // The strips must come out the same however many parts the walk is split into.
        for (int parts : {1, 3, 8}) {
            yp::base::JpegRowIndex index;
            ASSERT_EQ(index.Build(jpeg.data(), jpeg.size(), OnThreads, parts), JpegCompleteness::Whole)
                << c.name << ", " << parts;
            ASSERT_EQ(index.Width(), w);
            ASSERT_EQ(index.Height(), ht);
            const int rows = index.McuRows();
            std::vector<int> cuts = {0};
            // Cuts at a fifth, two fifths and so on, as RowAtShare places them. Taking at least
            // the previous cut plus one keeps them rising, because WriteStrip refuses an empty
            // range.
            for (int s = 1; s < 5; ++s) cuts.push_back(std::max(cuts.back() + 1, index.RowAtShare(s / 5.0)));
            cuts.push_back(rows);
            // Leaves at least one row for the last strip, whose end is rows.
            ASSERT_LT(cuts[4], rows);
            // Filled with 7 rather than 0, so that rows no strip has written do not pass for black
            // ones.
            std::vector<unsigned char> pieced(whole.size(), 7);
            for (std::size_t s = 0; s + 1 < cuts.size(); ++s) {
                std::vector<unsigned char> strip;
                ASSERT_TRUE(index.WriteStrip(cuts[s], cuts[s + 1], &strip));
                // The last MCU row may reach below the picture. With a height of 811 and MCUs of
                // 16 rows there are 51 MCU rows, or 816 lines, and the end is held at 811.
                const int y0 = cuts[s] * index.McuHeight(), y1 = std::min(cuts[s + 1] * index.McuHeight(), ht);
                EXPECT_EQ(yp::base::CheckJpegCompleteness(strip.data(), strip.size()), JpegCompleteness::Whole);
                // Each strip is decoded straight into its own lines of pieced, so a strip that is
                // misplaced or has the wrong content shows in the comparison below.
                ASSERT_EQ(
                    tjDecompress2(h, strip.data(), strip.size(), pieced.data() + static_cast<std::size_t>(y0) * w * 3,
                                  w, 0, y1 - y0, TJPF_BGR, TJFLAG_FASTUPSAMPLE),
                    0)
                    << c.name << ": " << tjGetErrorStr2(h);
            }
            EXPECT_TRUE(pieced == whole) << c.name << ", " << parts << " parts";
        }
    }
    tjDestroy(h);
}

TEST(JpegRowIndex, RefusesWhatItCannotIndex) {
    const auto jpeg = Encode({.width = 1200, .height = 900});
    yp::base::JpegRowIndex index;
    std::vector<unsigned char> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
    EXPECT_EQ(index.Build(cut.data(), cut.size(), OnThreads, 4), JpegCompleteness::NoEnd);
    cut.insert(cut.end(), {0xFF, 0xD9});
    EXPECT_EQ(index.Build(cut.data(), cut.size(), OnThreads, 4), JpegCompleteness::ShortData);
    std::vector<unsigned char> strip;
    // After a refused Build the index must not hand out strips from what it had read so far.
    EXPECT_FALSE(index.WriteStrip(0, 1, &strip));
    // A restart marker in a picture that defines no interval: the full check's verdict.
    std::vector<unsigned char> stray = jpeg;
    // Starts halfway through the coded data and moves on while the byte before is FF. Inserting
    // between FF and its 00 would break up a stuffed byte and make a different fault from the one
    // wanted.
    std::size_t mid = EntropyStart(stray) + (stray.size() - EntropyStart(stray)) / 2;
    while (stray[mid - 1] == 0xFF) ++mid;
    stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(mid), {0xFF, 0xD3});
    ASSERT_EQ(Check(stray), JpegCompleteness::ShortData);
    for (int parts : {1, 4})
        EXPECT_EQ(index.Build(stray.data(), stray.size(), OnThreads, parts), JpegCompleteness::ShortData) << parts;
    yp::base::JpegDcPicture dcPicture;
    EXPECT_FALSE(dcPicture.Decode(stray.data(), stray.size(), 0, OnThreads, 4));
    for (const Encoding& other : {Encoding{.restartRows = 1}, Encoding{.progressive = true}}) {
        const auto o = Encode(other);
        // These files are sound, but the row index takes only sequential pictures without restart
        // intervals. Build is called here without a task runner or a part count, so its defaults
        // are covered as well.
        EXPECT_EQ(index.Build(o.data(), o.size()), JpegCompleteness::BadData);
    }
    // The same object has refused several inputs by now and must still index a good one.
    ASSERT_EQ(index.Build(jpeg.data(), jpeg.size()), JpegCompleteness::Whole);
    // An empty range and one that ends past the last row are both refused.
    EXPECT_FALSE(index.WriteStrip(3, 3, &strip));
    EXPECT_FALSE(index.WriteStrip(0, index.McuRows() + 1, &strip));
    EXPECT_EQ(index.RowAtShare(0), 0);
    // Share 1 gives the row count itself, which is a valid end for WriteStrip but not a row to
    // start from.
    EXPECT_EQ(index.RowAtShare(1), index.McuRows());
}

// The decoder's own 1/8 scale, as the thumbnails took it: BGR or grey.
std::vector<unsigned char> EighthByDecoder(const std::vector<unsigned char>& jpeg, int* w, int* h, bool grey) {
    tjhandle t = tjInitDecompress();
    int width = 0, height = 0, sub = 0, space = 0;
    std::vector<unsigned char> out;
    if (tjDecompressHeader3(t, jpeg.data(), jpeg.size(), &width, &height, &sub, &space) == 0) {
        // TJSCALED rounds up: 1001 x 811 becomes 126 x 102. Asking tjDecompress2 for exactly this
        // size is what makes it choose the 1/8 scale.
        const tjscalingfactor f{1, 8};
        *w = TJSCALED(width, f);
        *h = TJSCALED(height, f);
        out.resize(static_cast<std::size_t>(*w) * *h * (grey ? 1 : 3));
        if (tjDecompress2(t, jpeg.data(), jpeg.size(), out.data(), *w, 0, *h, grey ? TJPF_GRAY : TJPF_BGR,
                          TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) != 0)
            out.clear();
    }
    tjDestroy(t);
    return out;
}

// The picture from DC values (and quarters for 4:2:0 chroma) is the
// decoder's 1/8 scale within rounding, however many parts walk it.
TEST(JpegDcPicture, MatchesTheDecodersEighthScale) {
    const struct {
        const char* name;
        Encoding e;
    } cases[] = {
        {"colour 4:2:0", {.width = 1200, .height = 900}},
        {"colour 4:2:0, partial blocks and rows", {.width = 1001, .height = 811, .quality = 95}},
        {"colour 4:2:2", {.width = 1100, .height = 640, .h0 = 2, .v0 = 1}},
        {"colour 4:4:0", {.width = 700, .height = 1100, .h0 = 1, .v0 = 2}},
        {"colour 4:4:4, own tables", {.width = 900, .height = 700, .h0 = 1, .v0 = 1, .optimize = true}},
        {"grey", {.width = 1500, .height = 1003, .components = 1, .h0 = 1, .v0 = 1}},
        {"small colour", {.width = 37, .height = 21}},
        {"restart every row", {.width = 1200, .height = 900, .restartRows = 1}},
        {"restart every 7 MCUs, grey",
         {.width = 999, .height = 700, .components = 1, .h0 = 1, .v0 = 1, .restartMcus = 7}},
    };
    yp::base::JpegDcPicture picture;  // one object for all: nothing stays from the last picture
    for (const auto& c : cases) {
        const auto jpeg = Encode(c.e);
        const bool grey = c.e.components == 1;
        int w = 0, h = 0;
        const auto reference = EighthByDecoder(jpeg, &w, &h, grey);
        // An empty reference would skip the comparison loop and leave the mean as 0 / 0.
        ASSERT_FALSE(reference.empty()) << c.name;
        for (int parts : {1, 3, 8}) {
            ASSERT_TRUE(picture.Decode(jpeg.data(), jpeg.size(), 0, OnThreads, parts)) << c.name << ", " << parts;
            // The size and channel checks must stop the test on failure, since the loop below
            // reads Pixels() as far as the reference reaches.
            ASSERT_EQ(picture.Width(), w) << c.name;
            ASSERT_EQ(picture.Height(), h) << c.name;
            ASSERT_EQ(picture.Channels(), grey ? 1 : 3) << c.name;
            EXPECT_EQ(picture.FullWidth(), c.e.width);
            EXPECT_EQ(picture.FullHeight(), c.e.height);
            // Two limits work together. A mean of 0.1 allows one value in ten to be off by one,
            // which catches a small drift over the whole picture; the largest difference catches a
            // few badly wrong values that the mean would hide.
            double sum = 0;
            int most = 0;
            for (std::size_t i = 0; i < reference.size(); ++i) {
                const int d = std::abs(picture.Pixels()[i] - reference[i]);
                sum += d;
                most = std::max(most, d);
            }
            // Rounding only: the decoder's transforms are fixed point.
            EXPECT_LE(sum / static_cast<double>(reference.size()), 0.1) << c.name << ", " << parts << " parts";
            EXPECT_LE(most, 2) << c.name << ", " << parts << " parts";
        }
    }
}

// Puts the segment directly behind the two SOI bytes, ahead of the encoder's own. The picture is
// taken by value, so the caller's copy stays as it is.
std::vector<unsigned char> WithSegment(std::vector<unsigned char> jpeg, std::vector<unsigned char> segment) {
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Everything the DC values cannot show as the decoder would is left to it.
TEST(JpegDcPicture, LeavesOtherPicturesToTheDecoder) {
    const auto whole = Encode({.width = 1200, .height = 900});
    const std::size_t start = EntropyStart(whole);
    std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    std::vector<unsigned char> cutEnded = cut;
    cutEnded.insert(cutEnded.end(), {0xFF, 0xD9});
    std::vector<unsigned char> ones = whole;  // no table holds a code of sixteen ones
    for (std::size_t i = start + 2000; i < start + 2060; i += 2) {
        ones[i] = 0xFF;
        ones[i + 1] = 0x00;
    }
    std::vector<unsigned char> trailing(whole.begin(), whole.end() - 2);  // data after the last MCU
    // The end marker was left off above and is put back behind this filler. 5A is not FF, so the
    // filler reads as coded data and not as a marker.
    trailing.insert(trailing.end(), 64, 0x5A);
    trailing.insert(trailing.end(), {0xFF, 0xD9});
    std::vector<unsigned char> rgbIds = Encode({.width = 1200, .height = 900, .h0 = 1, .v0 = 1});
    // The ids are changed in the frame header and in the scan header alike, because the scan
    // refers to its components by these ids.
    for (std::size_t p = 2; p + 4 <= rgbIds.size();) {
        const std::size_t len = static_cast<std::size_t>((rgbIds[p + 2] << 8) | rgbIds[p + 3]);
        if (rgbIds[p + 1] == 0xC0) {
            // The first id follows marker 2, length 2, precision 1, height 2, width 2 and count 1,
            // which makes offset 10. A component takes three bytes here, hence 13 and 16.
            rgbIds[p + 10] = 'R';
            rgbIds[p + 13] = 'G';
            rgbIds[p + 16] = 'B';
        } else if (rgbIds[p + 1] == 0xDA) {
            // In the scan header the ids begin behind marker, length and count, at offset 5, and a
            // component takes two bytes.
            rgbIds[p + 5] = 'R';
            rgbIds[p + 7] = 'G';
            rgbIds[p + 9] = 'B';
            break;
        }
        p += 2 + len;
    }
    std::vector<unsigned char> restarts = Encode({.width = 1200, .height = 900, .restartRows = 1});
    std::vector<unsigned char> swapped = restarts;  // restart markers out of order
    std::vector<std::size_t> markers;
    for (std::size_t i = EntropyStart(swapped); i + 1 < swapped.size(); ++i)
        if (swapped[i] == 0xFF && swapped[i + 1] >= 0xD0 && swapped[i + 1] <= 0xD7) markers.push_back(i + 1);
    ASSERT_GE(markers.size(), 3u);
    std::swap(swapped[markers[1]], swapped[markers[2]]);
    std::vector<unsigned char> padded = restarts;  // a whole byte before a restart marker
    // markers holds the position of the second marker byte, so one less is its FF. The extra byte
    // lands at the end of the second restart interval, after that interval's last MCU.
    padded.insert(padded.begin() + static_cast<std::ptrdiff_t>(markers[1] - 1), 0x5A);
    std::vector<unsigned char> noQuant;  // the DQT segments left out
    noQuant.assign(whole.begin(), whole.begin() + 2);
    // Copies every segment but DQT (DB) up to the scan, then the rest in one piece. The frame
    // header still names quantisation tables that are no longer defined.
    for (std::size_t p = 2; p + 4 <= whole.size();) {
        const std::size_t len = static_cast<std::size_t>((whole[p + 2] << 8) | whole[p + 3]);
        if (whole[p + 1] == 0xDA) {
            noQuant.insert(noQuant.end(), whole.begin() + static_cast<std::ptrdiff_t>(p), whole.end());
            break;
        }
        if (whole[p + 1] != 0xDB)
            noQuant.insert(noQuant.end(), whole.begin() + static_cast<std::ptrdiff_t>(p),
                           whole.begin() + static_cast<std::ptrdiff_t>(p + 2 + len));
        p += 2 + len;
    }
    const struct {
        const char* name;
        std::vector<unsigned char> jpeg;
    } cases[] = {
        {"progressive", Encode({.width = 1200, .height = 900, .progressive = true})},
        {"restart markers out of order", swapped},
        {"data left over in a restart interval", padded},
        {"cut short", cut},
        {"cut short, end marker put back", cutEnded},
        {"a code no table holds", ones},
        {"data after the last MCU", trailing},
        {"Adobe colour transform",
         WithSegment(whole, {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1})},
        {"RGB component ids", rgbIds},
        {"no quantisation tables", noQuant},
        {"not a JPEG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}},
    };
    yp::base::JpegDcPicture picture;
    for (const auto& c : cases) {
        EXPECT_FALSE(picture.Decode(c.jpeg.data(), c.jpeg.size(), 0, OnThreads, 4)) << c.name;
        // A refusal also shows in the object itself, as a width of 0.
        EXPECT_EQ(picture.Width(), 0) << c.name;
    }
    // The decoder warns of the whole bytes left over (a full decode takes those).
    EXPECT_EQ(DecoderVerdict(trailing), 1);
    EXPECT_EQ(DecoderVerdict(padded), 1);
    EXPECT_FALSE(picture.Decode(nullptr, 100));
    // The picture's longer side: 1200 / 8 = 150.
    EXPECT_FALSE(picture.Decode(whole.data(), whole.size(), 151, OnThreads, 4));
    EXPECT_TRUE(picture.Decode(whole.data(), whole.size(), 150, OnThreads, 4));
    EXPECT_EQ(picture.Width(), 150);
}

}  // namespace
