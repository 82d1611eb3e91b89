// The searchable PDF's text layer from a hand-made page: where each word
// lands, read back with pdftotext's word boxes.
#include "platform/ocr_engine/EngineLanguages.h"
#include "platform/ocr_engine/ExportReaders.h"
#include "platform/ocr_engine/OcrModel.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// A white 300-dpi page picture written at path, with no text yet; its
// source path is empty when the picture could not be written.
OcrPage BlankPage(const std::string& path, int width, int height) {
    OcrPage page;
    page.width = width;
    page.height = height;
    Pix* pix = pixCreate(width, height, 8);
    pixSetAllArbitrary(pix, 255);
    pixSetResolution(pix, 300, 300);
    if (pixWrite(path.c_str(), pix, IFF_PNG) == 0) page.sourcePath = path;
    pixDestroy(&pix);
    return page;
}

// A 300-dpi page of one line sloping down by 1.5 degrees (rising by more
// than half its text size across the page), its line box
// four times as tall as its glyphs (as Tesseract gives it for a long
// skewed line), its second word's box reaching into the first's.
TEST(WriterPdf, TextLayerFollowsTheGlyphsAndTheBaseline) {
    std::string dir = yp::testing::MakeTempDir("pdftext").string() + "/";
    OcrPage page = BlankPage(dir + "page.png", 1000, 400);
    ASSERT_FALSE(page.sourcePath.empty());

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

// Readers put words into one line only while they share a size, so a line
// is written in one size, the height of its tallest letters, and the lines
// of a paragraph share it: words and lines of x-height letters only
// ("over", "more some new care") take it too, and so does a word whose box
// stands far above the line ("alpha", a drop cap); a heading line run into
// the paragraph keeps its own. The paragraph flat and turned either way by
// 1.5 degrees (each line rising or falling by more than half its text
// size), read back whole in every pdftotext mode.
TEST(WriterPdf, OneSizePerLineKeepsLinesTogether) {
    std::string dir = yp::testing::MakeTempDir("pdfsizes").string() + "/";
    // Glyph heights of ascenders, of x-height letters and of the heading, pixels.
    const int tall = 36, small = 25, heading = 60;
    struct Word {
        const char* text;
        int height;
    };
    const std::vector<std::vector<Word>> text = {
        {{"Chapter", heading}, {"One", heading}},
        {{"alpha", 90}, {"over", small}, {"camera", small}, {"soon", small}, {"hold", tall}},
        {{"more", small}, {"some", small}, {"new", small}, {"care", small}, {"a", small}, {"use", small}},
        {{"Beta,", tall}, {"gamma", small}, {"and", tall}, {"(delta)", tall}, {"-", 4}, {"zeta.", tall}}};
    for (double degrees : {0.0, 1.5, -1.5}) {
        SCOPED_TRACE(degrees);
        OcrPage page = BlankPage(dir + "page.png", 1300, 450);
        ASSERT_FALSE(page.sourcePath.empty());
        const double slope = std::tan(degrees * M_PI / 180);
        OcrParagraph paragraph;
        for (std::size_t l = 0; l < text.size(); ++l) {
            OcrLine line;
            line.baseline = 100 + 70 * static_cast<int>(l) + (slope < 0 ? 30 : 0);
            line.baselineSlope = slope;
            line.box.x0 = 100;
            int x = 100;
            auto baselineAt = [&](int px) { return static_cast<int>(std::lround(line.baseline + slope * (px - 100))); };
            for (const auto& w : text[l]) {
                OcrWord word;
                word.text = w.text;
                const int width = 40 * static_cast<int>(std::strlen(w.text));
                word.box = {x, std::min(baselineAt(x), baselineAt(x + width)) - w.height, x + width,
                            std::max(baselineAt(x), baselineAt(x + width)) + 10};
                line.words.push_back(word);
                x += width + 24;
            }
            line.box.x1 = x - 24;
            line.box.y0 = line.words[0].box.y0 - 20;
            line.box.y1 = line.box.y0 + 4 * tall;  // as tall as Tesseract gives a long skewed line
            paragraph.lines.push_back(line);
        }
        page.blocks.resize(1);
        page.blocks[0].paragraphs.push_back(paragraph);
        PdfOptions options;
        options.glyphlessFontPath = DefaultDataFolder() + "pdf.ttf";
        std::string pdf = dir + "page.pdf";
        ASSERT_EQ(WritePdf({page}, options, pdf, nullptr), "");

        auto boxes = WordBoxes(pdf);
        EXPECT_EQ(boxes.size(), 19u);
        // One size for the paragraph's body, the heading's own; the fixture's
        // boxes are rounded to whole pixels (a sixth of a point in size).
        std::map<double, int> bodySizes;
        for (const auto& [word, box] : boxes) {
            const bool inHeading = word == "Chapter" || word == "One";
            const double height = box.yMax - box.yMin;
            EXPECT_NEAR(height, (inHeading ? heading : tall) / 0.75 * 72.0 / 300, 0.2) << word;
            if (!inHeading) ++bodySizes[std::round(height * 100) / 100];
        }
        EXPECT_EQ(bodySizes.size(), 1u);
        for (const char* mode : {"", "-layout", "-raw"}) {
            std::vector<std::string> argv = {"pdftotext", pdf, "-"};
            if (*mode) argv.insert(argv.begin() + 1, mode);
            int rc = -1;
            EXPECT_EQ(testing::TextLines(testing::RunProgram(argv, &rc)),
                      (std::vector<std::string>{"Chapter One", "alpha over camera soon hold",
                                                "more some new care a use", "Beta, gamma and (delta) - zeta."}))
                << "pdftotext " << mode;
            EXPECT_EQ(rc, 0);
        }
    }
}

}  // namespace
}  // namespace fre
