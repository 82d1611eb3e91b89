#include "canvas/RubberBandControl.h"
#include "platform/dui/UIlib.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr UINT kFrameMsg = 1398;

TEventUI MouseEvent(int type, int x, int y) {
    TEventUI e;
    e.Type = type;
    e.ptMouse = POINT{x, y};
    return e;
}

// A frame inside a plain parent of 500 x 500, driven by events directly.
struct Frame {
    Frame() {
        parent.SetPos(RECT{0, 0, 500, 500}, false);
        parent.Add(frame);
        frame->SetFloat(true);
    }
    void Drag(POINT from, std::vector<POINT> steps) {
        TEventUI move = MouseEvent(UIEVENT_MOUSEMOVE, from.x, from.y);
        frame->DoEvent(move);
        TEventUI down = MouseEvent(UIEVENT_BUTTONDOWN, from.x, from.y);
        frame->DoEvent(down);
        for (POINT p : steps) {
            TEventUI step = MouseEvent(UIEVENT_MOUSEMOVE, p.x, p.y);
            frame->DoEvent(step);
        }
        POINT end = steps.empty() ? from : steps.back();
        TEventUI up = MouseEvent(UIEVENT_BUTTONUP, end.x, end.y);
        frame->DoEvent(up);
    }
    CContainerUI parent;
    RubberBandControl* frame = new RubberBandControl;  // owned by the parent
};

TEST(RubberBandControl, DraggedEdgesAndCornersFlipWhenTheyCrossTheOppositeSide) {
    struct Case {
        const char* what;
        POINT grab;
        std::vector<POINT> steps;
        RECT expected;
        int codeAfter;
    };
    const std::vector<Case> cases = {
        {"left edge past the right edge",
         {100, 150},
         {{250, 150}, {260, 150}},
         {200, 100, 260, 200},
         RubberBandControl::kHitRight},
        {"top edge past the bottom edge",
         {150, 100},
         {{150, 240}},
         {100, 200, 200, 240},
         RubberBandControl::kHitBottom},
        {"top-left corner past the right edge",
         {100, 100},
         {{240, 120}, {250, 130}},
         {200, 120, 250, 130},
         RubberBandControl::kHitBottomRight},
        {"bottom-right corner up and left",
         {200, 200},
         {{150, 150}},
         {100, 100, 150, 150},
         RubberBandControl::kHitBottomRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame f;
        f.frame->SetFrameRect(100, 100, 200, 200);
        TEventUI move = MouseEvent(UIEVENT_MOUSEMOVE, c.grab.x, c.grab.y);
        f.frame->DoEvent(move);
        TEventUI down = MouseEvent(UIEVENT_BUTTONDOWN, c.grab.x, c.grab.y);
        f.frame->DoEvent(down);
        EXPECT_EQ(f.frame->IsDragging(), 1);
        for (POINT p : c.steps) {
            TEventUI step = MouseEvent(UIEVENT_MOUSEMOVE, p.x, p.y);
            f.frame->DoEvent(step);
        }
        EXPECT_EQ(f.frame->GetPos(), c.expected);
        EXPECT_EQ(f.frame->GetHitCode(), c.codeAfter);
    }
}

TEST(RubberBandControl, ResizeRefusesFramesOfFivePixelsAndAcceptsSix) {
    Frame f;
    f.frame->SetFrameRect(100, 100, 200, 200);
    f.Drag({200, 150}, {{105, 150}});
    EXPECT_EQ(f.frame->GetPos(), (RECT{100, 100, 200, 200})) << "5 px wide is refused";
    f.Drag({200, 150}, {{106, 150}});
    EXPECT_EQ(f.frame->GetPos(), (RECT{100, 100, 106, 200})) << "6 px wide is accepted";
    f.Drag({150, 200}, {{150, 105}});
    EXPECT_EQ(f.frame->GetPos(), (RECT{100, 100, 106, 200})) << "5 px high is refused";
}

TEST(RubberBandControl, MovesStayInsideTheLimitLessTheMargin) {
    {
        Frame f;
        f.frame->SetMargin(20);
        f.frame->SetLimitRect(0, 0, 500, 500);
        f.frame->SetFrameRect(100, 100, 200, 200);
        f.Drag({150, 150}, {{120, 150}, {60, 150}, {10, 150}});
        EXPECT_EQ(f.frame->GetPos(), (RECT{20, 100, 120, 200}));
    }
    {
        Frame f;  // margin 0: a move that touches the limit is refused
        f.frame->SetLimitRect(0, 0, 500, 500);
        f.frame->SetFrameRect(100, 100, 200, 200);
        f.Drag({150, 150}, {{51, 150}});
        EXPECT_EQ(f.frame->GetPos(), (RECT{1, 100, 101, 200}));
        f.Drag({50, 150}, {{49, 150}});
        EXPECT_EQ(f.frame->GetPos(), (RECT{1, 100, 101, 200}));
    }
    {
        Frame f;  // without a limit the parent's rectangle is the limit
        f.frame->SetFrameRect(100, 100, 200, 200);
        f.Drag({150, 150}, {{150, 460}});
        EXPECT_EQ(f.frame->GetPos(), (RECT{100, 100, 200, 200}));
    }
}

TEST(RubberBandControl, EdgeOnlyModeReactsOnlyToTheEdgesOfItsMask) {
    Frame f;
    f.frame->SetEdgeOnlyMode(1);
    f.frame->SetEdgeMask(12);
    f.frame->SetFrameRect(100, 100, 200, 200);
    EXPECT_EQ(f.frame->HitTest(100, 150), RubberBandControl::kHitLeft);
    EXPECT_EQ(f.frame->HitTest(200, 150), RubberBandControl::kHitRight);
    EXPECT_EQ(f.frame->GetCursor(), IDC_SIZEWE);
    EXPECT_EQ(f.frame->HitTest(150, 100), RubberBandControl::kHitNone) << "top edge not in the mask";
    EXPECT_EQ(f.frame->HitTest(150, 200), RubberBandControl::kHitNone) << "bottom edge not in the mask";
    EXPECT_EQ(f.frame->HitTest(150, 150), RubberBandControl::kHitNone) << "inside";
    EXPECT_EQ(f.frame->HitTest(102, 102), RubberBandControl::kHitLeft) << "no corners: the left edge";
    EXPECT_EQ(f.frame->GetCursor(), IDC_SIZEWE) << "the cursor is left as it was";
    EXPECT_EQ(f.frame->HitTest(150, 150), RubberBandControl::kHitNone);
    EXPECT_EQ(f.frame->GetCursor(), IDC_SIZEWE);

    f.frame->SetEdgeOnlyMode(0);
    EXPECT_EQ(f.frame->HitTest(102, 102), RubberBandControl::kHitTopLeft);
    EXPECT_EQ(f.frame->HitTest(150, 150), RubberBandControl::kHitInside);
    EXPECT_EQ(f.frame->GetCursor(), IDC_SIZEALL);
    EXPECT_EQ(f.frame->HitTest(300, 300), RubberBandControl::kHitNone);
    EXPECT_EQ(f.frame->GetCursor(), IDC_CROSS);
    // An edge test looks at one coordinate only.
    EXPECT_EQ(f.frame->HitTest(105, 400), RubberBandControl::kHitLeft);
}

TEST(RubberBandControl, DisabledDraggingIgnoresTheMouse) {
    Frame f;
    f.frame->SetDragEnabled(0);
    f.frame->SetFrameRect(100, 100, 200, 200);
    f.Drag({150, 150}, {{170, 170}});
    EXPECT_EQ(f.frame->GetPos(), (RECT{100, 100, 200, 200}));
    EXPECT_EQ(f.frame->IsDragging(), 0);
}

TEST(RubberBandControl, CollapseKeepsTopAndBottom) {
    Frame f;
    f.frame->SetFrameRect(100, 100, 200, 200);
    f.frame->CollapseFrame();
    EXPECT_EQ(f.frame->GetPos(), (RECT{0, 100, 0, 200}));
}

}  // namespace
