/*
 * Holds the text and geometry helpers that work on recognised pages between recognition and
 * writing. Words are joined into lines or cut into cells by the width of the gaps between them,
 * and pages are condensed into positioned paragraphs with a font size. Joining and XML escaping
 * both decode UTF-8 to code points first. Synthesis copies text out of the blocks, so regions have
 * to be left out before it runs; removing them later does not change paragraphs already built.
 */
#include "platform/ocr_engine/OcrModel.h"

#include <algorithm>
#include <cmath>

namespace fre {

std::u32string DecodeUtf8(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Catches stray continuation bytes, impossible lead bytes and sequences cut off by the end
        // of the text. Only one byte is consumed, so decoding picks up again at the next one: a
        // final E2 82 gives two U+FFFD.
        if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0) || i + extra > text.size() - 1) {
            out.push_back(extra == 0 ? c : 0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra && ok; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // The minimum per length rejects overlong forms: C0 80 would decode to 0, which is below
        // 0x80. Surrogates and values past U+10FFFF are refused too.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp < kMin[extra]) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Does no range check, so the caller must pass at most 0x10FFFF. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
std::string EncodeUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string XmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : DecodeUtf8(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // This break drops the character. Apostrophes pass through unescaped, so attribute
                // values must stand in double quotes.
                if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) break;
                out += EncodeUtf8(c);
        }
    }
    return out;
}

bool IsIdeographic(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

void AppendJoined(std::string* text, const std::string& piece) {
    if (piece.empty()) return;
    if (!text->empty()) {
        // Four bytes hold the longest UTF-8 character, so the last character is whole in this
        // tail. The cut may split an earlier one, but only back() is looked at, and likewise only
        // front() of the piece.
        std::u32string left = DecodeUtf8(text->substr(text->size() > 4 ? text->size() - 4 : 0));
        std::u32string right = DecodeUtf8(piece.substr(0, 4));
        bool tight = !left.empty() && !right.empty() && IsIdeographic(left.back()) && IsIdeographic(right.front());
        if (!tight && text->back() != ' ') *text += ' ';
    }
    *text += piece;
}

std::string LineText(const OcrLine& line) {
    std::string text;
    for (const auto& word : line.words) AppendJoined(&text, word.text);
    return text;
}

// An inch has 1440 twips, so 2480 pixels at 300 dpi give 11904. A resolution of zero or less
// counts as 300.
int PixelsToTwips(int pixels, int dpi) {
    if (dpi <= 0) dpi = 300;
    return static_cast<int>(std::lround(static_cast<double>(pixels) * 1440.0 / dpi));
}

namespace {

std::vector<std::string> CutAtGaps(const OcrLine& line, bool splitAtGaps) {
    std::vector<std::string> cells;
    std::string cell;
    int gapLimit = std::max(8, line.box.Height() * 2);
    for (std::size_t i = 0; i < line.words.size(); ++i) {
        if (i > 0 && splitAtGaps && line.words[i].box.x0 - line.words[i - 1].box.x1 > gapLimit) {
            cells.push_back(cell);
            cell.clear();
        }
        AppendJoined(&cell, line.words[i].text);
    }
    // Guarantees at least one cell, an empty one for a line without words.
    if (!cell.empty() || cells.empty()) cells.push_back(cell);
    return cells;
}

double FontPointsOfLines(const std::vector<const OcrLine*>& lines, int dpi) {
    std::vector<int> heights;
    for (const OcrLine* line : lines) heights.push_back(line->box.Height());
    if (heights.empty()) return 11;
    // Takes the median height, the upper one for an even count, so a single odd line doesn't shift
    // the size. 50 pixels at 300 dpi give 50 / 1.2 * 72 / 300 = 10 points.
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    double px = heights[heights.size() / 2];
    // A line box spans ascenders to descenders, about 1.2 em.
    double pt = px / 1.2 * 72.0 / (dpi > 0 ? dpi : 300);
    pt = std::round(pt * 2) / 2;
    return std::clamp(pt, 6.0, 72.0);
}

}  // namespace

std::vector<std::vector<std::string>> SheetRows(const OcrPage& page, bool splitAtGaps) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& block : page.blocks)
        for (const auto& paragraph : block.paragraphs)
            for (const auto& line : paragraph.lines) rows.push_back(CutAtGaps(line, splitAtGaps));
    return rows;
}

void SynthesizePage(OcrPage* page, bool detectParagraphs, bool fontSizes, double fixedFontPt) {
    page->synthesis.clear();
    for (const auto& block : page->blocks) {
        for (const auto& paragraph : block.paragraphs) {
            std::vector<const OcrLine*> group;
            // Turns the gathered lines into one paragraph whose box encloses them all, then
            // empties the group. The group points into the page's blocks, which must not change
            // meanwhile. An empty group adds nothing, so the closing call after the loop is
            // harmless when each line was flushed at once.
            auto flush = [&]() {
                if (group.empty()) return;
                SynthParagraph out;
                out.box = group.front()->box;
                for (const OcrLine* line : group) {
                    out.lines.push_back(LineText(*line));
                    out.cells.push_back(CutAtGaps(*line, true));
                    out.box.x0 = std::min(out.box.x0, line->box.x0);
                    out.box.y0 = std::min(out.box.y0, line->box.y0);
                    out.box.x1 = std::max(out.box.x1, line->box.x1);
                    out.box.y1 = std::max(out.box.y1, line->box.y1);
                }
                out.fontSizePt = fontSizes ? FontPointsOfLines(group, page->dpiY) : fixedFontPt;
                page->synthesis.push_back(std::move(out));
                group.clear();
            };
            for (const auto& line : paragraph.lines) {
                if (line.words.empty()) continue;
                group.push_back(&line);
                if (!detectParagraphs) flush();
            }
            flush();
        }
    }
}

void LeaveOutRegions(OcrPage* page, const std::vector<Box>& regions) {
    if (regions.empty()) return;
    auto inside = [&](const Box& word) {
        // The middle decides, so a word partly covered by a region stays if its centre is outside.
        // Right and bottom edges are exclusive.
        const int x = (word.x0 + word.x1) / 2, y = (word.y0 + word.y1) / 2;
        return std::any_of(regions.begin(), regions.end(),
                           [&](const Box& r) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; });
    };
    for (auto& block : page->blocks) {
        for (auto& paragraph : block.paragraphs) {
            for (auto& line : paragraph.lines) {
                const std::size_t before = line.words.size();
                std::erase_if(line.words, [&](const OcrWord& w) { return inside(w.box); });
                // Untouched lines keep their recognised box, and emptied ones are erased below.
                if (line.words.size() == before || line.words.empty()) continue;
                Box box = line.words.front().box;
                for (const auto& w : line.words) {
                    box.x0 = std::min(box.x0, w.box.x0);
                    box.y0 = std::min(box.y0, w.box.y0);
                    box.x1 = std::max(box.x1, w.box.x1);
                    box.y1 = std::max(box.y1, w.box.y1);
                }
                // The baseline is kept where it runs, measured from the new left edge.
                line.baseline += static_cast<int>(std::lround(line.baselineSlope * (box.x0 - line.box.x0)));
                line.box = box;
            }
            // Erasing runs from the inside out, so that a paragraph or block emptied here is
            // noticed in its turn. Those that remain keep their former boxes.
            std::erase_if(paragraph.lines, [](const OcrLine& l) { return l.words.empty(); });
        }
        std::erase_if(block.paragraphs, [](const OcrParagraph& p) { return p.lines.empty(); });
    }
    std::erase_if(page->blocks, [](const OcrBlock& b) { return b.paragraphs.empty(); });
}

}  // namespace fre
