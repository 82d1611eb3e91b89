#pragma once
// Test pages: lines of text rendered with FreeType into a grey picture at a
// given resolution, and the character error rate of recognised text.
#include <string>
#include <vector>

namespace fre::testing {

// A figure between the lines, as books print them: a plot (axes with ticks
// and their numbers, a dotted grid, a curve with markers and a dashed one
// over a shaded area) or a line drawing (a part's outline with holes,
// centre lines, hatching and a dimension line). Its numbers are the
// figure's, not the page's text.
struct TestFigure {
    enum Kind { Plot, Drawing };
    Kind kind = Plot;
    int afterLine = 0;  // drawn below this many lines of text
    int heightPx = 500;
    unsigned seed = 1;  // the curves' and the parts' shapes
    int penPx = 2;      // the usual stroke: grids and centre lines half of it, axes and curves 1.5 times
    int shade = 205;    // grey of the plot's shaded area (0 black, 255 white)
};

struct TestPageSetup {
    std::vector<std::string> lines;  // UTF-8
    std::string fontPath;
    int faceIndex = 0;
    int pointSize = 14;
    int dpi = 300;
    int widthPx = 1240;  // A6 at 300 dpi
    int heightPx = 1748;
    int marginPx = 100;
    bool color = false;               // draw on a light yellow paper instead of white
    int lineSpacingPercent = 150;     // baseline to baseline, of the font's line height
    double skewDegrees = 0;           // the finished page turned clockwise by this angle
    int quarterTurns = 0;             // then turned clockwise by this many right angles (a page lying sideways)
    double lightFalloff = 0;          // the light fades towards the right edge by this fraction, as under a lamp
    std::vector<TestFigure> figures;  // by afterLine; each takes its height and a line between the margins
};

inline const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const char* kChineseFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
// Noto Serif CJK; face 2 of the collection is the Simplified Chinese one.
inline const char* kChineseSerifFont = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
constexpr int kChineseSerifFace = 2;

// Writes a PNG (or JPEG when the path ends in ".jpg") with its resolution.
bool RenderTestPage(const TestPageSetup& setup, const std::string& path, std::string* error);

// Levenshtein distance over code points divided by the expected length, after
// runs of white space became one space (removeSpaces: all removed).
double CharacterErrorRate(const std::string& expected, const std::string& actual, bool removeSpaces);

// Sample texts.
std::vector<std::string> EnglishLines();
std::vector<std::string> ChineseLines();
// A page of ordinary Chinese prose, a sentence per line.
std::vector<std::string> ChineseProseLines();
// `count` lines of about `length` code points of ordinary words (English) or
// common characters (Chinese), the same for the same seed.
std::vector<std::string> DenseEnglishLines(int count, int length, unsigned seed);
std::vector<std::string> DenseChineseLines(int count, int length, unsigned seed);

}  // namespace fre::testing
