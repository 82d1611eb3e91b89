/*
 * Drives the hole-fill window through its real controls, with pictures that hold dark discs of
 * known radius. The first test checks which radius pairs are accepted and what is stored after a
 * refusal. The other two read pixels at the disc's centre to see whether a run or the live preview
 * filled it. They also cover the window's exit code and that a preview leaves the picture's own
 * bytes alone.
 */
#include "batch/HoleFillHole.h"

#include "batch/BatchWindowTestSupport.h"
#include "canvas/ImageControlEx2.h"

#include <atomic>
#include <mutex>

namespace {

using batch_test::BatchWindowTest;
using ui_test::Language;

class FillHoleWindowTest : public BatchWindowTest {};

// Sends the focus-loss notification directly, since that is what makes the window read a radius
// field; setting the text alone stores nothing. The assertion ends this helper, not the test that
// called it.
void TypeAndLeave(HWND h, const char* name, const std::string& text) {
    CControlUI* edit = DuiTest::Find(h, name);
    ASSERT_NE(edit, nullptr);
    edit->SetText(text.c_str());
    DuiTest::GetManager(h)->SendNotify(edit, DUI_MSGTYPE_KILLFOCUS);
}

TEST_F(FillHoleWindowTest, RadiusFieldsRefuseWhatLeavesNoRoom) {
    Language zho("zho");
    AddPicture("a.jpg", batch_test::Page(60, 80));
    CBatchFillHoleWindow window("BatchFillHole.xml", &host);
    Run(window, [&](HWND h) {
        EXPECT_EQ(window.GetMinRadius(), 10);
        EXPECT_EQ(window.GetMaxRadius(), 300);
        Render(h, "BatchFillHole_zho");
        // The two texts are what both fields hold when the named one loses focus; the two numbers
        // are the radii stored afterwards.
        struct Case {
            const char* field;
            const char* min;
            const char* max;
            const char* message;  // "" none
            int minRadius, maxRadius;
        };
        // The cases share one window, so the stored radii carry over: the first leaves the maximum
        // at its initial 300, and the second brings it to 80. "60px" counts as 60, while
        // 99999999999 is refused and falls back to 80.
        const Case cases[] = {
            {"MinRadius", "50", "40", "20 <= px < 80", 20, 300},
            {"MaxRadius", "20", "20", "20 < px <= 80", 20, 80},
            {"MinRadius", "", "80", "20 <= px < 80", 20, 80},
            {"MinRadius", "30", "80", "", 30, 80},
            {"MaxRadius", "30", "99999999999", "20 < px <= 80", 30, 80},
            {"MaxRadius", "30", "60px", "", 30, 60},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.field) + " " + c.min + " " + c.max);
            DuiTest::Find(h, "MinRadius")->SetText(c.min);
            DuiTest::Find(h, "MaxRadius")->SetText(c.max);
            std::string message;
            // Arranged before the edit, because the message appears while the edit is being
            // handled. Without an expected message the string stays empty and still matches the
            // case.
            if (*c.message) AnswerMessage(&message);
            TypeAndLeave(h, c.field, DuiTest::TextOf(h, c.field));
            DuiTest::Pump(20);
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(window.GetMinRadius(), c.minRadius);
            EXPECT_EQ(window.GetMaxRadius(), c.maxRadius);
        }
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(FillHoleWindowTest, UntouchedRadiiFillTheLargeHoleAndEditedOnesLeaveIt) {
    Language eng("eng");
    cv::Mat page(1200, 900, CV_8UC3, cv::Scalar(225, 230, 232));
    // Radius 90 is chosen to lie inside the initial limits of 10 and 300 but above 80, the highest
    // maximum a user can enter.
    cv::circle(page, cv::Point(110, 600), 90, cv::Scalar(20, 20, 20), -1);
    const std::string a = AddPicture("a.jpg", page);
    const std::string b = AddPicture("b.jpg", page);
    auto holeDark = [](const std::string& p) {
        // Mat::at takes row before column, so (600, 110) is the centre at x 110, y 600. The disc
        // is drawn at grey 20 and the page is about 230, so 100 separates the two.
        return cv::imread(p, cv::IMREAD_GRAYSCALE).at<unsigned char>(600, 110) < 100;
    };
    {
        CBatchFillHoleWindow window("BatchFillHole.xml", &host);
        // Takes b.jpg out of the first run, which leaves it unfilled for the second window.
        host.checked.pop_back();
        const UINT code = Run(window, [&](HWND h) {
            ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "BatchFillHole eng");
            ui_test::ExpectTextsFit(*DuiTest::GetManager(h), "BatchFillHole eng");
            Render(h, "BatchFillHole_eng");
            DuiTest::Click(h, "ScanCheckButton");
        });
        EXPECT_EQ(code, 1u);
        EXPECT_FALSE(holeDark(a)) << "radius 90 lies within 10-300";
    }
    host.checked = {{b, 1}};
    // A new window starts at 10 and 300 again, so both fields have to be edited to narrow the
    // limits.
    CBatchFillHoleWindow window("BatchFillHole.xml", &host);
    const UINT code = Run(window, [&](HWND h) {
        TypeAndLeave(h, "MinRadius", "20");
        TypeAndLeave(h, "MaxRadius", "80");
        DuiTest::Click(h, "ScanCheckButton");
    });
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(holeDark(b)) << "radius 90 lies outside 20-80";
}

TEST_F(FillHoleWindowTest, LivePreviewShowsTheFilledCopyAndLeavesTheFile) {
    Language zho("zho");
    cv::Mat page(500, 400, CV_8UC3, cv::Scalar(225, 230, 232));
    // Radius 25 lies within the initial limits, so the preview fills it without any edit.
    cv::circle(page, cv::Point(40, 250), 25, cv::Scalar(20, 20, 20), -1);
    const std::string a = AddPicture("a.jpg", page);
    const std::string before = yp::testing::ReadFile(a);
    CBatchFillHoleWindow window("BatchFillHole.xml", &host);
    Run(window, [&](HWND h) {
        DuiTest::Click(h, "OptOpenPreview");
        EXPECT_TRUE(window.IsLivePreview());
        // The click has already run the dialog to its end, so the view shows the temp file by now.
        EXPECT_EQ(window.GetPreview()->GetImageFile(), FillHolePreviewPath());
        const cv::Mat filled = cv::imread(FillHolePreviewPath(), cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(filled.empty());
        EXPECT_GT(filled.at<unsigned char>(250, 40), 150);
        auto* text = static_cast<CLabelUI*>(DuiTest::Find(h, "OptOpenPreviewText"));
        EXPECT_EQ(text->GetTextColor(), 0xFFFFA302u);
        // A second click turns the option off, and the view goes back to the picture's own file.
        DuiTest::Click(h, "OptOpenPreview");
        EXPECT_EQ(window.GetPreview()->GetImageFile(), a);
        EXPECT_EQ(text->GetTextColor(), 0xFF808080u);
        DuiTest::Click(h, "closebtn");
    });
    // Equal bytes show that the fill went to the temp copy alone.
    EXPECT_EQ(yp::testing::ReadFile(a), before);
}

}  // namespace
