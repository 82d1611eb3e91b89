#pragma once
// Translation of the program's own message texts through the loaded table.
#include <string>

// The current table's text for key; the key itself when no table is loaded,
// the key is missing or its text is empty.
std::string TranslateText(const std::string& key);
