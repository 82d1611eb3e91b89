// Plain text export: a line break per recognised line, a blank line between
// paragraphs and pages, whichever paragraphs the office writers' synthesis
// made of the lines.
#include "platform/ocr_engine/ExportReaders.h"
#include "platform/ocr_engine/OcrModel.h"

#include <gtest/gtest.h>

#include "testing/TestHome.h"

namespace fre {
namespace {

OcrLine Line(const std::string& text) {
    OcrLine line;
    std::string word;
    int x = 100;
    auto flush = [&]() {
        if (word.empty()) return;
        line.words.push_back({word, {x, 200, x + 40, 230}, 90});
        x += 50;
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

// Pages of blocks of paragraphs of lines, synthesised as a preset would.
OcrPage Page(const std::vector<std::vector<std::vector<std::string>>>& blocks, bool detectParagraphs) {
    OcrPage page;
    for (const auto& b : blocks) {
        OcrBlock block;
        for (const auto& p : b) {
            OcrParagraph paragraph;
            for (const auto& l : p) paragraph.lines.push_back(Line(l));
            block.paragraphs.push_back(paragraph);
        }
        page.blocks.push_back(block);
    }
    SynthesizePage(&page, detectParagraphs, false, 11);
    return page;
}

TEST(WriterText, LineBreaksPerLineBlankLinesBetweenParagraphs) {
    struct Case {
        const char* name;
        std::vector<OcrPage> pages;
        std::string text;
    };
    const std::vector<std::vector<std::vector<std::string>>> twoParagraphs = {
        {{"The first line of a", "paragraph ends here."}, {"A second one", "of two lines."}}};
    const std::vector<Case> cases = {
        {"paragraphs detected",
         {Page(twoParagraphs, true)},
         "The first line of a\nparagraph ends here.\n\nA second one\nof two lines.\n"},
        {"every line its own synthesis paragraph",
         {Page(twoParagraphs, false)},
         "The first line of a\nparagraph ends here.\n\nA second one\nof two lines.\n"},
        {"blocks are paragraphs apart",
         {Page({{{"Heading"}}, {{"Body one", "body two"}}}, false)},
         "Heading\n\nBody one\nbody two\n"},
        {"lines without words leave nothing",
         {Page({{{"one", "", "two"}, {""}, {"three"}}}, false)},
         "one\ntwo\n\nthree\n"},
        {"pages are a blank line apart",
         {Page({{{"page one"}}}, false), Page({{{"page two", "ends"}}}, false)},
         "page one\n\npage two\nends\n"},
    };
    const std::string dir = yp::testing::MakeTempDir("txt").string();
    for (const auto& c : cases) {
        const std::string path = dir + "/a.txt";
        ASSERT_EQ(WriteText(c.pages, path, nullptr), "") << c.name;
        EXPECT_EQ(testing::ReadFileText(path), c.text) << c.name;
    }
}

}  // namespace
}  // namespace fre
