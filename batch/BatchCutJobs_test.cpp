/*
 * Tests the cuts at two levels: on pictures in memory, where a pattern in the pixels proves which
 * part of the source was kept, and on JPEG files in a temporary folder, where resolution, file
 * contents and the global file list are checked as well. The fixture enters each picture it writes
 * in that list under the list's lock, because a cut is expected to update the size stored there.
 * Pairing, the work list and the failure message are tested on plain values without pictures.
 */
#include "batch/BatchCutJobs.h"

#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Every pixel tells where it came from: blue = x / 2, green = y / 2.
cv::Mat Marked(int w, int h) {
    // Halving lets coordinates up to 511 fit into a byte. Two neighbouring columns share a value,
    // yet a shift by one pixel still shows, because every second column then differs.
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x / 2), uchar(y / 2), 0);
    return m;
}

bool White(const cv::Mat& m, const cv::Rect& r) {
    // This is a view into m, not a copy, and r must lie inside m or OpenCV raises an error.
    cv::Mat part = m(r);
    for (int y = 0; y < part.rows; ++y)
        for (int x = 0; x < part.cols; ++x)
            if (part.at<cv::Vec3b>(y, x) != cv::Vec3b(255, 255, 255)) return false;
    return true;
}

// The rectangle is the place in the output, and srcX, srcY the source pixel expected at its top
// left corner. With at = (20, 0, 175, 295) and source (20, 2), the output pixel in column 20, row
// 0 must hold blue 10 and green 1.
bool From(const cv::Mat& out, const cv::Rect& at, int srcX, int srcY) {
    for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x)
            if (out.at<cv::Vec3b>(at.y + y, at.x + x) != cv::Vec3b(uchar((srcX + x) / 2), uchar((srcY + y) / 2), 0))
                return false;
    return true;
}

TEST(BatchCutJobs, EdgeClipPicturesByOptionsAndSide) {
    // A 200 x 300 page cut to (20, 2, 195, 297).
    const cv::Mat src = Marked(200, 300);
    // The margins outside this rectangle are 20 left, 5 right, 2 top and 3 bottom, all different,
    // so that mixed-up sides show in the result size.
    const RECT r = MakeRect(20, 2, 195, 297);
    struct Case {
        bool middle, vertical, right;
        int w, h;
        cv::Rect copied;  // where the source of r lands
        std::vector<cv::Rect> white;
    };
    // The gutter is on the right of a left page and on the left of a right page; the outer edge is
    // cut in every case. Keeping the gutter therefore gives 175 + 5 = 180 for a left page and 20 +
    // 175 = 195 for a right one, and keeping top and bottom gives 2 + 295 + 3 = 300.
    const Case cases[] = {
        {true, true, false, 175, 295, {0, 0, 175, 295}, {}},
        {true, false, false, 175, 300, {0, 2, 175, 295}, {{0, 0, 175, 2}, {0, 297, 175, 3}}},
        {false, true, false, 180, 295, {0, 0, 175, 295}, {{175, 0, 5, 295}}},
        {false, false, false, 180, 300, {0, 2, 175, 295}, {{175, 0, 5, 300}, {0, 0, 180, 2}}},
        {false, true, true, 195, 295, {20, 0, 175, 295}, {{0, 0, 20, 295}}},
        {true, true, true, 175, 295, {0, 0, 175, 295}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.middle << c.vertical << c.right);
        cv::Mat work = src.clone();
        const cv::Mat out = EdgeClipInPlace(work, r, c.middle, c.vertical, c.right);
        // The size worked out from numbers alone must agree with the picture really made.
        EXPECT_EQ((SIZE{out.cols, out.rows}), EdgeClipResultSize(SIZE{200, 300}, r, c.middle, c.vertical, c.right));
        ASSERT_EQ(out.cols, c.w);
        ASSERT_EQ(out.rows, c.h);
        EXPECT_TRUE(From(out, c.copied, 20, 2));
        for (const cv::Rect& w : c.white) EXPECT_TRUE(White(out, w));
    }
    cv::Mat work = src.clone();
    // An empty rectangle yields a single white pixel, not an empty picture.
    const cv::Mat none = EdgeClipInPlace(work, RECT{}, true, true, false);
    EXPECT_EQ(none.size(), cv::Size(1, 1));
    EXPECT_TRUE(White(none, {0, 0, 1, 1}));
}

TEST(BatchCutJobs, ProCutPicturesCutOrClear) {
    const cv::Mat src = Marked(100, 80);
    const RECT f = MakeRect(20, 10, 80, 50);
    // On a copy: the cut works in the picture it is given.
    auto build = [&](const RECT& r, bool cutMode) {
        cv::Mat work = src.clone();
        return ProCutInPlace(work, r, cutMode);
    };
    const cv::Mat cut = build(f, true);
    ASSERT_EQ(cut.size(), cv::Size(60, 40));
    EXPECT_TRUE(From(cut, {0, 0, 60, 40}, 20, 10));
    // Clear mode keeps the size: the frame stays at (20, 10) and the surroundings turn white,
    // checked here above the frame and to its right.
    const cv::Mat clear = build(f, false);
    ASSERT_EQ(clear.size(), cv::Size(100, 80));
    EXPECT_TRUE(From(clear, {20, 10, 60, 40}, 20, 10));
    EXPECT_TRUE(White(clear, {0, 0, 100, 10}));
    EXPECT_TRUE(White(clear, {80, 10, 20, 40}));
    // With an empty frame, cut mode leaves one pixel, while clear mode leaves a picture of the old
    // size that is white all over.
    EXPECT_EQ(build(RECT{}, true).size(), cv::Size(1, 1));
    EXPECT_TRUE(White(build(RECT{}, false), {0, 0, 100, 80}));
}

TEST(BatchCutJobs, PairingByStemAndFolder) {
    const std::vector<CheckedFile> files = {
        {"/a/P1L.jpg", 0},  {"/a/P1R.jpg", 1},  {"/a/P2L.jpg", 2},  // one pair, P2L alone
        {"/a/P3l.jpg", 3},  {"/a/P3r.jpg", 4},                      // lower case: none
        {"/a/P4L.jpg", 5},  {"/a/P4L.jpeg", 6},                     // two left pages: none yet
        {"/a/P5R.jpg", 7},  {"/b/P5L.jpg", 8},                      // two folders: none
        {"/a/P4R.jpg", 9},                                          // pairs with the first P4L
        {"/a/P1R.png", 10},                                         // P1 is taken
    };
    const std::vector<BookPage> pages = BuildBookPages(files);
    // P1 is complete at position 1 and P4 only at position 9, which gives the order of the two
    // pairs.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].strLeft, "/a/P1L.jpg");
    EXPECT_EQ(pages[0].nLeftIndex, 0);
    EXPECT_EQ(pages[0].strRight, "/a/P1R.jpg");
    EXPECT_EQ(pages[0].nRightIndex, 1);
    EXPECT_EQ(pages[1].strLeft, "/a/P4L.jpg");
    EXPECT_EQ(pages[1].strRight, "/a/P4R.jpg");
    EXPECT_EQ(pages[1].nRightIndex, 9);
    EXPECT_TRUE(BuildBookPages({{"/a/x.jpg", 0}, {"/a/y.jpg", 1}}).empty());
}

TEST(BatchCutJobs, WorkListInPathOrder) {
    std::map<int, EdgeCutDatas> datas;
    // Record 0 belongs to the first spread; the second has none and falls back to the defaults.
    datas[0].left.bIndividual = 1;
    // 1R.jpg belongs to both spreads, so four pages make three entries. The folder names run
    // against the order of the spreads, which tells path order from insertion order.
    const std::vector<BookPage> pages = {{"/C/1L.jpg", 0, "/B/1R.jpg", 1}, {"/A/2L.jpg", 2, "/B/1R.jpg", 1}};
    const auto work = BuildEdgeClipWorkList(pages, datas);
    std::vector<std::string> order;
    for (const auto& [path, cut] : work) order.push_back(path);
    EXPECT_EQ(order, (std::vector<std::string>{"/A/2L.jpg", "/B/1R.jpg", "/C/1L.jpg"}));
    EXPECT_EQ(work.at("/C/1L.jpg").bIndividual, 1);
    // The mark for a right page comes from the EdgeCutDatas constructor, not from the file name.
    EXPECT_EQ(work.at("/B/1R.jpg").bRightPage, 1);
    EXPECT_EQ(work.at("/A/2L.jpg").bRightPage, 0);
}

// Makes dir unwritable even for root (immutable); false when it cannot.
bool LockFolder(const fs::path& dir, bool on) {
    // Taking away write permission is enough for an ordinary user. Root is not held back by
    // permission bits, so the immutable flag is used there, which not every file system supports.
    if (::geteuid() != 0) {
        fs::permissions(dir, on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
        return true;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Changes a single bit of the flags just read, so the folder's other attributes survive.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Gives each test a temporary folder with a log in it, and empties the global file list before and
// after, so that no entry carries over from one test to the next.
class BatchCutFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = yp::testing::MakeTempDir("cutfiles");
        g_LogWriter.Init((dir / "log").string() + "/");
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        g_vecFileList.clear();
    }
    void TearDown() override {
        g_LogWriter.Close();
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        g_vecFileList.clear();
    }
    // Writes the marker pattern as a JPEG and appends a matching entry to the file list, so the
    // first picture of a test is entry 0.
    std::string Picture(const std::string& name, int w, int h, int dpi = 300) {
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", Marked(w, h), bytes);
        const std::string path = (dir / name).string();
        EXPECT_TRUE(WriteJpegAtomically(path, bytes, dpi));
        ImageUnitCells cell;
        cell.strFilePath = path;
        cell.nWidth = w;
        cell.nHeight = h;
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        g_vecFileList.push_back(cell);
        return path;
    }
    static int Dpi(const std::string& p) {
        int dpi = 0;
        // An unreadable resolution becomes -1, which cannot equal an expected value.
        return GetYelkJpegDpi(p, &dpi) ? dpi : -1;
    }
    fs::path dir;
};

TEST_F(BatchCutFiles, EdgeClipFilesKeepResolutionAndSetListSizes) {
    const std::string left = Picture("P1L.jpg", 200, 300);
    const std::string right = Picture("P1R.jpg", 200, 300);
    EdgeClipOptions options;
    options.bMiddleCut = true;
    options.bVerticalCut = true;
    // The kept size is 180 - 5 = 175 wide and 300 - 2 - 3 = 295 high: the two horizontal distances
    // count from the same edge, the vertical ones from opposite edges.
    options.leftBoxes = {
        {"EditL_Left", "180"}, {"EditL_Right", "5"}, {"EditVerCut_Top", "2"}, {"EditVerCut_Bottom", "3"}};
    // The outer box holds no number, and the test expects this to leave the line on the picture's
    // edge, just as the zeros do.
    options.rightBoxes = {
        {"EditR_Right", "--"}, {"EditR_Left", "0"}, {"EditVerCut_Top", "0"}, {"EditVerCut_Bottom", "0"}};
    int asked = 0;
    // The comma expression counts the question and answers 1. The count must stay 0, since neither
    // rectangle is empty.
    EmptyCutPrompt prompt([&](const std::string&, bool*) { return ++asked, 1; });
    EdgeCutDatas datas;
    EXPECT_EQ(CutEdgeClipFile(left, datas.left, options, prompt), CutOutcome::Written);
    const cv::Mat out = cv::imread(left);
    EXPECT_EQ(out.size(), cv::Size(175, 295));
    EXPECT_EQ(Dpi(left), 300);
    // The entry takes on the new size although the cut was given just the path.
    EXPECT_EQ(g_vecFileList[0].nWidth, 175);
    EXPECT_EQ(g_vecFileList[0].nHeight, 295);
    // Lines on the picture's edges: not rewritten at all.
    const std::string before = yp::testing::ReadFile(right);
    // The time is compared as well as the bytes, because rewriting identical bytes would pass a
    // check of the contents alone.
    const auto time = fs::last_write_time(right);
    EXPECT_EQ(CutEdgeClipFile(right, datas.right, options, prompt), CutOutcome::Unchanged);
    EXPECT_EQ(yp::testing::ReadFile(right), before);
    EXPECT_EQ(fs::last_write_time(right), time);
    EXPECT_EQ(asked, 0);
}

TEST_F(BatchCutFiles, EmptyRectanglesAskClearOrSkip) {
    // 240 differs from the helper's default of 300, so a fixed resolution written by the cut would
    // be noticed.
    const std::string a = Picture("a.jpg", 100, 80, 240);
    const std::string b = Picture("b.jpg", 100, 80);
    const std::string c = Picture("c.jpg", 100, 80);
    ProCutOptions options;
    // On a picture 80 high, 50 from the top lies below 50 from the bottom (80 - 50 = 30), so
    // nothing is left between the lines and the prompt has to be asked.
    options.boxes = {
        {"Edit_left_up", "50"}, {"Edit_left_down", "50"}, {"Edit_left_left", "0"}, {"Edit_left_right", "0"}};
    options.bCutMode = true;
    std::vector<std::string> asked;
    int answer = 1;
    bool tick = false;
    // The callback reads answer and tick by reference, so assigning them between two cuts changes
    // its next reply.
    EmptyCutPrompt prompt([&](const std::string& name, bool* t) {
        asked.push_back(name);
        *t = tick;
        return answer;
    });
    // "确定": one white pixel, resolution kept.
    EXPECT_EQ(CutProCutFile(a, ProCutData{}, options, prompt), CutOutcome::Written);
    const cv::Mat one = cv::imread(a);
    ASSERT_EQ(one.size(), cv::Size(1, 1));
    // JPEG is lossy, so the test accepts nearly white.
    EXPECT_GT(one.at<cv::Vec3b>(0, 0)[0], 250);
    EXPECT_EQ(Dpi(a), 240);
    // "跳过" with the tick: this one and every later one skipped, asked once.
    answer = 2;
    tick = true;
    const std::string before = yp::testing::ReadFile(b);
    EXPECT_EQ(CutProCutFile(b, ProCutData{}, options, prompt), CutOutcome::Skipped);
    EXPECT_EQ(CutProCutFile(c, ProCutData{}, options, prompt), CutOutcome::Skipped);
    EXPECT_EQ(yp::testing::ReadFile(b), before);
    // Names are asked without their folder, and c.jpg is absent because the ticked answer already
    // covered it.
    EXPECT_EQ(asked, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // A question that could not be asked skips.
    EmptyCutPrompt gone([](const std::string&, bool*) { return 0; });
    EXPECT_EQ(CutProCutFile(c, ProCutData{}, options, gone), CutOutcome::Skipped);
}

TEST_F(BatchCutFiles, FailuresLeaveFilesAndAreNamed) {
    const std::string good = Picture("good.jpg", 100, 80);
    const std::string text = (dir / "text.jpg").string();
    yp::testing::WriteFile(text, "no picture");
    // Half a JPEG still starts like a picture, unlike text.jpg. It has to count as failed too,
    // rather than be written back with its missing part filled in.
    const std::string cut = Picture("short.jpg", 100, 80);
    const std::string whole = yp::testing::ReadFile(cut);
    yp::testing::WriteFile(cut, whole.substr(0, whole.size() / 2));
    fs::create_directories(dir / "locked");
    const std::string locked = (dir / "locked" / "ro.jpg").string();
    // Copied before the run, so ro.jpg is a sound picture whose sole obstacle is its folder.
    fs::copy_file(good, locked);
    const std::string lockedBytes = yp::testing::ReadFile(locked);
    const bool canLock = LockFolder(dir / "locked", true);

    ProCutOptions options;
    // Ten off each side of 100 x 80 leaves 80 x 60, so the rectangle is not empty and the prompt,
    // built without a function, has nothing to ask.
    options.boxes = {
        {"Edit_left_up", "10"}, {"Edit_left_down", "10"}, {"Edit_left_left", "10"}, {"Edit_left_right", "10"}};
    options.bCutMode = true;
    EmptyCutPrompt prompt(nullptr);
    const std::vector<std::string> paths = {good, text, cut, locked};
    std::vector<WPARAM> progress;
    std::atomic<bool> stop{false};
    // Without a window no progress is posted; the run works on the test's own thread and goes on
    // past each failure to the next file.
    const auto failed = RunCutFiles(
        paths.size(), [&](std::size_t i) { return paths[i]; },
        [&](std::size_t i) { return CutProCutFile(paths[i], ProCutData{}, options, prompt); }, nullptr, stop);
    // The lock comes off before the checks; left on, it would keep the folder's contents from
    // being deleted afterwards.
    if (canLock) LockFolder(dir / "locked", false);
    EXPECT_EQ(cv::imread(good).size(), cv::Size(80, 60));
    EXPECT_EQ(yp::testing::ReadFile(text), "no picture");
    EXPECT_EQ(yp::testing::ReadFile(cut), whole.substr(0, whole.size() / 2));
    std::vector<std::string> expected = {text, cut};
    // Where the folder could not be locked, the cut of ro.jpg is not expected to fail, so it is
    // left out of the list.
    if (canLock) {
        expected.push_back(locked);
        EXPECT_EQ(yp::testing::ReadFile(locked), lockedBytes);
        EXPECT_EQ(fs::directory_iterator(dir / "locked")->path().filename(), "ro.jpg");
    }
    EXPECT_EQ(failed, expected);
    const std::string message = FailedFilesText(failed);
    EXPECT_NE(message.find("text.jpg"), std::string::npos);
    EXPECT_NE(message.find("short.jpg"), std::string::npos);
    // rfind from position 0 can match only at the start, so this checks that the heading comes
    // first.
    EXPECT_EQ(message.rfind("未能处理的文件（已保持原样）：", 0), 0u);

    // A stop before the first file does nothing.
    stop = true;
    // A cut that ran would raise the count and also be reported as failed, so both checks would
    // notice it.
    int calls = 0;
    EXPECT_TRUE(RunCutFiles(
                    3, [](std::size_t) { return std::string("x"); },
                    [&](std::size_t) { return ++calls, CutOutcome::Failed; }, nullptr, stop)
                    .empty());
    EXPECT_EQ(calls, 0);
}

TEST(BatchCutJobs, FailedFilesTextShowsTenNames) {
    std::vector<std::string> failed;
    // The names run from f0 to f11: f9 is the tenth and last one shown, f10 the first left out,
    // and the heading still counts 12.
    for (int i = 0; i < 12; ++i) failed.push_back("/d/f" + std::to_string(i) + ".jpg");
    const std::string text = FailedFilesText(failed);
    EXPECT_NE(text.find("12"), std::string::npos);
    EXPECT_NE(text.find("f9.jpg"), std::string::npos);
    EXPECT_EQ(text.find("f10.jpg"), std::string::npos);
    EXPECT_NE(text.find("……"), std::string::npos);
}

}  // namespace
