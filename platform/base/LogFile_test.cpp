/*
 * Runs a LogFile against real files in temporary folders. The first test takes one object through
 * open, write, close, reopen and a refused open, reading the file back after the steps that
 * matter. The second has several threads share one open log, then checks the file line by line.
 */
#include "platform/base/LogFile.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using yp::base::LogFile;
using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::WriteFile;

TEST(LogFile, OpensAppendsOrEmptiesAndMakesItsFolder) {
    const fs::path dir = MakeTempDir("log");
    const std::string path = (dir / "a" / "b" / "x.log").string();
    LogFile log;
    log.WriteLine("before any open");  // dropped
    ASSERT_TRUE(log.Open(path));
    EXPECT_EQ(log.Path(), path);
    log.WriteLine("one\r\n");
    log.WriteLineF("%s %d", "two", 2);
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    log.WriteLine("after close");  // dropped
    // The CR LF passed with "one" leaves a single newline in the file.
    EXPECT_EQ(ReadFile(path), "one\ntwo 2\n");
    ASSERT_TRUE(log.Open(path));
    log.WriteLine("three");
    EXPECT_EQ(ReadFile(path), "one\ntwo 2\nthree\n");
    // Opened again without a Close in between; the true argument empties the file.
    ASSERT_TRUE(log.Open(path, true));
    log.WriteLine("fresh");
    EXPECT_EQ(ReadFile(path), "fresh\n");
    // A folder in the way: no file, and lines are dropped.
    WriteFile(dir / "plain", "x");
    // The earlier log was still open here, so a refused Open must also leave the object closed.
    EXPECT_FALSE(log.Open((dir / "plain" / "y.log").string()));
    EXPECT_FALSE(log.IsOpen());
    log.WriteLine("lost");
}

// Lines of many threads never interleave, however long.
TEST(LogFile, LinesOfManyThreadsStayWhole) {
    const std::string path = (MakeTempDir("log") / "t.log").string();
    LogFile log;
    ASSERT_TRUE(log.Open(path));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&log, t] {
            // Letter and length both follow from t: thread 2 writes 5002 times 'c', so a mixed
            // line shows up by either.
            const std::string body(5000 + t, static_cast<char>('a' + t));
            for (int i = 0; i < 50; ++i) log.WriteLine(body);
        });
    for (std::thread& t : threads) t.join();
    std::istringstream in(ReadFile(path));
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        ASSERT_FALSE(line.empty());
        const char c = line[0];
        EXPECT_EQ(line.size(), static_cast<std::size_t>(5000 + (c - 'a')));
        EXPECT_EQ(line.find_first_not_of(c), std::string::npos);
    }
    // 8 threads times 50 lines.
    EXPECT_EQ(lines, 400);
}

}  // namespace
