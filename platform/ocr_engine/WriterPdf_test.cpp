// The searchable PDF's text layer from a hand-made page: where each word
// lands, read back with pdftotext's word boxes.
#include "platform/ocr_engine/EngineLanguages.h"
#include "platform/ocr_engine/ExportReaders.h"
#include "platform/ocr_engine/OcrModel.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>

#include "testing/TestHome.h"

namespace fre {
namespace {

struct WordBox {
    double xMin, yMin, xMax, yMax;
};

// pdftotext -bbox of the first page: each word's box in points, by text.
std::map<std::string, WordBox> WordBoxes(const std::string& pdf) {
    int rc = -1;
    std::string html = testing::RunProgram({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"}, &rc);
    EXPECT_EQ(rc, 0);
    std::map<std::string, WordBox> boxes;
    std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
        boxes[(*it)[5]] = {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
    return boxes;
}

// A 300-dpi page of one line sloping down by 1.5 degrees (rising by more
// than half its text size across the page), its line box
// four times as tall as its glyphs (as Tesseract gives it for a long
// skewed line), its second word's box reaching into the first's.
TEST(WriterPdf, TextLayerFollowsTheGlyphsAndTheBaseline) {
    std::string dir = yp::testing::MakeTempDir("pdftext").string() + "/";
    OcrPage page;
    page.sourcePath = dir + "page.png";
    page.width = 1000;
    page.height = 400;
    Pix* pix = pixCreate(page.width, page.height, 8);
    pixSetAllArbitrary(pix, 255);
    pixSetResolution(pix, 300, 300);
    ASSERT_EQ(pixWrite(page.sourcePath.c_str(), pix, IFF_PNG), 0);
    pixDestroy(&pix);

    const double slope = std::tan(1.5 * M_PI / 180);
    const int glyphs = 36;  // height of the words' glyphs above the baseline, pixels
    OcrLine line;
    line.box = {100, 100, 900, 244};
    line.baseline = 200;
    line.baselineSlope = slope;
    struct Word {
        const char* text;
        int x0, x1;
    } words[] = {{"alpha", 100, 220}, {"beta", 210, 300}, {"gamma", 330, 480}, {"delta", 700, 880}};
    for (const auto& w : words) {
        OcrWord word;
        word.text = w.text;
        int top = static_cast<int>(std::lround(line.baseline + slope * (w.x0 - line.box.x0))) - glyphs;
        word.box = {w.x0, top, w.x1, top + glyphs + static_cast<int>(slope * (w.x1 - w.x0)) + 10};
        line.words.push_back(word);
    }
    page.blocks.resize(1);
    page.blocks[0].paragraphs.resize(1);
    page.blocks[0].paragraphs[0].lines.push_back(line);
    PdfOptions options;
    options.glyphlessFontPath = DefaultDataFolder() + "pdf.ttf";
    std::string pdf = dir + "page.pdf";
    ASSERT_EQ(WritePdf({page}, options, pdf, nullptr), "");

    auto boxes = WordBoxes(pdf);
    ASSERT_EQ(boxes.size(), 4u);
    const double pt = 72.0 / 300;
    const double size = glyphs / 0.75 * pt;  // the glyphs are the font's ascent
    for (std::size_t i = 0; i < std::size(words); ++i) {
        const WordBox& box = boxes[words[i].text];
        // As tall as the glyphs (and their descent), not as the line box.
        EXPECT_NEAR(box.yMax - box.yMin, size, 0.1) << words[i].text;
        EXPECT_NEAR(box.xMin, words[i].x0 * pt, 0.1) << words[i].text;
        // On the baseline where the word starts, kept within a fifth of the
        // text size of the line's middle (so readers keep the line together).
        const double middle = line.baseline + slope * 0.5 * (line.box.x1 - line.box.x0);
        const double reach = 0.2 * glyphs / 0.75;
        double baseline =
            std::clamp(line.baseline + slope * (words[i].x0 - line.box.x0), middle - reach, middle + reach) * pt;
        EXPECT_NEAR(box.yMax - 0.25 * size, baseline, 0.15) << words[i].text;
        // Ending before the next word starts, not over it.
        if (i + 1 < std::size(words)) {
            EXPECT_LE(box.xMax, words[i + 1].x0 * pt + 0.01) << words[i].text;
        } else {
            EXPECT_NEAR(box.xMax, words[i].x1 * pt, 0.1) << words[i].text;
        }
    }
}

}  // namespace
}  // namespace fre
