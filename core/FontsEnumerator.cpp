/*
 * Collects the installed font families through fontconfig and groups the scripts each one covers.
 * EnumerateFonts leads through Enumerate to DoEnumerate, which turns each font's languages into
 * script names and reports them one at a time to OnEnumFont, where reports of one family are
 * merged into a single entry. SortFontNames then builds the separate name list, so it has to run
 * after an enumeration for FontNames to show its result.
 */
#include "core/FontsEnumerator.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

CWizFontsEnumerator g_fontsEnumerator;

namespace {

struct ScriptName {
    const char* lang;
    const char* script;
};
// The character-set names the font lists show, by a language that needs them.
const ScriptName kScripts[] = {
    {"en", "Western"},
    {"pl", "Central European"},
    {"ru", "Cyrillic"},
    {"el", "Greek"},
    {"tr", "Turkish"},
    {"he", "Hebrew"},
    {"ar", "Arabic"},
    {"lt", "Baltic"},
    {"vi", "Vietnamese"},
    {"th", "Thai"},
    {"ja", "Japanese"},
    {"ko", "Hangul"},
    {"zh-cn", "CHINESE_GB2312"},
    {"zh-tw", "CHINESE_BIG5"},
};

}  // namespace

std::vector<std::string> ScriptsForLanguages(const std::vector<std::string>& languages) {
    std::vector<std::string> out;
    // Walking the table rather than the input gives table order and no duplicates: {"ru", "en"}
    // yields Western, then Cyrillic.
    for (const ScriptName& s : kScripts) {
        if (std::find(languages.begin(), languages.end(), s.lang) != languages.end()) out.push_back(s.script);
    }
    return out;
}

void CWizFontsEnumerator::EnumerateFonts(void* dc) { Enumerate(dc, true); }

void CWizFontsEnumerator::Enumerate(void* dc, bool) { DoEnumerate(dc); }

void CWizFontsEnumerator::DoEnumerate(void*) {
    // Entries start afresh, so a second run does not add to the first; m_names keeps its old
    // content until SortFontNames runs.
    m_entries.clear();
    // An empty pattern matches all fonts, and the object set limits what is fetched for each to
    // the three properties read below.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_LANG, FC_SCALABLE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            // The string belongs to the pattern and lives until FcFontSetDestroy; OnEnumFont
            // receives it as a std::string copy. A font without a family name is skipped.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
            FcBool scalable = FcFalse;
            FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
            std::vector<std::string> langs;
            FcLangSet* ls = nullptr;
            if (FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &ls) == FcResultMatch && ls) {
                for (const ScriptName& s : kScripts) {
                    // FcLangEqual asks for an exact match; a language present for another
                    // territory only is not taken.
                    if (FcLangSetHasLang(ls, reinterpret_cast<const FcChar8*>(s.lang)) == FcLangEqual) {
                        langs.push_back(s.lang);
                    }
                }
            }
            std::vector<std::string> scripts = ScriptsForLanguages(langs);
            // One empty script still produces a report, so a font that covers none of the table's
            // languages is listed, with an empty script list.
            if (scripts.empty()) scripts.push_back("");
            const int type = scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
            for (const std::string& script : scripts) {
                OnEnumFont(reinterpret_cast<const char*>(family), script, type);
            }
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
}

int CWizFontsEnumerator::OnEnumFont(const std::string& faceName, const std::string& script, int fontType) {
    // Faces of one family share an entry, which keeps the font type of its first report.
    const int i = FindFont(faceName);
    if (i < 0) {
        FontEntry e;
        e.faceName = faceName;
        e.fontType = fontType;
        if (!script.empty()) e.scripts.push_back(script);
        m_entries.push_back(std::move(e));
    } else {
        m_entries[static_cast<std::size_t>(i)].scripts.push_back(script);
    }
    return 1;
}

int CWizFontsEnumerator::FindFont(const std::string& faceName) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].faceName == faceName) return static_cast<int>(i);
    }
    return -1;
}

// Only the names are sorted; m_entries keeps its order, so indexes from FindFont stay valid.
void CWizFontsEnumerator::SortFontNames() {
    m_names.clear();
    for (const FontEntry& e : m_entries) m_names.push_back(e.faceName);
    // UTF-8 byte order is code-point order; UTF-16 code-unit order differs only
    // beyond the basic plane, which font names do not reach in practice.
    std::sort(m_names.begin(), m_names.end());
}
