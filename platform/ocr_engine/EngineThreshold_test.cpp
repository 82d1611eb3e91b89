// The threshold a page is read with under adaptive binarization: the global
// one on an evenly lit page, the adaptive one where a shadow, a fading lamp
// or faded print would make the global one lose text.
#include "platform/ocr_engine/EngineThreshold.h"

#include "platform/ocr_engine/EngineLanguages.h"
#include "platform/ocr_engine/TestPage.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

#include "testing/TestHome.h"

namespace fre {
namespace {

// Paper and ink of a rendered grey page remapped per pixel: `paper` is the
// light at column x, `ink` the darkest the print gets there.
PixPtr Relit(Pix* flat, const std::function<double(int)>& paper, const std::function<double(int)>& ink, unsigned seed) {
    PixPtr out(pixCopy(nullptr, flat));
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 3);
    const int w = pixGetWidth(out.get()), h = pixGetHeight(out.get());
    for (int x = 0; x < w; ++x) {
        const double top = 255 * paper(x), bottom = ink(x);
        for (int y = 0; y < h; ++y) {
            l_uint32 v = 0;
            pixGetPixel(out.get(), x, y, &v);
            const double level = bottom + (top - bottom) * v / 255.0 + noise(random);
            pixSetPixel(out.get(), x, y, static_cast<l_uint32>(std::clamp(level, 0.0, 255.0)));
        }
    }
    return out;
}

TEST(EngineThreshold, GlobalThresholdOnlyWhereTheLightIsEven) {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    const std::string dir = yp::testing::MakeTempDir("threshold").string() + "/";
    testing::TestPageSetup setup;
    setup.fontPath = testing::kLatinFont;
    setup.pointSize = 10;
    setup.lines = testing::DenseEnglishLines(18, 34, 5);
    std::string path = dir + "page.png", error;
    ASSERT_TRUE(testing::RenderTestPage(setup, path, &error)) << error;
    PixPtr rendered(pixRead(path.c_str()));
    ASSERT_TRUE(rendered);
    PixPtr flat(pixConvertTo8(rendered.get(), 0));
    const int w = pixGetWidth(flat.get());
    struct Case {
        const char* name;
        std::function<double(int)> paper, ink;
        bool global;
    } cases[] = {
        {"evenly lit, a little grey", [](int) { return 0.85; }, [](int) { return 30.0; }, true},
        {"dark gutter band down the left",
         [](int x) { return x < 150   ? 0.3
                            : x < 170 ? 0.3 + 0.55 * (x - 150) / 20.0
                                      : 0.85; }, [](int) { return 20.0; },
         false},
        {"lamp fading to the right", [w](int x) { return 0.95 - 0.6 * x / w; }, [](int) { return 20.0; }, false},
        {"print faded to light grey on the right half", [](int) { return 0.95; },
         [w](int x) { return x < w / 2 ? 20.0 : 165.0; }, false},
    };
    tesseract::TessBaseAPI api;
    ASSERT_EQ(api.Init(DefaultDataFolder().c_str(), "eng", tesseract::OEM_LSTM_ONLY), 0);
    api.SetVariable("debug_file", "/dev/null");
    api.SetPageSegMode(tesseract::PSM_AUTO);
    std::string truth;
    for (const auto& line : setup.lines) truth += line + "\n";
    unsigned seed = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixPtr plain = Relit(flat.get(), c.paper, c.ink, seed++);
        PixPtr even = EvenColumnLight(plain.get());
        ASSERT_TRUE(even);
        EXPECT_EQ(GlobalThresholdReads(&api, plain.get(), even.get(), 0.33, 300), c.global);
        // The recogniser reads the page it was left with.
        ASSERT_EQ(api.Recognize(nullptr), 0);
        std::unique_ptr<char[]> text(api.GetUTF8Text());
        EXPECT_LT(testing::CharacterErrorRate(truth, text.get(), false), 0.02);
        api.Clear();
    }
}

}  // namespace
}  // namespace fre
