/*
 * Exercises the file calls against real files in temporary folders, checking both the outcome on
 * disk and the last error. Tests that touch the disk build their own folders, and inside a test
 * the steps run in order, since later ones rely on what earlier ones left behind. The trash test
 * also points XDG_DATA_HOME to a new folder and puts the old value back at the end.
 */
#include "platform/win/WinFiles.h"

#include "platform/win/WinFolders.h"
#include "platform/win/WinSync.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::WriteFile;

TEST(Files, CopyMoveDeleteAndTheirErrors) {
    fs::path d = MakeTempDir("files");
    WriteFile(d / "a.txt", "alpha");
    WriteFile(d / "b.txt", "beta");
    // A distinctive mode, so that the check on c.txt can tell a copied mode from a default one.
    fs::permissions(d / "a.txt", fs::perms(0640));

    EXPECT_FALSE(CopyFile((d / "a.txt").string(), (d / "b.txt").string(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadFile(d / "b.txt"), "beta");
    EXPECT_TRUE(CopyFile((d / "a.txt").string(), (d / "b.txt").string(), FALSE));
    EXPECT_EQ(ReadFile(d / "b.txt"), "alpha");
    EXPECT_TRUE(CopyFile((d / "a.txt").string(), (d / "c.txt").string(), TRUE));
    EXPECT_EQ(fs::status(d / "c.txt").permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_FALSE(CopyFile((d / "missing").string(), (d / "x").string(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The target's parent is missing, so nothing can be written beside the target.
    EXPECT_FALSE(CopyFile((d / "a.txt").string(), (d / "no/such/dir/x").string(), FALSE));
    EXPECT_FALSE(fs::exists(d / "x"));

    EXPECT_FALSE(MoveFile((d / "a.txt").string(), (d / "b.txt").string()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(fs::exists(d / "a.txt"));
    EXPECT_TRUE(MoveFileEx((d / "a.txt").string(), (d / "b.txt").string(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(fs::exists(d / "a.txt"));
    EXPECT_TRUE(MoveFile((d / "b.txt").string(), (d / "moved.txt").string()));
    EXPECT_EQ(ReadFile(d / "moved.txt"), "alpha");

    EXPECT_TRUE(DeleteFile((d / "moved.txt").string()));
    EXPECT_FALSE(DeleteFile((d / "moved.txt").string()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(CreateDirectory((d / "sub").string()));
    EXPECT_FALSE(CreateDirectory((d / "sub").string()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectory((d / "none/deeper").string()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(DeleteFile((d / "sub").string()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A file inside makes the plain remove fail, and serves the attribute and size checks below.
    WriteFile(d / "sub/f", "x");
    EXPECT_FALSE(RemoveDirectory((d / "sub").string()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);

    EXPECT_TRUE(PathFileExists((d / "sub").string()));
    EXPECT_EQ(GetFileAttributes((d / "sub").string()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    // Writable and without a leading dot, so no other bit is set and NORMAL stands alone.
    EXPECT_EQ(GetFileAttributes((d / "sub/f").string()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributes((d / "nothing").string()), INVALID_FILE_ATTRIBUTES);
    ULONGLONG size = 0;
    EXPECT_TRUE(GetFileSizeByPath((d / "sub/f").string(), &size));
    EXPECT_EQ(size, 1u);
}

TEST(Files, MoveAcrossFileSystemsCopiesAndDeletes) {
    // /dev/shm is a tmpfs; the test home is usually elsewhere.
    fs::path d = MakeTempDir("xdev");
    fs::path shm = "/dev/shm";
    struct stat a {
    }, b{};
    if (::stat(shm.c_str(), &b) != 0 || ::stat(d.c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system here";
    // The process id keeps concurrent runs from sharing a target.
    fs::path target = shm / ("yp_xdev_" + std::to_string(::getpid()));
    WriteFile(d / "src", "payload");
    WriteFile(target, "old");
    // A rename cannot cross file systems, so the copy path is taken, and its ERROR_FILE_EXISTS has
    // to arrive as ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(MoveFile((d / "src").string(), target.string()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_TRUE(MoveFileEx((d / "src").string(), target.string(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadFile(target), "payload");
    EXPECT_FALSE(fs::exists(d / "src"));
    fs::remove(target);
}

TEST(Files, RemoveDirectoryTreeRemovesWhatItCan) {
    fs::path d = MakeTempDir("tree");
    fs::path outside = MakeTempDir("outside");
    WriteFile(outside / "keep", "k");
    fs::create_directories(d / "t/a/b");
    WriteFile(d / "t/a/b/f", "1");
    WriteFile(d / "t/ro", "2");
    // Deleting a file depends on its folder's permissions, so a read-only file must still go.
    fs::permissions(d / "t/ro", fs::perms(0444));
    fs::create_directory_symlink(outside, d / "t/link");
    // Mode 0500 lets t/a be listed but not changed; b can be removed once RemoveTreeAt has raised
    // the mode to 0700.
    fs::permissions(d / "t/a", fs::perms(0500));
    EXPECT_TRUE(RemoveDirectoryTree((d / "t").string()));
    EXPECT_FALSE(fs::exists(d / "t"));
    EXPECT_TRUE(fs::exists(outside / "keep"));  // links are never followed
    EXPECT_TRUE(RemoveDirectoryTree((d / "never-existed").string()));
}

TEST(Files, WildcardsLikeWindows) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // The rows cover an empty star run ("translate_.xml"), case folding ("x.DMP"), text left after
    // the pattern ("x.dmpx") and the "*.*" rule for names without a dot. For "a*b*c" and "aXXbYY"
    // the name ends while "c" is still unmatched, so the result is false.
    const Case cases[] = {
        {"*.dmp", "20260112_08303805.dmp", true},
        {"*.dmp", "x.DMP", true},
        {"*.dmp", "x.dmpx", false},
        {"*.dmp", ".dmp", true},
        {"translate_*.xml", "translate_eng.xml", true},
        {"translate_*.xml", "translate_.xml", true},
        {"translate_*.xml", "Translate_chs.XML", true},
        {"translate_*.xml", "translate_eng.xml.bak", false},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"*.*", "noext", true},
        {"*.*", "a.b", true},
        {"*", "", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"IMG_*", "img_0001.jpg", true},
    };
    for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(Files, FindByPattern) {
    fs::path d = MakeTempDir("find");
    // Created out of order and in mixed case, so the expected list tests both the sort and the
    // case-blind match. c.dmp.txt must stay out because the pattern has to reach the end of the
    // name.
    for (const char* n : {"b.dmp", "A.DMP", "c.dmp.txt", "d.txt"}) WriteFile(d / n, "x");
    fs::create_directory(d / "e.dmp");
    WIN32_FIND_DATA data;
    HANDLE h = FindFirstFile((d / "*.dmp").string(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FindFirstFile has already delivered an entry, so the lists start with it before the loop
    // asks for more.
    std::vector<std::string> names{data.cFileName};
    std::vector<bool> dirs{(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
    while (FindNextFile(h, &data)) {
        names.push_back(data.cFileName);
        dirs.push_back((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    }
    // Read before FindClose, which could set a last error of its own.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(names, (std::vector<std::string>{"A.DMP", "b.dmp", "e.dmp"}));
    EXPECT_EQ(dirs, (std::vector<bool>{false, false, true}));

    // "*" also lists "." and "..", as Windows does.
    h = FindFirstFile((d / "*").string(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::set<std::string> all{data.cFileName};
    while (FindNextFile(h, &data)) all.insert(data.cFileName);
    FindClose(h);
    // Four files, the folder e.dmp, "." and ".." make 7.
    EXPECT_EQ(all.size(), 7u);
    EXPECT_TRUE(all.count(".") && all.count(".."));

    EXPECT_EQ(FindFirstFile((d / "*.none").string(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFile((d / "missing/*.dmp").string(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(Files, TrashKeepsTheFileAndItsOrigin) {
    // The space in the folder name has to show up as %20 in the recorded path.
    fs::path d = MakeTempDir("trash me");
    // A trash of its own, so that repeated runs start empty.
    std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", MakeTempDir("data").c_str(), 1);
    // The name holds a space, a percent sign and an extension: encoding gives Report%20100%25.pdf,
    // and the second file of that name must become "Report 100%.2.pdf".
    fs::path file = d / "Report 100%.pdf";
    WriteFile(file, "one");
    ASSERT_TRUE(MoveToRecycleBin(file.string())) << GetLastError();
    EXPECT_FALSE(fs::exists(file));
    fs::path trash = fs::path(GetRoamingAppDataDir()) / "Trash";
    EXPECT_EQ(ReadFile(trash / "files/Report 100%.pdf"), "one");
    std::string info = ReadFile(trash / "info/Report 100%.pdf.trashinfo");
    std::string encodedDir;
    for (char c : d.string()) encodedDir += c == ' ' ? std::string("%20") : std::string(1, c);
    // rfind with position 0 can match at the start alone, which makes this a prefix test.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + encodedDir + "/Report%20100%25.pdf\nDeletionDate=", 0), 0u) << info;
    // DeletionDate=YYYY-MM-DDThh:mm:ss
    std::size_t date = info.find("DeletionDate=") + 13;
    // The date takes 10 characters, "T" 1 and the time 8, together 19; this check keeps the index
    // reads below in range.
    ASSERT_GE(info.size(), date + 19);
    EXPECT_EQ(info[date + 4], '-');
    EXPECT_EQ(info[date + 10], 'T');
    EXPECT_EQ(info[date + 13], ':');

    // The same name again gets a new one; folders go whole.
    WriteFile(file, "two");
    ASSERT_TRUE(MoveToRecycleBin(file.string()));
    EXPECT_EQ(ReadFile(trash / "files/Report 100%.2.pdf"), "two");
    EXPECT_TRUE(fs::exists(trash / "info/Report 100%.2.pdf.trashinfo"));
    // The inner folder shows whether the content moved along with its parent.
    fs::create_directories(d / "folder/inner");
    ASSERT_TRUE(MoveToRecycleBin((d / "folder").string()));
    EXPECT_TRUE(fs::is_directory(trash / "files/folder/inner"));

    // The lstat on the source fails first, before the trash folders are created.
    EXPECT_FALSE(MoveToRecycleBin((d / "missing").string()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Restores the environment for later tests in the same process.
    if (oldData.empty()) {
        ::unsetenv("XDG_DATA_HOME");
    } else {
        ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    }
}

}  // namespace
