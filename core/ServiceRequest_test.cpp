/*
 * These tests pin the exact text of the request headers, the two escapings, the support address
 * and the serial table by comparing whole strings. Two pieces of state outlive a single test: the
 * global g_strDeviceSN, which feeds the udid line and the sn parameter, and the installation file
 * chosen with SetInstallFile. A test that depends on either one sets it first, and those that
 * point to an installation file call SetInstallFile again at their end.
 */
#include "core/ServiceRequest.h"

#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

TEST(ServiceRequest, HeaderBlockForEmptyBody) {
    // The bundle identifier is the installation's, as its file states it.
    const auto dir = yp::testing::MakeTempDir("install");
    yp::testing::WriteFile(dir / "install.ini", "[Install]\nAppBundle=bundle.of.fixture\n");
    SetInstallFile((dir / "install.ini").string());
    g_strDeviceSN = "SN42";
    std::string headers;
    EXPECT_EQ(BuildServiceHttpHeaders(headers, 0, 1), 0);
    EXPECT_EQ(headers,
              "Content-Length: 0\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "udid: SN42\r\n"
              "App-Key: bundle.of.fixture\r\n"
              "T-ID: \r\n"
              "U-ID: \r\n"
              "Channel: US\r\n"
              "Api-Build: 1\r\n"
              "App-Bundle: bundle.of.fixture\r\n");
    BuildServiceHttpHeaders(headers, 123, 0);
    // With position 0, rfind can match only at the very start, so this also pins Content-Length as
    // the first line.
    EXPECT_EQ(headers.rfind("Content-Length: 123\r\n", 0), 0u);
    EXPECT_NE(headers.find("\r\nChannel: CN\r\n"), std::string::npos);
    const auto lines = BuildServiceHeaderLines(5, 0, "tok", "77");
    // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
    // vector.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[4], "T-ID: tok");
    EXPECT_EQ(lines[5], "U-ID: 77");
    SetInstallFile("");
}

TEST(ServiceRequest, TheShippedInstallationNamesTheBundle) {
    SetInstallFile((yp::testing::SourceDir() / "install.ini").string());
    EXPECT_FALSE(ServiceBundleId().empty());
    SetInstallFile("");
}

TEST(ServiceRequest, EscapeUrlValue) {
    // "+%" shows that the order matters: escaping "+" before "%" would turn the new "%2B" into
    // "%252B".
    const std::pair<std::string, std::string> cases[] = {
        {"a%b+c", "a%25b%2Bc"},       {"%%", "%25%25"}, {"a&b=c?d", "a%26b%3Dc%3Fd"},
        {"plain text", "plain text"}, {"", ""},         {"+%", "%2B%25"},
    };
    for (const auto& [in, want] : cases) {
        std::string text = in;
        EXPECT_EQ(EscapeUrlValue(text), 0);
        EXPECT_EQ(text, want) << in;
    }
}

TEST(ServiceRequest, UrlEncode) {
    EXPECT_EQ(UrlEncode("a b~"), "a+b~");
    EXPECT_EQ(UrlEncode("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(UrlEncode("Az09-_.~"), "Az09-_.~");
    EXPECT_EQ(UrlEncode("a=b&c/+:"), "a%3Db%26c%2F%2B%3A");
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(UrlEncode(std::string_view("\0\xff", 2)), "%00%FF");
}

TEST(ServiceRequest, SupportPageAddress) {
    g_strDeviceSN = "SP 1";
    EXPECT_EQ(SupportPageAddress(1), "https://www.yelkplimb.invalid/support?sn=SP+1&type=software");
    // "&type=video" has 11 characters and "&type=manual" 12, so the comparison covers the end of
    // the address.
    EXPECT_EQ(SupportPageAddress(2).substr(SupportPageAddress(2).size() - 11), "&type=video");
    EXPECT_EQ(SupportPageAddress(3).substr(SupportPageAddress(3).size() - 12), "&type=manual");
    const std::string other = SupportPageAddress(0);
    EXPECT_EQ(other.substr(other.size() - 6), "&type=");
}

TEST(ServiceRequest, DeviceFamilyFromSerial) {
    // Near misses sit beside the hits: a lower-case prefix gives 0, and a letter right after
    // "SP04" is accepted while one near the end is not. For SP01, characters after the 11th past
    // the prefix are ignored, as the "zz" row shows.
    const std::pair<const char*, int> cases[] = {
        {"SP020000000001", 2},
        {"SP03123456789012", 1},
        {"SP040123456789", 4},
        {"SP070123456789", 4},
        {"SP100123456789", 6},
        {"SP120123456789", 6},
        {"SP130123456789", 7},
        {"SP150123456789", 7},
        {"SP160123456789", 8},
        {"SP170123456789", 8},
        {"SP180123456789", 8},
        {"SP190123456789", 5},
        {"SP080123456789", 4},
        {"SP090123456789", 5},
        {"SP200123456789", 0},
        {"sp020123456789", 0},
        {"XX0123456789", 0},
        {"SP04A0123456789", 4},
        {"SP0401234567x9", 0},
        {"", 0},
        // SP01: 6th character after the prefix a non-digit, 2nd-5th and 7th-11th digits.
        {"SP01X1234A12345", 3},
        {"SP01X1234A1", 3},
        {"SP01X12341234", 0},
        {"SP01X1234", 0},
        {"SP01X12x4A12345", 0},
        {"SP01X1234A123x5", 0},
        {"SP01X1234A12345zz", 3},
    };
    for (const auto& [serial, family] : cases) EXPECT_EQ(GetDeviceFamilyFromSerial(serial), family) << serial;
}
