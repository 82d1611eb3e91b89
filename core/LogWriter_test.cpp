/*
 * Checks LogWriter from both ends: the bool each call returns and the text that lands in the day's
 * file. Most tests give a local writer its own temporary folder through Init, log, then read the
 * file back by the name TodayName builds. The last test instead goes through the global
 * g_LogWriter, which the platform layer's YP_LOG_ERROR writes to, so it has to initialise and
 * close that shared object itself.
 */
#include "core/LogWriter.h"

#include "platform/base/Log.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using yp::testing::MakeTempDir;
using yp::testing::ReadFile;

// Month and day carry no leading zero: 5 March 2024 gives "2024-3-5.log". The local date is used,
// not UTC.
std::string TodayName() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return std::to_string(tm.tm_year + 1900) + "-" + std::to_string(tm.tm_mon + 1) + "-" + std::to_string(tm.tm_mday) +
           ".log";
}

TEST(LogWriter, NotReadyBeforeInitAndDebugNeverWrites) {
    LogWriter log;
    EXPECT_FALSE(log.Error("x"));
    EXPECT_FALSE(log.Info("x"));
    // Debug reports success even before Init, where Error and Info report failure.
    EXPECT_TRUE(log.Debug("x"));
    EXPECT_FALSE(log.Close());
    auto dir = MakeTempDir() / "QX_log";
    ASSERT_TRUE(log.Init(dir.string() + "/"));
    EXPECT_TRUE(log.Debug("never %d", 1));
    EXPECT_EQ(ReadFile(dir / TodayName()), "");
}

TEST(LogWriter, DailyFileLineFormatAndAppend) {
    auto dir = MakeTempDir() / "QX_log";
    {
        LogWriter log;
        ASSERT_TRUE(log.Init(dir.string() + "/"));
        EXPECT_EQ(log.FilePath(), dir.string() + "/" + TodayName());
        EXPECT_TRUE(log.Error("[%s--%d]boom %s", "Func", 12, "now"));
    }
    LogWriter log;
    ASSERT_TRUE(log.Init(dir.string()));  // a second start the same day appends
    EXPECT_TRUE(log.Info("hello"));
    ASSERT_TRUE(log.Close());
    // The call returns true but must add nothing: the pattern below has to match the whole text,
    // and it ends with the hello line.
    EXPECT_TRUE(log.Info("after close"));
    std::string text = ReadFile(dir / TodayName());
    EXPECT_TRUE(std::regex_match(text, std::regex("\\d\\d:\\d\\d:\\d\\d:\\d{3}-ERROR:\\[Func--12\\]boom now\n"
                                                  "\\d\\d:\\d\\d:\\d\\d:\\d{3}-INFO:hello\n")))
        << text;
}

TEST(LogWriter, LongMessagesAreCutAndBadFoldersDisableLogging) {
    auto dir = MakeTempDir() / "QX_log";
    LogWriter log;
    ASSERT_TRUE(log.Init(dir.string()));
    std::string big(5000, 'm');
    log.Error("%s", big.c_str());
    log.Info("%s", big.c_str());
    std::istringstream lines(ReadFile(dir / TodayName()));
    std::string l1, l2;
    std::getline(lines, l1);
    std::getline(lines, l2);
    // The prefix is a 12-character time plus "-ERROR:" (7), making 19, or "-INFO:" (6), making 18.
    // getline drops the newline, so 1023 and 4095 are what remains of the 5000 characters.
    EXPECT_EQ(l1.size(), 19u + 1023u);
    EXPECT_EQ(l2.size(), 18u + 4095u);

    LogWriter bad;
    EXPECT_FALSE(bad.Init((MakeTempDir() / "missing/parent/QX_log").string()));
    EXPECT_FALSE(bad.Error("x"));
    LogWriter tooLong;
    auto deep = MakeTempDir() / std::string(250, 'd');
    EXPECT_TRUE(tooLong.Init(deep.string()));
    EXPECT_TRUE(tooLong.Error("goes nowhere"));
}

TEST(LogWriter, LinesOfManyThreadsNeverInterleave) {
    auto dir = MakeTempDir() / "QX_log";
    LogWriter log;
    ASSERT_TRUE(log.Init(dir.string()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            // One letter per thread, so a line mixing two threads' text matches none of the four
            // alternatives.
            std::string body(200, static_cast<char>('a' + t));
            for (int i = 0; i < 200; ++i) log.Info("%s", body.c_str());
        });
    }
    for (auto& th : threads) th.join();
    std::istringstream lines(ReadFile(dir / TodayName()));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_TRUE(
            std::regex_match(line, std::regex("\\d\\d:\\d\\d:\\d\\d:\\d{3}-INFO:(a{200}|b{200}|c{200}|d{200})")));
    }
    // 4 threads times 200 lines: none lost and none split.
    EXPECT_EQ(count, 800);
}

}  // namespace

TEST(LogWriter, ThePlatformLayersLogIntoTheProgramsLog) {
    const auto dir = yp::testing::MakeTempDir("baselog");
    ASSERT_TRUE(g_LogWriter.Init(dir.string()));
    YP_LOG_ERROR("layer failure %d", 7);
    const std::string text = yp::testing::ReadFile(g_LogWriter.FilePath());
    // The macro records the calling function, and gtest compiles a TEST body into a method named
    // TestBody.
    EXPECT_NE(text.find("-ERROR:[" + std::string("TestBody") + "--"), std::string::npos) << text;
    EXPECT_NE(text.find("]layer failure 7\n"), std::string::npos) << text;
    g_LogWriter.Close();
}
