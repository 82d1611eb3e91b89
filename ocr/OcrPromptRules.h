#pragma once
// The options dialog's rules that need no window: export-type keys, the
// PDF quality entries, the paper table and the favourites' order.
#include <string>
#include <vector>

// The item name of an export type in "Combo_OCR" ("" for other codes), and
// back (-1 for another name).
const char* ExportTypeKey(int exportType);
int ExportTypeOfKey(const std::string& key);

// Quality list entries: 0 = 50, 1 = 70, 2 = 100, 3 = typed.
inline constexpr int kDefaultPdfQuality = 70;
// The entry that shows quality; a value outside 0..100 shows entry 1.
int PdfQualityEntry(int quality);
// A typed quality: the leading decimal number when it lies in 1..100, else 70.
int TypedPdfQuality(const std::string& text);
// The quality an entry stands for (typed: the edit box's text).
int PdfQualityOfEntry(int entry, const std::string& typed);

// Paper of a "Combo_Papertype" entry in twips, portrait; 0 x 0 (the source
// page size) past the six sizes.
struct PaperTwips {
    int width = 0;
    int height = 0;
};
PaperTwips PaperSizeOfEntry(int entry);

// The favourites after a confirmed choice. mode 1..5: favourite `mode`
// moves to the front. mode 6 (the tree): the chosen text goes to the front,
// once; a new text pushes the fifth out.
std::vector<std::string> FavoritesAfterChoice(const std::vector<std::string>& favorites, int mode,
                                              const std::string& chosen);
// The job's language names of a favourite's text: the pieces before the
// last "; ", then the rest when it is not empty.
std::vector<std::string> SplitChosenLanguageText(const std::string& text);
