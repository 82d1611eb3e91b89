#pragma once
// Translation of the program's own message texts through the loaded table.
#include <initializer_list>
#include <string>

// The current table's text for key; the key itself when no table is loaded,
// the key is missing or its text is empty.
std::string TranslateText(const std::string& key);
// Puts each number into the next "%d" of a translated text (appended when
// there is none): a translated text is no format.
std::string FillNumbers(std::string text, std::initializer_list<long long> numbers);
