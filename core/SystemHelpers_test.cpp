/*
 * Checks the system helpers together with the character cutting, the text repair and the font
 * enumerator. Most expectations use fixed input, but the operating system name and the last font
 * block depend on the machine that runs them.
 */
#include "core/SystemHelpers.h"

#include "core/FontsEnumerator.h"
#include "core/TextConvert.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(SystemHelpers, TextTests) {
    EXPECT_TRUE(EndsWithDigits("IMG_0012"));
    EXPECT_FALSE(EndsWithDigits("IMG_0012a"));
    EXPECT_FALSE(EndsWithDigits(""));
    char buf[16];
    // snprintf returns the length without the terminating zero, hence 3 for "-42".
    EXPECT_EQ(FormatIntText(-42, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "-42");
    // The two Chinese characters take three bytes each, so a cut at 2 characters keeps 6 bytes and
    // drops the "x".
    EXPECT_EQ(CutToChars("\xE4\xB8\xAD\xE6\x96\x87x", 2), "\xE4\xB8\xAD\xE6\x96\x87");
    // The byte FF cannot occur in UTF-8; EF BF BD is U+FFFD encoded.
    EXPECT_EQ(AnsiToUnicode("a\xFF"), "a\xEF\xBF\xBD");
    std::string name;
    EXPECT_EQ(GetWindowsGeneration(name), 5);
    EXPECT_FALSE(name.empty());
    // Never the oldest generation here: the barcode button is offered.
    EXPECT_EQ(CheckOsVersion(), 2);
}

TEST(SystemHelpers, ThumbnailIndexIsUniqueAcrossThreads) {
    std::vector<int> seen[4];
    std::vector<std::thread> threads;
    // Each thread appends to its own vector, so the counter is the only thing they share.
    for (auto& s : seen)
        threads.emplace_back([&s] {
            for (int i = 0; i < 500; ++i) s.push_back(NextThumbnailIndex());
        });
    for (auto& t : threads) t.join();
    std::set<int> all;
    for (auto& s : seen) all.insert(s.begin(), s.end());
    // The set drops duplicates: 4 threads x 500 calls give 2000 entries only if no index was
    // handed out twice.
    EXPECT_EQ(all.size(), 2000u);
}

TEST(SystemHelpers, ConnectivityFromTheRoutingTable) {
    const std::string header = "Iface\tDestination\tGateway\n";
    EXPECT_EQ(ConnectivityFromRoutes(header + "eth0\t00000000\t0102A8C0\n", true), 0);
    // The zeros stand in the gateway column here, which must not count as a default route.
    EXPECT_EQ(ConnectivityFromRoutes(header + "eth0\t0002A8C0\t00000000\n", true), 2);
    EXPECT_EQ(ConnectivityFromRoutes(header, false), 1);
    EXPECT_EQ(ConnectivityFromRoutes(header + "lo\t00000000\t00000000\n", false), 1);
}

TEST(FontsEnumerator, EntriesScriptsAndSortOrder) {
    CWizFontsEnumerator e;
    e.OnEnumFont("Noto Sans", "Western", TRUETYPE_FONTTYPE);
    e.OnEnumFont("Noto Sans", "Cyrillic", RASTER_FONTTYPE);
    e.OnEnumFont("Noto Sans", "", TRUETYPE_FONTTYPE);
    e.OnEnumFont("noto sans", "", TRUETYPE_FONTTYPE);
    e.OnEnumFont("\xE5\xAE\x8B\xE4\xBD\x93", "CHINESE_GB2312", TRUETYPE_FONTTYPE);
    ASSERT_EQ(e.GetFontCount(), 3);
    // An empty script is recorded for a face already listed, but not for one that is new, as the
    // next font shows.
    EXPECT_EQ(e.GetFont(0).scripts, (std::vector<std::string>{"Western", "Cyrillic", ""}));
    EXPECT_EQ(e.GetFont(0).fontType, TRUETYPE_FONTTYPE);
    EXPECT_TRUE(e.GetFont(1).scripts.empty());
    e.SortFontNames();
    EXPECT_EQ(e.FontNames(), (std::vector<std::string>{"Noto Sans", "noto sans", "\xE5\xAE\x8B\xE4\xBD\x93"}));
    // The lookup respects case: both spellings listed above differ from this one.
    EXPECT_EQ(e.FindFont("NOTO SANS"), -1);

    // The installed fonts: a CJK font is part of the installation.
    CWizFontsEnumerator installed;
    installed.EnumerateFonts(nullptr);
    ASSERT_GT(installed.GetFontCount(), 0);
    bool chinese = false;
    for (int i = 0; i < installed.GetFontCount(); ++i) {
        for (const auto& s : installed.GetFont(i).scripts) chinese = chinese || s == "CHINESE_GB2312";
    }
    EXPECT_TRUE(chinese);
    installed.SortFontNames();
    EXPECT_EQ(static_cast<int>(installed.FontNames().size()), installed.GetFontCount());
}

}  // namespace
