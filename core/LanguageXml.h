#pragma once
// Translation tables: "skin/Language/translate_<code>.xml" in the program
// folder, a root element with the display name in "name" and one child per
// text with "keyText" (the Chinese key) and "dstText" (the shown text).
#include <string>
#include <unordered_map>
#include <vector>

// Key text -> displayed text. The window library translates control texts
// through it; the first of duplicate keys wins.
using TranslateMap = std::unordered_map<std::string, std::string>;

class CLanguageXml {
public:
    static CLanguageXml* GetInstance();

    // 1 when the root element was read (name = its "name", "" when missing).
    int GetLanguageName(const std::string& path, std::string& name);
    // 1 when the table has a root with at least one child. text is set only
    // when an element with keyText == key carries attribute; elements are
    // walked in document order and the first that has both wins.
    int GetTextByKey(const std::string& path, std::string& text, const std::string& key, const std::string& attribute);
    // A new map (owned by the caller), empty when the table cannot be read.
    TranslateMap* LoadTranslateMap(const std::string& path);

    // The parser behind the three operations, for a table already in memory.
    static TranslateMap ParseTranslateTable(const char* data, std::size_t size);

private:
    CLanguageXml() = default;
};

// Chosen language code; "eng" when no stored choice matches a table.
extern std::string g_strLanguage;
// Codes of the tables found, in the order the folder lists them, and their
// display names at the same positions ("" for a table without a readable name).
extern std::vector<std::string> g_vecLanguageCodes;
extern std::vector<std::string> g_vecLanguageNames;

// Fills the globals above from pattern (program folder +
// "skin/Language/translate_*.xml") and [LanguageType] LanguageTypeSelect.
// 1 when the search found files, 0 otherwise.
int SelectLanguage(const std::string& pattern);

// The skin folder of a language, relative to the program folder:
// "skin/Language_RUS/", "skin/Language_JPN/", "skin/Language_ZHO/" or
// "skin/Language_Other/".
std::string GetLanguageSkinFolder(const std::string& code);

// Text is UTF-8 throughout: WideToNarrow is the identity, NarrowToWide
// returns "" for text that is not valid UTF-8.
std::string WideToNarrow(const std::string& text);
std::string NarrowToWide(const std::string& utf8);
bool IsValidUtf8(const std::string& text);
