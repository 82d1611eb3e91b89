// Recording on the virtual camera: the finished file as FFmpeg reads it,
// the progress messages, the refusals, and a recording whose process is
// killed part-way still playable.
#include "camera_control/DLL_Ostrix.h"
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/LibVRE.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/win/WinMessages.h"
#include "testing/TestChild.h"
#include "testing/TestHome.h"
#include "testing/TestMount.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr UINT kAudioMessage = 1600, kVideoMessage = 1601, kRecordMessage = 1602;
constexpr const char* kChildFileVariable = "YP_OSTRIX_RECORD_CHILD_FILE";
constexpr const char* kChildPausedVariable = "YP_OSTRIX_RECORD_CHILD_PAUSED";

struct Probe {
    bool opened = false;
    std::string video, audio;
    int width = 0, height = 0;
    double seconds = 0;
    int videoPackets = 0;
};

// What FFmpeg's own probe finds in a file.
Probe ProbeFile(const std::string& file) {
    Probe p;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, file.c_str(), nullptr, nullptr) < 0) return p;
    if (avformat_find_stream_info(f, nullptr) >= 0) {
        p.opened = true;
        for (unsigned i = 0; i < f->nb_streams; ++i) {
            const AVCodecParameters* c = f->streams[i]->codecpar;
            if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
                p.video = avcodec_get_name(c->codec_id);
                p.width = c->width;
                p.height = c->height;
            } else if (c->codec_type == AVMEDIA_TYPE_AUDIO) {
                p.audio = avcodec_get_name(c->codec_id);
            }
        }
        if (f->duration > 0) p.seconds = static_cast<double>(f->duration) / AV_TIME_BASE;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(f, packet) >= 0) {
            if (f->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++p.videoPackets;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&f);
    return p;
}

class Recorder {
public:
    Recorder() {
        window_ = RegisterWindowHandle([this](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
            if (m == kAudioMessage) {
                cam_.OnAudioStream(reinterpret_cast<CamAudioData*>(w), 0);
            } else if (m == kRecordMessage) {
                auto* p = reinterpret_cast<CamRecordProgress*>(w);
                if (p->elapsedMs < lastElapsed_ || p->bytesWritten < lastBytes_) ++backwards_;
                if (progress_ == 0) firstElapsed_ = p->elapsedMs;
                lastElapsed_ = p->elapsedMs;
                lastBytes_ = p->bytesWritten;
                ++progress_;
                cam_.FreeEventBuffer(p);
            }
            return 0;
        });
        log_ = (yp::testing::MakeTempDir("reclog") / "ostrix.log").string();
        cam_.SetNotifyWindow(window_, 0, 0, 320, 240);
        cam_.SetDeviceName(kVirtualCameraPid, kVirtualCameraPid);
        cam_.SetStreamMessages(kAudioMessage, kVideoMessage);
        cam_.SetRecordMessage(kRecordMessage);
    }
    ~Recorder() {
        cam_.YELK_Deinitialize();
        UnregisterWindowHandle(window_);
    }
    void Pump(std::chrono::milliseconds time) {
        PumpUntil([] { return false; }, time);
    }
    // Dispatches messages until done() holds or the time is up; done()'s last value.
    template <typename Done>
    bool PumpUntil(Done done, std::chrono::milliseconds bound) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return done();
    }

    CDLL_Ostrix cam_;
    std::string log_;
    int progress_ = 0, backwards_ = 0;
    std::int64_t firstElapsed_ = 0, lastElapsed_ = 0, lastBytes_ = 0;

private:
    HWND window_;
};

TEST(RecordTest, RecordsH264AndAacAtTheChosenSize) {
    VCAM_Reset();
    Recorder r;
    ASSERT_EQ(r.cam_.YELK_Initialize(r.log_.c_str()), 0);
    const fs::path dir = yp::testing::MakeTempDir("rec");
    const std::string file = (dir / "v.MP4").string();
    EXPECT_EQ(r.cam_.YELK_StartRecord(0, 640, 480, (dir / "v.avi").c_str()), 27);
    EXPECT_EQ(r.cam_.YELK_StartRecord(0, 640, 480, (dir / "v.mp4" / "x").c_str()), 27);
    EXPECT_EQ(r.cam_.YELK_StartRecord(0, 640, 480, nullptr), 4);
    r.cam_.YELK_StopRecord();  // nothing to stop
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(r.cam_.YELK_StartRecord(0, 640, 480, file.c_str()), 0);
    EXPECT_EQ(r.cam_.YELK_StartRecord(0, 640, 480, file.c_str()), 23);
    EXPECT_EQ(r.cam_.YELK_CloseDevice(0), 23);
    EXPECT_EQ(r.cam_.YELK_OpenDevice(0, 1600, 1200, 0, 0), 16);
    EXPECT_EQ(r.cam_.YELK_GrabBase64(0, 300, 1, 0, 0, 80), 32);
    // At least 1.5 s of recording and more than 10 frames, however slowly a
    // loaded machine encodes them.
    ASSERT_TRUE(r.PumpUntil([&] { return r.progress_ > 10 && r.lastElapsed_ >= 1500; }, 30s)) << r.progress_;
    r.cam_.YELK_StopRecord();
    const auto recordedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LE(r.lastElapsed_, recordedMs);  // frames are stamped by the clock, not by their count
    EXPECT_EQ(r.cam_.YELK_GrabImage(0, (dir / "g.jpg").c_str(), 300, 1, 0, 0, 80, 0, "", nullptr), 19);
    r.Pump(50ms);  // sound blocks still queued are released
    EXPECT_GT(r.progress_, 10);
    EXPECT_EQ(r.backwards_, 0);
    EXPECT_FALSE(fs::exists(file + ".part"));
    const Probe p = ProbeFile(file);
    ASSERT_TRUE(p.opened);
    EXPECT_EQ(p.video, "h264");
    EXPECT_EQ(p.audio, "aac");
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    // The file lasts as long as its frames' stamps say: from the first frame
    // (later than the start on a loaded machine) to the last, the sound
    // track's end a little past it.
    EXPECT_GE(p.seconds, static_cast<double>(r.lastElapsed_ - r.firstElapsed_) / 1000 - 0.1);
    EXPECT_LE(p.seconds, static_cast<double>(r.lastElapsed_) / 1000 + 0.4);
    EXPECT_GT(p.videoPackets, 10);
    // The finished file is a normal MP4: its index is not in fragments.
    const std::string bytes = yp::testing::ReadFile(file);
    EXPECT_EQ(bytes.find("moof"), std::string::npos);
    VCAM_Reset();
}

// Frames that come faster than the preview shows them are all recorded, in
// order: the preview keeps only the newest, the recording every one.
TEST(RecordTest, RecordsEveryFrameOfABurst) {
    VCAM_Reset();
    VCAM_SetFrameRate(30);  // no thinning of the frames
    VCAM_SetPaused(true);   // only the frames fed below
    Recorder r;
    ASSERT_EQ(r.cam_.YELK_Initialize(r.log_.c_str()), 0);
    const fs::path dir = yp::testing::MakeTempDir("burst");
    const std::string file = (dir / "b.mp4").string();
    ASSERT_EQ(r.cam_.YELK_StartRecord(0, 640, 480, file.c_str()), 0);
    constexpr int kFrames = 24;
    std::vector<unsigned char> yuy2(640 * 480 * 2, 128);
    for (int i = 0; i < kFrames; ++i) {
        for (std::size_t k = 0; k < yuy2.size(); k += 2) yuy2[k] = static_cast<unsigned char>(16 + i * 8);
        CDLL_Ostrix::VideoCallback(VDV_FRAME_YUY2, 640, 480, i, 0, yuy2.data(), static_cast<int>(yuy2.size()), &r.cam_);
    }
    ASSERT_TRUE(r.PumpUntil([&] { return r.progress_ >= kFrames; }, 30s)) << r.progress_;
    r.cam_.YELK_StopRecord();
    r.Pump(50ms);
    EXPECT_EQ(r.progress_, kFrames);
    EXPECT_EQ(r.backwards_, 0);
    const Probe p = ProbeFile(file);
    ASSERT_TRUE(p.opened);
    EXPECT_EQ(p.videoPackets, kFrames);
    VCAM_Reset();
}

// A recording that cannot be finished (its folder went away) is logged.
TEST(RecordTest, AFailedFinishIsLogged) {
    VCAM_Reset();
    Recorder r;
    ASSERT_EQ(r.cam_.YELK_Initialize(r.log_.c_str()), 0);
    const fs::path dir = yp::testing::MakeTempDir("gone");
    ASSERT_EQ(r.cam_.YELK_StartRecord(0, 320, 240, (dir / "v.mp4").c_str()), 0);
    ASSERT_TRUE(r.PumpUntil([&] { return r.progress_ > 2; }, 30s)) << r.progress_;
    fs::remove_all(dir);
    r.cam_.YELK_StopRecord();
    r.Pump(50ms);
    EXPECT_FALSE(fs::exists(dir / "v.mp4"));
    EXPECT_NE(yp::testing::ReadFile(r.log_).find("YELK_StopRecord, VRE_Cleanup() error"), std::string::npos);
    VCAM_Reset();
}

// With no room left for the finished file, the recording made so far is
// kept under its name (fragmented, as it was written), not removed.
TEST(RecordTest, NoRoomToFinishKeepsTheRecording) {
    VCAM_Reset();
    const fs::path dir = yp::testing::MakeTempDir("fullrec") / "disk";
    const yp::testing::TestMount disk = yp::testing::TestMount::Tmpfs(dir, 4 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    Recorder r;
    ASSERT_EQ(r.cam_.YELK_Initialize(r.log_.c_str()), 0);
    const std::string file = (dir / "v.mp4").string();
    ASSERT_EQ(r.cam_.YELK_StartRecord(0, 320, 240, file.c_str()), 0);
    ASSERT_TRUE(r.PumpUntil([&] { return ProbeFile(file + ".part").videoPackets >= 10; }, 30s));
    ASSERT_TRUE(disk.Fill());
    r.cam_.YELK_StopRecord();
    r.Pump(50ms);
    EXPECT_FALSE(fs::exists(file + ".part"));
    EXPECT_GE(ProbeFile(file).videoPackets, 10);
    VCAM_Reset();
}

// Runs in the child process only: records until it is killed (with the
// camera paused, no frame comes).
TEST(RecordTest, ChildRecordsUntilKilled) {
    const char* file = std::getenv(kChildFileVariable);
    if (!file) GTEST_SKIP() << "run by KilledRecordingIsRecovered";
    VCAM_SetPaused(std::getenv(kChildPausedVariable) != nullptr);
    Recorder r;
    ASSERT_EQ(r.cam_.YELK_Initialize(r.log_.c_str()), 0);
    ASSERT_EQ(r.cam_.YELK_StartRecord(0, 640, 480, file), 0);
    r.Pump(60s);
}

// A recording process killed: once whole fragments with ten frames are on
// disk, or before its first frame. The next start makes the first the
// recording, a normal MP4 under its name, and removes the second.
TEST(RecordTest, KilledRecordingIsRecovered) {
    const fs::path dir = yp::testing::MakeTempDir("kill");
    const struct {
        const char* name;
        bool paused;
        int frames;
    } kills[] = {{"k.mp4", false, 10}, {"none.mp4", true, 0}};
    for (const auto& k : kills) {
        const std::string file = (dir / k.name).string();
        std::vector<std::string> variables{std::string(kChildFileVariable) + "=" + file};
        if (k.paused) variables.push_back(std::string(kChildPausedVariable) + "=1");
        const pid_t child = yp::testing::SpawnTestChild("RecordTest.ChildRecordsUntilKilled", variables);
        ASSERT_NE(child, 0);
        // However slowly a loaded machine encodes.
        const auto end = std::chrono::steady_clock::now() + 60s;
        std::error_code ec;
        while (std::chrono::steady_clock::now() < end) {
            if (fs::exists(file + ".part", ec) && fs::file_size(file + ".part", ec) > 0 &&
                ProbeFile(file + ".part").videoPackets >= k.frames)
                break;
            std::this_thread::sleep_for(100ms);
        }
        if (k.paused) std::this_thread::sleep_for(300ms);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_FALSE(fs::exists(file));
        ASSERT_TRUE(fs::exists(file + ".part")) << k.name;
        EXPECT_GE(ProbeFile(file + ".part").videoPackets, k.frames);

        const int recovered = VRE_Recover((file + ".part").c_str(), file.c_str());
        EXPECT_FALSE(fs::exists(file + ".part")) << k.name;
        if (k.frames == 0) {
            EXPECT_EQ(recovered, VRE_ERR_EMPTY);
            EXPECT_FALSE(fs::exists(file));
            continue;
        }
        ASSERT_EQ(recovered, VRE_OK);
        const Probe p = ProbeFile(file);
        ASSERT_TRUE(p.opened);
        EXPECT_EQ(p.video, "h264");
        EXPECT_GE(p.videoPackets, k.frames);
        EXPECT_EQ(yp::testing::ReadFile(file).find("moof"), std::string::npos) << "a normal MP4";
    }
}

}  // namespace
