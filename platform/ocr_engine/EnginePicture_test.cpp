// Page pictures: telling a speckled page from a clean one, in both scripts.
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

}  // namespace
}  // namespace fre
