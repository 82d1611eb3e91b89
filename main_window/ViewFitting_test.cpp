#include "main_window/ViewFitting.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    int pw, ph, w, h, editMode, displayMode;
    int expectW, expectH;
};

TEST(ViewFitting, SizesForEachModeAndEditMode) {
    const FitCase cases[] = {
        // 2000 x 1000 in 800 x 600: width, height (both sides shrink on), one to one.
        {800, 600, 2000, 1000, 0, DISPLAY_FIT_WIDTH, 800, 400},
        {800, 600, 2000, 1000, 0, DISPLAY_FIT_HEIGHT, 800, 400},
        {800, 600, 2000, 1000, 0, DISPLAY_ONE_TO_ONE, 2000, 1000},
        // A tall picture fitted to the height keeps its aspect.
        {800, 600, 1000, 2000, 0, DISPLAY_FIT_HEIGHT, 300, 600},
        // A small picture keeps its size in every mode, and fills the panel in edit modes 1 and 2.
        {800, 600, 400, 300, 0, DISPLAY_ONE_TO_ONE, 400, 300},
        {800, 600, 400, 300, 0, DISPLAY_FIT_WIDTH, 400, 300},
        {800, 600, 400, 300, 0, DISPLAY_FIT_HEIGHT, 400, 300},
        {800, 600, 400, 300, 1, DISPLAY_FIT_HEIGHT, 800, 600},
        {800, 600, 400, 300, 2, DISPLAY_ONE_TO_ONE, 800, 600},
        // No picture.
        {800, 600, 0, 300, 0, DISPLAY_FIT_HEIGHT, 0, 0},
        {800, 600, -1, -1, 1, DISPLAY_FIT_HEIGHT, 0, 0},
    };
    for (const FitCase& c : cases) {
        const CImageSize s = ComputeViewFitSize(c.pw, c.ph, c.w, c.h, c.editMode, c.displayMode);
        EXPECT_EQ(s.Width(), c.expectW) << c.w << "x" << c.h << " mode " << c.displayMode << " edit " << c.editMode;
        EXPECT_EQ(s.Height(), c.expectH) << c.w << "x" << c.h << " mode " << c.displayMode << " edit " << c.editMode;
    }
}

TEST(ViewFitting, PageEdgeControlFitsBothWaysOnceOneSideIsTooLarge) {
    struct EdgeCase {
        int w, h, displayMode;
        int expectW, expectH;
    };
    const EdgeCase cases[] = {
        // Fits: kept in every mode, never enlarged.
        {400, 300, DISPLAY_ONE_TO_ONE, 400, 300},
        {400, 300, DISPLAY_FIT_WIDTH, 400, 300},
        {400, 300, DISPLAY_FIT_HEIGHT, 400, 300},
        // Only the height is too large: mode 1 still fits the width.
        {400, 1200, DISPLAY_FIT_WIDTH, 800, 2400},
        {400, 1200, DISPLAY_FIT_HEIGHT, 200, 600},
        {400, 1200, DISPLAY_ONE_TO_ONE, 200, 600},
        // Mode 0 scales the whole picture down.
        {2000, 1000, DISPLAY_ONE_TO_ONE, 800, 400},
        {2000, 1000, DISPLAY_FIT_HEIGHT, 800, 400},
        {0, 300, DISPLAY_FIT_WIDTH, 0, 0},
    };
    for (const EdgeCase& c : cases) {
        const CImageSize s = ComputeEdgeFitSize(800, 600, c.w, c.h, c.displayMode);
        EXPECT_EQ(s.Width(), c.expectW) << c.w << "x" << c.h << " mode " << c.displayMode;
        EXPECT_EQ(s.Height(), c.expectH) << c.w << "x" << c.h << " mode " << c.displayMode;
    }
}

TEST(ViewFitting, OneToOneIsCentredBeyondThePanel) {
    const RECT panel{100, 50, 900, 650};
    const RECT rc = CenterInPanel(panel, CImageSize(2000, 1000));
    EXPECT_EQ(rc.left, 100 - 600);
    EXPECT_EQ(rc.right, 900 + 600);
    EXPECT_EQ(rc.top, 50 - 200);
    EXPECT_EQ(rc.bottom, 650 + 200);
}

TEST(ViewFitting, DisplayOptionNames) {
    EXPECT_EQ(DisplayModeOfOption("Display_lr"), DISPLAY_FIT_WIDTH);
    EXPECT_EQ(DisplayModeOfOption("Display_ud"), DISPLAY_FIT_HEIGHT);
    EXPECT_EQ(DisplayModeOfOption("Display_121"), DISPLAY_ONE_TO_ONE);
    EXPECT_EQ(DisplayModeOfOption("display_lr"), -1);
    EXPECT_EQ(DisplayModeOfOption(""), -1);
}

}  // namespace
