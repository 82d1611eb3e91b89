/*
 * Checks the INI layer at two levels: IniDocument on text in memory, then the profile functions on
 * a real file in a fresh temporary folder. The in-memory cases fix how names and values are read
 * and what a rewrite may change. The file cases add defaults, cutting to a buffer, a failed write
 * and writers on several threads.
 */
#include "platform/win/WinProfile.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::WriteFile;

TEST(IniDocument, ReadsWithWindowsRules) {
    IniDocument d = IniDocument::Parse(
        "\xEF\xBB\xBF; comment\r\n"
        "[SettingInfo]\r\n"
        "  AllowNetwork = 1 \r\n"
        "SavePath=\"/home/u/My Scans\"\r\n"
        "Empty=\r\n"
        "Url=a=b\r\n"
        "[scanmodel]\r\n"
        "ScanModel_Name=model_gray\r\n");
    EXPECT_EQ(d.Get("settinginfo", "ALLOWNETWORK"), "1");
    EXPECT_EQ(d.Get("SettingInfo", "SavePath"), "/home/u/My Scans");
    // A key with nothing after the = is present with an empty value, unlike the missing names
    // below, which give no value.
    EXPECT_EQ(d.Get("SettingInfo", "Empty"), "");
    EXPECT_EQ(d.Get("SettingInfo", "Url"), "a=b");
    EXPECT_EQ(d.Get("ScanModel", "ScanModel_Name"), "model_gray");
    EXPECT_FALSE(d.Get("SettingInfo", "ScanModel_Name"));
    EXPECT_FALSE(d.Get("Missing", "x"));
}

TEST(IniDocument, WriteChangesOnlyTheKeyAndKeepsTheRest) {
    const std::string text = "\xEF\xBB\xBF; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n";
    IniDocument d = IniDocument::Parse(text);
    d.Set("a", "X", "5");
    // A new key goes after the last key of its section, before the blank line that parts it from
    // [B].
    d.Set("A", "z", "new");
    // A line feed inside a value would start a new line in the file, so it is written as a space.
    d.Set("C", "w", "line1\nline2");
    EXPECT_EQ(d.Serialise(),
              "\xEF\xBB\xBF; keep me\r\n[A]\r\nx=5\r\nz=new\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nw=line1 line2\r\n");
    d.Remove("B", "");
    d.Remove("A", "x");
    EXPECT_FALSE(d.Get("B", "y"));
    EXPECT_FALSE(d.Get("A", "x"));
    EXPECT_EQ(d.Get("A", "z"), "new");
}

// A number too big for int stops at 2147483647, and 0x10 gives 0 because the digits end at the x.
TEST(ProfileInt, LeadingDigitsRule) {
    struct Case {
        const char* text;
        std::optional<int> want;
    } cases[] = {
        {"12", 12}, {" 7 ", 7}, {"12abc", 12}, {"abc", 0}, {"-5", 0}, {"", std::nullopt}, {"99999999999", 2147483647},
        {"0x10", 0}};
    for (const Case& c : cases) EXPECT_EQ(ParseProfileInt(c.text), c.want) << c.text;
}

TEST(PrivateProfile, FileCalls) {
    std::string file = (MakeTempDir() / "config.ini").string();
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 42, file), 42u);
    EXPECT_EQ(GetPrivateProfileValue("S", "k", "dflt", file), "dflt");
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "-5", file));
    EXPECT_EQ(ReadFile(file), "[S]\nk=-5\n");
    // The key exists, so its -5 is read as 0 and the default 42 is not used.
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 42, file), 0u);
    ASSERT_TRUE(WritePrivateProfileString("S", "long", std::string(100, 'x').c_str(), file));
    EXPECT_EQ(GetPrivateProfileValue("S", "long", "", file, 10), std::string(10, 'x'));
    // Four bytes leave room for three and the terminator, so the 100 x's come back as 3.
    char buf[4];
    EXPECT_EQ(GetPrivateProfileString("S", "long", "", buf, sizeof buf, file), 3u);
    EXPECT_STREQ(buf, "xxx");
    ASSERT_TRUE(WritePrivateProfileString("S", "utf", "\xE4\xB8\xAD\xE6\x96\x87", file));
    EXPECT_EQ(GetPrivateProfileString("S", "utf", "", buf, sizeof buf, file), 3u);  // one whole character
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", (MakeTempDir() / "no/such/dir/c.ini").string()));
}

// Each write replaces the whole file, so overlapping writes could drop a key; 4 threads with 25
// keys each must leave all 100.
TEST(PrivateProfile, ConcurrentWritersLoseNoKey) {
    std::string file = (MakeTempDir() / "config.ini").string();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                WritePrivateProfileString("Sec", key.c_str(), std::to_string(i).c_str(), file);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            // The default -1 becomes the largest UINT, so a lost key shows even for i = 0.
            EXPECT_EQ(GetPrivateProfileInt("Sec", key, -1, file), static_cast<UINT>(i)) << key;
        }
    }
}

}  // namespace
