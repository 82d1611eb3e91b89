#pragma once
// UTF-8 <-> UTF-16 conversion for the records and formats that carry UTF-16.
// Malformed input becomes U+FFFD; nothing throws.
#include <string>
#include <string_view>

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Length of a zero-terminated UTF-16 array of at most capacity units
// (capacity when it holds no terminator).
std::size_t Utf16Length(const char16_t* text, std::size_t capacity);
