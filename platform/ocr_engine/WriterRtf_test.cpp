// Rich text read back by pandoc, a reader of its own: every character of
// the recognised text survives, also a digit right after a \u escape.
#include "platform/ocr_engine/ExportReaders.h"
#include "platform/ocr_engine/OcrModel.h"

#include <gtest/gtest.h>

#include "testing/TestHome.h"

namespace fre {
namespace {

TEST(WriterRtf, EveryCharacterReadsBack) {
    struct Case {
        std::string text;
        bool pandoc;  // pandoc reads surrogate pairs as two unknown characters
    };
    const std::vector<Case> cases = {
        {"中文123", true},           // digits right after CJK
        {"第1页，共2页", true},      // digits between CJK
        {"价格：99.5元", true},      // after full-width punctuation
        {"Café 7 naïve", true},      // Latin beyond ASCII
        {"𠀀9", false},              // beyond the BMP (a surrogate pair), then a digit
        {"{braces} \\ back", true},  // RTF's own characters
    };
    OcrPage page;
    page.width = 1240;
    page.height = 1748;
    for (const auto& c : cases) {
        SynthParagraph paragraph;
        paragraph.lines = {c.text};
        page.synthesis.push_back(paragraph);
    }
    std::string path = yp::testing::MakeTempDir("rtf").string() + "/a.rtf";
    ASSERT_EQ(WriteRtf({page}, RtfOptions{}, path, nullptr), "");
    int rc = -1;
    std::string plain = testing::RunProgram({"pandoc", "-f", "rtf", "-t", "plain", "--wrap=none", path}, &rc);
    ASSERT_EQ(rc, 0);
    std::string own = testing::RtfText(path);
    for (const auto& c : cases) {
        if (c.pandoc) {
            EXPECT_NE(plain.find(c.text), std::string::npos) << c.text << "\n" << plain;
        }
        EXPECT_NE(own.find(c.text), std::string::npos) << c.text << "\n" << own;
    }
}

}  // namespace
}  // namespace fre
