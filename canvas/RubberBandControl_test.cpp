/*
 * Checks the crop frame in two ways. Frame hands events straight to the control inside a bare
 * parent, which suits the rules for hits, flips, smallest size and limits. OwnedFrame puts the
 * control in a real window, drives it with simulated mouse input and also checks the posted
 * messages and the drawn pixels. In both, a drag begins with a pointer move to the grab point,
 * then the press. Where a test makes several drags, each starts from the rectangle the previous
 * one left, so their order matters.
 */
#include "canvas/RubberBandControl.h"

#include "platform/dui/DuiTestSupport.h"
#include "platform/dui/UIlib.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Lies between WM_USER (1024) and 0x7FFF, the range for a window's private messages, so no system
// message can be mistaken for it.
constexpr UINT kFrameMsg = 1398;

// Callers keep the result in a local variable, because DoEvent takes its event by non-const
// reference and cannot bind to a temporary.
TEventUI MouseEvent(int type, int x, int y) {
    TEventUI e;
    e.Type = type;
    e.ptMouse = POINT{x, y};
    return e;
}

// A frame inside a plain parent of 500 x 500, driven by events directly.
struct Frame {
    Frame() {
        // Tests that set no limit are bounded by this rectangle, so their frames must stay within
        // 0 to 500.
        parent.SetPos(RECT{0, 0, 500, 500}, false);
        parent.Add(frame);
        frame->SetFloat(true);
    }
    // Plays a whole drag: hover, press, one move per step, release. The release comes at the last
    // step, or at the grab point when there are no steps, so it adds no movement of its own.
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
    // Each frame starts as 100,100,200,200. In the first case the left edge goes to 250, past the
    // right edge at 200, so the frame becomes 200 to 250 and the grabbed edge is now the right
    // one; the second step to 260 shows that the drag goes on with the new code. The last case
    // crosses nothing and keeps its code.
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
        // A new frame for each case, as the previous one is left in the middle of its drag.
        // Frame::Drag is not used because the hit code is read before a release.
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
    // The right edge goes to the pointer: 105 - 100 leaves 5, which is refused and keeps the old
    // rectangle, while 106 - 100 leaves 6.
    f.Drag({200, 150}, {{105, 150}});
    EXPECT_EQ(f.frame->GetPos(), (RECT{100, 100, 200, 200})) << "5 px wide is refused";
    f.Drag({200, 150}, {{106, 150}});
    EXPECT_EQ(f.frame->GetPos(), (RECT{100, 100, 106, 200})) << "6 px wide is accepted";
    // The frame is now only 100 to 106 wide, yet x 150 still grabs the bottom edge, since an edge
    // hit depends on y alone here. The height would be 105 - 100 = 5.
    f.Drag({150, 200}, {{150, 105}});
    EXPECT_EQ(f.frame->GetPos(), (RECT{100, 100, 106, 200})) << "5 px high is refused";
}

TEST(RubberBandControl, MovesStayInsideTheLimitLessTheMargin) {
    {
        Frame f;
        f.frame->SetMargin(20);
        f.frame->SetLimitRect(0, 0, 500, 500);
        f.frame->SetFrameRect(100, 100, 200, 200);
        // The steps move by -30, -60 and -50. The first puts the left side at 70; the second would
        // put it at 10, beyond the margin, so the frame ends at 0 + 20 = 20 with its width of 100
        // unchanged.
        f.Drag({150, 150}, {{120, 150}, {60, 150}, {10, 150}});
        EXPECT_EQ(f.frame->GetPos(), (RECT{20, 100, 120, 200}));
    }
    {
        Frame f;  // margin 0: a move that touches the limit is refused
        f.frame->SetLimitRect(0, 0, 500, 500);
        f.frame->SetFrameRect(100, 100, 200, 200);
        // Moves by -99, so the left side lands on 1, the last position before the limit. The next
        // drag by -1 would make it 0 and changes nothing.
        f.Drag({150, 150}, {{51, 150}});
        EXPECT_EQ(f.frame->GetPos(), (RECT{1, 100, 101, 200}));
        f.Drag({50, 150}, {{49, 150}});
        EXPECT_EQ(f.frame->GetPos(), (RECT{1, 100, 101, 200}));
    }
    {
        Frame f;  // without a limit the parent's rectangle is the limit
        f.frame->SetFrameRect(100, 100, 200, 200);
        // Moving by 310 would put the bottom at 510, below the parent's 500.
        f.Drag({150, 150}, {{150, 460}});
        EXPECT_EQ(f.frame->GetPos(), (RECT{100, 100, 200, 200}));
    }
}

TEST(RubberBandControl, EdgeOnlyModeReactsOnlyToTheEdgesOfItsMask) {
    Frame f;
    f.frame->SetEdgeOnlyMode(1);
    // With 12 the left and right edges react and the top and bottom ones do not, as the checks
    // below show; the control starts with 15.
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
    // The point is 2 pixels from both the left and the top edge. Outside edge-only mode that is a
    // corner, where the same point gave the left edge before.
    EXPECT_EQ(f.frame->HitTest(102, 102), RubberBandControl::kHitTopLeft);
    EXPECT_EQ(f.frame->HitTest(150, 150), RubberBandControl::kHitInside);
    EXPECT_EQ(f.frame->GetCursor(), IDC_SIZEALL);
    // A miss sets the cross cursor here, whereas in edge-only mode a miss left the cursor alone.
    EXPECT_EQ(f.frame->HitTest(300, 300), RubberBandControl::kHitNone);
    EXPECT_EQ(f.frame->GetCursor(), IDC_CROSS);
    // An edge test looks at one coordinate only.
    EXPECT_EQ(f.frame->HitTest(105, 400), RubberBandControl::kHitLeft);
}

TEST(RubberBandControl, DisabledDraggingIgnoresTheMouse) {
    Frame f;
    f.frame->SetDragEnabled(0);
    f.frame->SetFrameRect(100, 100, 200, 200);
    // The grab point is inside the frame, so with dragging enabled the same drag would give
    // 120,120,220,220.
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

// The frame floating in a window that owns it, driven by the mouse; the
// owner's messages are collected in order.
class OwnedFrame : public duitest::WindowTest {
protected:
    void SetUp() override {
        duitest::WindowTest::SetUp();
        window = std::make_unique<duitest::TestWindow>(
            R"(<Window size="600,400"><VerticalLayout name="root" bkcolor="#FF303030"/></Window>)");
        // Records lParam in order of arrival and checks that wParam carries the control's own
        // address. Leaving handled FALSE passes the message on to the window's usual handling,
        // which it needs for everything else it receives.
        window->onMessage = [this](UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) -> LRESULT {
            if (msg == kFrameMsg) {
                EXPECT_EQ(wParam, reinterpret_cast<WPARAM>(frame));
                posted.push_back(lParam);
            }
            handled = FALSE;
            return 0;
        };
        hwnd = duitest::OpenAndInit(*window);
        frame = new RubberBandControl;
        frame->SetName("frame");
        frame->SetFloat(true);
        frame->SetBorderSize(1);
        frame->SetBorderColor(0xFF808080);
        static_cast<CContainerUI*>(window->Ctl("root"))->Add(frame);
        frame->SetNotifyWindow(hwnd, kFrameMsg);
        DuiTest::Pump(0);
    }
    void TearDown() override {
        // The window goes while the fixture's members still exist, because its message callback
        // uses posted and frame through this. The handle is null if SetUp stopped early.
        if (hwnd) ::DestroyWindow(hwnd);
        duitest::WindowTest::TearDown();
    }
    // The messages posted since the last call.
    std::vector<LPARAM> Posted() {
        // Posted messages reach the callback only when the queue is pumped. Emptying the list on
        // return makes each expectation cover just the actions since the previous call.
        DuiTest::Pump(0);
        return std::exchange(posted, {});
    }
    void Drag(POINT from, POINT to, int steps) {
        EXPECT_TRUE(DuiTest::MouseMove(hwnd, from));
        EXPECT_TRUE(DuiTest::Drag(hwnd, from, to, steps));
    }

    std::unique_ptr<duitest::TestWindow> window;
    HWND hwnd = nullptr;
    RubberBandControl* frame = nullptr;
    std::vector<LPARAM> posted;
};

TEST_F(OwnedFrame, PlacedByCodeMovedAndResizedByTheMouse) {
    using R = RubberBandControl;
    frame->SetFrameRect(100, 100, 300, 250);
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{R::kChangedPos, R::kChangedDone}));
    frame->SetFrameRect(100, 100, 300, 250);
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{R::kChangedDone})) << "an unchanged rectangle posts only the end";
    EXPECT_EQ(DuiTest::RectOf(hwnd, "frame"), (RECT{100, 100, 300, 250}));

    // A move in two steps: each step posts the change and the step, the
    // release the end; the window's layout keeps the frame where it went.
    Drag({200, 170}, {240, 190}, 2);
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{R::kChangedPos, R::kChangedDragStep, R::kChangedPos, R::kChangedDragStep,
                                             R::kChangedDone}));
    // Both steps together add 40 to x and 20 to y: 100,100,300,250 becomes 140,120,340,270.
    EXPECT_EQ(DuiTest::RectOf(hwnd, "frame"), (RECT{140, 120, 340, 270}));
    EXPECT_EQ(frame->IsDragging(), 0);

    // The right edge pulled in to 5 px is refused, so only the release posts.
    Drag({338, 200}, {145, 200}, 1);
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{R::kChangedDone}));
    EXPECT_EQ(DuiTest::RectOf(hwnd, "frame"), (RECT{140, 120, 340, 270}));
    // The bottom-right corner: one resize step.
    Drag({338, 268}, {400, 300}, 1);
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{R::kChangedPos, R::kChangedDragStep, R::kChangedDone}));
    // The corner lands on the pointer itself and is not shifted by the distance dragged: grabbed
    // at x 338 and moved by 62, the right side is 400, not 402.
    EXPECT_EQ(DuiTest::RectOf(hwnd, "frame"), (RECT{140, 120, 400, 300}));

    // Past the window's edge the move is dropped: the frame stays inside.
    Drag({270, 210}, {270, 390}, 1);
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{R::kChangedDone}));
    // The drop point is 180 lower, which would put the bottom at 480 in a window 400 high.
    EXPECT_EQ(DuiTest::RectOf(hwnd, "frame"), (RECT{140, 120, 400, 300}));
}

TEST_F(OwnedFrame, DrawsItsPictureStretchedOverItself) {
    const auto dir = yp::testing::MakeTempDir("frame");
    const std::string red = (dir / "red.png").string();
    duitest::WriteSolidPng(red, 20, 10, QColor(255, 0, 0));
    frame->SetFrameRect(100, 100, 300, 250);
    frame->SetImageFile(red);
    QImage shot = DuiTest::Render(hwnd);
    // The picture is 20 x 10 and the frame 200 x 150, so red near both opposite corners shows that
    // it is stretched. The points keep clear of the border, which is 1 pixel wide.
    for (POINT pt : {POINT{102, 102}, POINT{200, 175}, POINT{297, 247}})
        EXPECT_EQ(duitest::PixelAt(shot, pt), 0xFFFF0000u) << pt.x << "," << pt.y;
    EXPECT_EQ(duitest::PixelAt(shot, {50, 50}), 0xFF303030u);

    // It follows the frame when the frame moves.
    frame->SetFrameRect(300, 200, 400, 300);
    shot = DuiTest::Render(hwnd);
    EXPECT_EQ(duitest::PixelAt(shot, {350, 250}), 0xFFFF0000u);
    // This point was inside the old rectangle; the root's background there shows that nothing of
    // the picture stayed behind.
    EXPECT_EQ(duitest::PixelAt(shot, {200, 175}), 0xFF303030u);

    // A missing file clears the picture just as an empty path does, but its path is still the one
    // reported.
    for (const std::string& none : {std::string(), (dir / "missing.png").string()}) {
        frame->SetImageFile(none);
        shot = DuiTest::Render(hwnd);
        EXPECT_NE(duitest::PixelAt(shot, {350, 250}), 0xFFFF0000u) << none;
        EXPECT_EQ(frame->GetImageFile(), none);
    }
}

}  // namespace
