/*
 * Drives a virtual camera through the capture library and checks what an application would see:
 * listing, modes, opening, streaming, control queries, sound, scan key and unplugging. The VCAM_
 * calls play the hardware side, the VDV_ calls the application side, and the callbacks gather
 * their results in a shared Frames object. Streaming tests open, start the preview, wait for a
 * condition and then compare, since frames come in their own time. Pictures are judged by decoding
 * them, down to reading a printed barcode back with zbar.
 */
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/camera_sdk/VdvTestSupport.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/win/WinMessages.h"

#include <gtest/gtest.h>
#include <zbar.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using vdv_test::Frames;
using vdv_test::WaitFor;
using namespace std::chrono_literals;

// The VCAM_ calls take no device handle, so their settings outlive a single test. Resetting before
// and after keeps a paused, unplugged or renamed camera from leaking into the next one.
class VirtualCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        VCAM_Reset();
        device_ = VDV_Create();
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body before its own VDV_CloseDevice, so the device can
        // still be open or streaming here.
        VDV_Delete(device_);
        VCAM_Reset();
    }
    void* device_ = nullptr;
    // Handed to the callbacks as their user pointer, so it must outlive the device. As a fixture
    // member it does: TearDown deletes the device before members are destroyed.
    Frames frames_;
};

TEST_F(VirtualCameraTest, ListedWithItsUsbIds) {
    VDV_DEVICE_INFO list[32];
    int count = 0;
    ASSERT_EQ(VDV_EnumDevices(list, 32, &count), VDV_OK);
    ASSERT_GE(count, 1);
    // Real cameras on the machine may be listed too, so the count has only a lower bound and the
    // virtual camera is expected in the last place.
    const VDV_DEVICE_INFO& v = list[count - 1];
    EXPECT_TRUE(v.isVirtual);
    EXPECT_EQ(v.vendorId, kVirtualCameraVendorId);
    EXPECT_EQ(v.productId, kVirtualCameraProductId);
    EXPECT_STREQ(v.path, "usb#vid_1209&pid_ca30#virtual");
    VCAM_SetPlugged(false);
    int without = 0;
    VDV_EnumDevices(list, 32, &without);
    EXPECT_EQ(without, count - 1);
}

TEST_F(VirtualCameraTest, DeliversDecodableFramesAtTheOpenSize) {
    for (int kind : {VDV_FRAME_JPEG, VDV_FRAME_YUY2}) {
        VCAM_SetFrameKind(kind);
        VDV_VIDEO_FORMAT format{0, 1600, 1200, 0};
        ASSERT_EQ(VDV_OpenDeviceEx(device_, nullptr, 0, "ca30", &format, Frames::Video, 0, &frames_), VDV_OK);
        // The open writes the rate back into format. No rate was set in this test, so 15 is what
        // the reset leaves.
        EXPECT_EQ(format.frameRate, 15);
        ASSERT_EQ(VDV_StartPreview(device_), VDV_OK);
        EXPECT_EQ(VDV_GetDeviceStatus(device_), VDV_STATUS_RUNNING);
        // frames_ is not cleared between the two kinds, so the wait counts from here: if the JPEG
        // round ended at 3, the YUY2 round waits for 6.
        const int before = frames_.count;
        ASSERT_TRUE(WaitFor([&] { return frames_.count >= before + 3; }));
        VDV_CloseDevice(device_);
        EXPECT_EQ(VDV_GetDeviceStatus(device_), VDV_STATUS_CLOSED);
        // Held to the end of this round, because the decoders below read frames_.last in place.
        std::lock_guard g(frames_.lock);
        EXPECT_EQ(frames_.kind, kind);
        EXPECT_EQ(frames_.width, 1600);
        EXPECT_EQ(frames_.height, 1200);
        void* image = VIM_Create();
        VIM_Startup(image);
        unsigned char* pixels = nullptr;
        int w = 1600, h = 1200;
        if (kind == VDV_FRAME_JPEG) {
            ASSERT_EQ(
                VIM_JPEG_To_DIB(image, frames_.last.data(), static_cast<int>(frames_.last.size()), 3, &w, &h, &pixels),
                VIM_OK);
        } else {
            // YUY2 takes two bytes a pixel without row padding, so the frame must be exactly 1600
            // * 1200 * 2 = 3,840,000 bytes.
            ASSERT_EQ(frames_.last.size(), 1600u * 1200u * 2u);
            ASSERT_EQ(VIM_YUY2_To_DIB(image, w, h, frames_.last.data(), 0, &pixels), VIM_OK);
        }
        EXPECT_EQ(w, 1600);
        EXPECT_EQ(h, 1200);
        // The converter hands over the pixel buffer; the caller releases it with VUT_Free, apart
        // from the image object.
        VUT_Free(pixels);
        VIM_Delete(image);
    }
}

// Paused, the virtual camera reaches the state of a stalled stream, and
// comes back from it with its next frame.
TEST_F(VirtualCameraTest, PausedItHasNoPictureUntilFramesComeAgain) {
    VCAM_SetFrameRate(30);
    VDV_VIDEO_FORMAT format{0, 640, 480, 0};
    ASSERT_EQ(VDV_OpenDeviceEx(device_, nullptr, 0, "ca30", &format, Frames::Video, 0, &frames_), VDV_OK);
    ASSERT_EQ(VDV_StartPreview(device_), VDV_OK);
    ASSERT_TRUE(WaitFor([&] { return frames_.count >= 2; }));
    VCAM_SetPaused(true);
    // Nothing is called on the device to get here; the status changes merely because frames stop
    // coming.
    ASSERT_TRUE(WaitFor([&] { return VDV_GetDeviceStatus(device_) == VDV_STATUS_NO_PICTURE; }));
    EXPECT_EQ(VDV_CheckFrameAge(device_, 1000), VDV_ERR_NO_PICTURE);
    VCAM_SetPaused(false);
    ASSERT_TRUE(WaitFor([&] { return VDV_GetDeviceStatus(device_) == VDV_STATUS_RUNNING; }));
    EXPECT_EQ(VDV_CheckFrameAge(device_, 0), VDV_OK);
    VDV_StopPreview(device_);
    EXPECT_EQ(VDV_GetDeviceStatus(device_), VDV_STATUS_OPENED);
    // The same call with 0 passed while running. With the preview stopped it is the state that is
    // refused, not the age of the last frame.
    EXPECT_EQ(VDV_CheckFrameAge(device_, 0), VDV_ERR_STATE);
    VDV_CloseDevice(device_);
}

TEST_F(VirtualCameraTest, ModesAreTheCaptureSizesInBothKinds) {
    VCAM_SetFrameRate(10);
    VDV_MODE modes[32];
    int count = 0;
    ASSERT_EQ(VDV_EnumModes("ca30", modes, 32, &count), VDV_OK);
    ASSERT_EQ(count, 18);
    // Indexed by the mode's kind, which relies on VDV_FRAME_JPEG and VDV_FRAME_YUY2 being 0 and 1.
    bool has[2] = {false, false};
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(modes[i].intervalCount, 1);
        // The frame rate shows up as the denominator of the single interval, so 10 frames a second
        // must be set before the modes are listed.
        EXPECT_EQ(modes[i].intervals[0].denominator, 10u);
        if (modes[i].width == 3264 && modes[i].height == 2448) has[modes[i].kind] = true;
    }
    EXPECT_TRUE(has[VDV_FRAME_JPEG] && has[VDV_FRAME_YUY2]);
    // A capacity too small is no error, and count still tells the full number. A caller must
    // therefore bound its loop by the smaller of the two, here 2 and not 18.
    EXPECT_EQ(VDV_EnumModes("ca30", modes, 2, &count), VDV_OK);
    EXPECT_EQ(count, 18) << "the whole count, two filled";
    VCAM_SetPlugged(false);
    EXPECT_EQ(VDV_EnumModes("ca30", modes, 32, &count), VDV_ERR_NO_DEVICE);
}

TEST_F(VirtualCameraTest, OpenFailuresAsToldAndByName) {
    VDV_VIDEO_FORMAT format{0, 1600, 1200, 0};
    EXPECT_EQ(VDV_OpenDeviceEx(device_, nullptr, 0, "dead", &format, Frames::Video, 0, &frames_), VDV_ERR_NO_DEVICE);
    // Arms exactly one failure. It has to come after the "dead" open above, so that the next open
    // is the one that uses it up.
    VCAM_FailNextOpens(VDV_ERR_ACCESS, 1);
    EXPECT_EQ(VDV_OpenDeviceEx(device_, nullptr, 0, "0xCA30", &format, Frames::Video, 0, &frames_), VDV_ERR_ACCESS);
    // Succeeds on the same handle, which shows that a failed open leaves the device ready for
    // another try.
    EXPECT_EQ(VDV_OpenDeviceEx(device_, nullptr, 0, "vid_1209&pid_ca30", &format, Frames::Video, 0, &frames_), VDV_OK);
    EXPECT_EQ(VDV_OpenDeviceEx(device_, nullptr, 0, "ca30", &format, Frames::Video, 0, &frames_), VDV_ERR_STATE);
    VDV_CloseDevice(device_);
    VCAM_SetPlugged(false);
    EXPECT_EQ(VDV_OpenDeviceEx(device_, nullptr, 0, "ca30", &format, Frames::Video, 0, &frames_), VDV_ERR_NO_DEVICE);
}

TEST_F(VirtualCameraTest, InstructionsAnswerFirmwareAndFocus) {
    VDV_VIDEO_FORMAT format{0, 1600, 1200, 0};
    // The caller fills in the first two bytes of the request; the answer's text is read from byte
    // 2 on.
    unsigned char buffer[64] = {0x7A, 0x10};
    EXPECT_EQ(VDV_RecvInstruct(device_, 29, buffer, 64), VDV_ERR_STATE);  // not open
    ASSERT_EQ(VDV_OpenDeviceEx(device_, nullptr, 0, "CA30", &format, Frames::Video, 0, &frames_), VDV_OK);
    VCAM_SetFirmwareText("FXQ-2.1");
    ASSERT_EQ(VDV_RecvInstruct(device_, 29, buffer, 64), VDV_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer + 2), "FXQ-2.1");
    VCAM_SetFocusState(2, 37, 1);
    // Six bytes: two leading bytes, three for the focus state, and a closing 0xA7. The values 2,
    // 37, 1 set above come back in bytes 2 to 4.
    unsigned char focus[6] = {0x7A, 0x21, 0, 0, 0, 0xA7};
    ASSERT_EQ(VDV_RecvInstruct(device_, 18, focus, 6), VDV_OK);
    EXPECT_EQ(focus[2], 2);
    EXPECT_EQ(focus[3], 37);
    EXPECT_EQ(focus[4], 1);
    EXPECT_EQ(VDV_RecvInstruct(device_, 77, focus, 6), VDV_ERR_UNSUPPORTED);
    EXPECT_EQ(VDV_SetManualFocus(device_, 0), VDV_OK);
    EXPECT_EQ(VCAM_LastManualFocus(), 0);
    EXPECT_EQ(VDV_SetPowerLineFrequency(device_, 60), VDV_OK);
    EXPECT_EQ(VCAM_LastPowerLineFrequency(), 60);
    EXPECT_EQ(VDV_SetPowerLineFrequency(device_, 55), VDV_ERR_PARAM);
}

TEST_F(VirtualCameraTest, ExtensionUnitByPathLeavesTheStreamAlone) {
    const char* path = "usb#vid_1209&pid_ca30#virtual";
    VCAM_SetFirmwareText("\"FXQ1.2\"");
    VCAM_SetFocusState(2, 9, 0);
    unsigned char fw[64] = {0x7A, 0x10};
    // Closed device: answered without an open.
    ASSERT_EQ(VDV_QueryExtensionUnit(path, VDV_VENDOR_UNIT_GUID, 29, VDV_XU_GET_CUR, fw, 64), VDV_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(fw + 2), "\"FXQ1.2\"");
    // Open and streaming: the query does not disturb the frames.
    VDV_VIDEO_FORMAT format{0, 640, 480, 0};
    ASSERT_EQ(VDV_OpenDeviceEx(device_, nullptr, 0, "ca30", &format, Frames::Video, 0, &frames_), VDV_OK);
    ASSERT_EQ(VDV_StartPreview(device_), VDV_OK);
    unsigned char focus[6] = {0x7A, 0x21, 2, 0, 0, 0xA7};
    // The name here is only a part of the path, in other letter case, and still finds the camera.
    // The write changes byte 3 from the 9 set earlier to 0.
    ASSERT_EQ(VDV_QueryExtensionUnit("VIRTUAL", VDV_VENDOR_UNIT_GUID, 18, VDV_XU_SET_CUR, focus, 6), VDV_OK);
    // Wipes the bytes just written, so the values checked below can only come from the read.
    std::memset(focus, 0xEE, sizeof focus);
    ASSERT_EQ(VDV_QueryExtensionUnit(path, VDV_VENDOR_UNIT_GUID, 18, VDV_XU_GET_CUR, focus, 6), VDV_OK);
    EXPECT_EQ(focus[2], 2);
    EXPECT_EQ(focus[3], 0);  // the position written
    EXPECT_EQ(focus[4], 0);
    const int before = frames_.count;
    EXPECT_TRUE(WaitFor([&] { return frames_.count >= before + 2; }));
    EXPECT_EQ(VDV_GetDeviceStatus(device_), VDV_STATUS_RUNNING);
    VDV_CloseDevice(device_);

    unsigned char other[16] = {};
    // The refusals differ by cause: a foreign unit or a write to control 29 is unsupported, an
    // unknown request code is a bad parameter, and an unmatched path means no device.
    EXPECT_EQ(VDV_QueryExtensionUnit(path, other, 29, VDV_XU_GET_CUR, fw, 64), VDV_ERR_UNSUPPORTED);
    EXPECT_EQ(VDV_QueryExtensionUnit(path, VDV_VENDOR_UNIT_GUID, 29, VDV_XU_SET_CUR, fw, 64), VDV_ERR_UNSUPPORTED);
    EXPECT_EQ(VDV_QueryExtensionUnit(path, VDV_VENDOR_UNIT_GUID, 29, 7, fw, 64), VDV_ERR_PARAM);
    EXPECT_EQ(VDV_QueryExtensionUnit("usb#vid_0000&pid_0000#none", VDV_VENDOR_UNIT_GUID, 29, VDV_XU_GET_CUR, fw, 64),
              VDV_ERR_NO_DEVICE);
    VCAM_SetPlugged(false);
    EXPECT_EQ(VDV_QueryExtensionUnit(path, VDV_VENDOR_UNIT_GUID, 29, VDV_XU_GET_CUR, fw, 64), VDV_ERR_NO_DEVICE);
}

// The texts zbar reads in a decoded frame.
std::vector<std::string> ReadBarcodes(const std::vector<unsigned char>& jpeg) {
    void* image = VIM_Create();
    VIM_Startup(image);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    std::vector<std::string> texts;
    // A frame that fails to decode gives an empty list, the same result as a picture without a
    // barcode.
    if (VIM_JPEG_To_DIB(image, jpeg.data(), static_cast<int>(jpeg.size()), 3, &w, &h, &pixels) == VIM_OK) {
        const int stride = VIM_Stride(w);
        std::vector<unsigned char> grey(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Source rows are stepped by the stride, which may include padding, while the grey
                // rows are packed at w bytes as zbar's Y800 format expects.
                const unsigned char* p = pixels + static_cast<std::size_t>(y) * stride + 3 * x;
                // Weights of 1, 2, 1 favour the middle byte, green, and treat the outer two alike,
                // so red and blue may come in either order. Bytes 10, 200, 30 give 440 / 4 = 110,
                // and full white gives 255, which still fits.
                grey[static_cast<std::size_t>(y) * w + x] = static_cast<unsigned char>((p[0] + p[1] * 2 + p[2]) / 4);
            }
        zbar::ImageScanner scanner;
        // ZBAR_NONE as the symbology applies the setting to all barcode types.
        scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
        // zbar does not copy the pixels, so grey must live as long as z; being declared earlier,
        // it is destroyed later.
        zbar::Image z(static_cast<unsigned>(w), static_cast<unsigned>(h), "Y800", grey.data(), grey.size());
        scanner.scan(z);
        for (auto s = z.symbol_begin(); s != z.symbol_end(); ++s) texts.push_back(s->get_data());
        VUT_Free(pixels);
    }
    VIM_Delete(image);
    return texts;
}

TEST_F(VirtualCameraTest, PrintsTheBarcodeItIsGiven) {
    EXPECT_FALSE(VCAM_SetBarcodeText("tab\there"));
    EXPECT_FALSE(VCAM_SetBarcodeText(std::string(41, 'x').c_str()));
    ASSERT_TRUE(VCAM_SetBarcodeText("BOOK/0042:a"));
    // No frame kind is chosen in this test, so it relies on the reset leaving JPEG, the one format
    // ReadBarcodes decodes.
    VDV_VIDEO_FORMAT format{0, 1920, 1080, 0};
    ASSERT_EQ(VDV_OpenDeviceEx(device_, nullptr, 0, "ca30", &format, Frames::Video, 0, &frames_), VDV_OK);
    ASSERT_EQ(VDV_StartPreview(device_), VDV_OK);
    ASSERT_TRUE(WaitFor([&] { return frames_.count >= 1; }));
    std::vector<unsigned char> frame;
    {
        // Only the copy is made under the lock; the slow decoding and scanning run after it is
        // released.
        std::lock_guard g(frames_.lock);
        frame = frames_.last;
    }
    EXPECT_EQ(ReadBarcodes(frame), std::vector<std::string>{"BOOK/0042:a"});
    VCAM_SetBarcodeText("");
    const int seen = frames_.count;
    // Waits for two frames, since the first to arrive may have been made before the text changed.
    // With seen at 5, the check uses frame 7 or later.
    ASSERT_TRUE(WaitFor([&] { return frames_.count >= seen + 2; }));
    {
        std::lock_guard g(frames_.lock);
        frame = frames_.last;
    }
    EXPECT_TRUE(ReadBarcodes(frame).empty());
    VDV_CloseDevice(device_);
}

TEST_F(VirtualCameraTest, ScanKeySoundAndUnplugging) {
    std::atomic<int> statusPosts{0};
    std::atomic<WPARAM> lastStatus{0};
    // The handler captures the two counters by reference, so the window must be unregistered
    // before they go out of scope.
    HWND window = RegisterWindowHandle([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == 1406) {
            statusPosts++;
            lastStatus = w;
        }
        return 0;
    });
    VDV_VIDEO_FORMAT format{0, 1600, 1200, 0};
    VDV_AUDIO_FORMAT audio{};
    ASSERT_EQ(
        VDV_OpenDevice(device_, window, 1406, "ca30", &format, Frames::Video, "mic", &audio, Frames::Audio, &frames_),
        VDV_OK);
    EXPECT_EQ(audio.samplesPerSec, 48000);
    ASSERT_EQ(VDV_StartPreview(device_), VDV_OK);
    ASSERT_EQ(VDV_StartDetectHardwareScan(device_, 2, Frames::Scan, &frames_), VDV_OK);
    VCAM_PressScanKey();
    ASSERT_TRUE(WaitFor([&] { return frames_.scans.load() == 1 && frames_.audioBytes.load() > 0; }));
    VCAM_SetPlugged(false);
    // Posted messages reach the handler only when this thread dispatches them, so the condition
    // itself empties the queue on each try. Earlier status posts are handled first, leaving the
    // latest in lastStatus.
    ASSERT_TRUE(WaitFor([&] {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        return lastStatus.load() == VDV_STATUS_LOST;
    }));
    EXPECT_EQ(VDV_GetDeviceStatus(device_), VDV_STATUS_LOST);
    EXPECT_GE(statusPosts.load(), 3);  // opened, running, lost
    VDV_CloseDevice(device_);
    // Closing does not hide the loss: a lost device stays VDV_STATUS_LOST, where a working one
    // would report VDV_STATUS_CLOSED.
    EXPECT_EQ(VDV_GetDeviceStatus(device_), VDV_STATUS_LOST);
    UnregisterWindowHandle(window);
}

}  // namespace
