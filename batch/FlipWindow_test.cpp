/*
 * Runs the flip window with simulated clicks and then inspects the files on disk, the texts shown
 * and the code the window closed with. The first test mixes good, damaged and unchecked pictures
 * in one run; the second starts with an empty file list. The callback given to Run acts while the
 * window is open, so the file checks come after Run has returned.
 */
#include "batch/FlipWindow.h"

#include "batch/BatchWindowTestSupport.h"
#include "batch/FlipWork.h"

namespace {

using batch_test::BatchWindowTest;
using ui_test::Language;

class FlipWindowTest : public BatchWindowTest {};

TEST_F(FlipWindowTest, TurnsCheckedPicturesAndNamesTheOneThatFailed) {
    Language zho("zho");
    cv::Mat grey;
    cv::cvtColor(batch_test::Page(80, 60), grey, cv::COLOR_BGR2GRAY);
    const std::string g = AddPicture("grey.jpg", grey, 240);
    const std::string c = AddPicture("colour.jpg", batch_test::Page(80, 60), 300);
    const std::string broken = AddPicture("broken.jpg", batch_test::Page(80, 60));
    std::string bytes = yp::testing::ReadFile(broken);
    // Two thirds of the bytes keep the start of the JPEG but lose picture data, so this file joins
    // the run and fails there. The shortened bytes are kept to show later that the failure left
    // the file alone.
    bytes.resize(bytes.size() * 2 / 3);
    yp::testing::WriteFile(broken, bytes);
    AddPicture("unchecked.jpg", batch_test::Page(80, 60), 96, false);

    CFlipWindow window("FlipDialog.xml", &host);
    std::string failure;
    std::string progress;
    const UINT code = Run(window, [&](HWND h) {
        EXPECT_EQ(window.GetMode(), 1);
        Render(h, "FlipDialog_zho");
        EXPECT_FALSE(DuiTest::IsShown(h, "MProgressCtrl"));
        // A click on a mark or on its text chooses the mode and ticks both,
        // the other pairs clear.
        const char* pairs[5][2] = {{"RotateL90", "RotateL90_"},
                                   {"RotateR90", "RotateR90_"},
                                   {"Rotate180", "Rotate180_"},
                                   {"RotateVer", "RotateVer_"},
                                   {"RotateHor", "RotateHor_"}};
        auto selected = [&](const char* name) {
            return static_cast<COptionUI*>(DuiTest::Find(h, name)->GetInterface("Option"))->IsSelected();
        };
        for (int clicked = 0; clicked < 10; ++clicked) {
            // Ten clicks cover both options of five pairs: click 7 gives pair 3 and its second
            // name, "RotateVer_", for which GetMode must return 4.
            const int mode = clicked / 2;
            DuiTest::Click(h, pairs[mode][clicked % 2]);
            EXPECT_EQ(window.GetMode(), mode + 1) << pairs[mode][clicked % 2];
            for (int m = 0; m < 5; ++m)
                for (const char* name : pairs[m])
                    EXPECT_EQ(selected(name), m == mode) << "after " << pairs[mode][clicked % 2] << ": " << name;
        }
        DuiTest::Click(h, "RotateHor_");
        Render(h, "FlipDialog_mirror_zho");
        // The last choice before the start decides the run: a left turn, which is why the pictures
        // of 80 by 60 must end as 60 by 80.
        DuiTest::Click(h, "RotateL90");
        EXPECT_EQ(window.GetMode(), kFlipTurnLeft);
        EXPECT_TRUE(selected("RotateL90_"));
        // Prepared before the start click so that the text of the failure message is caught in the
        // variable checked after the run.
        AnswerMessage(&failure);
        DuiTest::Click(h, "ScanCheckButton");
        EXPECT_FALSE(DuiTest::Find(h, "closebtn")->IsEnabled());
        DuiTest::PumpUntil([&] { return !window.IsWorkerRunning(); }, 5000);
        DuiTest::Pump(20);
        progress = DuiTest::TextOf(h, "MProgress");
    });
    EXPECT_EQ(code, 1u);
    // Three of the four pictures are checked, so the total leaves out the unchecked one.
    EXPECT_EQ(progress, "3 / 3") << "a failed file counts as finished";
    EXPECT_NE(failure.find("broken.jpg"), std::string::npos);
    EXPECT_EQ(window.GetFailedFiles(), std::vector<std::string>{broken});
    EXPECT_EQ(yp::testing::ReadFile(broken), bytes);
    EXPECT_EQ(JpegChannelCount(g), 1);
    EXPECT_EQ(cv::imread(g, cv::IMREAD_UNCHANGED).size(), cv::Size(60, 80));
    EXPECT_EQ(cv::imread(c).size(), cv::Size(60, 80));
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(c, &dpi));
    EXPECT_EQ(dpi, 300);
    EXPECT_EQ(cv::imread((dir / "unchecked.jpg").string()).size(), cv::Size(80, 60));
}

TEST_F(FlipWindowTest, NothingCheckedStartsNothing) {
    Language eng("eng");
    CFlipWindow window("FlipDialog.xml", &host);
    const UINT code = Run(window, [&](HWND h) {
        DuiTest::Click(h, "ScanCheckButton");
        EXPECT_FALSE(window.IsWorkerRunning());
        EXPECT_TRUE(DuiTest::IsShown(h, "Status"));
        EXPECT_EQ(DuiTest::Find(h, "Status")->GetDisplayText(), "Please select the target files in the list first!");
        auto* status = static_cast<CLabelUI*>(DuiTest::Find(h, "Status"));
        // Opaque red, with the alpha in the top byte.
        EXPECT_EQ(status->GetTextColor(), 0xFFFF0000u);
        Render(h, "FlipDialog_eng");
        ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "FlipDialog eng");
        ui_test::ExpectTextsFit(*DuiTest::GetManager(h), "FlipDialog eng");
        DuiTest::Click(h, "closebtn");
    });
    // This is IDCANCEL from the close button, unlike the 1 of a finished run.
    EXPECT_EQ(code, 2u);
}

}  // namespace
