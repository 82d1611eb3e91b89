/*
 * Reads translation tables from XML, picks the interface language from the tables present and the
 * stored setting, and holds the UTF-8 check used on table text. The readers load a table through
 * one helper, and the two map builders share FillMap, so files and memory follow the same rules.
 * SelectLanguage publishes its result in the three globals; it appends to the lists and keeps a
 * non-empty g_strLanguage when nothing matches, so a fresh selection needs them cleared first.
 */
#include "core/LanguageXml.h"

#include "core/ConctrlIni.h"
#include "platform/win/WinFiles.h"

#include <tinyxml2.h>

std::string g_strLanguage;
std::vector<std::string> g_vecLanguageCodes;
std::vector<std::string> g_vecLanguageNames;

namespace {

bool LoadTable(tinyxml2::XMLDocument& doc, const std::string& path) {
    std::string narrow = WideToNarrow(path);
    if (narrow.empty()) return false;
    return doc.LoadFile(narrow.c_str()) == tinyxml2::XML_SUCCESS;
}

// A missing attribute and one with invalid UTF-8 both come back as "", so callers cannot tell them
// apart.
std::string Attribute(const tinyxml2::XMLElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v ? NarrowToWide(v) : std::string();
}

// Walks the direct children of the root whatever their element names; attributes on the root
// itself and deeper levels are not looked at.
void FillMap(const tinyxml2::XMLDocument& doc, TranslateMap& map) {
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) return;
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* key = e->Attribute("keyText");
        const char* dst = e->Attribute("dstText");
        if (!key || !dst) continue;
        // A key with invalid UTF-8 turns into "", so such an element is stored under the empty key
        // rather than skipped.
        map.emplace(NarrowToWide(key), NarrowToWide(dst));  // emplace keeps the first pair
    }
}

}  // namespace

CLanguageXml* CLanguageXml::GetInstance() {
    static CLanguageXml instance;
    return &instance;
}

int CLanguageXml::GetLanguageName(const std::string& path, std::string& name) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!LoadTable(doc, path)) return 0;
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    if (!root) return 0;
    // Assigned even when the attribute is missing, so a result of 1 may come with an empty name;
    // on 0 the caller's string keeps its old value.
    name = Attribute(root, "name");
    return 1;
}

int CLanguageXml::GetTextByKey(const std::string& path, std::string& text, const std::string& key,
                               const std::string& attribute) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!LoadTable(doc, path)) return 0;
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root || !root->FirstChildElement()) return 0;
    const std::string attr = WideToNarrow(attribute);
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* k = e->Attribute("keyText");
        // An element whose key matches but lacks the attribute does not end the search; a later
        // one with the same key may still supply the text.
        if (!k || NarrowToWide(k) != key) continue;
        if (const char* v = e->Attribute(attr.c_str())) {
            text = NarrowToWide(v);
            break;
        }
    }
    // Also reached when no element matched, so a caller that must know presets text and checks
    // whether it changed.
    return 1;
}

TranslateMap* CLanguageXml::LoadTranslateMap(const std::string& path) {
    auto* map = new TranslateMap();
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (LoadTable(doc, path)) FillMap(doc, *map);
    return map;
}

TranslateMap CLanguageXml::ParseTranslateTable(const char* data, std::size_t size) {
    TranslateMap map;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // A table that fails to parse adds nothing, not even the elements ahead of the error.
    if (doc.Parse(data, size) == tinyxml2::XML_SUCCESS) FillMap(doc, map);
    return map;
}

int SelectLanguage(const std::string& pattern) {
    WIN32_FIND_DATA found;
    HANDLE find = FindFirstFile(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) {
        if (g_strLanguage.empty()) g_strLanguage = "eng";
        return 0;
    }
    std::vector<std::string> names;
    // FindFirstFile has already delivered the first entry, hence the test at the end of the loop.
    do {
        if (!found.cFileName.empty() && found.cFileName[0] != '.') names.push_back(found.cFileName);
    } while (FindNextFile(find, &found));
    FindClose(find);

    const std::size_t slash = pattern.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    const std::string chosen = g_ConctrlIni.ReadIniString("LanguageType", "LanguageTypeSelect", "");
    // The display name is read first because it needs the file name, which is then overwritten by
    // the code.
    for (std::string& name : names) {
        std::string displayName;
        if (!CLanguageXml::GetInstance()->GetLanguageName(folder + name, displayName)) displayName.clear();
        // Pushed even when the table is unreadable, which keeps both lists at matching positions.
        g_vecLanguageNames.push_back(displayName);
        // "translate_zho_tw.xml" is cut at the first dot to "translate_zho_tw", then after the
        // first underscore to "zho_tw".
        std::string code = name.substr(0, name.find('.'));
        const std::size_t underscore = code.find('_');
        if (underscore != std::string::npos) code = code.substr(underscore + 1);
        name = code;
        // The comparison is exact, and the loop runs on after a match because the lists need the
        // remaining tables.
        if (chosen == code) g_strLanguage = code;
    }
    g_vecLanguageCodes.insert(g_vecLanguageCodes.end(), names.begin(), names.end());
    if (g_strLanguage.empty()) g_strLanguage = "eng";
    return 1;
}

std::string GetLanguageSkinFolder(const std::string& code) {
    if (code == "rus") return "skin/Language_RUS/";
    if (code == "jpn") return "skin/Language_JPN/";
    if (code == "zho") return "skin/Language_ZHO/";
    return "skin/Language_Other/";
}

std::string WideToNarrow(const std::string& text) { return text; }

std::string NarrowToWide(const std::string& utf8) { return IsValidUtf8(utf8) ? utf8 : std::string(); }

// Decodes each character to its code point while checking it. For example E4 B8 AD starts with 4,
// becomes 0x138 and then 0x4E2D, which is in range for three bytes.
bool IsValidUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else
            return false;
        // Must come before the loop below, which would otherwise read past the end of a sequence
        // cut short.
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}
