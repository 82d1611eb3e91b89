// The camera's presence, focus and firmware on the virtual camera, through
// the device layer the camera library shares with this host.
#include "scan/CaptureDeviceList.h"

#include "core/Globals.h"
#include "core/PublicData.h"
#include "platform/camera_sdk/VirtualCamera.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs each test on a freshly reset virtual camera with one configured device. The pid and device
// list are process-wide globals, so they are saved first and put back afterwards, or later tests
// would see these values.
class CaptureDevices : public ::testing::Test {
protected:
    void SetUp() override {
        VCAM_Reset();
        savedPid_ = g_strDevicePid;
        savedList_ = g_vecDeviceParams;
        g_strDevicePid = "CA30";
        CPublicData::DEVICE_PARAM d;
        d.name = "DM01";
        // Matches the "pid_ca30" in the virtual camera's path whatever the letter case.
        d.pid = "CA30";
        d.vid = "1209";
        g_vecDeviceParams = {d};
    }
    void TearDown() override {
        VCAM_Reset();
        g_strDevicePid = savedPid_;
        g_vecDeviceParams = savedList_;
    }
    std::string savedPid_;
    std::vector<CPublicData::DEVICE_PARAM> savedList_;
};

TEST_F(CaptureDevices, FirmwareQuotesAndFocus) {
    // Only a text with both an opening and a closing quote is stripped; a half-quoted text and a
    // single quote come back unchanged.
    const struct {
        const char* device;
        const char* text;
    } firmware[] = {
        {"\"FXQ1.2\"", "FXQ1.2"}, {"\"FXQ1.2", "\"FXQ1.2"}, {"VCAM 1.0", "VCAM 1.0"}, {"\"", "\""}, {"\"\"", ""}};
    for (const auto& f : firmware) {
        VCAM_SetFirmwareText(f.device);
        std::string text;
        ASSERT_EQ(ReadFwVersion(text), 0);
        EXPECT_EQ(text, f.text) << f.device;
    }
    // A text longer than the reply: 62 characters, terminated.
    VCAM_SetFirmwareText(std::string(80, 'F').c_str());
    char raw[64];
    // Filling the buffer with x proves that the terminator comes from the call and not from memory
    // that happened to be zero.
    std::memset(raw, 'x', sizeof raw);
    ASSERT_EQ(ReadFwVersionOnDevice(raw), 0);
    EXPECT_EQ(std::strlen(raw), 62u);

    VCAM_SetFocusState(1, 40, 0);
    // The reply bytes are unsigned, so -1 left in any of these would show that the value was not
    // written.
    int type = -1, position = -1, state = -1;
    ASSERT_EQ(GetDeviceFocusInfo(&type, &position, &state), 0);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(position, 40);
    EXPECT_EQ(state, 0);
    ASSERT_EQ(SetDeviceFocusMode(2, 0), 0);
    // Reading back shows that the mode reached the camera.
    ASSERT_EQ(GetDeviceFocusInfo(&type, &position, &state), 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(position, 0);
}

TEST_F(CaptureDevices, NoCameraEverywhere) {
    std::string path;
    EXPECT_TRUE(CaptureDeviceList().FindAndBind(&path));
    EXPECT_EQ(path, "usb#vid_1209&pid_ca30#virtual");
    EXPECT_TRUE(IsCameraConnected());
    EXPECT_EQ(CPublicData::FindConnectedDevices(g_vecDeviceParams), std::vector<std::string>{"DM01"});

    VCAM_SetPlugged(false);
    // path still holds the earlier result here, so the next check proves that a failed search
    // clears it.
    EXPECT_FALSE(CaptureDeviceList().FindAndBind(&path));
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(IsCameraConnected());
    EXPECT_TRUE(CPublicData::FindConnectedDevices(g_vecDeviceParams).empty());
    int type = 0;
    // Camera not found is 1 for the focus calls but 2 for the firmware read, where 1 means a
    // failed command.
    EXPECT_EQ(GetDeviceFocusInfo(&type, nullptr, nullptr), 1);
    EXPECT_EQ(SetDeviceFocusMode(2, 0), 1);
    char text[64];
    EXPECT_EQ(ReadFwVersionOnDevice(text), 2);
    std::string fw = "kept";
    EXPECT_EQ(ReadFwVersion(fw), 2);
    // A failed read must leave the caller's text alone.
    EXPECT_EQ(fw, "kept");

    // Plugged in, but the current device is another model.
    VCAM_SetPlugged(true);
    g_strDevicePid = "BEEF";
    EXPECT_FALSE(IsCameraConnected());
    // The camera is plugged in, so only the rule for empty keys makes this fail.
    EXPECT_FALSE(CaptureDeviceList("").FindAndBind(&path));
    g_strDevicePid = "ca30";  // letter case does not matter in device paths
    EXPECT_TRUE(IsCameraConnected());
    g_vecDeviceParams.clear();
    EXPECT_FALSE(IsCameraConnected());  // not a configured device
}

}  // namespace
