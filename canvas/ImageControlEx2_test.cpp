// The preview control in a host window: loading and sizes, bad files, the
// deferred commands and their done-message, the two painting routines, the
// page layouts, the watermark preview and the property adjustment.
#include "canvas/ImageControlEx2.h"

#include "canvas/PreviewTestHost.h"
#include "core/ImageDrawing.h"

#include <QImage>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace preview_test;

TEST_F(PreviewTest, LoadScalesToThePanel) {
    OpenPlain();
    const std::string big = Picture("big.jpg", Gradient(4000, 3000));
    preview->SetImageFile(big, 400, 300, 0);
    // Both sides give the same ratio here: 400 / 4000 and 300 / 3000 are 0.1.
    EXPECT_FLOAT_EQ(preview->GetScale(), 0.1f);
    EXPECT_EQ(preview->GetViewImageSize(), CImageSize(400, 300));
    EXPECT_EQ(preview->GetImageSize(), CImageSize(4000, 3000));
    EXPECT_EQ(preview->GetImageWidth(), 4000);
    EXPECT_EQ(preview->GetImageFile(), big);
    preview->SetFrameMargin(10);
    preview->SetImageFile(big, 400, 300, 0);
    // The margin comes off both sides, leaving 380 x 280. The height decides, as 280 / 3000 =
    // 0.0933 is less than 380 / 4000 = 0.095, and the width 373.3 is cut to 373.
    EXPECT_FLOAT_EQ(preview->GetScale(), std::min(380.0f / 4000, 280.0f / 3000));
    EXPECT_EQ(preview->GetViewImageSize(), CImageSize(373, 280));
    // A relayout fits the scale to the control.
    preview->NeedUpdate();
    Paint();
    // 0.2 is 800 / 4000 and 600 / 3000: the room in the laid-out control counts now, no longer the
    // 400 x 300 given with the file.
    EXPECT_FLOAT_EQ(preview->GetScale(), 0.2f);
    // Page mode: by the page.
    preview->SetFrameMargin(0);
    preview->SetPageSize(2480, 3508);
    preview->SetImageFile(big, 500, 700, 1);
    // The page is fitted, not the picture: 700 / 3508 = 0.1995 is just below 500 / 2480 = 0.2016,
    // so the page height decides.
    EXPECT_FLOAT_EQ(preview->GetScale(), std::min(500.0f / 2480, 700.0f / 3508));
    preview->SetScale(0.05f);
    // The new scale applies to the picture at once, without a paint: 4000 and 3000 times 0.05 are
    // 200 and 150.
    EXPECT_EQ(preview->GetViewImageSize(), CImageSize(200, 150));
    preview->NeedUpdate();
    Paint();
    EXPECT_FLOAT_EQ(preview->GetScale(), 0.05f) << "a page keeps its scale through a relayout";
}

TEST_F(PreviewTest, BadFilesLeaveNoPictureAndOneLogLine) {
    OpenPlain();
    const std::string good = Picture("good.jpg", Gradient(640, 480));
    const std::string bytes = yp::testing::ReadFile(good);
    struct Case {
        const char* name;
        std::string content;
        // False leaves the file unwritten, which separates a missing file from one that exists
        // with no bytes.
        bool create;
    } cases[] = {
        {"missing.jpg", "", false},
        {"empty.jpg", "", true},
        {"cut.jpg", bytes.substr(0, bytes.size() / 2), true},
        {"text.jpg", "no picture at all", true},
    };
    for (const Case& c : cases) {
        // Each case starts from a loaded picture, so the checks below prove that the failed load
        // cleared it and did not merely find nothing there.
        preview->SetImageFile(good, 320, 240, 0);
        ASSERT_EQ(preview->GetImageWidth(), 640);
        const std::string path = (dir / c.name).string();
        if (c.create) yp::testing::WriteFile(path, c.content);
        const int before = LogLines();
        preview->SetImageFile(path, 320, 240, 0);
        // The two kinds of getter report a missing picture differently: the widths give -1, the
        // sizes give 0 x 0.
        EXPECT_EQ(preview->GetImageWidth(), -1) << c.name;
        EXPECT_EQ(preview->GetViewImageWidth(), -1) << c.name;
        EXPECT_EQ(preview->GetImageSize(), CImageSize(0, 0)) << c.name;
        EXPECT_EQ(preview->GetViewImageSize(), CImageSize(0, 0)) << c.name << ": the old picture does not stay";
        EXPECT_TRUE(preview->ScaledImage().empty()) << c.name;
        EXPECT_EQ(preview->GetScale(), 1.0f) << c.name;
        EXPECT_EQ(LogLines(), before + 1) << c.name;
        // The path of the failed file is still remembered.
        EXPECT_EQ(preview->GetImageFile(), path);
    }
    // In page mode a missing file keeps the page scale.
    preview->SetPageSize(1000, 2000);
    preview->SetImageFile((dir / "missing.jpg").string(), 500, 500, 1);
    // The scale comes from the page alone: 500 / 2000 = 0.25 is less than 500 / 1000 = 0.5, and no
    // picture is needed for it.
    EXPECT_FLOAT_EQ(preview->GetScale(), 0.25f);
    // The watermark picture and the colour-mode picture likewise.
    preview->SetImageFile(good, 320, 240, 0);
    preview->SetWatermarkImage((dir / "cut.jpg").string());
    // Command 11 shows ModalPreView.jpg from the temporary folder. With no such file the view ends
    // up empty, although a good picture is loaded.
    preview->SetPendingCommand(11);
    Paint();
    EXPECT_TRUE(preview->ViewImage().empty()) << "no ModalPreView.jpg";
    preview->ResetImageFile((dir / "text.jpg").string());
    EXPECT_EQ(preview->GetImageWidth(), -1);
    // A failed ResetImageFile leaves the scale at 0, where a failed SetImageFile outside page mode
    // leaves it at 1.
    EXPECT_EQ(preview->GetScale(), 0.0f);
    Paint();  // paints without a picture
}

TEST_F(PreviewTest, APanelWithoutRoomBuildsNoScaledPicture) {
    OpenPlain();
    const std::string good = Picture("good.jpg", Gradient(640, 480));
    // A margin of 60 on both sides of a 100 pixel panel leaves 100 - 120 = -20, so the scale
    // cannot be positive. The file itself is still read, hence the width of 640 below.
    preview->SetFrameMargin(60);
    preview->SetImageFile(good, 100, 100, 0);
    EXPECT_LE(preview->GetScale(), 0.0f);
    EXPECT_TRUE(preview->ScaledImage().empty());
    EXPECT_TRUE(preview->ViewImage().empty());
    EXPECT_EQ(preview->GetImageWidth(), 640);
    preview->SetPendingCommand(9);
    Paint();
    // The command counts as done even with no scaled picture to show: 9 becomes 39.
    EXPECT_EQ(preview->GetPendingCommand(), 39);
}

TEST_F(PreviewTest, CommandsRunOnceAtPaintAndReportDone) {
    OpenPlain();
    preview->SetImageFile(Picture("good.jpg", Gradient(640, 480)), 320, 240, 0);
    const std::string modal = WorkingFolders.m_strTempDir + "ModalPreView.jpg";
    cv::imwrite(modal, cv::Mat(50, 60, CV_8UC3, cv::Scalar(0, 0, 255)));
    preview->SetNotifyWindow(hwnd, 777);
    preview->SetPendingCommand(11);
    Paint();
    // A command that has run is stored with 30 added, here 11 + 30 = 41, and that value keeps the
    // next paint from running it again.
    EXPECT_EQ(preview->GetPendingCommand(), 41);
    EXPECT_EQ(preview->GetViewImageSize(), CImageSize(60, 50));
    ASSERT_EQ(done.size(), 1u) << "1399 whatever id was registered";
    // The message carries the control's own address, so a window can tell which control has
    // finished.
    EXPECT_EQ(done[0].first, reinterpret_cast<WPARAM>(preview));
    EXPECT_EQ(done[0].second, 0);
    // The file now holds a picture of another size, so a second run would show up in the view size
    // as well as in the message count.
    cv::imwrite(modal, cv::Mat(70, 80, CV_8UC3, cv::Scalar(255, 0, 0)));
    Paint();
    EXPECT_EQ(preview->GetViewImageSize(), CImageSize(60, 50)) << "not run again";
    EXPECT_EQ(done.size(), 1u);
    preview->SetPendingCommand(11);
    Paint();
    EXPECT_EQ(preview->GetViewImageSize(), CImageSize(80, 70)) << "run again when set again";
    EXPECT_EQ(done.size(), 2u);
    // Without a window or an id: no message; other values run nothing.
    preview->SetNotifyWindow(nullptr, 777);
    // Command 9 still runs at this paint, but with no window to post to the count stays at 2.
    preview->SetPendingCommand(9);
    Paint();
    preview->SetNotifyWindow(hwnd, 0);
    preview->SetPendingCommand(9);
    Paint();
    preview->SetNotifyWindow(hwnd, 1399);
    // Neither 4 nor 12 is run, even though the window and a nonzero id are registered again.
    preview->SetPendingCommand(4);
    Paint();
    preview->SetPendingCommand(12);
    Paint();
    EXPECT_EQ(done.size(), 2u);
    // A value that runs nothing is kept as it is, without the 30 added.
    EXPECT_EQ(preview->GetPendingCommand(), 12);
    // 640 x 480 in a 320 x 240 panel is scaled by 0.5. The last command 9 put this picture back in
    // place of the 80 x 70 one.
    EXPECT_EQ(preview->GetViewImageSize(), CImageSize(320, 240)) << "command 9: the scaled picture again";
}

TEST_F(PreviewTest, ThePaintingRoutineFollowsTheStoredValue) {
    OpenPlain();
    // The scaled picture is 800 x 600, smaller than the laid-out control, so stretching it and
    // framing it give different pixels near the corner.
    preview->SetImageFile(Picture("solid.png", cv::Mat(600, 800, CV_8UC3, cv::Scalar(0, 0, 200))), 800, 600, 0);
    const POINT corner{12, 12};  // just inside the control's top-left corner
    preview->SetPendingCommand(9);
    QImage stretched = Paint();
    // OpenCV keeps blue first, so Scalar(0, 0, 200) is pure red and reads as 0xC80000 here; the
    // mask drops the alpha byte.
    EXPECT_EQ(duitest::PixelAt(stretched, corner) & 0xFFFFFF, 0xC80000u) << "39: stretched over the whole rectangle";
    preview->SetPendingCommand(7);  // an empty picture watermark: the plain picture
    QImage framed = Paint();
    EXPECT_EQ(preview->GetPendingCommand(), 37);
    EXPECT_NE(duitest::PixelAt(framed, corner) & 0xFFFFFF, 0xC80000u) << "37: the shaded border around it";
    // A point near the middle shows the picture itself, so the different corner is a border and
    // not a failed paint.
    EXPECT_EQ(duitest::PixelAt(framed, {410, 310}) & 0xFFFFFF, 0xC80000u);
    canvas_test::SavePng(hwnd, "preview_shaded_border.png");
}

TEST_F(PreviewTest, PageLayoutsOfCommandsFiveAndTen) {
    OpenPlain();
    // A page-shaped control, as the page-layout windows size it.
    preview->SetFixedWidth(400);
    preview->SetFixedHeight(566);
    Paint();
    const std::string picture = Picture("page.jpg", Gradient(1000, 800));
    // As the page-layout windows call it.
    preview->SetPageSize(2480, 3508);
    preview->SetImageFile(picture, 400, 566, 1);
    preview->SetDpi(300);
    preview->SetPageSize(2480, 3508);
    preview->SetPageColor(0x00E0E0E0);
    preview->SetHAlign(1);
    preview->SetVAlign(1);
    preview->SetFitMode(1);
    preview->SetPendingCommand(5);
    // Taken before the paint, to check later that neither running the command nor a relayout
    // changes the page scale.
    const float s = preview->GetScale();
    Paint();
    EXPECT_EQ(preview->GetPendingCommand(), 35);
    // The size is worked out with the same cut to whole pixels, because 3508 times the scale of
    // about 0.1613 is 565.8 and not a round number.
    EXPECT_EQ(preview->GetViewImageSize(),
              CImageSize(static_cast<int>(2480 * preview->GetScale()), static_cast<int>(3508 * preview->GetScale())));
    EXPECT_FLOAT_EQ(s, std::min(400.0f / 2480, 566.0f / 3508));
    // Pixel (1, 1) lies on the bare page beside the picture. The colour has three equal bytes, so
    // the check does not depend on channel order.
    const cv::Vec3b page = preview->ViewImage().at<cv::Vec3b>(1, 1);
    EXPECT_EQ(page, cv::Vec3b(0xE0, 0xE0, 0xE0));
    preview->NeedUpdate();
    Paint();
    EXPECT_FLOAT_EQ(preview->GetScale(), s) << "a relayout keeps the page scale";
    canvas_test::SavePng(hwnd, "preview_page_mode.png");
    // Command 10: sized to the parent panel (840 x 640), always white.
    preview->SetPageSize(1000, 2000);
    preview->SetFitMode(2);
    preview->SetPendingCommand(10);
    Paint();
    EXPECT_EQ(preview->GetPendingCommand(), 40);
    // The panel gives 840 / 1000 = 0.84 and 640 / 2000 = 0.32. The smaller one decides, so the
    // page is 320 x 640.
    EXPECT_EQ(preview->GetViewImageSize(), CImageSize(320, 640));
    preview->SetFitMode(1);
    preview->SetPendingCommand(10);
    Paint();
    // The page colour set for command 5 is still 0xE0E0E0 at this point, so white shows that
    // command 10 does not use it.
    EXPECT_EQ(preview->ViewImage().at<cv::Vec3b>(1, 1), cv::Vec3b(255, 255, 255)) << "never the page colour";
}

// ---- Watermarks ----------------------------------------------------------------

struct SettingsDialog : IWatermarkSetWindowOwner {
    // Counts the requests and answers each by setting command 8 on the control, which then waits
    // for the next paint. The control pointer is null until a test fills it in, since the control
    // is built with this owner.
    void ApplyWatermarkPreview() override {
        ++applied;
        if (control) {
            control->SetPendingCommand(8);
            control->RefreshView();
        }
    }
    ImageControlEx2* control = nullptr;
    int applied = 0;
};

// Answers with fixed fractions of the view, so a test can work out the expected pixels for any
// view size.
struct BatchWatermarkWindow : IWatermarkWindowOwner {
    RelativeWatermarkBox GetRelativeWatermarkBox() const override { return box; }
    RelativeWatermarkBox box{0.5f, 0.5f, 0.25f, 0.25f};
};

TEST_F(PreviewTest, WatermarkBoxDrawingAndSuggestedSize) {
    OpenPlain();
    preview->SetImageFile(Picture("view.jpg", Gradient(1200, 800)), 600, 400, 0);
    ASSERT_EQ(preview->GetViewImageSize(), CImageSize(600, 400));
    // The size goes by the scaled view, 600 wide, and not by the 1200 pixels of the file.
    EXPECT_EQ(preview->CalcWatermarkFontSize(4), 112);
    WatermarkParam p;
    p.nKind = 0;
    // The position has to be stored before the watermark picture is set, because the box is placed
    // during that call.
    p.nPosition = 4;
    preview->SetWatermarkParam(p);
    cv::Mat mark(100, 400, CV_8UC3, cv::Scalar(0, 0, 220));
    preview->SetWatermarkImage(Picture("mark.png", mark));
    // The 400 x 100 mark becomes 300 wide, half the view, and 75 high to keep its 4:1 shape. It is
    // centred: x = (600 - 300) / 2 = 150 and y = (400 - 75) / 2 = 162.5, cut to 162.
    EXPECT_EQ(preview->m_rcWatermark, cv::Rect(150, 162, 300, 75));
    preview->SetPendingCommand(7);
    Paint();
    EXPECT_EQ(preview->GetPendingCommand(), 37);
    // The indices are row, then column: (200, 300) is the middle of the view and inside the box,
    // while (10, 10) is outside it and must be untouched.
    EXPECT_EQ(preview->ViewImage().at<cv::Vec3b>(200, 300), cv::Vec3b(0, 0, 220));
    EXPECT_EQ(preview->ViewImage().at<cv::Vec3b>(10, 10), preview->ScaledImage().at<cv::Vec3b>(10, 10));
    // An unreadable watermark picture keeps the box.
    yp::testing::WriteFile(dir / "bad.png", "x");
    preview->SetWatermarkImage((dir / "bad.png").string());
    EXPECT_EQ(preview->m_rcWatermark, cv::Rect(150, 162, 300, 75));
    preview->SetPendingCommand(8);
    Paint();
    // A largest difference of 0 means that each pixel equals the scaled picture: after the failed
    // read no mark is drawn.
    EXPECT_EQ(cv::norm(preview->ViewImage(), preview->ScaledImage(), cv::NORM_INF), 0);
}

TEST_F(PreviewTest, AWatermarkPreviewDecodesOnlyWhatItShows) {
    BatchWatermarkWindow owner;
    Open([&] { return new ImageControlEx2(static_cast<IWatermarkWindowOwner*>(&owner)); });
    const std::string big = Picture("big.jpg", Gradient(1600, 1200));
    cv::Mat expected;
    // The reference is reduced from the whole picture. The height decides the scale: 1600 * 200 /
    // 1200 = 266.7, cut to 266.
    cv::resize(cv::imread(big), expected, cv::Size(266, 200), 0, 0, cv::INTER_AREA);
    preview->SetImageFile(big, 300, 200, 0);
    // Shown at a sixth: decoded at a quarter, sizes and scale of the file.
    EXPECT_EQ(preview->SourceImage().size(), cv::Size(400, 300));
    EXPECT_EQ(preview->GetImageSize(), CImageSize(1600, 1200));
    EXPECT_EQ(preview->GetImageWidth(), 1600);
    EXPECT_FLOAT_EQ(preview->GetScale(), 200.0f / 1200);
    ASSERT_EQ(preview->ScaledImage().size(), expected.size());
    cv::Mat diff;
    cv::absdiff(preview->ScaledImage(), expected, diff);
    // Reducing while decoding does not give the same bytes as decoding first, so the test allows a
    // small mean difference, measured on the first channel.
    EXPECT_LT(cv::mean(diff)[0], 2.0);
    preview->NeedUpdate();
    Paint();
    // The relayout must divide by the file's 1600 x 1200; dividing by the reduced 400 x 300 would
    // make the scale four times too large.
    EXPECT_FLOAT_EQ(preview->GetScale(), std::min(preview->GetWidth() / 1600.0f, preview->GetHeight() / 1200.0f));
    // A larger scale than the reduction holds decodes the whole picture.
    preview->SetScale(0.5f);
    // Half size needs 800 x 600 pixels, more than the 400 x 300 held, so the file has to be read
    // again.
    EXPECT_EQ(preview->SourceImage().size(), cv::Size(1600, 1200));
    EXPECT_EQ(preview->GetViewImageSize(), CImageSize(800, 600));
    // Shown at more than half its size, a picture is decoded whole.
    const std::string small = Picture("small.jpg", Gradient(500, 400));
    // 300 / 500 = 0.6 is the smaller ratio, and it is above one half.
    preview->SetImageFile(small, 300, 300, 0);
    EXPECT_EQ(preview->SourceImage().size(), cv::Size(500, 400));
}

TEST_F(PreviewTest, TheBatchWindowsRelativeBoxServesABoxOutsideTheView) {
    BatchWatermarkWindow owner;
    Open([&] { return new ImageControlEx2(static_cast<IWatermarkWindowOwner*>(&owner)); });
    preview->SetImageFile(Picture("view.jpg", Gradient(1200, 800)), 600, 400, 0);
    WatermarkParam p;
    p.nPosition = 9;
    preview->SetWatermarkParam(p);
    preview->SetWatermarkImage(Picture("mark.png", cv::Mat(50, 50, CV_8UC3, cv::Scalar(0, 200, 0))));
    // The right edge is 500 + 200 = 700 in a view 600 wide, and the bottom 300 + 200 = 500 in one
    // 400 high.
    preview->m_rcWatermark = cv::Rect(500, 300, 200, 200);  // past the view
    preview->SetPendingCommand(7);
    Paint();
    // The fractions give x = 0.5 * 600, y = 0.5 * 400, width 0.25 * 600 and height 0.25 * 400.
    // Column 350, row 250 is in that box and outside m_rcWatermark; the next check takes a point
    // where it is the other way round.
    EXPECT_EQ(preview->ViewImage().at<cv::Vec3b>(250, 350), cv::Vec3b(0, 200, 0)) << "(300, 200, 150, 100)";
    EXPECT_EQ(preview->ViewImage().at<cv::Vec3b>(350, 550), preview->ScaledImage().at<cv::Vec3b>(350, 550));
}

TEST_F(PreviewTest, TheWheelZoomsOnlyAFreeBoxInTheSettingsDialog) {
    SettingsDialog owner;
    Open([&] { return new ImageControlEx2(static_cast<IWatermarkSetWindowOwner*>(&owner)); });
    // Without this pointer the dialog would count the request but set no command.
    owner.control = preview;
    preview->SetImageFile(Picture("view.jpg", Gradient(1600, 1200)), 800, 600, 0);
    WatermarkParam p;
    p.nPosition = 9;
    preview->SetWatermarkParam(p);
    preview->SetWatermarkImage(Picture("mark.png", cv::Mat(100, 200, CV_8UC3, cv::Scalar(200, 0, 0))));
    const cv::Rect start = preview->m_rcWatermark;
    ASSERT_TRUE(DuiTest::Wheel(hwnd, "preview", 120));
    EXPECT_EQ(owner.applied, 1);
    // One step up multiplies the width by 1.1 and drops the fraction.
    EXPECT_EQ(preview->m_rcWatermark.width, static_cast<int>(start.width * 1.1));
    EXPECT_EQ(preview->m_rcWatermark.tl(), start.tl()) << "a free box keeps its corner";
    // Forty steps of 1.1 would enlarge the box about 45 times, so it must have met its limit
    // before the loop ends.
    for (int i = 0; i < 40; ++i) DuiTest::Wheel(hwnd, "preview", 120);
    const cv::Rect largest = preview->m_rcWatermark;
    // The factor 1.1 stands on both sides, so this checks that the right edge lies before column
    // 800.
    EXPECT_LT(1.1 * (largest.x + largest.width), 800 * 1.1) << "stops near the view's edge";
    for (int i = 0; i < 80; ++i) DuiTest::Wheel(hwnd, "preview", -120);
    // Shrinking stops when either side gets down to a twentieth of the view, 40 pixels wide or 30
    // high.
    EXPECT_TRUE(preview->m_rcWatermark.width <= 800 / 20 || preview->m_rcWatermark.height <= 600 / 20);
    // Still 8 and not 38, as no paint has run the command since the last wheel step.
    EXPECT_EQ(preview->GetPendingCommand(), 8);
    const int applied = owner.applied;
    p.nPosition = 4;
    preview->SetWatermarkParam(p);
    DuiTest::Wheel(hwnd, "preview", 120);
    EXPECT_EQ(owner.applied, applied) << "a placed box does not zoom";
}

TEST_F(PreviewTest, TheWheelDoesNothingForOtherOwners) {
    OpenPlain();
    preview->SetImageFile(Picture("view.jpg", Gradient(1600, 1200)), 800, 600, 0);
    WatermarkParam p;
    p.nPosition = 9;
    preview->SetWatermarkParam(p);
    preview->SetWatermarkImage(Picture("mark.png", cv::Mat(100, 200, CV_8UC3, cv::Scalar(200, 0, 0))));
    // Picture, mark and free position match the settings dialog test, so the missing dialog is the
    // only reason for the box to stay.
    const cv::Rect start = preview->m_rcWatermark;
    DuiTest::Wheel(hwnd, "preview", 120);
    EXPECT_EQ(preview->m_rcWatermark, start);
}

TEST_F(PreviewTest, TiltedPictureAndSlantedChineseTextRendered) {
    OpenPlain();
    preview->SetImageFile(Picture("view.jpg", Gradient(1600, 1200)), 800, 600, 0);
    cv::Mat mark(150, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    // The white margin and the lettering make the tilt and the box edges easy to see in the saved
    // picture.
    cv::rectangle(mark, cv::Rect(20, 20, 360, 110), cv::Scalar(40, 40, 200), cv::FILLED);
    cv::putText(mark, "MARK", cv::Point(110, 100), cv::FONT_HERSHEY_SIMPLEX, 2.2, cv::Scalar(255, 255, 255), 5);
    WatermarkParam p;
    p.nKind = 0;
    p.nPosition = 4;
    p.nRotate = 1;
    p.nTransparency = 30;
    preview->SetWatermarkParam(p);
    preview->SetWatermarkImage(Picture("mark.png", mark));
    preview->SetPendingCommand(7);
    Paint();
    canvas_test::SavePng(hwnd, "watermark_tilted_picture.png");
    WatermarkParam t;
    t.nKind = 1;
    t.strText = "样本水印";
    t.strFontName = "微软雅黑";
    t.crColor = 0x000000FF;
    t.nHAlign = t.nVAlign = 1;
    t.nAngle = 45;
    t.nTransparency = 40;
    preview->SetWatermarkParam(t);
    preview->SetPendingCommand(8);
    Paint();
    // The shapes of the letters depend on the installed fonts, so only a clear total difference
    // from the plain picture is asked for, not exact pixels.
    EXPECT_GT(cv::norm(preview->ViewImage(), preview->ScaledImage(), cv::NORM_L1), 1e5);
    canvas_test::SavePng(hwnd, "watermark_slanted_text.png");
}

// ---- Property adjustment ---------------------------------------------------------

TEST_F(PreviewTest, AdjustmentsPreviewAtDisplaySizeOrFullSize) {
    OpenPlain();
    preview->SetImageFile(Picture("view.jpg", Gradient(1600, 1200)), 800, 600, 0);
    // Copying a cv::Mat shares its pixels. The same data address below therefore proves that no
    // new view was made, and holding the copy keeps that address from being reused.
    const cv::Mat before = preview->ViewImage();
    preview->ImgPropertyAdjust(2, 150, 50, 0, 0);
    EXPECT_EQ(preview->ViewImage().data, before.data) << "order 0: nothing";
    // The last argument chooses the size: 0 works on the scaled picture, 1 on the full one, as the
    // two size checks show.
    preview->ImgPropertyAdjust(0, 150, 0, 1, 0);
    EXPECT_EQ(preview->GetViewImageSize(), CImageSize(800, 600));
    cv::Mat expected = preview->ScaledImage().clone();
    AdjustBrightnessContrast(expected, 0, 150);
    EXPECT_EQ(cv::norm(preview->ViewImage(), expected, cv::NORM_INF), 0) << "contrast alone is exact at any size";
    preview->ImgPropertyAdjust(0, 150, 0, 1, 1);
    EXPECT_EQ(preview->GetViewImageSize(), CImageSize(1600, 1200)) << "full size";
    preview->SetPendingCommand(39);
    Paint();
    EXPECT_EQ(preview->GetPendingCommand(), 39) << "39 paints without running a command";
    const std::string target = (dir / "out.jpg").string();
    // The same call succeeds with 3 as its last argument and is refused with 4.
    EXPECT_TRUE(ImageControlEx2::BatchImgPropertyAdjust((dir / "view.jpg").string(), target, 1, 120, 30, 3));
    EXPECT_FALSE(ImageControlEx2::BatchImgPropertyAdjust((dir / "view.jpg").string(), target, 1, 120, 30, 4));
}

}  // namespace
