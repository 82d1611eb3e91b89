/*
 * Drives the view with the calls a window would make and checks zoom, pan, rectangles and corners
 * afterwards. Each test gets a fresh view laid into a fixed 800 x 600 client area, so the expected
 * numbers can be worked out by hand. The steps within a test build on each other: a later
 * expectation often depends on the zoom, pan or angle left by an earlier step.
 */
#include "camera_control/OstrixView.h"

#include <gtest/gtest.h>

namespace {

using ostrix::CamView;

// At zoom 100 and angle 0 the picture fills this client area exactly, from 0 to 800 and 0 to 600.
// SetUp has to recompute, because the reset leaves the rectangles empty.
class ViewTest : public ::testing::Test {
protected:
    CamView view{[](int* w, int* h) {
        *w = 800;
        *h = 600;
    }};
    void SetUp() override {
        view.ResetForOpen();
        view.Recompute();
    }
};

TEST_F(ViewTest, QuarterTurnsTradeZoomWithTheMinimum) {
    EXPECT_EQ(view.SetAngle(45), 28);
    EXPECT_EQ(view.SetAngle(90), 0);
    EXPECT_EQ(view.Zoom(), 75);
    EXPECT_EQ(view.MinZoom(), 75);
    VGR_RECT r = view.ImageRect();
    EXPECT_EQ(r.right - r.left, 450);  // 600 * 75 / 100
    EXPECT_EQ(r.bottom - r.top, 600);
    EXPECT_EQ(view.SetAngle(270), 0);  // still a quarter turn: no second shrink
    EXPECT_EQ(view.Zoom(), 75);
    EXPECT_EQ(view.SetAngle(0), 0);
    EXPECT_EQ(view.Zoom(), 100);
    EXPECT_EQ(view.MinZoom(), 100);
    // Two steps up give 120. The half turn leaves that alone, while the quarter turn after it
    // gives 120 * 0.75 = 90.
    view.Wheel(120);
    view.Wheel(120);
    EXPECT_EQ(view.SetAngle(180), 0);
    EXPECT_EQ(view.Zoom(), 120);
    EXPECT_EQ(view.SetAngle(90), 0);
    EXPECT_EQ(view.Zoom(), 90);
}

TEST_F(ViewTest, WheelStopsAtTheMinimumAndPansWithTheLeftButton) {
    view.Wheel(static_cast<short>(-120));
    EXPECT_EQ(view.Zoom(), 100);
    view.Wheel(120);
    EXPECT_EQ(view.Zoom(), 110);
    // At 110 the picture is 880 wide and centred: (800 - 880) / 2 = -40.
    EXPECT_EQ(view.ImageRect().left, -40);
    view.LButtonDown(true, 0, 1, 100, 100);
    view.Wheel(120);  // ignored while dragging
    EXPECT_EQ(view.Zoom(), 110);
    view.MouseMove(1, 130, 90);
    EXPECT_EQ(view.Snapshot().panX, 30);
    EXPECT_EQ(view.Snapshot().panY, -10);
    // The centred position of -40 plus the pan of 30.
    EXPECT_EQ(view.ImageRect().left, -10);
    view.MouseMove(0, 200, 200);  // button no longer down: nothing
    EXPECT_EQ(view.Snapshot().panX, 30);
    view.LButtonUp();
    view.RButtonUp();
    EXPECT_EQ(view.Zoom(), 100);
    EXPECT_EQ(view.Snapshot().panX, 0);
    view.LButtonDown(false, 0, 1, 10, 10);  // closed device: no drag
    EXPECT_FALSE(view.Dragging());
}

// Type 3 at minimum zoom draws without control. From (200, 150) to (600, 450) covers a quarter to
// three quarters of each side.
TEST_F(ViewTest, CropRectangleAtMinimumZoomInManualCropMode) {
    view.LButtonDown(true, 3, 1, 200, 150);
    view.MouseMove(1, 600, 450);
    view.LButtonUp();
    float crop[8];
    view.CropCorners(crop);
    EXPECT_FLOAT_EQ(crop[0], 0.25f);
    EXPECT_FLOAT_EQ(crop[1], 0.25f);
    // Indexes 4 and 5 hold the corner opposite the pressed point.
    EXPECT_FLOAT_EQ(crop[4], 0.75f);
    EXPECT_FLOAT_EQ(crop[5], 0.75f);
    const ostrix::ViewSnapshot s = view.Snapshot();
    EXPECT_TRUE(s.HasOverlay());
    EXPECT_FLOAT_EQ(s.overlay[0], 0.25f);
    EXPECT_FLOAT_EQ(s.overlay[2], 0.75f);
    view.LButtonDblClk(0);  // other types keep it
    EXPECT_TRUE(view.Snapshot().HasOverlay());
    view.LButtonDblClk(3);
    EXPECT_FALSE(view.Snapshot().HasOverlay());
}

TEST_F(ViewTest, ZoomedWithoutControlPansEvenInManualCropMode) {
    view.Wheel(120);
    // The zoom is 110 and the minimum 100, so a press without control starts a pan.
    view.LButtonDown(true, 3, 1, 100, 100);
    view.MouseMove(1, 150, 100);
    EXPECT_EQ(view.Snapshot().panX, 50);
    EXPECT_FALSE(view.Snapshot().HasOverlay());
    view.LButtonUp();
    view.LButtonDown(true, 3, 1 | 8, 100, 100);  // control: draws
    view.MouseMove(1 | 8, 300, 300);
    EXPECT_TRUE(view.Snapshot().HasOverlay());
    // Drawing must leave the pan of the earlier drag as it was.
    EXPECT_EQ(view.Snapshot().panX, 50);
}

TEST_F(ViewTest, CropOnATurnedViewMapsIntoTheUnturnedFrame) {
    ASSERT_EQ(view.SetAngle(90), 0);  // image rectangle 175..625 x 0..600
    // This is the top left corner of the turned picture, which maps to the frame's bottom left.
    view.LButtonDown(true, 3, 1, 175, 0);
    view.MouseMove(1, 400, 300);  // left half, top half of the view
    const ostrix::ViewSnapshot s = view.Snapshot();
    // view (u, v) in [0, .5] x [0, .5] is frame (v, 1 - u): x in [0, .5], y in [.5, 1]
    EXPECT_FLOAT_EQ(s.overlay[0], 0.0f);
    EXPECT_FLOAT_EQ(s.overlay[1], 0.5f);
    EXPECT_FLOAT_EQ(s.overlay[4], 0.5f);
    EXPECT_FLOAT_EQ(s.overlay[5], 1.0f);
    // a point outside the picture is held at its edge
    view.MouseMove(1, 790, 300);
    // x = 790 is held at 625, and (625 - 175) / 450 = 1. Index 2 is the x of the corner that
    // follows the cursor.
    float crop[8];
    view.CropCorners(crop);
    EXPECT_FLOAT_EQ(crop[2], 1.0f);
    EXPECT_EQ(view.SetAngle(0), 0);  // a new angle drops the rectangle
    view.CropCorners(crop);
    EXPECT_FLOAT_EQ(crop[2], 0.0f);
}

}  // namespace
