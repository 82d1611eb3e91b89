#pragma once
// What recognition produces and the writers consume: pages of blocks,
// paragraphs, lines and words with their boxes in picture pixels.
#include <functional>
#include <string>
#include <vector>

namespace fre {

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // right and bottom exclusive
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
};

struct OcrWord {
    std::string text;  // UTF-8
    Box box;
    float confidence = 0;
};

struct OcrLine {
    Box box;
    int baseline = 0;          // y of the baseline at the line's left edge
    double baselineSlope = 0;  // dy/dx of the baseline in picture pixels (y grows downwards)
    // Written from the top down, as lines of a page turned a quarter clockwise
    // read: the words stand one below the other (baseline and slope unused).
    bool vertical = false;
    std::vector<OcrWord> words;
};

struct OcrParagraph {
    Box box;
    std::vector<OcrLine> lines;
};

struct OcrBlock {
    Box box;
    std::vector<OcrParagraph> paragraphs;
};

// A paragraph as the office writers place it.
struct SynthParagraph {
    std::vector<std::string> lines;               // text of each line
    std::vector<std::vector<std::string>> cells;  // each line cut at wide gaps (spreadsheets)
    Box box;
    double fontSizePt = 11;
};

struct OcrPage {
    std::string sourcePath;
    int sourceIndex = 0;         // page inside a multi-page TIFF
    int width = 0, height = 0;   // of the picture as recognised (after skew removal)
    int dpiX = 300, dpiY = 300;  // resolution the page is measured in
    double skewDegrees = 0;      // rotation applied before recognition
    bool convertedToGray = false;
    bool recognised = false;
    std::string failure;  // why the page has no text ("" when it has)
    std::vector<OcrBlock> blocks;
    std::vector<SynthParagraph> synthesis;
    std::string languageTag = "und";
};

// The text of a line: words joined by a space, without one between two
// ideographic (CJK) characters.
std::string LineText(const OcrLine& line);
// True when the code point is written without spaces around it (CJK).
bool IsIdeographic(char32_t c);
// Joins two pieces of flowing text the same way.
void AppendJoined(std::string* text, const std::string& piece);

// Called after each page is written; false stops the export.
using PageWrittenFn = std::function<bool(int pageIndex)>;

struct TextOptions {};

struct RtfOptions {
    bool keepLineBreaks = false;
    bool fontSizes = true;     // sizes as recognised, else one size
    bool exactLayout = false;  // paragraphs at their page positions
    bool ownPageSizes = true;  // each source page's own size
    int pageWidthTwips = 11906, pageHeightTwips = 16838;
};

struct SheetOptions {
    bool sheetPerPage = false;
    bool splitAtGaps = true;
};

struct PdfOptions {
    int quality = 45;  // JPEG quality of the page pictures, 1..100
    bool grayWhenNoColor = false;
    int maxDpi = 0;  // 0 keeps the picture's resolution
    bool textLayer = true;
    int pdfaPart = 0;               // 1 for PDF/A-1
    char pdfaConformance = 0;       // 'A' or 'B'
    std::string glyphlessFontPath;  // Tesseract's pdf.ttf
    std::string iccProfilePath;     // sRGB
};

// Each returns "" on success, else the reason. They write to path directly;
// the caller writes to a temporary name and renames.
std::string WriteText(const std::vector<OcrPage>& pages, const std::string& path, const PageWrittenFn& written);
std::string WriteRtf(const std::vector<OcrPage>& pages, const RtfOptions& options, const std::string& path,
                     const PageWrittenFn& written);
std::string WriteDocx(const std::vector<OcrPage>& pages, const RtfOptions& options, const std::string& path,
                      const PageWrittenFn& written);
std::string WriteXlsx(const std::vector<OcrPage>& pages, const SheetOptions& options, const std::string& path,
                      const PageWrittenFn& written);
std::string WriteXls(const std::vector<OcrPage>& pages, const SheetOptions& options, const std::string& path,
                     const PageWrittenFn& written);
std::string WritePdf(const std::vector<OcrPage>& pages, const PdfOptions& options, const std::string& path,
                     const PageWrittenFn& written);

// The rows of a page for spreadsheets: one per line, cut into cells.
std::vector<std::vector<std::string>> SheetRows(const OcrPage& page, bool splitAtGaps);

// Page size in twips from the page's pixels and resolution.
int PixelsToTwips(int pixels, int dpi);

}  // namespace fre

namespace fre {

// Builds page.synthesis from its blocks: one paragraph per recognised
// paragraph (or per line when detectParagraphs is false), its font size
// from its line heights (or fixedFontPt when fontSizes is false).
void SynthesizePage(OcrPage* page, bool detectParagraphs, bool fontSizes, double fixedFontPt);

// Leaves out the words whose middle lies in one of the regions, and the
// lines, paragraphs and blocks left without words; a line that keeps some
// of its words shrinks to them.
void LeaveOutRegions(OcrPage* page, const std::vector<Box>& regions);

// UTF-8 -> code points (malformed bytes become U+FFFD).
std::u32string DecodeUtf8(const std::string& text);
std::string EncodeUtf8(char32_t c);
// Escapes &, <, >, " for XML text and drops characters XML 1.0 forbids.
std::string XmlEscape(const std::string& text);

}  // namespace fre
