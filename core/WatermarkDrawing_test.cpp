/*
 * Checks the shared text handles, the alignment tables and slanted drawing. The first two tests
 * compare against literal results; the last builds a reference picture by warping the full square
 * and requires DrawTextWatermarkOnto to match it exactly. Both sides share TextBox,
 * SlantedTextOrigin and PutTextToMat, so a mismatch points at the warps, the canvas or the drawing
 * arguments rather than at the tables.
 */
#include "core/WatermarkDrawing.h"

#include "core/TextToMat.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <tuple>

namespace {

TEST(Watermark, ParamIsFortyEightBytesAndCopiesShareTheirTexts) {
    static_assert(sizeof(WatermarkParam) == 48);
    const std::size_t before = WatermarkText::LiveEntries();
    {
        WatermarkParam a;
        a.nKind = 1;
        a.strText = std::string("水印 text");
        a.strFontName = "SimHei";
        a.crColor = 0x0000FF;
        WatermarkParam b = a;
        WatermarkParam c;
        c = b;
        EXPECT_EQ(c.strText.str(), "水印 text");
        EXPECT_EQ(c.strFontName.str(), "SimHei");
        EXPECT_TRUE(c.strPicturePath.empty());
        // Three params hold the texts, but copying only raises reference counts: one entry for the
        // text, one for the face. The empty picture path has handle 0 and takes no entry.
        EXPECT_EQ(WatermarkText::LiveEntries(), before + 2);
        // Assignment moves b to a new entry and drops one reference to the old one, which a and c
        // still hold.
        b.strText = "other";
        EXPECT_EQ(a.strText.str(), "水印 text");
        EXPECT_EQ(b.strText.str(), "other");
    }
    EXPECT_EQ(WatermarkText::LiveEntries(), before);
}

TEST(Watermark, TextPlacementTables) {
    // 600 x 400 picture, box 300 x 50.
    EXPECT_EQ(StraightTextOrigin(600, 400, 300, 50, 0, 0), cv::Point(15, 1));
    EXPECT_EQ(StraightTextOrigin(600, 400, 300, 50, 1, 1), cv::Point(150, 175));
    EXPECT_EQ(StraightTextOrigin(600, 400, 300, 50, 0, 2), cv::Point(15, 340));
    // 600 x 0.95 - 300 = 270, and 400 x 0.957 - 50 = 332.8, cut to 332.
    EXPECT_EQ(StraightTextOrigin(600, 400, 300, 50, 2, 2), cv::Point(270, 332));  // 0.957
    // Codes other than 0 and 2 leave the centred start values in place.
    EXPECT_EQ(StraightTextOrigin(600, 400, 300, 50, 7, 7), cv::Point(150, 175));
    const int D = 721;  // floor(sqrt(600^2 + 400^2))
    EXPECT_EQ(SlantedTextOrigin(600, 400, D, 300, 50, 1, 1), cv::Point(210, 335));
    // Right and top: x = 721 - 25 - 300 = 396, y = (600 - 50 x 0.7072) x 0.7072 = 399.3, cut to
    // 399.
    EXPECT_EQ(SlantedTextOrigin(600, 400, D, 300, 50, 2, 0), cv::Point(396, 399));
    EXPECT_EQ(SlantedTextOrigin(600, 400, D, 300, 50, 0, 2), cv::Point(35, 257));
    EXPECT_EQ(WatermarkTextUnits("ABC"), 3);
    EXPECT_EQ(WatermarkTextUnits("水印"), 4);
    // U+00E9 takes two bytes in UTF-8 but counts once, as units follow code points.
    EXPECT_EQ(WatermarkTextUnits("é"), 1);
}

// Slanted text as the whole canvas would make it: the page turned onto the
// full square, the text drawn, the square turned back.
cv::Mat SlantedOnTheWholeCanvas(const cv::Mat& S, const std::string& text, int f, int h, int v, int angle) {
    const int W = S.cols, H = S.rows, n = WatermarkTextUnits(text);
    const int D = static_cast<int>(std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H));
    const cv::Scalar white(255, 255, 255, 255);
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(D / 2, D / 2), -angle, 1.0);
    const double ox = D / 2 - W / 2, oy = D / 2 - H / 2;
    // Centring the page comes before the turn, so its offset goes through the matrix: 320 x 240
    // gives D = 400 and an offset of (40, 80).
    turn.at<double>(0, 2) += turn.at<double>(0, 0) * ox + turn.at<double>(0, 1) * oy;
    turn.at<double>(1, 2) += turn.at<double>(1, 0) * ox + turn.at<double>(1, 1) * oy;
    cv::Mat G, F;
    cv::warpAffine(S, G, turn, cv::Size(D, D), cv::INTER_LINEAR, cv::BORDER_CONSTANT, white);
    const cv::Size box = TextBox(text, "DejaVu Sans", n, f);
    const cv::Point o = SlantedTextOrigin(W, H, D, box.width, box.height, h, v);
    // Blue, green, red of 0xA05028, and the opacity that transparency 30 yields; both must match
    // the call in the test below.
    PutTextToMat(G, text, o.x, o.y, cv::Scalar(160, 80, 40), f, "DejaVu Sans", false, false, 0.7f);
    cv::Mat back = cv::getRotationMatrix2D(cv::Point2f(D / 2, D / 2), angle, 1.0);
    back.at<double>(0, 2) -= (D - W) / 2;
    back.at<double>(1, 2) -= (D - H) / 2;
    cv::warpAffine(G, F, back, cv::Size(W, H), cv::INTER_LINEAR, cv::BORDER_CONSTANT, white);
    return F;
}

// The canvas is turned only where it is read back: the same pixels as the
// whole canvas, for pictures of any shape and with a lent canvas.
TEST(Watermark, SlantedTextAsOnTheWholeCanvas) {
    // One workspace serves all the cases, so its canvas and result meet changing sizes.
    const auto workspace = std::make_shared<WatermarkWorkspace>();
    // The last number packs both alignments as horizontal x 3 + vertical: 6 is right and top.
    for (const auto& [w, h, angle, align] :
         {std::tuple{320, 240, 45, 4}, std::tuple{241, 333, 45, 0}, std::tuple{500, 120, 45, 8},
          std::tuple{120, 500, 30, 6}, std::tuple{7, 5, 45, 4}, std::tuple{333, 1, 45, 2},
          std::tuple{320, 240, 45, 4}}) {
        cv::Mat S(h, w, CV_8UC3);
        cv::randu(S, 0, 256);
        const int f = std::max(4, w / 6);
        const cv::Mat want = SlantedOnTheWholeCanvas(S, "Slant", f, align / 3, align % 3, angle);
        for (WatermarkWorkspace* lent : {static_cast<WatermarkWorkspace*>(nullptr), workspace.get()}) {
            // Shares S's pixels without a copy; slanted drawing only reads them and gives got a
            // new matrix, so S is intact for the second pass.
            cv::Mat got = S;
            ASSERT_TRUE(
                DrawTextWatermarkOnto(got, "Slant", "DejaVu Sans", f, 0xA05028, align / 3, align % 3, angle, 30, lent));
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0)
                << w << " x " << h << " at " << angle << ", align " << align << (lent ? ", lent canvas" : "");
        }
    }
}

}  // namespace
