#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "platform/book_scene/BookScene.h"
#include "platform/pagora/PagoraInternal.h"
#include "platform/pagora/PagoraTestSupport.h"
#include "testing/TestHome.h"

namespace bs = yp::book_scene;
using pg::test::WriteJpeg;

namespace {

class Clean : public ::testing::Test {
protected:
    void SetUp() override { dir = yp::testing::MakeTempDir("clean"); }
    std::string Path(const char* n) const { return (dir / n).string(); }
    std::filesystem::path dir;
};

// A cut page (paper to the borders) with punched holes showing the platen.
bs::Scene HoledPage(int holes, std::uint64_t seed) {
    bs::SceneSetup s;
    s.size = cv::Size(1400, 1000);
    s.seed = seed;
    s.holes = holes;
    s.pageFill = 0.9f;
    return bs::MakeScene(s);
}

TEST_F(Clean, HolesFilledWithoutDarkRing) {
    for (std::uint64_t seed : {1, 2, 3}) {
        bs::Scene sc = HoledPage(3, seed);
        ASSERT_FALSE(sc.holes.empty());
        std::string src = WriteJpeg(dir, "h.jpg", sc.image, 200);
        ASSERT_EQ(PG_Hole_Fill(src.c_str(), Path("o.jpg").c_str(), 10, 300), PG_OK);
        EXPECT_EQ(pg::test::FileDpi(Path("o.jpg")), 200);
        cv::Mat o = cv::imread(Path("o.jpg"), cv::IMREAD_GRAYSCALE), before;
        cv::cvtColor(sc.image, before, cv::COLOR_BGR2GRAY);
        for (const bs::Hole& h : sc.holes) {
            // Nothing darker than 75% of the surrounding paper inside the
            // hole and its rim.
            cv::Mat disc = cv::Mat::zeros(o.size(), CV_8U), ring = cv::Mat::zeros(o.size(), CV_8U);
            cv::circle(disc, h.centre, int(h.radius + 3), 255, -1);
            cv::circle(ring, h.centre, int(h.radius * 2 + 10), 255, -1);
            cv::circle(ring, h.centre, int(h.radius * 1.5 + 6), 0, -1);
            double paper = cv::mean(before, ring)[0];
            double darkest;
            cv::minMaxLoc(o, &darkest, nullptr, nullptr, nullptr, disc);
            EXPECT_GT(darkest, 0.75 * paper) << "seed " << seed << " hole at " << h.centre;
        }
    }
}

TEST_F(Clean, HolesOutsideTheRadiusLimitsStay) {
    bs::Scene sc = HoledPage(2, 4);
    ASSERT_FALSE(sc.holes.empty());
    float r = sc.holes[0].radius;
    std::string src = WriteJpeg(dir, "h.jpg", sc.image);
    ASSERT_EQ(PG_Hole_Fill(src.c_str(), Path("o.jpg").c_str(), int(r * 2) + 5, int(r * 4) + 10), PG_OK);
    cv::Mat o = cv::imread(Path("o.jpg"), cv::IMREAD_GRAYSCALE);
    cv::Mat disc = cv::Mat::zeros(o.size(), CV_8U);
    cv::circle(disc, sc.holes[0].centre, int(r * 0.6f), 255, -1);
    EXPECT_LT(cv::mean(o, disc)[0], 100);  // still dark
}

// Text pages of the virtual camera (word-shaped blocks of print) at 200 to
// 400 dpi with two punched holes of the usual size (6 mm across, 12 mm from
// the edge, 80 mm apart) showing the platen: the holes are filled, no word
// of the text lines is.
TEST_F(Clean, HolesFilledWordsOfTheTextKept) {
    for (const int dpi : {200, 300, 400}) {
        bs::SceneSetup s;
        s.seed = std::uint64_t(dpi);
        const int pageH = int(std::lround(148 / 25.4 * dpi));  // A6
        s.pageFill = 0.9f;
        s.size = cv::Size(int(pageH / 0.9 * 1.05), int(pageH / 0.9));
        bs::Scene sc = bs::MakeScene(s);
        const bs::PageTruth& page = sc.pages.at(0);
        const float mm = (page.corners[3].y - page.corners[0].y) / 148.f;
        const cv::Vec3b platen = sc.image.at<cv::Vec3b>(2, 2);
        std::vector<bs::Hole> holes;
        for (const float dy : {-40.f, 40.f}) {
            const cv::Point2f c(page.corners[0].x + 12 * mm, (page.corners[0].y + page.corners[3].y) / 2 + dy * mm);
            holes.push_back({c, 3 * mm});
            cv::circle(sc.image, c, int(std::lround(3 * mm)), cv::Scalar(platen[0], platen[1], platen[2]), cv::FILLED,
                       cv::LINE_AA);
        }
        const std::string src = WriteJpeg(dir, "h.jpg", sc.image, dpi);
        ASSERT_EQ(PG_Hole_Fill(src.c_str(), Path("o.jpg").c_str(), 10, 300), PG_OK) << dpi;
        cv::Mat o = cv::imread(Path("o.jpg"), cv::IMREAD_GRAYSCALE), before;
        cv::cvtColor(sc.image, before, cv::COLOR_BGR2GRAY);
        for (const bs::Hole& h : holes) {
            cv::Mat disc = cv::Mat::zeros(o.size(), CV_8U), ring = cv::Mat::zeros(o.size(), CV_8U);
            cv::circle(disc, h.centre, int(h.radius), 255, -1);
            cv::circle(ring, h.centre, int(h.radius * 2.5f), 255, -1);
            cv::circle(ring, h.centre, int(h.radius * 1.5f), 0, -1);
            double darkest;
            cv::minMaxLoc(o, &darkest, nullptr, nullptr, nullptr, disc);
            EXPECT_GT(darkest, 0.75 * cv::mean(before, ring)[0]) << dpi << " dpi, hole at " << h.centre;
        }
        // Every block of print keeps its ink.
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(sc.textMask, labels, stats, centroids, 8, CV_32S);
        ASSERT_GT(n, 100) << dpi;
        int lost = 0;
        for (int i = 1; i < n; ++i) {
            const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                               stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
            const cv::Mat own = labels(box) == i;
            if (cv::mean(o(box), own)[0] > cv::mean(before(box), own)[0] + 60) ++lost;
        }
        EXPECT_EQ(lost, 0) << dpi << " dpi: blocks of print filled as holes";
    }
}

TEST_F(Clean, BadArgumentsWriteNothing) {
    cv::Mat img(100, 100, CV_8UC3, cv::Scalar(220, 220, 220));
    std::string src = WriteJpeg(dir, "s.jpg", img);
    std::string out = Path("o.jpg");
    EXPECT_EQ(PG_Hole_Fill(src.c_str(), out.c_str(), 50, 10), PG_ERR_PARAM);
    EXPECT_EQ(PG_Hole_Fill(src.c_str(), out.c_str(), 0, 10), PG_ERR_PARAM);
    EXPECT_EQ(PG_Hole_Fill(nullptr, out.c_str(), 10, 300), PG_ERR_PARAM);
    EXPECT_EQ(PG_Hole_Fill(Path("none.jpg").c_str(), out.c_str(), 10, 300), PG_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(PG_Handwritten_Erase(Path("none.jpg").c_str(), out.c_str(), 0), PG_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(PG_Handwritten_Erase(src.c_str(), "", 0), PG_ERR_PARAM);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(Clean, HandwritingErasedPrintKept) {
    for (unsigned char mode : {0, 1}) {
        bs::SceneSetup s;
        s.size = cv::Size(1400, 1000);
        s.seed = 5 + mode;
        s.handwriting = true;
        s.pageFill = 0.9f;
        bs::Scene sc = bs::MakeScene(s);
        ASSERT_GT(cv::countNonZero(sc.inkMask), 100);
        std::string src = WriteJpeg(dir, "hw.jpg", sc.image, 150, 95);
        ASSERT_EQ(PG_Handwritten_Erase(src.c_str(), Path("o.jpg").c_str(), mode), PG_OK);
        EXPECT_EQ(pg::test::FileDpi(Path("o.jpg")), 150);
        cv::Mat o = cv::imread(Path("o.jpg"));
        // Ink pixels away from print now look like paper (no colour left).
        cv::Mat inkOnly = sc.inkMask & ~sc.textMask, chroma(o.size(), CV_8U);
        for (int y = 0; y < o.rows; ++y)
            for (int x = 0; x < o.cols; ++x) {
                cv::Vec3b p = o.at<cv::Vec3b>(y, x);
                chroma.at<std::uint8_t>(y, x) =
                    std::uint8_t(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}));
            }
        int left = cv::countNonZero((chroma > 40) & inkOnly);
        EXPECT_LT(left, cv::countNonZero(inkOnly) / 50) << int(mode);
        // Printed text not under the ink keeps its dark pixels.
        cv::Mat grey, before;
        cv::cvtColor(o, grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(sc.image, before, cv::COLOR_BGR2GRAY);
        cv::Mat print = sc.textMask & ~sc.inkMask & (before < 110);
        int lost = cv::countNonZero(print & (grey > 150));
        EXPECT_LE(lost, cv::countNonZero(print) / 100) << int(mode);
        if (mode) {
            cv::Mat paper = sc.pageMask & ~sc.textMask & ~sc.inkMask;
            EXPECT_GT(cv::mean(grey, paper)[0], 235);
        }
    }
}

// A coloured picture on the page is no handwriting.
TEST_F(Clean, ColouredAreasStay) {
    cv::Mat img(800, 600, CV_8UC3, cv::Scalar(235, 240, 240));
    img(cv::Rect(100, 100, 250, 180)).setTo(cv::Scalar(40, 160, 220));
    cv::line(img, cv::Point(100, 500), cv::Point(500, 650), cv::Scalar(190, 70, 20), 3);
    std::string src = WriteJpeg(dir, "photo.jpg", img, 0, 95);
    ASSERT_EQ(PG_Handwritten_Erase(src.c_str(), Path("o.jpg").c_str(), 0), PG_OK);
    cv::Mat o = cv::imread(Path("o.jpg"));
    cv::Scalar inside = cv::mean(o(cv::Rect(120, 120, 210, 140)));
    EXPECT_NEAR(inside[1], 160, 10);
    EXPECT_NEAR(inside[2], 220, 10);
    cv::Vec3b stroke = o.at<cv::Vec3b>(575, 300);
    EXPECT_LT(std::max({stroke[0], stroke[1], stroke[2]}) - std::min({stroke[0], stroke[1], stroke[2]}), 30);
}

// Same path twice: the picture is rewritten in place.
TEST_F(Clean, InPlace) {
    bs::Scene sc = HoledPage(2, 7);
    std::string src = WriteJpeg(dir, "p.jpg", sc.image, 300);
    ASSERT_EQ(PG_Hole_Fill(src.c_str(), src.c_str(), 10, 300), PG_OK);
    ASSERT_EQ(PG_Handwritten_Erase(src.c_str(), src.c_str(), 1), PG_OK);
    EXPECT_EQ(pg::test::FileDpi(src), 300);
    EXPECT_EQ(cv::imread(src).size(), sc.image.size());
}

}  // namespace
