// Page pictures: telling a speckled page from a clean one, in both scripts;
// the size of the print the adaptive threshold is fitted to.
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

}  // namespace
}  // namespace fre
