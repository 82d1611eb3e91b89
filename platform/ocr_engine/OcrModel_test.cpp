// Words left out of a recognised page by region: a figure's marks go, the
// text around it stays where it was read.
#include "platform/ocr_engine/OcrModel.h"

#include <gtest/gtest.h>

namespace fre {
namespace {

OcrWord Word(const char* text, int x0, int y0, int x1, int y1) { return {text, {x0, y0, x1, y1}, 90}; }

// A block of two paragraphs: a caption line whose last word ("20") lies on
// a plot, and a line of the plot's numbers alone; a second block of the
// plot's marks. The caption's baseline slopes down by 0.02.
OcrPage PageBesideAPlot() {
    OcrPage page;
    OcrBlock text;
    OcrParagraph caption;
    OcrLine line;
    line.box = {100, 80, 900, 130};
    line.baseline = 120;
    line.baselineSlope = 0.02;
    line.words = {Word("Growth", 100, 80, 300, 124), Word("rate", 320, 90, 420, 128), Word("20", 800, 95, 900, 130)};
    caption.lines.push_back(line);
    OcrLine numbers;
    numbers.box = {700, 300, 900, 340};
    numbers.words = {Word("0.5", 700, 300, 760, 340), Word("1.0", 840, 300, 900, 340)};
    caption.lines.push_back(numbers);
    text.paragraphs.push_back(caption);
    page.blocks.push_back(text);
    OcrBlock marks;
    OcrParagraph rows;
    OcrLine row;
    row.box = {650, 200, 1000, 260};
    row.words = {Word("|\\", 650, 200, 700, 260), Word("||", 900, 210, 1000, 250)};
    rows.lines.push_back(row);
    marks.paragraphs.push_back(rows);
    page.blocks.push_back(marks);
    return page;
}

TEST(OcrModel, LeaveOutRegionsKeepsTheTextAroundAFigure) {
    OcrPage page = PageBesideAPlot();
    LeaveOutRegions(&page, {{640, 90, 1010, 400}});
    // The marks' block and the numbers' line are gone; the caption keeps
    // its first two words.
    ASSERT_EQ(page.blocks.size(), 1u);
    ASSERT_EQ(page.blocks[0].paragraphs.size(), 1u);
    ASSERT_EQ(page.blocks[0].paragraphs[0].lines.size(), 1u);
    const OcrLine& caption = page.blocks[0].paragraphs[0].lines[0];
    EXPECT_EQ(LineText(caption), "Growth rate");
    // It shrinks to them; its baseline still runs where it was read.
    EXPECT_EQ(caption.box.x0, 100);
    EXPECT_EQ(caption.box.x1, 420);
    EXPECT_EQ(caption.box.y1, 128);
    EXPECT_EQ(caption.baseline, 120);

    // A region over the line's start moves its left edge: the baseline is
    // then measured from there, along its slope.
    page = PageBesideAPlot();
    LeaveOutRegions(&page, {{90, 70, 310, 135}});
    const OcrLine& rest = page.blocks[0].paragraphs[0].lines[0];
    EXPECT_EQ(LineText(rest), "rate 20");
    EXPECT_EQ(rest.box.x0, 320);
    EXPECT_EQ(rest.baseline, 120 + 4);  // 0.02 * 220 pixels further right
    EXPECT_EQ(page.blocks.size(), 2u);

    // No regions: the page stays as read.
    page = PageBesideAPlot();
    LeaveOutRegions(&page, {});
    EXPECT_EQ(page.blocks.size(), 2u);
    EXPECT_EQ(page.blocks[0].paragraphs[0].lines[0].words.size(), 3u);
}

}  // namespace
}  // namespace fre
