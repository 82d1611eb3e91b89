/*
 * Pins the menu geometry to fixed numbers: reading the stored width, placing the rectangles and
 * limiting a drag.
 */
#include "main_window/SideMenuLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(SideMenuLayout, StoredWidthAndDefault) {
    EXPECT_EQ(MenuWidthFromSetting("", false), 200);
    EXPECT_EQ(MenuWidthFromSetting("0", false), 200);
    EXPECT_EQ(MenuWidthFromSetting("wide", false), 200);
    // Parses as a number, yet lies below 1 and so takes the default.
    EXPECT_EQ(MenuWidthFromSetting("-40", false), 200);
    EXPECT_EQ(MenuWidthFromSetting("300", false), 300);
    // Used as it stands outside the drag limits.
    EXPECT_EQ(MenuWidthFromSetting("1500", false), 1500);
    // The same text gives 300 above; only the video flag differs.
    EXPECT_EQ(MenuWidthFromSetting("300", true), 200);
}

TEST(SideMenuLayout, MaskStripAndShadow) {
    const SideMenuRects a = ComputeSideMenuRects(200, 40, 900, 1600);
    EXPECT_EQ(a.mask.left, 170);
    EXPECT_EQ(a.mask.right, 200);
    EXPECT_EQ(a.strip.left, 201);
    EXPECT_EQ(a.strip.right, 207);
    // 1600 - 260 = 1340: the shadow follows the background width, not the menu width.
    EXPECT_EQ(a.shadow.left, 1340);
    EXPECT_EQ(a.shadow.right, 1346);
    EXPECT_EQ(a.shadow.top, 40);
    const SideMenuRects b = ComputeSideMenuRects(300, 48, 900, 1600);
    EXPECT_EQ(b.mask.left, 270);
    EXPECT_EQ(b.strip.left, 301);
    EXPECT_EQ(b.strip.right, 307);
    EXPECT_EQ(b.menu.top, 48);
    // No rectangle turns negative for a narrow menu or window.
    const SideMenuRects c = ComputeSideMenuRects(10, 40, 900, 100);
    // 10 - 30 and 100 - 260 would both be negative, so each left edge is held at 0.
    EXPECT_EQ(c.mask.left, 0);
    EXPECT_EQ(c.shadow.left, 0);
}

TEST(SideMenuLayout, DragClampsTo70And1000) {
    // The cursor moved 254 - 204 = 50 to the right, so 200 grows to 250.
    EXPECT_EQ(DraggedMenuWidth(200, 204, 254), 250);
    EXPECT_EQ(DraggedMenuWidth(200, 204, -500), 70);
    EXPECT_EQ(DraggedMenuWidth(200, 204, 5000), 1000);
    EXPECT_EQ(ComputeSideMenuRects(70, 40, 900, 1600).mask.left, 40);
    EXPECT_EQ(ComputeSideMenuRects(1000, 40, 900, 1600).mask.left, 970);
}

}  // namespace
