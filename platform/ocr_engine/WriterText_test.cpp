// Plain text export: a line break per recognised line, a blank line between
// paragraphs and pages, told by the layout whichever blocks and paragraphs
// recognition grouped the lines into.
#include "platform/ocr_engine/ExportReaders.h"
#include "platform/ocr_engine/OcrModel.h"

#include <gtest/gtest.h>

#include "testing/TestHome.h"

namespace fre {
namespace {

// A line of words 30 px high, its top at y, starting at x.
OcrLine Line(const std::string& text, int x, int y) {
    OcrLine line;
    line.box = {x, y, x, y + 30};
    std::string word;
    auto flush = [&]() {
        if (word.empty()) return;
        const int w = static_cast<int>(word.size()) * 14;
        line.words.push_back({word, {line.box.x1, y, line.box.x1 + w, y + 30}, 90});
        line.box.x1 += w + 10;
        word.clear();
    };
    for (char c : text) {
        if (c == ' ')
            flush();
        else
            word += c;
    }
    flush();
    return line;
}

// How recognition groups the lines of a page.
enum class Grouping { LinePerParagraph, OneParagraph, BlockPerParagraph };

// Paragraphs of lines set 45 px apart, a blank line (45 px more) between
// paragraphs; a line starting with '>' is indented by 60 px instead.
OcrPage Page(const std::vector<std::vector<std::string>>& paragraphs, Grouping grouping, bool blankLines = true) {
    OcrPage page;
    page.blocks.emplace_back();
    int y = 100;
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        if (p > 0 && blankLines) y += 45;
        if (grouping == Grouping::BlockPerParagraph && p > 0) page.blocks.emplace_back();
        OcrBlock& block = page.blocks.back();
        if (grouping != Grouping::OneParagraph || block.paragraphs.empty()) block.paragraphs.emplace_back();
        for (const std::string& text : paragraphs[p]) {
            const bool indented = !text.empty() && text[0] == '>';
            OcrLine line = Line(indented ? text.substr(1) : text, indented ? 160 : 100, y);
            if (grouping == Grouping::LinePerParagraph && !block.paragraphs.back().lines.empty())
                block.paragraphs.emplace_back();
            block.paragraphs.back().lines.push_back(line);
            y += 45;
        }
    }
    return page;
}

TEST(WriterText, LineBreaksPerLineBlankLinesBetweenParagraphs) {
    const std::vector<std::vector<std::string>> two = {{"The first line of a", "paragraph ends here."},
                                                       {"A second one", "of two lines", "or three."}};
    const std::string twoText = "The first line of a\nparagraph ends here.\n\nA second one\nof two lines\nor three.\n";
    struct Case {
        const char* name;
        std::vector<OcrPage> pages;
        std::string text;
    };
    std::vector<Case> cases = {
        {"a paragraph per line", {Page(two, Grouping::LinePerParagraph)}, twoText},
        {"one paragraph", {Page(two, Grouping::OneParagraph)}, twoText},
        {"a block per paragraph", {Page(two, Grouping::BlockPerParagraph)}, twoText},
        {"indented first lines",
         {Page({{">Indented start", "and its end."}, {">Another one", "ends."}}, Grouping::LinePerParagraph, false)},
         "Indented start\nand its end.\n\nAnother one\nends.\n"},
        {"pages are a blank line apart",
         {Page({{"page one"}}, Grouping::OneParagraph), Page({{"page two", "ends"}}, Grouping::OneParagraph)},
         "page one\n\npage two\nends\n"},
    };
    // Lines without words leave nothing.
    OcrPage empty = Page(two, Grouping::OneParagraph);
    empty.blocks[0].paragraphs[0].lines.insert(empty.blocks[0].paragraphs[0].lines.begin() + 1, OcrLine{});
    cases.push_back({"a line without words", {empty}, twoText});
    // A second column starts a paragraph though it follows without a gap.
    OcrPage columns = Page({{"left column", "goes down"}}, Grouping::OneParagraph);
    columns.blocks.emplace_back();
    columns.blocks.back().paragraphs.emplace_back();
    columns.blocks.back().paragraphs.back().lines = {Line("right column", 700, 100), Line("beside it", 700, 145)};
    cases.push_back({"two columns", {columns}, "left column\ngoes down\n\nright column\nbeside it\n"});

    const std::string dir = yp::testing::MakeTempDir("txt").string();
    for (const auto& c : cases) {
        const std::string path = dir + "/a.txt";
        ASSERT_EQ(WriteText(c.pages, path, nullptr), "") << c.name;
        EXPECT_EQ(testing::ReadFileText(path), c.text) << c.name;
    }
}

}  // namespace
}  // namespace fre
