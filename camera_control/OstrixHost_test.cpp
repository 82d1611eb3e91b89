// libOstrix.so as a host sees it: loaded with dlopen, driven through the
// virtual operations, answering with window messages.
#include "camera_control/DLL_OstrixImp.h"
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinSurface.h"
#include "testing/TestHome.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// SetUpObject hands these numbers to the camera and Host counts by the same values, so both uses
// must stay in step.
constexpr UINT kAudio = 1404, kVideo = 1370, kStatus = 1406, kTrigger = 1409, kImage = 1405, kSaved = 1407,
               kRecord = 1371;

// The library and its virtual camera's control functions.
struct Library {
    void* handle = nullptr;
    CDLL_OstrixImp* (*create)() = nullptr;
    void (*release)(CDLL_OstrixImp*&) = nullptr;
    void (*reset)() = nullptr;
    void (*plug)(bool) = nullptr;
    void (*pressKey)() = nullptr;

    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call. CreateInstance
    // and Realease are found by their mangled C++ names, so a changed name or parameter type
    // leaves a null pointer, which Ok() reports. If dlopen fails, all the pointers stay null.
    Library() {
        const std::string path = (yp::testing::BinDir() / "libOstrix.so").string();
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        create = reinterpret_cast<CDLL_OstrixImp* (*)()>(dlsym(handle, "_ZN14CDLL_OstrixImp14CreateInstanceEv"));
        release = reinterpret_cast<void (*)(CDLL_OstrixImp*&)>(dlsym(handle, "_ZN14CDLL_OstrixImp8RealeaseERPS_"));
        reset = reinterpret_cast<void (*)()>(dlsym(handle, "VCAM_Reset"));
        plug = reinterpret_cast<void (*)(bool)>(dlsym(handle, "VCAM_SetPlugged"));
        pressKey = reinterpret_cast<void (*)()>(dlsym(handle, "VCAM_PressScanKey"));
    }
    bool Ok() const { return handle && create && release && reset && plug && pressKey; }
};

Library& Lib() {
    static Library lib;  // stays loaded: its threads are gone once every object is released
    return lib;
}

// The host window: counts messages and keeps the last picture shown.
class Host {
public:
    Host() {
        // Posted messages reach this handler through DispatchMessage in Pump, so the counts lag
        // until the test pumps.
        window_ = RegisterWindowHandle([this](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
            std::lock_guard g(lock_);
            ++messages_[m];
            if (m == kStatus) lastStatus_ = static_cast<int>(w);
            return 0;
        });
        // This size has to agree with the rectangle given to SetNotifyWindow and with the 480 rows
        // that ColumnMax reads.
        SetWindowSurfaceSize(window_, 640, 480);
        RegisterWindowSurface(window_, [this](const SurfaceFrame& f) {
            std::lock_guard g(lock_);
            // The copy includes the row padding, because ColumnMax finds its rows with the stride
            // saved beside it.
            picture_.assign(
                static_cast<const unsigned char*>(f.pixels),
                static_cast<const unsigned char*>(f.pixels) + static_cast<std::size_t>(f.stride) * f.height);
            stride_ = f.stride;
            ++renders_;
        });
    }
    ~Host() {
        // Both callbacks capture this, so they are removed before the members they use are
        // destroyed.
        RegisterWindowSurface(window_, nullptr);
        UnregisterWindowHandle(window_);
    }
    HWND Window() const { return window_; }
    int Count(UINT m) {
        std::lock_guard g(lock_);
        // Indexing the map adds a zero entry for a number not seen yet, so an absent message
        // counts as 0.
        return messages_[m];
    }
    int Renders() {
        std::lock_guard g(lock_);
        return renders_;
    }
    int LastStatus() {
        std::lock_guard g(lock_);
        return lastStatus_;
    }
    // Largest channel value in column x of the last picture.
    int ColumnMax(int x) {
        // Needs a picture of at least 480 rows already stored. Pixels take 4 bytes and the fourth
        // is skipped: column 130 reads bytes 520 to 522 of each row. A result of 0 means the
        // column is black from top to bottom.
        std::lock_guard g(lock_);
        int m = 0;
        for (int y = 0; y < 480; ++y)
            for (int c = 0; c < 3; ++c)
                m = std::max<int>(m, picture_[static_cast<std::size_t>(y) * stride_ + x * 4 + c]);
        return m;
    }
    void PumpFor(std::chrono::milliseconds d) {
        const auto end = std::chrono::steady_clock::now() + d;
        while (std::chrono::steady_clock::now() < end) Pump();
    }
    template <class F>
    bool WaitFor(F f, std::chrono::milliseconds limit = 5000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the clock, so one that already holds succeeds without
        // pumping. It runs without lock_ held, since conditions call Count and Renders, which take
        // that non-recursive mutex themselves.
        while (!f()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Pump();
        }
        return true;
    }

private:
    // PeekMessage reads the calling thread's queue, so this belongs on the thread that created the
    // window. The short sleep keeps the wait loops from spinning.
    void Pump() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        std::this_thread::sleep_for(2ms);
    }
    HWND window_;
    std::mutex lock_;
    std::map<UINT, int> messages_;
    std::vector<unsigned char> picture_;
    int stride_ = 0;
    int renders_ = 0;
    // Stays -1 until the first status message arrives.
    int lastStatus_ = -1;
};

// The virtual camera is reset before and after each test, because the library stays loaded and its
// state would otherwise carry over.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // library's pointers unchecked.
        ASSERT_TRUE(Lib().Ok()) << dlerror();
        Lib().reset();
        log_ = (yp::testing::MakeTempDir("info") / "QX_log" / "ostrix2026-12-15.log").string();
    }
    void TearDown() override { Lib().reset(); }
    // Both tests call this before YELK_Initialize, so the window, device and message numbers are
    // known when the camera starts.
    void SetUpObject(CDLL_OstrixImp* cam) {
        cam->SetGdiMode(true);
        cam->SetNotifyWindow(host_.Window(), 0, 0, 640, 480);
        cam->SetDeviceName(kVirtualCameraPid, "");
        cam->SetStreamMessages(kAudio, kVideo);
        cam->SetCaptureTriggerMessage(kTrigger);
        cam->SetImageMessage(kImage);
        cam->SetFileSavedMessage(kSaved);
        cam->SetRecordMessage(kRecord);
        cam->SetDeviceStatusMessage(kStatus);
    }
    Host host_;
    std::string log_;
};

TEST_F(HostTest, LifecycleAndOperationsBeforeInitialisation) {
    CDLL_OstrixImp* none = nullptr;
    Lib().release(none);
    EXPECT_EQ(none, nullptr);

    CDLL_OstrixImp* cam = Lib().create();
    ASSERT_NE(cam, nullptr);
    cam->YELK_Deinitialize();  // never initialised: returns at once
    unsigned count = 0;
    // The whole array is evaluated first, in written order, and checked afterwards, so one wrong
    // result does not stop the remaining calls and each failure carries its operation's name.
    const std::pair<const char*, int> early[] = {
        {"OpenDevice", cam->YELK_OpenDevice(0, 1600, 1200, 50, 50)},
        {"CloseDevice", cam->YELK_CloseDevice(0)},
        {"SetAngle", cam->YELK_SetAngle(90)},
        {"SetProcessType", cam->YELK_SetProcessType(1)},
        {"WaterMark_Add", cam->YELK_WaterMark_Add(0, 0, 1, 20, 0, 0, 0, "x", 1, 2, 3, 255)},
        {"WaterMark_Clear", cam->YELK_WaterMark_Clear(0, 0)},
        {"GrabImage", cam->YELK_GrabImage(0, "/tmp/a.jpg", 300, 0, 0, 0, 80, 0, "", &count)},
        {"GrabBase64", cam->YELK_GrabBase64(0, 300, 0, 0, 0, 80)},
        {"StartRecord", cam->YELK_StartRecord(0, 1920, 1080, "/tmp/a.mp4")},
        {"Pdf_Create", cam->YELK_Pdf_Create("/tmp/a.pdf", 80)},
        {"List_Add", cam->YELK_List_Add("/tmp/a.jpg")},
        {"List_Clear", cam->YELK_List_Clear()},
        {"Http_Create", cam->YELK_Http_Create("/tmp/a.jpg", "http://127.0.0.1/", "", "f")},
    };
    for (const auto& [name, rc] : early) EXPECT_EQ(rc, CDLL_OstrixImp::VX_ERR_NOT_INITIALIZED) << name;
    cam->FreeEventBuffer(nullptr);
    // Plain settings, unlike the operations above, have to work and keep their values before
    // initialisation.
    EXPECT_EQ(cam->SetDetectMode(4), 4);
    cam->SetAreaRecord(1, 2, 3, 4, 5, 6);
    std::int32_t area[6] = {};
    cam->GetAreaRecord(area);
    EXPECT_EQ(area[5], 6);

    SetUpObject(cam);
    ASSERT_EQ(cam->YELK_Initialize(log_.c_str()), 0);
    // The refused second call must also leave the log path alone, which the ReadFile check further
    // down confirms.
    EXPECT_EQ(cam->YELK_Initialize("/nonexistent/other.log"), CDLL_OstrixImp::VX_ERR_ALREADY_INITIALIZED);
    EXPECT_EQ(cam->YELK_CloseDevice(0), CDLL_OstrixImp::VX_ERR_NOT_OPEN);
    EXPECT_EQ(cam->YELK_SetAngle(45), CDLL_OstrixImp::VX_ERR_INVALID_ANGLE);
    EXPECT_EQ(cam->YELK_SetProcessType(5), CDLL_OstrixImp::VX_ERR_INVALID_PROCESS_TYPE);
    EXPECT_EQ(cam->YELK_WaterMark_Clear(3, 0), CDLL_OstrixImp::VX_ERR_INVALID_INDEX);
    cam->YELK_Deinitialize();
    // A repeated call must do no harm, and afterwards the object reports itself as uninitialised
    // again.
    cam->YELK_Deinitialize();
    EXPECT_EQ(cam->YELK_OpenDevice(0, 1600, 1200, 50, 50), CDLL_OstrixImp::VX_ERR_NOT_INITIALIZED);
    // the first log was kept and written to
    EXPECT_NE(yp::testing::ReadFile(log_).find("Video_Process-->InitVGR"), std::string::npos);

    ASSERT_EQ(cam->YELK_Initialize(log_.c_str()), 0);
    Lib().release(cam);  // a live object: closes and stops everything
    EXPECT_EQ(cam, nullptr);
}

// One long session in which each step starts from the state the previous one left. Picture
// geometry is judged by whether chosen columns of the 640 pixel wide window are black.
TEST_F(HostTest, LivePreviewWithRotationZoomSizesScanKeyAndUnplugging) {
    CDLL_OstrixImp* cam = Lib().create();
    ASSERT_NE(cam, nullptr);
    SetUpObject(cam);
    ASSERT_EQ(cam->YELK_Initialize(log_.c_str()), 0);
    ASSERT_EQ(cam->YELK_OpenDevice(0, 1600, 1200, 50, 50), 0);
    ASSERT_TRUE(host_.WaitFor([&] { return host_.Count(kVideo) >= 1 && host_.Renders() >= 1; }));

    // 15 frames per second from the camera, two of every three kept
    const int before = host_.Count(kVideo);
    // At 15 frames per second, 1.5 s brings about 22 frames, of which thinning keeps about 15. The
    // lower limit of 6 leaves room for a slow machine.
    host_.PumpFor(1500ms);
    const int frames = host_.Count(kVideo) - before;
    EXPECT_GE(frames, 6);
    EXPECT_LE(frames, 17);
    EXPECT_GT(host_.ColumnMax(20), 0);

    // a quarter turn shows the picture upright in the middle with black sides
    ASSERT_EQ(cam->YELK_SetAngle(90), 0);
    int r = host_.Renders();
    // The first new render may still come from a frame begun under the old angle, so two are
    // awaited.
    ASSERT_TRUE(host_.WaitFor([&] { return host_.Renders() >= r + 2; }));
    // Turned, the 4:3 picture would be 480 wide at zoom 100. At 75 it is 360 wide and covers
    // columns 140 to 499, so 20 and 130 are black and 320 is not.
    EXPECT_EQ(host_.ColumnMax(20), 0);
    EXPECT_EQ(host_.ColumnMax(130), 0);
    EXPECT_GT(host_.ColumnMax(320), 0);
    // Each call is one wheel notch and adds 10 to the zoom. At 552 wide the picture covers columns
    // 44 to 595, which brings 130 into it but still leaves 20 black.
    for (int i = 0; i < 4; ++i) cam->OnMouseWheel(0, 120, 320, 240);  // zoom 75 -> 115: 552 wide
    r = host_.Renders();
    ASSERT_TRUE(host_.WaitFor([&] { return host_.Renders() >= r + 2; }));
    EXPECT_EQ(host_.ColumnMax(20), 0);
    EXPECT_GT(host_.ColumnMax(130), 0);
    cam->OnRButtonUp(0, 0, 0);  // back to the smallest zoom
    ASSERT_EQ(cam->YELK_SetAngle(0), 0);
    r = host_.Renders();
    ASSERT_TRUE(host_.WaitFor([&] { return host_.Renders() >= r + 2; }));
    EXPECT_GT(host_.ColumnMax(20), 0);

    // another capture size
    EXPECT_EQ(cam->YELK_OpenDevice(0, 2592, 1944, 50, 50), CDLL_OstrixImp::VX_ERR_ALREADY_OPEN);
    ASSERT_EQ(cam->YELK_CloseDevice(0), 0);
    // Width and height are not interchangeable: 4000 by 3000 is an allowed size, the swapped pair
    // is not.
    EXPECT_EQ(cam->YELK_OpenDevice(0, 3000, 4000, 50, 50), CDLL_OstrixImp::VX_ERR_INVALID_CAPTURE_SIZE);
    ASSERT_EQ(cam->YELK_OpenDevice(0, 2592, 1944, 50, 50), 0);
    const int reopened = host_.Count(kVideo);
    ASSERT_TRUE(host_.WaitFor([&] { return host_.Count(kVideo) >= reopened + 3; }));

    // the scan key
    Lib().pressKey();
    ASSERT_TRUE(host_.WaitFor([&] { return host_.Count(kTrigger) == 1; }));

    // unplugging
    Lib().plug(false);
    ASSERT_TRUE(host_.WaitFor([&] { return host_.LastStatus() == 2; }));
    EXPECT_EQ(cam->GetDeviceStatus(), 2);
    // Losing the camera does not close the device for the host, so this close still succeeds, and
    // only the next open fails.
    EXPECT_EQ(cam->YELK_CloseDevice(0), 0);
    EXPECT_EQ(cam->YELK_OpenDevice(0, 1600, 1200, 50, 50), CDLL_OstrixImp::VX_ERR_DEVICE_NOT_FOUND);
    // One device layer in the process: the host's own camera list agrees.
    EXPECT_FALSE(VCAM_IsPlugged());
    VDV_DEVICE_INFO list[32];
    int count = 0;
    VDV_EnumDevices(list, 32, &count);
    // The second bound keeps the loop inside the array should count exceed its 32 entries.
    for (int i = 0; i < count && i < 32; ++i) EXPECT_FALSE(list[i].isVirtual);
    // Plugged in through the host's own copy of the function rather than Lib().plug, and the
    // library's next open has to see it.
    VCAM_SetPlugged(true);
    EXPECT_TRUE(VCAM_IsPlugged());
    EXPECT_EQ(cam->YELK_OpenDevice(0, 1600, 1200, 50, 50), 0);
    Lib().release(cam);
    // Nothing here asked for a grab, and neither the scan key nor the unplugging may cause an
    // image message.
    EXPECT_EQ(host_.Count(kImage), 0);
}

}  // namespace
