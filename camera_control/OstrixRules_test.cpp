/*
 * Checks the camera object's fixed rules against tables of inputs and expected results: error
 * translation, capture sizes, frame thinning and the choice of overlay. The functions under test
 * get their inputs as arguments, so the tests need no camera, share no state and can run in any
 * order. Where a loop walks a table, the failure message names the row, because one assertion line
 * serves many rows.
 */
#include "camera_control/OstrixRules.h"

#include <gtest/gtest.h>

namespace {

using namespace ostrix;

TEST(OstrixRules, ComponentErrorTranslations) {
    struct Case {
        const char* table;
        int (*translate)(int);
        int in, out;
    };
    // Every translation has a row for 0, since success must stay 0 and not fall into the "other"
    // case. Inputs such as 7 for open or 12 for process have no translation of their own and
    // become 1; the watermark table hands such codes through, so 3 stays 3.
    const Case cases[] = {
        {"open", DeviceOpenError, 0, 0},
        {"open", DeviceOpenError, 5, 17},
        {"open", DeviceOpenError, 6, 18},
        {"open", DeviceOpenError, 22, 18},
        {"open", DeviceOpenError, 24, 35},
        {"open", DeviceOpenError, 25, 36},
        {"open", DeviceOpenError, 7, 1},
        {"open", DeviceOpenError, 1, 1},
        {"watermark", WaterMarkError, 0, 0},
        {"watermark", WaterMarkError, 2, 1},
        {"watermark", WaterMarkError, 5, 5},
        {"watermark", WaterMarkError, 6, 4},
        {"watermark", WaterMarkError, 7, 26},
        {"watermark", WaterMarkError, 3, 3},
        {"list", ListAddError, 0, 0},
        {"list", ListAddError, 4, 4},
        {"list", ListAddError, 9, 7},
        {"list", ListAddError, 5, 1},
        {"pdf", PdfError, 0, 0},
        {"pdf", PdfError, 5, 11},
        {"pdf", PdfError, 6, 21},
        {"pdf", PdfError, 9, 7},
        {"pdf", PdfError, 10, 24},
        {"pdf", PdfError, 30, 12},
        {"pdf", PdfError, 47, 12},
        {"pdf", PdfError, 59, 29},
        {"pdf", PdfError, 2, 1},
        {"http", HttpError, 0, 0},
        {"http", HttpError, 5, 24},
        {"http", HttpError, 9, 12},
        {"http", HttpError, 10, 22},
        {"http", HttpError, 6, 1},
        {"recorder", RecorderStartError, 0, 0},
        {"recorder", RecorderStartError, 8, 7},
        {"recorder", RecorderStartError, 21, 29},
        {"recorder", RecorderStartError, 5, 1},
        {"process", ProcessError, 0, 0},
        {"process", ProcessError, 4, 7},
        {"process", ProcessError, 9, 7},
        {"process", ProcessError, 48, 7},
        {"process", ProcessError, 30, 29},
        {"process", ProcessError, 31, 29},
        {"process", ProcessError, 44, 29},
        {"process", ProcessError, 49, 29},
        {"process", ProcessError, 12, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.translate(c.in), c.out) << c.table << " " << c.in;
}

TEST(OstrixRules, CaptureSizes) {
    // All of these are 4:3, for example 1600 * 3 = 1200 * 4.
    const int good[][2] = {{1600, 1200}, {2592, 1944}, {3264, 2448}, {4000, 3000},
                           {4160, 3120}, {4320, 3240}, {4608, 3456}};
    for (const auto& s : good) EXPECT_TRUE(IsCaptureSize(s[0], s[1])) << s[0];
    // 3000x4000 and 1200x1600 are accepted sizes with the sides swapped, so the argument order
    // matters.
    const int bad[][2] = {{3000, 4000}, {1920, 1080}, {1200, 1600}, {0, 0}};
    for (const auto& s : bad) EXPECT_FALSE(IsCaptureSize(s[0], s[1])) << s[0];
}

TEST(OstrixRules, FrameThinningKeepsTwoOfThreeAndTwoOfFive) {
    // Runs the counter from 0 over two periods, so the string shows the pattern repeating and not
    // just its start.
    auto kept = [](int fps, int period) {
        std::string pattern;
        for (int i = 0; i < period * 2; ++i) pattern += KeepFrame(fps, i) ? 'K' : '-';
        return pattern;
    };
    // At 15 the counters 0 and 2 of each three are kept, at 25 the counters 0 and 3 of each five.
    EXPECT_EQ(kept(15, 3), "K-KK-K");
    EXPECT_EQ(kept(25, 5), "K--K-K--K-");
    EXPECT_EQ(kept(30, 3), "KKKKKK");
    EXPECT_EQ(kept(10, 3), "KKKKKK");
}

TEST(OstrixRules, OverlayChoiceTable) {
    const float none[8] = {};
    // Corners run top left, top right, bottom right, bottom left as x, y pairs.
    const float corners[8] = {0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f};
    const std::vector<Quad> objects = {Quad{{0, 1, 1, 0}, {0, 0, 1, 1}}, Quad{{0, .5f, .5f, 0}, {0, 0, .5f, .5f}}};
    struct Case {
        const char* what;
        bool recording;
        int type;
        bool multi;
        bool withObjects;
        const float* overlay;
        int detect;
        bool texts;
        std::size_t items;
        int mode;
    };
    // The rows fix the precedence: recording suppresses everything even with corners set, and
    // detected objects replace the texts. Multi mode without objects falls back to the plain view.
    // Type 3 keeps mode 2 even with nothing to draw, while type 4 takes its mode from the detect
    // value.
    const Case cases[] = {
        {"recording", true, 3, false, false, corners, 3, false, 0, 0},
        {"multi objects", false, 1, true, true, none, 3, false, 2, 2},
        {"multi mode, no objects", false, 1, true, false, none, 3, true, 0, 0},
        {"crop set", false, 3, false, false, corners, 3, true, 1, 2},
        {"crop empty", false, 3, false, false, none, 3, true, 0, 2},
        {"book", false, 4, false, false, none, 3, true, 1, 3},
        {"book, detect 4", false, 4, false, false, none, 4, true, 1, 4},
        {"outline", false, 1, false, false, corners, 3, true, 1, 2},
        {"plain", false, 0, false, false, none, 3, true, 0, 0},
    };
    for (const Case& c : cases) {
        const OverlayChoice o = ChooseOverlay(c.recording, c.type, c.multi,
                                              c.withObjects ? objects : std::vector<Quad>{}, c.overlay, c.detect);
        EXPECT_EQ(o.texts, c.texts) << c.what;
        EXPECT_EQ(o.items.size(), c.items) << c.what;
        EXPECT_EQ(o.mode, c.mode) << c.what;
    }
    // The corners passed here are all zero, yet the item reaches 1 in x1 and y3, so its outline
    // does not come from them.
    const OverlayChoice book = ChooseOverlay(false, 4, false, {}, none, 3);
    EXPECT_EQ(book.items[0].x1, 1.0f);
    EXPECT_EQ(book.items[0].y3, 1.0f);
}

}  // namespace
