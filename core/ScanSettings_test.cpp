/*
 * Checks that the numbers of styles and colour modes survive the way to a name and back, and that
 * wrong letter case is rejected.
 */
#include "core/ScanSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(ScanSettings, NamesBothWays) {
    for (int style = 1; style <= 5; ++style) EXPECT_EQ(ScanStyleValue(ScanStyleName(style)), style);
    EXPECT_EQ(ScanStyleName(6), "");
    EXPECT_EQ(ScanStyleValue("style_Singlepage"), 0);
    for (int mode : {0, 1, 2, 3, 4, 5, 7}) EXPECT_EQ(ScanColorModeValue(ScanColorModeName(mode)), mode);
    EXPECT_EQ(ScanColorModeName(6), "");
    EXPECT_EQ(ScanColorModeValue("Model_Color"), -1);
}

}  // namespace
