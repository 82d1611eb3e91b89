// Rich text (the Word 97-2003 type): ASCII RTF with \u escapes, one section
// per source page when pages keep their own size.
#include "platform/ocr_engine/OcrModel.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace fre {
namespace {

// Goes by code point, not by byte, so its output is pure ASCII whatever the input language. Text
// must pass through here exactly once: a second pass would escape the backslashes of the first.
std::string RtfEscape(const std::string& text) {
    std::string out;
    for (char32_t c : DecodeUtf8(text)) {
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c >= 0x20 && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // Line feeds are dropped here too, so a caller that wants a break adds \line outside
            // the escaped text.
            continue;
        } else {
            // The fallback for readers without Unicode is "?", written as a
            // hex escape: a bare "?" followed by a digit loses the digit in
            // common readers.
            auto unit = [&](unsigned u) {
                out += "\\u" + std::to_string(static_cast<int>(static_cast<int16_t>(u))) + "\\'3f";
            };
            if (c < 0x10000) {
                unit(c);
            } else {
                char32_t v = c - 0x10000;
                unit(0xD800 + (v >> 10));
                unit(0xDC00 + (v & 0x3FF));
            }
        }
    }
    return out;
}

bool HasIdeographs(const std::string& text) {
    for (char32_t c : DecodeUtf8(text))
        if (IsIdeographic(c)) return true;
    return false;
}

// Sizes are in twips, 1440 to the inch, so each margin of 720 is half an inch. WriteRtf subtracts
// the same 720 when it places paragraphs.
std::string SectionSize(const OcrPage& page, const RtfOptions& o) {
    int w = o.ownPageSizes ? PixelsToTwips(page.width, page.dpiX) : o.pageWidthTwips;
    int h = o.ownPageSizes ? PixelsToTwips(page.height, page.dpiY) : o.pageHeightTwips;
    return "\\pgwsxn" + std::to_string(w) + "\\pghsxn" + std::to_string(h) +
           "\\marglsxn720\\margrsxn720\\margtsxn720\\margbsxn720";
}

}  // namespace

// Returns an empty string on success and otherwise the message, with "cancelled" when the callback
// returns false.
std::string WriteRtf(const std::vector<OcrPage>& pages, const RtfOptions& o, const std::string& path,
                     const PageWrittenFn& written) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return "cannot create " + path;
    auto put = [&](const std::string& s) { return std::fwrite(s.data(), 1, s.size(), file.get()) == s.size(); };
    std::string head =
        "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n"
        "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fnil\\fcharset134 SimSun;}}\n";
    // The document-wide paper size follows the first page when pages keep their own size; later
    // pages override it through their sections.
    int w = o.pageWidthTwips, h = o.pageHeightTwips;
    if (o.ownPageSizes && !pages.empty()) {
        w = PixelsToTwips(pages[0].width, pages[0].dpiX);
        h = PixelsToTwips(pages[0].height, pages[0].dpiY);
    }
    head +=
        "\\paperw" + std::to_string(w) + "\\paperh" + std::to_string(h) + "\\margl720\\margr720\\margt720\\margb720\n";
    if (!put(head)) return "cannot write " + path;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const OcrPage& page = pages[p];
        std::string body;
        // \sect ends a section, so the first page only sets properties; a \sect here would leave
        // an empty section in front.
        if (p == 0) {
            body += "\\sectd" + SectionSize(page, o) + "\n";
        } else if (o.ownPageSizes) {
            body += "\\sect\\sectd\\sbkpage" + SectionSize(page, o) + "\n";
        } else {
            body += "\\page\n";  // every source page starts a new page
        }
        int previousBottom = 0;
        for (const auto& para : page.synthesis) {
            // \fs counts half points: 10.5 pt becomes 21.
            int halfPoints = static_cast<int>(std::lround(para.fontSizePt * 2));
            body += "\\pard\\plain";
            if (o.exactLayout) {
                // Indents count from the margin while boxes count from the page edge, hence the
                // 720; a box inside the margin gets 0.
                int left = std::max(0, PixelsToTwips(para.box.x0, page.dpiX) - 720);
                // A previousBottom of 0 stands for the page top, where the top margin already
                // gives 720 of the distance. Overlapping paragraphs give a negative gap, held at
                // 0.
                int before = std::max(
                    0, PixelsToTwips(para.box.y0 - previousBottom, page.dpiY) - (previousBottom == 0 ? 720 : 0));
                body += "\\li" + std::to_string(left) + "\\sb" + std::to_string(before);
                previousBottom = para.box.y1;
            } else {
                body += "\\sa120";
            }
            std::string text;
            for (std::size_t i = 0; i < para.lines.size(); ++i) {
                if (o.keepLineBreaks) {
                    if (i > 0) text += "\\line ";
                    text += RtfEscape(para.lines[i]);
                } else {
                    std::string joined;
                    // Joins all the lines in one go and leaves the loop. Escaping comes after
                    // joining, so AppendJoined sees the recognised characters and not their
                    // escapes.
                    for (const auto& line : para.lines) AppendJoined(&joined, line);
                    text = RtfEscape(joined);
                    break;
                }
            }
            // The font is chosen per paragraph: one ideograph in any line puts the whole paragraph
            // in \f1.
            bool cjk = false;
            for (const auto& line : para.lines) cjk = cjk || HasIdeographs(line);
            body += std::string(cjk ? "\\f1" : "\\f0") + "\\fs" + std::to_string(halfPoints) + " " + text + "\\par\n";
        }
        if (!put(body)) return "cannot write " + path;
        if (written && !written(static_cast<int>(p))) return "cancelled";
    }
    // Buffered data may fail to reach the disk only now, and the result of the closing fclose is
    // discarded, so the flush is what reports it.
    if (!put("}\n") || std::fflush(file.get()) != 0) return "cannot write " + path;
    return "";
}

}  // namespace fre
