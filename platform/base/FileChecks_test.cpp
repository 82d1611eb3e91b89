/*
 * Builds a real folder holding files, folders, links, a pipe and names that lead nowhere, then
 * puts each path to all three checks and compares the answers with one table.
 */
#include "platform/base/FileChecks.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using yp::base::IsDirectory;
using yp::base::IsRegularFile;
using yp::base::PathExists;

TEST(FileChecks, EachCheckAnswersForWhatThePathNames) {
    const fs::path d = yp::testing::MakeTempDir("checks");
    yp::testing::WriteFile(d / "page.jpg", "x");
    yp::testing::WriteFile(d / "gone.jpg", "x");
    fs::remove(d / "gone.jpg");
    fs::create_directory(d / "folder.jpg");
    fs::create_symlink(d / "page.jpg", d / "link.jpg");
    fs::create_symlink(d / "folder.jpg", d / "folderlink");
    fs::create_symlink(d / "nowhere.jpg", d / "dangling.jpg");
    // A pipe is neither a regular file nor a folder, so only PathExists answers true for it.
    ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);

    struct Case {
        std::string path;
        bool file, folder, any;
    };
    // Links get the answers of what they point to. "page.jpg/inside" fails in stat() because
    // page.jpg is no folder, and the empty path is refused before stat() is called.
    const Case cases[] = {
        {(d / "page.jpg").string(), true, false, true},       {(d / "link.jpg").string(), true, false, true},
        {(d / "folder.jpg").string(), false, true, true},     {(d / "folderlink").string(), false, true, true},
        {(d / "folder.jpg/").string(), false, true, true},    {(d / "gone.jpg").string(), false, false, false},
        {(d / "dangling.jpg").string(), false, false, false}, {(d / "page.jpg/inside").string(), false, false, false},
        {(d / "pipe").string(), false, false, true},          {"", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsRegularFile(c.path), c.file);
        EXPECT_EQ(IsDirectory(c.path), c.folder);
        EXPECT_EQ(PathExists(c.path), c.any);
    }
}

}  // namespace
