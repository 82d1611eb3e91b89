// The multiple-rectangle and frame selections in a host window, driven by
// mouse: drawing, numbering, discarding, deleting, moving, cursors.
#include "canvas/MultipleRectControl.h"
#include "canvas/FrameSelectionControl.h"

#include "canvas/CanvasTestSupport.h"
#include "platform/dui/DuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The control fills the window but the 20 x 10 inset.
const char* kHost = R"(<Window size="600,400"><VerticalLayout name="root" bkcolor="#FF303030" inset="20,10,20,10">
  <Selection name="sel" /></VerticalLayout></Window>)";

// Opens a 600 x 400 window whose control covers (20, 10) to (580, 390). Mouse points and frame
// rectangles are in window coordinates; the results of GetRectsInImage and GetFrameRects are
// relative to the control. A derived fixture calls Open from SetUp with a function that makes its
// control.
class SelectionHost : public duitest::WindowTest {
protected:
    void Open(std::function<CControlUI*()> make) {
        window = std::make_unique<duitest::TestWindow>(kHost);
        // Windows sends double-click messages only to windows of a class with this style, so it is
        // set before the window is opened.
        window->classStyle = CS_DBLCLKS;
        window->factory = [make](LPCTSTR tag) -> CControlUI* {
            return DuiEqualNoCase(tag, "Selection") ? make() : nullptr;
        };
        hwnd = duitest::OpenAndInit(*window);
    }
    void TearDown() override {
        // The handle goes first, while the window object it belongs to is still held by the
        // fixture.
        if (hwnd) ::DestroyWindow(hwnd);
        duitest::WindowTest::TearDown();
    }
    void Draw(POINT from, POINT to) { DuiTest::Drag(hwnd, from, to, 4); }
    LPCTSTR Cursor() {
        DuiCursorInfo info;
        return GetDuiCursorInfo(DuiTest::CursorOf(hwnd), &info) ? info.systemId : nullptr;
    }

    std::unique_ptr<duitest::TestWindow> window;
    HWND hwnd = nullptr;
};

class MultipleRects : public SelectionHost {
protected:
    void SetUp() override {
        SelectionHost::SetUp();
        Open([this] {
            rects = new CMultipleRectControl;
            // Nine allows several frames; with the default of 1 a press would take the
            // single-frame path of OnButtonDown.
            rects->SetMaxRectCount(9);
            return rects;
        });
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> out;
        for (const CFrameControl& f : rects->Frames()) out.push_back(f.GetLabel());
        return out;
    }
    CMultipleRectControl* rects = nullptr;
};

TEST_F(MultipleRects, TheTenthRectangleDropsTheFirstAndTheRestAreRenumbered) {
    // Frames 40 wide start 55 apart, the last spanning 480 to 520, so each press lands clear of
    // the earlier borders and starts a frame of its own.
    for (int i = 0; i < 9; ++i) Draw({40 + i * 55, 50}, {80 + i * 55, 100});
    ASSERT_EQ(rects->Frames().size(), 9u);
    EXPECT_EQ(rects->Frames()[0].GetRect(), (RECT{40, 50, 80, 100}));
    Draw({60, 200}, {160, 300});
    ASSERT_EQ(rects->Frames().size(), 9u);
    EXPECT_EQ(rects->Frames()[0].GetRect(), (RECT{95, 50, 135, 100})) << "the oldest went";
    EXPECT_EQ(Labels(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(rects->Frames()[8].GetRect(), (RECT{60, 200, 160, 300}));
}

TEST_F(MultipleRects, SmallAndEmptyRectanglesAreDiscardedOnRelease) {
    // The press does append a frame; the release finds it empty and erases it.
    DuiTest::ClickAt(hwnd, {300, 200});
    EXPECT_TRUE(rects->Frames().empty()) << "a click without a drag leaves nothing";
    Draw({100, 100}, {111, 110});
    ASSERT_EQ(rects->Frames().size(), 1u) << "11 x 10 stays";
    Draw({200, 100}, {210, 110});
    EXPECT_EQ(rects->Frames().size(), 1u) << "10 x 10 goes";
    // A width of 100 passes the size limit, so it is the empty-rectangle test that discards this
    // one.
    Draw({300, 100}, {400, 100});
    EXPECT_EQ(rects->Frames().size(), 1u) << "no height";
    // Drawn from bottom-right to top-left: normalised, idle, with handles.
    Draw({500, 300}, {400, 200});
    ASSERT_EQ(rects->Frames().size(), 2u);
    EXPECT_EQ(rects->Frames()[1].GetRect(), (RECT{400, 200, 500, 300}));
    EXPECT_EQ(rects->Frames()[1].GetState(), CFrameControl::kIdle);
}

TEST_F(MultipleRects, DoubleClicksDeleteTheRectangleHitOrAll) {
    Draw({50, 50}, {150, 150});
    Draw({200, 50}, {300, 150});
    Draw({350, 50}, {450, 150});
    ASSERT_EQ(rects->Frames().size(), 3u);
    canvas_test::SavePng(hwnd, "three_labelled_frames.png");
    DuiTest::DoubleClickAt(hwnd, {250, 100});  // inside the second
    ASSERT_EQ(rects->Frames().size(), 2u);
    // The third frame moves up to index 1 and its label from 3 to 2.
    EXPECT_EQ(rects->Frames()[1].GetRect(), (RECT{350, 50, 450, 150}));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"1", "2"}));
    DuiTest::DoubleClickAt(hwnd, {300, 300});
    EXPECT_TRUE(rects->Frames().empty()) << "a double click on empty space removes all";
}

TEST_F(MultipleRects, RectanglesInPicturePixelsAndPressesInABody) {
    Draw({70, 60}, {170, 160});  // (50, 50) relative to the control
    auto none = rects->GetRectsInImage(0);
    EXPECT_TRUE(none.empty()) << "scale 0";
    auto doubled = rects->GetRectsInImage(0.5f);
    ASSERT_EQ(doubled.size(), 1u);
    EXPECT_EQ(doubled[0], (RECT{100, 100, 300, 300}));
    auto third = rects->GetRectsInImage(3.0f);
    // 50 / 3 = 16.67 gives 16, where rounding would give 17; 150 / 3 is exactly 50.
    EXPECT_EQ(third[0], (RECT{16, 16, 50, 50})) << "truncated toward zero";
    // A press in the body, away from border and handles, starts a new one.
    Draw({110, 90}, {160, 150});
    ASSERT_EQ(rects->Frames().size(), 2u);
    EXPECT_EQ(rects->Frames()[0].GetRect(), (RECT{70, 60, 170, 160})) << "the first is untouched";
    EXPECT_EQ(rects->Frames()[1].GetRect(), (RECT{110, 90, 160, 150}));
}

TEST_F(MultipleRects, BordersMoveWithinTheControlAndCornersFlip) {
    Draw({100, 100}, {200, 200});
    // The border between the handles moves the frame; the step that would
    // leave the control is refused.
    DuiTest::MouseMove(hwnd, {130, 100});
    EXPECT_EQ(Cursor(), IDC_SIZEALL);
    DuiTest::Drag(hwnd, {130, 100}, {40, 100}, 3);
    // Two steps of 30 take the left side from 100 to 70 and 40; the third would reach 10, left of
    // the control's 20.
    EXPECT_EQ(rects->Frames()[0].GetRect(), (RECT{40, 100, 140, 200}));
    // The top-left corner dragged past the bottom-right one carries on as it.
    DuiTest::MouseMove(hwnd, {41, 101});
    EXPECT_EQ(Cursor(), IDC_SIZENWSE);
    DuiTest::Drag(hwnd, {41, 101}, {241, 301}, 5);
    // The old bottom-right corner (140, 200) stays put and becomes the top-left. The moving corner
    // takes the pointer's own position, so the one-pixel offset of the grab shows in 241 and 301
    // rather than 240 and 300.
    EXPECT_EQ(rects->Frames()[0].GetRect(), (RECT{140, 200, 241, 301}));
    ASSERT_EQ(rects->Frames().size(), 1u);
}

TEST_F(MultipleRects, CursorsFollowThePartUnderThePointer) {
    Draw({100, 100}, {300, 300});
    // The frame has its corners at 100 and 300 and its edge handles halfway, at 200. The first two
    // points lie a little off their corners, so they also check that a handle reaches beyond its
    // exact pixel.
    struct Case {
        POINT pt;
        LPCTSTR cursor;
    } cases[] = {
        {{299, 105}, IDC_SIZENESW}, {{101, 299}, IDC_SIZENESW}, {{300, 300}, IDC_SIZENWSE}, {{200, 100}, IDC_SIZENS},
        {{300, 200}, IDC_SIZEWE},   {{130, 300}, IDC_SIZEALL},  {{200, 200}, IDC_ARROW},    {{400, 350}, IDC_ARROW},
    };
    for (const Case& c : cases) {
        DuiTest::MouseMove(hwnd, c.pt);
        EXPECT_EQ(Cursor(), c.cursor) << c.pt.x << "," << c.pt.y;
    }
}

TEST_F(MultipleRects, NotEditableOrClearedLeavesNothingToDraw) {
    rects->SetEditable(false);
    // With editing off, DoEvent hands mouse events to the base class alone, so the drag appends
    // nothing.
    Draw({100, 100}, {200, 200});
    EXPECT_TRUE(rects->Frames().empty());
    rects->SetEditable(true);
    Draw({100, 100}, {200, 200});
    ASSERT_EQ(rects->Frames().size(), 1u);
    rects->ClearRects();
    EXPECT_TRUE(rects->Frames().empty());
    EXPECT_TRUE(rects->GetRectsInImage(1.0f).empty());
}

TEST_F(MultipleRects, NineRectanglesRendered) {
    for (int i = 0; i < 9; ++i) {
        const int col = i % 3, row = i / 3;
        // Cells of 140 x 100 repeat every 180 across and 120 down; the last ends at (540, 370),
        // inside the control. Frame 5 is i = 4, column 1 and row 1, with its top-left corner at
        // (220, 150).
        Draw({40 + col * 180, 30 + row * 120}, {180 + col * 180, 130 + row * 120});
    }
    ASSERT_EQ(rects->Frames().size(), 9u);
    const QImage shot = DuiTest::Render(hwnd);
    // The label box of frame 5 (top-left corner) is the label colour.
    EXPECT_EQ(duitest::PixelAt(shot, {220 + 3, 150 + 3}) & 0xFFFFFF, 0xFFA302u);
    canvas_test::SavePng(hwnd, "nine_rectangles.png");
}

// FrameSelectionControl keeps its frames in the global g_vecSelectFrames, which the tests read
// directly; GetFrameRects gives the same frames relative to the control.
class FrameSelection : public SelectionHost {
protected:
    void SetUp() override {
        SelectionHost::SetUp();
        Open([this] { return sel = new FrameSelectionControl(nullptr); });
    }
    FrameSelectionControl* sel = nullptr;
};

TEST_F(FrameSelection, OneFrameDrawnAnewByAPressOutsideAndDeletedByDoubleClick) {
    g_vecSelectFrames.push_back(CFrameControl(RECT{1, 1, 5, 5}));
    // Shares the global vector with the control in the window, so it has to be built before
    // anything is drawn.
    FrameSelectionControl fresh(nullptr);
    EXPECT_TRUE(g_vecSelectFrames.empty()) << "a new control starts without frames";

    Draw({100, 100}, {300, 250});
    ASSERT_EQ(g_vecSelectFrames.size(), 1u);
    EXPECT_EQ(g_vecSelectFrames[0].GetRect(), (RECT{100, 100, 300, 250}));
    EXPECT_EQ(g_vecSelectFrames[0].GetLabel(), "1");
    ASSERT_EQ(sel->GetFrameRects().size(), 1u);
    EXPECT_EQ(sel->GetFrameRects()[0], (RECT{80, 90, 280, 240})) << "relative to the control";

    // A press outside draws the new frame in its place.
    Draw({400, 300}, {500, 350});
    ASSERT_EQ(g_vecSelectFrames.size(), 1u);
    EXPECT_EQ(g_vecSelectFrames[0].GetRect(), (RECT{400, 300, 500, 350}));
    // The bottom-right corner past the top-left: the top-left carries on.
    DuiTest::MouseMove(hwnd, {500, 350});
    DuiTest::Drag(hwnd, {500, 350}, {300, 200}, 4);
    // The corner at (400, 300) stays fixed; the pointer ends above and left of it, so it finishes
    // as the bottom-right.
    EXPECT_EQ(g_vecSelectFrames[0].GetRect(), (RECT{300, 200, 400, 300}));
    // A click outside without a drag leaves no frame.
    DuiTest::ClickAt(hwnd, {100, 350});
    EXPECT_TRUE(g_vecSelectFrames.empty());
    EXPECT_TRUE(sel->GetFrameRects().empty());

    Draw({100, 100}, {300, 250});
    DuiTest::DoubleClickAt(hwnd, {200, 180});
    EXPECT_TRUE(g_vecSelectFrames.empty()) << "double click on the frame";
    Draw({100, 100}, {300, 250});
    DuiTest::DoubleClickAt(hwnd, {500, 50});
    EXPECT_TRUE(g_vecSelectFrames.empty()) << "double click on empty space";
}

TEST_F(FrameSelection, TheBorderMovesTheFrameInsideTheControl) {
    Draw({100, 100}, {300, 250});
    DuiTest::MouseMove(hwnd, {130, 250});
    EXPECT_EQ(Cursor(), IDC_SIZEALL);
    // Steps of 32, 33, 32, 33 up: the last two would put the top above the
    // control and are refused.
    DuiTest::Drag(hwnd, {130, 250}, {130, 120}, 4);
    // The top goes from 100 to 68 and 35; 35 - 32 = 3 and then 35 - 33 = 2 lie above the control's
    // top of 10.
    EXPECT_EQ(g_vecSelectFrames[0].GetRect(), (RECT{100, 35, 300, 185}));
    EXPECT_EQ(sel->GetFrameRects()[0], (RECT{80, 25, 280, 175}));
    canvas_test::SavePng(hwnd, "frame_selection.png");
}

}  // namespace
