/*
 * Checks the colour modes on a drawn page whose paper darkens from left to right, with black bars
 * and one red and one blue ring. The page is saved once per test, converted through
 * PG_ColorConvert and read back, and the mean of small patches tells what happened to paper, text
 * and marks. The patch rectangles are fixed, so they must be moved together with the shapes in
 * ShadedPage. The last test goes through PG_CutImageByRect_W to compare the picture before and
 * after the colour mode.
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

// A page with a shading gradient, black text bars, a red and a blue mark.
cv::Mat ShadedPage() {
    cv::Mat img(600, 800, CV_8UC3);
    for (int x = 0; x < img.cols; ++x) {
        // Integer arithmetic: columns 750 to 779, the right paper patch, get 132 down to 128.
        int v = 235 - x * 110 / img.cols;  // 235 on the left, 125 on the right
        img.col(x).setTo(cv::Scalar(v, v, v));
    }
    for (int y = 60; y < 560; y += 40) img(cv::Rect(60, y, 680, 10)).setTo(cv::Scalar(25, 25, 25));
    // The rings come after the bars and so cover the bar at row 300 where they cross it. Both
    // colour patches lie across such a crossing.
    cv::circle(img, cv::Point(200, 300), 40, cv::Scalar(40, 40, 210), 6);
    cv::circle(img, cv::Point(600, 300), 40, cv::Scalar(200, 60, 30), 6);
    return img;
}

// The braces zero the fields not set here. Level 0 is outside 1 to 5 and so means level 3; variant
// 2 selects the blue stamp, other values the red one.
ImageProcessParam Mode(int mode, int level = 0, int variant = 0) {
    ImageProcessParam p{};
    p.nTypeColor = mode;
    p.nParam08 = level;
    p.nParam12 = variant;
    p.nJpegQuality = 90;
    p.nParam76 = 2;
    return p;
}

// With ch below 0 a colour picture is averaged over its three channels; otherwise ch picks one in
// BGR order, 0 for blue and 2 for red.
double Mean(const cv::Mat& m, cv::Rect r, int ch = -1) {
    cv::Scalar s = cv::mean(m(r));
    return ch < 0 ? (m.channels() == 1 ? s[0] : (s[0] + s[1] + s[2]) / 3) : s[ch];
}

class ColourModes : public ::testing::Test {
protected:
    void SetUp() override {
        dir = yp::testing::MakeTempDir("colour");
        src = WriteJpeg(dir, "src.jpg", ShadedPage(), 240, 95);
    }
    // Uses EXPECT because the ASSERT macros need a function returning void. Each call overwrites
    // out.jpg, but the decoded pictures returned earlier stay valid.
    cv::Mat Convert(const ImageProcessParam& p) {
        std::string out = (dir / "out.jpg").string();
        EXPECT_EQ(PG_ColorConvert(src.c_str(), out.c_str(), &p), PG_OK);
        EXPECT_EQ(pg::test::FileDpi(out), 240);
        // Keeps the stored channel count, which the tests use to tell grey output from colour.
        return cv::imread(out, cv::IMREAD_UNCHANGED);
    }
    std::filesystem::path dir;
    std::string src;
};

// The text patch covers rows 61 to 68 of the first bar, which fills 60 to 69, so its blurred edge
// rows stay out.
const cv::Rect kPaperLeft(20, 20, 30, 30), kPaperRight(750, 20, 30, 30), kText(100, 61, 500, 8);
const cv::Rect kRed(155, 296, 10, 8), kBlue(555, 296, 10, 8);

TEST_F(ColourModes, UnchangedAndUnknownKeepThePicture) {
    cv::Mat ref = cv::imread(src);
    // 6 is a gap in the mode numbers and the last three are out of range; ColorMode maps them all
    // to unchanged.
    for (int mode : {0, 6, 8, -1, 99}) {
        cv::Mat o = Convert(Mode(mode));
        ASSERT_EQ(o.type(), CV_8UC3) << mode;
        cv::Mat d;
        cv::absdiff(o, ref, d);
        EXPECT_LT(cv::mean(d)[0], 3) << mode;
    }
}

TEST_F(ColourModes, ShadingRemovalEvensThePaper) {
    for (int level : {1, 3, 5}) {
        cv::Mat o = Convert(Mode(PG_COLOR_SHADING, level));
        ASSERT_EQ(o.channels(), 3);
        EXPECT_GT(Mean(o, kPaperLeft), 235) << level;
        EXPECT_GT(Mean(o, kPaperRight), 235) << level;  // was 130
        // At level 1, ink of 25 on paper of 153 gives ratio index 41 and an output of 36; higher
        // levels go darker.
        EXPECT_LT(Mean(o, kText), 60) << level;
    }
}

TEST_F(ColourModes, GreyAndBlackWhite) {
    cv::Mat g = Convert(Mode(PG_COLOR_GREY));
    ASSERT_EQ(g.type(), CV_8UC1);
    // Plain grey leaves the shading in, so the dark side keeps its value.
    EXPECT_NEAR(Mean(g, kPaperRight), 128, 8);
    cv::Mat bw = Convert(Mode(PG_COLOR_BW, 3));
    ASSERT_EQ(bw.type(), CV_8UC1);
    // Level 3 cuts at index 180: paper lies near 256 and turns white, ink of 25 on 153 lies at 41
    // and turns black.
    EXPECT_GT(Mean(bw, kPaperLeft), 245);
    EXPECT_GT(Mean(bw, kPaperRight), 245);
    EXPECT_LT(Mean(bw, kText), 20);
    // Nearly every pixel is black or white (JPEG ringing aside).
    cv::Mat mid = (bw > 40) & (bw < 215);
    EXPECT_LT(cv::countNonZero(mid), int(bw.total() / 50));
}

TEST_F(ColourModes, SealKeepsItsStampColour) {
    cv::Mat red = Convert(Mode(PG_COLOR_SEAL, 3, 1));
    ASSERT_EQ(red.channels(), 3);
    // On paper of 213 the red ring (40, 40, 210) becomes about (25, 25, 255). Its margin of 230 is
    // above the 46 that level 3 asks for, so the colour stays.
    EXPECT_GT(Mean(red, kRed, 2) - Mean(red, kRed, 0), 80);              // red stamp stays red
    EXPECT_LT(std::abs(Mean(red, kBlue, 0) - Mean(red, kBlue, 2)), 15);  // blue mark turns grey
    EXPECT_GT(Mean(red, kPaperRight), 230);
    cv::Mat blue = Convert(Mode(PG_COLOR_SEAL, 3, 2));
    EXPECT_GT(Mean(blue, kBlue, 0) - Mean(blue, kBlue, 2), 80);
    EXPECT_LT(std::abs(Mean(blue, kRed, 0) - Mean(blue, kRed, 2)), 15);
}

TEST_F(ColourModes, EnhanceStretchesAndAutoChooses) {
    cv::Mat flat(400, 400, CV_8UC3, cv::Scalar(150, 150, 150));
    flat(cv::Rect(100, 100, 200, 200)).setTo(cv::Scalar(100, 100, 100));
    std::string dull = WriteJpeg(dir, "dull.jpg", flat);
    std::string out = (dir / "e.jpg").string();
    ImageProcessParam p = Mode(PG_COLOR_ENHANCE);
    ASSERT_EQ(PG_ColorConvert(dull.c_str(), out.c_str(), &p), PG_OK);
    cv::Mat e = cv::imread(out);
    // The input tones are 50 apart, enough for the stretch, which needs a span of at least 32.
    EXPECT_GT(Mean(e, cv::Rect(10, 10, 50, 50)) - Mean(e, cv::Rect(150, 150, 50, 50)), 120);
    // Automatic: a grey document gets its shading removed.
    cv::Mat a = Convert(Mode(PG_COLOR_AUTO));
    // The two rings cover about 3000 of 480000 pixels, 0.6%, below the 2% that would make
    // automatic mode choose enhancement instead.
    EXPECT_GT(Mean(a, kPaperRight), 220);
}

TEST_F(ColourModes, InPlaceAndQuality) {
    // A separate file, because the in-place call replaces it while src is still needed for the
    // second conversion.
    std::string copy = WriteJpeg(dir, "copy.jpg", ShadedPage(), 300, 95);
    ImageProcessParam p = Mode(PG_COLOR_GREY);
    p.nJpegQuality = 30;
    ASSERT_EQ(PG_ColorConvert(copy.c_str(), copy.c_str(), &p), PG_OK);
    EXPECT_EQ(cv::imread(copy, cv::IMREAD_UNCHANGED).type(), CV_8UC1);
    EXPECT_EQ(pg::test::FileDpi(copy), 300);
    std::string hq = (dir / "hq.jpg").string();
    p.nJpegQuality = 95;
    ASSERT_EQ(PG_ColorConvert(src.c_str(), hq.c_str(), &p), PG_OK);
    // Both outputs are grey versions of the same page, so the size difference comes from the
    // quality setting.
    EXPECT_LT(std::filesystem::file_size(copy), std::filesystem::file_size(hq));
    EXPECT_EQ(PG_ColorConvert(src.c_str(), nullptr, &p), PG_ERR_PARAM);
}

// The work copy holds the page before the colour mode, the output after it.
TEST_F(ColourModes, WorkCopyBeforeColourMode) {
    std::string work = (dir / "w.jpg").string(), out = (dir / "o.jpg").string();
    ImageProcessParam p = Mode(PG_COLOR_BW, 3);
    // The rectangle covers the whole 800 x 600 page, so the patch positions still apply to the cut
    // pictures.
    ASSERT_EQ(PG_CutImageByRect_W(src.c_str(), work.c_str(), out.c_str(), PG_Rect{0, 0, 800, 600}, &p), PG_OK);
    EXPECT_EQ(cv::imread(work, cv::IMREAD_UNCHANGED).channels(), 3);
    EXPECT_NEAR(Mean(cv::imread(work), kPaperRight), 128, 8);
    EXPECT_EQ(cv::imread(out, cv::IMREAD_UNCHANGED).channels(), 1);
}

}  // namespace
