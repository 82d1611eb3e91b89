// Page pictures: telling a speckled page from a clean one, in both scripts;
// the size of the print the adaptive threshold is fitted to; the light of a
// page evened across a gutter shadow and a fading lamp.
#include "platform/ocr_engine/EnginePicture.h"
#include "platform/ocr_engine/TestPage.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <random>

#include "testing/TestHome.h"

namespace fre {
namespace {

TEST(EnginePicture, SpecksAreToldFromText) {
    std::string dir = yp::testing::MakeTempDir("specks").string() + "/";
    struct Case {
        const char* font;
        std::vector<std::string> lines;
        int pointSize;
    } cases[] = {{testing::kLatinFont, testing::DenseEnglishLines(20, 40, 4), 9},
                 {testing::kChineseFont, testing::DenseChineseLines(20, 18, 4), 12}};
    for (const auto& c : cases) {
        testing::TestPageSetup setup;
        setup.fontPath = c.font;
        setup.lines = c.lines;
        setup.pointSize = c.pointSize;
        std::string path = dir + "page.png", error;
        ASSERT_TRUE(testing::RenderTestPage(setup, path, &error)) << error;
        PixPtr page(pixRead(path.c_str()));
        ASSERT_TRUE(page);
        EXPECT_FALSE(LooksSpeckled(page.get(), 300)) << c.font;
        // Dust of 1 to 3 pixels, one dot in 2,000 pixels.
        std::mt19937 random(7);
        const int w = pixGetWidth(page.get()), h = pixGetHeight(page.get());
        for (int i = 0; i < w * h / 2000; ++i) {
            int x = static_cast<int>(random() % (w - 3)), y = static_cast<int>(random() % (h - 3));
            int size = 1 + static_cast<int>(random() % 3);
            for (int dy = 0; dy < size; ++dy)
                for (int dx = 0; dx < size; ++dx) pixSetPixel(page.get(), x + dx, y + dy, 40);
        }
        EXPECT_TRUE(LooksSpeckled(page.get(), 300)) << c.font;
    }
}

TEST(EnginePicture, LetterHeightFollowsThePrint) {
    std::string dir = yp::testing::MakeTempDir("print").string() + "/";
    // Point size at 300 dpi; the median mark is a lower-case letter or a
    // letter with an ascender: 0.5 to 0.8 of the em.
    const int sizes[] = {6, 10, 16, 28};
    double previous = 0;
    for (int points : sizes) {
        testing::TestPageSetup setup;
        setup.fontPath = testing::kLatinFont;
        setup.pointSize = points;
        setup.lines = testing::DenseEnglishLines(6, 240 / points, 9);
        std::string path = dir + "page.png", error;
        ASSERT_TRUE(testing::RenderTestPage(setup, path, &error)) << error;
        PixPtr page(pixRead(path.c_str()));
        ASSERT_TRUE(page);
        // A rule across the page and a dark picture are no letters.
        for (int x = 100; x < 1100; ++x)
            for (int y = 1500; y < 1504; ++y) pixSetPixel(page.get(), x, y, 0);
        for (int x = 100; x < 600; ++x)
            for (int y = 1550; y < 1700; ++y) pixSetPixel(page.get(), x, y, 30);
        const double em = points * 300.0 / 72.0;
        const int mark = TypicalMarkHeight(page.get());
        EXPECT_GE(mark, 0.5 * em) << points << " pt";
        EXPECT_LE(mark, 0.8 * em) << points << " pt";
        const double window = SauvolaWindowPixels(page.get());
        EXPECT_GT(window, previous) << points << " pt";
        EXPECT_GE(window, 1.6 * em) << points << " pt";
        EXPECT_LE(window, 3 * em) << points << " pt";
        previous = window;
    }
    // A page without print keeps the usual window.
    PixPtr blank(pixCreate(800, 600, 8));
    pixSetAllArbitrary(blank.get(), 255);
    EXPECT_EQ(TypicalMarkHeight(blank.get()), 0);
    EXPECT_DOUBLE_EQ(SauvolaWindowPixels(blank.get()), 100.0);
}

// The light reaching column x of a camera page: a dark gutter band down the
// left side with a short soft edge, then a lamp fading towards the right.
double ColumnLight(int x, int width) {
    if (x < 150) return 0.3;
    if (x < 170) return 0.3 + 0.7 * (x - 150) / 20.0;
    return 1.0 - 0.4 * (x - 170) / double(width - 170);
}

int CountInk(Pix* pix, int x0, int x1, int y0, int y1) {
    PixPtr gray(pixConvertTo8(pix, 0));
    int ink = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            l_uint32 v = 0;
            pixGetPixel(gray.get(), x, y, &v);
            ink += v < 128;
        }
    return ink;
}

TEST(EnginePicture, ColumnLightIsEvenedAcrossAGutterShadow) {
    std::string dir = yp::testing::MakeTempDir("light").string() + "/";
    for (bool color : {false, true}) {
        SCOPED_TRACE(color ? "colour page" : "grey page");
        testing::TestPageSetup setup;
        setup.fontPath = testing::kLatinFont;
        setup.pointSize = 12;
        setup.color = color;
        setup.marginPx = 200;
        setup.lines = testing::DenseEnglishLines(12, 30, 3);
        std::string path = dir + "page.png", error;
        ASSERT_TRUE(testing::RenderTestPage(setup, path, &error)) << error;
        PixPtr flat(pixRead(path.c_str()));
        ASSERT_TRUE(flat);
        PixPtr shaded(pixConvertTo32(flat.get()));
        const int w = pixGetWidth(shaded.get()), h = pixGetHeight(shaded.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                l_int32 r = 0, g = 0, b = 0;
                pixGetRGBPixel(shaded.get(), x, y, &r, &g, &b);
                const double f = ColumnLight(x, w);
                pixSetRGBPixel(shaded.get(), x, y, int(r * f), int(g * f), int(b * f));
            }
        PixPtr page(color ? pixClone(shaded.get()) : pixConvertRGBToLuminance(shaded.get()));
        PixPtr even = EvenColumnLight(page.get());
        ASSERT_TRUE(even);
        ASSERT_EQ(pixGetDepth(even.get()), pixGetDepth(page.get()));
        // The paper is white again in the shadow, on its edge and under the
        // faded lamp.
        PixPtr gray(pixConvertTo8(even.get(), 0));
        for (int x : {10, 149, 155, 160, 168, 600, w - 10}) {
            l_uint32 v = 0;
            pixGetPixel(gray.get(), x, 50, &v);
            EXPECT_GE(int(v), 235) << "column " << x;
        }
        // The print keeps its ink.
        const int before = CountInk(flat.get(), 0, w, 0, h);
        const int after = CountInk(even.get(), 0, w, 0, h);
        EXPECT_GT(before, 1000);
        EXPECT_NEAR(after, before, before * 0.05);
        // An adaptive threshold finds no ink in the blank top margin: no bar
        // along the shadow's edge.
        PixPtr shadedGray(pixConvertTo8(page.get(), 0));
        Pix* bar = nullptr;
        Pix* none = nullptr;
        ASSERT_EQ(pixSauvolaBinarize(shadedGray.get(), 30, 0.34f, 1, nullptr, nullptr, nullptr, &bar), 0);
        ASSERT_EQ(pixSauvolaBinarize(gray.get(), 30, 0.34f, 1, nullptr, nullptr, nullptr, &none), 0);
        PixPtr barPix(bar), nonePix(none);
        EXPECT_GT(CountInk(barPix.get(), 0, w, 20, 180), 500);
        EXPECT_LT(CountInk(nonePix.get(), 0, w, 20, 180), 50);
    }
    // A column of black (a picture or a rule down the page) stays black.
    PixPtr dark(pixCreate(64, 64, 8));
    pixSetAllArbitrary(dark.get(), 10);
    PixPtr evenDark = EvenColumnLight(dark.get());
    ASSERT_TRUE(evenDark);
    EXPECT_EQ(CountInk(evenDark.get(), 0, 64, 0, 64), 64 * 64);
}

// A page photographed with the camera turned or mirrored, tagged by its
// EXIF orientation, is recognised as it shows: read upright. The stored
// pictures carry a dark block and a grey block where each orientation keeps
// the shown top-left and top-right corners.
TEST(EnginePicture, TaggedJpegsReadUpright) {
    std::string dir = yp::testing::MakeTempDir("upright").string() + "/";
    enum Corner { TL, TR, BL, BR };
    const std::pair<Corner, Corner> stored[9] = {{TL, TR}, {TL, TR}, {TR, TL}, {BR, BL}, {BL, BR},
                                                 {TL, BL}, {BL, TL}, {BR, TR}, {TR, BR}};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const bool swap = orientation >= 5;
        const int w = swap ? 40 : 60, h = swap ? 60 : 40;
        PixPtr pix(pixCreate(w, h, 32));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Corner at = Corner((y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0));
                const int v = at == stored[orientation].first ? 20 : at == stored[orientation].second ? 120 : 235;
                pixSetRGBPixel(pix.get(), x, y, v, v, v);
            }
        l_uint8* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(pixWriteMemJpeg(&data, &size, pix.get(), 95, 0), 0);
        std::string jpeg(reinterpret_cast<char*>(data), size);
        lept_free(data);
        const unsigned char exif[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0,
                                      'M',  'M',  0, 42, 0,   0,   0,   8,   0, 1,
                                      0x01, 0x12, 0, 3,  0,   0,   0,   1,   0, static_cast<unsigned char>(orientation),
                                      0,    0,    0, 0,  0,   0};
        jpeg.insert(2, reinterpret_cast<const char*>(exif), sizeof exif);
        const std::string path = dir + "photo.jpg";
        yp::testing::WriteFile(path, jpeg);
        std::string error;
        PixPtr read = ReadPicture(path, 0, &error);
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(pixGetWidth(read.get()), 60) << orientation;
        ASSERT_EQ(pixGetHeight(read.get()), 40) << orientation;
        auto grey = [&](int x, int y) {
            l_int32 r = 0, g = 0, b = 0;
            pixGetRGBPixel(read.get(), x, y, &r, &g, &b);
            return (r + g + b) / 3;
        };
        EXPECT_LT(grey(10, 10), 60) << "orientation " << orientation << ": top left";
        EXPECT_NEAR(grey(50, 10), 120, 30) << "orientation " << orientation << ": top right";
        EXPECT_GT(grey(10, 30), 200) << "orientation " << orientation << ": bottom left";
        EXPECT_GT(grey(50, 30), 200) << "orientation " << orientation << ": bottom right";
    }
}

}  // namespace
}  // namespace fre
