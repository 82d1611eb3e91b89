// The language section of the options dialog: favourites per user-interface
// language, the tree of every recognition language under letter headings,
// the one-letter search and the confirmed choice saved as first favourite.
#include "core/ConctrlIni.h"
#include "core/LanguageXml.h"
#include "core/PublicData.h"
#include "ocr/MainTask.h"
#include "ocr/OcrLanguageTable.h"
#include "ocr/OcrPromptRules.h"
#include "ocr/OcrPromptWindowBefore.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace {

constexpr int kLetters = 26;
// Index of the extra heading below Z, a white row without text; it is the last of the 27 slots in
// m_headings.
constexpr int kBlankRow = 26;
constexpr DWORD kHeadingColor = 0xFFD4D5D9;
constexpr DWORD kBlankColor = 0xFFFFFFFF;
constexpr DWORD kLanguageTextColor = 0xFF282E41;
constexpr DWORD kSearchTypingColor = 0xFF808080;
constexpr DWORD kSearchPlaceholderColor = 0xFFCACACA;

// In these languages most names do not begin with a Latin letter, so the tree takes their headings
// from the pinyin group sizes.
bool UsesPinyinGroups(const std::string& code) { return code == "zho" || code == "zho_nan"; }

// Gives 0..25, or -1 for an empty name or another first character: "cobol" gives 2. The cast to
// unsigned char is needed because toupper is undefined for negative values, which bytes of Chinese
// text can be.
int LetterOf(const std::string& name) {
    const int c = name.empty() ? 0 : std::toupper(static_cast<unsigned char>(name[0]));
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

// Stored keys count from 0 while the controls count from 1: FavoriteLanguage0 belongs to Lang1.
std::string FavoriteKey(int n) { return "FavoriteLanguage" + std::to_string(n); }

}  // namespace

// Each user-interface language has its own section because favourites are stored as row numbers,
// and these differ between tables: English is 40 for "eng" but 180 for "zho". An unlisted language
// code gives "", which makes loading skip the stored values and saving write none.
std::string COcrPromptWindowBefore::FavoriteSection() const {
    const bool known =
        std::find(g_vecLanguageCodes.begin(), g_vecLanguageCodes.end(), g_strLanguage) != g_vecLanguageCodes.end();
    return known ? "OcrLanguageSettings_" + g_strLanguage : std::string();
}

// Looks up the section's controls once and keeps the pointers. A control absent from the skin, or
// of another kind, leaves a null pointer, which is why the other methods test before use.
void COcrPromptWindowBefore::InitLanguageControls() {
    auto option = [this](const std::string& name) {
        CControlUI* c = Find(name.c_str());
        return c ? static_cast<COptionUI*>(c->GetInterface("Option")) : nullptr;
    };
    m_pLanguageShow = Find("LanguageShow");
    for (int k = 0; k < 5; ++k) {
        const std::string n = std::to_string(k + 1);
        m_favoriteRows[k] = Find(("HorLang" + n).c_str());
        m_favoriteTexts[k] = option("Lang" + n + "_");
        m_favoriteOptions[k] = option("Lang" + n);
    }
    m_pOtherText = option("LangOther_");
    m_pOther = option("LangOther");
    CControlUI* search = Find("edtSearch");
    m_pSearch = search ? static_cast<CEditUI*>(search->GetInterface("Edit")) : nullptr;
    CControlUI* tree = Find("language_list");
    m_pTree = tree ? static_cast<CTreeViewUI*>(tree->GetInterface("TreeView")) : nullptr;
    if (m_pTree) m_pTree->RemoveAll();
    // Cleared together with the tree so that no heading pointer outlives its node.
    m_headings.fill(nullptr);
}

// Fills up to five favourites, each from the stored setting or else from the default file. A slot
// with neither is skipped and later ones move up, so m_vecFavorites has no gaps. With nothing
// stored, "eng" tries all five defaults, whereas "jpn" gets two.
void COcrPromptWindowBefore::LoadFavoriteLanguages() {
    m_nDisplayColumn = OcrLanguageDisplayColumn();
    const std::string section = FavoriteSection();
    const std::string defaults = CPublicData::GetProgramDir() + "skin/Ocr_Const_Item.xml";
    const bool allDefaults = g_strLanguage == "zho" || g_strLanguage == "zho_nan" || g_strLanguage == "eng";
    m_vecFavorites.clear();
    for (int n = 0; n < 5; ++n) {
        const std::string stored =
            section.empty() ? std::string() : g_ConctrlIni.ReadIniString(section, FavoriteKey(n), "");
        if (!stored.empty()) {
            // SaveFavoriteLanguages ends each value with "!", which is cut off here: "40; 24!"
            // becomes "40; 24", shown in English as "English; Chinese Simplified". The mark also
            // keeps a saved empty list distinct from a missing value.
            m_vecFavorites.push_back(IndexListToLanguageText(stored.substr(0, stored.size() - 1)));
        } else if (n < 2 || allDefaults) {
            std::string list;
            CLanguageXml::GetInstance()->GetTextByKey(defaults, list, FavoriteKey(n), g_strLanguage + "Text");
            m_vecFavorites.push_back(IndexListToLanguageText(list));
        }
    }
    for (std::size_t k = 0; k < m_vecFavorites.size(); ++k) {
        if (m_favoriteRows[k]) m_favoriteRows[k]->SetVisible(true);
        if (m_favoriteTexts[k]) {
            m_favoriteTexts[k]->SetText(m_vecFavorites[k].c_str());
            m_favoriteTexts[k]->SetToolTip(m_vecFavorites[k].c_str());
        }
    }
    // Matches the initial m_nChosenMode of 1, so confirming without a click uses the first
    // favourite.
    m_strChosenText = m_favoriteTexts[0] ? std::string(m_favoriteTexts[0]->GetText()) : std::string();
}

// Builds one language row whose folder button, drawn with check images, serves as the tick box.
// That button gets no name here, which is how Notify recognises its changes. The item text is the
// display name, and CheckedLanguages reads it back as the chosen language.
CTreeNodeUI* COcrPromptWindowBefore::AddLanguageRow(CTreeNodeUI* heading, const std::string& name) {
    auto* row = new CTreeNodeUI;
    CCheckBoxUI* box = row->GetFolderButton();
    const std::string dir = CPublicData::GetProgramDir();
    box->SetAttribute("padding", "0,5,0,0");
    box->SetAttribute("normalimage",
                      ("file='" + dir + "/skin/check_normal.png' source='0,0,16,16' dest='0,0,14,14'").c_str());
    box->SetAttribute("selectedimage",
                      ("file='" + dir + "/skin/check_down.png' source='0,0,16,16' dest='0,0,14,14'").c_str());
    row->SetPadding(RECT{10, 2, 2, 0});
    row->SetItemTextColor(kLanguageTextColor);
    row->SetItemText(name.c_str());
    row->SetUserData(name.c_str());
    row->SetFixedHeight(20);
    heading->AddChildNode(row);
    return row;
}

void COcrPromptWindowBefore::BuildLanguageTree() {
    // Loaded before the test for the tree, because the recognition run uses the working copy too.
    LoadOcrLanguageTable();
    if (!m_pTree) return;
    for (int i = 0; i <= kBlankRow; ++i) {
        auto* heading = new CTreeNodeUI;
        std::string text;
        if (i < kLetters) text = std::string("    ") + static_cast<char>('A' + i);
        heading->SetPadding(RECT{0, 2, 2, 0});
        heading->SetBkImage("./skin/TelescopicMenu_BK.png");
        heading->SetItemText(text.c_str());
        heading->SetUserData(text.c_str());
        heading->SetFixedHeight(20);
        heading->SetBkColor(i < kLetters ? kHeadingColor : kBlankColor);
        m_pTree->Add(heading);
        m_headings[i] = heading;
    }
    const int column = m_nDisplayColumn;
    const auto& rows = g_ocrLanguageTable.rows;
    int first = 0;
    if (UsesPinyinGroups(g_strLanguage)) {
        // The special entries by their own first letter, then the pinyin groups.
        constexpr int kSpecial = 8;
        // These eight rows come before the pinyin groups and are filed by their displayed name:
        // "Pascal编程语言" goes under P. A name without a Latin first letter would be left out.
        for (int r = 0; r < kSpecial; ++r) {
            const int letter = LetterOf(rows[r][column]);
            if (letter >= 0) AddLanguageRow(m_headings[letter], rows[r][column]);
        }
        // r runs on across the letters, so each group begins where the previous one ended; a group
        // of 3 under A would cover rows 8 to 10 and B would start at 11. The test on r stops the
        // walk at the table's end should the sizes add up to more.
        int r = kSpecial;
        for (int letter = 0; letter < kLetters; ++letter)
            for (int n = 0; n < g_ocrPinyinGroupSizes[letter] && r < kOcrLanguageCount; ++n, ++r)
                AddLanguageRow(m_headings[letter], rows[r][column]);
        // Makes the loop below skip the Chinese tables, whose rows are already placed.
        first = kOcrLanguageCount;
    }
    for (int r = first; r < kOcrLanguageCount; ++r) {
        // The heading comes from the English name in column 1, while the row shows the display
        // column.
        const int letter = LetterOf(rows[r][1]);
        if (letter >= 0) AddLanguageRow(m_headings[letter], rows[r][column]);
    }
}

void COcrPromptWindowBefore::HideEmptyHeadings() {
    // Stops before the blank row, which has no children either but stays visible.
    for (int i = 0; i < kLetters; ++i)
        if (m_headings[i] && !m_headings[i]->IsHasChild()) m_headings[i]->SetVisible(false);
}

// Clears the ticks whether the tree is switched on or off, so choosing the tree always starts from
// an empty selection and choosing a favourite leaves no ticks behind.
void COcrPromptWindowBefore::SetLanguageTreeEnabled(bool enable) {
    if (m_pTree) {
        for (int i = 0; i < m_pTree->GetCount(); ++i) {
            auto* node = static_cast<CTreeNodeUI*>(m_pTree->GetItemAt(i)->GetInterface("TreeNode"));
            if (!node) continue;
            // The second argument suppresses the selection notice; otherwise clearing a box would
            // make Notify collect the languages again in the middle of the loop.
            node->GetFolderButton()->Selected(false, false);
            node->GetFolderButton()->SetEnabled(enable);
            node->SetEnabled(enable);
            node->GetItemButton()->SetEnabled(enable);
        }
        if (CScrollBarUI* bar = m_pTree->GetVerticalScrollBar()) bar->SetEnabled(enable);
        if (CScrollBarUI* bar = m_pTree->GetHorizontalScrollBar()) bar->SetEnabled(enable);
        if (enable) HideEmptyHeadings();
    }
    ShowControl("TransparentMask", !enable);
}

// Brings the heading of the searched letter to the top of the tree; when the letter equals the
// last one, nothing moves.
void COcrPromptWindowBefore::ScrollToLetter() {
    if (m_nSearchLetter == m_nLastSearchLetter) return;
    CTreeNodeUI* heading = m_headings[m_nSearchLetter];
    // A letter without languages has no heading to show: the tree stays.
    if (m_pTree && heading && heading->IsVisible()) {
        // Positions are read just below, so pending layout changes must be applied first.
        m_pm.UpdateLayout();
        const SIZE pos = m_pTree->GetScrollPos();
        // The heading's position already reflects the current scrolling, so its distance from the
        // tree's top is added to the offset: scrolled by 100, with the heading at 350 and the tree
        // at 150, the new offset is 300.
        m_pTree->SetScrollPos(SIZE{pos.cx, pos.cy + heading->GetPos().top - m_pTree->GetPos().top});
    }
    m_nLastSearchLetter = m_nSearchLetter;
}

// Also guards the start button: an empty text disables it, so unticking the last language blocks
// the confirmation.
void COcrPromptWindowBefore::ShowChosenLanguages(const std::string& text) {
    if (m_pLanguageShow) m_pLanguageShow->SetText(text.c_str());
    if (CControlUI* start = Find("OcrPromptCheckButton")) start->SetEnabled(!text.empty());
}

std::vector<std::string> COcrPromptWindowBefore::CheckedLanguages() const {
    std::vector<std::string> names;
    if (!m_pTree) return names;
    for (int i = 0; i < m_pTree->GetCount(); ++i) {
        auto* node = static_cast<CTreeNodeUI*>(m_pTree->GetItemAt(i)->GetInterface("TreeNode"));
        // Headings are tree nodes too, but they have no parent node, which keeps them out of the
        // result. The names come in tree order, not in the order of ticking.
        if (node && node->GetParentNode() && node->GetFolderButton()->IsSelected())
            names.push_back(node->GetItemText());
    }
    return names;
}

// Rebuilds the text from the ticks instead of editing it, joined with the "; " that
// SplitLanguageList cuts at.
void COcrPromptWindowBefore::CollectCheckedLanguages() {
    m_strChosenText.clear();
    for (const std::string& name : CheckedLanguages()) m_strChosenText += (m_strChosenText.empty() ? "" : "; ") + name;
}

void COcrPromptWindowBefore::SplitChosenLanguages(const std::string& text) {
    for (const std::string& name : SplitChosenLanguageText(text)) g_ocrJobSettings.vecLanguages.push_back(name);
}

// Puts the confirmed choice first, then writes the list as row numbers in slots 0 to 4. It relies
// on m_nChosenMode and m_strChosenText describing the same choice. Without a section the new order
// stays in memory.
void COcrPromptWindowBefore::SaveFavoriteLanguages() {
    m_vecFavorites = FavoritesAfterChoice(m_vecFavorites, m_nChosenMode, m_strChosenText);
    const std::string section = FavoriteSection();
    if (section.empty()) return;
    for (std::size_t p = 0; p < m_vecFavorites.size(); ++p)
        g_ConctrlIni.WriteIniString(section, FavoriteKey(static_cast<int>(p)),
                                    LanguageTextToIndexList(m_vecFavorites[p]) + "!");
}

// Returns true when the click belonged to a language choice, so that OnClick stops there.
// Favourite k sets mode k + 1, the tree sets mode 6, and SaveFavoriteLanguages later depends on
// that number.
bool COcrPromptWindowBefore::OnLanguageClick(const std::string& name) {
    for (int k = 0; k < 5; ++k) {
        const std::string n = std::to_string(k + 1);
        if (name != "Lang" + n && name != "Lang" + n + "_") continue;
        SetLanguageTreeEnabled(false);
        // A favourite consists of two option controls and either may have been clicked, so both
        // are selected to keep them in step.
        if (m_favoriteOptions[k]) m_favoriteOptions[k]->Selected(true);
        if (m_favoriteTexts[k]) m_favoriteTexts[k]->Selected(true);
        m_nChosenMode = k + 1;
        m_strChosenText = m_favoriteTexts[k] ? std::string(m_favoriteTexts[k]->GetText()) : std::string();
        ShowChosenLanguages(m_strChosenText);
        return true;
    }
    if (name != "LangOther" && name != "LangOther_") return false;
    SetLanguageTreeEnabled(true);
    if (m_pOther) m_pOther->Selected(true);
    if (m_pOtherText) m_pOtherText->Selected(true);
    if (m_pSearch) m_pSearch->SetEnabled(true);
    m_nChosenMode = 6;
    // Enabling the tree has just cleared the ticks, so the text becomes empty and the start button
    // stays disabled until a language is ticked.
    CollectCheckedLanguages();
    ShowChosenLanguages(m_strChosenText);
    return true;
}

// Switches the box between hint and input. On focus the hint is removed and the length limited to
// one character; on leaving an empty box the hint returns with a longer limit. A box that still
// holds a letter keeps it.
void COcrPromptWindowBefore::OnSearchEvent(TNotifyUI& msg) {
    if (!m_pSearch) return;
    const std::string text = m_pSearch->GetText();
    if (msg.sType == DUI_MSGTYPE_SETFOCUS) {
        if (text == m_strSearchPlaceholder) {
            m_pSearch->SetTextColor(kSearchTypingColor);
            m_pSearch->SetText("");
        }
        m_pSearch->SetMaxChar(1);
    } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS) {
        if (text.empty()) {
            m_pSearch->SetText(m_strSearchPlaceholder.c_str());
            m_pSearch->SetTextColor(kSearchPlaceholderColor);
            m_pSearch->SetMaxChar(8);
        }
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
        // The hint and an emptied box also count as text changes, but neither is a search.
        if (text.empty() || text == m_strSearchPlaceholder) return;
        static const std::regex letter("[a-zA-Z]");
        if (std::regex_match(text, letter)) {
            const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
            m_pSearch->SetText(std::string(1, upper).c_str());
            // Gives the heading's index, so "d" is shown as "D" and leads to heading 3.
            m_nSearchLetter = upper - 'A';
            ScrollToLetter();
        } else {
            m_pSearch->SetText("");
        }
    }
}
