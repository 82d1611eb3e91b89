/*
 * Checks the dump names, the clearing of old dumps and a real crash from signal to reporter. The
 * crash is raised in a forked child, so the test process survives to look at the exit code, and a
 * small shell script in the reporter's place leaves its argument in a marker file.
 */
#include "core/CrashSetup.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(CrashSetup, DumpNameCarriesTheMillisecondWithAtLeastTwoDigits) {
    // The third field is the weekday, which the name leaves out: the date is 12 January 2026, the
    // time 08:30:38.005.
    SYSTEMTIME t{2026, 1, 1, 12, 8, 30, 38, 5};
    EXPECT_EQ(FormatDumpName(t), "20260112_08303805");
    t.wMilliseconds = 123;
    EXPECT_EQ(FormatDumpName(t), "20260112_083038123");
}

TEST(CrashSetup, OldDumpsAreGoneAndNothingElse) {
    fs::path info = yp::testing::MakeTempDir("info");
    yp::testing::WriteFile(info / "20260101_01010101.dmp", "old");
    // The pattern matches without regard to case, so this file counts as the second of the two
    // deleted.
    yp::testing::WriteFile(info / "OTHER.DMP", "old");
    yp::testing::WriteFile(info / "config.ini", "[A]\n");
    // A folder whose name fits the pattern has to stay.
    fs::create_directories(info / "folder.dmp");
    EXPECT_EQ(DeleteOldDumps(info.string() + "/"), 2);
    EXPECT_FALSE(fs::exists(info / "20260101_01010101.dmp"));
    EXPECT_FALSE(fs::exists(info / "OTHER.DMP"));
    EXPECT_TRUE(fs::exists(info / "config.ini"));
    EXPECT_TRUE(fs::exists(info / "folder.dmp"));
    EXPECT_EQ(DeleteOldDumps(""), 0);
}

TEST(CrashSetup, ACrashStartsTheReporterWithTheDumpPathAndEndsWithFour) {
    fs::path info = yp::testing::MakeTempDir("info");
    fs::path program = yp::testing::MakeTempDir("program");
    fs::path marker = program / "reporter-args.txt";
    // A stand-in reporter that records its argument (whole, by a rename).
    yp::testing::WriteFile(program / "Quibbet", "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() +
                                                    ".tmp' && mv '" + marker.string() + ".tmp' '" + marker.string() +
                                                    "'\n");
    ::chmod((program / "Quibbet").c_str(), 0755);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The codes 90 and 91 tell a failed set-up and a signal that did not end the process apart
        // from the expected 4. _exit keeps the child from running the test program's own clean-up.
        if (!SetupCrashHandler(info.string() + "/", program.string() + "/")) _exit(90);
        std::raise(SIGSEGV);
        _exit(91);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have exited by itself: death by the signal would mean that the callback did
    // not finish its work.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    // The reporter runs on its own: a loaded machine may start it late.
    for (int i = 0; i < 3000 && !fs::exists(marker); ++i) usleep(10000);
    // The wait lasts at most about 30 seconds, 3000 turns of 10 ms. The script renames its
    // finished file to the marker's name, so a marker that exists is complete.
    std::string dump = yp::testing::ReadFile(marker);
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(fs::path(dump).parent_path(), info);
    EXPECT_EQ(fs::path(dump).extension(), ".dmp");
    // The reporter is given a path to a dump that is really on disk, not just a name.
    EXPECT_TRUE(fs::exists(dump));
}

}  // namespace
