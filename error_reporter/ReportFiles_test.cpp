/*
 * Checks the gathering of report files against real temporary folders. InfoFolder builds an info
 * folder with a log folder inside, and the tests put dumps and logs there, call the functions and
 * look at both the returned ReportFiles and the disk. The cases cover log names, the refusal of
 * unsuitable dumps, the order and content of a collection, and the language setting with its
 * fallback.
 */
#include "error_reporter/ReportFiles.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::WriteFile;

namespace {

// Takes the calendar's own numbers and shifts them to what std::tm holds: Date(2026, 3, 5) gives
// tm_year 126, tm_mon 2 and tm_mday 5.
std::tm Date(int y, int m, int d) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    return t;
}

// An info folder for one test. dir ends in "/" because the tested functions append names to it
// directly.
struct InfoFolder {
    InfoFolder() : dir(MakeTempDir("PlimbInfo").string() + "/") { fs::create_directories(dir + "QX_log"); }
    std::string Dump(const std::string& name = "20260305_0001020304.dmp") {
        WriteFile(dir + name, "signal 11\nbacktrace\n");
        return dir + name;
    }
    void Log(const std::string& name, const std::string& text) { WriteFile(dir + "QX_log/" + name, text); }
    std::string dir;
};

}  // namespace

// The main, Pagora and Pixwel names carry month and day without leading zeros, the ostrix name
// with them: 2026-3-5 beside 2026-03-05. A dump has no log name and gives an empty string.
TEST(ReportFiles, LogNamesByKindAndDate) {
    struct Case {
        int kind;
        std::tm date;
        const char* name;
    } cases[] = {
        {REPORT_MAIN_LOG, Date(2026, 3, 5), "2026-3-5.log"},
        {REPORT_PAGORA_LOG, Date(2026, 3, 5), "2026-3-5_Pagora.log"},
        {REPORT_PIXWEL_LOG, Date(2026, 12, 25), "2026-12-25_Pixwel.log"},
        {REPORT_OSTRIX_LOG, Date(2026, 3, 5), "ostrix2026-03-05.log"},
        {REPORT_DUMP, Date(2026, 3, 5), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReportLogName(c.kind, c.date), c.name) << c.kind;
}

// Each refused path breaks one condition: quotes in the name, no such file, another folder, a
// subfolder, another extension, a directory, a link, a name without a stem, or no path.
TEST(ReportFiles, OnlyARegularDumpDirectlyInTheInfoFolderIsReported) {
    InfoFolder info;
    const std::string dump = info.Dump();
    EXPECT_TRUE(IsReportableDump(dump, info.dir));
    const std::string other = MakeTempDir("elsewhere").string() + "/x.dmp";
    WriteFile(other, "x");
    fs::create_directories(info.dir + "sub");
    WriteFile(info.dir + "sub/y.dmp", "y");
    WriteFile(info.dir + "config.ini", "[LanguageType]\n");
    // The name fits but it is a directory, so the file type has to decide.
    fs::create_directories(info.dir + "folder.dmp");
    ::symlink(other.c_str(), (info.dir + "link.dmp").c_str());
    for (const std::string& bad :
         {"\"" + dump + "\"", info.dir + "missing.dmp", other, info.dir + "sub/y.dmp", info.dir + "config.ini",
          info.dir + "folder.dmp", info.dir + "link.dmp", info.dir + ".dmp", std::string()}) {
        EXPECT_FALSE(IsReportableDump(bad, info.dir)) << bad;
        // Collection must refuse the same paths as the check, and do so before it changes the
        // disk.
        ReportFiles files;
        EXPECT_FALSE(CollectReportFiles(bad, info.dir, Date(2026, 3, 5), files)) << bad;
    }
    // Nothing was touched.
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(info.dir + "sub/y.dmp"));
    EXPECT_TRUE(fs::is_symlink(info.dir + "link.dmp"));
    // The report folder is created only after the check has passed, so its absence shows that each
    // refusal came early enough.
    EXPECT_FALSE(fs::exists(ReportFolder(info.dir)));
}

// Three of the four log kinds exist for the day, so the test also shows that a missing one leaves
// no gap in the list and no entry in the map.
TEST(ReportFiles, CollectionMovesTheDumpAndCopiesTheDaysLogsInKindOrder) {
    InfoFolder info;
    const std::string dump = info.Dump();
    info.Log("2026-3-5.log", "main");
    info.Log("2026-3-5_Pixwel.log", "server");
    info.Log("ostrix2026-03-05.log", "camera");
    info.Log("2026-3-4.log", "yesterday");        // another day
    info.Log("2026-03-05.log", "zero padded");    // not the main program's name
    info.Log("Ostrix2026-03-05.log", "capital");  // names are exact
    // Leftovers of an earlier run go.
    WriteFile(ReportFolder(info.dir) + "old.dmp", "old");
    // Has the name of a log about to be copied; reading "main" from it later proves that the old
    // content is gone.
    WriteFile(ReportFolder(info.dir) + "2026-3-5.log", "stale copy");

    ReportFiles files;
    ASSERT_TRUE(CollectReportFiles(dump, info.dir, Date(2026, 3, 5), files));
    const std::string folder = ReportFolder(info.dir);
    // The dump keeps its own file name in the report folder.
    const std::string moved = folder + "20260305_0001020304.dmp";
    EXPECT_EQ(files.files, (std::vector<std::string>{folder + "2026-3-5.log", folder + "2026-3-5_Pixwel.log",
                                                     folder + "ostrix2026-03-05.log", moved}));
    EXPECT_EQ(files.kinds, REPORT_MAIN_LOG | REPORT_PIXWEL_LOG | REPORT_OSTRIX_LOG | REPORT_DUMP);
    EXPECT_EQ(files.byKind.count(REPORT_PAGORA_LOG), 0u);
    EXPECT_EQ(files.byKind[REPORT_DUMP], moved);
    EXPECT_EQ(files.zipPath, info.dir + "DumpReportFile.zip");
    EXPECT_EQ(ReadFile(folder + "2026-3-5.log"), "main");
    EXPECT_FALSE(fs::exists(dump));
    EXPECT_FALSE(fs::exists(folder + "old.dmp"));
    EXPECT_EQ(ReadFile(moved), "signal 11\nbacktrace\n");
    EXPECT_TRUE(fs::exists(info.dir + "QX_log/2026-3-5.log"));  // the logs stay

    // Cleaning up takes the folder away together with the moved dump.
    RemoveReportFolder(info.dir);
    EXPECT_FALSE(fs::exists(folder));
}

// A day without logs still makes a report: the dump is the single entry and its bit the single
// kind.
TEST(ReportFiles, NoLogsLeavesTheDumpAlone) {
    InfoFolder info;
    ReportFiles files;
    ASSERT_TRUE(CollectReportFiles(info.Dump("a.dmp"), info.dir, Date(2026, 1, 1), files));
    EXPECT_EQ(files.files.size(), 1u);
    EXPECT_EQ(files.kinds, REPORT_DUMP);
}

// Section and key are matched without regard to case. An empty value, a key in another section, a
// path in place of a code, unreadable content and a missing file fall back to "zho".
TEST(ReportFiles, LanguageFromTheSettingsElseZho) {
    struct Case {
        const char* ini;
        const char* code;
    } cases[] = {
        {"[LanguageType]\nLanguageTypeSelect=eng\n", "eng"},
        {"[languagetype]\nlanguagetypeselect=jpn\n", "jpn"},
        {"[LanguageType]\nLanguageTypeSelect=\n", "zho"},
        {"[Other]\nLanguageTypeSelect=rus\n", "zho"},
        {"[LanguageType]\nLanguageTypeSelect=../../etc/x\n", "zho"},
        {"\x01\x02 not an ini", "zho"},
        {nullptr, "zho"},
    };
    for (const Case& c : cases) {
        const std::string dir = MakeTempDir("lang").string() + "/";
        // A null ini stands for the case without a settings file.
        if (c.ini) WriteFile(dir + "config.ini", c.ini);
        EXPECT_EQ(ReadReporterLanguage(dir), c.code) << (c.ini ? c.ini : "(no file)");
    }
}
