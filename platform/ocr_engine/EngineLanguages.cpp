/*
 * Turns the engine's language names into Tesseract language text by looking them up in a fixed
 * table and checking on disk that the recognition data is there. ResolveLanguages drives the work:
 * it splits the name list, finds the row of each name, splits the row's data again and gathers the
 * items without duplicates. The first name that cannot be served ends the call with an error text,
 * and for an absent file that text names the Debian package to install. The table is constant, so
 * row pointers handed out stay valid while the module is loaded.
 */
#include "platform/ocr_engine/EngineLanguages.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fre {
namespace {

// Script-wide models for rows without data of their own. The slash matters: ResolveLanguages
// appends the text to the data folder, so the file is looked for as script/Latin.traineddata in a
// subfolder.
constexpr const char* kLatin = "script/Latin";
constexpr const char* kCyrillic = "script/Cyrillic";

// The search takes the first row whose name matches exactly, so a second row with the same name
// could not be reached. Several names may share data, as German and GermanNewSpelling both use
// deu. Empty data marks a name that is known but cannot be recognised, which ResolveLanguages
// reports differently from an unknown name. The unit test expects 185 rows.
const std::vector<LanguageData> kTable = {
    // Programming languages, formulas and digits: Latin letters and symbols.
    {"Basic", "eng", "en"},
    {"C++", "eng", "en"},
    {"Cobol", "eng", "en"},
    {"Fortran", "eng", "en"},
    {"Java", "eng", "en"},
    {"Pascal", "eng", "en"},
    {"Chemistry", "eng", "und"},
    {"Digits", "eng", "und"},
    // Magnetic-ink fonts: no recognition data exists for them.
    {"CMC7", "", "und"},
    {"E13B", "", "und"},
    {"Abkhaz", kCyrillic, "ab"},
    {"Adyghe", kCyrillic, "ady"},
    {"Albanian", "sqi", "sq"},
    {"Altaic", kCyrillic, "alt"},
    {"Agul", kCyrillic, "agx"},
    {"AzeriLatin", "aze", "az"},
    {"Awar", kCyrillic, "av"},
    {"Aymara", kLatin, "ay"},
    {"Esperanto", "epo", "eo"},
    {"Irish", "gle", "ga"},
    {"Estonian", "est", "et"},
    {"EskimoLatin", kLatin, "iu"},
    {"Ossetic", kCyrillic, "os"},
    {"Bashkir", kCyrillic, "ba"},
    {"Basque", "eus", "eu"},
    {"Belarusian", "bel", "be"},
    {"Bulgarian", "bul", "bg"},
    {"Bemba", kLatin, "bem"},
    {"Icelandic", "isl", "is"},
    {"Polish", "pol", "pl"},
    {"Tswana", kLatin, "tn"},
    {"Buryat", kCyrillic, "bua"},
    {"Bugotu", kLatin, "bgt"},
    {"Breton", "bre", "br"},
    {"Blackfoot", kLatin, "bla"},
    {"Chamorro", kLatin, "ch"},
    {"KoreanHangul", "kor", "ko"},
    {"Chechen", kCyrillic, "ce"},
    {"Chukcha", kCyrillic, "ckt"},
    {"Chuvash", kCyrillic, "cv"},
    {"Dargwa", kCyrillic, "dar"},
    {"Tatar", "tat", "tt"},
    {"Tahitian", kLatin, "ty"},
    {"Danish", "dan", "da"},
    {"German", "deu", "de"},
    {"GermanNewSpelling", "deu", "de"},
    {"Dungan", kCyrillic, "dng"},
    {"Russian", "rus", "ru"},
    {"Even", kCyrillic, "eve"},
    {"Evenki", kCyrillic, "evn"},
    {"Faeroese", "fao", "fo"},
    {"French", "fra", "fr"},
    {"Fijian", kLatin, "fj"},
    {"Finnish", "fin", "fi"},
    {"Frisian", "fry", "fy"},
    {"Friulian", kLatin, "fur"},
    {"Quechua", "que", "qu"},
    {"Ganda", kLatin, "lg"},
    {"Kongo", kLatin, "kg"},
    {"RhaetoRomanic", kLatin, "rm"},
    {"Guarani", kLatin, "gn"},
    {"Interlingua", kLatin, "ia"},
    {"Khakas", kCyrillic, "kjh"},
    {"Hani", kLatin, "hni"},
    {"Kazakh", "kaz", "kk"},
    {"Korean", "kor", "ko"},
    {"Khanty", kCyrillic, "kca"},
    {"Hausa", kLatin, "ha"},
    {"DutchBelgian", "nld", "nl-BE"},
    {"Dutch", "nld", "nl"},
    {"Kikuyu", kLatin, "ki"},
    {"Kirgiz", "kir", "ky"},
    {"Romany", kLatin, "rom"},
    {"Gagauz", kLatin, "gag"},
    {"Galician", "glg", "gl"},
    {"Czech", "ces", "cs"},
    {"Tinpo", kLatin, "kac"},
    {"Kabardian", kCyrillic, "kbd"},
    {"Kalmyk", kCyrillic, "xal"},
    {"Karakalpak", kCyrillic, "kaa"},
    {"KarachayBalkar", kCyrillic, "krc"},
    {"Kasub", kLatin, "csb"},
    {"Catalan", "cat", "ca"},
    {"Kawa", kLatin, "wbm"},
    {"Koryak", kCyrillic, "kpy"},
    {"Kumyk", kCyrillic, "kum"},
    {"Xhosa", kLatin, "xh"},
    {"Corsican", "cos", "co"},
    {"Kpelle", kLatin, "kpe"},
    {"CrimeanTatar", kLatin, "crh"},
    {"Crow", kLatin, "cro"},
    {"Croatian", "hrv", "hr"},
    {"Kurdish", "kmr", "ku"},
    {"Latin", "lat", "la"},
    {"Lappish", kLatin, "se"},
    {"Latvian", "lav", "lv"},
    {"Lak", kCyrillic, "lbe"},
    {"Lezgin", kCyrillic, "lez"},
    {"Lithuanian", "lit", "lt"},
    {"Rundi", kLatin, "rn"},
    {"GermanLuxembourg", "deu", "de-LU"},
    {"Ruanda", kLatin, "rw"},
    {"Luba", kLatin, "lu"},
    {"Romanian", "ron", "ro"},
    {"RomanianMoldavia", "ron", "ro-MD"},
    {"Malagasy", kLatin, "mg"},
    {"Maltese", "mlt", "mt"},
    {"Malay", "msa", "ms"},
    {"Malinke", kLatin, "mlq"},
    {"Macedonian", "mkd", "mk"},
    {"Maya", kLatin, "myn"},
    {"Mansi", kCyrillic, "mns"},
    {"Maori", "mri", "mi"},
    {"Mari", kCyrillic, "chm"},
    {"Mongol", "mon", "mn"},
    {"Minankabaw", kLatin, "min"},
    {"Visayan", "ceb", "ceb"},
    {"Tun", kLatin, "und"},
    {"Miao", kLatin, "hmn"},
    {"Mordvin", kCyrillic, "myv"},
    {"Mohawk", kLatin, "moh"},
    {"Nahuatl", kLatin, "nah"},
    {"Afrikaans", "afr", "af"},
    {"Nyanja", kLatin, "ny"},
    {"Nivkh", kCyrillic, "niv"},
    {"Nenets", kCyrillic, "yrk"},
    {"Norwegian", "nor", "no"},
    {"NorwegianBokmal", "nor", "nb"},
    {"NorwegianNynorsk", "nor", "nn"},
    {"Nogay", kCyrillic, "nog"},
    {"Ojibway", kLatin, "oj"},
    {"Papiamento", kLatin, "pap"},
    {"PortugueseStandard", "por", "pt-PT"},
    {"PortugueseBrazilian", "por", "pt-BR"},
    {"Provencal", "oci", "oc"},
    {"Japanese", "jpn", "ja"},
    {"Swedish", "swe", "sv"},
    {"Samoan", kLatin, "sm"},
    {"Selkup", kCyrillic, "sel"},
    {"SerbianCyrillic", "srp", "sr-Cyrl"},
    {"SerbianLatin", "srp_latn", "sr-Latn"},
    {"Zapotec", kLatin, "zap"},
    {"Slovak", "slk", "sk"},
    {"Slovenian", "slv", "sl"},
    {"Swahili", "swa", "sw"},
    {"Swazi", kLatin, "ss"},
    {"Sioux", kLatin, "dak"},
    {"GaelicScottish", "gla", "gd"},
    {"Sunda", "sun", "su"},
    {"Sorbian", kLatin, "wen"},
    {"Somali", kLatin, "so"},
    {"Sotho", kLatin, "st"},
    {"Tabassaran", kCyrillic, "tab"},
    {"Tajik", "tgk", "tg"},
    {"Tagalog", "fil", "tl"},
    {"Tongan", "ton", "to"},
    {"Tuvin", kCyrillic, "tyv"},
    {"Turkish", "tur", "tr"},
    {"Turkmen", kCyrillic, "tk"},
    {"TurkmenLatin", kLatin, "tk"},
    {"PidginEnglish", kLatin, "tpi"},
    {"Welsh", "cym", "cy"},
    {"UighurCyrillic", kCyrillic, "ug-Cyrl"},
    {"UighurLatin", kLatin, "ug-Latn"},
    {"Wolof", kLatin, "wo"},
    {"Udmurt", kCyrillic, "udm"},
    {"Ukrainian", "ukr", "uk"},
    {"UzbekCyrillic", "uzb_cyrl", "uz-Cyrl"},
    {"UzbekLatin", "uzb", "uz-Latn"},
    {"Spanish", "spa", "es"},
    {"Occidental", kLatin, "ie"},
    {"Greek", "ell", "el"},
    {"Hawaiian", kLatin, "haw"},
    {"Hungarian", "hun", "hu"},
    {"Shona", kLatin, "sn"},
    {"Yakut", kCyrillic, "sah"},
    {"Ido", kLatin, "io"},
    {"Italian", "ita", "it"},
    {"Ingush", kCyrillic, "inh"},
    {"Indonesian", "ind", "id"},
    {"English", "eng", "en"},
    {"ChineseTaiwan", "chi_tra", "zh-TW"},
    {"ChinesePRC", "chi_sim", "zh-CN"},
    {"ChinesePRC+English", "chi_sim+eng", "zh-CN"},
    {"Zulu", kLatin, "zu"},
};

// Empty items before or between separators are kept, so ",a" gives "" and "a", and callers have to
// skip them. A separator at the very end adds no further item, and empty text gives no items at
// all.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, separator)) parts.push_back(item);
    return parts;
}

}  // namespace

const std::vector<LanguageData>& LanguageDataTable() { return kTable; }

// Compares by content, case included. The result points into the constant table, so the caller
// must not free it.
const LanguageData* FindLanguageData(const std::string& engineName) {
    for (const auto& row : kTable)
        if (engineName == row.engineName) return &row;
    return nullptr;
}

// Package names use lower case and hyphens where data names have capitals and underscores. Latin
// and Cyrillic need cases of their own because their packages carry four-letter codes; another
// script just loses its slash, so script/HanS becomes tesseract-ocr-script-hans.
std::string DebianPackageForData(const std::string& data) {
    std::string name = data;
    // With a start position of 0, rfind can match at the beginning only, which makes this a test
    // for the prefix.
    if (name.rfind("script/", 0) == 0) {
        std::string script = name.substr(7);
        if (script == "Latin") return "tesseract-ocr-script-latn";
        if (script == "Cyrillic") return "tesseract-ocr-script-cyrl";
        name = "script-" + script;
    }
    for (char& c : name) {
        if (c == '_') c = '-';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return "tesseract-ocr-" + name;
}

// Compares whole items between plus signs, so one matching language is enough: "eng+chi_sim_vert"
// is split, its second item is cut to chi_sim and the answer is true.
bool HasIdeographicScript(const std::string& tesseractLanguages) {
    static const char* const kIdeographic[] = {"chi_sim",     "chi_tra",         "jpn",          "kor", "script/HanS",
                                               "script/HanT", "script/Japanese", "script/Hangul"};
    // The item is taken by value because the loop body may shorten it.
    for (std::string item : Split(tesseractLanguages, '+')) {
        // The size test keeps the subtraction from wrapping below zero for short names such as
        // eng.
        if (item.size() > 5 && item.compare(item.size() - 5, 5, "_vert") == 0) item.resize(item.size() - 5);
        for (const char* name : kIdeographic)
            if (item == name) return true;
    }
    return false;
}

// An empty variable counts as unset. Callers append file names directly, so a missing final slash
// is added: "/data" becomes "/data/". The folder text is never empty here, which back() needs.
std::string DefaultDataFolder() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    std::string folder = prefix && *prefix ? prefix : "/usr/share/tesseract-ocr/5/tessdata/";
    if (folder.back() != '/') folder += '/';
    return folder;
}

// Writes tesseractLanguages and languageTag only on success, so after a failure they still hold
// their earlier values. languageTag may be null, the other two pointers may not. For
// "ChinesePRC+English,English" the first row gives chi_sim and eng, the second adds nothing new,
// and the result is "chi_sim+eng" with the tag zh-CN.
bool ResolveLanguages(const std::string& names, const std::string& dataFolder, std::string* tesseractLanguages,
                      std::string* languageTag, std::string* error) {
    std::vector<std::string> data;
    std::string tag;
    // Only commas separate engine names. A plus sign belongs to the name, so "ChinesePRC+English"
    // is looked up whole as one row.
    for (const std::string& name : Split(names, ',')) {
        if (name.empty()) continue;
        const LanguageData* row = FindLanguageData(name);
        if (!row) {
            *error = "Unknown recognition language \"" + name + "\"";
            return false;
        }
        // Without this check the split below would yield no items, and the name would be dropped
        // without a word whenever another language was chosen beside it.
        if (!*row->data) {
            *error = "No recognition data exists for \"" + name + "\" (no Tesseract data is packaged for it)";
            return false;
        }
        // The first name decides the tag of the whole text; later names add data but leave the tag
        // alone.
        if (tag.empty()) tag = row->tag;
        for (const std::string& item : Split(row->data, '+')) {
            // The overload with an error code does not throw. If the check itself fails, exists
            // returns false and the data is reported as missing.
            std::error_code ec;
            if (!std::filesystem::exists(dataFolder + item + ".traineddata", ec)) {
                *error = "Recognition data \"" + item + "\" for \"" + name + "\" is missing: install the package " +
                         DebianPackageForData(item);
                return false;
            }
            // A linear search keeps the items in the order in which they were first named, which a
            // sorted set would lose.
            bool seen = false;
            for (const auto& d : data) seen = seen || d == item;
            if (!seen) data.push_back(item);
        }
    }
    // Reached when names is empty or holds nothing but commas, since a name that passes the checks
    // above leaves at least one item in data.
    if (data.empty()) {
        *error = "No recognition language was chosen";
        return false;
    }
    std::string joined;
    // The plus sign goes before every item but the first, so none is left over at either end.
    for (const auto& d : data) joined += (joined.empty() ? "" : "+") + d;
    *tesseractLanguages = joined;
    if (languageTag) *languageTag = tag;
    return true;
}

}  // namespace fre
