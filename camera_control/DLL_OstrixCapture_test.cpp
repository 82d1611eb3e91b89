// Grabs through the command worker on the virtual camera: the files each
// processing type writes, the results in grab order, the server's pipe and
// the in-process fallback, and the image list's PDF.
#include "camera_control/DLL_Ostrix.h"
#include "core/TextConvert.h"
#include "image_server/ImageProcessClient.h"
#include "image_server/ImageProcessServer.h"
#include "platform/book_scene/BookScene.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/win/WinMessages.h"
#include "testing/DamagedPictures.h"
#include "testing/FileSizeLimit.h"
#include "testing/TestChild.h"
#include "testing/TestHome.h"
#include "testing/TestMount.h"

#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVUT.h"
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr UINT kImageMessage = 1500, kFileSavedMessage = 1501, kPdfMessage = 1502, kHttpMessage = 1503,
               kTriggerMessage = 1504, kBarcodeMessage = 1505;

struct Result {
    int error;
    int mode;
    std::string file;
};

// The host window: keeps the records of the messages it is sent.
class CaptureHost {
public:
    explicit CaptureHost(CDLL_Ostrix& cam) : cam_(cam) {
        window_ = RegisterWindowHandle([this](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            std::lock_guard g(lock_);
            if (m == kImageMessage) {
                std::vector<Result> batch;
                auto* r = reinterpret_cast<CamImageResult*>(w);
                for (LPARAM i = 0; i < l; ++i) batch.push_back({r[i].error, r[i].mode, Utf16ToUtf8Text(r[i].fileName)});
                results_.push_back(batch);
                cam_.FreeEventBuffer(r);
            } else if (m == kFileSavedMessage) {
                saved_.push_back(reinterpret_cast<char*>(l) ? reinterpret_cast<char*>(l) : "");
                cam_.FreeEventBuffer(reinterpret_cast<void*>(l));
            } else if (m == kPdfMessage) {
                auto* r = reinterpret_cast<CamPdfResult*>(w);
                pdf_ = {r->error, r->pageCount, r->file ? r->file : ""};
                cam_.FreeEventBuffer(r->file);
                cam_.FreeEventBuffer(r);
            } else if (m == kTriggerMessage) {
                ++triggers_;
            } else if (m == kBarcodeMessage) {
                auto* codes = reinterpret_cast<CamBarcode*>(l);
                for (WPARAM i = 0; i < w; ++i)
                    barcodes_.push_back({codes[i].symbolType, std::string(reinterpret_cast<char*>(codes[i].data),
                                                                          static_cast<std::size_t>(codes[i].length))});
                cam_.FreeEventBuffer(codes);
            } else if (m == kHttpMessage) {
                http_ = static_cast<int>(w);
                cam_.FreeEventBuffer(reinterpret_cast<void*>(l));
            }
            return 0;
        });
    }
    ~CaptureHost() { UnregisterWindowHandle(window_); }
    HWND Window() const { return window_; }
    template <class F>
    bool WaitFor(F f, std::chrono::milliseconds limit = 10000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            {
                std::lock_guard g(lock_);
                if (f()) return true;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(2ms);
        }
    }

    std::mutex lock_;
    std::vector<std::vector<Result>> results_;
    std::vector<std::string> saved_;
    Result pdf_{-1, -1, ""};
    int http_ = -1;
    int triggers_ = 0;
    std::vector<std::pair<int, std::string>> barcodes_;

private:
    CDLL_Ostrix& cam_;
    HWND window_;
};

// JFIF density of a JPEG file (units 1: dots per inch).
std::pair<int, int> JpegDensity(const fs::path& file) {
    const std::string b = yp::testing::ReadFile(file);
    if (b.size() < 18 || b.compare(6, 4, "JFIF") != 0) return {-1, -1};
    auto u16 = [&](std::size_t at) {
        return (static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]);
    };
    return {u16(14), u16(16)};
}

bool NoPartFiles(const fs::path& dir) {
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().string().find(".part") != std::string::npos) return false;
    return true;
}

// An EAN-13 symbol of 13 digits (check digit included), 3 pixels a module.
cv::Mat DrawEan13(const std::string& digits) {
    static const char* const L[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                    "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char* const G[] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                    "0111001", "0000101", "0010001", "0001001", "0010111"};
    static const char* const R[] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                    "1001110", "1010000", "1000100", "1001000", "1110100"};
    static const char* const parity[] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                         "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    std::string bits = "101";
    const char* p = parity[digits[0] - '0'];
    for (int i = 1; i <= 6; ++i) bits += (p[i - 1] == 'L' ? L : G)[digits[i] - '0'];
    bits += "01010";
    for (int i = 7; i <= 12; ++i) bits += R[digits[i] - '0'];
    bits += "101";
    cv::Mat page(480, 640, CV_8UC3, cv::Scalar(255, 255, 255));
    const int module = 3, left = (640 - static_cast<int>(bits.size()) * module) / 2;
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            cv::rectangle(page, cv::Rect(left + static_cast<int>(i) * module, 140, module, 200), cv::Scalar(0, 0, 0),
                          cv::FILLED);
    return page;
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        VCAM_Reset();
        root_ = yp::testing::MakeTempDir("grab");
        for (const char* d : {"raw", "work", "out"}) fs::create_directories(root_ / d);
        log_ = (root_ / "ostrix.log").string();
        cam_.SetNotifyWindow(host_.Window(), 0, 0, 320, 240);
        cam_.SetDeviceName(kVirtualCameraPid, "");
        cam_.SetImageMessage(kImageMessage);
        cam_.SetFileSavedMessage(kFileSavedMessage);
        cam_.SetPdfMessage(kPdfMessage);
        cam_.SetHttpMessage(kHttpMessage);
        cam_.SetCaptureTriggerMessage(kTriggerMessage);
        cam_.SetOriginalFolder((root_ / "raw").c_str());
        cam_.SetWorkFolder((root_ / "work").c_str());
        ASSERT_EQ(cam_.YELK_Initialize(log_.c_str()), 0);
    }
    void TearDown() override {
        cam_.YELK_Deinitialize();
        VCAM_Reset();
    }
    void Open() {
        ASSERT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 0);
        CamPicture p{};
        ASSERT_TRUE(host_.WaitFor([&] {
            if (cam_.CopyLatestPicture(&p) != 0) return false;
            cam_.FreeEventBuffer(p.pixels);
            return true;
        }));
    }
    std::string Out(const std::string& name) { return (root_ / "out" / name).string(); }
    int Grab(const std::string& name, int color = 1, const std::string& second = "", unsigned* count = nullptr) {
        return cam_.YELK_GrabImage(0, name.c_str(), 300, color, 0, 0, 80, 1, second.c_str(), count);
    }
    std::vector<std::vector<Result>> WaitResults(std::size_t n) {
        EXPECT_TRUE(host_.WaitFor([&] { return host_.results_.size() >= n; }, 20000ms)) << host_.results_.size();
        std::lock_guard g(host_.lock_);
        return host_.results_;
    }
    std::string LogText() { return yp::testing::ReadFile(log_); }
    // Stops the camera's own frames and hands the object a picture of the
    // test's making, as the frame thread would.
    void Pause() {
        VCAM_SetPaused(true);
        // A frame made just before the pause may still be on its way: wait
        // until none has come for 200 ms and none is queued.
        std::int64_t seen = VCAM_FramesDelivered();
        auto since = std::chrono::steady_clock::now();
        ASSERT_TRUE(host_.WaitFor([&] {
            const std::int64_t now = VCAM_FramesDelivered();
            if (now != seen || cam_.HasPendingFrames()) {
                seen = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since >= 200ms;
        }));
        std::this_thread::sleep_for(50ms);
    }
    void Feed(const cv::Mat& bgr) {
        auto* frame = static_cast<CamFrameData*>(VUT_Alloc(sizeof(CamFrameData)));
        auto* picture = static_cast<CamPicture*>(VUT_Alloc(sizeof(CamPicture)));
        std::memset(frame, 0, sizeof *frame);
        std::memset(picture, 0, sizeof *picture);
        const int stride = VIM_Stride(bgr.cols);
        picture->width = bgr.cols;
        picture->height = bgr.rows;
        picture->size = stride * bgr.rows;
        picture->pixels = static_cast<unsigned char*>(VUT_Alloc(static_cast<std::size_t>(picture->size)));
        cv::Mat view(bgr.rows, bgr.cols, CV_8UC3, picture->pixels, static_cast<std::size_t>(stride));
        bgr.copyTo(view);
        frame->length = 4;
        frame->data = static_cast<unsigned char*>(VUT_Alloc(4));
        std::memset(frame->data, 0, 4);
        cam_.OnVideoStream(frame, picture);
    }

    CDLL_Ostrix cam_;
    CaptureHost host_{cam_};
    fs::path root_;
    std::string log_;
};

TEST(CaptureRules, FileTypesByTheNamesLastComponent) {
    const struct {
        const char* name;
        int quality, compress, error, code;
    } cases[] = {
        {"/a/p.JPG", 80, 0, 0, 2},
        {"/a/p.jpeg", 80, 0, 0, 2},
        {"/a/p.bmp", 500, 0, 0, 0},
        {"/a/p.png", 80, 0, 0, 13},
        {"/a/p.tif", 80, 4, 0, 18},
        {"/a/p.tiff", 80, 2, 13, 18},
        {"/a/p.tif", 120, 7, 6, 18},
        {"/a/p.jpg", 101, 0, 6, 2},
        {"/a/p.pdf", 50, 0, 0, 30},
        {"/a/p", 80, 0, 11, -1},
        {"/a.jpg/p", 80, 0, 11, -1},
        {"/a/p.gif", 80, 0, 11, -1},
        {"/a/p.abcdefghijklmnopqrstuvwxyz", 80, 0, 11, -1},
    };
    for (const auto& c : cases) {
        int code = 99;
        EXPECT_EQ(ostrix::FileTypeOf(c.name, c.quality, c.compress, &code), c.error) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
    EXPECT_EQ(ostrix::ObjectFileName("/x/p.jpg", 2), "/x/p_2.jpg");
    EXPECT_EQ(ostrix::ObjectFileName("/x.d/p", 1), "/x.d/p_1.jpg");
    EXPECT_EQ(ostrix::JoinFolder("/raw", "p.jpg"), "/raw/p.jpg");
    EXPECT_EQ(ostrix::JoinFolder("/raw/", "p.jpg"), "/raw/p.jpg");
}

TEST(CaptureRules, ColourAndFingerFields) {
    const int table[][4] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 3, 1}, {4, 4, 0, 0},
                            {5, 5, 3, 0}, {8, 7, 0, 0}, {9, 3, 3, 2}, {6, 0, 0, 0}};
    for (const auto& row : table) {
        ImageProcessParam p{};
        p.nTypeColor = 55;
        ostrix::ApplyColourTable(p, row[0]);
        EXPECT_EQ(p.nTypeColor, row[1]) << row[0];
        EXPECT_EQ(p.nParam08, row[2]) << row[0];
        EXPECT_EQ(p.nParam12, row[3]) << row[0];
    }
    const int finger[][3] = {{0, 0, 0}, {1, 2, 1}, {5, 3, 0}};
    for (const auto& row : finger) {
        ImageProcessParam p{};
        ostrix::ApplyFingerRemoval(p, static_cast<std::uint8_t>(row[0]));
        EXPECT_EQ(p.nTypeFingerRemove, row[1]);
        EXPECT_EQ(p.nTypeFingerGlove, row[2]);
    }
}

TEST(CaptureRules, ObjectCornersTurnWithTheView) {
    // A box in the top-left quarter, corners clockwise from its top-left.
    float c[8] = {0.1f, 0.1f, 0.3f, 0.1f, 0.3f, 0.2f, 0.1f, 0.2f};
    ostrix::RotateObjectCorners(c, 90);
    // Turned clockwise it lies top-right; corner 0 is again its top-left.
    EXPECT_NEAR(c[0], 0.8f, 1e-5);
    EXPECT_NEAR(c[1], 0.1f, 1e-5);
    EXPECT_NEAR(c[4], 0.9f, 1e-5);
    EXPECT_NEAR(c[5], 0.3f, 1e-5);
}

TEST_F(CaptureTest, ArgumentChecksComeBeforeAnyWork) {
    EXPECT_EQ(Grab(Out("p.jpg")), 19);  // not open
    Open();
    EXPECT_EQ(cam_.YELK_GrabImage(2, Out("p.jpg").c_str(), 300, 1, 0, 0, 80, 0, "", nullptr), 8);
    EXPECT_EQ(Grab(""), 4);
    EXPECT_EQ(Grab(Out("p.jpg"), 7), 9);
    EXPECT_EQ(Grab(Out("p")), 11);
    EXPECT_EQ(cam_.YELK_GrabImage(0, Out("p.tiff").c_str(), 300, 1, 0, 0, 80, 2, "", nullptr), 13);
    // A name that would not fit the result's field is refused, not cut.
    EXPECT_EQ(Grab(Out(std::string(300, 'n') + ".jpg")), 4);
    EXPECT_EQ(cam_.YELK_GrabBase64(0, 300, 2, 0, 0, 80), 9);
    EXPECT_TRUE(host_.WaitFor([] { return true; }));
    EXPECT_TRUE(host_.results_.empty());
}

// The frame message leaves before the render thread keeps the frame: a
// capture made at once after opening waits for the first one.
TEST_F(CaptureTest, CaptureRightAfterOpeningWaitsForTheFirstFrame) {
    ASSERT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 0);
    ASSERT_EQ(cam_.YELK_SetProcessType(0), 0);
    ASSERT_EQ(Grab(Out("first.jpg"), 1), 0);
    const auto results = WaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].size(), 1u);
    EXPECT_EQ(results[0][0].error, 0);
    EXPECT_TRUE(fs::exists(Out("first.jpg")));
}

// A camera that stopped sending pictures: its last frame is no new capture.
// Both kinds of grab fail with their own error and write nothing; the next
// frame makes the camera usable again.
TEST_F(CaptureTest, StalePicturesAreNoNewCapture) {
    Open();
    VCAM_SetPaused(true);
    ASSERT_TRUE(host_.WaitFor([&] { return cam_.GetDeviceStatus() == VDV_STATUS_NO_PICTURE; }));
    EXPECT_EQ(Grab(Out("stale.jpg")), CDLL_OstrixImp::VX_ERR_NO_PICTURE);
    EXPECT_EQ(cam_.YELK_GrabBase64(0, 300, 1, 0, 0, 80), CDLL_OstrixImp::VX_ERR_NO_PICTURE);
    EXPECT_FALSE(fs::exists(Out("stale.jpg")));
    EXPECT_FALSE(fs::exists(root_ / "raw" / "stale.jpg"));
    EXPECT_NE(LogText().find("no recent picture from the camera"), std::string::npos);
    VCAM_SetPaused(false);
    ASSERT_TRUE(host_.WaitFor([&] { return cam_.GetDeviceStatus() == VDV_STATUS_RUNNING; }));
    ASSERT_EQ(Grab(Out("fresh.jpg")), 0);
    const auto results = WaitResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0][0].error, 0);
}

TEST_F(CaptureTest, ColourOnlyGrabsWriteRawAndOutputAndReportInGrabOrder) {
    Open();
    ASSERT_EQ(cam_.YELK_SetProcessType(0), 0);
    for (const char* n : {"a.jpg", "b.JPG", "c.png"}) ASSERT_EQ(Grab(Out(n), 4), 0) << n;
    const auto results = WaitResults(3);
    ASSERT_EQ(results.size(), 3u);
    const char* names[] = {"a.jpg", "b.JPG", "c.png"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(results[i].size(), 1u);
        EXPECT_EQ(results[i][0].error, 0);
        EXPECT_EQ(results[i][0].file, Out(names[i]));
        EXPECT_TRUE(fs::exists(Out(names[i]))) << names[i];
        EXPECT_TRUE(fs::exists(root_ / "raw" / names[i]));
        EXPECT_TRUE(fs::exists(root_ / "work" / names[i]));
    }
    // The raw capture: full size, JPEG with the grab's resolution.
    EXPECT_EQ(JpegDensity(root_ / "raw" / "a.jpg"), std::make_pair(300, 300));
    const cv::Mat raw = cv::imread((root_ / "raw" / "a.jpg").string());
    EXPECT_EQ(raw.cols, 1600);
    EXPECT_EQ(raw.rows, 1200);
    const cv::Mat grey = cv::imread(Out("a.jpg"), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(grey.channels(), 1);
    std::lock_guard g(host_.lock_);
    ASSERT_EQ(host_.saved_.size(), 3u);
    EXPECT_EQ(host_.saved_[0], (root_ / "raw" / "a.jpg").string());
    EXPECT_TRUE(NoPartFiles(root_));
}

TEST_F(CaptureTest, RotatedViewTurnsTheRawCapture) {
    Open();
    ASSERT_EQ(cam_.YELK_SetProcessType(2), 0);
    ASSERT_EQ(cam_.YELK_SetAngle(90), 0);
    ASSERT_EQ(Grab(Out("r.jpg")), 0);
    const auto results = WaitResults(1);
    EXPECT_EQ(results[0][0].error, 0);
    const cv::Mat raw = cv::imread((root_ / "raw" / "r.jpg").string());
    EXPECT_EQ(raw.cols, 1200);
    EXPECT_EQ(raw.rows, 1600);
    EXPECT_FALSE(fs::exists(Out("r.jpg")));  // type 2 writes no output
}

// A camera frame as UVC cameras send it: no JFIF segment, no Huffman tables.
std::vector<unsigned char> CameraFrame(const cv::Mat& picture) {
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
    std::vector<unsigned char> frame(jpeg.begin(), jpeg.begin() + 2);
    std::size_t p = 2;
    while (p + 4 <= jpeg.size() && jpeg[p + 1] != 0xDA) {
        const std::size_t len = static_cast<std::size_t>((jpeg[p + 2] << 8) | jpeg[p + 3]);
        if (jpeg[p + 1] != 0xC4 && jpeg[p + 1] != 0xE0) frame.insert(frame.end(), &jpeg[p], &jpeg[p] + 2 + len);
        p += 2 + len;
    }
    frame.insert(frame.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(p), jpeg.end());
    return frame;
}

// The entropy-coded data of a JPEG: from its first scan on.
std::string ScanData(const std::string& jpeg) {
    for (std::size_t p = 2; p + 4 <= jpeg.size();) {
        const std::size_t len =
            (static_cast<unsigned char>(jpeg[p + 2]) << 8) | static_cast<unsigned char>(jpeg[p + 3]);
        if (static_cast<unsigned char>(jpeg[p + 1]) == 0xDA) return jpeg.substr(p);
        p += 2 + len;
    }
    return {};
}

// A whole MJPEG frame becomes the raw capture as it came: the same scan, the
// standard tables and the grab's density added, turned without loss where its
// size allows. A frame cut short, or one whose size allows no lossless turn,
// is decoded and written anew.
TEST_F(CaptureTest, WholeFramesAreSavedAsTheyCame) {
    VCAM_SetFrameRate(30);  // every frame kept
    Open();
    Pause();
    ASSERT_EQ(cam_.YELK_SetProcessType(2), 0);
    cv::Mat picture(1200, 1600, CV_8UC3);
    cv::randu(picture, 0, 255);
    cv::GaussianBlur(picture, picture, cv::Size(15, 15), 5);
    const std::vector<unsigned char> frame = CameraFrame(picture);
    const std::string frameBytes(frame.begin(), frame.end());
    auto feed = [&](const std::vector<unsigned char>& f, int w, int h) {
        CDLL_Ostrix::VideoCallback(VDV_FRAME_JPEG, w, h, 0, 0, f.data(), static_cast<int>(f.size()), &cam_);
        ASSERT_TRUE(host_.WaitFor([&] { return !cam_.HasPendingFrames(); }));
        std::this_thread::sleep_for(50ms);  // the frame thread keeps it as the latest
    };
    auto grab = [&](const std::string& name) {
        const std::size_t n = host_.results_.size();
        ASSERT_EQ(Grab(Out(name)), 0);
        WaitResults(n + 1);
    };

    feed(frame, 1600, 1200);
    grab("as_received.jpg");
    const std::string raw = yp::testing::ReadFile(root_ / "raw" / "as_received.jpg");
    EXPECT_EQ(raw.compare(6, 4, "JFIF"), 0);
    EXPECT_EQ(JpegDensity(root_ / "raw" / "as_received.jpg"), std::make_pair(300, 300));
    EXPECT_NE(raw.find("\xFF\xC4"), std::string::npos) << "Huffman tables added";
    EXPECT_EQ(ScanData(raw), ScanData(frameBytes)) << "the frame's scan, not a new encoding";
    const cv::Mat saved = cv::imread((root_ / "raw" / "as_received.jpg").string());
    ASSERT_EQ(saved.size(), picture.size());

    ASSERT_EQ(cam_.YELK_SetAngle(90), 0);
    feed(frame, 1600, 1200);  // a capture takes a recent frame only
    grab("turned.jpg");
    const cv::Mat turned = cv::imread((root_ / "raw" / "turned.jpg").string());
    ASSERT_EQ(turned.cols, 1200);
    ASSERT_EQ(turned.rows, 1600);
    cv::Mat expected;
    cv::rotate(saved, expected, cv::ROTATE_90_CLOCKWISE);
    EXPECT_LT(cv::norm(turned, expected, cv::NORM_L1) / expected.total(), 3.0) << "turned without a new encoding";

    // 1000 x 750 has no whole number of 16-pixel MCU rows: turned from the pixels.
    cv::Mat odd;
    cv::resize(picture, odd, cv::Size(1000, 750));
    feed(CameraFrame(odd), 1000, 750);
    grab("odd.jpg");
    const cv::Mat oddRaw = cv::imread((root_ / "raw" / "odd.jpg").string());
    EXPECT_EQ(oddRaw.cols, 750);
    EXPECT_EQ(oddRaw.rows, 1000);

    ASSERT_EQ(cam_.YELK_SetAngle(0), 0);
    std::vector<unsigned char> cut(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() * 3 / 4));
    feed(cut, 1600, 1200);
    grab("cut.jpg");
    const std::string cutRaw = yp::testing::ReadFile(root_ / "raw" / "cut.jpg");
    EXPECT_NE(ScanData(cutRaw), ScanData(frameBytes));
    EXPECT_EQ(cv::imread((root_ / "raw" / "cut.jpg").string()).cols, 1600);
    EXPECT_EQ(JpegDensity(root_ / "raw" / "cut.jpg"), std::make_pair(300, 300));
    EXPECT_TRUE(NoPartFiles(root_));
}

// Each processing type with no server running: the output is made in process
// after the pipe fails, and the failure is logged.
TEST_F(CaptureTest, EveryTypeWithoutTheServerFallsBackInProcess) {
    ASSERT_FALSE(IsImageProcessServerRunning(1));
    Open();
    ASSERT_EQ(cam_.YELK_SetProcessType(1), 0);
    ASSERT_EQ(Grab(Out("page.jpg")), 0);
    ASSERT_EQ(cam_.YELK_SetProcessType(4), 0);
    ASSERT_EQ(Grab(Out("book.jpg")), 0);
    cam_.SetSplitPages(2);
    ASSERT_EQ(Grab(Out("left.jpg"), 1, Out("right.jpg")), 0);
    cam_.SetSplitPages(0);
    ASSERT_EQ(cam_.YELK_SetProcessType(3), 0);  // no rectangle drawn: as type 0
    ASSERT_EQ(Grab(Out("area.jpg")), 0);
    const auto results = WaitResults(4);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0][0].file, Out("page.jpg"));
    EXPECT_EQ(results[1][0].file, Out("book.jpg"));
    ASSERT_EQ(results[2].size(), 2u);
    EXPECT_EQ(results[2][0].file, Out("left.jpg"));
    EXPECT_EQ(results[2][1].file, Out("right.jpg"));
    EXPECT_EQ(results[3][0].file, Out("area.jpg"));
    for (const auto& batch : results)
        for (const auto& r : batch) {
            EXPECT_EQ(r.error, 0) << r.file;
            EXPECT_TRUE(fs::exists(r.file)) << r.file;
        }
    EXPECT_TRUE(fs::exists(root_ / "raw" / "right.jpg"));
    const std::string log = LogText();
    EXPECT_NE(log.find("***Pipe Communication Failed, Redo By Pagora.Dll!---FileName:" +
                       (root_ / "raw" / "page.jpg").string()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("nTypeFingerRemove = 0"), std::string::npos);
    EXPECT_TRUE(NoPartFiles(root_));
}

TEST_F(CaptureTest, ServerProcessesWithoutFallback) {
    // The start returns once the server takes connections; the server is
    // stopped however the test ends, so none outlives it.
    struct StopAtEnd {
        ~StopAtEnd() { StopImageProcessServerProgram(1); }
    } stopAtEnd;
    ASSERT_TRUE(StartImageProcessServerProgram(1, yp::testing::BinDir().string()));
    ASSERT_TRUE(IsImageProcessServerRunning(1));
    Open();
    ASSERT_EQ(cam_.YELK_SetProcessType(1), 0);
    ASSERT_EQ(Grab(Out("page.jpg")), 0);
    ASSERT_EQ(cam_.YELK_SetProcessType(4), 0);
    ASSERT_EQ(Grab(Out("book.jpg")), 0);
    cam_.SetSplitPages(1);
    ASSERT_EQ(Grab(Out("l.jpg"), 1, Out("r.jpg")), 0);
    const auto results = WaitResults(3);
    EXPECT_TRUE(StopImageProcessServerProgram(1));
    ASSERT_EQ(results.size(), 3u);
    for (const auto& batch : results)
        for (const auto& r : batch) {
            EXPECT_EQ(r.error, 0) << r.file;
            EXPECT_TRUE(fs::exists(r.file)) << r.file;
        }
    EXPECT_EQ(LogText().find("Pipe Communication Failed"), std::string::npos) << LogText();
    EXPECT_TRUE(NoPartFiles(root_));
}

// A split asked of a single page: the page stays under the name it went to
// (the first output of the split order) and is reported as one record.
TEST_F(CaptureTest, BookSplitOfASinglePageKeepsTheOnePage) {
    Open();
    ASSERT_EQ(cam_.YELK_SetProcessType(4), 0);
    Pause();
    yp::book_scene::SceneSetup setup;
    setup.size = {1600, 1200};
    setup.layout = yp::book_scene::Layout::Page;
    setup.curl = 0.3f;
    setup.masks = false;
    const struct {
        int splitMode;
        const char *first, *second, *kept, *absent;
    } cases[] = {{1, "l1.jpg", "r1.jpg", "l1.jpg", "r1.jpg"}, {2, "l2.jpg", "r2.jpg", "r2.jpg", "l2.jpg"}};
    for (const auto& c : cases) {
        cam_.SetSplitPages(static_cast<std::uint8_t>(c.splitMode));
        Feed(yp::book_scene::MakeScene(setup).image);
        ASSERT_EQ(Grab(Out(c.first), 1, Out(c.second)), 0);
    }
    const auto results = WaitResults(2);
    ASSERT_EQ(results.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        ASSERT_EQ(results[i].size(), 1u) << c.splitMode;
        EXPECT_EQ(results[i][0].error, 0) << c.splitMode;
        EXPECT_EQ(results[i][0].file, Out(c.kept));
        EXPECT_FALSE(cv::imread(Out(c.kept)).empty()) << c.kept;
        EXPECT_TRUE(fs::exists(root_ / "work" / c.kept)) << c.kept;
        EXPECT_FALSE(fs::exists(Out(c.absent))) << c.absent;
    }
    EXPECT_NE(LogText().find("One page found, not split"), std::string::npos) << LogText();
    EXPECT_TRUE(NoPartFiles(root_));
}

// A full disk where the processed pages go: every type reports the full disk
// (no success for type 0), and leaves neither a page nor a part file.
TEST_F(CaptureTest, NoRoomForTheProcessedPageIsReportedAndLeavesNothing) {
    const fs::path full = root_ / "full";
    const yp::testing::TestMount disk = yp::testing::TestMount::Tmpfs(full, 64 << 10);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    ASSERT_TRUE(disk.Fill());
    Open();
    const struct {
        int type;
        const char* name;
    } grabs[] = {{0, "colour.jpg"}, {1, "page.jpg"}, {3, "area.jpg"}, {4, "book.jpg"}};
    for (const auto& g : grabs) {
        ASSERT_EQ(cam_.YELK_SetProcessType(g.type), 0);
        ASSERT_EQ(Grab((full / g.name).string()), 0) << g.name;
    }
    const auto results = WaitResults(4);
    ASSERT_EQ(results.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i][0].error, CDLL_OstrixImp::VX_ERR_DISK_FULL) << grabs[i].name;
        EXPECT_FALSE(fs::exists(full / grabs[i].name)) << grabs[i].name;
        EXPECT_TRUE(fs::exists(root_ / "raw" / grabs[i].name)) << "the capture itself is kept";
    }
    EXPECT_TRUE(NoPartFiles(full));
}

// A server that answers "OK" over a page cut short (a disk that lost the
// end of the write): the part is not put in place and the grab fails.
int CutShort(const char* src, const char*, const char* out, const ImageProcessParam*, PageCutResult*) {
    const std::string jpeg = yp::testing::ReadFile(src);
    yp::testing::WriteFile(out, jpeg.substr(0, jpeg.size() / 2));
    return 0;
}
int NoRect(const char*, const char*, const char*, PG_Rect, const ImageProcessParam*) { return 0; }
int NoUnfold(const char*, const char*, const char*, const ImageProcessParam*) { return 0; }
int NoHalves(const char*, const char*, const char*, const char*, const char*, const ImageProcessParam*) { return 0; }

TEST_F(CaptureTest, APageThatIsNotWholeIsNotPutInPlace) {
    ImageProcessServer server(1, {CutShort, NoRect, NoUnfold, NoHalves, nullptr}, nullptr);
    auto run = std::async(std::launch::async, [&] { return server.Run(); });
    struct StopAtEnd {
        ~StopAtEnd() { StopImageProcessServerProgram(1); }
    } stopAtEnd;
    ASSERT_TRUE(host_.WaitFor([] { return ImageProcessServerAccepts(1); }));
    Open();
    ASSERT_EQ(cam_.YELK_SetProcessType(1), 0);
    ASSERT_EQ(Grab(Out("short.jpg")), 0);
    const auto results = WaitResults(1);
    EXPECT_NE(results[0][0].error, 0);
    EXPECT_FALSE(fs::exists(Out("short.jpg")));
    EXPECT_TRUE(NoPartFiles(root_));
    EXPECT_NE(LogText().find("the output is not whole"), std::string::npos) << LogText();
}

// No room for the raw capture: the grab fails at once and queues nothing.
TEST_F(CaptureTest, NoRoomForTheCaptureRefusesTheGrabAtOnce) {
    const fs::path full = root_ / "fullraw";
    const yp::testing::TestMount disk = yp::testing::TestMount::Tmpfs(full, 64 << 10);
    std::optional<yp::testing::FileSizeLimit> limit;
    if (disk.Mounted()) {
        ASSERT_TRUE(disk.Fill());
        cam_.SetOriginalFolder(full.c_str());
    }
    Open();
    ASSERT_EQ(cam_.YELK_SetProcessType(0), 0);
    for (const float scale : {1.0f, 0.5f}) {  // the frame as it came, and decoded to be rescaled
        cam_.SetScaleRatio(scale);
        cam_.SetOutputSize(800, 600);
        if (!disk.Mounted()) limit.emplace(4096);  // fallback: a file size limit of this process
        EXPECT_EQ(Grab(Out("p0.jpg")), CDLL_OstrixImp::VX_ERR_DISK_FULL) << scale;
        limit.reset();
    }
    host_.WaitFor([] { return false; }, 300ms);
    EXPECT_TRUE(host_.results_.empty());
    EXPECT_TRUE(host_.saved_.empty());
    EXPECT_FALSE(fs::exists(Out("p0.jpg")));
    EXPECT_TRUE(NoPartFiles(root_));
}

TEST_F(CaptureTest, Base64GrabAnswersWithAModeOneRecord) {
    Open();
    EXPECT_EQ(cam_.YELK_GrabBase64(0, 300, 1, 0, 0, 120), 6);
    const auto results = WaitResults(1);
    ASSERT_EQ(results[0].size(), 1u);
    EXPECT_EQ(results[0][0].mode, 1);
    EXPECT_EQ(results[0][0].file, "");
}

TEST_F(CaptureTest, ImageListBecomesAPdf) {
    EXPECT_EQ(cam_.YELK_Pdf_Create(Out("x.pdf").c_str(), 80), 20);
    EXPECT_EQ(cam_.YELK_List_Add(Out("missing.jpg").c_str()), 4);
    Open();
    ASSERT_EQ(cam_.YELK_SetProcessType(2), 0);
    ASSERT_EQ(Grab(Out("p1.jpg")), 0);
    ASSERT_EQ(Grab(Out("p2.jpg")), 0);
    WaitResults(2);
    ASSERT_EQ(cam_.YELK_List_Add((root_ / "raw" / "p1.jpg").c_str()), 0);
    ASSERT_EQ(cam_.YELK_List_Add((root_ / "raw" / "p2.jpg").c_str()), 0);
    EXPECT_EQ(cam_.YELK_Pdf_Create(Out("x.pdf").c_str(), 101), 6);
    ASSERT_EQ(cam_.YELK_Pdf_Create(Out("x.pdf").c_str(), 80), 0);
    EXPECT_EQ(cam_.YELK_Pdf_Create(Out("y.pdf").c_str(), 80), 23);
    EXPECT_EQ(cam_.YELK_List_Clear(), 23);
    ASSERT_TRUE(host_.WaitFor([&] { return host_.pdf_.error != -1; }));
    EXPECT_EQ(host_.pdf_.error, 0);
    EXPECT_EQ(host_.pdf_.mode, 2);  // page count
    EXPECT_EQ(host_.pdf_.file, Out("x.pdf"));
    cam_.YELK_Pdf_Delete();
    EXPECT_EQ(yp::testing::ReadFile(Out("x.pdf")).substr(0, 5), "%PDF-");
    EXPECT_EQ(cam_.YELK_List_Clear(), 0);
    EXPECT_EQ(cam_.YELK_Http_Create(Out("x.pdf").c_str(), "http://127.0.0.1:9/", nullptr, "file"), 4);
}

// A picture of 12-bit samples would be a blank page: the list's PDF is
// refused as the quick PDF refuses it, and no file is written.
TEST_F(CaptureTest, ImageListRefusesAPictureThePdfCannotShow) {
    cv::imwrite(Out("page.jpg"), yp::testing::CameraPage(320, 240));
    yp::testing::WriteFile(Out("twelve.jpg"), yp::testing::TwelveBitJpeg(320, 240));
    ASSERT_EQ(cam_.YELK_List_Add(Out("page.jpg").c_str()), 0);
    ASSERT_EQ(cam_.YELK_List_Add(Out("twelve.jpg").c_str()), 0);
    ASSERT_EQ(cam_.YELK_Pdf_Create(Out("x.pdf").c_str(), 100), 0);
    ASSERT_TRUE(host_.WaitFor([&] { return host_.pdf_.error != -1; }));
    EXPECT_EQ(host_.pdf_.error, CDLL_OstrixImp::VX_ERR_UNSUPPORTED_FILE_TYPE);
    cam_.YELK_Pdf_Delete();
    EXPECT_FALSE(fs::exists(Out("x.pdf")));
}

constexpr const char* kCaptureChildVariable = "YP_OSTRIX_CAPTURE_CHILD_ROOT";

// Runs in the child process only: cuts pages through the server, one after
// another, until it is killed.
TEST_F(CaptureTest, ChildCapturesUntilKilled) {
    const char* root = std::getenv(kCaptureChildVariable);
    if (!root) GTEST_SKIP() << "run by KilledCaptureLeavesNoPartForLong";
    // The parent's server: its pipe is in the parent's runtime folder.
    setenv("XDG_RUNTIME_DIR", (fs::path(root) / "run").c_str(), 1);
    cam_.SetOriginalFolder((fs::path(root) / "raw").c_str());
    Open();
    ASSERT_EQ(cam_.YELK_SetProcessType(1), 0);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(Grab((fs::path(root) / "out" / ("IMG_" + std::to_string(i) + ".jpg")).string()), 0);
        WaitResults(static_cast<std::size_t>(i) + 1);
    }
}

// kill -9 while the server cuts a page: the server still writes the page's
// part file, which nobody puts in place. The next capture into the folder
// removes such leftovers, and only files of the library's own naming.
TEST_F(CaptureTest, KilledCaptureLeavesNoPartForLong) {
    struct StopAtEnd {
        ~StopAtEnd() { StopImageProcessServerProgram(1); }
    } stopAtEnd;
    ASSERT_TRUE(StartImageProcessServerProgram(1, yp::testing::BinDir().string()));
    const fs::path shared = root_ / "shared";
    fs::create_directories(shared);
    fs::create_symlink(std::getenv("XDG_RUNTIME_DIR"), shared / "run");
    for (const char* d : {"raw", "out"}) fs::create_directories(shared / d);
    auto parts = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(shared / "out"))
            if (e.path().filename().string().find(".part.") != std::string::npos) found.push_back(e.path());
        return found;
    };
    // Killed once the second page's capture is written and its cut asked of
    // the server; tried again in the rare case the server was quicker.
    for (int attempt = 0; attempt < 4 && parts().empty(); ++attempt) {
        for (const char* d : {"raw", "out"}) {
            fs::remove_all(shared / d);
            fs::create_directories(shared / d);
        }
        const pid_t child = yp::testing::SpawnTestChild("CaptureTest.ChildCapturesUntilKilled",
                                                        {std::string(kCaptureChildVariable) + "=" + shared.string()});
        ASSERT_NE(child, 0);
        ASSERT_TRUE(host_.WaitFor([&] { return fs::exists(shared / "raw" / "IMG_1.jpg"); }, 30000ms));
        std::this_thread::sleep_for(20ms);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        // The server finishes the page it was cutting.
        host_.WaitFor([&] { return !parts().empty(); }, 3000ms);
    }
    const std::vector<fs::path> left = parts();
    ASSERT_FALSE(left.empty()) << "no kill fell on a cut";
    // Files of the user's that look alike stay.
    const char* users[] = {".notes.jpg", "IMG_7.jpg.part.jpg", ".a.png.part.jpg", ".x.part", ".part.jpg"};
    for (const char* name : users) yp::testing::WriteFile(shared / "out" / name, "mine");

    Open();
    ASSERT_EQ(cam_.YELK_SetProcessType(1), 0);
    ASSERT_EQ(Grab((shared / "out" / "next.jpg").string()), 0);
    const auto results = WaitResults(1);
    EXPECT_EQ(results[0][0].error, 0);
    for (const fs::path& p : left) EXPECT_FALSE(fs::exists(p)) << p;
    for (const char* name : users) EXPECT_TRUE(fs::exists(shared / "out" / name)) << name;
    EXPECT_TRUE(fs::exists(shared / "out" / "next.jpg"));
}

// One pass of the virtual book gives one trigger per turn, whether detection
// was switched on over a live picture or before the first frame came.
class PageTurnTest : public CaptureTest {
protected:
    void CheckPageTurns(bool beforeFirstFrame);
};

void PageTurnTest::CheckPageTurns(bool beforeFirstFrame) {
    constexpr int kStill = 10;
    // Slow enough that a loaded machine still renders every frame: the
    // render thread shows (and detects on) only the newest one.
    VCAM_SetFrameRate(10);
    VCAM_SetStillFrames(kStill);
    VCAM_SetPaused(beforeFirstFrame);
    const std::int64_t start = VCAM_FramesDelivered();
    if (beforeFirstFrame) {
        ASSERT_EQ(cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 0);
        cam_.SetPageTurnDetect(1);
        EXPECT_EQ(LogText().find("PG_PageTurningDetectFromData_Init"), std::string::npos);
        VCAM_SetPaused(false);
    } else {
        Open();
        cam_.SetPageTurnDetect(1);
    }
    ASSERT_TRUE(host_.WaitFor([&] {
        return LogText().find("PG_PageTurningDetectFromData_Init nRet = 0") != std::string::npos;
    })) << LogText();
    // One pass of the sequence, stopping before it starts again at page one.
    const int frames = VCAM_TurnSequenceFrames(kStill);
    ASSERT_TRUE(host_.WaitFor([&] { return VCAM_FramesDelivered() - start >= frames - 3; }, 40000ms));
    VCAM_SetPaused(true);
    host_.WaitFor([&] { return !cam_.HasPendingFrames(); });
    host_.WaitFor([] { return false; }, 100ms);
    EXPECT_EQ(host_.triggers_, 4);
}

TEST_F(PageTurnTest, OneTriggerPerTurn) { CheckPageTurns(false); }

TEST_F(PageTurnTest, EnabledBeforeTheFirstFrameWatchesFromIt) { CheckPageTurns(true); }

TEST_F(CaptureTest, BarcodeInTheFrameIsDecodedAndPosted) {
    Open();
    Pause();
    const cv::Mat page = DrawEan13("4006381333931");
    Feed(page);  // barcode reading off: nothing is queued
    host_.WaitFor([] { return false; }, 100ms);
    EXPECT_TRUE(host_.barcodes_.empty());
    cam_.SetBarcodeNotify(1, kBarcodeMessage);
    Feed(page);
    ASSERT_TRUE(host_.WaitFor([&] { return !host_.barcodes_.empty(); }));
    EXPECT_EQ(host_.barcodes_[0].first, 13);  // EAN-13
    EXPECT_EQ(host_.barcodes_[0].second, "4006381333931");
}

TEST_F(CaptureTest, SeveralObjectsGiveOneNumberedFileEach) {
    Open();
    Pause();
    cv::Mat platen(600, 800, CV_8UC3, cv::Scalar(30, 30, 30));
    for (const cv::Rect r : {cv::Rect(40, 60, 200, 150), cv::Rect(320, 80, 180, 220), cv::Rect(560, 300, 200, 240)})
        cv::rectangle(platen, r, cv::Scalar(235, 235, 235), cv::FILLED);
    ASSERT_EQ(cam_.YELK_SetProcessType(1), 0);
    cam_.SetMultiObjectMode(1);
    unsigned count = 0;
    for (int i = 0; i < 40 && count != 3; ++i) {
        Feed(platen);
        std::this_thread::sleep_for(20ms);
        count = 0;
        cam_.SetMultiObjectMode(1);  // already on: keeps the objects
        if (i > 4) {
            ASSERT_EQ(Grab(Out("p.jpg"), 1, "", &count), 0);
            if (count != 3) {
                WaitResults(host_.results_.size() + std::max(count, 1u));
                std::lock_guard g(host_.lock_);
                host_.results_.clear();
            }
        }
    }
    ASSERT_EQ(count, 3u);
    const auto results = WaitResults(3);
    ASSERT_EQ(results.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::string name = Out("p_" + std::to_string(i + 1) + ".jpg");
        EXPECT_EQ(results[i][0].file, name);
        EXPECT_EQ(results[i][0].error, 0);
        const cv::Mat cut = cv::imread(name);
        EXPECT_FALSE(cut.empty()) << name;
        EXPECT_LT(cut.cols, 300) << name;
    }
}

}  // namespace
