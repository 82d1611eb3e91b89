#pragma once
// Text conversion. Wide strings are UTF-8 std::string in this program and the
// ANSI code page is UTF-8, so the narrow/wide pairs check and repair UTF-8
// (malformed bytes become U+FFFD); the UTF-16 forms serve records and formats.
#include <string>
#include <string_view>

std::string AnsiToUnicode(std::string_view text);
std::string UnicodeToAnsi(std::string_view text);
std::string UnicodeToUtf8(std::string_view text);
std::string Utf8ToUnicode(std::string_view text);
std::u16string Utf8ToUtf16Text(std::string_view text);
std::string Utf16ToUtf8Text(std::u16string_view text);
// Code points; malformed bytes become U+FFFD.
std::u32string Utf8ToUtf32Text(std::string_view text);
// Cuts UTF-8 text to at most maxChars characters.
std::string CutToChars(std::string_view text, std::size_t maxChars);
