// One selection frame without a window: handle lengths, hit parts, the drag
// states with their flips, bounds.
#include "canvas/FrameControl.h"

#include <gtest/gtest.h>

namespace {

CFrameControl IdleFrame(RECT rc, RECT bounds = RECT{0, 0, 1000, 1000}) {
    CFrameControl f(rc);
    f.SetShownParts(CFrameControl::kShowCorners | CFrameControl::kShowEdges | CFrameControl::kShowLabel);
    f.SetGrabParts(CFrameControl::kGrabBody | CFrameControl::kGrabCorners | CFrameControl::kGrabEdges);
    f.SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
    return f;
}

// Presses on pt as a user does: the move that comes first finds the part.
void Grab(CFrameControl& f, POINT pt) {
    f.OnMouseMove(pt);
    f.OnButtonDown(pt);
}

TEST(FrameControl, HandleLengthsFollowTheFrameSize) {
    struct Case {
        RECT rc;
        int corner, edge;
    } cases[] = {
        {{0, 0, 200, 300}, 20, 20},  // both sides of 100 or more: the set lengths
        {{0, 0, 80, 200}, 16, 16},   // a side below 100: a fifth of the shorter side
        {{0, 0, 10, 10}, 4, 2},      // corners never below 4, edges have no floor
        {{50, 50, 0, 0}, 10, 10},    // turned over: measured normalised
    };
    for (const Case& c : cases) {
        CFrameControl f(c.rc);
        EXPECT_EQ(f.CornerLength(), c.corner) << c.rc.right;
        EXPECT_EQ(f.EdgeLength(), c.edge) << c.rc.right;
    }
    const auto corners = IdleFrame({100, 100, 180, 300}).CornerHandleLines();
    EXPECT_EQ(corners[0].horizontal, (RECT{100, 100, 116, 100}));
    EXPECT_EQ(corners[3].vertical, (RECT{180, 284, 180, 300}));
    const auto edges = IdleFrame({100, 100, 180, 300}).EdgeHandleLines();
    EXPECT_EQ(edges[0], (RECT{132, 100, 148, 100})) << "centred on the top side";
    EXPECT_EQ(edges[1], (RECT{180, 192, 180, 208})) << "right side";
}

TEST(FrameControl, HitPartsAndWhatEachGrabAllows) {
    CFrameControl f = IdleFrame({100, 100, 300, 300});
    struct Case {
        POINT pt;
        uint8_t part, index;
    } cases[] = {
        {{101, 101}, 2, 1},                                          // top-left corner line
        {{299, 110}, 2, 2},                                          // top-right, on the vertical line
        {{110, 300}, 2, 3}, {{300, 300}, 2, 4}, {{200, 101}, 3, 1},  // top edge handle
        {{300, 200}, 3, 2}, {{200, 300}, 3, 3}, {{100, 200}, 3, 4}, {{130, 100}, 4, 0},  // border between handles: move
        {{200, 200}, 1, 0},                                                              // inside: the body
        {{97, 200}, 1, 0},  // just outside, within the handle width
        {{90, 200}, 0, 0},
    };
    for (const Case& c : cases) {
        const FrameHit hit = f.HitTest(c.pt);
        EXPECT_EQ(hit.part, c.part) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(hit.index, c.index) << c.pt.x << "," << c.pt.y;
    }
    f.SetGrabParts(CFrameControl::kGrabCorners);
    EXPECT_EQ(f.HitTest({130, 100}).part, 0) << "no border grab without the body bit";
    EXPECT_EQ(f.HitTest({101, 101}).part, 2);
    f.SetShownParts(0);
    EXPECT_EQ(f.HitTest({101, 101}).part, 0) << "a handle that is not drawn does not answer";
}

TEST(FrameControl, CornerAndEdgeDragsFlipToTheOppositePart) {
    CFrameControl f = IdleFrame({100, 100, 200, 200});
    Grab(f, {101, 101});
    ASSERT_EQ(f.GetState(), CFrameControl::kCornerDrag);
    f.OnMouseMove({150, 150});
    EXPECT_EQ(f.GetRect(), (RECT{150, 150, 200, 200}));
    f.OnMouseMove({230, 240});  // past the bottom-right corner
    EXPECT_EQ(f.GetRect(), (RECT{200, 200, 230, 240}));
    EXPECT_EQ(f.GetHit().index, 4) << "continues as the bottom-right corner";
    f.OnMouseMove({260, 270});
    EXPECT_EQ(f.GetRect(), (RECT{200, 200, 260, 270}));
    f.OnButtonUp({260, 270});
    EXPECT_EQ(f.GetState(), CFrameControl::kIdle);

    CFrameControl e = IdleFrame({100, 100, 200, 200});
    Grab(e, {100, 150});  // left edge handle
    ASSERT_EQ(e.GetState(), CFrameControl::kEdgeDrag);
    e.OnMouseMove({250, 150});
    EXPECT_EQ(e.GetRect(), (RECT{200, 100, 250, 200}));
    EXPECT_EQ(e.GetHit().index, 2) << "the left edge carried past the right continues as the right edge";
    e.OnMouseMove({300, 150});
    EXPECT_EQ(e.GetRect(), (RECT{200, 100, 300, 200}));
}

TEST(FrameControl, MovesOutOfBoundsAreRefusedAndResizesClipped) {
    CFrameControl f = IdleFrame({100, 100, 200, 200}, {50, 50, 400, 400});
    Grab(f, {130, 100});  // border between the handles: move
    ASSERT_EQ(f.GetState(), CFrameControl::kMoving);
    f.OnMouseMove({100, 90});
    EXPECT_EQ(f.GetRect(), (RECT{70, 90, 170, 190}));
    f.OnMouseMove({70, 90});  // left would be 40, outside the bounds
    EXPECT_EQ(f.GetRect(), (RECT{70, 90, 170, 190}));
    f.OnMouseMove({80, 95});  // the refused step is not caught up later
    EXPECT_EQ(f.GetRect(), (RECT{80, 95, 180, 195}));
    f.OnButtonUp({80, 95});

    CFrameControl r = IdleFrame({100, 100, 200, 200}, {50, 50, 400, 400});
    Grab(r, {200, 200});
    r.OnMouseMove({500, 450});
    EXPECT_EQ(r.GetRect(), (RECT{100, 100, 400, 400})) << "clipped to the bounds";
    // Turned over past the bounds: normalised, then clipped.
    r.OnMouseMove({20, 30});
    EXPECT_EQ(r.GetRect(), (RECT{50, 50, 100, 100}));
    EXPECT_EQ(r.GetHit().index, 1);
}

TEST(FrameControl, NewFramesAreDrawnFromThePressAndCopiesStartWithoutAHit) {
    CFrameControl f;
    EXPECT_EQ(f.GetState(), CFrameControl::kNone);
    f.SetBounds(0, 0, 500, 500);
    f.BeginNew();
    f.OnButtonDown({600, 10});
    EXPECT_FALSE(f.IsDragging()) << "a press outside the bounds draws nothing";
    f.OnButtonDown({300, 300});
    f.OnMouseMove({250, 260});
    EXPECT_EQ(f.GetRect(), (RECT{300, 300, 250, 260})) << "not normalised while drawing";
    f.OnButtonUp({250, 260});
    EXPECT_EQ(f.GetRect(), (RECT{250, 260, 300, 300}));
    EXPECT_EQ(f.GetState(), CFrameControl::kIdle) << "drawn up and left, it has an area all the same";

    CFrameControl g;
    g.SetBounds(0, 0, 500, 500);
    g.BeginNew();
    g.OnButtonDown({10, 10});
    g.OnButtonUp({10, 10});
    EXPECT_EQ(g.GetState(), CFrameControl::kNew) << "a click without area stays new";

    CFrameControl h = IdleFrame({100, 100, 200, 200});
    h.OnMouseMove({101, 101});
    ASSERT_EQ(h.GetHit().part, 2);
    CFrameControl copy(h);
    EXPECT_EQ(copy.GetHit().part, 0);
    EXPECT_EQ(copy.GetRect(), h.GetRect());
    CFrameControl assigned;
    assigned = h;
    EXPECT_EQ(assigned.GetHit().part, 2);
}

}  // namespace
