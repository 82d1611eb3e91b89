/*
 * Runs hole filling and handwriting removal on generated pages and measures the result against
 * what was drawn on them. A page is built in memory together with its hole positions or its print
 * and ink masks, written as a JPEG, passed through a PG_ call and read back for the pixel checks.
 * Brightness limits for filled holes are taken relative to the paper around each hole in the
 * input, so they hold for any paper tone. Tests that loop reuse the same file names, so each round
 * has to read its output before the next call overwrites it. The last test skips the files and
 * calls pg::FillHoles on a picture in memory.
 */
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "platform/book_scene/BookScene.h"
#include "platform/pagora/PagoraInternal.h"
#include "platform/pagora/PagoraTestSupport.h"
#include "testing/TestHome.h"

namespace bs = yp::book_scene;
using pg::test::WriteJpeg;

namespace {

// gtest builds a new fixture for each test, so SetUp runs each time. BadArgumentsWriteNothing
// relies on this: it needs a directory that holds no o.jpg yet.
class Clean : public ::testing::Test {
protected:
    void SetUp() override { dir = yp::testing::MakeTempDir("clean"); }
    // Returns a string by value; using c_str() on it directly in a call works because the
    // temporary lives until the end of the full expression.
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
        // Without a hole the loop below would check nothing and the test would pass.
        ASSERT_FALSE(sc.holes.empty());
        std::string src = WriteJpeg(dir, "h.jpg", sc.image, 200);
        ASSERT_EQ(PG_Hole_Fill(src.c_str(), Path("o.jpg").c_str(), 10, 300), PG_OK);
        // The 200 dpi given to the source must come back from the output, so the resolution has to
        // survive decoding and encoding.
        EXPECT_EQ(pg::test::FileDpi(Path("o.jpg")), 200);
        cv::Mat o = cv::imread(Path("o.jpg"), cv::IMREAD_GRAYSCALE), before;
        cv::cvtColor(sc.image, before, cv::COLOR_BGR2GRAY);
        for (const bs::Hole& h : sc.holes) {
            // Nothing darker than 75% of the surrounding paper inside the
            // hole and its rim.
            cv::Mat disc = cv::Mat::zeros(o.size(), CV_8U), ring = cv::Mat::zeros(o.size(), CV_8U);
            // Three pixels beyond the radius take in the rim, where a partial fill would leave a
            // dark ring. With radius 20 the disc reaches 23 pixels, and the paper ring runs from
            // 36 to 50.
            cv::circle(disc, h.centre, int(h.radius + 3), 255, -1);
            cv::circle(ring, h.centre, int(h.radius * 2 + 10), 255, -1);
            // Clears the middle of the ring mask, so the hole and its soft edge do not pull down
            // the paper mean.
            cv::circle(ring, h.centre, int(h.radius * 1.5 + 6), 0, -1);
            double paper = cv::mean(before, ring)[0];
            double darkest;
            // The first output is the minimum under the mask, so a single dark pixel fails the
            // check. Paper of mean 200 demands more than 150 everywhere in the disc.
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
    // Both limits lie above the hole's diameter: radius 20 gives 45 and 90. The hole is too small
    // whether the limits are read as radii or as diameters.
    ASSERT_EQ(PG_Hole_Fill(src.c_str(), Path("o.jpg").c_str(), int(r * 2) + 5, int(r * 4) + 10), PG_OK);
    cv::Mat o = cv::imread(Path("o.jpg"), cv::IMREAD_GRAYSCALE);
    cv::Mat disc = cv::Mat::zeros(o.size(), CV_8U);
    // Only the inner 60% is measured, which keeps the blurred edge out of the mean.
    cv::circle(disc, sc.holes[0].centre, int(r * 0.6f), 255, -1);
    EXPECT_LT(cv::mean(o, disc)[0], 100);  // still dark
}

// A punched A6 page of the virtual camera's print (word-shaped blocks, its
// text 12 mm further in than the renderer's margin, where binders leave
// room) at dpi, on the dark platen, with two holes of the usual size (6 mm
// across, 12 mm from the edge, 80 mm apart) showing the platen. The page's
// print mask and the holes come with it.
struct PunchedPage {
    cv::Mat image, print;
    std::vector<bs::Hole> holes;
};
PunchedPage Punched(int dpi, std::uint64_t seed) {
    // Pixels per millimetre. At 300 dpi this is 11.81, so the paper becomes 1240 x 1748, the
    // binding strip 141 and the platen border 70 pixels.
    const double mm = dpi / 25.4;
    const cv::Size paper(int(105 * mm), int(148 * mm));
    const int binding = int(12 * mm), border = int(6 * mm);
    bs::SceneSetup s;
    s.seed = seed;
    // The print is rendered narrower by the binding strip, so that pasted beside the strip it ends
    // exactly at the paper's right edge.
    const bs::FlatPages flat = bs::MakeFlatPages(s, cv::Size(paper.width - binding, paper.height), 1);
    PunchedPage p;
    p.image = cv::Mat(paper.height + 2 * border, paper.width + 2 * border, CV_8UC3, cv::Scalar(38, 40, 44));
    // A view into p.image, not a copy: what is written to the sheet lands in the picture.
    cv::Mat sheet = p.image(cv::Rect(border, border, paper.width, paper.height));
    // The binding strip takes its colour from a pixel near the corner of the rendered page, so it
    // matches the paper pasted next to it.
    sheet.setTo(flat.colour.at<cv::Vec3b>(2, 2));
    flat.colour.copyTo(sheet(cv::Rect(binding, 0, flat.colour.cols, flat.colour.rows)));
    cv::Mat grey;
    cv::cvtColor(p.image, grey, cv::COLOR_BGR2GRAY);
    // Taken before the holes are drawn, or they would count as print and filling them would look
    // like lost words. The platen is below 128 too, so the four border strips are cleared next.
    p.print = grey < 128;
    p.print(cv::Rect(0, 0, p.image.cols, border)).setTo(0);
    p.print(cv::Rect(0, p.image.rows - border, p.image.cols, border)).setTo(0);
    p.print(cv::Rect(0, 0, border, p.image.rows)).setTo(0);
    p.print(cv::Rect(p.image.cols - border, 0, border, p.image.rows)).setTo(0);
    for (const double dy : {-40.0, 40.0}) {
        // Centres lie 40 mm above and below the middle of the sheet. At 300 dpi that is 472 pixels
        // each way from row 944, with a radius of 35.4.
        const cv::Point2f c(float(border + 12 * mm), float(border + paper.height / 2 + dy * mm));
        p.holes.push_back({c, float(3 * mm)});
        cv::circle(p.image, c, int(std::lround(3 * mm)), cv::Scalar(38, 40, 44), cv::FILLED, cv::LINE_AA);
    }
    // The matrix is unsigned, so negative draws are cut to 0 and the noise only brightens pixels;
    // the addition saturates at 255.
    cv::Mat noise(p.image.size(), CV_8UC3);
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(3));
    p.image += noise;
    return p;
}

// Punched text pages at 200 to 400 dpi: the holes are filled, no word of
// the text lines is.
TEST_F(Clean, HolesFilledWordsOfTheTextKept) {
    for (const int dpi : {200, 300, 400}) {
        const PunchedPage page = Punched(dpi, std::uint64_t(dpi));
        const std::string src = WriteJpeg(dir, "h.jpg", page.image, dpi);
        ASSERT_EQ(PG_Hole_Fill(src.c_str(), Path("o.jpg").c_str(), 10, 300), PG_OK) << dpi;
        cv::Mat o = cv::imread(Path("o.jpg"), cv::IMREAD_GRAYSCALE), before;
        cv::cvtColor(page.image, before, cv::COLOR_BGR2GRAY);
        for (const bs::Hole& h : page.holes) {
            cv::Mat disc = cv::Mat::zeros(o.size(), CV_8U), ring = cv::Mat::zeros(o.size(), CV_8U);
            // No extra rim here, unlike the first test. At 200 dpi the radius is 23.6, so the disc
            // has radius 23 and the ring runs from 35 to 59.
            cv::circle(disc, h.centre, int(h.radius), 255, -1);
            cv::circle(ring, h.centre, int(h.radius * 2.5f), 255, -1);
            cv::circle(ring, h.centre, int(h.radius * 1.5f), 0, -1);
            double darkest;
            cv::minMaxLoc(o, &darkest, nullptr, nullptr, nullptr, disc);
            EXPECT_GT(darkest, 0.75 * cv::mean(before, ring)[0]) << dpi << " dpi, hole at " << h.centre;
        }
        // Every word of print keeps its ink.
        cv::Mat words;
        // A kernel of one row closes gaps along a line, 4 pixels wide at 200 dpi and 8 at 400,
        // without joining one text line to the next.
        cv::dilate(page.print, words, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(dpi / 50, 1)));
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(words, labels, stats, centroids, 8, CV_32S);
        // Label 0 is the background, so this asks for at least 100 separate blocks; with few or
        // none the count of lost words would mean little.
        ASSERT_GT(n, 100) << dpi;
        int lost = 0;
        for (int i = 1; i < n; ++i) {
            const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                               stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
            // Uses the mask from before the dilation, so the paper in the closed gaps does not
            // enter the ink mean.
            const cv::Mat ink = page.print(box);
            // A filled word jumps to paper brightness, far more than 60 levels, while
            // recompression shifts the mean much less.
            if (cv::mean(o(box), ink)[0] > cv::mean(before(box), ink)[0] + 60) ++lost;
        }
        EXPECT_EQ(lost, 0) << dpi << " dpi: words filled as holes";
    }
}

TEST_F(Clean, BadArgumentsWriteNothing) {
    cv::Mat img(100, 100, CV_8UC3, cv::Scalar(220, 220, 220));
    std::string src = WriteJpeg(dir, "s.jpg", img);
    std::string out = Path("o.jpg");
    // Limits in the wrong order and a lower limit of zero are refused with the same code as a null
    // path.
    EXPECT_EQ(PG_Hole_Fill(src.c_str(), out.c_str(), 50, 10), PG_ERR_PARAM);
    EXPECT_EQ(PG_Hole_Fill(src.c_str(), out.c_str(), 0, 10), PG_ERR_PARAM);
    EXPECT_EQ(PG_Hole_Fill(nullptr, out.c_str(), 10, 300), PG_ERR_PARAM);
    // A source that does not exist has its own error code, distinct from a bad argument.
    EXPECT_EQ(PG_Hole_Fill(Path("none.jpg").c_str(), out.c_str(), 10, 300), PG_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(PG_Handwritten_Erase(Path("none.jpg").c_str(), out.c_str(), 0), PG_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(PG_Handwritten_Erase(src.c_str(), "", 0), PG_ERR_PARAM);
    // One check at the end covers all the calls above, since they share the same output path.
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
                // The spread between the largest and smallest channel measures colour: 0 for grey,
                // 170 for a blue such as (190, 70, 20).
                chroma.at<std::uint8_t>(y, x) =
                    std::uint8_t(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}));
            }
        int left = cv::countNonZero((chroma > 40) & inkOnly);
        // Less than 2% of the ink may stay coloured. The comparison is strict, so a mask of under
        // 50 pixels fails instead of passing unnoticed.
        EXPECT_LT(left, cv::countNonZero(inkOnly) / 50) << int(mode);
        // Printed text not under the ink keeps its dark pixels.
        cv::Mat grey, before;
        cv::cvtColor(o, grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(sc.image, before, cv::COLOR_BGR2GRAY);
        cv::Mat print = sc.textMask & ~sc.inkMask & (before < 110);
        // Print started below 110 and must exceed 150 to count as lost, so a shift of up to 40
        // levels from recompression is tolerated.
        int lost = cv::countNonZero(print & (grey > 150));
        EXPECT_LE(lost, cv::countNonZero(print) / 100) << int(mode);
        // Only mode 1 is expected to whiten the paper as well; mode 0 is not held to a paper
        // brightness.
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
    // A thin blue stroke stands in for handwriting beside the solid rectangle: the first must go,
    // the second must stay.
    cv::line(img, cv::Point(100, 500), cv::Point(500, 650), cv::Scalar(190, 70, 20), 3);
    std::string src = WriteJpeg(dir, "photo.jpg", img, 0, 95);
    ASSERT_EQ(PG_Handwritten_Erase(src.c_str(), Path("o.jpg").c_str(), 0), PG_OK);
    cv::Mat o = cv::imread(Path("o.jpg"));
    // Measured 20 pixels inside the rectangle, away from edges that compression blurs.
    cv::Scalar inside = cv::mean(o(cv::Rect(120, 120, 210, 140)));
    EXPECT_NEAR(inside[1], 160, 10);
    EXPECT_NEAR(inside[2], 220, 10);
    // Row first, then column: the point (300, 575) is the middle of the stroke.
    cv::Vec3b stroke = o.at<cv::Vec3b>(575, 300);
    EXPECT_LT(std::max({stroke[0], stroke[1], stroke[2]}) - std::min({stroke[0], stroke[1], stroke[2]}), 30);
}

// Same path twice: the picture is rewritten in place.
TEST_F(Clean, InPlace) {
    bs::Scene sc = HoledPage(2, 7);
    std::string src = WriteJpeg(dir, "p.jpg", sc.image, 300);
    ASSERT_EQ(PG_Hole_Fill(src.c_str(), src.c_str(), 10, 300), PG_OK);
    // Reads the file the call before has just rewritten, so it also shows that the in-place result
    // is a valid picture.
    ASSERT_EQ(PG_Handwritten_Erase(src.c_str(), src.c_str(), 1), PG_OK);
    EXPECT_EQ(pg::test::FileDpi(src), 300);
    EXPECT_EQ(cv::imread(src).size(), sc.image.size());
}

}  // namespace

// Holes a little more than their width from the text of a full page are
// holes, not words of its lines.
TEST(HolesBesideText, AreFilled) {
    for (int seed : {201, 202, 205}) {
        bs::SceneSetup s;
        s.seed = seed;
        s.size = cv::Size(1600, 1200);
        // Gives 3 holes for seed 201 and 4 for seeds 202 and 205.
        s.holes = 2 + (seed - 200) % 3;
        s.pageFill = 0.9f;
        const bs::Scene sc = bs::MakeScene(s);
        // FillHoles changes its argument, so it works on a clone and sc.image stays as the
        // reference for the paper brightness.
        cv::Mat img = sc.image.clone();
        pg::FillHoles(img, 10, 300);
        cv::Mat after, before;
        cv::cvtColor(img, after, cv::COLOR_BGR2GRAY);
        cv::cvtColor(sc.image, before, cv::COLOR_BGR2GRAY);
        for (const bs::Hole& h : sc.holes) {
            cv::Mat disc = cv::Mat::zeros(after.size(), CV_8U), ring = cv::Mat::zeros(after.size(), CV_8U);
            cv::circle(disc, h.centre, int(h.radius + 3), 255, -1);
            cv::circle(ring, h.centre, int(h.radius * 2 + 10), 255, -1);
            cv::circle(ring, h.centre, int(h.radius * 1.5 + 6), 0, -1);
            double darkest = 0;
            cv::minMaxLoc(after, &darkest, nullptr, nullptr, nullptr, disc);
            // Compared as a ratio, so a failure prints the fraction of the paper brightness that
            // was reached.
            EXPECT_GE(darkest / cv::mean(before, ring)[0], 0.75)
                << "seed " << seed << ", hole at " << h.centre.x << "," << h.centre.y;
        }
    }
}
