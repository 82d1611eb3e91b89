/*
 * Checks the geometry functions against fixed numbers, for book pages on a 2000 x 3000 picture.
 * Small builders give the boxes the names that the functions look for. Box texts are also tested
 * as a round trip: write them from a rectangle, read them back, expect the same rectangle. Empty,
 * degenerate and out-of-range inputs stand next to the normal ones.
 */
#include "batch/CutGeometry.h"

#include <gtest/gtest.h>

namespace {

// Outer and gutter swap sides between this builder and RightBoxes: on a left page the outer box is
// EditL_Left, on a right page EditR_Right. Those two names select the rules with "--"; the others
// are plain strip widths.
CutBoxes LeftBoxes(const char* outer, const char* gutter, const char* top, const char* bottom) {
    return {{"EditL_Left", outer}, {"EditL_Right", gutter}, {"EditVerCut_Top", top}, {"EditVerCut_Bottom", bottom}};
}
CutBoxes RightBoxes(const char* outer, const char* gutter, const char* top, const char* bottom) {
    return {{"EditR_Right", outer}, {"EditR_Left", gutter}, {"EditVerCut_Top", top}, {"EditVerCut_Bottom", bottom}};
}
CutBoxes Baselines(const char* up, const char* down, const char* left, const char* right) {
    return {{"Edit_left_up", up}, {"Edit_left_down", down}, {"Edit_left_left", left}, {"Edit_left_right", right}};
}

TEST(CutGeometry, CutLineBoxesGiveTheCutRectangle) {
    const RECT q = MakeRect(0, 0, 2000, 3000);
    struct Case {
        CutBoxes boxes;
        RECT expected;
    };
    // First case: left = 2000 - 1800, right = 2000 - 50, bottom = 3000 - 30. The last two leave
    // nothing: "0" in EditL_Left puts left at 2000, equal to right, and "1000" with "1500" puts
    // left at 1000, beyond right at 500.
    const Case cases[] = {
        {LeftBoxes("1800", "50", "20", "30"), MakeRect(200, 20, 1950, 2970)},
        {LeftBoxes("--", "0", "0", "0"), q},
        {RightBoxes("--", "0", "0", "0"), q},
        {RightBoxes("1800", "150", "20", "30"), MakeRect(150, 20, 1800, 2970)},
        // Past the width: the picture's edge.
        {RightBoxes("5000", "0", "0", "0"), q},
        // Text that is no number reads 0; the rectangle stays on the picture.
        {LeftBoxes("--", "abc", "-40", " 12px"), MakeRect(0, 0, 2000, 2988)},
        // Nothing left.
        {LeftBoxes("0", "0", "0", "0"), RECT{}},
        {LeftBoxes("1000", "1500", "0", "0"), RECT{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BaselineRectFromEdits(q, c.boxes), c.expected) << c.boxes[0].text << " " << c.boxes[1].text;
    }
    // The count is checked before any name or text, so three blank boxes are enough.
    EXPECT_EQ(BaselineRectFromEdits(q, CutBoxes(3)), RECT{});
}

TEST(CutGeometry, WritingTheBoxesRoundTrips) {
    const RECT p = MakeRect(0, 0, 2000, 3000);
    // The third rectangle mixes both forms: its left edge is uncut and written as "--" for the
    // left page, while its right edge is cut by a single pixel.
    for (const RECT& r : {MakeRect(200, 20, 1950, 2970), p, MakeRect(0, 5, 1999, 3000)}) {
        CutBoxes left = LeftBoxes("", "", "", "");
        CutBoxes right = RightBoxes("", "", "", "");
        WriteEditsFromRect(p, r, left);
        WriteEditsFromRect(p, r, right);
        EXPECT_EQ(BaselineRectFromEdits(p, left), r);
        EXPECT_EQ(BaselineRectFromEdits(p, right), r);
    }
    CutBoxes left = LeftBoxes("", "", "", "");
    CutBoxes right = RightBoxes("", "", "", "");
    WriteEditsFromRect(p, p, left);
    WriteEditsFromRect(p, p, right);
    EXPECT_EQ(left[0].text, "--");
    EXPECT_EQ(right[0].text, "--");
    // The gutter box gets a plain 0, as "--" belongs to the outer boxes.
    EXPECT_EQ(left[1].text, "0");
    WriteEditsFromRect(p, MakeRect(200, 20, 1950, 2970), left);
    EXPECT_EQ(left[0].text, "1800");
    EXPECT_EQ(left[1].text, "50");
    EXPECT_EQ(left[2].text, "20");
    EXPECT_EQ(left[3].text, "30");
}

TEST(CutGeometry, ThumbsAndPicturePixels) {
    const RECT picture = MakeRect(0, 0, 2000, 3000);
    const RECT span = MakeRect(10, 0, 510, 750);  // 0.25 view pixels per pixel
    // Scale 0 and the whole span give the whole picture.
    EXPECT_EQ(ThumbsToSourceRect(MakeRect(50, 50, 100, 100), span, picture, 0.0f), picture);
    EXPECT_EQ(ThumbsToSourceRect(span, span, picture, 0.25f), picture);
    // The span's left offset of 10 comes off before the division: (60 - 10) / 0.25 = 200 and (498
    // - 10) / 0.25 = 1952.
    EXPECT_EQ(ThumbsToSourceRect(MakeRect(60, 5, 498, 740), span, picture, 0.25f), MakeRect(200, 20, 1952, 2960));
    // Beyond the span: clipped to the picture.
    EXPECT_EQ(ThumbsToSourceRect(MakeRect(0, 0, 600, 800), span, picture, 0.25f), picture);

    const CutBoxes boxes = LeftBoxes("1800", "50", "20", "30");
    // The right strip of 50 scales to 12.5 and is truncated to 12, so right is 510 - 12 = 498.
    // Reading 498 back gives 1952 as above, not the 1950 set by the box.
    EXPECT_EQ(BaselineToThumbsRect(boxes, picture, span, 0.25f), MakeRect(60, 5, 498, 743));
    // A rectangle that leaves the span gives the empty rectangle.
    EXPECT_EQ(PictureRectToThumbs(MakeRect(-400, 0, 2000, 3000), picture, span, 0.25f), RECT{});
    EXPECT_EQ(PictureRectToThumbs(picture, picture, span, 0.25f), span);
}

TEST(CutGeometry, OwnFramesInPicturePixels) {
    // A 500 x 400 view of a 2000 x 1600 picture: s = 0.25, k = 25, 10 view pixels are 40.
    const RECT view = MakeRect(100, 50, 600, 450);
    EXPECT_EQ(FrameToSourceRect(MakeRect(110, 60, 590, 440), view, SIZE{2000, 1600}), MakeRect(40, 40, 1960, 1560));
    EXPECT_EQ(FrameToSourceRect(view, view, SIZE{2000, 1600}), MakeRect(0, 0, 2000, 1600));
    // Below 1 %: 50 x 40 view pixels of a 10000 x 8000 picture (s = 0.005, k = 0).
    const RECT tiny = MakeRect(0, 0, 50, 40);
    // The margins are divided by s itself here: 5 / 0.005 = 1000 and 4 / 0.005 = 800.
    EXPECT_EQ(FrameToSourceRect(MakeRect(5, 4, 45, 36), tiny, SIZE{10000, 8000}), MakeRect(1000, 800, 9000, 7200));
    EXPECT_EQ(MulDiv(10, 10000, 25), 4000);
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(7, 1, 0), -1);
}

TEST(CutGeometry, SpansAndThumbValues) {
    const SliderRanges ranges{0, 500, 0, 600};
    // A preview filling its panel spans the sliders.
    EXPECT_EQ(PreviewSpan(MakeRect(20, 30, 520, 630), MakeRect(20, 30, 520, 630), ranges), MakeRect(0, 0, 500, 600));
    // A narrower preview against the panel's right edge.
    EXPECT_EQ(PreviewSpan(MakeRect(120, 80, 520, 580), MakeRect(20, 30, 520, 630), ranges),
              MakeRect(100, 50, 500, 550));
    const RECT thumbs = ThumbsFromValues(10, 400, 50, 550, 600);
    EXPECT_EQ(thumbs, MakeRect(10, 50, 400, 550));
    // v1 comes from the bottom, 600 - 500 = 100, and v2 from the top, 600 - 20 = 580.
    const ThumbValues v = ValuesFromThumbs(MakeRect(10, 20, 400, 500), 600);
    EXPECT_EQ(ThumbsFromValues(v.h1, v.h2, v.v1, v.v2, 600), MakeRect(10, 20, 400, 500));
}

TEST(CutGeometry, BatchCutBaselines) {
    const RECT r = MakeRect(0, 0, 1000, 800);
    EXPECT_EQ(FrameFromBaselines(r, Baselines("100", "100", "50", "50"), true), MakeRect(50, 100, 950, 700));
    EXPECT_EQ(FrameFromBaselines(r, Baselines("--", "--", "--", "--"), false), r);
    // The centre is (500, 400): up 300 gives 100, down 300 gives 700, left 450 gives 50 and right
    // 450 gives 950.
    EXPECT_EQ(FrameFromBaselines(r, Baselines("300", "300", "450", "450"), false), MakeRect(50, 100, 950, 700));
    EXPECT_EQ(FrameFromBaselines(r, Baselines("0", "0", "0", "0"), true), r);
    EXPECT_EQ(FrameFromBaselines(r, CutBoxes(2), true), RECT{});

    // A mode switch rewrites the boxes and keeps the frame.
    const RECT frame = MakeRect(50, 100, 950, 700);
    CutBoxes boxes = Baselines("", "", "", "");
    BaselinesFromFrame(frame, r, false, boxes);
    EXPECT_EQ(boxes[0].text, "300");
    EXPECT_EQ(boxes[2].text, "450");
    EXPECT_EQ(FrameFromBaselines(r, boxes, false), frame);
    // The frame is computed into a temporary before the call starts, so overwriting the boxes it
    // came from does not disturb it.
    BaselinesFromFrame(FrameFromBaselines(r, boxes, false), r, true, boxes);
    EXPECT_EQ(boxes[0].text, "100");
    EXPECT_EQ(FrameFromBaselines(r, boxes, true), frame);
    BaselinesFromFrame(r, r, false, boxes);
    for (const CutBox& b : boxes) EXPECT_EQ(b.text, "--");
    EXPECT_EQ(FrameFromBaselines(r, boxes, false), r);

    // Slider frames: null at scale 0.
    const RECT d = MakeRect(0, 0, 500, 400);
    EXPECT_EQ(SliderFrameToPicture(MakeRect(10, 10, 100, 100), d, r, 0.0f), RECT{});
    // The frame equals the display, so the whole picture is returned without dividing by the
    // scale.
    EXPECT_EQ(SliderFrameToPicture(d, d, r, 0.5f), r);
    EXPECT_EQ(SliderFrameToWindow(MakeRect(10, 10, 100, 100), MakeRect(5, 0, 505, 400), MakeRect(25, 40, 525, 440)),
              MakeRect(30, 50, 120, 140));
}

TEST(CutGeometry, FitSizeNeverEnlarges) {
    EXPECT_EQ(FitSize(300, 200, 570, 400), (SIZE{300, 200}));
    // 600 / 2000 = 0.3 is smaller than 400 / 1000 = 0.4 and sets both sides.
    EXPECT_EQ(FitSize(2000, 1000, 600, 400), (SIZE{600, 300}));
    EXPECT_EQ(FitSize(0, 1000, 600, 400), (SIZE{0, 0}));
}

}  // namespace
