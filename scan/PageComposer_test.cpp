/*
 * Exercises ComposePages and PasteFitted on generated pictures. The page tests write one-colour
 * files with Side into temporary folders, compose them and look at sample pixels, the stored
 * resolution or the file's bytes. JPEG is lossy, so composed colours are held against limits such
 * as 60 and 200 and not tested for equality. PasteFitted is tested on matrices in memory, where
 * exact values hold.
 */
#include "scan/PageComposer.h"

#include "core/JpegResolution.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Colours are in OpenCV's blue, green, red order, and cv::Mat takes rows before columns, hence h,
// w.
std::string Side(const fs::path& dir, const char* name, cv::Scalar colour, int w, int h, int type = CV_8UC3) {
    cv::Mat m(h, w, type, colour);
    const std::string path = (dir / name).string();
    cv::imwrite(path, m);
    return path;
}

// fx and fy must stay below 1, or at() would reach past the last row or column.
cv::Vec3b At(const cv::Mat& m, double fx, double fy) {
    return m.at<cv::Vec3b>(static_cast<int>(m.rows * fy), static_cast<int>(m.cols * fx));
}

TEST(PageComposer, PaperAndOrientation) {
    const fs::path dir = yp::testing::MakeTempDir("compose");
    const std::string red = Side(dir, "red.jpg", {0, 0, 255}, 800, 500);
    const std::string blue = Side(dir, "blue.jpg", {255, 0, 0}, 800, 500);
    struct Case {
        int paper, landscape, width, height;
    };
    // At 50 dpi 420 mm is 826.8 pixels and 297 mm is 584.6; the fractions are cut off.
    const Case cases[] = {{0, 0, 413, 584}, {0, 1, 584, 413}, {1, 0, 584, 826}, {1, 1, 826, 584}};
    for (const Case& c : cases) {
        const std::string page = (dir / "page.jpg").string();
        ASSERT_EQ(ComposePages(red, blue, page, c.landscape, c.paper, 50), 0);
        const cv::Mat m = cv::imread(page);
        EXPECT_EQ(m.cols, c.width) << c.paper << c.landscape;
        EXPECT_EQ(m.rows, c.height) << c.paper << c.landscape;
        int dpi = 0;
        ASSERT_TRUE(GetYelkJpegDpi(page, &dpi));
        EXPECT_EQ(dpi, 50);
        // First side in the upper (left) half, second in the other.
        const cv::Vec3b a = c.landscape ? At(m, 0.25, 0.5) : At(m, 0.5, 0.25);
        const cv::Vec3b b = c.landscape ? At(m, 0.75, 0.5) : At(m, 0.5, 0.75);
        // The samples lie in the middle of each half, because a fitted 800 x 500 side leaves white
        // margins around it. Index 2 is red, index 0 blue.
        EXPECT_GT(a[2], 200);
        EXPECT_LT(a[0], 60);
        EXPECT_GT(b[0], 200);
        EXPECT_LT(b[2], 60);
    }
}

TEST(PageComposer, SecondSideIntoTheFirstPageOfAnotherType) {
    const fs::path dir = yp::testing::MakeTempDir("second");
    const std::string page = Side(dir, "page.jpg", {255}, 400, 600, CV_8UC1);  // a grey page
    ASSERT_TRUE(SetYelkJpegDpi(page, 150));
    const std::string dark = Side(dir, "dark.jpg", {20, 20, 20}, 300, 200);
    // The dpi of 0 lets the page's own 150 count. The dark side fits the lower half unscaled,
    // covering columns 50..349 and rows 350..549.
    ASSERT_EQ(ComposePages("", dark, page, 0, 0, 0), 0);
    const cv::Mat m = cv::imread(page, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(m.channels(), 1);
    EXPECT_LT(m.at<unsigned char>(450, 200), 60);
    EXPECT_GT(m.at<unsigned char>(150, 200), 200);
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(page, &dpi));
    EXPECT_EQ(dpi, 150);  // the page keeps its resolution
}

TEST(PageComposer, UnreadableInputLeavesThePage) {
    const fs::path dir = yp::testing::MakeTempDir("broken");
    const std::string page = Side(dir, "page.jpg", {255, 255, 255}, 200, 300);
    const std::string before = yp::testing::ReadFile(page);
    yp::testing::WriteFile(dir / "broken.jpg", "not a picture");
    // The three calls fail on the second side, the first side and the canvas in turn; a readable
    // second side does not rescue a missing first.
    EXPECT_EQ(ComposePages("", (dir / "broken.jpg").string(), page, 0, 0, 100), -1);
    EXPECT_EQ(ComposePages((dir / "missing.jpg").string(), page, page, 0, 0, 100), -1);
    EXPECT_EQ(ComposePages("", page, (dir / "nopage.jpg").string(), 0, 0, 100), -1);
    EXPECT_EQ(yp::testing::ReadFile(page), before);
    EXPECT_FALSE(fs::exists(dir / "nopage.jpg"));
    // A page that cannot be written: the old file stays, no temporary left.
    const fs::path ro = yp::testing::MakeTempDir("ro");
    const std::string locked = Side(ro, "page.jpg", {255, 255, 255}, 200, 300);
    const std::string lockedBefore = yp::testing::ReadFile(locked);
    // Without write permission no new file can be made in the folder, while the old page can still
    // be read.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(ro.c_str(), W_OK) != 0) {  // root writes anyway
        EXPECT_EQ(ComposePages(page, page, locked, 0, 0, 100), -2);
        EXPECT_EQ(yp::testing::ReadFile(locked), lockedBefore);
    }
    fs::permissions(ro, fs::perms::owner_all);
    EXPECT_EQ(std::distance(fs::directory_iterator(ro), fs::directory_iterator()), 1);
}

TEST(PageComposer, PasteFittedShrinksButNeverEnlarges) {
    cv::Mat dest(100, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    // The 20 x 10 picture lands on columns 90..109 and rows 45..54, so column 80 stays white.
    PasteFitted(cv::Mat(10, 20, CV_8UC3, cv::Scalar(0, 0, 0)), dest, 0, 0, 200, 100);
    EXPECT_EQ(dest.at<cv::Vec3b>(50, 100)[0], 0);   // centred 20 x 10
    EXPECT_EQ(dest.at<cv::Vec3b>(50, 80)[0], 255);  // not enlarged
    cv::Mat dest2(100, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    // The 400 x 400 picture shrinks by 0.25 and fills the box from column 100 on; column 99 is the
    // last one outside.
    PasteFitted(cv::Mat(400, 400, CV_8UC3, cv::Scalar(0, 0, 0)), dest2, 100, 0, 100, 100);
    EXPECT_EQ(dest2.at<cv::Vec3b>(50, 150)[0], 0);
    EXPECT_EQ(dest2.at<cv::Vec3b>(50, 99)[0], 255);
    PasteFitted(cv::Mat(10, 10, CV_8UC3), dest2, 500, 500, 10, 10);  // outside: nothing
}

}  // namespace
