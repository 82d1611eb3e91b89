// What stops a local video playing in the main window: the capture button
// and the settings button, which also leaves the current tool and keeps
// itself off while its dialog is open.
#include "main_window/FeatureLaunch.h"
#include "main_window/MainWindowTestSupport.h"
#include "platform/camera_sdk/VirtualCamera.h"

#include "testing/TestVideo.h"

#include <QImage>

namespace main_window_test {
namespace {

struct PlaybackStopTest : MainWindowTest {
    void TearDown() override {
        ClearFeatureWindows();
        MainWindowTest::TearDown();
    }
    // Imports a page and a clip and plays the clip as a user does: its row
    // chosen, then its name double-clicked; false without ffmpeg.
    bool PlayClip() {
        const std::string clip = yp::testing::MakeTestVideo(pictures / "clip.mp4", 160, 120, 5);
        if (clip.empty()) return false;
        Import({Picture("page.jpg", 300, 200), clip});
        int row = -1;
        for (int i = 0; i < window->GetFileCount(); ++i)
            if (fs::path(window->GetFilePaths()[i]).filename() == "clip.mp4") row = i;
        DuiTest::Render(H());
        CTreeNodeUI* node = window->GetFileList()->GetNode(row);
        const RECT rc = node ? node->GetPos() : RECT{};
        const POINT at{rc.left + 80, rc.top + 12};
        EXPECT_TRUE(DuiTest::ClickAt(H(), at));
        EXPECT_TRUE(DuiTest::DoubleClickAt(H(), at));
        return window->GetPlayState() == 1;
    }
};

TEST_F(PlaybackStopTest, TheCaptureButtonStopsThePlayback) {
    MainWindow& w = Open();
    if (!PlayClip()) GTEST_SKIP() << "no ffmpeg program";
    // No camera is connected: the capture says so, after the stop.
    auto text = AnswerMessage();
    VCAM_SetPlugged(false);
    ASSERT_TRUE(DuiTest::Click(H(), "preview1"));
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !text->empty(); }, 10000));
    VCAM_SetPlugged(true);
    EXPECT_EQ(*text, "设备已断开连接！");
    EXPECT_EQ(w.GetPlayState(), 0);
}

TEST_F(PlaybackStopTest, TheSettingsButtonStopsThePlaybackLeavesTheToolAndWaitsOff) {
    MainWindow& w = Open();
    int opened = 0;
    bool buttonOff = false, toolLeft = false, stopped = false;
    RegisterFeatureWindow("SettingBtn1", [&](MainWindow& owner, const std::string&) {
        ++opened;
        buttonOff = !C("SettingBtn1")->IsEnabled();
        toolLeft = owner.GetToolMode() == 0 && !C("ToolTab")->IsVisible();
        stopped = owner.GetPlayState() == 0;
        return FeatureWindowResult{1};
    });
    Import({Picture("first.jpg", 400, 300)});
    DuiTest::GetManager(H())->SendNotify(C("t2_cut"), DUI_MSGTYPE_CLICK);
    ASSERT_EQ(w.GetToolMode(), 2);
    ASSERT_TRUE(DuiTest::Click(H(), "SettingBtn1"));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(buttonOff);
    EXPECT_TRUE(toolLeft);
    EXPECT_TRUE(C("SettingBtn1")->IsEnabled());

    if (!PlayClip()) GTEST_SKIP() << "no ffmpeg program";
    ASSERT_TRUE(DuiTest::Click(H(), "SettingBtn1"));
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(w.GetPlayState(), 0);
}

}  // namespace
}  // namespace main_window_test
