#pragma once
// Engine language names -> Tesseract recognition data.
#include <string>
#include <vector>

namespace fre {

struct LanguageData {
    const char* engineName;  // "English", "ChinesePRC+English", ...
    const char* data;        // Tesseract data joined by "+" ("" when nothing serves)
    const char* tag;         // BCP 47 language tag of the text ("und" when unknown)
};

// Every engine name the engine knows, in no particular order.
const std::vector<LanguageData>& LanguageDataTable();
// The row of an engine name (exact match), or null.
const LanguageData* FindLanguageData(const std::string& engineName);

// "chi_sim" -> "tesseract-ocr-chi-sim", "script/Latin" -> "tesseract-ocr-script-latn".
std::string DebianPackageForData(const std::string& data);

// The Tesseract language text for engine names joined by "," (empty items
// skipped, duplicates of data dropped, order kept): "eng+chi_sim". On failure
// returns false and puts the reason, naming what is missing, into error.
// dataFolder is the tessdata folder, ending in "/".
bool ResolveLanguages(const std::string& names, const std::string& dataFolder, std::string* tesseractLanguages,
                      std::string* languageTag, std::string* error);

// True when any of the Tesseract languages ("eng+chi_sim") is written in
// Chinese characters, Japanese kana or Hangul.
bool HasIdeographicScript(const std::string& tesseractLanguages);

// The tessdata folder: $TESSDATA_PREFIX when set, else Debian's.
std::string DefaultDataFolder();

}  // namespace fre
