#include "platform/fotrik/Fotrik.h"

#include <gtest/gtest.h>

namespace {

// A 2 x 3 picture whose pixels are numbered row by row.
cv::Mat Numbered() {
    cv::Mat m(2, 3, CV_8UC1);
    for (int i = 0; i < 6; ++i) m.at<unsigned char>(i / 3, i % 3) = static_cast<unsigned char>(i + 1);
    return m;
}

TEST(Fotrik, TurnsByCodeIntoANewPicture) {
    struct Case {
        int code;
        cv::Size size;
        unsigned char topLeft;
        unsigned char bottomRight;
    };
    // 1 2 3 / 4 5 6: right turn starts with 4, left turn with 3, half with 6.
    for (const Case c : {Case{kFotrikTurnRight, {2, 3}, 4, 3}, Case{kFotrikTurnHalf, {3, 2}, 6, 1},
                         Case{kFotrikTurnLeft, {2, 3}, 3, 4}}) {
        SCOPED_TRACE(c.code);
        const cv::Mat src = Numbered();
        const cv::Mat out = RotateBasic(src, c.code);
        ASSERT_EQ(out.size(), c.size);
        EXPECT_EQ(out.at<unsigned char>(0, 0), c.topLeft);
        EXPECT_EQ(out.at<unsigned char>(out.rows - 1, out.cols - 1), c.bottomRight);
        EXPECT_NE(out.data, src.data);
        EXPECT_EQ(cv::countNonZero(src != Numbered()), 0) << "the source stays";
    }
}

TEST(Fotrik, RefusesUnknownCodesAndEmptyPictures) {
    EXPECT_TRUE(RotateBasic(Numbered(), 3).empty());
    EXPECT_TRUE(RotateBasic(Numbered(), -1).empty());
    EXPECT_TRUE(RotateBasic(cv::Mat(), kFotrikTurnLeft).empty());
    const cv::Mat colour(4, 5, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_EQ(RotateBasic(colour, kFotrikTurnLeft).type(), CV_8UC3);
}

}  // namespace
