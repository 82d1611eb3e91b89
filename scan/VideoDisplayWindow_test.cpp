// The presenter window on the virtual camera, and its rules.
#include "scan/VideoDisplayWindow.h"

#include "core/ProgramMessages.h"
#include "scan/PresenterRules.h"
#include "scan/PresenterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using presenter_test::PresenterTest;

// Checks the presenter's rules as plain functions, without a window or a camera; only the file
// names need a real folder, because a name depends on what is already there.
TEST(PresenterRules, NamesTextsWidthsAndFaces) {
    const fs::path dir = yp::testing::MakeTempDir("names");
    std::tm t{};
    // A tm counts years from 1900 and months from 0, so these values are January 2026 and appear
    // as 2026_01 in the names.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 12;
    t.tm_hour = 8;
    t.tm_min = 30;
    t.tm_sec = 38;
    const std::string folder = dir.string() + "/";
    // Neither file exists yet, so both names come without a number.
    EXPECT_EQ(PresenterFilePath(folder, "image_", t, ".jpg"), dir.string() + "/image_2026_01_12_08_30_38.jpg");
    EXPECT_EQ(PresenterFilePath(folder, "video_", t, ".mp4"), dir.string() + "/video_2026_01_12_08_30_38.mp4");
    // Two in one second: the second gets a number; a translated prefix never leaves the folder.
    yp::testing::WriteFile(dir / "image_2026_01_12_08_30_38.jpg", "x");
    EXPECT_EQ(PresenterFilePath(folder, "image_", t, ".jpg"), dir.string() + "/image_2026_01_12_08_30_38(1).jpg");
    // The prefix tries to climb out with "../" and also holds a control character, a backslash and
    // a slash. The hex escape ends before the x, which is no hex digit. The result must lie
    // directly in the folder and keep no ".." in its name.
    const std::string evil = PresenterFilePath(folder, "../\x01x\\y/", t, ".jpg");
    EXPECT_EQ(fs::path(evil).parent_path(), dir);
    EXPECT_EQ(fs::path(evil).filename().string().find(".."), std::string::npos) << evil;

    struct Progress {
        std::int64_t ms;
        std::uint64_t bytes;
        const char* text;
    };
    // 65000 ms are 65 seconds, so 00:01:05, and 12939428 / 1048576 is 12.34 MB. 3725000 ms are one
    // hour, two minutes and five seconds. The last case shows that hours run on past 24 and that
    // no bytes give 0.00MB.
    for (const Progress& p :
         {Progress{65000, 12939428, "( 00:01:05 / 12.34MB )"}, Progress{3725000, 52428800, "( 01:02:05 / 50.00MB )"},
          Progress{90000000, 0, "( 25:00:00 / 0.00MB )"}})
        EXPECT_EQ(PresenterTimeText(p.ms) + PresenterSizeText(p.bytes), p.text);

    // The width is the value divided by 5, rounded down, plus 1: 99 gives 19 + 1 = 20. The pairs
    // sit on both sides of a step.
    for (auto [value, width] : {std::pair{1, 1}, {4, 1}, {5, 2}, {99, 20}, {100, 21}})
        EXPECT_EQ(PenWidthOfSlider(value), width) << value;
    // Tool 0 stays 0 whatever the line type. For the others the code is the tool plus the line
    // type less 4: 25 + 5 - 4 = 26 and 16 + 6 - 4 = 18.
    EXPECT_EQ(DrawCodeOf(0, 6), 0);
    EXPECT_EQ(DrawCodeOf(25, 5), 26);
    EXPECT_EQ(DrawCodeOf(16, 6), 18);
    EXPECT_EQ(LineTypeOfItem(0), 4);
    EXPECT_EQ(LineTypeOfItem(1), 5);
    // An item past the end of the list is treated like the last line type.
    EXPECT_EQ(LineTypeOfItem(7), 6);
    EXPECT_EQ(LineTypeImage(5), "file='../comb_bak140.png' source='0,40,139,60'");
    // The two conversions swap red and blue; the way to the pen drops the alpha byte and the way
    // back sets it to FF.
    EXPECT_EQ(SkinColourToPen(0xFF102030), 0x302010u);
    EXPECT_EQ(PenColourToSkin(0x302010), 0xFF102030u);
    EXPECT_EQ(RetryAudioName("YELK MIC"), "USB Microphone");
    EXPECT_EQ(RetryAudioName("Other"), "");
    // Values beyond either end stop at the limits, 2000 and 1, instead of being refused.
    EXPECT_EQ(ClampExposure(99999), 2000);
    EXPECT_EQ(ClampExposure(-5), 1);
    // A face of 31 bytes and more is cut before a whole character.
    const std::string face = "Noto Sans CJK " + std::string("简体中文字体");  // 14 + 18 bytes
    // The name has 32 bytes. Cutting at 31 would split the last three-byte character, so the whole
    // character goes and 29 bytes remain.
    const std::string cut = FaceNameForFont(face);
    EXPECT_LE(cut.size(), 31u);
    EXPECT_EQ(cut, "Noto Sans CJK 简体中文字");
    EXPECT_EQ(FaceNameForFont("Arial"), "Arial");
}

TEST_F(PresenterTest, WaitsForTheCameraThenOpensTheTools) {
    // Unplugged before the window opens, so the first attempt to open finds no camera and the
    // waiting cover has to appear.
    VCAM_SetPlugged(false);
    Open();
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return window_->GetWaitDialog() != nullptr; }));
    // The cover lies over the whole width of the video area.
    RECT cover{}, area = DuiTest::RectOf(hwnd_, "VideoHor");
    ::GetWindowRect(window_->GetWaitDialog()->GetHWND(), &cover);
    // The cover's rectangle is in screen coordinates and the video area's in the window's own, so
    // the window's origin is subtracted before they are compared.
    POINT origin{0, 0};
    ::ClientToScreen(hwnd_, &origin);
    EXPECT_EQ(cover.left - origin.x, area.left);
    EXPECT_EQ(cover.right - cover.left, area.right - area.left);
    EXPECT_TRUE(::IsWindowVisible(window_->GetWaitDialog()->GetHWND()));
    EXPECT_FALSE(Enabled("video_curve"));
    EXPECT_FALSE(Enabled("SaveImageBtn"));
    // Gives the window time to act while the camera is still missing; it must not reach the
    // preview in that time.
    DuiTest::Pump(250);
    EXPECT_LT(window_->GetVideoControl()->GetState(), kVideoPreviewing);
    // Nothing is clicked after this: the window has to notice the camera by itself, hide the cover
    // and enable the tools.
    VCAM_SetPlugged(true);
    ASSERT_TRUE(WaitLive());
    EXPECT_FALSE(::IsWindowVisible(window_->GetWaitDialog()->GetHWND()));
    EXPECT_TRUE(Enabled("video_curve"));
    EXPECT_TRUE(Selected("Normal_Btn"));
    EXPECT_FALSE(Enabled("optEraser")) << "nothing to erase yet";
    EXPECT_EQ(window_->GetVideoControl()->GetLastOpenCalls(), 1);
}

TEST_F(PresenterTest, ToolsReachTheGrabberAsDrawCodes) {
    Open();
    ASSERT_TRUE(WaitLive());
    CPreviewVideoControl* video = window_->GetVideoControl();
    struct Case {
        LPCTSTR control;
        int lineItem;  // of "Video_DrawLineType"
        int code;
        LPCTSTR cursor;
    };
    // Each code is the tool number plus the list item: the rectangle is 10, and item 2 makes it
    // 12. Normal and laser use item 2 as well, to show that their codes 0 and 255 ignore the line
    // type.
    const Case cases[] = {
        {"Normal_Btn", 2, 0, IDC_SIZEALL},     {"video_curve", 0, 1, IDC_ARROW}, {"video_slash", 1, 5, IDC_ARROW},
        {"video_rectangle", 2, 12, IDC_ARROW}, {"video_oval", 0, 16, IDC_ARROW}, {"video_triangle", 1, 23, IDC_ARROW},
        {"optText", 1, 26, IDC_ARROW},         {"optText", 0, 25, IDC_IBEAM},    {"LaserPointer_Btn", 2, 255, nullptr},
    };
    for (const Case& c : cases) {
        // The line type is chosen before the tool, so the click has to send both together.
        ASSERT_TRUE(DuiTest::Select(hwnd_, "Video_DrawLineType", c.lineItem)) << c.control;
        ASSERT_TRUE(DuiTest::Click(hwnd_, c.control)) << c.control;
        EXPECT_EQ(video->GetDrawCode(), c.code) << c.control << " " << c.lineItem;
        // The pointer is moved over the picture before the cursor is read, since the cursor
        // depends on where the pointer is.
        DuiTest::MouseMove(hwnd_, VideoPoint(0.5, 0.5));
        DuiCursorInfo info{};
        ASSERT_TRUE(GetDuiCursorInfo(::GetCursor(), &info)) << c.control;
        // A null entry stands for the laser, whose cursor is no system cursor and is therefore
        // compared by its resource id and hot spot.
        if (c.cursor) {
            DuiCursorInfo want{};
            GetDuiCursorInfo(LoadCursor(nullptr, c.cursor), &want);
            EXPECT_EQ(info.systemId, want.systemId) << c.control;
        } else {
            EXPECT_EQ(info.resourceId, kLaserCursorId) << c.control;
            EXPECT_EQ(info.hotSpot.x, 16);
            EXPECT_EQ(info.hotSpot.y, 15);
        }
    }
    // A drawing offers the eraser; clearing while it is chosen goes back to moving.
    ASSERT_TRUE(DuiTest::Click(hwnd_, "video_slash"));
    ASSERT_TRUE(DuiTest::Drag(hwnd_, VideoPoint(0.2, 0.3), VideoPoint(0.7, 0.3)));
    // The drawing state reaches the window as a posted message, so the eraser is waited for and
    // not checked at once.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return Enabled("optEraser"); }));
    EXPECT_EQ(video->GetGrabber()->GetDrawingState(), 1);
    ASSERT_TRUE(DuiTest::Click(hwnd_, "optEraser"));
    EXPECT_EQ(window_->GetTool(), 26);
    // The eraser is still the chosen tool here, which makes the window go back to Normal when the
    // drawing is gone.
    ASSERT_TRUE(DuiTest::Click(hwnd_, "Clear_Btn"));
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !Enabled("optEraser"); }));
    EXPECT_TRUE(Selected("Normal_Btn"));
    EXPECT_EQ(video->GetGrabber()->GetDrawingState(), 0);
    // Pen widths from the slider; the wheel and the zoom buttons.
    auto* slider = dynamic_cast<CSliderUI*>(DuiTest::Find(hwnd_, "Line_width_slider"));
    ASSERT_NE(slider, nullptr);
    for (auto [value, width] : {std::pair{1, 1}, {4, 1}, {5, 2}, {99, 20}, {100, 21}}) {
        // The notification is sent by hand after the value is set, so the window's handler
        // certainly runs before the width is checked.
        slider->SetValue(value);
        DuiTest::GetManager(hwnd_)->SendNotify(slider, DUI_MSGTYPE_VALUECHANGED);
        EXPECT_EQ(window_->GetPenWidth(), width) << value;
    }
    // One wheel notch and one button click each add 25: 100 becomes 125, then 150, and the reset
    // returns to 100.
    ASSERT_TRUE(DuiTest::Wheel(hwnd_, "VideoShowContainer", 120));
    EXPECT_EQ(video->GetGrabber()->GetZoom(), 125);
    ASSERT_TRUE(DuiTest::Click(hwnd_, "Enlarge_Btn"));
    EXPECT_EQ(video->GetGrabber()->GetZoom(), 150);
    ASSERT_TRUE(DuiTest::Click(hwnd_, "Reset_Btn"));
    EXPECT_EQ(video->GetGrabber()->GetZoom(), 100);
    // An empty text box goes without drawing.
    ASSERT_TRUE(DuiTest::Click(hwnd_, "optText"));
    ASSERT_TRUE(DuiTest::ClickAt(hwnd_, VideoPoint(0.3, 0.3)));
    ASSERT_NE(DuiTest::Find(hwnd_, "edtDrawText"), nullptr);
    // The click takes the focus from the box, which ends it. The box is empty, so it is removed
    // with nothing drawn.
    DuiTest::ClickAt(hwnd_, DuiTest::CenterOf(DuiTest::Find(hwnd_, "Clear_Btn")));
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::Find(hwnd_, "edtDrawText") == nullptr; }));
    EXPECT_EQ(video->GetGrabber()->GetDrawingState(), 0);
}

// Whichever swatch is chosen, its larger look keeps clear of its neighbours.
TEST_F(PresenterTest, ColourSwatchesKeepAGapWhicheverIsChosen) {
    Open();
    ASSERT_TRUE(WaitLive());
    const LPCTSTR swatches[] = {"Color1", "Color2", "Color3", "Color4", "Color5", "ColorUser"};
    for (LPCTSTR chosen : {"Color3", "Color1", "Color5", "ColorUser", "Color2"}) {
        // This swatch opens the colour dialog while it is clicked, so the cancelling must be
        // arranged before the click.
        if (std::string(chosen) == "ColorUser") DuiTest::CancelNextDialog();
        ASSERT_TRUE(DuiTest::Click(hwnd_, chosen)) << chosen;
        DuiTest::Pump(5);
        EXPECT_TRUE(Selected(chosen)) << chosen;
        // The sizes are changed by the click, but the rectangles follow only with a new layout, so
        // it is forced before measuring.
        DuiTest::GetManager(hwnd_)->UpdateLayout();
        EXPECT_GT(DuiTest::RectOf(hwnd_, chosen).right - DuiTest::RectOf(hwnd_, chosen).left,
                  DuiTest::RectOf(hwnd_, chosen == swatches[0] ? swatches[1] : swatches[0]).right -
                      DuiTest::RectOf(hwnd_, chosen == swatches[0] ? swatches[1] : swatches[0]).left)
            << chosen << " shows larger";
        // Walks the five pairs of neighbours from left to right; a gap under 4 means the enlarged
        // swatch has come too near.
        for (std::size_t i = 0; i + 1 < std::size(swatches); ++i) {
            const RECT a = DuiTest::RectOf(hwnd_, swatches[i]);
            const RECT b = DuiTest::RectOf(hwnd_, swatches[i + 1]);
            EXPECT_GE(b.left - a.right, 4) << chosen << ": " << swatches[i] << " and " << swatches[i + 1];
        }
        // The last swatch has the colour list to its right, so that gap is checked separately.
        const RECT last = DuiTest::RectOf(hwnd_, "ColorUser");
        EXPECT_GE(DuiTest::RectOf(hwnd_, "Video_DrawColor").left - last.right, 4) << chosen;
    }
    DuiTest::TakeDialogsShown();
}

TEST_F(PresenterTest, SnapshotAndRecordingReachTheOwner) {
    Open();
    ASSERT_TRUE(WaitLive());
    // Set up before the click because the tip opens while the click is being handled and has to be
    // closed for the click to finish.
    DuiTest::WhenWindowOpens("TipWindow", [](HWND tip) { GetWindowObject(tip)->Close(1); });
    ASSERT_TRUE(DuiTest::Click(hwnd_, "SaveImageBtn"));
    ASSERT_EQ(owner_.files.size(), 1u);
    EXPECT_EQ(fs::path(owner_.files[0]).parent_path(), root_ / "store");
    EXPECT_EQ(fs::path(owner_.files[0]).filename().string().rfind("image_", 0), 0u);
    EXPECT_EQ(window_->GetLastTipText(), "截图已保存。");

    ASSERT_TRUE(DuiTest::Click(hwnd_, "StartRecording"));
    EXPECT_EQ(g_bVideoRecording, 1);
    EXPECT_TRUE(DuiTest::IsShown(hwnd_, "StopRecording"));
    // The picture must not freeze or change its shape during a recording, so both controls are
    // off.
    EXPECT_FALSE(Enabled("Freeze"));
    EXPECT_FALSE(Enabled("conBtn16to9"));
    // The text changes from its idle form once the recording reports progress, so stopping now
    // leaves a file with content.
    ASSERT_TRUE(DuiTest::PumpUntil(
        [&] { return std::string(DuiTest::TextOf(hwnd_, "RecordingVideoInfo")) != kPresenterIdleInfo; }, 15000));
    // Read while the recording runs, to compare it with the path the owner receives later.
    const std::string video = window_->GetRecordingPath();
    ASSERT_TRUE(DuiTest::Click(hwnd_, "StopRecording"));
    EXPECT_EQ(g_bVideoRecording, 0);
    EXPECT_TRUE(DuiTest::IsShown(hwnd_, "StartRecording"));
    // The file is handed over some time after the stop, so the test waits for it. A missing
    // ".part" file below shows that the writing was completed.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return owner_.files.size() == 2; }, 20000));
    EXPECT_EQ(owner_.files[1], video);
    EXPECT_TRUE(fs::exists(video));
    EXPECT_FALSE(fs::exists(video + ".part"));
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return Enabled("StartRecording") && Enabled("SaveImageBtn"); }));

    // A storage folder that cannot be written: the tip says so and nothing
    // is added; a recording says it could not start and stays in the preview.
    WorkingFolders.m_strScanStorageDir = (root_ / "missing").string();
    DuiTest::WhenWindowOpens("TipWindow", [](HWND tip) { GetWindowObject(tip)->Close(1); });
    ASSERT_TRUE(DuiTest::Click(hwnd_, "SaveImageBtn"));
    EXPECT_EQ(window_->GetLastTipText(), "截图未能保存。");
    std::string said;
    // The handler stores the message before it closes the dialog, since the text cannot be read
    // afterwards.
    DuiTest::WhenWindowOpens("MsgDialog", [&](HWND dialog) {
        said = DuiTest::TextOf(dialog, "MsgContent");
        GetWindowObject(dialog)->Close(IDOK);
    });
    ASSERT_TRUE(DuiTest::Click(hwnd_, "StartRecording"));
    EXPECT_EQ(said, "录像启动失败！");
    EXPECT_EQ(g_bVideoRecording, 0);
    EXPECT_TRUE(DuiTest::IsShown(hwnd_, "StartRecording"));
    EXPECT_FALSE(DuiTest::IsShown(hwnd_, "StopRecording"));
    // The failed start must leave the preview running, with the start button back and the owner's
    // list still at the two files from before.
    EXPECT_EQ(window_->GetVideoControl()->GetState(), kVideoPreviewing);
    EXPECT_EQ(owner_.files.size(), 2u);
}

TEST_F(PresenterTest, ClosingWhileRecordingAsksAndKeepsTheVideo) {
    Open();
    ASSERT_TRUE(WaitLive());
    ASSERT_TRUE(DuiTest::Click(hwnd_, "StartRecording"));
    // Both waits are needed: the state shows that recording has begun, and the changed text that
    // it has made progress.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return window_->GetVideoControl()->GetState() == kVideoRecording; }));
    ASSERT_TRUE(DuiTest::PumpUntil(
        [&] { return std::string(DuiTest::TextOf(hwnd_, "RecordingVideoInfo")) != kPresenterIdleInfo; }, 15000));
    // Cancel keeps recording.
    DuiTest::WhenWindowOpens("MsgDialog", [](HWND dialog) { GetWindowObject(dialog)->Close(2); });
    // The dialog is answered with 2, which cancels the closing: the window stays and the recording
    // goes on.
    ASSERT_TRUE(DuiTest::Click(hwnd_, "closebtn"));
    EXPECT_EQ(window_->GetVideoControl()->GetState(), kVideoRecording);
    EXPECT_TRUE(::IsWindow(hwnd_));
    // Read before the second click, because the window is gone when the path is compared.
    const std::string video = window_->GetRecordingPath();
    DuiTest::WhenWindowOpens("MsgDialog", [](HWND dialog) { GetWindowObject(dialog)->Close(1); });
    ASSERT_TRUE(DuiTest::Click(hwnd_, "closebtn"));
    // Closing with 1 first finishes the video and then destroys the window, so the test waits for
    // the window to go before it looks at the files.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !::IsWindow(hwnd_); }, 20000));
    ASSERT_EQ(owner_.files.size(), 1u);
    EXPECT_EQ(owner_.files[0], video);
    EXPECT_FALSE(fs::exists(video + ".part"));
    EXPECT_EQ(g_bVideoRecording, 0);
}

TEST_F(PresenterTest, AspectChoiceReopensOnce) {
    Open();
    ASSERT_TRUE(WaitLive());
    EXPECT_TRUE(DuiTest::IsShown(hwnd_, "conBtn16to9"));
    // 16:9 while the preview is 16:9 wide changes nothing but the marks.
    g_nVideoPreviewWidth = 1920;
    ::SendMessage(hwnd_, WM_ASPECT_CHOSEN, 2, 0);
    // The message is sent and not posted, so it has been handled by now; a reopening would already
    // show in the state.
    EXPECT_EQ(window_->GetVideoControl()->GetState(), kVideoPreviewing);
    ::SendMessage(hwnd_, WM_ASPECT_CHOSEN, 1, 0);
    // Choice 1 is 4:3. The preview gets a new width, and the recording becomes 1600 by 1200, the
    // same ratio.
    EXPECT_EQ(g_nVideoPreviewWidth, 2592);
    EXPECT_EQ(g_nVideoFrameWidth, 1600);
    EXPECT_EQ(std::string(DuiTest::TextOf(hwnd_, "labRecordResolution")), "1600 × 1200");
    EXPECT_TRUE(DuiTest::IsShown(hwnd_, "conBtn4to3"));
    // The tools are off while the camera reopens and come back when the picture is live.
    EXPECT_FALSE(Enabled("video_curve"));
    ASSERT_TRUE(WaitLive());
    // Taken before the same choice is sent again, to show that the count of delivered frames does
    // not fall back.
    const std::int64_t frames = VCAM_FramesDelivered();
    ::SendMessage(hwnd_, WM_ASPECT_CHOSEN, 1, 0);
    EXPECT_EQ(window_->GetVideoControl()->GetState(), kVideoPreviewing) << "the second 4:3 does not reopen";
    EXPECT_GE(VCAM_FramesDelivered(), frames);
}

TEST_F(PresenterTest, RendersInBothLanguages) {
    // Each language gets a window of its own, opened after the language is set and closed at the
    // end of the round.
    for (const char* code : {"eng", "zho"}) {
        UseLanguage(code);
        Open();
        ASSERT_TRUE(WaitLive());
        ASSERT_TRUE(DuiTest::Click(hwnd_, "video_rectangle"));
        ASSERT_TRUE(DuiTest::Drag(hwnd_, VideoPoint(0.2, 0.2), VideoPoint(0.6, 0.6)));
        ASSERT_TRUE(DuiTest::Click(hwnd_, "StartRecording"));
        // Waits for progress so that the picture shows a running recording and not the idle text.
        ASSERT_TRUE(DuiTest::PumpUntil(
            [&] { return std::string(DuiTest::TextOf(hwnd_, "RecordingVideoInfo")) != kPresenterIdleInfo; }, 15000));
        DuiTest::Pump(200);
        // The language code is part of the name, so the second picture does not replace the first.
        const fs::path png = yp::testing::BinDir() / (std::string("presenter_") + code + ".png");
        EXPECT_TRUE(DuiTest::RenderToPng(hwnd_, png.string()));
        ASSERT_TRUE(DuiTest::Click(hwnd_, "StopRecording"));
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return owner_.files.size() == 1; }, 20000));
        // Emptied so that the wait for exactly one file also holds in the next round.
        owner_.files.clear();
        Close();
    }
}

}  // namespace
