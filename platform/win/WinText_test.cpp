/*
 * Checks the UTF-8 and UTF-16 conversions by round trip and against fixed results for malformed
 * input, and the bounded length count.
 */
#include "platform/win/WinText.h"

#include <gtest/gtest.h>

namespace {

TEST(WinText, RoundTripsAndReplacesMalformedInput) {
    const std::string samples[] = {"", "plain", "/home/用户/扫描 1.jpg", "\xF0\x9F\x93\x96 book"};
    for (const std::string& s : samples) EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x93\x96").size(), 2u);  // surrogate pair
    // One U+FFFD is expected per offending byte: the cut-off \xE4\xB8 gives two.
    struct Case {
        std::string in;
        std::u16string want;
    } bad[] = {{"a\xFF"
                "b",
                u"a\uFFFDb"},
               {"\xC3", u"\uFFFD"},
               {"\xE4\xB8", u"\uFFFD\uFFFD"},
               {"\xC0\xAF", u"\uFFFD\uFFFD"},             // overlong
               {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}};  // encoded surrogate
    for (const Case& c : bad) EXPECT_EQ(Utf8ToUtf16(c.in), c.want) << c.in;
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    const char16_t unterminated[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(Utf16Length(unterminated, 3), 3u);
    // The array has room for 'c', but the count ends at the zero before it.
    EXPECT_EQ(Utf16Length(u"ab\0c", 4), 2u);
}

}  // namespace
