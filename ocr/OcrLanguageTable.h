#pragma once
// The 185 recognition languages: engine name (column 0), English (1),
// Simplified Chinese (2) and Traditional Chinese (3) display names, in the
// three row orders of the user-interface languages.
#include <array>
#include <string>
#include <vector>

inline constexpr int kOcrLanguageCount = 185;

struct OcrLanguageTable {
    std::array<std::array<std::string, 4>, kOcrLanguageCount> rows;
};

extern const OcrLanguageTable g_ocrLanguagesZho;     // UI language "zho"
extern const OcrLanguageTable g_ocrLanguagesZhoNan;  // "zho_nan"
extern const OcrLanguageTable g_ocrLanguagesOther;   // every other code
// Working copy for the language tree and the recognition run; empty until
// LoadOcrLanguageTable fills it.
extern OcrLanguageTable g_ocrLanguageTable;
// Natural-language rows under each pinyin initial A..Z in the Chinese tables.
extern const std::array<int, 26> g_ocrPinyinGroupSizes;

// The table and display column of a user-interface language code.
const OcrLanguageTable& OcrLanguageTableFor(const std::string& uiLanguageCode);
int OcrLanguageDisplayColumn(const std::string& uiLanguageCode);

// The same for the current user-interface language (g_strLanguage).
int OcrLanguageDisplayColumn();
void LoadOcrLanguageTable();

// "40; 24" -> "English; Chinese Simplified", and back.
std::string IndexListToLanguageText(const std::string& indexList);
std::string LanguageTextToIndexList(const std::string& languageText);
// Cut at every "; ": the inner pieces, then the last piece (the whole text
// when it holds no separator; "" after a final separator).
std::vector<std::string> SplitLanguageList(const std::string& text);
