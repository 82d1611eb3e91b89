#pragma once
// The installed font families with the scripts each covers, collected once
// at start-up through fontconfig.
#include <string>
#include <vector>

inline constexpr int RASTER_FONTTYPE = 1;
inline constexpr int DEVICE_FONTTYPE = 2;
inline constexpr int TRUETYPE_FONTTYPE = 4;

class CWizFontsEnumerator {
public:
    struct FontEntry {
        std::string faceName;
        std::vector<std::string> scripts;
        int fontType = 0;
    };

    CWizFontsEnumerator() = default;
    virtual ~CWizFontsEnumerator() = default;

    // The device context of the design is not needed here; any value is accepted.
    void EnumerateFonts(void* dc = nullptr);
    void Enumerate(void* dc, bool warn);
    void DoEnumerate(void* dc);
    // One report of a face in one script; returns 1 (continue).
    int OnEnumFont(const std::string& faceName, const std::string& script, int fontType);

    int FindFont(const std::string& faceName) const;
    int GetFontCount() const { return static_cast<int>(m_entries.size()); }
    const FontEntry& GetFont(int index) const { return m_entries.at(static_cast<std::size_t>(index)); }
    void SortFontNames();
    const std::vector<std::string>& FontNames() const { return m_names; }

private:
    std::vector<std::string> m_names;
    std::vector<FontEntry> m_entries;
};

extern CWizFontsEnumerator g_fontsEnumerator;

// Script names of a fontconfig language set, in the order reported.
std::vector<std::string> ScriptsForLanguages(const std::vector<std::string>& languages);
