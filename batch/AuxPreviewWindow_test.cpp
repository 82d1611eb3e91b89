/*
 * Checks the fitting arithmetic of the preview by itself, then the real window opened from its
 * skin. Each window test registers a callback with WhenWindowOpens before it calls
 * OpenBatchWindow, because the callback is what inspects the open window and then clicks closebtn.
 * What the callback stores in local variables is compared after the opening call has returned.
 */
#include "batch/AuxPreviewWindow.h"

#include "batch/BatchWindowLaunch.h"
#include "canvas/ImageControlEx3.h"
#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

namespace {

using ui_test::Language;

std::string ShotPath(const std::string& name) {
    // A set YP_SCREENSHOT_DIR decides where the pictures go; without it they land in the test
    // home.
    const char* keep = std::getenv("YP_SCREENSHOT_DIR");
    return (keep ? std::string(keep) : yp::testing::TestHome().string()) + "/" + name;
}

TEST(AuxPreviewWindow, FitsIntoThePanelLessThirtyPixelsNeverEnlarged) {
    struct Case {
        int pw, ph, w, h, expectW, expectH;
    };
    // In the fourth row aw is 600, so s = 600 / 601, about 0.998, and the height of 99.8 is cut to
    // 99. The last row has no width and gives (0, 0) before any division.
    const Case cases[] = {
        {600, 400, 300, 200, 300, 200},    // fits: kept
        {630, 400, 2000, 1000, 600, 300},  // s = min(0.3, 0.4)
        {630, 400, 500, 1000, 200, 400},   // the height decides
        {630, 400, 601, 100, 600, 99},     // only the 30 px make it too wide
        {630, 400, 0, 100, 0, 0},
    };
    for (const Case& c : cases) {
        const CImageSize s = FitAuxPreviewSize(c.pw, c.ph, c.w, c.h);
        EXPECT_EQ(s.Width(), c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(s.Height(), c.expectH) << c.w << "x" << c.h;
    }
}

// A gradient so that a rendering shows where the picture lies.
cv::Mat Picture(int w, int h) {
    // Only green varies, from 0 at the left edge towards 255 at the right: column 150 of 300 gets
    // 127.
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(40, static_cast<uchar>(255 * x / w), 200);
    return m;
}

TEST(AuxPreviewWindow, ShowsThePictureCentredAndClosesWithTwo) {
    Language zho("zho");
    struct Case {
        int w, h;
        bool scaled;
    };
    // The small picture is expected to fit the skin's panel and the large one to exceed it, so
    // both branches of the fit meet the panel's real size.
    for (const Case c : {Case{300, 200, false}, Case{3000, 1000, true}}) {
        SCOPED_TRACE(c.w);
        CAuxPreviewWindow window("AuxPreviewDialog.xml", nullptr);
        window.SetImage(Picture(c.w, c.h));
        RECT shown{}, panel{};
        DuiTest::WhenWindowOpens("UIAuxPreviewDialog", [&](HWND h) {
            // Brings the layout up to date before the rectangles are read.
            DuiTest::GetManager(h)->UpdateLayout();
            ImageControlEx3* image = window.GetImageControl();
            ASSERT_NE(image, nullptr);
            shown = image->GetPos();
            panel = DuiTest::RectOf(h, "imgpanel");
            DuiTest::Click(h, "closebtn");
        });
        EXPECT_EQ(OpenBatchWindow(window, nullptr, "效果预览"), static_cast<UINT>(IDCANCEL));
        const int pw = panel.right - panel.left, ph = panel.bottom - panel.top;
        const CImageSize expected = FitAuxPreviewSize(pw, ph, c.w, c.h);
        if (c.scaled) {
            // This holds while the width is the tighter side: for 3000 x 1000 the panel must be at
            // least a third as high as its width less 30.
            EXPECT_EQ(expected.Width(), pw - 30);
        } else {
            EXPECT_EQ(expected.Width(), c.w);
        }
        // Centred on the panel, by integer halves.
        const int w = expected.Width(), hgt = expected.Height();
        EXPECT_EQ(shown.left, panel.left + pw / 2 - w / 2);
        EXPECT_EQ(shown.right, panel.left + pw / 2 + w / 2);
        EXPECT_EQ(shown.top, panel.top + ph / 2 - hgt / 2);
        EXPECT_EQ(shown.bottom, panel.top + ph / 2 + hgt / 2);
    }
}

// SetImage is not called here, so the window holds an empty picture and skips LayoutImage. The
// timer message goes through the window's own handler while it is open.
TEST(AuxPreviewWindow, AnEmptyPictureLeavesTheControlUnplaced) {
    Language zho("zho");
    CAuxPreviewWindow window("AuxPreviewDialog.xml", nullptr);
    RECT shown{1, 1, 1, 1};
    DuiTest::WhenWindowOpens("UIAuxPreviewDialog", [&](HWND h) {
        DuiTest::GetManager(h)->UpdateLayout();
        if (window.GetImageControl()) shown = window.GetImageControl()->GetPos();
        ::SendMessage(h, WM_TIMER, 1, 0);
        DuiTest::Click(h, "closebtn");
    });
    OpenBatchWindow(window, nullptr, "效果预览");
    EXPECT_EQ(shown.right - shown.left, 0);
}

TEST(AuxPreviewWindow, RendersInEnglishAndChinese) {
    for (const char* lang : {"eng", "zho"}) {
        Language language(lang);
        CAuxPreviewWindow window("AuxPreviewDialog.xml", nullptr);
        window.SetImage(Picture(1200, 1600));
        const std::string path = ShotPath(std::string("aux-preview-") + lang + ".png");
        bool rendered = false;
        DuiTest::WhenWindowOpens("UIAuxPreviewDialog", [&](HWND h) {
            // Rendering has to come before the click, which closes the window.
            rendered = DuiTest::RenderToPng(h, path);
            DuiTest::Click(h, "closebtn");
        });
        OpenBatchWindow(window, nullptr, "效果预览");
        EXPECT_TRUE(rendered);
        // Reading the file back shows that a decodable picture was written, beyond the call's own
        // report of success.
        EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
    }
}

}  // namespace
