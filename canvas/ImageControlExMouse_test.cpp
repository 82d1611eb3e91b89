// The main view's mouse handling, driven through a window as a user would:
// the selection and its floating piece, the crop frame, panning, the brush
// and its cursors, and the clipboard copy of the piece.
#include "canvas/CanvasTestSupport.h"
#include "canvas/DrawObject.h"
#include "canvas/ImageControlEx.h"
#include "canvas/MyDuiListviewUI.h"
#include "canvas/RubberBandControl.h"
#include "canvas/ViewTestHost.h"
#include "core/Globals.h"
#include "core/ui/CvvImage.h"
#include "core/ui/UiTestSetup.h"
#include "platform/dui/DuiTestSupport.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QImage>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Every pixel tells where it is: blue the column, green the row.
cv::Mat Coordinates(int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    // Values wrap at 256, so columns 0 and 256 look alike; the tests compare places where this
    // does not matter. Red is 77 everywhere, which lets drawn red stand out.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(x % 256, y % 256, 77);
    return m;
}

bool AllWhite(const cv::Mat& m) {
    cv::Mat grey;
    cv::cvtColor(m, grey, cv::COLOR_BGR2GRAY);
    return cv::countNonZero(grey != 255) == 0;
}

// A 400 x 300 picture stretched over an 800 x 600 panel at (100, 50): one
// picture pixel is two screen pixels.
class ViewMouse : public view_test::ViewInPanelTest {
protected:
    // Builds the scene the screen coordinates in these tests assume. The data folder is switched
    // to a temporary one first, so files written under it stay out of the user's own.
    void SetUp() override {
        view_test::ViewInPanelTest::SetUp();
        home = yp::testing::MakeTempDir("mouse");
        g_strRoamingAppDataDir = home.string();
        picture = Coordinates(400, 300);
        file = (home / "page.png").string();
        ASSERT_TRUE(cv::imwrite(file, picture));
        ASSERT_EQ(view->SetImageFile(file), 3);
        view->SetPos(RECT{100, 50, 900, 650});
        Paint();
        // With this rectangle a screen point (x, y) is picture pixel ((x - 100) / 2, (y - 50) /
        // 2). If it differed, the later expectations would fail for reasons unrelated to the
        // mouse.
        ASSERT_EQ(view->GetImageRect(), (RECT{100, 50, 900, 650}));
        // Starts at failure, so a 1 seen later comes from the test's own cut.
        g_nSelectionCutResult = 0;
    }
    void Paint() { DuiTest::Render(hwnd); }
    // The returned Mat shares the view's pixels, so a test that compares before and after has to
    // clone it.
    cv::Mat View() const { return *view->GetViewImage()->GetImage(); }
    // Lifts the screen rectangle (a drag in mode 1).
    void Select(POINT from, POINT to) {
        // The mode has to be set first, since the press already acts on it. A failed ASSERT here
        // leaves only this helper, which is why tests also check the cut's result.
        view->SetEditMode(1);
        ASSERT_TRUE(DuiTest::Drag(hwnd, from, to));
        Paint();
    }

    fs::path home;
    cv::Mat picture;
    std::string file;
};

TEST_F(ViewMouse, SelectionLiftsTheWholeAreaAndDropsItWhereTheFrameWasMoved) {
    Select({300, 200}, {400, 300});  // picture (100, 75), 50 x 50
    EXPECT_EQ(g_nSelectionCutResult, 1);
    EXPECT_TRUE(frame->IsVisible());
    EXPECT_EQ(frame->GetPos(), (RECT{300, 200, 400, 300}));
    EXPECT_EQ(view->GetFrameAtCut(), (RECT{300, 200, 400, 300}));
    EXPECT_EQ(view->m_bModified, 1);
    // (300 - 100) / 2 = 100 and (200 - 50) / 2 = 75; the frame's 100 screen pixels are 50 in the
    // picture.
    const cv::Rect area(100, 75, 50, 50);
    ASSERT_EQ(view->GetFloatPiece().size(), area.size());
    EXPECT_EQ(cv::norm(view->GetFloatPiece(), picture(area), cv::NORM_INF), 0);
    EXPECT_TRUE(AllWhite(View()(area))) << "the whole area, to its last row and column";
    // The area ends at column 149, row 124 and starts at column 100, row 75. These two pixels lie
    // diagonally just outside it and must be untouched.
    EXPECT_EQ(View().at<cv::Vec3b>(125, 150), picture.at<cv::Vec3b>(125, 150));
    EXPECT_EQ(View().at<cv::Vec3b>(74, 99), picture.at<cv::Vec3b>(74, 99));
    const std::string pieceFile = view->GetPieceFile();
    EXPECT_TRUE(fs::exists(pieceFile));
    EXPECT_EQ(frame->GetImageFile(), pieceFile);
    canvas_test::SavePng(hwnd, "image_view_selection_lifted.png");

    // The user moves the frame, then presses beside it: the piece lands there.
    frame->SetPos(RECT{500, 300, 600, 400});  // picture (200, 125)
    Paint();
    // The point is on the picture but more than the grab distance from the frame; nearer, the
    // press would take hold of the frame instead.
    ASSERT_TRUE(DuiTest::ClickAt(hwnd, POINT{200, 550}));
    EXPECT_FALSE(frame->IsVisible());
    // The press removes the piece's file before pasting from memory.
    EXPECT_FALSE(fs::exists(pieceFile));
    // The frame's new corner (500, 300) is picture pixel (200, 125).
    EXPECT_EQ(cv::norm(View()(cv::Rect(200, 125, 50, 50)), picture(area), cv::NORM_INF), 0);
    EXPECT_TRUE(AllWhite(View()(area)));
}

TEST_F(ViewMouse, PressWithCtrlHeldDropsTheFloatingPiece) {
    Select({300, 200}, {400, 300});
    ASSERT_EQ(g_nSelectionCutResult, 1);
    frame->SetPos(RECT{500, 300, 600, 400});
    view->SetEditMode(0);  // as the main window does while Ctrl is held
    // The same gesture does both: its press drops the piece and its moves, 60 right and 10 down,
    // shift the view.
    ASSERT_TRUE(DuiTest::Drag(hwnd, POINT{200, 550}, POINT{260, 560}));
    EXPECT_FALSE(frame->IsVisible());
    EXPECT_EQ(cv::norm(View()(cv::Rect(200, 125, 50, 50)), picture(cv::Rect(100, 75, 50, 50)), cv::NORM_INF), 0);
    EXPECT_EQ(view->GetPos(), (RECT{160, 60, 960, 660})) << "and the view pans";

    // A crop frame is only hidden: no piece of an earlier selection lands.
    view->SetPos(RECT{100, 50, 900, 650});
    Paint();
    // Without the clone both sides of the comparison could be the same pixels.
    const cv::Mat before = View().clone();
    view->SetEditMode(2);
    ASSERT_TRUE(DuiTest::Drag(hwnd, POINT{300, 200}, POINT{500, 400}));
    view->SetEditMode(0);
    // The frame is visible but does not show the piece's file, so the press in mode 0 pastes
    // nothing.
    ASSERT_TRUE(DuiTest::ClickAt(hwnd, POINT{700, 500}));
    EXPECT_EQ(cv::norm(View(), before, cv::NORM_INF), 0);
}

TEST_F(ViewMouse, ClickInSelectionModeStoresAFailedLiftAndSaysSo) {
    // Preset to success, so the 0 below proves that the failed cut was stored.
    g_nSelectionCutResult = 1;
    view->SetEditMode(1);
    testing::internal::CaptureStdout();
    // The press shows the frame with no extent yet, and an empty frame cannot be cut.
    ASSERT_TRUE(DuiTest::ClickAt(hwnd, POINT{400, 300}));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_nSelectionCutResult, 0);
    EXPECT_NE(said.find("获的框选图像出错!\n"), std::string::npos) << said;
    EXPECT_TRUE(view->GetFloatPiece().empty());
    EXPECT_EQ(cv::norm(View(), picture, cv::NORM_INF), 0) << "nothing whitened";
    int copied = 0;
    EXPECT_EQ(view->CopySelectionToClipboard(hwnd, &copied), 0);
    EXPECT_EQ(copied, 0);
}

TEST_F(ViewMouse, CropClickSelectsTheWholePictureAndADragItsRectangle) {
    view->SetEditMode(2);
    // No move happens between press and release, so the frame is still all zero when the button
    // goes up and is set to the whole picture.
    ASSERT_TRUE(DuiTest::ClickAt(hwnd, POINT{400, 300}));
    EXPECT_TRUE(frame->IsVisible());
    EXPECT_EQ(frame->GetPos(), view->GetImageRect());
    EXPECT_EQ(view->m_bModified, 1);

    // The frame now covers the whole picture; left in place, the next press would fall inside it
    // and drag it instead of drawing a new one.
    view->HideCropControls();
    // Dragged up and left: normalised.
    ASSERT_TRUE(DuiTest::Drag(hwnd, POINT{700, 500}, POINT{300, 100}, 4));
    EXPECT_EQ(frame->GetPos(), (RECT{300, 100, 700, 500}));
    // (300 - 100) / 2 = 100, (100 - 50) / 2 = 25, and 400 screen pixels are 200 in the picture.
    EXPECT_EQ(view->GetFrameRectInImage(), (RECT{100, 25, 200, 200}));
    EXPECT_EQ(cv::norm(View(), picture, cv::NORM_INF), 0) << "a crop frame lifts nothing";
}

// The corner marks over the frame only show; the frame under them takes the drag.
TEST_F(ViewMouse, TheCropFrameIsDraggedThroughItsCornerMarks) {
    view->SetEditMode(2);
    ASSERT_TRUE(DuiTest::ClickAt(hwnd, POINT{400, 300}));
    const RECT whole = frame->GetPos();
    Paint();
    CControlUI* mark = CMyDuiListviewUI::FindByName(view, "RightBottom_Pic");
    ASSERT_TRUE(mark && mark->GetParent()->GetParent()->IsVisible());
    // Two pixels inside the corner, within reach of both the frame's grab zone and the mark drawn
    // over it.
    const POINT corner{whole.right - 2, whole.bottom - 2};
    // Mouse events go to the control found here, so a mark that took the hit would keep the frame
    // from being dragged.
    EXPECT_EQ(DuiTest::GetManager(hwnd)->FindControl(corner), frame);
    ASSERT_TRUE(DuiTest::Drag(hwnd, corner, POINT{corner.x - 100, corner.y - 80}, 4));
    // The corner follows the pointer.
    EXPECT_EQ(frame->GetPos(), (RECT{whole.left, whole.top, corner.x - 100, corner.y - 80}));
}

TEST_F(ViewMouse, RotationModeNeverDragsAndBrowsingPansAwayFromThePanelEdges) {
    view->SetEditMode(3);
    ASSERT_TRUE(DuiTest::Drag(hwnd, POINT{400, 300}, POINT{500, 400}));
    EXPECT_EQ(view->GetPos(), (RECT{100, 50, 900, 650}));
    EXPECT_FALSE(frame->IsVisible());
    // Mode 3 leaves the flag at 0 on the press, so the moves have nothing to continue.
    EXPECT_EQ(view->m_bDragging, 0);

    // Panel (100, 50, 900, 650): a point 25 px from an edge is refused, 26 accepted.
    view->SetEditMode(0);
    struct Case {
        POINT to;
        bool pans;
    };
    for (const Case& c :
         {Case{{125, 300}, false}, Case{{126, 300}, true}, Case{{875, 300}, false}, Case{{874, 300}, true},
          Case{{500, 75}, false}, Case{{500, 76}, true}, Case{{500, 625}, false}, Case{{500, 624}, true}}) {
        SCOPED_TRACE(testing::Message() << c.to.x << ", " << c.to.y);
        // Each case starts from the same place, since an accepted one has moved the view.
        view->SetPos(RECT{100, 50, 900, 650});
        Paint();
        const POINT from{500, 350};
        ASSERT_TRUE(DuiTest::Press(hwnd, from));
        // A single move carries the whole distance: to x = 126 it is -374, so the left edge goes
        // from 100 to -274. The position is checked before the release to show that the move alone
        // did it.
        ASSERT_TRUE(DuiTest::MouseMove(hwnd, c.to));
        const RECT expected =
            c.pans ? RECT{100 + c.to.x - from.x, 50 + c.to.y - from.y, 900 + c.to.x - from.x, 650 + c.to.y - from.y}
                   : RECT{100, 50, 900, 650};
        EXPECT_EQ(view->GetPos(), expected);
        ASSERT_TRUE(DuiTest::Release(hwnd, c.to));
    }
}

TEST_F(ViewMouse, DropAtTheRightEdgeSqueezesThePiece) {
    Select({300, 200}, {400, 300});
    ASSERT_EQ(g_nSelectionCutResult, 1);
    // The frame hangs 60 screen pixels past the right edge: 20 picture
    // columns are left for the piece's 50.
    frame->SetPos(RECT{860, 300, 960, 400});
    view->ApplySelection();
    EXPECT_FALSE(frame->IsVisible());
    EXPECT_TRUE(view->GetFloatPiece().empty());
    // The frame's left edge 860 is picture column 380, and the picture ends at 400.
    const cv::Mat landed = View()(cv::Rect(380, 125, 20, 50));
    EXPECT_NEAR(landed.at<cv::Vec3b>(0, 0)[0], 100, 2);
    // The piece holds blue 100 to 149. Were it cut off instead of squeezed, the last of the 20
    // columns would hold about 119.
    EXPECT_NEAR(landed.at<cv::Vec3b>(0, 19)[0], 149, 2) << "the piece's last column is there, squeezed";
    // Row 49 of the piece came from picture row 75 + 49 = 124, so the height was not scaled along
    // with the width.
    EXPECT_NEAR(landed.at<cv::Vec3b>(49, 10)[1], 124, 2) << "its height is kept";
    EXPECT_EQ(View().size(), picture.size());
}

TEST_F(ViewMouse, DeleteLeavesTheAreaWhiteAndCancelRestoresTheFile) {
    Select({300, 200}, {400, 300});
    ASSERT_EQ(g_nSelectionCutResult, 1);
    EXPECT_TRUE(view->DeleteSelection());
    EXPECT_FALSE(frame->IsVisible());
    EXPECT_EQ(view->GetFrameAtCut(), RECT{});
    // Saving now drops nothing: the hole stays white.
    testing::internal::CaptureStdout();
    // With the piece gone there is nothing to paste; the view reports that and leaves the picture
    // alone.
    view->ApplySelection();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("图像融合出错\n"), std::string::npos);
    EXPECT_TRUE(AllWhite(View()(cv::Rect(100, 75, 50, 50))));

    // A second cut makes sure there is a piece and a white area for the restore to undo.
    Select({300, 200}, {400, 300});
    view->HideCropControls();
    EXPECT_TRUE(view->RestoreViewImage());
    EXPECT_TRUE(view->GetFloatPiece().empty());
    EXPECT_EQ(cv::norm(View(), picture, cv::NORM_INF), 0);

    // A control on its own has no frame, and the calls must fail quietly instead of using one.
    ImageControlEx bare(this);
    EXPECT_FALSE(bare.DeleteSelection()) << "no frame";
    EXPECT_EQ(bare.CutSelection(), 0);
    EXPECT_FALSE(bare.PasteSelection());
}

TEST_F(ViewMouse, CopyGivesThePieceAtTheSizeTheFrameShows) {
    Select({300, 200}, {400, 300});
    // 200 x 100 screen pixels are 100 x 50 picture pixels, so the copy is stretched from the 50 x
    // 50 piece.
    frame->SetPos(RECT{300, 200, 500, 300});  // twice as wide
    int copied = 0;
    EXPECT_EQ(view->CopySelectionToClipboard(hwnd, &copied), 1);
    EXPECT_EQ(copied, 1);
    const QImage clip = DuiTest::ClipboardImage();
    EXPECT_EQ(clip.width(), 100);
    EXPECT_EQ(clip.height(), 50);
    // The last column still shows the piece's last blue value, 149, so the piece was stretched and
    // not padded.
    EXPECT_NEAR(clip.pixelColor(99, 49).blue(), 149, 3);

    frame->SetVisible(false);
    // Preset to 1, so the 0 below shows that the call clears it when it copies nothing.
    copied = 1;
    EXPECT_EQ(view->CopySelectionToClipboard(hwnd, &copied), 0);
    EXPECT_EQ(copied, 0) << "a hidden frame";
}

TEST_F(ViewMouse, FrameHitCodesAndResizePreview) {
    frame->SetVisible(true);
    frame->SetPos(RECT{300, 200, 500, 400});
    struct Case {
        POINT pt;
        int code;
    };
    // The points sit at the limits of the grab distance. (292, 190) is exactly 10 above the corner
    // and counts; at the right edge 509 is the last x taken; 289 is 11 from the left edge and
    // misses.
    for (const Case& c : {Case{{292, 190}, 5}, Case{{510, 210}, 8}, Case{{505, 405}, 6}, Case{{300, 400}, 7},
                          Case{{290, 300}, 3}, Case{{509, 300}, 4}, Case{{400, 195}, 1}, Case{{400, 409}, 2},
                          Case{{400, 300}, 9}, Case{{289, 300}, 0}, Case{{400, 411}, 0}, Case{{600, 600}, 0}})
        EXPECT_EQ(view->HitTestFrame(c.pt.x, c.pt.y), c.code) << c.pt.x << ", " << c.pt.y;
    // Moved edges stay one pixel inside the picture (100, 50, 900, 650).
    EXPECT_EQ(view->ResizeFrameByHit(50, 20, 5), (RECT{101, 51, 500, 400}));
    EXPECT_EQ(view->ResizeFrameByHit(950, 700, 6), (RECT{300, 200, 899, 649}));
    // Code 4 moves the right edge alone and ignores the pointer's y.
    EXPECT_EQ(view->ResizeFrameByHit(450, 300, 4), (RECT{300, 200, 450, 400}));
    EXPECT_EQ(view->ResizeFrameByHit(450, 300, 9), RECT{});
}

TEST_F(ViewMouse, BrushStrokesAndTheirCursors) {
    struct Case {
        int size, id, side;
    };
    // Sizes outside 5-34 take the nearest cursor instead of none.
    for (const Case& c :
         {Case{-1, 144, 0}, Case{3, 144, 0}, Case{5, 144, 0}, Case{9, 144, 0}, Case{10, 145, 0}, Case{20, 147, 0},
          Case{21, 147, 42}, Case{25, 148, 50}, Case{34, 149, 68}, Case{35, 149, 70}, Case{60, 149, 120}}) {
        // 9 gives 1 + 143 = 144 and 34 gives 6 + 143 = 149. The side jumps from 0 at 20 to 42 at
        // 21, although both share cursor 147.
        EXPECT_EQ(ImageControlEx::BrushCursorId(c.size), c.id) << c.size;
        EXPECT_EQ(ImageControlEx::BrushCursorSide(c.size), c.side) << c.size;
    }

    // The shipped pictures with their hot spots.
    WorkingFolders.m_strProgramDir = yp::testing::BinDir().string() + "/";
    ImageControlEx::RegisterBrushCursors();
    view->SetBrushMode(1);
    ASSERT_EQ(view->m_nEditMode, 13);
    struct Shown {
        int size;
        UINT id;
        SIZE shown;
        POINT hot;
    };
    // The hot spot scales with the cursor: size 40 has (31, 31) in the table but (38, 38) once
    // shown at 80 x 80. Up to size 20 the table's values appear unchanged.
    for (const Shown& c : {Shown{10, 145, {32, 32}, {8, 7}}, Shown{25, 148, {50, 50}, {24, 24}},
                           Shown{2, 144, {16, 16}, {2, 2}}, Shown{40, 149, {80, 80}, {38, 38}}}) {
        SCOPED_TRACE(c.size);
        view->SetBrushSize(c.size);
        // The cursor is chosen on mouse moves. Two different positions make sure there is a real
        // move, wherever the pointer stood before.
        ASSERT_TRUE(DuiTest::MouseMove(hwnd, POINT{400, 300}));
        ASSERT_TRUE(DuiTest::MouseMove(hwnd, POINT{402, 300}));
        DuiCursorInfo info;
        ASSERT_TRUE(GetDuiCursorInfo(DuiTest::CursorOf(hwnd), &info));
        EXPECT_EQ(info.resourceId, c.id);
        EXPECT_EQ(info.size, c.shown);
        EXPECT_EQ(info.hotSpot, c.hot);
    }

    view->SetBrushSize(10);
    const std::size_t before = view->GetBrushPoints().size();
    ASSERT_TRUE(DuiTest::Drag(hwnd, POINT{400, 300}, POINT{500, 300}, 4));
    // One point from the press and one from each of the four moves; more are allowed.
    EXPECT_GE(view->GetBrushPoints().size(), before + 4) << "the press and the moves";
    EXPECT_EQ(view->GetPos(), (RECT{100, 50, 900, 650})) << "a stroke does not pan";
    view->SetBrushMode(0);
    EXPECT_EQ(view->m_nEditMode, 0);
    view->DeleteTempFile();
}

TEST_F(ViewMouse, DrawingToolsFollowTheDragAndCommitIntoThePicture) {
    view->SetDrawTool(12);  // rectangle
    view->SetEditMode(3);   // no panning meanwhile
    ASSERT_TRUE(DuiTest::Press(hwnd, POINT{500, 400}));
    ASSERT_TRUE(DuiTest::MouseMove(hwnd, POINT{350, 300}));
    EXPECT_EQ(view->GetPointerState(), 6);
    // The release lies beyond the last move, so the rectangle below shows that the release point
    // is the one that counts.
    ASSERT_TRUE(DuiTest::Release(hwnd, POINT{300, 250}));
    EXPECT_EQ(view->GetPointerState(), 0);
    auto* shape = dynamic_cast<CDrawShape*>(view->GetDrawObject());
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetKind(), CDrawShape::kRectangle);
    // Dragged up and left from (500, 400), yet the edges come back in order.
    EXPECT_EQ(shape->GetRect(), (RECT{300, 250, 500, 400}));
    ASSERT_TRUE(view->CommitDrawObject());
    // The red outline lands on picture (100, 100) - (200, 175).
    int red = 0;
    // Screen x = 300 is picture column 100. A few columns around it are searched, because the
    // outline has width and may be blended with the picture.
    for (int x = 98; x <= 101; ++x) red = std::max<int>(red, View().at<cv::Vec3b>(140, x)[2]);
    EXPECT_GT(red, 110) << "the original there has 77";
    EXPECT_EQ(View().at<cv::Vec3b>(140, 150), picture.at<cv::Vec3b>(140, 150)) << "inside stays";
    EXPECT_EQ(view->m_bModified, 1);

    view->SetDrawTool(2);  // the erase tool's free-hand stroke
    ASSERT_TRUE(DuiTest::Drag(hwnd, POINT{300, 300}, POINT{400, 320}, 3));
    auto* stroke = dynamic_cast<CDrawPen*>(view->GetDrawObject());
    ASSERT_TRUE(stroke);
    // The press and the three moves give four points; the release adds its own.
    EXPECT_GE(stroke->GetPoints().size(), 4u);
    EXPECT_EQ(stroke->GetPoints().front(), (POINT{300, 300}));
    EXPECT_EQ(stroke->GetPoints().back(), (POINT{400, 320}));
    // The points span 300-400 by 300-320, and the bounds reach 200 beyond them on each side: 300 -
    // 200 = 100, 320 + 200 = 520.
    EXPECT_EQ(stroke->GetRect(), (RECT{100, 100, 600, 520}));
}

TEST_F(ViewMouse, RendersASelectionInBothLanguages) {
    for (const char* lang : {"eng", "zho"}) {
        language = std::make_unique<ui_test::Language>(lang);
        // Reloading starts each language from the unedited file, since the previous round drew
        // into the picture.
        view->ReloadImageFile(file);
        view->SetEditMode(1);
        ASSERT_TRUE(DuiTest::Drag(hwnd, POINT{300, 200}, POINT{520, 380}));
        frame->SetPos(RECT{400, 260, 620, 440});
        Paint();
        // The label counts screen pixels: 520 - 300 and 380 - 200, not the halved picture size.
        EXPECT_EQ(label->GetText(), "220 x 180");
        canvas_test::SavePng(hwnd, std::string("image_view_selection_moved_") + lang + ".png");
        view->ApplySelection();

        // Shapes of the drawing tools committed into the picture.
        view->SetEditMode(3);
        struct Stroke {
            int tool;
            POINT from, to;
        };
        for (const Stroke& s : {Stroke{10, {150, 100}, {350, 180}}, Stroke{12, {600, 100}, {800, 250}},
                                Stroke{14, {150, 400}, {400, 600}}, Stroke{15, {500, 420}, {650, 600}},
                                Stroke{16, {800, 420}, {860, 600}}, Stroke{2, {200, 300}, {700, 340}}}) {
            view->SetDrawTool(s.tool);
            ASSERT_TRUE(DuiTest::Drag(hwnd, s.from, s.to, 6));
            // Each object is committed before the next press, which would replace it.
            ASSERT_TRUE(view->CommitDrawObject()) << s.tool;
        }
        view->SetDrawTool(0);
        canvas_test::SavePng(hwnd, std::string("image_view_drawn_") + lang + ".png");
    }
}

}  // namespace
