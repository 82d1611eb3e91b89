// The page-edge control in a host window: loading and scale, drawing parts
// anew by clicks, handles within reach, dragging corners and edges, and
// the previews and saves with the image-algorithm library.
#include "canvas/ImageControlEx3.h"

#include "canvas/EdgeTestHost.h"
#include "platform/pagora/Pagora.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using namespace edge_test;

// The scale is the smaller of the two ratios, so the whole picture fits. For 4000 x 3000 in 800 x
// 800 these are 0.2 and about 0.27, which gives 800 x 600. The second case shows that small
// pictures are enlarged, and the third that the height can decide: 0.8 against 0.3.
TEST_F(EdgeTest, LoadingScalesThePictureIntoTheView) {
    Open();
    struct Case {
        int w, h, vw, vh;
        float scale;
        int viewW, viewH;
    } cases[] = {
        {4000, 3000, 800, 800, 0.2f, 800, 600},
        {300, 200, 600, 400, 2.0f, 600, 400},
        {1000, 2000, 800, 600, 0.3f, 300, 600},
    };
    for (const Case& c : cases) {
        const std::string path = WriteJpeg(dir / "p.jpg", cv::Mat(c.h, c.w, CV_8UC3, cv::Scalar(90, 90, 90)), 96);
        Enter(2, path, path, -1, c.vw, c.vh);
        EXPECT_FLOAT_EQ(edge->GetScale(), c.scale) << c.w;
        EXPECT_EQ(edge->GetViewImageSize(), CImageSize(c.viewW, c.viewH)) << c.w;
        EXPECT_EQ(edge->SourceImage().cols, c.w);
    }
    // A missing file leaves no picture; the overlay needs one.
    Enter(2, (dir / "none.jpg").string(), "", -1);
    // Without a picture the size is -1 by -1, not 0 by 0, so callers can tell nothing loaded from
    // an empty area.
    EXPECT_EQ(edge->GetViewImageSize(), CImageSize(-1, -1));
    EXPECT_EQ(edge->GetViewImageWidth(), -1);
    EXPECT_TRUE(edge->SourceImage().empty());
    // Display only: a picture set directly.
    edge->SetImage(cv::Mat(50, 70, CV_8UC3, cv::Scalar(1, 2, 3)));
    // No view fitting takes place on this route: the size reported is the picture's own. cv::Mat
    // takes rows first, hence 70 wide and 50 high.
    EXPECT_EQ(edge->GetViewImageSize(), CImageSize(70, 50));
}

// An 800 x 600 picture is shown at scale 1, so view and picture pixels are the same and the tests
// can compare click positions directly with the outline. The even grey offers no page edge to
// detect.
class EdgeDrawing : public EdgeTest {
protected:
    void SetUp() override {
        EdgeTest::SetUp();
        Open();
        const std::string path = WriteJpeg(dir / "grey.jpg", cv::Mat(600, 800, CV_8UC3, cv::Scalar(120, 120, 120)), 96);
        Enter(1, path, path, -1);
        ASSERT_FLOAT_EQ(edge->GetScale(), 1.0f);
    }
};

// Sixteen clicks are made although a curve takes fifteen points, so the last round proves that a
// click after the end of drawing adds nothing.
TEST_F(EdgeDrawing, CurveDrawnAnewByClicks) {
    edge->SetSelectedParts(kEdgePartLT);
    edge->DeleteLine(kEdgePartLT);
    EXPECT_EQ(edge->GetDrawingPart(), kEdgePartLT);
    EXPECT_EQ(edge->GetEdgeEdit().LT.ctrlCount, 0);
    // Clicks 30 pixels apart along a gentle arc.
    for (int click = 1; click <= 16; ++click) {
        // The clicks run from x = 50 to x = 500, while y cycles through 104, 108 and 100. That
        // keeps neighbouring points well apart and the curve nearly flat.
        ASSERT_TRUE(DuiTest::ClickAt(hwnd, At(20.f + click * 30, 100.f + (click % 3) * 4)));
        const EdgeCurve& lt = edge->GetEdgeEdit().LT;
        SCOPED_TRACE(click);
        EXPECT_EQ(lt.ctrlCount, std::min(click, 15));
        EXPECT_EQ(lt.pointCount > 1, click >= 2) << "the 2nd click draws the curve";
        EXPECT_EQ(edge->IsChanged(), click >= 2);
        // The counter grows by one with each accepted click from the third on: 1 after click 3, 13
        // after click 15, and still 13 after click 16.
        EXPECT_EQ(owner.enabled, std::max(0, std::min(click, 15) - 2)) << "from the 3rd click the buttons";
        EXPECT_EQ(edge->GetDrawingPart(), click >= 15 ? 0 : kEdgePartLT) << "the 15th ends drawing";
    }
    // Another part was chosen meanwhile: restoring it from the (empty)
    // detection leaves a drawn curve alone.
    edge->RestoreEdge(kEdgePartLT);
    EXPECT_EQ(edge->GetEdgeEdit().LT.ctrlCount, 15);
}

TEST_F(EdgeDrawing, LineDrawnAnewTakesFirstThenSecondPoint) {
    edge->SetSelectedParts(kEdgePartLeft);
    edge->DeleteLine(kEdgePartLeft);
    DuiTest::ClickAt(hwnd, At(100, 50));
    // The pointer leads into the control's own outline, so the checks after the second click read
    // the new values without fetching the outline again.
    const PG_Point2f* line = edge->GetEdgeEdit().lineLeft;
    EXPECT_FLOAT_EQ(line[0].x, 100);
    EXPECT_FLOAT_EQ(line[1].x, 0);
    // One point does not make a line yet, so the buttons stay as they are until the second click.
    EXPECT_EQ(owner.enabled, 0);
    DuiTest::ClickAt(hwnd, At(110, 550));
    EXPECT_FLOAT_EQ(line[1].y, 550);
    EXPECT_EQ(edge->GetDrawingPart(), 0);
    EXPECT_EQ(owner.enabled, 1);
    // Not one of the seven bits: nothing is cleared, nothing drawn.
    edge->DeleteLine(3);
    EXPECT_EQ(edge->GetDrawingPart(), 0);
    EXPECT_FLOAT_EQ(edge->GetEdgeEdit().lineLeft[1].y, 550);
}

// The steps build on each other: every drag starts from where the one before left the line. The
// line begins at (100, 100) and (120, 500).
TEST_F(EdgeDrawing, GrabbedHandlesAndDrags) {
    EdgeAdjustRecord r{};
    r.lineLeft[0] = {100, 100};
    r.lineLeft[1] = {120, 500};
    r.LT.ctrlCount = 3;
    r.LT.ctrlPoints[0] = {300, 100};
    r.LT.ctrlPoints[1] = {304, 102};
    r.LT.ctrlPoints[2] = {500, 120};
    edge->SetEdgeEdit(r);
    // Within a curve the lowest index wins.
    edge->SetSelectedParts(kEdgePartLT);
    // The press is equally far from points 0 and 1, two pixels across and one down in each case,
    // so only the index can decide between them.
    ASSERT_TRUE(DuiTest::Press(hwnd, At(302, 101)));
    EXPECT_EQ(edge->GetDragPart(), kEdgePartLT);
    EXPECT_EQ(edge->GetDragHandle(), 0);
    DuiTest::MouseMove(hwnd, At(320, 140));
    DuiTest::Release(hwnd, At(320, 140));
    EXPECT_FLOAT_EQ(edge->GetEdgeEdit().LT.ctrlPoints[0].y, 140);
    // The record was set with no curve points at all, so a count above 1 shows that the drag
    // computed the curve anew.
    EXPECT_GT(edge->GetEdgeEdit().LT.pointCount, 1);
    EXPECT_EQ(edge->GetDragHandle(), -1) << "the release ends the drag";
    // A line: its end point first, else its body, which moves whole.
    edge->SetSelectedParts(kEdgePartLeft);
    ASSERT_TRUE(DuiTest::Press(hwnd, At(103, 102)));
    EXPECT_EQ(edge->GetDragHandle(), 0);
    DuiTest::Release(hwnd, At(103, 102));
    // (110, 300) is the middle of the line and far from both ends, so the press takes the body,
    // reported as handle 2. Moving by 30 and 20 shifts both ends alike: the first goes to (130,
    // 120), the second to (150, 520).
    ASSERT_TRUE(DuiTest::Press(hwnd, At(110, 300)));
    EXPECT_EQ(edge->GetDragHandle(), 2);
    DuiTest::MouseMove(hwnd, At(140, 320));
    DuiTest::Release(hwnd, At(140, 320));
    const PG_Point2f* line = edge->GetEdgeEdit().lineLeft;
    EXPECT_FLOAT_EQ(line[0].x, 130);
    EXPECT_FLOAT_EQ(line[1].y, 520);
    // Dragged past the picture: kept on it.
    ASSERT_TRUE(DuiTest::Press(hwnd, At(130, 120)));
    EXPECT_EQ(edge->GetDragHandle(), 0);
    // The target lies left of and below the 800 x 600 picture. The check is made before the
    // release, so the limit has to hold during the drag as well.
    DuiTest::MouseMove(hwnd, At(-5, 700));
    EXPECT_GE(edge->GetEdgeEdit().lineLeft[0].x, 0);
    DuiTest::Release(hwnd, At(20, 20));
}

// The cut area is only 12 pixels wide, which puts both upper corners and the midpoint between them
// within reach of one mouse position. The corners run clockwise from the top left.
class EdgeCutting : public EdgeTest {
protected:
    void SetUp() override {
        EdgeTest::SetUp();
        Open();
        const std::string path = WriteJpeg(dir / "page.jpg", cv::Mat(600, 800, CV_8UC3, cv::Scalar(150, 150, 150)), 96);
        List({CutRecord(path, {100, 100}, {112, 100}, {112, 200}, {100, 200})});
        Enter(2, path, path, 0);
    }
};

TEST_F(EdgeCutting, HoverTakesTheLowestHandleAndKeepsAHoveredOne) {
    // The top midpoint of 100 and 112 is 106. Finding it there also confirms that the view shows
    // the picture at scale 1, which the positions below depend on.
    ASSERT_FLOAT_EQ(edge->GetCutPoints()[4].x, 106);
    struct Step {
        float x, y;
        // Handles are reported as the index plus 1, so 0 is free to mean that none is hovered.
        int handle;
    } steps[] = {
        {107, 100, 1},  // corner 0, corner 1 and the top midpoint in reach: the lowest
        {110, 100, 2},  // corner 0 out of reach
        {106, 100, 2},  // corner 0 back in reach: the hovered one stays
        {300, 300, 0},
    };
    // The order of the steps is part of the test. At x = 107 the midpoint is nearest, one pixel
    // away, yet corner 0 at seven pixels wins by its index. At 110 corner 0 is ten pixels away and
    // drops out. At 106 it is back in reach, but handle 2 is kept because it was hovered before.
    for (const Step& s : steps) {
        DuiTest::MouseMove(hwnd, At(s.x, s.y));
        EXPECT_EQ(edge->GetCutHandle(), s.handle) << s.x;
    }
}

TEST_F(EdgeCutting, DragMovesAHandleAndTheReleaseKeepsIt) {
    DuiTest::MouseMove(hwnd, At(112, 200));
    ASSERT_EQ(edge->GetCutHandle(), 3);
    DuiTest::Press(hwnd, At(112, 200));
    // A pressed handle is reported with 10 added, so hovering and dragging can be told apart; the
    // release takes the 10 off again.
    EXPECT_EQ(edge->GetCutHandle(), 13);
    DuiTest::MouseMove(hwnd, At(150, 260));
    EXPECT_TRUE(edge->IsChanged());
    DuiTest::Release(hwnd, At(150, 260));
    EXPECT_EQ(edge->GetCutHandle(), 3);
    EXPECT_FLOAT_EQ(edge->GetCutPoints()[2].x, 150);
    // Point 5 lies between corners 1 and 2, whose heights are now 100 and 260, which gives 180.
    EXPECT_FLOAT_EQ(edge->GetCutPoints()[5].y, 180) << "midpoints follow";
    // Leaving the mode forgets the pictures and the editing.
    edge->ExitMode();
    EXPECT_EQ(edge->GetMode(), 0);
    EXPECT_EQ(edge->GetViewImageWidth(), -1);
    EXPECT_FALSE(edge->IsChanged());
}

// ---- Previews and saves --------------------------------------------------------

std::mutex g_libraryLinesLock;
// The library takes a plain function as its callback, which cannot carry a test object along, so
// the lines are gathered in a global. The lock is needed because previews call the library from a
// worker thread.
std::vector<std::string> g_libraryLines;
void TakeLibraryLine(int, const char* line) {
    std::lock_guard lock(g_libraryLinesLock);
    g_libraryLines.emplace_back(line);
}

class EdgeSaving : public EdgeTest {
protected:
    void SetUp() override {
        EdgeTest::SetUp();
        Open();
    }
    // The callback goes first; otherwise lines from later tests would still be added to the global
    // list.
    void TearDown() override {
        PG_SetLogCallback(nullptr);
        EdgeTest::TearDown();
    }
    // The left and right halves of one spread capture.
    void ListSpread(bool withRight) {
        const cv::Mat scene = SceneImage(true, 1600, 1200);
        left = CaptureRecord(dir, "IMG_1L", scene, 1, 1, 300);
        right = CaptureRecord(dir, "IMG_1R", scene, 1, 1, 200);
        if (withRight)
            List({left, right});
        else
            List({left});
    }
    ImageUnitCells Record(int index) {
        ImageUnitCells r;
        EXPECT_TRUE(CopyFileRecord(index, &r));
        return r;
    }
    // Compares the whole record byte by byte, so a single stored value anywhere is enough to make
    // it false. The tests use it to tell whether an outline was stored.
    static bool AllZero(const EdgeAdjustRecord& r) {
        static const EdgeAdjustRecord zero{};
        return std::memcmp(&r, &zero, sizeof zero) == 0;
    }
    ImageUnitCells left, right;
};

// The second round builds the files again, since the first has replaced them, and shows that the
// partner is found through the list and not by its file on disk.
TEST_F(EdgeSaving, SpreadSaveReplacesBothHalvesWithTheirResolution) {
    for (const bool withRight : {true, false}) {
        SCOPED_TRACE(withRight);
        ListSpread(withRight);
        // Read before the save, as the later checks need the bytes of the untouched right half.
        const std::string rightBytes = yp::testing::ReadFile(right.strFilePath);
        Enter(1, left.strSourcePath, left.strFilePath, 0);
        ASSERT_GE(edge->GetEdgeEdit().LT.ctrlCount, 3) << "the detection found the outline";
        // The first round leaves this at 1, so without the reset the second could not show that it
        // leaves the mode itself.
        owner.left = 0;
        ASSERT_EQ(edge->SaveEdgeImage(), 1);
        EXPECT_EQ(owner.left, 1);
        EXPECT_EQ(edge->GetMode(), 0);
        EXPECT_GT(cv::imread(left.strFilePath).cols, 300) << "the unfolded left page";
        EXPECT_EQ(DpiOfFile(left.strFilePath), 300);
        EXPECT_EQ(DpiOfFile(left.strBasePath), 300);
        EXPECT_FALSE(AllZero(Record(0).edgeRecord));
        if (withRight) {
            EXPECT_NE(yp::testing::ReadFile(right.strFilePath), rightBytes);
            EXPECT_EQ(DpiOfFile(right.strFilePath), 200);
            EXPECT_EQ(DpiOfFile(right.strBasePath), 200);
            EXPECT_FALSE(AllZero(Record(1).edgeRecord));
        } else {
            EXPECT_EQ(yp::testing::ReadFile(right.strFilePath), rightBytes) << "an unlisted half stays";
        }
    }
}

TEST_F(EdgeSaving, TooFewControlPointsAreRefusedAndNothingIsWritten) {
    ListSpread(true);
    Enter(1, left.strSourcePath, left.strFilePath, 0);
    EdgeAdjustRecord r = edge->GetEdgeEdit();
    ASSERT_GE(r.LT.ctrlCount, 3);
    // Two is one below the least number allowed, and the other curves stay valid, so a single
    // short curve must be enough for a refusal.
    r.LB.ctrlCount = 2;
    edge->SetEdgeEdit(r);
    const std::string before = yp::testing::ReadFile(left.strFilePath);
    const std::string line = "LT.CPCnt = " + std::to_string(r.LT.ctrlCount) +
                             ", LB.CPCnt = 2, RT.CPCnt = " + std::to_string(r.RT.ctrlCount) +
                             ", RB.CPCnt = " + std::to_string(r.RB.ctrlCount);
    EXPECT_EQ(edge->SaveEdgeImage(), 0);
    EXPECT_EQ(edge->GetMode(), 1) << "the editing goes on";
    EXPECT_EQ(owner.left, 0);
    EXPECT_EQ(edge->PreviewEdgeImage(), 0);
    EXPECT_TRUE(edge->GetImage().empty());
    const std::string log = Log();
    EXPECT_NE(log.find("ImageControlEx3::SaveEdgeImage"), std::string::npos);
    EXPECT_NE(log.find("ImageControlEx3::PreviewEdgeImage"), std::string::npos);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(yp::testing::ReadFile(left.strFilePath), before);
    EXPECT_TRUE(AllZero(Record(0).edgeRecord));
    // No working picture in the manual folder means that the refusal came before the library was
    // called, not after it.
    EXPECT_FALSE(fs::exists(WorkingFolders.m_strManualDir + "IMG_1LL.jpg"));
}

TEST_F(EdgeSaving, PreviewOnAWorkerShowsBothHalvesOrRetriesOnceWithTheDetection) {
    ListSpread(true);
    Enter(1, left.strSourcePath, left.strFilePath, 0);
    // The retry restores the outline on the UI thread, which is this one, so messages must be
    // pumped while the worker runs; a bare join could leave both waiting for each other. The start
    // value -1 means not finished, since a preview returns only 0 or 1.
    auto onWorker = [this] {
        std::atomic<int> result{-1};
        std::thread worker([&] { result = edge->PreviewEdgeImage(); });
        DuiTest::PumpUntil([&] { return result != -1; }, 20000);
        worker.join();
        return result.load();
    };
    ASSERT_EQ(onWorker(), 1);
    const cv::Mat both = edge->GetImage();
    ASSERT_FALSE(both.empty());
    // The middle column falls into the 20-pixel gap when the page widths are close. With 780 and
    // 790 the picture is 1590 wide, its middle is 795 and the gap runs from 780 to 799.
    EXPECT_EQ(both.at<cv::Vec3b>(10, both.cols / 2), cv::Vec3b(255, 255, 255)) << "two pages side by side";

    // An edited outline the library refuses, then a source gone: the
    // detected outline is tried once and the library is called twice.
    EdgeAdjustRecord crossing = edge->GetEdgeEdit();
    std::swap(crossing.LT, crossing.LB);
    edge->SetEdgeEdit(crossing);
    // With the source gone the detected outline must fail too, which makes the second attempt
    // visible as a failure of its own.
    fs::remove(left.strSourcePath);
    PG_SetLogCallback(&TakeLibraryLine);
    g_libraryLines.clear();
    edge->GetImage().release();
    EXPECT_EQ(onWorker(), 0);
    // Each failed library call leaves one line here: one for the edited outline, one for the
    // detected one.
    EXPECT_EQ(g_libraryLines.size(), 2u);
    EXPECT_EQ(std::memcmp(&edge->GetEdgeEdit(), &edge->GetEdgeDetected(), sizeof(EdgeAdjustRecord)), 0)
        << "the detected outline is shown again";
    EXPECT_FALSE(edge->IsChanged());
}

TEST_F(EdgeSaving, PageSaveKeepsTheShownFilesResolutionAndAFailedCopyStoresNothing) {
    ImageUnitCells page = CaptureRecord(dir, "IMG_2", SceneImage(true, 1600, 1200, 7), 1, 0, 250);
    List({page});
    Enter(1, page.strSourcePath, page.strFilePath, 0);
    ASSERT_GE(edge->GetEdgeEdit().RB.ctrlCount, 3);
    // The processed page's folder is gone: neither file changes.
    ImageUnitCells moved = page;
    // The folder does not exist, so the new processed page cannot be written. By then the new
    // shown file is already written beside its target, which is the very case where nothing may be
    // committed.
    moved.strBasePath = (dir / "gone" / "IMG_2.jpg").string();
    List({moved});
    const std::string before = yp::testing::ReadFile(page.strFilePath);
    EXPECT_EQ(edge->SaveEdgeImage(), 0);
    EXPECT_EQ(yp::testing::ReadFile(page.strFilePath), before);
    EXPECT_EQ(edge->GetMode(), 1);
    List({page});
    // The mode was not entered again: the same outline is saved once the record is right, so the
    // failed attempt cost the user no work.
    ASSERT_EQ(edge->SaveEdgeImage(), 1);
    EXPECT_NE(yp::testing::ReadFile(page.strFilePath), before);
    EXPECT_EQ(DpiOfFile(page.strFilePath), 250);
    EXPECT_EQ(DpiOfFile(page.strBasePath), 250);
    EXPECT_TRUE(AllZero(Record(0).edgeRecord)) << "a single page keeps no outline";
}

TEST_F(EdgeSaving, CutPreviewAndSave) {
    const cv::Mat scene = SceneImage(false, 1600, 1200, 9);
    ImageUnitCells page = CaptureRecord(dir, "IMG.3.scan", scene, 2, 0, 300);
    // An arbitrary value that no corner depends on; it has to come through the save unchanged.
    page.cutResult.nValue = 7;
    page.cutResult.corners[0] = {300, 200};
    page.cutResult.corners[1] = {1300, 200};
    page.cutResult.corners[2] = {1300, 1000};
    page.cutResult.corners[3] = {300, 1000};
    List({page});
    Enter(2, page.strSourcePath, page.strFilePath, 0);
    // Unchanged: the shown file is the preview, and a save only leaves.
    ASSERT_EQ(edge->PreviewCutImage(), 1);
    // The width of the shown file as the helper wrote it. A fresh cut would be over 500 wide, so
    // 200 proves that no cut was made.
    EXPECT_EQ(edge->GetImage().cols, 200);
    // The bottom-right corner dragged in by 200 view pixels' worth.
    const CutPoints& p = edge->GetCutPoints();
    DuiTest::MouseMove(hwnd, At(p[2].x, p[2].y));
    DuiTest::Press(hwnd, At(p[2].x, p[2].y));
    DuiTest::MouseMove(hwnd, At(p[2].x - 100, p[2].y - 100));
    DuiTest::Release(hwnd, At(p[2].x - 100, p[2].y - 100));
    ASSERT_TRUE(edge->IsChanged());
    ASSERT_EQ(edge->PreviewCutImage(), 1);
    EXPECT_GT(edge->GetImage().cols, 500);
    // The source's name has two dots: the working names keep all after the first.
    int twoDotNames = 0;
    for (const auto& e : fs::directory_iterator(WorkingFolders.m_strManualDir)) {
        const std::string n = e.path().filename().string();
        // The ending is 11 characters long, hence the 11 in both places. The prefix test with
        // rfind at position 0 looks only at the start of the name.
        twoDotNames += (n.rfind("IMG_base_", 0) == 0 || n.rfind("IMG_dst_", 0) == 0) && n.size() > 11 &&
                       n.substr(n.size() - 11) == ".3.scan.jpg";
    }
    // One file for the processed page and one for the result, both from the changed preview. The
    // unchanged one wrote none, and the count must come before the save, which makes working files
    // of its own.
    EXPECT_EQ(twoDotNames, 2);
    ASSERT_EQ(edge->SaveCutImage(), 1);
    EXPECT_EQ(owner.left, 1);
    const ImageUnitCells saved = Record(0);
    EXPECT_EQ(saved.cutResult.nValue, 7);
    // A move of 100 view pixels is 100 / scale picture pixels: at 0.5 that is 200, and x would
    // become 1100. The tolerance leaves room for whole-pixel mouse positions.
    EXPECT_NEAR(saved.cutResult.corners[2].x, 1300 - 100 / edge->GetScale(), 2.0);
    EXPECT_EQ(DpiOfFile(page.strFilePath), 300);
    EXPECT_GT(cv::imread(page.strFilePath).cols, 500);
}

}  // namespace
