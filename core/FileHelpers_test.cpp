/*
 * Checks the folder and file helpers against real folders on disk. Most cases work in a folder
 * from MakeTempDir; the failed-delete case makes its own and runs the delete in a child process,
 * because root would get past the permissions it relies on. The reset case fills the shared
 * WorkingFolders and clears it again at the end.
 */
#include "core/FileHelpers.h"

#include "core/Globals.h"
#include "core/PublicData.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using yp::testing::MakeTempDir;
using yp::testing::WriteFile;

TEST(FileHelpers, MkdirAndDeleteFolderTree) {
    fs::path d = MakeTempDir("fh");
    EXPECT_FALSE(__mkdir(""));
    // The parent is missing and __mkdir creates one level, so this must fail.
    EXPECT_FALSE(__mkdir((d / "missing/child").string()));
    EXPECT_TRUE(__mkdir((d / "one").string()));
    // The second call finds the folder already there, which counts as success.
    EXPECT_TRUE(__mkdir((d / "one").string()));
    EXPECT_TRUE(DeleteFolderTree((d / "nothing").string()));
    WriteFile(d / "one/a/b.jpg", "x");
    EXPECT_TRUE(DeleteFolderTree((d / "one").string()));
    EXPECT_FALSE(fs::exists(d / "one"));
}

TEST(FileHelpers, AFailedDeleteIsReported) {
    // A folder whose file cannot be removed: as root, the delete runs in a
    // child without root's rights; the file's folder is not writable to it.
    char tmpl[] = "/tmp/yp-delete-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path d = tmpl;
    ::chmod(d.c_str(), 0755);
    // The file has to be written before its folder loses write permission, or the setup itself
    // would fail without root's rights.
    WriteFile(d / "keep" / "page.jpg", "x");
    ::chmod((d / "keep").c_str(), 0555);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 2 means the rights could not be dropped, 1 that the delete claimed success,
        // and 0 the expected failure. _exit keeps the child from running the test program's exit
        // handlers.
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
        ::_exit(DeleteFolderTree((d / "keep").string()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The reported failure must match the disk: the page is still there.
    EXPECT_TRUE(fs::exists(d / "keep" / "page.jpg"));
    ::chmod((d / "keep").c_str(), 0755);
    std::error_code ec;
    fs::remove_all(d, ec);
}

TEST(FileHelpers, WritabilityNeverTouchesAUsersFile) {
    fs::path d = MakeTempDir("fh");
    WriteFile(d / "tempFileforTest.tmp", "the user's own");
    // The name is taken, so the first open fails with EEXIST and a suffixed name has to succeed.
    EXPECT_TRUE(IsPathWritable((d / "tempFileforTest.tmp").string()));
    EXPECT_EQ(yp::testing::ReadFile(d / "tempFileforTest.tmp"), "the user's own");
    // One entry left means that both the probe folder and the suffixed file were removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 1);
    EXPECT_FALSE(IsPathWritable((d / "missing/tempFileforTest.tmp").string()));
    if (geteuid() != 0) {  // root writes anywhere
        fs::create_directories(d / "ro");
        ::chmod((d / "ro").c_str(), 0555);
        EXPECT_FALSE(IsPathWritable((d / "ro/tempFileforTest.tmp").string()));
        EXPECT_TRUE(fs::is_empty(d / "ro"));
    }
}

TEST(FileHelpers, JpegFoldersAndNameParts) {
    fs::path d = MakeTempDir("fh");
    WriteFile(d / "c.JPG", "x");
    WriteFile(d / "d.e.jpg", "x");
    // Neither name counts: "JPG" differs in case, and "d.e.jpg" is cut at its first dot to
    // "e.jpg".
    EXPECT_FALSE(FolderHasJpegFiles(d.string()));
    WriteFile(d / "b.jpeg", "x");
    EXPECT_TRUE(FolderHasJpegFiles(d.string()));
    EXPECT_EQ(GetFileNamePart("/a/b/IMG_0001.jpg"), "IMG_0001.jpg");
    EXPECT_EQ(GetFileNamePart("plain"), "plain");
}

TEST(FileHelpers, ResetWorkingFoldersActsOnlyInsideTheTempFolder) {
    fs::path roaming = MakeTempDir("roaming");
    g_strRoamingAppDataDir = roaming.string();
    const std::string temp = CPublicData::GetYelkTempPath();
    WorkingFolders = {};
    WorkingFolders.m_strSourcesDir = temp + "sources";
    // This folder is not created here, so the reset must also cope with one that does not exist
    // yet.
    WorkingFolders.m_strLinesDir = temp + "lines";
    WriteFile(temp + "sources/old.jpg", "x");
    fs::path user = MakeTempDir("user");
    WriteFile(user / "keep.jpg", "x");
    WorkingFolders.m_strBaseDir = user.string();  // not the program's: left alone
    ResetWorkingFolders();
    EXPECT_TRUE(fs::is_directory(temp + "sources"));
    EXPECT_TRUE(fs::is_empty(temp + "sources"));
    EXPECT_TRUE(fs::is_directory(temp + "lines"));
    EXPECT_TRUE(fs::exists(user / "keep.jpg"));
    // The struct is global, so the paths are cleared for whatever test runs next in this process.
    WorkingFolders = {};
}

}  // namespace
