// The V4L2 back end on a USB camera as uvcvideo presents it (the fake camera
// at the system-call boundary, testing/fake_uvc).
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/camera_sdk/VdvTestSupport.h"
#include "platform/win/WinMessages.h"
#include "testing/TestHome.h"
#include "testing/TestSound.h"
#include "testing/fake_uvc/FakeUvc.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vdv_test::Frames;
using vdv_test::WaitFor;

// Fetches the device records afresh at each call, so a test can compare the list before and after
// a change to the camera. The reported count is capped at 32 before the resize, since a larger
// number would grow the list with blank records that were never filled in.
std::vector<VDV_DEVICE_INFO> Devices() {
    std::vector<VDV_DEVICE_INFO> list(32);
    int count = 0;
    EXPECT_EQ(VDV_EnumDevices(list.data(), 32, &count), VDV_OK);
    list.resize(static_cast<std::size_t>(std::min(count, 32)));
    return list;
}

// Gives each test a clean fake, a log in a directory of its own and one device. The library's
// callbacks write into frames_ through the pointer handed over at opening, while the test thread
// polls it. A test sets up the camera, opens and starts, waits on frames_, closes, and then reads
// the fake's counters to see what the library left behind.
class FakeCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_uvc_reset();
        logPath_ = (yp::testing::MakeTempDir("vdv") / "vdv.log").string();
        log_ = VUT_Log_Create(logPath_.c_str());
        device_ = VDV_Create();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use device_
        // without checking it.
        ASSERT_NE(device_, nullptr);
        VDV_Startup(device_, log_);
    }
    void TearDown() override {
        // The device goes before the log it was started with, and before frames_, which its
        // callbacks fill.
        VDV_Delete(device_);
        VUT_Log_Delete(log_);
        // Resetting comes last, when the device no longer uses the fake's nodes.
        fake_uvc_reset();
    }
    // Reads the whole log again at each call. A test that loops over cases keeps one log for all
    // of them, so a line searched for after the loop may come from any case.
    std::string LogText() const {
        std::ifstream in(logPath_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Opens by node path for pictures alone, with no window to notify. format_ carries the asked
    // size in and the size taken out, so it is filled anew here and not kept from the last
    // opening.
    int Open(const fake_uvc::Camera& camera, int width, int height) {
        format_ = VDV_VIDEO_FORMAT{0, width, height, 0};
        return VDV_OpenDeviceEx(device_, nullptr, 0, camera.Node().c_str(), &format_, Frames::Video, 0, &frames_);
    }
    // Opened, started and a few frames in.
    void Stream(const fake_uvc::Camera& camera, int width, int height) {
        // A failed ASSERT leaves this helper only, not the test that called it. The log text is
        // added to the message because the return code alone does not tell which step was refused.
        ASSERT_EQ(Open(camera, width, height), VDV_OK) << LogText();
        ASSERT_EQ(VDV_StartPreview(device_), VDV_OK) << LogText();
        ASSERT_TRUE(WaitFor([&] { return frames_.count >= 3; })) << LogText();
    }
    // Every path leaves the camera as it found it: no handle, no mapping, no stream.
    void ExpectReleased(const fake_uvc::Camera& camera, const char* what) {
        // These counts are kept on the fake's side of the system-call boundary, so they show what
        // really reached the driver and not what the library says of itself. Call this after the
        // device is closed: an open stream holds all three.
        EXPECT_EQ(camera.Count("open"), 0) << what;
        EXPECT_EQ(camera.Count("mapped"), 0) << what;
        EXPECT_EQ(camera.Count("streaming"), 0) << what;
    }

    std::string logPath_;
    void* log_ = nullptr;
    void* device_ = nullptr;
    // Passed as the user pointer of every opening on device_. The waits poll count and scans
    // directly, while the picture and sound contents are read under its lock.
    Frames frames_;
    // Both input and output of an opening: the asked size is overwritten with the mode taken.
    VDV_VIDEO_FORMAT format_{};
};

TEST_F(FakeCameraTest, ListsTheCaptureNodeWithWhatSysfsTells) {
    fake_uvc::CameraProfile profile;
    profile.microphone = "FakeMic";
    const fake_uvc::Camera camera = fake_uvc::Plug(profile);
    ASSERT_TRUE(camera.plugged());
    std::vector<VDV_DEVICE_INFO> list = Devices();
    // At least two entries: the plugged camera, expected first, and the built-in virtual camera,
    // expected last.
    ASSERT_GE(list.size(), 2u);
    const VDV_DEVICE_INFO& d = list[0];
    EXPECT_STREQ(d.node, camera.Node().c_str());
    EXPECT_STREQ(d.name, "Fake UVC Camera");
    EXPECT_EQ(d.vendorId, 0x1209);
    EXPECT_EQ(d.productId, 0xCA3F);
    // The path joins the two ids in lower-case hex with the node, 0x1209 and 0xCA3F giving
    // vid_1209&pid_ca3f. Its id part is what still matches when the camera comes back under
    // another node.
    EXPECT_EQ(std::string(d.path), "usb#vid_1209&pid_ca3f#" + camera.Node());
    EXPECT_STREQ(d.usbDevice, "1-1");
    EXPECT_STREQ(d.microphone, "FakeMic");
    EXPECT_EQ(d.openError, 0);
    EXPECT_FALSE(d.isVirtual);
    EXPECT_TRUE(list.back().isVirtual);
    // The camera also has a metadata node, which delivers no pictures. Listed, it would look like
    // a second camera that cannot stream.
    for (const VDV_DEVICE_INFO& other : list) EXPECT_STRNE(other.node, camera.MetaNode().c_str());

    // A node this user may not open stays in the list, saying so.
    camera.Set(fake_uvc::Fault::kDenied, 1);
    list = Devices();
    EXPECT_STREQ(list[0].node, camera.Node().c_str());
    EXPECT_EQ(list[0].openError, VDV_ERR_ACCESS);
    // Name and ids are still there although the node cannot be opened, so they must be had without
    // opening it.
    EXPECT_STREQ(list[0].name, "Fake UVC Camera");
    EXPECT_EQ(list[0].vendorId, 0x1209);
    // Opening reports the same cause as the list did, so both places can show one message.
    EXPECT_EQ(Open(camera, 1920, 1080), VDV_ERR_ACCESS);
    // The text has to name the group, because joining it is what lets a user open the node.
    EXPECT_NE(std::string(VDV_GetErrorStr(VDV_ERR_ACCESS)).find("video group"), std::string::npos);
}

TEST_F(FakeCameraTest, ModesAreEnumeratedDiscreteAndStepwise) {
    fake_uvc::CameraProfile profile;
    // One format of each sort: MJPG with two discrete sizes, YUYV as a range from 640x480 to
    // 1280x720 in steps of 16 and 8 with continuous rates, and H264, which has no frame kind in
    // this library.
    profile.formats = {{"MJPG", {{1920, 1080, {30, 15}}, {3264, 2448, {15}}}},
                       {"YUYV", {{640, 480, {30, 5}, 1280, 720, 16, 8, true}}},
                       {"H264", {{1920, 1080, {30}}}}};
    const fake_uvc::Camera camera = fake_uvc::Plug(profile);
    VDV_MODE modes[64];
    int count = 0;
    ASSERT_EQ(VDV_EnumModes(camera.Node().c_str(), modes, 64, &count), VDV_OK);
    // Fatal, so that the loop below cannot read past the 64 entries of the array.
    ASSERT_LE(count, 64);
    std::vector<std::string> seen;
    for (int i = 0; i < count; ++i) {
        const VDV_MODE& m = modes[i];
        // Each mode becomes one line of text, so a mismatch prints readably. The fourcc's four
        // bytes are read in memory order as its characters, and k is the frame kind, with -1 for a
        // format that is listed but maps to none.
        std::string text = std::string(reinterpret_cast<const char*>(&m.fourcc), 4) + " " + std::to_string(m.width) +
                           "x" + std::to_string(m.height) + " k" + std::to_string(m.kind);
        // Intervals are seconds per frame, the inverse of the rate: 30 frames a second reads 1/30.
        for (int j = 0; j < m.intervalCount; ++j)
            text += " " + std::to_string(m.intervals[j].numerator) + "/" + std::to_string(m.intervals[j].denominator);
        seen.push_back(text);
    }
    // The range as its smallest size, the common sizes on its steps, its largest,
    // its continuous frame rates as their two ends.
    const std::vector<std::string> want = {"MJPG 1920x1080 k0 1/30 1/15", "MJPG 3264x2448 k0 1/15",
                                           "YUYV 640x480 k1 1/30 1/5",    "YUYV 800x600 k1 1/30 1/5",
                                           "YUYV 1280x720 k1 1/30 1/5",   "H264 1920x1080 k-1 1/30"};
    // Order counts as well as content. 800x600 belongs in the range because (800 - 640) / 16 = 10
    // and (600 - 480) / 8 = 15 are whole steps. The two ends of the continuous rates appear as
    // 1/30 and 1/5.
    EXPECT_EQ(seen, want);
    // A node that does not exist is an error of its own, not an empty list of modes.
    EXPECT_EQ(VDV_EnumModes("/dev/video99", modes, 64, &count), VDV_ERR_NO_DEVICE);
}

// The asked size where the camera offers it, else its nearest MJPEG mode
// (the largest for stills), else YUYV; the size taken comes back.
TEST_F(FakeCameraTest, OpensAtTheAskedSizeOrTheNearestMode) {
    // The JPEG sizes and the YUYV size do not overlap, so the kind of frame that arrives tells
    // which format was taken.
    const std::vector<fake_uvc::Format> mjpegAndYuyv = {{"MJPG", {{1920, 1080, {30}}, {3264, 2448, {15}}}},
                                                        {"YUYV", {{640, 480, {30}}}}};
    // The larger size is also the slower one, 10 frames a second against 30. A still has to take
    // it all the same, while a video asked at 800x600 goes to 640x480.
    const std::vector<fake_uvc::Format> yuyvOnly = {{"YUYV", {{640, 480, {30}}, {1280, 720, {10}}}}};
    const struct {
        const char* name;
        std::vector<fake_uvc::Format> formats;
        int width, height;
        // Picks the opening call below: VDV_OpenDevice with sound for a video, VDV_OpenDeviceEx
        // for a still. That call is all that tells the library which rule to use for a size not
        // offered.
        bool video;
        // For 1600x900 as a video the nearest JPEG size is 1920x1080 and not 3264x2448; for
        // 2592x1944 as a still the largest JPEG size wins.
        int wantW, wantH, wantKind, wantFps;
    } cases[] = {
        {"offered", mjpegAndYuyv, 1920, 1080, false, 1920, 1080, VDV_FRAME_JPEG, 30},
        {"offered only as YUYV", mjpegAndYuyv, 640, 480, false, 640, 480, VDV_FRAME_YUY2, 30},
        {"a still size not offered", mjpegAndYuyv, 2592, 1944, false, 3264, 2448, VDV_FRAME_JPEG, 15},
        {"a video size not offered", mjpegAndYuyv, 1600, 900, true, 1920, 1080, VDV_FRAME_JPEG, 30},
        {"YUYV only, a still", yuyvOnly, 2592, 1944, false, 1280, 720, VDV_FRAME_YUY2, 10},
        {"YUYV only, a video", yuyvOnly, 800, 600, true, 640, 480, VDV_FRAME_YUY2, 30},
    };
    for (const auto& c : cases) {
        // The fake starts over for each case while device_ is kept, so every case after the first
        // also opens a device that was closed before.
        fake_uvc_reset();
        fake_uvc::CameraProfile profile;
        profile.formats = c.formats;
        const fake_uvc::Camera camera = fake_uvc::Plug(profile);
        format_ = VDV_VIDEO_FORMAT{0, c.width, c.height, 0};
        VDV_AUDIO_FORMAT sound{};
        // The asked frame rate is 0 in both calls; the rate of the mode taken is checked in
        // format_ afterwards.
        const int rc = c.video ? VDV_OpenDevice(device_, nullptr, 0, camera.Node().c_str(), &format_, Frames::Video, "",
                                                &sound, Frames::Audio, &frames_)
                               : VDV_OpenDeviceEx(device_, nullptr, 0, camera.Node().c_str(), &format_, Frames::Video,
                                                  0, &frames_);
        ASSERT_EQ(rc, VDV_OK) << c.name << LogText();
        EXPECT_EQ(format_.width, c.wantW) << c.name;
        EXPECT_EQ(format_.height, c.wantH) << c.name;
        EXPECT_EQ(format_.frameRate, c.wantFps) << c.name;
        // Frames of earlier cases are still in the count, so a new one is measured against the
        // value just before the start.
        const int before = frames_.count;
        ASSERT_EQ(VDV_StartPreview(device_), VDV_OK) << c.name;
        ASSERT_TRUE(WaitFor([&] { return frames_.count > before; })) << c.name;
        // Closed before the contents are read, so that they are the last frame of this case's
        // stream.
        VDV_CloseDevice(device_);
        {
            std::lock_guard g(frames_.lock);
            EXPECT_EQ(frames_.kind, c.wantKind) << c.name;
            EXPECT_EQ(frames_.width, c.wantW) << c.name;
            // Only YUYV has a size that follows from the dimensions, two bytes a pixel: 640 x 480
            // x 2 = 614400. The length of a JPEG frame varies with the picture.
            if (c.wantKind == VDV_FRAME_YUY2) {
                EXPECT_EQ(frames_.last.size(), std::size_t(c.wantW) * c.wantH * 2);
            }
        }
        ExpectReleased(camera, c.name);
    }
    // The choice is logged.
    EXPECT_NE(LogText().find("asked 2592x1944 for still: not offered, took MJPG 3264x2448, the largest JPEG mode"),
              std::string::npos)
        << LogText();
}

// Frames without Huffman tables decode whole; written as a file they get the
// standard tables and a JFIF header.
TEST_F(FakeCameraTest, HuffmanLessFramesDecodeWholeAndSaveWithTables) {
    const fake_uvc::Camera camera = fake_uvc::Plug(fake_uvc::CameraProfile{});
    Stream(camera, 1920, 1080);
    // A copy, which stays valid after the device is closed.
    const std::vector<unsigned char> frame = frames_.Last();
    VDV_CloseDevice(device_);
    // Keeps the search below from passing on an empty or cut frame.
    ASSERT_GT(frame.size(), 1000u);
    // FF C4 is the JPEG marker that opens a Huffman table. Inside the compressed data an FF byte
    // is followed by 00 or a restart marker, so the pair cannot turn up there by chance.
    ASSERT_EQ(std::string(frame.begin(), frame.end()).find("\xFF\xC4"), std::string::npos) << "no tables sent";
    void* image = VIM_Create();
    VIM_Startup(image);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0, whole = 0;
    // Asking for the frame's own size means nothing is scaled down, so whole speaks for the full
    // picture.
    ASSERT_EQ(VIM_JPEG_To_DIB_Scaled(image, frame.data(), static_cast<int>(frame.size()), 1920, 1080, &w, &h, &pixels,
                                     &whole),
              VIM_OK);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    EXPECT_TRUE(whole);
    // The pixels were allocated by the library and go back through its own release call, not
    // through free or delete.
    VUT_Free(pixels);
    const std::string file = (yp::testing::MakeTempDir("saved") / "frame.jpg").string();
    ASSERT_EQ(VIM_JPEG_Save(image, frame.data(), static_cast<int>(frame.size()), 0, file.c_str(), 300, &w, &h), VIM_OK);
    VIM_Delete(image);
    const std::string saved = yp::testing::ReadFile(file);
    // In a JFIF file the name stands at offset 6, after the start marker (2 bytes), the APP0
    // marker (2) and the segment length (2).
    EXPECT_EQ(saved.compare(6, 4, "JFIF"), 0);
    // The same pair that was missing in the frame must now be in the file.
    EXPECT_NE(saved.find("\xFF\xC4"), std::string::npos);
    ExpectReleased(camera, "after the stream");
}

// Each refusal keeps its cause, and leaves nothing open, mapped or streaming;
// the faults a driver recovers from (a smaller grant, interrupted and
// spurious calls) stream all the same.
TEST_F(FakeCameraTest, FaultsGiveTheirCauseAndLeaveNothingOpen) {
    // The expected result of each of the two steps. The start column matters only where opening
    // succeeds; in the rows refused at opening it is not looked at. One buffer granted is too few
    // and fails the opening, two are enough to stream.
    const struct {
        const char* fault;
        long value;
        int open, start;
    } cases[] = {
        {fake_uvc::Fault::kDenied, 1, VDV_ERR_ACCESS, VDV_OK},
        {fake_uvc::Fault::kBusy, 1, VDV_ERR_BUSY, VDV_OK},
        {fake_uvc::Fault::kBandwidth, 1, VDV_OK, VDV_ERR_BANDWIDTH},
        {fake_uvc::Fault::kGrant, 1, VDV_ERR_MEMORY, VDV_OK},
        {fake_uvc::Fault::kGrant, 2, VDV_OK, VDV_OK},
        {fake_uvc::Fault::kEintr, 8, VDV_OK, VDV_OK},
        {fake_uvc::Fault::kEagain, 4, VDV_OK, VDV_OK},
    };
    for (const auto& c : cases) {
        fake_uvc_reset();
        const fake_uvc::Camera camera = fake_uvc::Plug(fake_uvc::CameraProfile{});
        // Set after plugging in and before opening, so that the opening already meets the fault.
        camera.Set(c.fault, c.value);
        // Started from zero for each case, so the three frames awaited below belong to this one.
        frames_.count = 0;
        ASSERT_EQ(Open(camera, 1920, 1080), c.open) << c.fault << " " << c.value << "\n" << LogText();
        // After a refused opening nothing is closed here on purpose: the failed call must have
        // given everything back itself, which the counters then show. A refused start, by
        // contrast, is followed by an ordinary close.
        if (c.open == VDV_OK) {
            EXPECT_EQ(VDV_StartPreview(device_), c.start) << c.fault;
            if (c.start == VDV_OK) {
                EXPECT_TRUE(WaitFor([&] { return frames_.count >= 3; })) << c.fault;
            }
            VDV_CloseDevice(device_);
        }
        ExpectReleased(camera, c.fault);
        // Buffers are counted apart from mappings, because unmapping them does not yet free them
        // in the driver.
        EXPECT_EQ(camera.Count("buffers"), 0) << c.fault;
    }
    // The log keeps the numbers behind the plain memory error of the case with one buffer.
    EXPECT_NE(LogText().find("granted 1 of 4 buffers"), std::string::npos) << LogText();
    // This is the system's text for ENOSPC, which the kernel gives when the USB bus has no
    // bandwidth left. The log has to keep it beside the library's own code.
    EXPECT_NE(LogText().find("No space left on device"), std::string::npos) << LogText();
    // Each of these causes needs a text of its own; the general failure text would hide it from
    // the user.
    for (int e : {VDV_ERR_BUSY, VDV_ERR_BANDWIDTH, VDV_ERR_LOST})
        EXPECT_STRNE(VDV_GetErrorStr(e), VDV_GetErrorStr(VDV_ERR_FAILED)) << e;
}

TEST_F(FakeCameraTest, ASecondProgramOnTheCameraIsTold) {
    const fake_uvc::Camera camera = fake_uvc::Plug(fake_uvc::CameraProfile{});
    Stream(camera, 1920, 1080);
    void* second = VDV_Create();
    // The second device gets its own collector, so its callbacks could not feed the count that
    // proves the first stream alive.
    Frames other;
    VDV_VIDEO_FORMAT f{0, 1920, 1080, 0};
    EXPECT_EQ(VDV_OpenDeviceEx(second, nullptr, 0, camera.Node().c_str(), &f, Frames::Video, 0, &other), VDV_ERR_BUSY);
    // Deleted before the frames are counted, so the wait covers both the refused opening and its
    // clean-up: neither may disturb the first stream.
    VDV_Delete(second);
    const int before = frames_.count;
    EXPECT_TRUE(WaitFor([&] { return frames_.count > before + 2; })) << "the first one streams on";
    VDV_CloseDevice(device_);
    // The fake counts for the camera as a whole, so zero covers the handles of both devices.
    ExpectReleased(camera, "both closed");
}

// An unplug: the buffers come back flagged, then the node is gone. The loop
// backs off instead of requeueing thousands of times, sees the loss, closes
// without a hang; the camera plugged in again is found under its new node.
TEST_F(FakeCameraTest, UnplugIsSeenAndTheReplugFoundUnderItsNewNode) {
    const fake_uvc::Camera camera = fake_uvc::Plug(fake_uvc::CameraProfile{});
    camera.Set(fake_uvc::Fault::kUnplugMs, 120);
    Stream(camera, 1920, 1080);
    // The baseline for the requeue check, taken while the stream is running normally.
    const long queued = camera.Count("qbuf");
    camera.Unplug(false);
    ASSERT_TRUE(WaitFor([&] { return VDV_GetDeviceStatus(device_) == VDV_STATUS_LOST; }));
    // A loop that hands every flagged buffer straight back would go far beyond this bound before
    // the node disappears.
    EXPECT_LT(camera.Count("qbuf") - queued, 100) << "requeues while every buffer came back flagged";
    // Plugged in while device_ has not yet been closed, which keeps the old node taken and forces
    // a new one.
    const fake_uvc::Camera again = fake_uvc::Plug(fake_uvc::CameraProfile{});
    EXPECT_NE(again.Node(), camera.Node()) << "the old node is still held open";
    std::vector<VDV_DEVICE_INFO> list = Devices();
    ASSERT_FALSE(list.empty());
    EXPECT_STREQ(list[0].node, again.Node().c_str());
    // The new node and the virtual camera, and no third entry for the lost one.
    EXPECT_EQ(list.size(), 2u) << "the unplugged node is not listed";
    VDV_CloseDevice(device_);
    EXPECT_EQ(camera.Count("open"), 0);
    EXPECT_EQ(camera.Count("mapped"), 0);
    // Cleared so that the wait below counts only frames of the replugged camera.
    frames_.count = 0;
    format_ = VDV_VIDEO_FORMAT{0, 1920, 1080, 0};
    // Named by its ids, a part of the path in the device record, and not by node: the node has
    // changed, the ids have not.
    ASSERT_EQ(VDV_OpenDeviceEx(device_, nullptr, 0, "vid_1209&pid_ca3f", &format_, Frames::Video, 0, &frames_), VDV_OK);
    ASSERT_EQ(VDV_StartPreview(device_), VDV_OK);
    EXPECT_TRUE(WaitFor([&] { return frames_.count >= 2; }));
    VDV_CloseDevice(device_);
    ExpectReleased(again, "the replugged camera");
}

// No usable frame for a while (a stalled stream, broken frames only, short
// YUYV frames) is a status of its own, and back to running with the next
// frame; a frame of that time is no new capture.
TEST_F(FakeCameraTest, NoUsableFrameIsAStatusUntilFramesComeBack) {
    // Each fault is paired with a format in which it can be told. A short YUYV frame shows by its
    // length, as 640x480 must give 614400 bytes; the other two faults are tried on MJPG.
    const struct {
        const char* fault;
        const char* fourcc;
        int width, height;
    } cases[] = {{fake_uvc::Fault::kStall, "MJPG", 1920, 1080},
                 {fake_uvc::Fault::kErrorFrames, "MJPG", 1920, 1080},
                 {fake_uvc::Fault::kShortFrames, "YUYV", 640, 480}};
    std::atomic<int> lastStatus{-1};
    std::atomic<int> noPicturePosts{0};
    // Receives the status messages of every case. The handler holds references to the two atomics
    // above, so the window has to be unregistered before they go out of scope.
    HWND window = RegisterWindowHandle([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        // The number handed to VDV_OpenDeviceEx below; the two must stay equal. The status arrives
        // in the first message parameter.
        if (msg == 1406) {
            lastStatus = static_cast<int>(w);
            // Counted as well as stored, to tell one notice for the whole outage from one notice
            // for each bad frame.
            if (w == VDV_STATUS_NO_PICTURE) noPicturePosts++;
        }
        return 0;
    });
    // Posted messages reach the handler only when they are dispatched, so every wait on lastStatus
    // has to call this in its condition; otherwise it would run out with the old value.
    auto pump = [&] {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    };
    for (const auto& c : cases) {
        fake_uvc_reset();
        fake_uvc::CameraProfile profile;
        profile.formats = {{c.fourcc, {{c.width, c.height, {30}}}}};
        const fake_uvc::Camera camera = fake_uvc::Plug(profile);
        format_ = VDV_VIDEO_FORMAT{0, c.width, c.height, 0};
        frames_.count = 0;
        noPicturePosts = 0;
        ASSERT_EQ(VDV_OpenDeviceEx(device_, window, 1406, camera.Node().c_str(), &format_, Frames::Video, 0, &frames_),
                  VDV_OK);
        ASSERT_EQ(VDV_StartPreview(device_), VDV_OK);
        ASSERT_TRUE(WaitFor([&] { return frames_.count >= 2; })) << c.fault;
        // The same running stream is judged twice: an age of 0 passes and an age of 2000 is
        // refused, so the age handed in counts as well as the state of the stream.
        EXPECT_EQ(VDV_CheckFrameAge(device_, 0), VDV_OK);
        EXPECT_EQ(VDV_CheckFrameAge(device_, 2000), VDV_ERR_NO_PICTURE) << "old, however the stream goes";
        camera.Set(c.fault, 1);
        // lastStatus is not cleared between cases. It need not be: each case ends by waiting for
        // the running status, so this wait cannot be met by the case before.
        ASSERT_TRUE(WaitFor([&] {
            pump();
            return lastStatus == VDV_STATUS_NO_PICTURE;
        })) << c.fault;
        EXPECT_EQ(VDV_GetDeviceStatus(device_), VDV_STATUS_NO_PICTURE);
        // Read during the outage, so that the growth checked later comes from frames after the
        // recovery.
        const int stopped = frames_.count;
        camera.Set(c.fault, 0);
        ASSERT_TRUE(WaitFor([&] {
            pump();
            return lastStatus == VDV_STATUS_RUNNING;
        })) << c.fault;
        EXPECT_TRUE(WaitFor([&] { return frames_.count > stopped; })) << c.fault;
        // Exactly one notice, however many bad frames or silent intervals the outage had.
        EXPECT_EQ(noPicturePosts, 1) << c.fault;
        VDV_CloseDevice(device_);
        ExpectReleased(camera, c.fault);
    }
    // Only after the last close, when no device has this window to notify any more.
    UnregisterWindowHandle(window);
    EXPECT_NE(LogText().find("no usable picture from the camera for"), std::string::npos);
}

// Device instructions reach the maker's unit only; a bridge chip's unit,
// first in the descriptors, gets nothing, and a camera without the maker's
// unit gets no vendor bytes at all.
TEST_F(FakeCameraTest, InstructionsGoToTheMakersUnitOnly) {
    for (bool vendorUnit : {true, false}) {
        fake_uvc_reset();
        fake_uvc::CameraProfile profile;
        profile.vendorUnit = vendorUnit;
        profile.firmware = "FXQ-3.2";
        const fake_uvc::Camera camera = fake_uvc::Plug(profile);
        ASSERT_EQ(Open(camera, 1920, 1080), VDV_OK);
        // The first two bytes carry the request, 0x7A and then a code for the instruction; the
        // answer is written from byte 2 on.
        unsigned char buffer[64] = {0x7A, 0x10};
        const int rc = VDV_RecvInstruct(device_, 29, buffer, 64);
        unsigned char focus[6] = {0x7A, 0x21, 0, 0, 0, 0xA7};
        const int focusRc = VDV_RecvInstruct(device_, 18, focus, 6);
        VDV_CloseDevice(device_);
        const std::string bridge = std::to_string(fake_uvc::kBridgeUnit);
        // The counters are kept per unit id, so traffic to the bridge unit shows even if the
        // maker's unit was reached as well.
        EXPECT_EQ(camera.Count("xu_set:" + bridge), 0) << vendorUnit;
        EXPECT_EQ(camera.Count("xu_get:" + bridge), 0) << vendorUnit;
        if (vendorUnit) {
            ASSERT_EQ(rc, VDV_OK);
            EXPECT_STREQ(reinterpret_cast<char*>(buffer + 2), "FXQ-3.2");
            EXPECT_EQ(focusRc, VDV_OK);
            EXPECT_EQ(focus[4], 1) << "focus settled";
            // One write for each of the two instructions. This has to be checked before the query
            // by path below, which talks to the unit again.
            EXPECT_EQ(camera.Count("xu_set:" + std::to_string(fake_uvc::kVendorUnit)), 2);
        } else {
            EXPECT_EQ(rc, VDV_ERR_UNSUPPORTED);
            EXPECT_EQ(focusRc, VDV_ERR_UNSUPPORTED);
        }
        // By path, the stream untouched, the same unit.
        unsigned char fw[64] = {0x7A, 0x10};
        // Repeats the firmware question without an opened device, which must find the same unit by
        // its GUID and refuse in the same way when the unit is absent.
        EXPECT_EQ(VDV_QueryExtensionUnit(camera.Node().c_str(), VDV_VENDOR_UNIT_GUID, 29, VDV_XU_GET_CUR, fw, 64),
                  vendorUnit ? VDV_OK : VDV_ERR_UNSUPPORTED);
        EXPECT_EQ(camera.Count("xu_set:" + bridge) + camera.Count("xu_get:" + bridge), 0);
        ExpectReleased(camera, vendorUnit ? "with the maker's unit" : "without it");
    }
}

TEST_F(FakeCameraTest, ScanKeyAndItsRefusal) {
    const fake_uvc::Camera camera = fake_uvc::Plug(fake_uvc::CameraProfile{});
    Stream(camera, 1920, 1080);
    ASSERT_EQ(VDV_StartDetectHardwareScan(device_, 2, Frames::Scan, &frames_), VDV_OK);
    camera.PressButton();
    // One press must give one call, so the count is compared for equality.
    EXPECT_TRUE(WaitFor([&] { return frames_.scans == 1; }));
    VDV_CloseDevice(device_);
    ExpectReleased(camera, "with the key");

    // The key's node refused (root:input 0660): the cause comes back, the camera streams on.
    camera.Set(fake_uvc::Fault::kButtonDenied, 1);
    Stream(camera, 1920, 1080);
    // A refusal here must not touch the picture stream, which is already running.
    EXPECT_EQ(VDV_StartDetectHardwareScan(device_, 2, Frames::Scan, &frames_), VDV_ERR_ACCESS);
    // count still includes the frames of the first stream, so progress is measured from this
    // point.
    const int before = frames_.count;
    EXPECT_TRUE(WaitFor([&] { return frames_.count > before + 2; }));
    VDV_CloseDevice(device_);
    ExpectReleased(camera, "without the key");
}

// A lens with an absolute focus but no automatic one takes the value.
TEST_F(FakeCameraTest, ManualFocusWithoutAnAutoFocusControl) {
    // The lens with an automatic focus control is run through the same steps, to show that the
    // value arrives in both cases.
    for (bool focusAuto : {true, false}) {
        fake_uvc_reset();
        fake_uvc::CameraProfile profile;
        profile.focusAuto = focusAuto;
        const fake_uvc::Camera camera = fake_uvc::Plug(profile);
        ASSERT_EQ(Open(camera, 1920, 1080), VDV_OK);
        EXPECT_EQ(VDV_SetManualFocus(device_, 120), VDV_OK) << focusAuto;
        // Read back from the fake by control id, so it is the value the driver received, unscaled.
        EXPECT_EQ(camera.Count("ctrl:" + std::to_string(V4L2_CID_FOCUS_ABSOLUTE)), 120) << focusAuto;
        VDV_CloseDevice(device_);
    }
}

// The microphone the device record names, else the camera's own (the sound
// card on its USB device), else the default capture device, else none: ALSA
// file plugins stand in for the cards.
TEST_F(FakeCameraTest, SoundFromTheNamedOrTheCamerasMicrophoneElseTheDefaultElseNone) {
    using yp::testing::AlsaFilePcm;
    const std::filesystem::path dir = yp::testing::MakeTempDir("alsa");
    // Each source plays a tone of its own, so the pitch of the recording tells which one was
    // opened.
    const std::string camTone = yp::testing::WriteTone(dir / "camera.raw", 440);
    const std::string defaultTone = yp::testing::WriteTone(dir / "default.raw", 1000);
    // Camera card and default device both exist here, so the first two cases test the choice
    // between them and not mere availability. The exclamation mark makes ALSA replace its built-in
    // default definition.
    const std::string both = yp::testing::AlsaFileCards(camTone) + AlsaFilePcm("!default", defaultTone);
    const struct {
        const char* name;
        std::string microphone;  // of the camera
        std::string audioName;   // the device record's
        std::string asoundrc;
        // The pitch expected in the recording; 0 means that no sound may arrive.
        double hz;
    } cases[] = {
        {"the camera's own", "FakeMic", "", both, 440},
        {"the record's", "FakeMic", "default", both, 1000},
        {"the default", "", "", AlsaFilePcm("!default", defaultTone), 1000},
        {"none", "", "", "", 0},
    };
    for (const auto& c : cases) {
        fake_uvc_reset();
        // In place before the opening, which is when the sound devices are looked for.
        yp::testing::UseAsoundrc(c.asoundrc);
        fake_uvc::CameraProfile profile;
        profile.microphone = c.microphone;
        const fake_uvc::Camera camera = fake_uvc::Plug(profile);
        {
            // The sound buffer is shared with the audio callback, so it is emptied under the lock.
            // Left over, the tone of the previous case would be measured again.
            std::lock_guard g(frames_.lock);
            frames_.sound.clear();
        }
        frames_.audioBytes = 0;
        format_ = VDV_VIDEO_FORMAT{0, 1920, 1080, 0};
        VDV_AUDIO_FORMAT sound{};
        ASSERT_EQ(VDV_OpenDevice(device_, nullptr, 0, camera.Node().c_str(), &format_, Frames::Video,
                                 c.audioName.c_str(), &sound, Frames::Audio, &frames_),
                  VDV_OK)
            << c.name;
        ASSERT_EQ(VDV_StartPreview(device_), VDV_OK);
        if (c.hz > 0) {
            EXPECT_EQ(sound.samplesPerSec, 48000) << c.name;
            EXPECT_EQ(sound.channels, 1) << c.name;
            // 48000 bytes are 24000 samples of 16 bits, half a second of mono sound at 48 kHz.
            ASSERT_TRUE(WaitFor([&] { return frames_.audioBytes >= 48000; })) << c.name << LogText();
        } else {
            // Having no microphone does not fail the opening: the sound format comes back with
            // zero channels and the pictures stream as usual.
            EXPECT_EQ(sound.channels, 0);
            EXPECT_TRUE(WaitFor([&] { return frames_.count >= 3; }));
        }
        VDV_CloseDevice(device_);
        std::vector<short> got;
        {
            std::lock_guard g(frames_.lock);
            got = frames_.sound;
        }
        if (c.hz > 0) {
            // Cut to the 24000 samples waited for, so every case measures the same length.
            got.resize(24000);
            // Five percent is 22 Hz around 440 and 50 Hz around 1000, far too little to mistake
            // one tone for the other.
            EXPECT_NEAR(yp::testing::ToneHz(got), c.hz, c.hz * 0.05) << c.name;
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
    // Takes the tone files out of the ALSA configuration again, so that later tests in this
    // process do not find them.
    yp::testing::UseAsoundrc("");
    const std::string log = LogText();
    // The pitch cannot tell why a source was chosen, as two cases both end on the default device.
    // The words in brackets can.
    EXPECT_NE(log.find("microphone: plughw:CARD=FakeMic,DEV=0 (the camera's own)"), std::string::npos) << log;
    EXPECT_NE(log.find("microphone: default (the device's microphone)"), std::string::npos) << log;
    EXPECT_NE(log.find("microphone: default (the default capture device)"), std::string::npos) << log;
    EXPECT_NE(log.find("the recording has no sound"), std::string::npos) << log;
}

}  // namespace
