// The preview's crop frame with a real frame control under the crop-frame
// layout, as the page-cut and edge-clipping windows set it up: placing,
// hit codes and cursors, refused drags, new frames of at least 100 pixels,
// crop values in source pixels, shading and handles.
#include "canvas/ImageControlEx2.h"

#include "canvas/PreviewTestHost.h"
#include "canvas/RubberBandControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace {

using namespace preview_test;

// Checks the crop frame by sending mouse input to a real window and reading back the frame's
// position, the insets, the crop values, the cut lines and rendered pixels. SetUp builds a preview
// with a frame control, loads a picture and places the frame once, which fixes the reference that
// later insets are measured from. The preview lies at (10, 10, 810, 610) with margin 0 and scale
// 0.25, and the expected numbers in the tests follow from that. DrawFrame needs both steps, the
// drag to record insets and the placement to apply them.
class CropFrameTest : public PreviewTest {
protected:
    void SetUp() override {
        PreviewTest::SetUp();
        // The owner kind matters: this is one of the two for which the control passes on cut
        // lines.
        Open([] { return new ImageControlEx2(OwnerOfKind<CProCutWindow>()); });
        // As the page-cut window does it.
        band = new RubberBandControl;
        band->SetFloat(true);
        band->SetBorderSize(1);
        band->SetBorderColor(0xFF808080);
        band->SetNotifyWindow(hwnd, WM_CROP_FRAME_CHANGED);
        band->SetMargin(0);
        band->SetEdgeOnlyMode(1);
        band->SetDragEnabled(0);
        preview->Add(band);
        preview->SetRubberBand(band);
        preview->SetNotifyWindow(hwnd, WM_PREVIEW_COMMAND_DONE);
        preview->SetFrameMargin(0);
        preview->m_bFrameMode = 1;
        preview->SetHandleMask(0xFF);
        preview->SetFrameEdgeMask(15);
        // 3200 x 2400 shown at a quarter.
        preview->SetImageFile(Picture("page.jpg", Gradient(3200, 2400)), 800, 600, 0);
        // Has to follow the loading, since command 6 does nothing without a scaled picture.
        Place();
    }
    void Place() {
        // Setting the command does not run it; the paint does.
        preview->SetPendingCommand(6);
        Paint();
    }
    LPCTSTR Cursor() {
        DuiCursorInfo info;
        return GetDuiCursorInfo(DuiTest::CursorOf(hwnd), &info) ? info.systemId : nullptr;
    }
    // A new frame drawn by dragging, then placed by command 6.
    void DrawFrame(POINT from, POINT to) {
        // The press must land more than 10 pixels from the lines of the current frame's edges.
        // Nearer, it would grab that edge in edge-only mode and no new frame would be drawn.
        DuiTest::Drag(hwnd, from, to, 4);
        Place();
    }
    RubberBandControl* band = nullptr;
};

TEST_F(CropFrameTest, TheFirstPlacedFrameIsTheWholePictureAndTheReference) {
    // Command 6 plus kCommandDoneOffset (30) marks it as done.
    EXPECT_EQ(preview->GetPendingCommand(), 36);
    EXPECT_EQ(band->GetPos(), (RECT{10, 10, 810, 610}));
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back().first, reinterpret_cast<WPARAM>(preview));
    EXPECT_FLOAT_EQ(preview->GetScale(), 0.25f);
}

TEST_F(CropFrameTest, ADrawnFrameGivesInsetsAndCropValuesInSourcePixels) {
    DrawFrame({110, 60}, {710, 560});
    EXPECT_EQ(band->GetPos(), (RECT{110, 60, 710, 560}));
    EXPECT_EQ(preview->GetFrameInsets(), (RECT{-100, -50, -100, -50}));
    EXPECT_EQ(preview->GetCropValues(), (RECT{400, 200, 400, 200})) << "at scale 0.25";
    // Drawn the other way round: the same frame.
    DrawFrame({650, 500}, {150, 100});
    EXPECT_EQ(band->GetPos(), (RECT{150, 100, 650, 500}));
    // Insets of 140, 90, 160 and 110 from the reference, divided by 0.25. They do not build on the
    // first drawn frame, which shows that the reference stayed.
    EXPECT_EQ(preview->GetCropValues(), (RECT{560, 360, 640, 440}));
}

TEST_F(CropFrameTest, NewFramesAreAtLeastAHundredPixels) {
    DrawFrame({60, 300}, {100, 450});
    EXPECT_EQ(band->GetPos(), (RECT{60, 300, 160, 450})) << "near the left edge: widened to the right";
    DrawFrame({500, 100}, {540, 300});
    EXPECT_EQ(band->GetPos(), (RECT{440, 100, 540, 300})) << "elsewhere: widened to the left";
    // 400 to 420 is only 20 high and starts 390 below the control's top, so the top moves up to
    // 420 - 100 = 320.
    DrawFrame({300, 400}, {500, 420});
    EXPECT_EQ(band->GetPos(), (RECT{300, 320, 500, 420})) << "and the same for the height";
}

TEST_F(CropFrameTest, HitCodesByPartAndEdgeOnlyMask) {
    // The frame is kept clear of the control's borders so that points on both sides of each edge
    // can be tried.
    DrawFrame({110, 60}, {710, 560});
    band->SetEdgeOnlyMode(0);
    struct Case {
        POINT pt;
        int code;
        LPCTSTR cursor;  // null: left as it was
    } cases[] = {
        {{112, 62}, 304, IDC_SIZENWSE},  {{708, 62}, 307, IDC_SIZENESW}, {{708, 558}, 305, IDC_SIZENWSE},
        {{112, 558}, 306, IDC_SIZENESW}, {{108, 300}, 302, IDC_SIZEWE},  {{712, 300}, 303, IDC_SIZEWE},
        {{400, 58}, 300, IDC_SIZENS},    {{400, 562}, 301, IDC_SIZENS},  {{400, 300}, 308, nullptr},
        {{50, 300}, 0, IDC_ARROW},       {{716, 300}, 0, IDC_ARROW},
    };
    // The wait cursor is set before each case because the hit test never chooses it; finding it
    // afterwards proves that the cursor was left alone.
    for (const Case& c : cases) {
        ::SetCursor(LoadCursor(nullptr, IDC_WAIT));
        EXPECT_EQ(preview->FrameHitTest(c.pt.x, c.pt.y), c.code) << c.pt.x << "," << c.pt.y;
        DuiCursorInfo info;
        GetDuiCursorInfo(::GetCursor(), &info);
        EXPECT_EQ(info.systemId, c.cursor ? c.cursor : IDC_WAIT) << c.pt.x << "," << c.pt.y;
    }
    // Edge-only with mask 2: the bottom edge alone answers.
    band->SetEdgeOnlyMode(1);
    preview->SetFrameEdgeMask(2);
    EXPECT_EQ(preview->FrameHitTest(400, 562), 301);
    EXPECT_EQ(preview->FrameHitTest(400, 58), 0);
    EXPECT_EQ(preview->FrameHitTest(108, 300), 0);
    EXPECT_EQ(preview->FrameHitTest(712, 300), 0);
    EXPECT_EQ(preview->FrameHitTest(112, 62), 0) << "no corners in edge-only mode";
    // Through the window: the cursor the user sees.
    preview->SetFrameEdgeMask(15);
    // One pixel below the bottom edge at 560 and far from both sides, so only the bottom edge can
    // answer.
    DuiTest::MouseMove(hwnd, {400, 561});
    EXPECT_EQ(Cursor(), IDC_SIZENS);
    DuiTest::MouseMove(hwnd, {709, 300});
    EXPECT_EQ(Cursor(), IDC_SIZEWE);
    preview->m_bRedraw = 0;
    EXPECT_EQ(preview->FrameHitTest(400, 562), 0) << "while a batch runs";
}

TEST_F(CropFrameTest, EdgeDragsStayInsideTheControl) {
    DrawFrame({110, 60}, {710, 560});
    DuiTest::Drag(hwnd, {400, 60}, {400, 30}, 3);
    EXPECT_EQ(band->GetPos(), (RECT{110, 30, 710, 560}));
    // The last step, to y 2, is clamped to the control's top at 10, and a frame touching the
    // border is refused.
    DuiTest::Drag(hwnd, {400, 30}, {400, 2}, 3);
    EXPECT_EQ(band->GetPos().top, 12) << "steps of 9 and 9 taken, the step onto the border dropped";
    // Past the control the right edge would be clamped to exactly 810, which is refused too, so it
    // has to stay below that.
    DuiTest::Drag(hwnd, {710, 300}, {900, 300}, 2);
    EXPECT_LT(band->GetPos().right, 810);
    EXPECT_EQ(band->GetPos().left, 110);
    // The right edge cannot be carried over the left one.
    const RECT before = band->GetPos();
    // A single step puts the right edge at 50, left of the left edge at 110, so the whole step is
    // dropped.
    DuiTest::Drag(hwnd, {before.right, 300}, {50, 300}, 1);
    EXPECT_EQ(band->GetPos(), before);
    EXPECT_EQ(preview->GetHitCode(), 0) << "released";
}

TEST_F(CropFrameTest, ABatchRunTurnsTheMouseOff) {
    band->SetVisible(false);
    preview->m_bRedraw = 0;
    Paint();
    const RECT before = band->GetPos();
    // With m_bRedraw at 0, DoEvent skips the frame handling and goes straight to the base class.
    DuiTest::Drag(hwnd, {200, 200}, {500, 500}, 3);
    EXPECT_EQ(band->GetPos(), before);
    EXPECT_EQ(preview->GetCropValues(), (RECT{0, 0, 0, 0}));
}

TEST_F(CropFrameTest, NoScaleGivesNoCropValues) {
    preview->ResetImageFile((dir / "missing.jpg").string());
    EXPECT_EQ(preview->GetScale(), 0.0f);
    DuiTest::Drag(hwnd, {200, 200}, {500, 500}, 3);
    EXPECT_EQ(preview->GetCropValues(), (RECT{0, 0, 0, 0}));
    // The insets are screen distances and need no scale, so they are still recorded.
    EXPECT_NE(preview->GetFrameInsets(), (RECT{0, 0, 0, 0}));
}

TEST_F(CropFrameTest, CutLinesByEdgeMaskClearedAtZero) {
    auto* layout = static_cast<CVerLayoutUIProCut*>(window->Ctl("procut"));
    ASSERT_NE(layout, nullptr);
    layout->SetFrameControl(preview);
    DrawFrame({110, 60}, {710, 560});
    Paint();
    // The layout (10, 10, 850, 650); lines across it at the frame's edges.
    const std::vector<RECT> all{{10, 60, 850, 60}, {10, 560, 850, 560}, {110, 10, 110, 650}, {710, 10, 710, 650}};
    EXPECT_EQ(layout->GetCutLines(), all);
    EXPECT_NE(layout->GetPen(), nullptr);
    // Bits 4 and 1 are given in reverse here, but the order of the result comes from the control's
    // own table, top before left.
    preview->SetFrameEdgeMask(4 | 1);
    Paint();
    const std::vector<RECT> topLeft{{10, 60, 850, 60}, {110, 10, 110, 650}, {}, {}};
    EXPECT_EQ(layout->GetCutLines(), topLeft) << "top, then left, the rest empty";
    preview->SetFrameEdgeMask(0);
    Paint();
    // An empty list, not four empty lines: mask 0 takes the clearing branch.
    EXPECT_TRUE(layout->GetCutLines().empty());
    // Dragging the left line moves the frame's left edge.
    preview->SetFrameEdgeMask(15);
    Paint();
    DuiTest::Drag(hwnd, {110, 300}, {200, 300}, 3);
    EXPECT_EQ(band->GetPos().left, 200);
    // Lines are handed over during painting, so the moved edge shows up in the layout only after
    // another paint.
    Paint();
    EXPECT_EQ(layout->GetCutLines()[2], (RECT{200, 10, 200, 650}));
    canvas_test::SavePng(hwnd, "preview_crop_frame_cut_lines.png");
}

TEST_F(CropFrameTest, OnlyTheCuttingWindowsGetCutLines) {
    ::DestroyWindow(hwnd);
    hwnd = nullptr;
    // The edge mask keeps its default of 15, so it is the owner kind that holds the lines back.
    Open([] { return new ImageControlEx2(OwnerOfKind<CModalWindow>()); });
    auto* frame = new RubberBandControl;
    frame->SetFloat(true);
    preview->Add(frame);
    preview->SetRubberBand(frame);
    preview->SetImageFile(Picture("page.jpg", Gradient(800, 600)), 800, 600, 0);
    preview->SetPendingCommand(6);
    Paint();
    EXPECT_TRUE(static_cast<CVerLayoutUIProCut*>(window->Ctl("procut"))->GetCutLines().empty());
}

TEST_F(CropFrameTest, ShadingAndHandlesRendered) {
    DrawFrame({160, 110}, {660, 510});
    const QImage shot = DuiTest::Render(hwnd);
    // The first point lies in the left strip (x 10 to 160), the second within the frame. Shading
    // at alpha 0xAF leaves 80/255 of a colour, about 31 percent, well under the half asked for.
    const QRgb outside = shot.pixel(60, 300), inside = shot.pixel(400, 300);
    EXPECT_LT(qGray(outside), qGray(inside) / 2) << "outside the frame is shaded";
    // The top-left handle outline in its colour.
    bool handle = false;
    // The area surrounds the frame's corner at (160, 110), where the handle box spans 158-164 by
    // 108-114. One pixel of the exact colour is enough.
    for (int y = 100; y < 120; ++y)
        for (int x = 150; x < 170; ++x) handle = handle || (shot.pixel(x, y) & 0xFFFFFF) == 0xFFA302u;
    EXPECT_TRUE(handle);
    canvas_test::SavePng(hwnd, "preview_crop_frame.png");
}

TEST_F(CropFrameTest, TheShadeDarkensEveryPixelOutsideTheFrameOnce) {
    DrawFrame({160, 110}, {660, 510});
    const QImage shaded = DuiTest::Render(hwnd);
    band->SetVisible(false);
    const QImage plain = DuiTest::Render(hwnd);
    // Above, beside and below the frame, clear of the cut lines and handles.
    int wrong = 0;
    // Each range is taller than one 64-row band, so a gap or an overlap between bands would show
    // as well. For example, the top strip starts at 10 and its second band at 74.
    for (const auto& [top, bottom] : {std::pair{20, 100}, {120, 500}, {520, 600}})
        for (int y = top; y < bottom; ++y)
            for (int x = 20; x < 140; ++x) {
                const QRgb s = shaded.pixel(x, y), p = plain.pixel(x, y);
                for (int shift : {0, 8, 16}) {
                    const int was = (p >> shift) & 0xFF, now = (s >> shift) & 0xFF;
                    // Black at alpha 0xAF turns 200 into 62; shaded twice it would be about 20. A
                    // difference of 1 is allowed for rounding.
                    wrong += std::abs(now - was * (255 - 0xAF) / 255) > 1 ? 1 : 0;
                }
            }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
