#pragma once
// Text of the tray balloon record: UTF-8 cut to the record's fields.
#include <cstddef>
#include <string>

// Copies text into a field of size bytes (with its terminating zero),
// cutting at the last whole UTF-8 character that fits.
void CopyCutUtf8(char* field, std::size_t size, const std::string& text);
// The longest prefix of text of at most maxBytes bytes that ends on a
// character boundary.
std::string CutUtf8(const std::string& text, std::size_t maxBytes);
