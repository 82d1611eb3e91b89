/*
 * Checks the flight geometry with hand-worked numbers: the centre points from FlyPoints and the
 * shrunken rectangles from FlyStepRect, including equal end points and a window smaller than the
 * step.
 */
#include "main_window/FlyAnimation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FlyAnimation, TenPointsFromTheWindowTowardsTheIndicator) {
    const POINT from{1000, 500};
    const POINT to{100, 20};
    const std::vector<POINT> points = FlyPoints(from, to);
    ASSERT_EQ(points.size(), 10u);
    EXPECT_EQ(points.front().x, from.x);
    EXPECT_EQ(points.front().y, from.y);
    // The last lies a tenth of the way from the indicator back to the window.
    EXPECT_EQ(points.back().x, 190);
    EXPECT_EQ(points.back().y, 68);
    for (std::size_t i = 1; i < points.size(); ++i) {
        EXPECT_LT(points[i].x, points[i - 1].x);
        EXPECT_LT(points[i].y, points[i - 1].y);
    }
    EXPECT_TRUE(FlyPoints(to, to).empty());
}

TEST(FlyAnimation, StepShrinksAndCentres) {
    const RECT window{100, 100, 985, 810};  // 885 x 710
    const RECT step = FlyStepRect(window, 88, 71, POINT{500, 400});
    EXPECT_EQ(step.right - step.left, 885 - 88);
    // Each side loses 71 / 2 = 35 in whole numbers, so the height shrinks by 70, not 71.
    EXPECT_EQ(step.bottom - step.top, 710 - 70);
    EXPECT_EQ(step.left, 500 - (885 - 88) / 2);
    // Four pixels less five on each side would give -6; the size is held at 0.
    const RECT tiny = FlyStepRect(RECT{0, 0, 4, 4}, 10, 10, POINT{0, 0});
    EXPECT_GE(tiny.right - tiny.left, 0);
    EXPECT_GE(tiny.bottom - tiny.top, 0);
}

}  // namespace
