/*
 * Drives FileReplace and its helper functions in real temporary folders and checks the target's
 * contents, its mode and the number of entries in the folder. The entry count is what shows a
 * temporary file left behind, so a file added to a test has to be counted there too. Two tests
 * fork a child, so that a file size limit or a kill strikes the child and not the test process.
 * The stale file test also depends on FileReplace remembering, per process, which folders it has
 * looked through.
 */
#include "platform/base/FileReplace.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using yp::base::CopyFileAtomically;
using yp::base::FileReplace;
using yp::base::ReplaceFileFrom;
using yp::base::WriteFileAtomically;
using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::WriteFile;

// Directory iteration lists names with a leading dot too, so a leftover ".NAME.XXXXXXXXXXXX.tmp"
// raises the count.
std::size_t Entries(const fs::path& dir) {
    std::size_t n = 0;
    for (auto& e : fs::directory_iterator(dir)) n += !e.path().empty();
    return n;
}

unsigned ModeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Drops the file type bits and keeps the permission, set-id and sticky bits, the same mask
    // FileReplace uses for its modes.
    return st.st_mode & 07777;
}

TEST(FileReplace, ReplacesWholeAndKeepsTheMode) {
    const fs::path d = MakeTempDir("replace");
    const fs::path target = d / "config.ini";
    ASSERT_TRUE(WriteFileAtomically(target.string(), "first"));
    EXPECT_EQ(ReadFile(target), "first");
    fs::permissions(target, fs::perms(0600));
    // The length of 8 is given because the text holds a zero byte: six letters, the zero and the
    // x. Without it the string would end at "second".
    ASSERT_TRUE(WriteFileAtomically(target.string(), std::string("second\0x", 8)));
    EXPECT_EQ(ReadFile(target), std::string("second\0x", 8));
    EXPECT_EQ(ModeOf(target), 0600u);
    // A new file gets the mode asked for, less the umask.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(WriteFileAtomically((d / "private").string(), "p", 0600));
    ASSERT_TRUE(WriteFileAtomically((d / "shared").string(), "s"));
    ::umask(mask);
    EXPECT_EQ(ModeOf(d / "private"), 0600u);
    // The default 0666 less the umask 022 is 0644, while 0600 has no bits that this umask takes
    // away.
    EXPECT_EQ(ModeOf(d / "shared"), 0644u);
    EXPECT_EQ(Entries(d), 3u);  // no temporary file left
}

// A streamed file whose disk write starts early lands whole, the same
// over an old file and again after the temporary file is reopened.
TEST(FileReplace, EarlyWritebackStillLandsWhole) {
    const fs::path d = MakeTempDir("writeback");
    const fs::path target = d / "page.jpg";
    WriteFile(target, "old");
    std::string expected;
    FileReplace file;
    // The first round is aborted and the second committed. Open sets the byte counters back to
    // zero, so the second round's early writeback starts again at the beginning of its own
    // temporary file.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(file.Open(target.string()));
        file.SetEarlyWriteback(10000);
        expected.clear();
        for (int i = 0; i < 40; ++i) {
            // Piece sizes run from 3001 to 3040 bytes and do not line up with the 10000-byte step:
            // three pieces make 9006 bytes, and the fourth brings 12010 and starts the first early
            // write.
            const std::string piece(3001 + i, static_cast<char>('a' + i % 26));
            ASSERT_TRUE(file.Write(piece));
            expected += piece;
        }
        if (round == 0) file.Abort();
    }
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFile(target), expected);
    EXPECT_EQ(Entries(d), 1u);
}

TEST(FileReplace, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const fs::path d = MakeTempDir("replace");
    const fs::path target = d / "page.jpg";
    WriteFile(target, "old contents");
    // The write fails half-way (file size limit).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The first write() stops short at 4096 bytes and the retry for the rest fails with EFBIG.
        // SIGXFSZ has to be ignored before that, or the signal would end the child instead of
        // letting the error come back.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // errno is still that of the failed write here, because Abort, run by the destructor,
        // saves and restores it around its close and unlink.
        const bool ok = WriteFileAtomically(target.string(), std::string(100000, 'z'));
        ::_exit(!ok && errno == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(target), "old contents");
    EXPECT_EQ(Entries(d), 1u);

    // Bad targets: a missing folder, a folder, an empty name.
    const std::pair<std::string, int> bad[] = {
        {(d / "no/such/folder/f").string(), ENOENT},
        {d.string(), EISDIR},
        {"", EINVAL},
    };
    // Each path is refused before a temporary file exists: the missing folder by open(), the
    // folder by the type check, the empty name by the argument check.
    for (const auto& [path, error] : bad) {
        errno = 0;
        EXPECT_FALSE(WriteFileAtomically(path, "x")) << path;
        EXPECT_EQ(errno, error) << path;
    }
    EXPECT_TRUE(fs::is_directory(d));
    EXPECT_EQ(Entries(d), 1u);
}

TEST(FileReplace, UncommittedOrAbortedLeavesTheTargetAlone) {
    const fs::path d = MakeTempDir("replace");
    const fs::path target = d / "a.pdf";
    WriteFile(target, "good");
    {
        FileReplace file(target.string());
        ASSERT_TRUE(file.IsOpen());
        // The temporary file must sit in the target's own folder, since rename() cannot move a
        // file across file systems.
        EXPECT_EQ(fs::path(file.TempPath()).parent_path(), d);
        ASSERT_TRUE(file.Write("half"));
        EXPECT_EQ(Entries(d), 2u);
    }  // dropped without Commit
    EXPECT_EQ(ReadFile(target), "good");
    EXPECT_EQ(Entries(d), 1u);
    // A writer that fails or throws: nothing committed, no temporary left.
    EXPECT_FALSE(ReplaceFileFrom(target.string(), [](const std::string& temp) {
        WriteFile(temp, "partial");
        return false;
    }));
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit the bool callback. ReplaceFileFrom catches the exception and returns
    // false.
    EXPECT_FALSE(ReplaceFileFrom(target.string(), [](const std::string&) -> bool { throw std::runtime_error("x"); }));
    EXPECT_EQ(ReadFile(target), "good");
    EXPECT_EQ(Entries(d), 1u);
}

TEST(FileReplace, ALibraryMayWriteOrReplaceTheTemporaryFile) {
    const fs::path d = MakeTempDir("replace");
    const fs::path target = d / "book.docx";
    // Writes the named file itself (as PDF and image libraries do).
    ASSERT_TRUE(ReplaceFileFrom(target.string(), [](const std::string& temp) {
        WriteFile(temp, "written by name");
        return true;
    }));
    EXPECT_EQ(ReadFile(target), "written by name");
    // Replaces it with a file of its own (as the ZIP library does on close).
    fs::permissions(target, fs::perms(0640));
    ASSERT_TRUE(ReplaceFileFrom(target.string(), [&](const std::string& temp) {
        const fs::path own = d / "own.zip";
        WriteFile(own, "renamed into place");
        fs::permissions(own, fs::perms(0600));
        // The name now leads to another inode than the open descriptor. Commit compares the two,
        // and flushes and sets the mode on the file that bears the name.
        fs::rename(own, temp);
        return true;
    }));
    EXPECT_EQ(ReadFile(target), "renamed into place");
    // 0640 comes from the replaced target; the renamed file came with 0600.
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(Entries(d), 1u);
}

TEST(FileReplace, LongNamesAndConcurrentWriters) {
    const fs::path d = MakeTempDir("replace");
    // A name at the file system's limit still gets a temporary name; a
    // multi-byte character is not cut in half.
    std::string name(248, 'n');
    // 248 letters, 3 bytes for the character and 4 for the extension make 255. The temporary name
    // needs a dot and a 17-byte suffix, so its stem is cut to 237 bytes.
    name += "\xE4\xB8\xAD.jpg";
    ASSERT_EQ(name.size(), 255u);
    ASSERT_TRUE(WriteFileAtomically((d / name).string(), "long"));
    EXPECT_EQ(ReadFile(d / name), "long");

    // Writers racing on one target: each finds its own temporary name, and
    // the target ends as one writer's whole contents.
    const fs::path target = d / "shared.ini";
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
                EXPECT_TRUE(WriteFileAtomically(target.string(), std::string(4096, static_cast<char>('a' + i))));
        });
    for (auto& w : writers) w.join();
    const std::string result = ReadFile(target);
    ASSERT_EQ(result.size(), 4096u);
    // Each writer fills its 4096 bytes with one letter of its own, so a mix of two writers would
    // show as a second letter.
    EXPECT_EQ(result, std::string(4096, result[0]));
    EXPECT_EQ(Entries(d), 2u);
}

TEST(FileReplace, WithoutTheFlushOfNewFilesEveryCommitStillLandsWhole) {
    const fs::path d = MakeTempDir("noflush");
    WriteFile(d / "old", "old contents");
    fs::permissions(d / "old", fs::perms(0640));
    struct Case {
        const char* name;
        bool replace;
        bool lands;
        const char* after;
    };
    // The order matters: the second case puts "fresh" into old, which the refused last case must
    // still find there. As it writes the same text, its refusal shows in the return value.
    const Case cases[] = {
        {"new", true, true, "fresh"},
        {"old", true, true, "fresh"},
        {"new2", false, true, "fresh"},
        {"old", false, false, "fresh"},  // never over a file made meanwhile
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.replace ? " replace" : " new only"));
        FileReplace file;
        // Open leaves this setting alone, so it may be made before the file is opened.
        file.SetFlushNewFiles(false);
        ASSERT_TRUE(file.Open((d / c.name).string()));
        ASSERT_TRUE(file.Write("fresh"));
        EXPECT_EQ(c.replace ? file.Commit() : file.CommitNew(), c.lands);
        EXPECT_EQ(ReadFile(d / c.name), c.after);
    }
    EXPECT_EQ(ModeOf(d / "old"), 0640u) << "a replaced file keeps its mode";
    // 70000 bytes are more than the 65536-byte buffer, so where the in-kernel copy is refused the
    // plain read loop has to go round more than once.
    WriteFile(d / "src", std::string(70000, 'c'));
    ASSERT_TRUE(CopyFileAtomically((d / "src").string(), (d / "copy").string(), true, false));
    EXPECT_EQ(ReadFile(d / "copy"), std::string(70000, 'c'));
    EXPECT_EQ(Entries(d), 5u) << "no temporary file left";
}

TEST(FileReplace, CopiesKeepTheSourceModeAndNeverTakeAnExistingName) {
    const fs::path d = MakeTempDir("copy");
    WriteFile(d / "src", std::string(200000, 's'));
    fs::permissions(d / "src", fs::perms(0750));
    ASSERT_TRUE(CopyFileAtomically((d / "src").string(), (d / "dst").string()));
    EXPECT_EQ(ReadFile(d / "dst"), std::string(200000, 's'));
    // The umask does not count here: the copy sets the source's mode explicitly, and Commit
    // applies it with fchmod().
    EXPECT_EQ(ModeOf(d / "dst"), 0750u);

    WriteFile(d / "taken", "mine");
    errno = 0;
    // With replace false an existing name is refused before a temporary file is made; CommitNew
    // refuses one that appears later.
    EXPECT_FALSE(CopyFileAtomically((d / "src").string(), (d / "taken").string(), false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(d / "taken"), "mine");
    ASSERT_TRUE(CopyFileAtomically((d / "src").string(), (d / "fresh").string(), false));
    EXPECT_FALSE(CopyFileAtomically((d / "missing").string(), (d / "x").string()));
    EXPECT_EQ(errno, ENOENT);
    // A folder can be opened for reading, so it is the file type check after the open that gives
    // EISDIR.
    EXPECT_FALSE(CopyFileAtomically(d.string(), (d / "x").string()));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(Entries(d), 4u);
}

}  // namespace

namespace {

// Sets the file's times one hour back, well past the ten minutes after which a temporary file
// counts as stale.
void MakeOld(const fs::path& p) {
    const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), old, 0), 0) << p;
}

}  // namespace

// A writer killed before its commit leaves its temporary file: the next
// write into the folder removes it once it is old and no writer holds it,
// and leaves every other file alone.
TEST(FileReplace, StaleTemporaryFilesOfDeadWritersAreRemoved) {
    const fs::path dir = MakeTempDir("stale");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL runs no destructor, so the temporary file stays on disk, while the kernel closes
        // the descriptor and with it drops the lock.
        FileReplace killed((dir / "scan.tif").string());
        killed.Write("half a page");
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    fs::path left;
    // The target was never committed, so the one entry in the folder is the killed writer's
    // temporary file.
    for (auto& e : fs::directory_iterator(dir)) left = e.path();
    ASSERT_FALSE(left.empty());
    MakeOld(left);

    const fs::path fresh = dir / ".page.jpg.0123456789ab.tmp";  // a writer of now
    WriteFile(fresh, "x");
    const fs::path held = dir / ".book.pdf.00000000abcd.tmp";  // old, but its writer lives
    WriteFile(held, "x");
    MakeOld(held);
    const int holder = ::open(held.c_str(), O_RDONLY);
    // flock() locks conflict between separately opened descriptors even within one process, so the
    // test itself can stand in for the live writer.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // All are old and unlocked, so only their names protect them: too short for the pattern, no
    // leading dot, "zz" where hex digits belong, and an ordinary name.
    std::vector<fs::path> others = {dir / ".notes.tmp", dir / "page.jpg.0123456789ab.tmp",
                                    dir / ".page.jpg.0123456789zz.tmp", dir / "photo.jpg"};
    for (const fs::path& p : others) {
        WriteFile(p, "keep");
        MakeOld(p);
    }

    // This has to be the test process's first write into the folder through FileReplace, after all
    // files are in place: a process looks through a folder at most once in ten minutes. The
    // child's look does not count, as its memory is its own.
    ASSERT_TRUE(WriteFileAtomically((dir / "out.jpg").string(), "new"));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(held));
    for (const fs::path& p : others) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(ReadFile(dir / "out.jpg"), "new");
    ::close(holder);
}
