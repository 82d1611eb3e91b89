// The camera object linked in, driven with the virtual camera and frames of
// the test's own making.
#include "camera_control/DLL_Ostrix.h"
#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinSurface.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr UINT kVideoMessage = 1370, kStatusMessage = 1406, kTriggerMessage = 1409;

// The host side: a window on the test thread and its surface.
class Host {
public:
    Host() {
        window_ = RegisterWindowHandle([this](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
            std::lock_guard g(lock_);
            ++messages_[m];
            return 0;
        });
        SetWindowSurfaceSize(window_, 320, 240);
        RegisterWindowSurface(window_, [this](const SurfaceFrame& f) {
            // Holds the first render until Release is called, so that frames pile up behind it.
            // The limit of 5 s keeps a failing test from hanging for good.
            if (slowFirst_ && renders_ == 0) {
                inRender_ = true;
                std::unique_lock l(lock_);
                // Waiting gives up lock_, so the test thread can still call Renders and Messages.
                // The inner block has to end before the lock is taken again below, or the callback
                // would lock itself out.
                cv_.wait_for(l, 5s, [this] { return release_; });
            }
            std::lock_guard g(lock_);
            // This header only wraps the caller's pixels, and the constructor wants a non-const
            // pointer. copyTo then makes the copy that the test reads later.
            cv::Mat(f.height, f.width, CV_8UC4, const_cast<void*>(f.pixels), static_cast<std::size_t>(f.stride))
                .copyTo(last_);
            ++renders_;
            cv_.notify_all();
        });
    }
    ~Host() {
        RegisterWindowSurface(window_, nullptr);
        UnregisterWindowHandle(window_);
    }
    HWND Window() const { return window_; }
    void Pump() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    int Messages(UINT m) {
        std::lock_guard g(lock_);
        return messages_[m];
    }
    int Renders() {
        std::lock_guard g(lock_);
        return renders_;
    }
    cv::Mat Last() {
        std::lock_guard g(lock_);
        // copyTo reuses the buffer of last_ when the size is unchanged, so a shallow copy would
        // change under the test at the next render.
        return last_.clone();
    }
    template <class F>
    bool WaitFor(F f, std::chrono::milliseconds limit = 5000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!f()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Pump();
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // Takes effect only if set before the first render, so the camera has to be paused by then.
    void SlowFirstRender() { slowFirst_ = true; }
    bool InRender() const { return inRender_; }
    void Release() {
        std::lock_guard g(lock_);
        // Set under lock_, so the waiting callback cannot test the flag and then miss the wake-up.
        release_ = true;
        cv_.notify_all();
    }

private:
    HWND window_;
    std::mutex lock_;
    std::condition_variable cv_;
    std::map<UINT, int> messages_;
    cv::Mat last_;
    int renders_ = 0;
    // Atomic because the test thread and the render callback use them without lock_; release_ is
    // plain because it is touched only under the lock.
    std::atomic<bool> slowFirst_{false}, inRender_{false};
    bool release_ = false;
};

class PipelineTest : public ::testing::Test {
protected:
    // Initialisation is left to the tests, since some must first change the camera, the renderer
    // mode or the environment.
    void SetUp() override {
        VCAM_Reset();
        log_ = (yp::testing::MakeTempDir("log") / "QX_log" / "ostrix.log").string();
        cam_.SetNotifyWindow(host_.Window(), 0, 0, 320, 240);
        cam_.SetDeviceName(kVirtualCameraPid, "");
        cam_.SetStreamMessages(1404, kVideoMessage);
        cam_.SetDeviceStatusMessage(kStatusMessage);
        cam_.SetCaptureTriggerMessage(kTriggerMessage);
    }
    void TearDown() override {
        cam_.YELK_Deinitialize();
        // The GDI mode is a static setting that outlives cam_, so a test that turned it on would
        // otherwise affect the next one.
        CYelkRender::SetGdiMode(false);
        VCAM_Reset();
    }
    std::string LogText() { return yp::testing::ReadFile(log_); }

    // Declared before cam_ so that it is destroyed after it: the camera object must not outlive
    // the window it draws to.
    Host host_;
    CDLL_Ostrix cam_;
    std::string log_;
};

// A YUY2 frame of one grey level.
std::vector<unsigned char> GreyYuy2(int w, int h, unsigned char y) {
    // YUY2 takes two bytes per pixel, so 320 by 240 gives 153600 bytes. Even bytes hold brightness
    // and odd ones colour, where 128 means none.
    std::vector<unsigned char> f(static_cast<std::size_t>(w) * h * 2);
    for (std::size_t i = 0; i < f.size(); i += 2) {
        f[i] = y;
        f[i + 1] = 128;
    }
    return f;
}

TEST_F(PipelineTest, ASlowRendererShowsOnlyTheNewestFrame) {
    // A paused camera sends nothing itself, so the renders and messages counted below come only
    // from the frames passed in by hand.
    VCAM_SetPaused(true);
    VCAM_SetFrameRate(30);  // no thinning
    ASSERT_EQ(cam_.YELK_Initialize(log_.c_str()), 0);
    ASSERT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 50, 50), 0);
    host_.SlowFirstRender();
    const auto first = GreyYuy2(320, 240, 30);
    CDLL_Ostrix::VideoCallback(VDV_FRAME_YUY2, 320, 240, 0, 0, first.data(), static_cast<int>(first.size()), &cam_);
    // The render must already be held on the first frame. Otherwise a later frame could replace
    // the first before it is drawn, and the expected count of two would fail.
    ASSERT_TRUE(host_.WaitFor([&] { return host_.InRender(); }));
    for (unsigned char y : {60, 90, 120, 150, 200}) {
        const auto f = GreyYuy2(320, 240, y);
        CDLL_Ostrix::VideoCallback(VDV_FRAME_YUY2, 320, 240, y, 0, f.data(), static_cast<int>(f.size()), &cam_);
    }
    EXPECT_TRUE(cam_.HasPendingFrames());
    host_.Release();
    // One render is the held first frame and the other the newest; the four between are never
    // drawn.
    ASSERT_TRUE(host_.WaitFor([&] { return host_.Renders() == 2; }));
    // Gives an unwanted third render time to show up before the count is checked again.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(host_.Renders(), 2);
    EXPECT_FALSE(cam_.HasPendingFrames());
    const cv::Mat shown = host_.Last();
    // Video brightness runs from 16 to 235 and is stretched to 0 to 255, so 200 becomes 184 * 255
    // / 219 = 214. The frame before it, 150, would give 156, far outside the tolerance.
    EXPECT_NEAR(shown.at<cv::Vec4b>(120, 160)[1], (200 - 16) * 255 / 219, 6);
    // Every frame was announced (the messages may still be on their way).
    EXPECT_TRUE(host_.WaitFor([&] { return host_.Messages(kVideoMessage) == 6; })) << host_.Messages(kVideoMessage);
    EXPECT_EQ(cam_.YELK_CloseDevice(0), 0);
}

// The same JPEG frame is checked twice: as drawn in the small window, and as a full 1600 by 1200
// copy from CopyLatestPicture.
TEST_F(PipelineTest, PreviewDecodesSmallButGrabsGetTheFullPicture) {
    VCAM_SetPaused(true);
    VCAM_SetFrameRate(30);
    ASSERT_EQ(cam_.YELK_Initialize(log_.c_str()), 0);
    CamPicture copy{};
    EXPECT_EQ(cam_.CopyLatestPicture(&copy), 4);  // nothing received yet
    ASSERT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 0);
    cv::Mat picture(1200, 1600, CV_8UC3, cv::Scalar(10, 200, 30));
    std::vector<unsigned char> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", picture, jpeg));
    CDLL_Ostrix::VideoCallback(VDV_FRAME_JPEG, 1600, 1200, 0, 0, jpeg.data(), static_cast<int>(jpeg.size()), &cam_);
    ASSERT_TRUE(host_.WaitFor([&] { return host_.Renders() >= 1; }));
    EXPECT_NEAR(host_.Last().at<cv::Vec4b>(120, 160)[1], 200, 6);
    ASSERT_EQ(cam_.CopyLatestPicture(&copy), 0);
    EXPECT_EQ(copy.width, 1600);
    EXPECT_EQ(copy.height, 1200);
    ASSERT_NE(copy.pixels, nullptr);
    // Picks the green byte of the centre pixel: row 600 at 4800 bytes a row, then 800 pixels of 3
    // bytes, then 1 for green.
    EXPECT_NEAR(copy.pixels[VIM_Stride(1600) * 600 + 800 * 3 + 1], 200, 6);
    // The copied pixels belong to the caller, who releases them with VUT_Free.
    VUT_Free(copy.pixels);
    EXPECT_EQ(cam_.YELK_CloseDevice(0), 0);
    EXPECT_EQ(cam_.CopyLatestPicture(&copy), 4);  // released at close
}

TEST_F(PipelineTest, FramesThinnedAtFifteenPerSecond) {
    VCAM_SetPaused(true);
    ASSERT_EQ(cam_.YELK_Initialize(log_.c_str()), 0);
    ASSERT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 0);
    // The expected counts depend on the camera's rate after a reset, so it is confirmed first.
    ASSERT_EQ(cam_.FrameRate(), 15);
    const auto f = GreyYuy2(64, 48, 100);
    for (int i = 0; i < 9; ++i)
        CDLL_Ostrix::VideoCallback(VDV_FRAME_YUY2, 64, 48, i, 0, f.data(), static_cast<int>(f.size()), &cam_);
    // The nine frames form three groups of three, and each group loses its second frame, which
    // leaves six messages.
    ASSERT_TRUE(host_.WaitFor([&] { return host_.Messages(kVideoMessage) == 6; }));
    cam_.SetPreviewFrozen(true);
    CDLL_Ostrix::VideoCallback(VDV_FRAME_YUY2, 64, 48, 9, 0, f.data(), static_cast<int>(f.size()), &cam_);
    // Proving that no message comes needs a pause and a pump, so that a wrongly sent one would be
    // counted.
    std::this_thread::sleep_for(30ms);
    host_.Pump();
    EXPECT_EQ(host_.Messages(kVideoMessage), 6);
    // broken frames are dropped, the preview goes on
    const unsigned char junk[16] = {0xFF, 0xD8, 1, 2, 3};
    cam_.SetPreviewFrozen(false);
    CDLL_Ostrix::VideoCallback(VDV_FRAME_JPEG, 64, 48, 10, 0, junk, sizeof junk, &cam_);
    // A 64 by 48 YUY2 frame needs 6144 bytes, and a stated length of 100 has to be refused before
    // the samples are read.
    CDLL_Ostrix::VideoCallback(VDV_FRAME_YUY2, 64, 48, 11, 0, f.data(), 100, &cam_);  // too short
    std::this_thread::sleep_for(30ms);
    host_.Pump();
    EXPECT_EQ(host_.Messages(kVideoMessage), 6);
    EXPECT_NE(LogText().find("video_callback, VIM_JPEG_To_DIB() error"), std::string::npos);
}

TEST_F(PipelineTest, RefusedOpensLeaveTheRunningViewAlone) {
    ASSERT_EQ(cam_.YELK_Initialize(log_.c_str()), 0);
    EXPECT_EQ(cam_.YELK_OpenDevice(2, 1600, 1200, 0, 0), 8);
    EXPECT_EQ(cam_.YELK_OpenDevice(0, 3000, 4000, 0, 0), 10);
    ASSERT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 0);
    ASSERT_EQ(cam_.YELK_SetProcessType(3), 0);
    // With process type 3 a drag leaves a rectangle on the view, something a wrongly accepted open
    // could wipe out.
    cam_.OnLButtonDown(1, 40, 40);
    cam_.OnMouseMove(1, 200, 200);
    cam_.OnLButtonUp(1, 200, 200);
    ASSERT_TRUE(cam_.View().Snapshot().HasOverlay());
    ASSERT_EQ(cam_.YELK_SetAngle(90), 0);
    EXPECT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 16);
    // The open device is noticed before the size is judged: the same bad size gave 10 while
    // nothing was open.
    EXPECT_EQ(cam_.YELK_OpenDevice(0, 3000, 4000, 0, 0), 16);
    EXPECT_EQ(cam_.View().Zoom(), 75);
    // In the 320 by 240 window the turned picture would be 240 wide at zoom 100, so 75 gives 180.
    EXPECT_EQ(cam_.View().ImageRect().right - cam_.View().ImageRect().left, 180);
    EXPECT_EQ(cam_.YELK_CloseDevice(0), 0);
    EXPECT_EQ(cam_.YELK_CloseDevice(0), 19);
    // Makes just the next open fail, with the cause expected in the log as text.
    VCAM_FailNextOpens(VDV_ERR_ACCESS, 1);
    EXPECT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 17);
    EXPECT_NE(LogText().find("YELK_OpenDevice, VDV_OpenDeviceEx() error: access to the device refused"),
              std::string::npos);
    VCAM_SetPlugged(false);
    EXPECT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 18);
}

TEST_F(PipelineTest, FirmwareTextIsTerminatedAndMarksSpecialDevices) {
    ASSERT_EQ(cam_.YELK_Initialize(log_.c_str()), 0);
    char text[64];
    EXPECT_NE(cam_.GetFirmwareVersion(text, sizeof text), 0);  // no device yet
    const std::string longText = "FXQ" + std::string(80, 'x');
    VCAM_SetFirmwareText(longText.c_str());
    VCAM_SetFocusState(3, 140, 2);
    ASSERT_EQ(cam_.YELK_OpenDevice(0, 4160, 3120, 0, 0), 0);
    EXPECT_TRUE(cam_.IsSpecialFirmware());
    // Filled with a non-zero character so that a missing terminator cannot pass unnoticed.
    std::memset(text, 'Z', sizeof text);
    ASSERT_EQ(cam_.GetFirmwareVersion(text, sizeof text), 0);
    // The text has 83 characters and the buffer has room for 63, yet 62 come back, so the limit is
    // not the buffer's. The 8 byte buffer below does set the limit: 7 characters and the
    // terminator.
    EXPECT_EQ(std::strlen(text), 62u);
    char small[8];
    ASSERT_EQ(cam_.GetFirmwareVersion(small, sizeof small), 0);
    EXPECT_STREQ(small, "FXQxxxx");
    int type = 0, position = 0, state = 0;
    ASSERT_EQ(cam_.GetDeviceFocusState(&type, &position, &state), 0);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(position, 140);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(cam_.SetAutoFocus(), 0);
    EXPECT_EQ(VCAM_LastManualFocus(), 0);
    EXPECT_EQ(cam_.SetPowerLineFrequency(50), 0);
    EXPECT_EQ(VCAM_LastPowerLineFrequency(), 50);
    EXPECT_EQ(cam_.GetGainValue(), 64);
    cam_.YELK_CloseDevice(0);
    VCAM_SetFirmwareText("VCAM 1.0");
    ASSERT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 0);
    // The special mark is worked out afresh at each open, not kept from the previous device.
    EXPECT_FALSE(cam_.IsSpecialFirmware());
}

TEST_F(PipelineTest, RendererBackEndIsLogged) {
    ASSERT_EQ(cam_.YELK_Initialize(log_.c_str()), 0);
    cam_.YELK_Deinitialize();
    std::string text = LogText();
    // The automatic choice tries VGR first and falls back to GDI, so this test needs a machine
    // where the VGR check fails. With GDI mode set, GDI is created directly.
    EXPECT_NE(text.find("[CYelkRender::Create_Auto]VGR_IsSupport() error"), std::string::npos);
    EXPECT_NE(text.find("[CYelkRender::Create_Auto]GDI_Create() OK"), std::string::npos);
    EXPECT_NE(text.find("Video_Process-->InitVGR"), std::string::npos);
    cam_.SetGdiMode(true);
    ASSERT_EQ(cam_.YELK_Initialize(log_.c_str()), 0);
    cam_.YELK_Deinitialize();
    text = LogText();
    EXPECT_NE(text.find("[CYelkRender::Create_GDI]GDI_Create() OK"), std::string::npos);
}

TEST_F(PipelineTest, RecordingListTextsShowOnThePreview) {
    VCAM_SetPaused(true);
    VCAM_SetFrameRate(30);
    ASSERT_EQ(cam_.YELK_Initialize(log_.c_str()), 0);
    EXPECT_EQ(cam_.YELK_WaterMark_Add(2, 1, 1, 20, 0, 0, 0, "x", 255, 255, 255, 255), 8);
    EXPECT_EQ(cam_.YELK_WaterMark_Add(0, 1, 1, 24, 0, 0, 0, "Recording", 255, 255, 255, 255), 0);
    EXPECT_EQ(cam_.YELK_WaterMark_Add(0, 0, 1, 20, 0, 0, 0, nullptr, 255, 255, 255, 255), 1);
    ASSERT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 0);
    // On a black frame, a pixel brighter than 128 can only come from the drawn text.
    const auto f = GreyYuy2(320, 240, 16);  // black
    CDLL_Ostrix::VideoCallback(VDV_FRAME_YUY2, 320, 240, 0, 0, f.data(), static_cast<int>(f.size()), &cam_);
    ASSERT_TRUE(host_.WaitFor([&] { return host_.Renders() >= 1; }));
    cv::Mat grey;
    cv::cvtColor(host_.Last(), grey, cv::COLOR_BGRA2GRAY);
    EXPECT_GT(cv::countNonZero(grey(cv::Rect(0, 0, 320, 50)) > 128), 30);
    EXPECT_EQ(cam_.YELK_WaterMark_Clear(0, 1), 0);
    // Clearing the list is checked on a newly drawn frame, because Last still holds the old
    // picture.
    CDLL_Ostrix::VideoCallback(VDV_FRAME_YUY2, 320, 240, 1, 0, f.data(), static_cast<int>(f.size()), &cam_);
    ASSERT_TRUE(host_.WaitFor([&] { return host_.Renders() >= 2; }));
    cv::cvtColor(host_.Last(), grey, cv::COLOR_BGRA2GRAY);
    EXPECT_EQ(cv::countNonZero(grey > 128), 0);
}

TEST_F(PipelineTest, MissingSystemFontFailsInitialisation) {
    const auto dir = yp::testing::MakeTempDir("fc");
    const std::string conf = (dir / "fonts.conf").string();
    yp::testing::WriteFile(conf, "<?xml version=\"1.0\"?><fontconfig></fontconfig>");
    const char* old = std::getenv("FONTCONFIG_FILE");
    // Copied because the next setenv may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    const int rc = cam_.YELK_Initialize(log_.c_str());
    // The variable belongs to the whole process, so it is put back before any check, and later
    // tests find their fonts again.
    if (saved.empty())
        unsetenv("FONTCONFIG_FILE");
    else
        setenv("FONTCONFIG_FILE", saved.c_str(), 1);
    EXPECT_EQ(rc, 30);
    // The first line break is also the last character, which proves the log holds a single line.
    EXPECT_EQ(LogText().find("\n"), LogText().size() - 1);  // that one line only
    EXPECT_NE(LogText().find("YELK_Initialize, VX_ERR_MSYH_FONT_PACKAGE_NOT_EXIST"), std::string::npos);
    EXPECT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 2);
    EXPECT_EQ(cam_.YELK_Initialize(log_.c_str()), 0);  // usable again
}

}  // namespace
