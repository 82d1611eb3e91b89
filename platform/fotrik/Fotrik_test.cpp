/*
 * Checks both forms of RotateBasic, and HoldsPixelsAlone, against a small numbered picture and
 * against OpenCV's own cv::rotate. The numbered picture shows by its corners which way it was
 * turned; random pictures then widen the check to more sizes, pixel types and parts of larger
 * pictures. Whether a buffer was reused is judged by its data address, since equal pixels alone
 * would not tell. Each test makes its own pictures, so their order does not matter.
 */
#include "platform/fotrik/Fotrik.h"

#include <gtest/gtest.h>

namespace {

// A 2 x 3 picture whose pixels are numbered row by row.
cv::Mat Numbered() {
    cv::Mat m(2, 3, CV_8UC1);
    // i / 3 is the row and i % 3 the column: i = 4 lands in row 1, column 1 and holds 5.
    for (int i = 0; i < 6; ++i) m.at<unsigned char>(i / 3, i % 3) = static_cast<unsigned char>(i + 1);
    return m;
}

TEST(Fotrik, TurnsByCodeIntoANewPicture) {
    struct Case {
        int code;
        // Width comes first in cv::Size: the source of 2 rows and 3 columns is {3, 2}, and a
        // quarter turn makes it {2, 3}.
        cv::Size size;
        // Two opposite corners settle the direction: the right turn gives 4 1 / 5 2 / 6 3, the
        // left one 3 6 / 2 5 / 1 4.
        unsigned char topLeft;
        unsigned char bottomRight;
    };
    // 1 2 3 / 4 5 6: right turn starts with 4, left turn with 3, half with 6.
    for (const Case c : {Case{kFotrikTurnRight, {2, 3}, 4, 3}, Case{kFotrikTurnHalf, {3, 2}, 6, 1},
                         Case{kFotrikTurnLeft, {2, 3}, 3, 4}}) {
        SCOPED_TRACE(c.code);
        const cv::Mat src = Numbered();
        const cv::Mat out = RotateBasic(src, c.code);
        // Ends the test on a wrong size, because the corner reads below would leave an empty
        // picture.
        ASSERT_EQ(out.size(), c.size);
        EXPECT_EQ(out.at<unsigned char>(0, 0), c.topLeft);
        EXPECT_EQ(out.at<unsigned char>(out.rows - 1, out.cols - 1), c.bottomRight);
        EXPECT_NE(out.data, src.data);
        EXPECT_EQ(cv::countNonZero(src != Numbered()), 0) << "the source stays";
    }
}

TEST(Fotrik, RefusesUnknownCodesAndEmptyPictures) {
    // 3 and -1 lie just outside the codes 0 to 2, one on each side.
    EXPECT_TRUE(RotateBasic(Numbered(), 3).empty());
    EXPECT_TRUE(RotateBasic(Numbered(), -1).empty());
    EXPECT_TRUE(RotateBasic(cv::Mat(), kFotrikTurnLeft).empty());
    const cv::Mat colour(4, 5, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_EQ(RotateBasic(colour, kFotrikTurnLeft).type(), CV_8UC3);
}

}  // namespace

namespace {

cv::Mat Noise(int rows, int cols, int type) {
    cv::Mat m(rows, cols, type);
    // The upper bound is exclusive, so 8-bit pixels take values from 0 to 255.
    cv::randu(m, 0, 256);
    return m;
}

// Whatever is neither the right nor the half turn becomes the left one, so callers pass the three
// known codes only.
int CvTurn(int code) {
    return code == kFotrikTurnRight ? cv::ROTATE_90_CLOCKWISE
                                    : (code == kFotrikTurnHalf ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE);
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
    // Size and type are compared first, since cv::norm throws on pictures that differ in them. The
    // largest difference over all channels is 0 only when every value agrees.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(Fotrik, MatchesTheLibraryTurnForOddSizesAndChannels) {
    for (const int type : {CV_8UC1, CV_8UC3, CV_8UC4, CV_16UC3})
        for (const cv::Size size : {cv::Size(1, 1), cv::Size(7, 5), cv::Size(65, 33), cv::Size(67, 130)})
            for (const int code : {kFotrikTurnRight, kFotrikTurnHalf, kFotrikTurnLeft}) {
                SCOPED_TRACE(testing::Message() << "type " << type << ", " << size << ", code " << code);
                const cv::Mat src = Noise(size.height, size.width, type);
                cv::Mat expected;
                cv::rotate(src, expected, CvTurn(code));
                EXPECT_TRUE(Same(RotateBasic(src, code), expected));
                cv::Mat into;
                ASSERT_TRUE(RotateBasic(src, into, code));
                EXPECT_TRUE(Same(into, expected));
                // A part of a larger picture turns as the part alone.
                const cv::Mat big = Noise(size.height + 3, size.width + 2, type);
                // Starts at column 1, row 2 and leaves a column and a row over at the far sides.
                // Its rows are therefore further apart than they are long, and a turn that took
                // them as contiguous would pick up neighbouring pixels.
                const cv::Mat part = big(cv::Rect(1, 2, size.width, size.height));
                cv::rotate(part.clone(), expected, CvTurn(code));
                EXPECT_TRUE(Same(RotateBasic(part, code), expected));
            }
}

TEST(Fotrik, ReusesOnlyATargetNothingElseShares) {
    const cv::Mat src = Noise(48, 64, CV_8UC3);
    cv::Mat expected;
    cv::rotate(src, expected, cv::ROTATE_90_COUNTERCLOCKWISE);

    // A target of the turned shape held alone: turned into its own pixels.
    cv::Mat target(64, 48, CV_8UC3, cv::Scalar(9, 9, 9));
    const unsigned char* pixels = target.data;
    ASSERT_TRUE(RotateBasic(src, target, kFotrikTurnLeft));
    EXPECT_EQ(target.data, pixels);
    EXPECT_TRUE(Same(target, expected));

    // A target another matrix shares: that one keeps its pixels.
    cv::Mat shared(64, 48, CV_8UC3, cv::Scalar(7, 7, 7));
    // Copies the header only: both matrices now refer to one buffer, whose reference count is 2.
    const cv::Mat other = shared;
    ASSERT_TRUE(RotateBasic(src, shared, kFotrikTurnLeft));
    EXPECT_NE(shared.data, other.data);
    // countNonZero takes one channel only, so reshape lays the three side by side and each is
    // compared with 7.
    EXPECT_EQ(cv::countNonZero(other.reshape(1) != 7), 0);
    EXPECT_TRUE(Same(shared, expected));

    // The source as its own target (a square one, the shape would fit).
    cv::Mat square = Noise(32, 32, CV_8UC1);
    // A real copy, since the turn below replaces what square holds.
    const cv::Mat before = square.clone();
    cv::rotate(before, expected, cv::ROTATE_90_CLOCKWISE);
    // Names the same matrix as square, so writing straight into the target would overwrite pixels
    // still to be read.
    const cv::Mat& source = square;
    ASSERT_TRUE(RotateBasic(source, square, kFotrikTurnRight));
    EXPECT_TRUE(Same(square, expected));

    // A target of another shape is made anew; failures release it.
    cv::Mat small(3, 3, CV_8UC1);
    ASSERT_TRUE(RotateBasic(src, small, kFotrikTurnHalf));
    EXPECT_EQ(small.size(), src.size());
    // small holds a turned picture by now, so finding it empty shows that the failure released it.
    EXPECT_FALSE(RotateBasic(src, small, 7));
    EXPECT_TRUE(small.empty());
    cv::Mat kept = Noise(4, 4, CV_8UC1);
    EXPECT_FALSE(RotateBasic(cv::Mat(), kept, kFotrikTurnLeft));
    EXPECT_TRUE(kept.empty());
}

TEST(Fotrik, TellsAPictureHeldAlone) {
    cv::Mat own(4, 4, CV_8UC1);
    EXPECT_TRUE(HoldsPixelsAlone(own));
    {
        // The second header lives only to the end of this block; once it is gone, own is the sole
        // holder again.
        const cv::Mat copy = own;
        EXPECT_FALSE(HoldsPixelsAlone(own));
    }
    EXPECT_TRUE(HoldsPixelsAlone(own));
    unsigned char outside[16] = {};
    // A matrix laid over memory of the caller's has no reference count, so nothing can tell who
    // else uses those bytes.
    EXPECT_FALSE(HoldsPixelsAlone(cv::Mat(4, 4, CV_8UC1, outside)));
    EXPECT_FALSE(HoldsPixelsAlone(cv::Mat()));
}

}  // namespace
