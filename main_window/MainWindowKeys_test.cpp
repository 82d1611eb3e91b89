// The main window's keys on the frame selection: Ctrl+C copies a lifted
// piece (and only then says so), Delete takes it out of the picture.
#include "main_window/MainWindowTestSupport.h"

#include "core/FileListAccess.h"
#include "core/ui/CvvImage.h"

#include <QImage>
#include <opencv2/imgproc.hpp>

namespace main_window_test {
namespace {

// Lifts pieces out of a drawn page with the frame selection and checks the clipboard, the view and
// the saved file. Page() writes a picture whose colours are known at each place, and
// EnterFrameSelection() returns the rectangle it takes up on screen once that has settled. The
// tests turn page positions into screen points from that rectangle, so it has to be fetched before
// a drag. g_nSelectionCutResult tells whether the last mouse action lifted a piece.
struct KeyTest : MainWindowTest {
    // A paper page with lines of text and a blue block in its middle.
    std::string Page(const std::string& name) {
        const std::string path = (pictures / name).string();
        cv::Mat page(900, 1200, CV_8UC3, cv::Scalar(236, 244, 248));
        for (int y = 80; y < 860; y += 40)
            cv::putText(page, "The quick brown fox jumps over the lazy dog", {60, y}, cv::FONT_HERSHEY_SIMPLEX, 1.4,
                        cv::Scalar(40, 40, 40), 2, cv::LINE_AA);
        // Covers x 400 to 800 and y 300 to 600. OpenCV orders colours blue, green, red, so this is
        // blue 200 and red 30, the values the colour checks rely on.
        cv::rectangle(page, cv::Rect(400, 300, 400, 300), cv::Scalar(200, 60, 30), -1);
        cv::imwrite(path, page);
        return path;
    }
    // Opens the frame selection on the imported page; the view's picture rectangle.
    RECT EnterFrameSelection() {
        DuiTest::GetManager(H())->SendNotify(C("t2_rect"), DUI_MSGTYPE_CLICK);
        ImageControlEx* view = window->GetImageView();
        EXPECT_TRUE(DuiTest::PumpUntil(
            [&] {
                // Painted in each round so that the rectangle read next belongs to the current
                // layout.
                DuiTest::Render(H());
                const RECT r = view->GetImageRect();
                return view->m_nEditMode == 1 && r.right - r.left > 400;
            },
            10000));
        // The re-fit after the tool change has run once it is painted twice alike.
        RECT last{};
        EXPECT_TRUE(DuiTest::PumpUntil(
            [&] {
                DuiTest::Pump(100);
                DuiTest::Render(H());
                const RECT now = view->GetImageRect();
                // last starts as an empty rectangle and the picture is wider than 400 by now, so
                // the first round cannot match; at least two paints 100 ms apart have to agree.
                const bool same = now == last;
                last = now;
                return same;
            },
            10000));
        return view->GetImageRect();
    }
    // A fatal assertion needs a function returning void, and it leaves only this helper, not the
    // test that called it.
    static void ClearClipboard() {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
    // Ctrl+C; whether the copy tip opened.
    bool CtrlC() {
        // Shared with the callback, so the flag still exists if a window opens after this function
        // has returned.
        auto shown = std::make_shared<bool>(false);
        DuiTest::WhenWindowOpens(
            "FlashPopup", [shown](HWND) { *shown = true; }, 500);
        EXPECT_TRUE(DuiTest::KeyPress(H(), 'C', true));
        DuiTest::Pump(600);
        return *shown;
    }
};

TEST_F(KeyTest, CtrlCCopiesOnlyALiftedPieceAndDeleteLeavesTheAreaWhite) {
    Open();
    const std::string page = Page("page.jpg");
    Import({page});
    const RECT img = EnterFrameSelection();
    ImageControlEx* view = window->GetImageView();
    // Screen pixels per page pixel, the page being 1200 wide. With 600 pixels on screen the scale
    // is 0.5, and page point 600, 450 lies 300 right of and 225 below the picture's corner.
    const float scale = static_cast<float>(img.right - img.left) / 1200;
    auto at = [&](int x, int y) {
        return POINT{img.left + static_cast<int>(x * scale), img.top + static_cast<int>(y * scale)};
    };

    // A click lifts nothing: Ctrl+C copies nothing and says nothing.
    ClearClipboard();
    ASSERT_TRUE(DuiTest::ClickAt(H(), at(600, 450)));
    EXPECT_EQ(g_nSelectionCutResult, 0);
    EXPECT_FALSE(CtrlC());
    EXPECT_TRUE(DuiTest::ClipboardImage().isNull());

    // A dragged frame over the block: the piece goes onto the clipboard.
    ASSERT_TRUE(DuiTest::Drag(H(), at(450, 350), at(750, 550)));
    ASSERT_EQ(g_nSelectionCutResult, 1);
    const cv::Size piece = view->GetFloatPiece().size();
    EXPECT_NEAR(piece.width, 300, 4);
    EXPECT_TRUE(CtrlC());
    const QImage copied = DuiTest::ClipboardImage();
    EXPECT_EQ(copied.width(), piece.width);
    EXPECT_EQ(copied.height(), piece.height);
    const QColor inside = copied.pixelColor(copied.width() / 2, copied.height() / 2);
    EXPECT_GT(inside.blue(), 150);
    EXPECT_LT(inside.red(), 80);
    ASSERT_TRUE(DuiTest::RenderToPng(H(), ShotPath("main-frame-selection-zho.png")));

    // Delete: the frame goes, the area stays white, and the save keeps it so.
    ASSERT_TRUE(DuiTest::KeyPress(H(), VK_DELETE));
    DuiTest::Pump(20);
    EXPECT_FALSE(DuiTest::IsShown(H(), "LefTop_Pic"));
    EXPECT_FALSE(CtrlC()) << "no frame shown: nothing to copy";
    DuiTest::GetManager(H())->SendNotify(C("FrameSelectSaveBtn"), DUI_MSGTYPE_CLICK);
    DuiTest::Pump(20);
    // Read back from disk, so the checks below see what the save wrote and not what the view
    // shows.
    const cv::Mat saved = cv::imread(page);
    ASSERT_EQ(saved.size(), cv::Size(1200, 900));
    // at() takes the row first: y 450, x 600, the middle of the deleted frame.
    const cv::Vec3b hole = saved.at<cv::Vec3b>(450, 600);
    EXPECT_GT(hole[0], 245);
    EXPECT_GT(hole[2], 245) << "white where the piece was";
    // y 310, x 780 is in the block, which starts at y 300 and ends at x 800, but outside the
    // frame, which starts at y 350 and ends at x 750.
    const cv::Vec3b kept = saved.at<cv::Vec3b>(310, 780);
    EXPECT_LT(kept[2], 80) << "the block outside the frame is kept";
}

TEST_F(KeyTest, IntensityChangeLiftsTheSelectionAgainFromTheReloadedPicture) {
    MainWindow& w = Open();
    const std::string page = Page("page.jpg");
    Import({page});
    w.SetColorMode(1);
    w.ChangeColorMode("pic_throld");
    ASSERT_EQ(w.GetColorMode(), 5);
    // Read before the selection, as the reference for the piece that is lifted again later.
    const cv::Mat file = cv::imread(page);
    const RECT img = EnterFrameSelection();
    ImageControlEx* view = w.GetImageView();
    const int width = img.right - img.left;
    ASSERT_TRUE(DuiTest::Drag(H(), POINT{img.left + width / 4, img.top + width / 8},
                              POINT{img.left + width / 2, img.top + width / 4}));
    ASSERT_EQ(g_nSelectionCutResult, 1);
    const std::string firstPiece = view->GetPieceFile();
    ASSERT_FALSE(view->GetFloatPiece().empty());

    DuiTest::GetManager(H())->SendNotify(C("PicIntensity4"), DUI_MSGTYPE_CLICK);
    // A new piece file name is the sign that the selection was lifted again; until then the view
    // may still hold the first piece.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return view->GetPieceFile() != firstPiece; }, 10000));
    const RECT cut = view->GetFrameRectInImage();
    // The right and bottom members go in as width and height here, not as edges.
    const cv::Rect area(cut.left, cut.top, cut.right, cut.bottom);
    ASSERT_EQ(view->GetFloatPiece().size(), area.size());
    const cv::Mat shown = *view->GetViewImage()->GetImage();
    cv::Mat grey;
    cv::cvtColor(shown(area), grey, cv::COLOR_BGR2GRAY);
    // Counts the pixels that are not pure white, so a single leftover pixel in the hole fails the
    // test.
    EXPECT_EQ(cv::countNonZero(grey != 255), 0) << "the reloaded picture has the hole again";
    // NORM_INF is the largest difference in a single channel, so no pixel of the piece may stray
    // from the file by 8 or more.
    EXPECT_LT(cv::norm(view->GetFloatPiece(), file(area), cv::NORM_INF), 8) << "the piece of the file as it is";
}

TEST_F(KeyTest, SelectionRendersInEnglishAndChinese) {
    for (const char* lang : {"eng", "zho"}) {
        UseLanguage(lang);
        Open();
        const std::string page = Page(std::string("page-") + lang + ".jpg");
        Import({page});
        const RECT img = EnterFrameSelection();
        const int w = img.right - img.left, h = img.bottom - img.top;
        ASSERT_TRUE(DuiTest::Drag(H(), POINT{img.left + w / 3, img.top + h / 3},
                                  POINT{img.left + 2 * w / 3, img.top + 2 * h / 3}));
        // The piece moved aside shows the white area it came from.
        const POINT centre{img.left + w / 2, img.top + h / 2};
        // The centre lies inside the frame, which takes up the middle third, so this drag moves
        // the piece. Moving it by a fifth of the width and a sixth of the height, less than the
        // frame's own size, leaves part of the white area in sight beside it.
        ASSERT_TRUE(DuiTest::Drag(H(), centre, POINT{centre.x + w / 5, centre.y + h / 6}));
        DuiTest::Pump(30);
        ASSERT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main-frame-selection-") + lang + ".png")));
        CloseAndForget(page);
    }
}

}  // namespace
}  // namespace main_window_test
