// The presenter on a USB camera as the kernel presents it (the fake camera
// at the system-call boundary) records its sound: ALSA's file plugin stands
// in for the camera's sound card.
#include "scan/PresenterTestSupport.h"
#include "testing/TestSound.h"
#include "testing/TestVideo.h"
#include "testing/fake_uvc/FakeUvc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using presenter_test::PresenterTest;
namespace fs = std::filesystem;

// The lines of this process's device layer in a log that other test
// processes write into too.
std::string OwnLines(const std::string& log) {
    const std::string mark = "[" + std::to_string(getpid()) + "]";
    std::string own;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(mark) != std::string::npos) own += line + "\n";
    return own;
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The camera's own microphone, else none at all: a silent video and one line saying so.
TEST_F(PresenterTest, RecordsTheSoundOfAUsbCamerasMicrophone) {
    const fs::path tones = yp::testing::MakeTempDir("tones");
    const std::string own = yp::testing::WriteTone(tones / "camera.raw", 440);
    const std::string other = yp::testing::WriteTone(tones / "default.raw", 1000);
    // A default device that cannot open, whatever sound cards the machine has.
    const std::string noDefault = "pcm.!default { type hw card 99 }\n";
    const struct {
        const char* name;
        std::string microphone;  // the ALSA card of the camera's USB device
        std::string asoundrc;
        double hz;  // 0: no sound
    } cases[] = {
        {"the camera's own", "FakeMic", yp::testing::AlsaFileCards(own) + yp::testing::AlsaFilePcm("!default", other),
         440},
        {"no capture device", "", noDefault, 0},
    };
    const std::string log = CPublicData::GetInfoDir() + "QX_log/Vidrel.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_uvc_reset();
        yp::testing::UseAsoundrc(c.asoundrc);
        fake_uvc::CameraProfile profile;
        profile.microphone = c.microphone;
        profile.formats = {{"MJPG", {{640, 360, {15}}}}};
        const fake_uvc::Camera camera = fake_uvc::Plug(profile);
        // As the device list names the maker's cameras and their microphone.
        g_strDevicePid = "CA3F";
        g_vecDeviceParams[0].pid = "CA3F";
        owner_.files.clear();
        const std::size_t logBefore = yp::testing::ReadFile(log).size();

        Open();
        ASSERT_TRUE(WaitLive());
        EXPECT_GT(camera.Count("streaming"), 0) << "the USB camera, not the virtual one";
        // Recorded at the preview's size: no reopen, a small picture to encode.
        g_nVideoFrameWidth = g_nVideoPreviewWidth;
        g_nVideoFrameHeight = g_nVideoPreviewHeight;
        ASSERT_TRUE(DuiTest::Click(hwnd_, "StartRecording"));
        ASSERT_TRUE(DuiTest::PumpUntil(
            [&] {
                const std::string t = DuiTest::TextOf(hwnd_, "RecordingVideoInfo");
                return t.rfind("( 00:00:0", 0) == 0 && t.size() > 9 && t[9] >= '2';  // two seconds in
            },
            15000))
            << DuiTest::TextOf(hwnd_, "RecordingVideoInfo");
        ASSERT_TRUE(DuiTest::Click(hwnd_, "StopRecording"));
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return owner_.files.size() == 1; }, 20000));
        Close();

        const std::vector<std::int16_t> sound = yp::testing::DecodeSound(owner_.files[0]);
        const std::string said = OwnLines(yp::testing::ReadFile(log).substr(logBefore));
        if (c.hz > 0) {
            ASSERT_GE(sound.size(), 48000u) << said;
            // The middle of it: the encoder's lead-in is left aside.
            const std::vector<std::int16_t> middle(sound.begin() + 12000, sound.begin() + 36000);
            EXPECT_NEAR(yp::testing::ToneHz(middle), c.hz, c.hz * 0.05) << said;
            EXPECT_NE(said.find("microphone: plughw:CARD=FakeMic,DEV=0 (the camera's own)"), std::string::npos) << said;
        } else {
            EXPECT_TRUE(sound.empty()) << sound.size() << " samples";
            EXPECT_EQ(Occurrences(said, "has no sound"), 1) << said;
        }
    }
    yp::testing::UseAsoundrc("");
    fake_uvc_reset();
}

}  // namespace
