/*
 * Turns list entries and typed text of the options dialog into job values and back, and works out
 * the new order of the favourites. The functions keep no state and touch no window: the dialog
 * passes in selections and texts and stores the results itself. Unusable input gives a fallback
 * value instead of an error.
 */
#include "ocr/OcrPromptRules.h"

#include "ocr/MainTask.h"
#include "ocr/OcrLanguageTable.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct TypeKey {
    int type;
    const char* key;
};
constexpr TypeKey kTypeKeys[] = {
    {OCR_EXPORT_PDF, "pdf"},         {OCR_EXPORT_XLS, "xls"},         {OCR_EXPORT_XLSX, "xlsx"},
    {OCR_EXPORT_DOC, "doc"},         {OCR_EXPORT_DOCX, "docx"},       {OCR_EXPORT_TXT, "txt"},
    {OCR_EXPORT_PDFA_1A, "pdfa_1a"}, {OCR_EXPORT_PDFA_1B, "pdfa_1b"},
};

// Indexed by list entry, so the order must follow the paper list. A twip is 1/1440 inch: 11909 /
// 1440 is about 8.27 inches, the width of A4.
constexpr PaperTwips kPapers[] = {
    {16838, 23811},  // A3
    {11909, 16834},  // A4
    {8391, 11909},   // A5
    {20018, 28354},  // B3
    {14177, 20018},  // B4
    {10009, 14177},  // B5
};

}  // namespace

const char* ExportTypeKey(int exportType) {
    for (const TypeKey& k : kTypeKeys)
        if (k.type == exportType) return k.key;
    return "";
}

int ExportTypeOfKey(const std::string& key) {
    for (const TypeKey& k : kTypeKeys)
        if (key == k.key) return k.type;
    return -1;
}

// The presets are tested before the range, so 70 gives entry 1 while 85 gives entry 3, the typed
// one.
int PdfQualityEntry(int quality) {
    if (quality == 50) return 0;
    if (quality == 70) return 1;
    if (quality == 100) return 2;
    if (quality >= 0 && quality <= 100) return 3;
    return 1;
}

// strtol stops at the first non-digit and yields 0 without a number: "85%" gives 85, while "",
// "abc" and "150" give 70.
int TypedPdfQuality(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= 1 && value <= 100 ? static_cast<int>(value) : kDefaultPdfQuality;
}

int PdfQualityOfEntry(int entry, const std::string& typed) {
    switch (entry) {
        case 0:
            return 50;
        case 1:
            return 70;
        case 2:
            return 100;
        case 3:
            return TypedPdfQuality(typed);
        default:
            return kDefaultPdfQuality;
    }
}

PaperTwips PaperSizeOfEntry(int entry) {
    if (entry < 0 || entry >= static_cast<int>(std::size(kPapers))) return {};
    return kPapers[entry];
}

// With favourites A, B, C, mode 3 gives C, A, B and ignores chosen; a mode past the end changes
// nothing. For the tree, a sixth entry is cut off only when chosen is new. Texts are compared
// whole, so the same languages in another order count as new.
std::vector<std::string> FavoritesAfterChoice(const std::vector<std::string>& favorites, int mode,
                                              const std::string& chosen) {
    std::vector<std::string> result;
    if (mode >= 1 && mode <= 5) {
        const std::size_t k = static_cast<std::size_t>(mode - 1);
        if (k >= favorites.size()) return favorites;
        result.push_back(favorites[k]);
        for (std::size_t i = 0; i < favorites.size(); ++i)
            if (i != k) result.push_back(favorites[i]);
        return result;
    }
    const bool known = std::find(favorites.begin(), favorites.end(), chosen) != favorites.end();
    result.push_back(chosen);
    for (const std::string& favorite : favorites)
        if (favorite != chosen) result.push_back(favorite);
    if (!known && result.size() > 5) result.resize(5);
    return result;
}

std::vector<std::string> SplitChosenLanguageText(const std::string& text) {
    std::vector<std::string> names = SplitLanguageList(text);
    // The split yields at least one piece, so back() is valid: "English; " loses its empty end,
    // and an empty text gives an empty list.
    if (names.back().empty()) names.pop_back();
    return names;
}
