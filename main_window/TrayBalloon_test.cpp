#include "main_window/TrayBalloon.h"

#include <gtest/gtest.h>

namespace {

TEST(TrayBalloon, CutsOnCharacterBoundaries) {
    // 100 Chinese characters of 3 bytes do not fit 255 bytes: 85 whole ones do.
    std::string text;
    for (int i = 0; i < 100; ++i) text += "完";
    char info[256];
    CopyCutUtf8(info, sizeof(info), text);
    EXPECT_EQ(std::string(info).size(), 255u);
    char title[64];
    CopyCutUtf8(title, sizeof(title), "OCR" + text);
    EXPECT_EQ(std::string(title), "OCR" + text.substr(0, 60));
    // A cut that would fall inside a character steps back before it.
    EXPECT_EQ(CutUtf8("ab完", 4), "ab");
    EXPECT_EQ(CutUtf8("ab完", 5), "ab完");
    EXPECT_EQ(CutUtf8("short", 255), "short");
    CopyCutUtf8(title, sizeof(title), "");
    EXPECT_STREQ(title, "");
}

}  // namespace
