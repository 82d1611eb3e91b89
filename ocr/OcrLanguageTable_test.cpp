/*
 * Checks the recognition-language tables and the conversions built on them: row order, agreement
 * of rows between tables, display columns, the working copy, and the translation between index
 * lists and names. Row numbers are pinned because a list such as "40; 24" is read against the
 * table of the current user-interface language. Tests that depend on that language set the global
 * g_strLanguage through UiLanguage, which restores it afterwards so that one test's choice does
 * not reach the next.
 */
#include "ocr/OcrLanguageTable.h"

#include "core/LanguageXml.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Scope guard for g_strLanguage: the initialiser saves the old code before the body overwrites it,
// and the destructor puts it back, also when a fatal assertion leaves the test early.
class UiLanguage {
public:
    explicit UiLanguage(const std::string& code) : m_saved(g_strLanguage) { g_strLanguage = code; }
    ~UiLanguage() { g_strLanguage = m_saved; }

private:
    std::string m_saved;
};

// Exact match on the engine name; -1 for an unknown one, so callers rule that out before indexing
// with the result.
int RowOf(const OcrLanguageTable& table, const std::string& engine) {
    for (int i = 0; i < kOcrLanguageCount; ++i)
        if (table.rows[i][0] == engine) return i;
    return -1;
}

// Pins rows at the boundaries: the first and last, rows 7 and 8 where the pinyin groups begin, and
// the Norwegian pair, whose order differs between the two Chinese tables.
TEST(OcrLanguageTable, RowOrders) {
    struct Case {
        const OcrLanguageTable* table;
        int row;
        const char* engine;
    } cases[] = {
        {&g_ocrLanguagesZho, 0, "Basic"},
        {&g_ocrLanguagesZho, 7, "Pascal"},
        {&g_ocrLanguagesZho, 8, "Abkhaz"},
        {&g_ocrLanguagesZho, 20, "Ossetic"},
        {&g_ocrLanguagesZho, 21, "Bashkir"},
        {&g_ocrLanguagesZho, 126, "NorwegianBokmal"},
        {&g_ocrLanguagesZho, 127, "NorwegianNynorsk"},
        {&g_ocrLanguagesZho, 180, "English"},
        {&g_ocrLanguagesZho, 182, "ChinesePRC"},
        {&g_ocrLanguagesZho, 184, "Zulu"},
        {&g_ocrLanguagesZhoNan, 126, "NorwegianNynorsk"},
        {&g_ocrLanguagesZhoNan, 127, "NorwegianBokmal"},
        {&g_ocrLanguagesZhoNan, 180, "English"},
        {&g_ocrLanguagesOther, 0, "Abkhaz"},
        {&g_ocrLanguagesOther, 24, "ChinesePRC"},
        {&g_ocrLanguagesOther, 40, "English"},
        {&g_ocrLanguagesOther, 119, "NorwegianBokmal"},
        {&g_ocrLanguagesOther, 120, "NorwegianNynorsk"},
        {&g_ocrLanguagesOther, 121, "Norwegian"},
        {&g_ocrLanguagesOther, 122, "Digits"},
        {&g_ocrLanguagesOther, 184, "Zulu"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.table->rows[c.row][0], c.engine) << c.row;
    // The other table is ordered by the English names, code unit by code unit.
    for (int i = 1; i < kOcrLanguageCount; ++i)
        EXPECT_LT(g_ocrLanguagesOther.rows[i - 1][1], g_ocrLanguagesOther.rows[i][1]) << i;
    // Apart from the Norwegian pair, the two Chinese tables agree.
    for (int i = 0; i < kOcrLanguageCount; ++i)
        if (i != 126 && i != 127) {
            EXPECT_EQ(g_ocrLanguagesZho.rows[i], g_ocrLanguagesZhoNan.rows[i]) << i;
        }
}

TEST(OcrLanguageTable, SameRowsEverywhereAndDistinctNames) {
    int groups = 0;
    for (int n : g_ocrPinyinGroupSizes) groups += n;
    // The 8 rows ahead of the pinyin groups belong to no group, so the sizes must add up to 185 -
    // 8 = 177. The language tree walks the rows by these counts, and a smaller sum would leave the
    // last rows out.
    EXPECT_EQ(groups + 8, kOcrLanguageCount);
    for (const OcrLanguageTable* table : {&g_ocrLanguagesZho, &g_ocrLanguagesZhoNan, &g_ocrLanguagesOther}) {
        for (int column = 0; column < 4; ++column) {
            std::set<std::string> names;
            for (const auto& row : table->rows) {
                EXPECT_FALSE(row[column].empty());
                // "; " separates the names of a language list, so a name holding it would be cut
                // in two.
                EXPECT_EQ(row[column].find("; "), std::string::npos);
                names.insert(row[column]);
            }
            // A set drops duplicates, so 185 entries mean that a name leads back to one row.
            EXPECT_EQ(names.size(), static_cast<std::size_t>(kOcrLanguageCount)) << column;
        }
        for (const auto& row : table->rows) {
            // Outside the Chinese languages the tree files a row by the first letter of its
            // English name; without a letter there the row would get no heading.
            EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(row[1][0]))) << row[1];
            int other = RowOf(g_ocrLanguagesOther, row[0]);
            ASSERT_GE(other, 0) << row[0];
            EXPECT_EQ(g_ocrLanguagesOther.rows[other], row);
        }
    }
    // The English name "NorwegianNynorsk" belongs to the engine "Norwegian", while the engine
    // "NorwegianNynorsk" shows as "Norwegian (Nynorsk)", so lookups must not mix columns 0 and 1.
    struct Names {
        const char *engine, *english, *zhs, *zht;
    } names[] = {
        {"ChinesePRC", "Chinese Simplified", "中文简体", "中文簡體"},
        {"Norwegian", "NorwegianNynorsk", "挪威语", "挪威語"},
        {"NorwegianNynorsk", "Norwegian (Nynorsk)", "挪威语（新挪威）", "挪威語（新挪威）"},
        {"C++", "C/C++ programming language", "C/C++编程语言", "C/C ++編程語言"},
        {"Digits", "Numbers", "数字", "數字"},
        {"Cobol", "Cobol programming language", "cobol", "cobol"},
        {"English", "English", "英语", "英語"},
    };
    for (const auto& n : names) {
        const auto& row = g_ocrLanguagesOther.rows[RowOf(g_ocrLanguagesOther, n.engine)];
        EXPECT_EQ(row[1], n.english);
        EXPECT_EQ(row[2], n.zhs);
        EXPECT_EQ(row[3], n.zht);
    }
}

TEST(OcrLanguageTable, DisplayColumnAndWorkingCopy) {
    struct Case {
        const char* code;
        int column;
        const OcrLanguageTable* table;
    } cases[] = {{"zho", 2, &g_ocrLanguagesZho},
                 {"zho_nan", 3, &g_ocrLanguagesZhoNan},
                 {"eng", 1, &g_ocrLanguagesOther},
                 {"jpn", 1, &g_ocrLanguagesOther},
                 {"ZHO", 1, &g_ocrLanguagesOther}};
    for (const auto& c : cases) {
        EXPECT_EQ(OcrLanguageDisplayColumn(c.code), c.column) << c.code;
        EXPECT_EQ(&OcrLanguageTableFor(c.code), c.table) << c.code;
    }
    // The working copy is filled once per process, from the table of the
    // language then in use (another test of this process may have been first).
    UiLanguage ui("zho");
    LoadOcrLanguageTable();
    const auto first = g_ocrLanguageTable.rows;
    EXPECT_TRUE(first == g_ocrLanguagesZho.rows || first == g_ocrLanguagesZhoNan.rows ||
                first == g_ocrLanguagesOther.rows);
    // Switches to a language with a different table, so that a second fill would show up as
    // changed rows.
    g_strLanguage = first == g_ocrLanguagesOther.rows ? "zho" : "eng";
    LoadOcrLanguageTable();
    EXPECT_EQ(g_ocrLanguageTable.rows, first);
}

// From indexes to names, -1 and 999 are skipped and "x" reads as row 0, Abkhaz. From names to
// indexes, an unknown inner name becomes -1 while an unknown last one adds nothing, so "English;
// Martian" gives "40; " with its separator kept.
TEST(OcrLanguageTable, Conversions) {
    struct Case {
        const char* ui;
        bool toText;
        std::string input, expected;
    } cases[] = {
        {"eng", true, "40; 24", "English; Chinese Simplified"},
        {"eng", true, "-1; 40", "English"},
        {"eng", true, "40; 999; 24", "English; Chinese Simplified"},
        {"eng", true, "40; ", "English; "},
        {"eng", true, "", ""},
        {"eng", true, "122", "Numbers"},
        {"eng", true, "x; 40", "Abkhaz; English"},
        {"zho", true, "7", "Pascal编程语言"},
        {"jpn", true, "40", "English"},
        {"eng", false, "English; Chinese Simplified", "40; 24"},
        {"zho", false, "英语; 中文简体", "180; 182"},
        {"eng", false, "Numbers; Martian; English", "122; -1; 40"},
        {"eng", false, "English; Martian", "40; "},
        {"eng", false, "NorwegianNynorsk", "121"},
        {"eng", false, "Norwegian (Nynorsk)", "120"},
        {"eng", false, "english", ""},
        {"zho_nan", false, "挪威語（新挪威）", "126"},
        {"zho", false, "挪威语（新挪威）", "127"},
    };
    for (const auto& c : cases) {
        UiLanguage ui(c.ui);
        EXPECT_EQ(c.toText ? IndexListToLanguageText(c.input) : LanguageTextToIndexList(c.input), c.expected)
            << c.ui << " " << c.input;
    }
}

}  // namespace
