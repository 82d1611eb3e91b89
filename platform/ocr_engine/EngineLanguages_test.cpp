/*
 * Checks the language table, the package names and the resolving of name lists. The resolving test
 * works in a temporary folder with dummy data files, which is enough because ResolveLanguages
 * looks at their presence and not their content. The last test instead reads the machine's real
 * data folder, so its result depends on the installed packages.
 */
#include "platform/ocr_engine/EngineLanguages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/TestHome.h"

namespace fre {
namespace {

// Covers the three kinds of row: data of its own, a script-wide model, and empty data.
TEST(EngineLanguages, RowsMapToDataScriptModelsOrNothing) {
    struct Case {
        const char* name;
        const char* data;
    } cases[] = {
        {"English", "eng"},
        {"ChinesePRC", "chi_sim"},
        {"ChineseTaiwan", "chi_tra"},
        {"ChinesePRC+English", "chi_sim+eng"},
        {"Japanese", "jpn"},
        {"Korean", "kor"},
        {"KoreanHangul", "kor"},
        {"German", "deu"},
        {"GermanNewSpelling", "deu"},
        {"French", "fra"},
        {"Spanish", "spa"},
        {"Russian", "rus"},
        {"SerbianLatin", "srp_latn"},
        {"Chechen", "script/Cyrillic"},
        {"Zulu", "script/Latin"},
        {"CMC7", ""},
        {"E13B", ""},
    };
    // ASSERT_NE stops the test at an absent row, because the next line would otherwise read
    // through a null pointer.
    for (const auto& c : cases) {
        const LanguageData* row = FindLanguageData(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_STREQ(row->data, c.data) << c.name;
    }
    EXPECT_EQ(FindLanguageData("Martian"), nullptr);
    // A row added to or removed from the table needs this number changed too.
    EXPECT_EQ(LanguageDataTable().size(), 185u);
}

TEST(EngineLanguages, PackageNames) {
    EXPECT_EQ(DebianPackageForData("chi_sim"), "tesseract-ocr-chi-sim");
    EXPECT_EQ(DebianPackageForData("srp_latn"), "tesseract-ocr-srp-latn");
    EXPECT_EQ(DebianPackageForData("script/Latin"), "tesseract-ocr-script-latn");
    EXPECT_EQ(DebianPackageForData("script/Cyrillic"), "tesseract-ocr-script-cyrl");
}

TEST(EngineLanguages, ResolvesCompoundTextAndNamesMissingPackages) {
    std::string folder = yp::testing::MakeTempDir().string() + "/";
    std::ofstream(folder + "eng.traineddata") << "x";
    std::ofstream(folder + "chi_sim.traineddata") << "x";
    std::string tess, tag, error;
    // The leading comma gives an empty item, which is skipped. ChinesePRC sets the tag and adds
    // chi_sim, English adds eng, and the compound row adds nothing new.
    ASSERT_TRUE(ResolveLanguages(",ChinesePRC,English,ChinesePRC+English", folder, &tess, &tag, &error)) << error;
    EXPECT_EQ(tess, "chi_sim+eng");
    EXPECT_EQ(tag, "zh-CN");

    // English alone would resolve here; the absent German file makes the whole call fail.
    EXPECT_FALSE(ResolveLanguages("English,German", folder, &tess, &tag, &error));
    EXPECT_NE(error.find("tesseract-ocr-deu"), std::string::npos) << error;
    EXPECT_FALSE(ResolveLanguages("Zulu", folder, &tess, &tag, &error));
    EXPECT_NE(error.find("tesseract-ocr-script-latn"), std::string::npos) << error;
    // E13B has a row with empty data while Klingon has no row, so the two take different error
    // branches.
    EXPECT_FALSE(ResolveLanguages("E13B", folder, &tess, &tag, &error));
    EXPECT_NE(error.find("E13B"), std::string::npos) << error;
    EXPECT_FALSE(ResolveLanguages("Klingon", folder, &tess, &tag, &error));
    EXPECT_NE(error.find("Klingon"), std::string::npos);
    EXPECT_FALSE(ResolveLanguages(",", folder, &tess, &tag, &error));
}

// Every row whose data Debian packs resolves on this machine once its
// package is installed; the default packs are installed.
TEST(EngineLanguages, DefaultPacksInstalled) {
    std::string tess, tag, error;
    for (const char* name :
         {"English", "ChinesePRC", "ChineseTaiwan", "Japanese", "Korean", "German", "French", "Spanish", "Russian"})
        EXPECT_TRUE(ResolveLanguages(name, DefaultDataFolder(), &tess, &tag, &error)) << error;
}

}  // namespace
}  // namespace fre
