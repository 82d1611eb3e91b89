/*
 * Writes archives into temporary folders with ZipFiles and reads them back with ReadZipArchive, so
 * each half checks the other. The cases cover a folder tree, an empty list, equal names, a target
 * that cannot be created, and input that is no archive.
 */
#include "online/ZipMaker.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using yp::testing::WriteFile;

namespace {

// Allows access by name and sorts the names; the order within the archive has to be checked on the
// vector instead.
std::map<std::string, ZipEntryInfo> ByName(const std::vector<ZipEntryInfo>& entries) {
    std::map<std::string, ZipEntryInfo> m;
    for (const auto& e : entries) m[e.name] = e;
    return m;
}

}  // namespace

TEST(ZipMaker, FolderTreeReadBack) {
    auto r = yp::testing::MakeTempDir("r");
    WriteFile(r / "a.jpg", std::string(5000, 'a'));
    fs::create_directories(r / "logs" / "sub");
    fs::create_directories(r / "logs" / "empty");
    WriteFile(r / "logs" / "b.log", "bee");
    WriteFile(r / "logs" / "sub" / "c.log", "sea");
    WriteFile(r / "logs" / ".hidden", "h");
    // The capitals check that the ending is recognised in any letter case.
    WriteFile(r / "x.ZIP", std::string(3000, 'z'));
    const std::string archive = (r / "out.zip").string();
    WriteFile(archive, "old content");
    // The target already exists with other content and the last item does not exist: the first
    // must be replaced, the second left out without spoiling the rest.
    ZipFiles(archive,
             {(r / "a.jpg").string(), (r / "logs").string(), (r / "x.ZIP").string(), (r / "missing.txt").string()});
    std::vector<ZipEntryInfo> entries;
    ASSERT_TRUE(ReadZipArchive(archive, entries));
    auto m = ByName(entries);
    std::vector<std::string> names;
    for (const auto& [name, e] : m) names.push_back(name);
    // The order is that of the map. The hidden file and the empty folder must both be present.
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "logs/", "logs/.hidden", "logs/b.log", "logs/empty/",
                                               "logs/sub/", "logs/sub/c.log", "x.ZIP"}));
    EXPECT_EQ(entries[0].name, "a.jpg");  // list order
    EXPECT_EQ(entries[1].name, "logs/");
    EXPECT_EQ(m["a.jpg"].data, std::string(5000, 'a'));
    EXPECT_FALSE(m["a.jpg"].stored);
    EXPECT_TRUE(m["x.ZIP"].stored);
    EXPECT_EQ(m["logs/sub/c.log"].data, "sea");
    EXPECT_TRUE(m["logs/empty/"].folder);
}

TEST(ZipMaker, EmptyListAndSameNames) {
    auto r = yp::testing::MakeTempDir("e");
    ZipFiles((r / "empty.zip").string(), {});
    // Starts with a leftover entry to show that reading clears the vector even when the archive
    // has no entries.
    std::vector<ZipEntryInfo> entries{{"x"}};
    ASSERT_TRUE(ReadZipArchive((r / "empty.zip").string(), entries));
    EXPECT_TRUE(entries.empty());

    fs::create_directories(r / "d1");
    fs::create_directories(r / "d2");
    WriteFile(r / "d1" / "f.txt", "one");
    WriteFile(r / "d2" / "f.txt", "two");
    ZipFiles((r / "two.zip").string(), {(r / "d1" / "f.txt").string(), (r / "d2" / "f.txt").string()});
    ASSERT_TRUE(ReadZipArchive((r / "two.zip").string(), entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "f.txt");
    EXPECT_EQ(entries[1].name, "f (2).txt");  // the archive keeps names unique
    EXPECT_EQ(entries[1].data, "two");

    // An archive that cannot be created leaves nothing behind.
    ZipFiles((r / "no" / "such" / "x.zip").string(), {(r / "d1" / "f.txt").string()});
    EXPECT_FALSE(fs::exists(r / "no"));
    EXPECT_FALSE(ReadZipArchive((r / "d1" / "f.txt").string(), entries));
    // Begins with the signature of a local file header but has no valid archive structure after
    // it.
    const char junk[] = "PK\x03\x04garbage";
    EXPECT_FALSE(ReadZipArchiveFromMemory(junk, sizeof(junk), entries));
}
