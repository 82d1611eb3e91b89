/*
 * Converts between UTF-8, UTF-16 and code points. The four narrow conversions share one round trip
 * through UTF-16, which does the repair, while CutToChars and Utf8ToUtf32Text walk the bytes
 * themselves.
 */
#include "core/TextConvert.h"

#include "platform/win/WinText.h"

namespace {
std::string Repair(std::string_view text) { return Utf16ToUtf8(Utf8ToUtf16(text)); }
}  // namespace

std::string AnsiToUnicode(std::string_view text) { return Repair(text); }
std::string UnicodeToAnsi(std::string_view text) { return Repair(text); }
std::string UnicodeToUtf8(std::string_view text) { return Repair(text); }
std::string Utf8ToUnicode(std::string_view text) { return Repair(text); }
std::u16string Utf8ToUtf16Text(std::string_view text) { return Utf8ToUtf16(text); }
std::string Utf16ToUtf8Text(std::u16string_view text) { return Utf16ToUtf8(text); }

std::string CutToChars(std::string_view text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character; counting the others puts the cut just
        // before a character's first byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) return std::string(text.substr(0, i));
            ++chars;
        }
    }
    return std::string(text);
}

std::u32string Utf8ToUtf32Text(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; 0 marks a byte that cannot start a character.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // For E4 B8 AD the mask is 0x0F, leaving 4; two shifts by 6 bits then give U+4E2D.
        char32_t cp = len == 1 ? c : (c & (0xFF >> (len + 1)));
        bool bad = false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) bad = true;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(bad ? 0xFFFD : cp);
        // After a bad sequence only one byte is skipped, so a valid character right behind it is
        // still read.
        i += bad ? 1 : len;
    }
    return out;
}
