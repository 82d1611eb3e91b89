// The texts the output windows show from their code are in every table.
#include "batch/BatchWindowTestSupport.h"
#include "core/LanguageXml.h"
#include "output/windows/ExportPickers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(OutputWindowTexts, EveryTableTranslatesTheCodesTexts) {
    // The constants come from the header, so a text reworded there fails here until the tables
    // have it as a key. The literals have no such link and must be changed here by hand.
    const char* const keys[] = {kOverwriteQuestion,
                                kNotExportedHeading,
                                kNothingLeftText,
                                kDiskFullText,
                                kWriteFailedText,
                                "存储位置不允许与当前文件相同！",
                                "上移到顶部",
                                "上移",
                                "下移",
                                "下移到底部",
                                "请先在右侧列表中选取目标文件！"};
    for (const char* code : {"eng", "jpn", "rus", "zho"}) {
        SCOPED_TRACE(code);
        const std::string table =
            (ui_test::SkinRoot() / "Language" / ("translate_" + std::string(code) + ".xml")).string();
        std::unique_ptr<TranslateMap> map(CLanguageXml::GetInstance()->LoadTranslateMap(table));
        ASSERT_TRUE(map);
        for (const char* key : keys) {
            const auto it = map->find(key);
            ASSERT_NE(it, map->end()) << key;
            EXPECT_FALSE(it->second.empty()) << key;
            if (std::string(code) == "eng") {
                // These are the UTF-8 lead bytes of U+4000 to U+9FFF, which takes in the common
                // Chinese characters from U+4E00 on. An English entry that still holds the Chinese
                // text fails here, though it is not empty.
                EXPECT_EQ(it->second.find_first_of("\xE4\xE5\xE6\xE7\xE8\xE9"), std::string::npos) << key;
            }
        }
    }
}

}  // namespace
