// The scan window on a USB camera (the fake at the system-call boundary):
// the paper size is the zoom value of the maker's listed models only; a
// UVC camera's zoom range would take 0 or 1 as its narrowest view.
#include "scan/ScanWindowTestSupport.h"

#include "core/CurrentDevice.h"
#include "testing/fake_uvc/FakeUvc.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

namespace scan_test {
namespace {

TEST_F(ScanWindowTest, PaperSizeIsSentAsZoomOnlyToAListedModel) {
    const CPublicData::DEVICE_PARAM virtualCamera = g_vecDeviceParams.at(0);
    for (bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "made from the camera");
        fake_uvc_reset();
        fake_uvc::CameraProfile profile;
        profile.formats = {{"MJPG", {{1280, 960, {15}}}}};
        const fake_uvc::Camera camera = fake_uvc::Plug(profile);
        CPublicData::DEVICE_PARAM model = virtualCamera;
        model.name = "DM02";
        model.pid = "CA3F";
        g_vecDeviceParams = {virtualCamera};
        if (listed) g_vecDeviceParams.push_back(model);
        g_currentDevice = {};  // chosen afresh, as at start-up
        ASSERT_TRUE(RefreshCurrentDevice());
        ASSERT_EQ(IsListedDevice(), listed);
        Open();
        EXPECT_GT(camera.Count("streaming"), 0) << "the USB camera, not the virtual one";
        ASSERT_TRUE(DuiTest::Click(hwnd_, "optA3"));
        ASSERT_TRUE(DuiTest::Click(hwnd_, "optA4"));
        const long sets = camera.Count("ctrl_sets:" + std::to_string(V4L2_CID_ZOOM_ABSOLUTE));
        // Each choice tells both options' changes, as the maker's models expect.
        if (listed)
            EXPECT_GE(sets, 2);
        else
            EXPECT_EQ(sets, 0);
        CloseWindow();
    }
    g_currentDevice = {};
    fake_uvc_reset();
}

}  // namespace
}  // namespace scan_test
