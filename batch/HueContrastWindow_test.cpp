/*
 * Tests the step arithmetic by itself and then the window through clicks on its buttons. The
 * window tests follow the path from step counters to labels, values and preview, and on to the
 * files that a run writes. Two of them start a run: one with neutral values, which must leave the
 * file untouched, and one that raises contrast and meets a file that has disappeared.
 */
#include "batch/HueContrastWindow.h"

#include "batch/BatchWindowTestSupport.h"
#include "canvas/ImageControlEx2.h"
#include "canvas/PropertyAdjust.h"

#include <sys/stat.h>

namespace {

using batch_test::BatchWindowTest;
using ui_test::Language;

TEST(HueContrastValues, FromSteps) {
    // Contrast is 100 + 10 x 5 = 150 and sharpness 40 x -5 = -200.
    const HueContrastValues v = MakeHueContrastValues(5, -5, 1, 1);
    EXPECT_EQ(v.contrastPercent, 150);
    EXPECT_EQ(v.sharpenPercent, -200);
    EXPECT_EQ(v.stroke, StrokeForBrightness(1));
    EXPECT_TRUE(v.ChangesPicture());
    // A kind is set but the three values are neutral.
    EXPECT_FALSE(MakeHueContrastValues(0, 0, 0, 2).ChangesPicture());
    // Step 3 gives 130 percent, yet kind 0 means that nothing is to be applied.
    EXPECT_FALSE(MakeHueContrastValues(3, 0, 0, 0).ChangesPicture());
    EXPECT_EQ(StepLabelText(3), "+3");
    EXPECT_EQ(StepLabelText(0), "0");
    EXPECT_EQ(StepLabelText(-2), "-2");
}

class HueContrastWindowTest : public BatchWindowTest {};

TEST_F(HueContrastWindowTest, StepsClampAndTheLastButtonOrders) {
    Language zho("zho");
    AddPicture("a.jpg", batch_test::Page(120, 160));
    CHueContrastWindow window("HueContrastDialog.xml", &host);
    Run(window, [&](HWND h) {
        // Two clicks more than the limit of 5, to show that the counter stops there.
        for (int i = 0; i < 7; ++i) DuiTest::Click(h, "sliderContrastR");
        EXPECT_EQ(DuiTest::TextOf(h, "sliderContrast"), "+5");
        for (int i = 0; i < 7; ++i) DuiTest::Click(h, "sliderAcutanceL");
        EXPECT_EQ(DuiTest::TextOf(h, "sliderAcutance"), "-5");
        // The first five clicks set this kind; the two at the limit return early and leave it in
        // place.
        EXPECT_EQ(window.GetValues().kind, 2);
        // Channel 0 is blue in OpenCV's order; its mean serves as the measure of brightness.
        const double before = cv::mean(window.GetPreview()->ViewImage())[0];
        DuiTest::Click(h, "sliderBrightL");
        EXPECT_EQ(window.GetValues().kind, 3);
        EXPECT_EQ(window.GetValues().stroke, StrokeForBrightness(-1));
        // Less brightness: a darker preview.
        EXPECT_LT(cv::mean(window.GetPreview()->ViewImage())[0], before);
        DuiTest::Click(h, "sliderContrastL");
        EXPECT_EQ(window.GetValues().kind, 1);
        // One step down from +5 gives 100 + 10 x 4 = 140. Sharpness keeps its -200, since a button
        // changes its own counter alone.
        EXPECT_EQ(window.GetValues().contrastPercent, 140);
        EXPECT_EQ(window.GetValues().sharpenPercent, -200);
        EXPECT_FALSE(window.GetPreview()->ViewImage().empty());
        Render(h, "HueContrastDialog_zho");
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(HueContrastWindowTest, NeutralRunRewritesNothing) {
    Language eng("eng");
    const std::string a = AddPicture("a.jpg", batch_test::Page(60, 80));
    const std::string before = yp::testing::ReadFile(a);
    // The modification time exposes a rewrite that happens to produce the same bytes.
    struct stat st {};
    ::stat(a.c_str(), &st);
    CHueContrastWindow window("HueContrastDialog.xml", &host);
    const UINT code = Run(window, [&](HWND h) {
        ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "HueContrastDialog eng");
        ui_test::ExpectTextsFit(*DuiTest::GetManager(h), "HueContrastDialog eng");
        Render(h, "HueContrastDialog_eng");
        // A step and back: the kind is set, the values are neutral.
        DuiTest::Click(h, "sliderContrastR");
        DuiTest::Click(h, "sliderContrastL");
        DuiTest::Click(h, "ScanCheckButton");
    });
    // A run in which no file changed still closes the window with 1.
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(yp::testing::ReadFile(a), before);
    struct stat after {};
    ::stat(a.c_str(), &after);
    EXPECT_EQ(after.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, st.st_mtim.tv_sec);
}

TEST_F(HueContrastWindowTest, ContrastRaisesEveryCheckedFileAndNamesTheVanished) {
    Language zho("zho");
    // The colour is chosen for its result at 150 percent: 100 becomes 150, 120 becomes 180, and
    // 200 would become 300 and is cut to 255. The last argument is the resolution checked at the
    // end.
    const std::string a = AddPicture("a.jpg", cv::Mat(40, 40, CV_8UC3, cv::Scalar(100, 120, 200)), 300);
    const std::string gone = AddPicture("gone.jpg", batch_test::Page(40, 40));
    AddEntry((dir / "clip.mp4").string(), true, false);
    CHueContrastWindow window("HueContrastDialog.xml", &host);
    std::string failure;
    const UINT code = Run(window, [&](HWND h) {
        for (int i = 0; i < 5; ++i) DuiTest::Click(h, "sliderContrastR");
        // Removed after the window has loaded its list, so the run meets a checked file that is no
        // longer there.
        std::filesystem::remove(gone);
        AnswerMessage(&failure);
        DuiTest::Click(h, "ScanCheckButton");
        // Start disables the step buttons before the click returns.
        EXPECT_FALSE(DuiTest::Find(h, "sliderContrastR")->IsEnabled());
    });
    EXPECT_EQ(code, 1u);
    EXPECT_NE(failure.find("gone.jpg"), std::string::npos);
    EXPECT_EQ(failure.find("clip.mp4"), std::string::npos) << "not a JPEG: never in the run";
    const cv::Vec3b px = cv::imread(a).at<cv::Vec3b>(20, 20);
    // The margin of 3 allows for the loss in JPEG encoding.
    EXPECT_NEAR(px[0], 150, 3);
    EXPECT_NEAR(px[1], 180, 3);
    EXPECT_EQ(px[2], 255);
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(a, &dpi));
    EXPECT_EQ(dpi, 300);
}

}  // namespace
