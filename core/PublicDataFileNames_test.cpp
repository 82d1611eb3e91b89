/*
 * Pins down the splitting of paths, the reading of trailing numbers, the choice of a free name and
 * the replacement of characters. The first two tests and the last work on text alone, so their
 * paths need not exist. The free-name test needs real entries on disk and makes them in a
 * temporary folder, each step building on the files left by the one before.
 */
#include "core/PublicData.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

namespace {

using yp::testing::MakeTempDir;
using yp::testing::WriteFile;

TEST(FileNames, PathParts) {
    struct Case {
        const char* path;
        const char* ext;
        const char* title;
        const char* name;
        const char* dir;
    };
    const Case cases[] = {
        {"/a/b/IMG_0001.jpg", ".jpg", "IMG_0001", "IMG_0001.jpg", "/a/b/"},
        {"/a.b/c", "", "c", "c", "/a.b/"},
        {"/a/b/archive.tar.gz", ".gz", "archive.tar", "archive.tar.gz", "/a/b/"},
        {"plain", "", "plain", "plain", ""},
        {"/a/.hidden", ".hidden", "", ".hidden", "/a/"},
        // A leading dot starts the extension like any other last dot.
        {"/a/.hidden.jpg", ".jpg", ".hidden", ".hidden.jpg", "/a/"},
        {"/a/.jpg", ".jpg", "", ".jpg", "/a/"},
        {"a.b.jpg", ".jpg", "a.b", "a.b.jpg", ""},
        {"/a/noext", "", "noext", "noext", "/a/"},
        {"/dir/", "", "", "", "/dir/"},
        // Bytes that are not UTF-8 stay as they are.
        {"/x/\xff\xfe.jpg", ".jpg", "\xff\xfe", "\xff\xfe.jpg", "/x/"},
    };
    for (const Case& c : cases) {
        // Adds the path to each failure message, since all rows share the same checks.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CPublicData::GetFileExt(c.path), c.ext);
        EXPECT_EQ(CPublicData::GetFileTitle(c.path), c.title);
        EXPECT_EQ(CPublicData::GetFileName(c.path), c.name);
        // Called without the second argument, which keeps the trailing slash; the calls after the
        // loop pass false.
        EXPECT_EQ(CPublicData::GetFileDir(c.path), c.dir);
    }
    EXPECT_EQ(CPublicData::GetFileDir("/a/b/c.jpg", false), "/a/b");
    EXPECT_EQ(CPublicData::GetFileDir("c.jpg", false), "");
}

TEST(FileNames, SplitNumberedName) {
    struct Case {
        const char* name;
        const char* prefix;
        int digits;
        bool numbered;
        int number;
    };
    // digits is the length of the number only when it starts with "0", so "page012" gives 3 and
    // "page12" gives 0. "0000" is the number 0, which must stay distinct from -1 for no number.
    // "scan(3)" ends in a bracket and so counts as unnumbered.
    const Case cases[] = {
        {"page012", "page", 3, true, 12},
        {"page12", "page", 0, true, 12},
        {"page", "page", 0, false, -1},
        {"12345", "", 0, true, 12345},
        {"IMG_0042", "IMG_", 4, true, 42},
        {"0000", "", 4, true, 0},
        {"", "", 0, false, -1},
        {"scan(3)", "scan(3)", 0, false, -1},
        // 12 digits: the first 3 join the prefix, 9 remain.
        {"a123456789012", "a123", 0, true, 456789012},
        // 10 digits stay one number; beyond 32 bits it is clamped.
        {"a9999999999", "a", 0, true, INT_MAX},
        {"/folder/sub/IMG_0042.jpg", "IMG_", 4, true, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NumberedName n = CPublicData::SplitNumberedName(c.name);
        EXPECT_EQ(n.prefix, c.prefix);
        EXPECT_EQ(n.digitCount, c.digits);
        EXPECT_EQ(n.hasNumber, c.numbered);
        EXPECT_EQ(CPublicData::GetFileNameNumber(c.name), c.number);
    }
}

TEST(FileNames, MakeUniqueFileNameTakesTheFirstFreeName) {
    // The base given to MakeUniqueFileName includes the folder, hence the slash at the end.
    const std::string d = MakeTempDir("uniq").string() + "/";
    EXPECT_EQ(CPublicData::MakeUniqueFileName(d + "scan", ".jpg"), d + "scan.jpg");
    WriteFile(d + "scan.jpg", "x");
    // With both the plain name and (1) taken, the counter has to go on to (2).
    WriteFile(d + "scan(1).jpg", "x");
    EXPECT_EQ(CPublicData::MakeUniqueFileName(d + "scan", ".jpg"), d + "scan(2).jpg");
    // A folder of that name counts as taken too.
    std::filesystem::create_directory(d + "scan(2).jpg");
    EXPECT_EQ(CPublicData::MakeUniqueFileName(d + "scan", ".jpg"), d + "scan(3).jpg");
}

TEST(FileNames, SanitizeFileName) {
    EXPECT_EQ(CPublicData::SanitizeFileName("a/b:c*d"), "a_b_c_d");
    // Nine characters give nine underscores, as each is replaced singly and runs are not merged.
    // Together with the slash, colon and star above, this covers every replaced character.
    EXPECT_EQ(CPublicData::SanitizeFileName("\\?\"<>|\r\n%"), "_________");
    EXPECT_EQ(CPublicData::SanitizeFileName(""), "");
    EXPECT_EQ(CPublicData::SanitizeFileName("页面 1"), "页面 1");
}

}  // namespace
