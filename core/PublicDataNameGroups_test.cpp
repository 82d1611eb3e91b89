/*
 * Checks how records are spread over groups and in what order they end up. Records carry nothing
 * but a path, as grouping and sorting use no other field. Two tests add records and look at the
 * groups, one shuffles its input to show that the result does not depend on arrival order, and the
 * others test the comparison functions directly.
 */
#include "core/PublicData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

ImageUnitCells Record(const std::string& path) {
    ImageUnitCells r;
    r.strFilePath = path;
    return r;
}

std::vector<std::string> Titles(const CRulesAndCount& g) {
    std::vector<std::string> out;
    for (const ImageUnitCells& r : g.m_items) out.push_back(CPublicData::GetFileTitle(r.strFilePath));
    return out;
}

// The whole displayed order: groups in order, items in order.
std::vector<std::string> Order(const NameGroupList& groups) {
    // Uses full paths, so that equal titles from different folders can be told apart.
    std::vector<std::string> out;
    for (const CRulesAndCount& g : groups)
        for (const ImageUnitCells& r : g.m_items) out.push_back(r.strFilePath);
    return out;
}

TEST(NameGroups, StartAndAdd) {
    NameGroupList groups;
    EXPECT_FALSE(CPublicData::SortNameGroups(groups));
    EXPECT_EQ(CPublicData::AddToNameGroups(groups, Record("")), 0);
    // A refused record must not start the list, so the two standard groups are still absent.
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(CPublicData::AddToNameGroups(groups, Record("/d/Cover.jpg")), 1);
    // One unnumbered record is enough to create both standard groups, the second one still without
    // records.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].m_strPrefix, "");
    EXPECT_FALSE(groups[0].m_bNumbered);
    EXPECT_EQ(groups[1].m_strPrefix, "image");
    EXPECT_EQ(groups[1].m_nDigitCount, 5);
    EXPECT_EQ(Titles(groups[0]), std::vector<std::string>{"Cover"});
    CPublicData::AddToNameGroups(groups, Record("/d/IMG_0001.jpg"));
    CPublicData::AddToNameGroups(groups, Record("/d/img_0002.jpg"));
    CPublicData::AddToNameGroups(groups, Record("/d/image7.jpg"));
    // Three groups and not more: "img_0002" joins "IMG_" despite its case, and "image7" goes to
    // the "image" group present from the start.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[2].m_strPrefix, "IMG_");
    EXPECT_EQ(groups[2].m_nDigitCount, 4);
    EXPECT_EQ(Titles(groups[2]), (std::vector<std::string>{"IMG_0001", "img_0002"}));
    EXPECT_EQ(Titles(groups[1]), std::vector<std::string>{"image7"});
    // Starting over on a filled list throws the old groups and records away.
    CPublicData::InitNameGroups(groups);
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_TRUE(groups[0].m_items.empty());
}

TEST(NameGroups, NumericOrderInsideAGroup) {
    NameGroupList groups;
    for (const char* p : {"/d/page10.jpg", "/d/page9.jpg", "/d/page010.jpg", "/d/page009.jpg", "/d/b.jpg", "/d/A.jpg",
                          "/d/a.jpg", "/d/12.jpg", "/d/3.jpg"})
        CPublicData::AddToNameGroups(groups, Record(p));
    ASSERT_TRUE(CPublicData::SortNameGroups(groups));
    // The unnumbered names, "image", "page" and the empty prefix of "12" and "3".
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(Titles(groups[0]), (std::vector<std::string>{"A", "a", "b"}));
    // The empty prefix comes first among the numbered groups; "image" (empty
    // here) sorts by its prefix.
    EXPECT_EQ(groups[1].m_strPrefix, "");
    // By value, or rather by length first: as plain text "12" would come before "3".
    EXPECT_EQ(Titles(groups[1]), (std::vector<std::string>{"3", "12"}));
    EXPECT_EQ(groups[2].m_strPrefix, "image");
    // Shorter number texts first, then by value: page9 < page10, page009 < page010.
    EXPECT_EQ(Titles(groups[3]), (std::vector<std::string>{"page9", "page10", "page009", "page010"}));
}

TEST(NameGroups, PlainOrderFollowsUtf16CodeUnits) {
    // U+FF21 (EF BC A1 in UTF-8) sorts after U+1F600 (a surrogate pair in UTF-16).
    EXPECT_TRUE(PlainTitleLess("\xF0\x9F\x98\x80", "\xEF\xBC\xA1"));
    // The reverse must be false as well, or the order would contradict itself.
    EXPECT_FALSE(PlainTitleLess("\xEF\xBC\xA1", "\xF0\x9F\x98\x80"));
    EXPECT_TRUE(PlainTitleLess("B", "a"));
    EXPECT_TRUE(PlainTitleLess("a", "ab"));
}

// Names whose prefixes differ only in case used to sort differently by their
// input order (IMG_9 < img_10 < IMG_10 < IMG_9 ...): any permutation now
// gives one order.
TEST(NameGroups, MixedCaseNamesSortAlikeInEveryPermutation) {
    // The set mixes what could upset the order: prefixes differing in case, leading zeros, equal
    // titles in two folders, and names without a number.
    std::vector<std::string> paths = {"/d/IMG_9.jpg", "/d/img_10.jpg",  "/d/IMG_10.jpg",   "/d/Img_9.jpg",
                                      "/e/IMG_9.jpg", "/d/img_009.jpg", "/d/IMG_0010.jpg", "/d/iMG_1.jpg",
                                      "/d/IMG_.jpg",  "/d/cover.jpg",   "/d/Cover.jpg",    "/d/x10.jpg",
                                      "/d/X9.jpg",    "/d/7.jpg",       "/d/007.jpg"};
    std::vector<std::string> first;
    // A fixed seed, so a failing round comes back on the next run.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        std::shuffle(paths.begin(), paths.end(), rng);
        NameGroupList groups;
        for (const std::string& p : paths) CPublicData::AddToNameGroups(groups, Record(p));
        ASSERT_TRUE(CPublicData::SortNameGroups(groups));
        // Paths are compared and not group prefixes, because the spelling of a prefix depends on
        // which record arrived first.
        const std::vector<std::string> order = Order(groups);
        // The first round supplies the order that the other 199 must repeat.
        if (first.empty())
            first = order;
        else
            ASSERT_EQ(order, first) << "round " << round;
    }
    // Same number: the case-sensitive prefix decides, then the title, then the path.
    const std::vector<std::string> expected = {"/d/Cover.jpg",   "/d/IMG_.jpg",     "/d/cover.jpg",  // unnumbered
                                               "/d/7.jpg",       "/d/007.jpg",                       // empty prefix
                                               "/d/iMG_1.jpg",   "/d/IMG_9.jpg",    "/e/IMG_9.jpg",
                                               "/d/Img_9.jpg",   "/d/IMG_10.jpg",   "/d/img_10.jpg",
                                               "/d/img_009.jpg", "/d/IMG_0010.jpg",  // IMG_ group
                                               "/d/X9.jpg",      "/d/x10.jpg"};
    // Equal rounds only prove that the order is stable, so the order itself is fixed here too.
    EXPECT_EQ(first, expected);
}

// std::sort has undefined behaviour when its comparison breaks these rules, so all pairs and
// triples of the names are tried, including the empty title and names without digits.
TEST(NameGroups, NumberedOrderIsAStrictWeakOrder) {
    std::vector<std::pair<std::string, std::string>> names;
    for (const char* t : {"IMG_9", "img_10", "IMG_10", "a1", "A01", "", "5", "05", "a", "z999"})
        names.emplace_back(t, std::string("/p/") + t);
    for (auto& a : names) {
        EXPECT_FALSE(NumberedTitleLess(a.first, a.second, a.first, a.second));
        for (auto& b : names) {
            // Pairs that are not in order are skipped; the swapped pair comes up in another pass
            // of the loops.
            if (!NumberedTitleLess(a.first, a.second, b.first, b.second)) continue;
            EXPECT_FALSE(NumberedTitleLess(b.first, b.second, a.first, a.second));
            for (auto& c : names) {
                if (NumberedTitleLess(b.first, b.second, c.first, c.second)) {
                    EXPECT_TRUE(NumberedTitleLess(a.first, a.second, c.first, c.second));
                }
            }
        }
    }
}

}  // namespace
