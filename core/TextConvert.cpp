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
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) return std::string(text.substr(0, i));
            ++chars;
        }
    }
    return std::string(text);
}
