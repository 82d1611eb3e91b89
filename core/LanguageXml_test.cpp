/*
 * Tests the choice of language against real folders of small tables, then the table readers and
 * the UTF-8 check. The fixture builds a program folder from Table and Choose and clears the
 * language globals, since SelectLanguage takes its input from disk and settings and leaves its
 * result in those globals. The remaining tests write a single table each time and read it through
 * the shared CLanguageXml instance.
 */
#include "core/LanguageXml.h"

#include "core/ConctrlIni.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using yp::testing::MakeTempDir;
using yp::testing::WriteFile;
namespace fs = std::filesystem;

// A program folder with tables and a settings file with the given choice.
class SelectLanguageTest : public ::testing::Test {
protected:
    // Run by the framework before each test and called again by hand for each case of the first
    // one, so it must reset everything SelectLanguage depends on, including the folder.
    void SetUp() override {
        g_strLanguage.clear();
        g_vecLanguageCodes.clear();
        g_vecLanguageNames.clear();
        dir = MakeTempDir("lang");
        fs::create_directories(dir / "skin/Language");
    }
    // Has to run before SelectLanguage, which reads the choice through g_ConctrlIni. A failed
    // assertion here leaves just this helper; the test itself goes on.
    void Choose(const std::string& code) {
        WriteFile(dir / "config.ini", "[LanguageType]\nLanguageTypeSelect=" + code + "\n");
        ASSERT_EQ(g_ConctrlIni.EnsureIniFile(dir.string() + "/", dir.string() + "/", "config.ini"), 0);
    }
    void Table(const std::string& file, const std::string& name) {
        WriteFile(dir / "skin/Language" / file,
                  "<Language name=\"" + name + "\"><t keyText=\"确定\" dstText=\"OK\"/></Language>");
    }
    std::string Pattern() const { return (dir / "skin/Language/translate_*.xml").string(); }
    fs::path dir;
};

TEST_F(SelectLanguageTest, StoredChoiceIsTakenOnlyWhenItMatchesACodeExactly) {
    struct Case {
        std::string stored;
        std::string language;
        std::string skin;
    };
    // One exact match, one that differs in case, one empty choice and one code without a table;
    // the last three fall back to "eng".
    for (const Case& c : {Case{"zho", "zho", "skin/Language_ZHO/"}, Case{"ZHO", "eng", "skin/Language_Other/"},
                          Case{"", "eng", "skin/Language_Other/"}, Case{"rus", "eng", "skin/Language_Other/"}}) {
        // Without this reset the "zho" of the first case would stay in g_strLanguage, the fallback
        // would not apply in the second, and the lists would grow to four entries.
        SetUp();
        Table("translate_eng.xml", "English");
        Table("translate_zho.xml", "简体中文");
        Choose(c.stored);
        EXPECT_EQ(SelectLanguage(Pattern()), 1) << c.stored;
        EXPECT_EQ(g_strLanguage, c.language) << c.stored;
        EXPECT_EQ(GetLanguageSkinFolder(g_strLanguage), c.skin) << c.stored;
        ASSERT_EQ(g_vecLanguageCodes.size(), 2u);
        ASSERT_EQ(g_vecLanguageNames.size(), 2u);
        // The order in which the folder lists files is not assumed; the name is checked against
        // the code at the same position.
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(g_vecLanguageNames[i], g_vecLanguageCodes[i] == "eng" ? "English" : "简体中文");
    }
}

TEST_F(SelectLanguageTest, CodeIsBetweenFirstUnderscoreAndFirstDotAndBrokenTablesKeepListsAligned) {
    Table("translate_zho_tw.xml", "繁體中文");
    // This table cannot be parsed, yet its code "kor" must be listed with an empty name. The
    // hidden file below must not appear, which leaves two entries.
    WriteFile(dir / "skin/Language/translate_kor.xml", "<not closed");
    WriteFile(dir / "skin/Language/.translate_hidden.xml", "<x name=\"h\"/>");
    Choose("zho_tw");
    EXPECT_EQ(SelectLanguage(Pattern()), 1);
    EXPECT_EQ(g_strLanguage, "zho_tw");
    // The skin folder is found by the full code, so "zho_tw" does not share the folder of "zho".
    EXPECT_EQ(GetLanguageSkinFolder("zho_tw"), "skin/Language_Other/");
    ASSERT_EQ(g_vecLanguageCodes.size(), 2u);
    ASSERT_EQ(g_vecLanguageNames.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(g_vecLanguageNames[i], g_vecLanguageCodes[i] == "kor" ? "" : "繁體中文");
}

TEST_F(SelectLanguageTest, NoTablesGiveEnglishAndEmptyLists) {
    Choose("zho");
    // With no file found the function returns before it looks at the stored "zho", so the fallback
    // is used.
    EXPECT_EQ(SelectLanguage(Pattern()), 0);
    EXPECT_EQ(g_strLanguage, "eng");
    EXPECT_TRUE(g_vecLanguageCodes.empty());
    EXPECT_TRUE(g_vecLanguageNames.empty());
    EXPECT_EQ(GetLanguageSkinFolder("jpn"), "skin/Language_JPN/");
    EXPECT_EQ(GetLanguageSkinFolder("rus"), "skin/Language_RUS/");
}

// Each call makes a new folder, so tables written within one test do not overwrite each other.
fs::path WriteTable(const std::string& body) {
    fs::path p = MakeTempDir("table") / "t.xml";
    WriteFile(p, body);
    return p;
}

TEST(TranslateMap, FirstOfDuplicateKeysWinsAndIncompleteElementsAddNothing) {
    // Of five elements two count: the second repeats a key, the third has no dstText and the
    // fourth no keyText. The last shows that blanks in attributes are kept and &amp; is decoded.
    fs::path p = WriteTable(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Language name=\"English\">\n"
        "  <Item keyText=\"确定\" dstText=\"OK\"/>\n"
        "  <Item keyText=\"确定\" dstText=\"Fine\"/>\n"
        "  <Item keyText=\"取消\"/>\n"
        "  <Other dstText=\"Orphan\"/>\n"
        "  <Item keyText=\"  空格 \" dstText=\"a &amp; b  \"/>\n"
        "</Language>\n");
    // The returned map belongs to the caller, so a unique_ptr takes it over.
    std::unique_ptr<TranslateMap> map(CLanguageXml::GetInstance()->LoadTranslateMap(p.string()));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), 2u);
    EXPECT_EQ(map->at("确定"), "OK");
    EXPECT_EQ(map->count("取消"), 0u);
    EXPECT_EQ(map->at("  空格 "), "a & b  ");
}

TEST(TranslateMap, UnreadableTablesGiveAnEmptyMap) {
    // In turn: a syntax error, an empty file, a root without children, and a keyText on the root
    // itself, which is not searched for entries.
    for (const std::string& body : {std::string("<broken"), std::string(""), std::string("<Language name=\"x\"/>"),
                                    std::string("<a keyText=\"\xff\" dstText=\"x\"/>")}) {
        std::unique_ptr<TranslateMap> map(CLanguageXml::GetInstance()->LoadTranslateMap(WriteTable(body).string()));
        ASSERT_TRUE(map);
        EXPECT_TRUE(map->empty()) << body;
    }
    std::unique_ptr<TranslateMap> missing(CLanguageXml::GetInstance()->LoadTranslateMap("/nonexistent/t.xml"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());
}

TEST(TranslateMap, InvalidUtf8TextBecomesEmpty) {
    std::unique_ptr<TranslateMap> map(CLanguageXml::GetInstance()->LoadTranslateMap(
        WriteTable("<L><i keyText=\"k\" dstText=\"\xc0\xaf\"/></L>").string()));
    // The entry stays in the map under its valid key; just the displayed text is emptied.
    ASSERT_EQ(map->size(), 1u);
    EXPECT_EQ(map->at("k"), "");
}

TEST(LanguageXml, GetTextByKeySkipsElementsWithoutTheAttribute) {
    fs::path p = WriteTable(
        "<Table><E keyText=\"中文\" engText=\"Chinese\"/>"
        "<E keyText=\"识别\"/><E keyText=\"识别\" engText=\"Recognise\" jpnText=\"認識\"/>"
        "<E keyText=\"识别\" engText=\"Later\"/></Table>");
    struct Case {
        std::string key, attribute, expected;
        int result;
    };
    // For "识别" the first element has no engText and is passed over, the second answers, and
    // "Later" is not reached. An unknown key or attribute still returns 1, which is why text
    // starts as "unchanged".
    for (const Case& c : {Case{"识别", "engText", "Recognise", 1}, Case{"识别", "jpnText", "認識", 1},
                          Case{"中文", "engText", "Chinese", 1}, Case{"无", "engText", "unchanged", 1},
                          Case{"中文", "rusText", "unchanged", 1}}) {
        std::string text = "unchanged";
        EXPECT_EQ(CLanguageXml::GetInstance()->GetTextByKey(p.string(), text, c.key, c.attribute), c.result);
        EXPECT_EQ(text, c.expected) << c.key << " " << c.attribute;
    }
    std::string text = "unchanged";
    // A root without children counts as a failure, just like a file that cannot be opened.
    EXPECT_EQ(CLanguageXml::GetInstance()->GetTextByKey(WriteTable("<Table/>").string(), text, "a", "b"), 0);
    EXPECT_EQ(CLanguageXml::GetInstance()->GetTextByKey("/nonexistent.xml", text, "a", "b"), 0);
    EXPECT_EQ(text, "unchanged");
}

TEST(LanguageXml, GetLanguageNameReadsTheRootsName) {
    std::string name = "before";
    EXPECT_EQ(CLanguageXml::GetInstance()->GetLanguageName(WriteTable("<r name=\"Русский\"/>").string(), name), 1);
    EXPECT_EQ(name, "Русский");
    EXPECT_EQ(CLanguageXml::GetInstance()->GetLanguageName(WriteTable("<r/>").string(), name), 1);
    EXPECT_EQ(name, "");
    name = "before";
    // The unclosed root is a parse error, so name must keep its earlier value, unlike the missing
    // attribute above, which empties it.
    EXPECT_EQ(CLanguageXml::GetInstance()->GetLanguageName(WriteTable("<r>").string(), name), 0);
    EXPECT_EQ(name, "before");
}

TEST(LanguageXml, Utf8Validation) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("ascii 中文 😀"));
    // C0 AF would decode to 0x2F, which fits in one byte; ED A0 80 gives 0xD800 and F4 90 80 80
    // gives 0x110000, the first values inside and beyond the refused ranges.
    EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));          // overlong
    EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));      // surrogate
    EXPECT_FALSE(IsValidUtf8("\xe4\xb8"));          // cut short
    EXPECT_FALSE(IsValidUtf8("\xf4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_EQ(NarrowToWide("\xff"), "");
    EXPECT_EQ(NarrowToWide("中"), "中");
}

}  // namespace
