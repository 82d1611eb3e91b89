#include "platform/grabber/YelkCammerGrabberImp.h"

#include "platform/base/PictureDensity.h"
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/grabber/GrabberSketch.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinSurface.h"
#include "testing/TestHome.h"
#include "testing/TestVideo.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr UINT kFinish = 1368, kNotice = 1369, kFrame = 1370, kProgress = 1371, kPlay = 1379, kEnd = 1380;

// A window of the test thread that keeps what the grabber posts.
struct Sink {
    struct Message {
        UINT msg;
        WPARAM wParam;
        std::int64_t value;
        std::int32_t kind;
    };
    HWND hwnd = nullptr;
    std::vector<Message> got;
    CYelkCammerGrabberImp* giveBack = nullptr;  // records go back at once
    Sink() {
        hwnd = RegisterWindowHandle([this](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
            auto* r = reinterpret_cast<VidrelRecord*>(w);
            const bool record = m == kFrame || m == kProgress || m == kPlay;
            got.push_back({m, w, record && r ? r->value : 0, record && r ? r->kind : 0});
            if (record && giveBack) {
                if (m == kPlay)
                    giveBack->ShowPlaybackFrame(r);
                else
                    giveBack->FreeEventRecord(r);
            }
            return 0;
        });
    }
    ~Sink() { UnregisterWindowHandle(hwnd); }
    // Pumps until done() or the time is up.
    bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    int Count(UINT m) const {
        int n = 0;
        for (auto& g : got) n += g.msg == m;
        return n;
    }
};

// The last composed picture as 24-bit pixels.
cv::Mat Shown(CYelkCammerGrabberImp* g) {
    cv::Mat out;
    g->Paint([&](const SurfaceFrame& f, int, int) {
        cv::Mat bgra(f.height, f.width, CV_8UC4, const_cast<void*>(f.pixels), static_cast<std::size_t>(f.stride));
        cv::cvtColor(bgra, out, cv::COLOR_BGRA2BGR);
    });
    return out;
}

// Pixels of the pen's pure red in a rectangle.
int RedIn(const cv::Mat& bgr, cv::Rect r) {
    r &= cv::Rect(0, 0, bgr.cols, bgr.rows);
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            n += p[2] > 200 && p[1] < 70 && p[0] < 70;
        }
    return n;
}

// The default sound output of this process writes what it plays into a
// file (the machine may have no sound card); set before ALSA is first used.
fs::path SoundOutputFile() {
    static const fs::path file = [] {
        const fs::path out = yp::testing::TestHome() / "played.raw";
        yp::testing::WriteFile(
            yp::testing::TestHome() / ".asoundrc",
            "pcm.!default { type file slave.pcm \"null\" file \"" + out.string() + "\" format \"raw\" }\n");
        return out;
    }();
    return file;
}

struct LiveFixture : ::testing::Test {
    void SetUp() override {
        SoundOutputFile();
        VCAM_Reset();
        g = CYelkCammerGrabberImp::CreateSelfInstance(sink.hwnd, 0, 0, 320, 240);
        g->SetLogFile((dir / "Vidrel.log").string());
        sink.giveBack = g;
        g->SetFinishMessage(kFinish);
        g->SetEventMessage2(kNotice);
        g->SetFrameMessage(kFrame, 0);
        g->SetRecordProgressMessage(kProgress);
        g->SetCaptureSize(640, 480);
    }
    void TearDown() override {
        g->Release();
        VCAM_Reset();
    }
    void OpenAndWaitFrame() {
        ASSERT_EQ(g->OpenDevice(kVirtualCameraPid, "YELK MIC"), S_OK);
        ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kFrame) > 0; }));
    }
    // The notice that a stopped recording's file is whole.
    bool WaitFinished() {
        return sink.PumpUntil(
            [&] {
                for (auto& m : sink.got)
                    if (m.msg == kNotice && m.wParam == VIDREL_NOTICE_RECORD_FINISHED) return true;
                return false;
            },
            15000);
    }
    // The composed picture once pred holds for it.
    cv::Mat WaitShown(const std::function<bool(const cv::Mat&)>& pred) {
        cv::Mat m;
        sink.PumpUntil([&] {
            m = Shown(g);
            return !m.empty() && pred(m);
        });
        return m;
    }
    fs::path dir = yp::testing::MakeTempDir("grab");
    Sink sink;
    CYelkCammerGrabberImp* g = nullptr;
};

TEST_F(LiveFixture, EachToolDrawsWhereTheMouseWent) {
    OpenAndWaitFrame();
    // The picture is 4:3 in a 4:3 area: client points are picture points.
    g->SetPenColor(255, 0, 0);
    g->SetLineWidth(4);
    struct Case {
        int code;
        cv::Point from, to;
        cv::Rect inked;  // must carry the stroke
        cv::Rect clear;  // must stay clean
    };
    const Case cases[] = {
        {4, {40, 60}, {280, 60}, {150, 56, 20, 9}, {150, 120, 20, 20}},     // line
        {10, {60, 60}, {260, 180}, {58, 110, 5, 20}, {150, 110, 20, 20}},   // rectangle edge, hollow
        {16, {60, 60}, {260, 180}, {150, 56, 20, 8}, {150, 110, 20, 20}},   // ellipse top, hollow
        {22, {60, 60}, {260, 180}, {150, 176, 20, 8}, {70, 70, 20, 20}},    // triangle base
        {1, {40, 200}, {280, 200}, {150, 196, 20, 9}, {150, 100, 20, 20}},  // curve through
    };
    for (const Case& c : cases) {
        g->ClearDrawing();
        g->SetDrawMode(c.code);
        g->OnLButtonDown(MK_LBUTTON, c.from.x, c.from.y);
        g->OnMouseMove(MK_LBUTTON, (c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2);
        g->OnMouseMove(MK_LBUTTON, c.to.x, c.to.y);
        g->OnLButtonUp(0, c.to.x, c.to.y);
        EXPECT_EQ(g->GetDrawingState(), 1) << c.code;
        const cv::Mat shown =
            WaitShown([&](const cv::Mat& m) { return RedIn(m, c.inked) > 10 && RedIn(m, c.clear) == 0; });
        EXPECT_GT(RedIn(shown, c.inked), 10) << c.code;
        EXPECT_EQ(RedIn(shown, c.clear), 0) << c.code;
    }
    // Undo takes the last mark, the eraser the one it touches, clear all.
    g->ClearDrawing();
    g->SetDrawMode(4);
    for (int y : {40, 120}) {
        g->OnLButtonDown(MK_LBUTTON, 40, y);
        g->OnMouseMove(MK_LBUTTON, 280, y);
        g->OnLButtonUp(0, 280, y);
    }
    EXPECT_EQ(g->GetDrawingState(), 2);
    g->UndoDrawing();
    EXPECT_EQ(g->GetDrawingState(), 1);
    cv::Mat shown = WaitShown([&](const cv::Mat& m) {
        return RedIn(m, {150, 115, 20, 10}) == 0 && RedIn(m, {150, 36, 20, 9}) > 10;
    });
    EXPECT_GT(RedIn(shown, {150, 36, 20, 9}), 10);
    g->SetDrawMode(VIDREL_DRAW_ERASER);
    g->OnLButtonDown(MK_LBUTTON, 160, 41);
    g->OnLButtonUp(0, 160, 41);
    EXPECT_EQ(g->GetDrawingState(), 0);
    shown = WaitShown([&](const cv::Mat& m) { return RedIn(m, {150, 36, 20, 9}) == 0; });
    EXPECT_EQ(RedIn(shown, {0, 0, 320, 240}), 0);
    // The move code and the laser draw nothing.
    for (int code : {VIDREL_DRAW_MOVE, VIDREL_DRAW_LASER}) {
        g->SetDrawMode(code);
        g->OnLButtonDown(MK_LBUTTON, 40, 40);
        g->OnMouseMove(MK_LBUTTON, 200, 200);
        g->OnLButtonUp(0, 200, 200);
        EXPECT_EQ(g->GetDrawingState(), 0) << code;
    }
}

TEST_F(LiveFixture, ZoomFreezeTextAndSnapshot) {
    OpenAndWaitFrame();
    EXPECT_EQ(g->GetZoom(), 100);
    g->ZoomStep(120);
    EXPECT_EQ(g->GetZoom(), 125);
    g->ZoomStep(1);
    EXPECT_EQ(g->GetZoom(), 150);
    g->ZoomStep(-120);
    EXPECT_EQ(g->GetZoom(), 125);
    g->ZoomStep(-1);
    g->ZoomStep(-1);
    EXPECT_EQ(g->GetZoom(), 100);
    for (int i = 0; i < 20; ++i) g->ZoomStep(240);
    EXPECT_EQ(g->GetZoom(), 800);
    g->ResetZoom();
    EXPECT_EQ(g->GetZoom(), 100);

    // Frozen, the picture stays while the camera goes on; marks still show.
    ASSERT_EQ(g->PauseRecord(1), S_OK);
    EXPECT_EQ(g->PollTimer(), 1);
    sink.PumpUntil([&] { return false; }, 150);
    const cv::Mat still = Shown(g);
    const std::int64_t before = VCAM_FramesDelivered();
    g->SetPenColor(255, 0, 0);
    g->DrawTextAt("標記 Mark", "Noto Sans CJK SC", 30, false, false, 40, 100);
    ASSERT_TRUE(sink.PumpUntil([&] { return VCAM_FramesDelivered() > before + 2; }));
    const cv::Mat marked = WaitShown([&](const cv::Mat& m) { return RedIn(m, {40, 100, 200, 40}) > 30; });
    EXPECT_GT(RedIn(marked, {40, 100, 200, 40}), 30);
    cv::Mat diff;
    cv::absdiff(still(cv::Rect(0, 0, 320, 90)), marked(cv::Rect(0, 0, 320, 90)), diff);
    EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0) << "a frozen picture does not change";
    g->PauseRecord(0);
    EXPECT_EQ(g->PollTimer(), 0);

    // The snapshot: capture size, 96 dpi, the text in it, written whole.
    const std::string snap = (dir / "image_1.jpg").string();
    ASSERT_EQ(g->SaveSnapshot(snap), S_OK);
    const cv::Mat shot = cv::imread(snap);
    ASSERT_EQ(shot.cols, 640);
    ASSERT_EQ(shot.rows, 480);
    EXPECT_GT(RedIn(shot, {80, 200, 400, 80}), 100);
    yp::base::PictureDensity d;
    ASSERT_TRUE(yp::base::ReadPictureFileDensity(snap, &d));
    EXPECT_EQ(d.xDpi, 96);
    EXPECT_EQ(d.yDpi, 96);
    // An unwritable place: an error and no file.
    EXPECT_NE(g->SaveSnapshot((dir / "missing" / "x.jpg").string()), S_OK);
    EXPECT_FALSE(fs::exists(dir / "missing" / "x.jpg"));
}

// Codec names, frame size and the sound's duration of a file.
struct Probe {
    std::string video, audio;
    int width = 0, height = 0;
    double audioSeconds = 0, seconds = 0;
};
Probe ProbeFile(const std::string& path) {
    Probe p;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return p;
    avformat_find_stream_info(f, nullptr);
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVStream* s = f->streams[i];
        const char* name = avcodec_get_name(s->codecpar->codec_id);
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            p.video = name;
            p.width = s->codecpar->width;
            p.height = s->codecpar->height;
        } else if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            p.audio = name;
            p.audioSeconds = s->duration * av_q2d(s->time_base);
        }
    }
    p.seconds = f->duration / static_cast<double>(AV_TIME_BASE);
    avformat_close_input(&f);
    return p;
}

TEST_F(LiveFixture, RecordsTheComposedPictureWithSoundAndFinishesOffTheCaller) {
    OpenAndWaitFrame();
    EXPECT_TRUE(g->HasSound());
    g->SetPenColor(255, 0, 0);
    g->SetLineWidth(8);
    g->SetDrawMode(10);
    g->OnLButtonDown(MK_LBUTTON, 40, 40);
    g->OnMouseMove(MK_LBUTTON, 280, 200);
    g->OnLButtonUp(0, 280, 200);
    const std::string file = (dir / "video_1.mp4").string();
    ASSERT_EQ(g->StartRecord(file), S_OK);
    EXPECT_NE(g->StartRecord(file), S_OK) << "one recording at a time";
    // While it runs only the part file exists; it reads as a video already.
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kProgress) > 0 && fs::exists(file + ".part"); }));
    ASSERT_TRUE(sink.PumpUntil(
        [&] {
            for (auto it = sink.got.rbegin(); it != sink.got.rend(); ++it)
                if (it->msg == kProgress) return it->value >= 3000;
            return false;
        },
        15000));
    g->StopRecord();
    ASSERT_TRUE(WaitFinished());
    EXPECT_FALSE(g->IsFinishingRecord());
    EXPECT_FALSE(fs::exists(file + ".part"));
    const Probe p = ProbeFile(file);
    EXPECT_EQ(p.video, "h264");
    EXPECT_EQ(p.audio, "aac");
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    // At least the 3 s asked for; a loaded machine stops it later.
    EXPECT_GE(p.seconds, 2.8);
    EXPECT_LT(p.seconds, 6.0);
    EXPECT_NEAR(p.audioSeconds, p.seconds, 0.3);
    // The annotation is in the recorded picture (the capture size doubles it).
    std::vector<std::uint8_t> bgr;
    int w = 0, h = 0;
    ASSERT_TRUE(g->GetFirstFrame(file, bgr, &w, &h));
    const cv::Mat first(h, w, CV_8UC3, bgr.data());
    EXPECT_GT(RedIn(first, {70, 200, 16, 80}), 100);
    EXPECT_EQ(RedIn(first, {250, 200, 100, 80}), 0);
    int ms = 0;
    EXPECT_EQ(g->GetMediaInfo(file, &ms, &w, &h), 1);

    // Played back whole: the sound written to the default output (a file
    // here, see SoundOutputFile) lasts as long as the recorded tone.
    CYelkCammerGrabberImp* player = CYelkCammerGrabberImp::CreateSelfInstance(sink.hwnd, 0, 0, 160, 120);
    player->SetFinishMessage(kEnd);
    player->SetProgressMessage(kPlay);
    sink.giveBack = player;
    sink.got.clear();
    fs::remove(SoundOutputFile());
    const std::int64_t whole = std::llround(p.seconds);
    ASSERT_EQ(player->OpenMediaFile(file), whole);
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kEnd) == 1; }, 10000));
    player->StopPlayback();
    const double played = static_cast<double>(fs::file_size(SoundOutputFile())) / (48000.0 * 2 * 2);
    // Within 50 ms on an idle machine; a loaded one delays the end of the written sound.
    EXPECT_NEAR(played, p.audioSeconds, 0.25);

    // Rising positions, pause, seek, every record back once, the end.
    sink.got.clear();
    EXPECT_EQ(player->OpenMediaFile(file), whole);
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kPlay) > 3; }));
    player->PausePlayback(1);
    sink.PumpUntil([&] { return false; }, 100);
    const int whilePaused = sink.Count(kPlay);
    sink.PumpUntil([&] { return false; }, 300);
    EXPECT_EQ(sink.Count(kPlay), whilePaused) << "no pictures while paused";
    player->SeekPlayback(2);
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kPlay) > whilePaused; }));
    const Sink::Message afterSeek = sink.got.back();
    EXPECT_EQ(afterSeek.kind, 2);
    // The first picture at or after the target (a loaded machine may have recorded gaps).
    EXPECT_GE(afterSeek.value, 1990);
    EXPECT_LT(afterSeek.value, 2400);
    player->PausePlayback(0);
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kEnd) == 1; }, 10000));
    std::int64_t last = -1;
    bool rising = true;
    int kindTwo = 0;
    for (auto& m : sink.got)
        if (m.msg == kPlay) {
            if (m.value < last && m.kind != 2) rising = false;
            if (m.value >= 2000 || m.kind == 2) last = m.value;
            kindTwo += m.kind == 2;
        }
    EXPECT_TRUE(rising);
    EXPECT_GE(kindTwo, 3);  // first, after the seek, after resuming, last
    EXPECT_EQ(player->OutstandingRecords(), 0);
    player->Release();
}

// Frames the camera delivers while the composer is held up still reach a
// recording; the picture shows only the newest of them.
TEST_F(LiveFixture, ARecordingKeepsTheFramesTheComposerCouldNotTake) {
    VCAM_SetMicrophone(VCAM_MIC_NONE);  // the camera's thread never waits for the grabber
    VCAM_SetFrameRate(30);
    OpenAndWaitFrame();
    const std::string file = (dir / "video_2.mp4").string();
    ASSERT_EQ(g->StartRecord(file), S_OK);
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kProgress) > 3; }));
    VCAM_SetPaused(true);
    sink.PumpUntil([&] { return false; }, 300);
    const int before = sink.Count(kProgress);
    const std::int64_t from = VCAM_FramesDelivered();
    const std::int64_t composed = g->ComposedPictures();
    // Paint holds the grabber's lock while its caller draws: the composer waits.
    VCAM_SetPaused(false);
    g->Paint([&](const SurfaceFrame&, int, int) {
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (VCAM_FramesDelivered() - from < 12 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    VCAM_SetPaused(true);
    const std::int64_t delivered = VCAM_FramesDelivered() - from;
    ASSERT_GE(delivered, 12);
    // Every frame of the hold is recorded (one at either end may fall outside it).
    EXPECT_TRUE(sink.PumpUntil([&] { return sink.Count(kProgress) - before >= delivered - 1; }, 20000))
        << sink.Count(kProgress) - before << " of " << delivered;
    EXPECT_LT(g->ComposedPictures() - composed, delivered - 1) << "the picture skips to the newest";
    g->StopRecord();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(sink.Count(kNotice), 1) << "finished, not failed\n"
                                      << yp::testing::ReadFile((dir / "Vidrel.log").string());
}

// Stopped while the frames kept during a hold are still being recorded: the
// recording finishes whole, it does not fail.
TEST_F(LiveFixture, StoppingWhileKeptFramesAreRecordedFinishesTheRecording) {
    VCAM_SetMicrophone(VCAM_MIC_NONE);
    VCAM_SetFrameRate(30);
    OpenAndWaitFrame();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        sink.got.clear();
        const std::string file = (dir / ("stopped_" + std::to_string(round) + ".mp4")).string();
        ASSERT_EQ(g->StartRecord(file), S_OK);
        ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kProgress) > 1; }));
        const std::int64_t from = VCAM_FramesDelivered();
        g->Paint([&](const SurfaceFrame&, int, int) {
            const auto end = Clock::now() + std::chrono::seconds(20);
            while (VCAM_FramesDelivered() - from < 30 && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        // The first kept frames are recorded: the rest are on their way.
        const int before = sink.Count(kProgress);
        ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kProgress) > before; }));
        g->StopRecord();
        ASSERT_TRUE(WaitFinished());
        sink.PumpUntil([&] { return false; }, 100);
        int failed = 0;
        for (auto& m : sink.got) failed += m.msg == kNotice && m.wParam == VIDREL_NOTICE_RECORD_FAILED;
        EXPECT_EQ(failed, 0) << yp::testing::ReadFile((dir / "Vidrel.log").string());
    }
}

// A YUY2 frame shorter than its picture is left out, not converted past its end.
TEST_F(LiveFixture, ShortYuy2FramesAreLeftOut) {
    VCAM_SetFrameKind(VDV_FRAME_YUY2);
    OpenAndWaitFrame();
    VCAM_SetShortFrames(true);
    sink.PumpUntil([&] { return false; }, 200);  // whole frames on their way are shown
    const std::int64_t composed = g->ComposedPictures();
    const std::int64_t from = VCAM_FramesDelivered();
    ASSERT_TRUE(sink.PumpUntil([&] { return VCAM_FramesDelivered() - from >= 5; }));
    sink.PumpUntil([&] { return false; }, 100);
    EXPECT_EQ(g->ComposedPictures(), composed);
    EXPECT_NE(yp::testing::ReadFile((dir / "Vidrel.log").string()).find("is cut short"), std::string::npos);
    VCAM_SetShortFrames(false);
    EXPECT_TRUE(sink.PumpUntil([&] { return g->ComposedPictures() > composed; }));
}

TEST_F(LiveFixture, MicrophoneMissingOrFailing) {
    VCAM_SetMicrophone(VCAM_MIC_FAILING);
    EXPECT_EQ(g->OpenDevice(kVirtualCameraPid, "YELK MIC"), VIDREL_E_POINTER);
    EXPECT_FALSE(g->IsOpen());
    VCAM_SetMicrophone(VCAM_MIC_NONE);
    ASSERT_EQ(g->OpenDevice(kVirtualCameraPid, "YELK MIC"), S_OK);
    EXPECT_FALSE(g->HasSound());
    // The device layer says so in the grabber's log, once.
    const std::string said = yp::testing::ReadFile((dir / "Vidrel.log").string());
    const std::string line = "the recording has no sound";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << said;
    VCAM_SetPlugged(false);
    EXPECT_EQ(g->OpenDevice(kVirtualCameraPid, ""), VIDREL_E_NODEVICE);
    VCAM_SetPlugged(true);
    ASSERT_EQ(g->OpenDevice(kVirtualCameraPid, ""), S_OK);
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kFrame) > 0; }));
    const std::string file = (dir / "silent.mp4").string();
    ASSERT_EQ(g->StartRecord(file), S_OK);
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kProgress) > 3; }));
    // Unplugged while recording: the live stream ends, the file is kept.
    VCAM_SetPlugged(false);
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kFinish) == 1; }));
    g->StopPreview(0);
    ASSERT_TRUE(sink.PumpUntil([&] { return !g->IsFinishingRecord(); }));
    const Probe p = ProbeFile(file);
    EXPECT_EQ(p.video, "h264");
    EXPECT_EQ(p.audio, "");
}

TEST(Grabber, MediaInformationTable) {
    const auto dir = yp::testing::MakeTempDir("media");
    const std::string mp4 = yp::testing::MakeTestVideo(dir / "clip.mp4", 320, 240);
    if (mp4.empty()) GTEST_SKIP() << "no ffmpeg program";
    const std::string tone = yp::testing::MakeTestTone(dir / "tone.m4a", 1);
    const std::string whole = yp::testing::ReadFile(mp4);
    yp::testing::WriteFile(dir / "cut.mp4", whole.substr(0, 600));
    yp::testing::WriteFile(dir / "empty.mp4", "");
    cv::imwrite((dir / "page.jpg").string(), cv::Mat(40, 60, CV_8UC3, cv::Scalar(200, 100, 50)));
    CYelkCammerGrabberImp* g = CYelkCammerGrabberImp::CreateSelfInstance(nullptr);
    const std::string log = (dir / "Vidrel.log").string();
    g->SetLogFile(log);
    struct Case {
        const char* name;
        int result, width, height;
    };
    const Case cases[] = {{"clip.mp4", 1, 320, 240}, {"page.jpg", 0, 7, 7}, {"empty.mp4", 0, 7, 7},
                          {"cut.mp4", 0, 7, 7},      {"tone.m4a", 0, 7, 7}, {"missing.mp4", 0, 7, 7}};
    for (const Case& c : cases) {
        if (std::string(c.name) == "tone.m4a" && tone.empty()) continue;
        int ms = 7, w = 7, h = 7;
        EXPECT_EQ(g->GetMediaInfo((dir / c.name).string(), &ms, &w, &h), c.result) << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        if (c.result) {
            EXPECT_NEAR(ms, 2000, 150);
        }
        std::vector<std::uint8_t> bgr;
        EXPECT_EQ(g->GetFirstFrame((dir / c.name).string(), bgr, &w, &h), c.result == 1) << c.name;
        // The player refuses what it cannot show.
        EXPECT_EQ(g->OpenMediaFile((dir / c.name).string()) > 0, c.result == 1) << c.name;
        g->StopPlayback();
    }
    EXPECT_NE(yp::testing::ReadFile(log).find("GetMediaInfo"), std::string::npos);
    g->Release();
}

// Surfaces of the test that keep every picture presented to them.
struct KeptSurfaces {
    static inline std::mutex lock;
    static inline std::vector<cv::Mat> pictures;
    static HWND Create(HWND, int, int, int, int) {
        HWND h = RegisterWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        RegisterWindowSurface(h, [](const SurfaceFrame& f) {
            std::lock_guard g(lock);
            pictures.push_back(
                cv::Mat(f.height, f.width, CV_8UC4, const_cast<void*>(f.pixels), static_cast<std::size_t>(f.stride))
                    .clone());
        });
        return h;
    }
    static void Place(HWND, int, int, int, int, bool) {}
    static void Destroy(HWND h) {
        RegisterWindowSurface(h, SurfacePresenter());
        UnregisterWindowHandle(h);
    }
};

// Played pictures keep the file's proportions on black bars, at the sides
// or above and below, in every picture shown, 1:1 or reduced.
TEST(GrabberPlayer, PicturesKeepTheirProportionsOnBlackBars) {
    const fs::path dir = yp::testing::MakeTempDir("bars");
    const std::string clip = yp::testing::MakeTestVideo(dir / "clip.mp4", 320, 240, 1);
    if (clip.empty()) GTEST_SKIP() << "no ffmpeg program";
    SetChildSurfaceCalls(ChildSurfaceCalls{&KeptSurfaces::Create, &KeptSurfaces::Place, &KeptSurfaces::Destroy});
    struct Case {
        int width, height;
        cv::Rect picture;
    };
    for (const Case& c :
         {Case{400, 240, {40, 0, 320, 240}}, Case{320, 300, {0, 30, 320, 240}}, Case{200, 200, {0, 25, 200, 150}},
          Case{300, 150, {50, 0, 200, 150}}, Case{100, 150, {0, 37, 100, 75}}}) {
        SCOPED_TRACE(c.width);
        {
            std::lock_guard g(KeptSurfaces::lock);
            KeptSurfaces::pictures.clear();
        }
        Sink sink;
        CYelkCammerGrabberImp* player = CYelkCammerGrabberImp::CreateSelfInstance(sink.hwnd, 0, 0, c.width, c.height);
        player->SetFinishMessage(kEnd);
        player->SetProgressMessage(kPlay);
        sink.giveBack = player;
        ASSERT_EQ(player->OpenMediaFile(clip), 1);
        ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kEnd) == 1; }, 20000));
        EXPECT_GT(player->PlaybackDrawCpuMs(), 0.0) << "drawing the pictures is counted";
        player->Release();
        std::vector<std::uint8_t> bgr;
        int w = 0, h = 0;
        CYelkCammerGrabberImp* probe = CYelkCammerGrabberImp::CreateSelfInstance(sink.hwnd);
        ASSERT_TRUE(probe->GetFirstFrame(clip, bgr, &w, &h));
        probe->Release();
        const cv::Mat first(h, w, CV_8UC3, bgr.data());
        std::lock_guard g(KeptSurfaces::lock);
        ASSERT_GE(KeptSurfaces::pictures.size(), 5u);
        for (std::size_t i = 0; i < KeptSurfaces::pictures.size(); ++i) {
            const cv::Mat& p = KeptSurfaces::pictures[i];
            ASSERT_EQ(p.cols, c.width);
            ASSERT_EQ(p.rows, c.height);
            cv::Mat bars = cv::Mat::ones(p.size(), CV_8U);
            bars(c.picture).setTo(0);
            const cv::Scalar opaqueBlack(0, 0, 0, 255);
            cv::Mat black;
            cv::inRange(p, opaqueBlack, opaqueBlack, black);
            EXPECT_EQ(cv::countNonZero(bars & ~black), 0) << "picture " << i << ": the bars are black";
            std::vector<cv::Mat> planes;
            cv::split(p(c.picture), planes);
            EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0) << "picture " << i << " is opaque";
            EXPECT_GT(cv::mean(p(c.picture))[1], 40) << "picture " << i << " shows the file";
        }
        // The first picture is the file's first frame, 1:1 or reduced
        // (compared a little blurred: reducing filters differ at sharp edges).
        cv::Mat shown, wanted;
        cv::cvtColor(KeptSurfaces::pictures.front()(c.picture), shown, cv::COLOR_BGRA2BGR);
        cv::resize(first, wanted, c.picture.size(), 0, 0, cv::INTER_AREA);
        if (c.picture.width < first.cols) {
            cv::GaussianBlur(shown, shown, cv::Size(0, 0), 1.5);
            cv::GaussianBlur(wanted, wanted, cv::Size(0, 0), 1.5);
        }
        cv::Mat diff;
        cv::absdiff(shown, wanted, diff);
        EXPECT_LT(cv::mean(diff)[0] + cv::mean(diff)[1] + cv::mean(diff)[2], 9.0);
    }
    SetChildSurfaceCalls(ChildSurfaceCalls{});
}

// The video area changing while a file plays (a window resized): the
// pictures after the change have the new size and show the file.
TEST(GrabberPlayer, PicturesFollowTheDisplayRectangleWhilePlaying) {
    const fs::path dir = yp::testing::MakeTempDir("resize");
    const std::string clip = yp::testing::MakeTestVideo(dir / "clip.mp4", 320, 240, 3);
    if (clip.empty()) GTEST_SKIP() << "no ffmpeg program";
    SetChildSurfaceCalls(ChildSurfaceCalls{&KeptSurfaces::Create, &KeptSurfaces::Place, &KeptSurfaces::Destroy});
    {
        std::lock_guard g(KeptSurfaces::lock);
        KeptSurfaces::pictures.clear();
    }
    auto shown = [] {
        std::lock_guard g(KeptSurfaces::lock);
        return KeptSurfaces::pictures.size();
    };
    Sink sink;
    CYelkCammerGrabberImp* player = CYelkCammerGrabberImp::CreateSelfInstance(sink.hwnd, 0, 0, 320, 240);
    player->SetFinishMessage(kEnd);
    player->SetProgressMessage(kPlay);
    sink.giveBack = player;
    ASSERT_EQ(player->OpenMediaFile(clip), 3);
    ASSERT_TRUE(sink.PumpUntil([&] { return shown() >= 3; }, 20000));
    player->SetDisplayRect(0, 0, 200, 150);
    const std::size_t before = shown();
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(kEnd) == 1; }, 30000));
    player->Release();
    SetChildSurfaceCalls(ChildSurfaceCalls{});
    std::lock_guard g(KeptSurfaces::lock);
    const auto& pictures = KeptSurfaces::pictures;
    // At most the one being drawn at the change keeps the old size.
    ASSERT_GE(pictures.size(), before + 5);
    for (std::size_t i = before + 1; i < pictures.size(); ++i) {
        ASSERT_EQ(pictures[i].size(), cv::Size(200, 150)) << "picture " << i;
        EXPECT_GT(cv::mean(pictures[i])[1], 40) << "picture " << i << " shows the file";
    }
}

// A font file fontconfig offers for the family; empty when none.
std::string FontFile(const char* family) {
    std::string file;
    if (!FcInit()) return file;
    FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r = FcResultNoMatch;
    if (FcPattern* m = FcFontMatch(nullptr, p, &r)) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(m, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(m);
    }
    FcPatternDestroy(p);
    return file;
}

// The finished marks come from a layer made once; over any picture they
// look as the marks drawn one by one onto it, in 24 and 32 bits alike.
TEST(GrabberSketch, LayeredMarksMatchMarksDrawnOneByOne) {
    cv::Mat base(240, 320, CV_8UC3);
    cv::randu(base, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::GaussianBlur(base, base, cv::Size(0, 0), 3);
    vidrel::Sketch s;
    struct Stroke {
        int code;
        cv::Scalar bgr;
        float width;
        std::vector<cv::Point2f> points;
    };
    const Stroke strokes[] = {
        {4, {0, 0, 255}, 0.02f, {{0.1f, 0.1f}, {0.9f, 0.8f}}},    // solid line
        {11, {0, 255, 0}, 0.015f, {{0.2f, 0.2f}, {0.7f, 0.6f}}},  // dashed rectangle
        {18, {255, 0, 0}, 0.03f, {{0.3f, 0.1f}, {0.9f, 0.9f}}},   // dotted ellipse
        {1,
         {0, 200, 200},
         0.05f,
         {{0.1f, 0.9f}, {0.4f, 0.3f}, {0.6f, 0.7f}, {0.95f, 0.2f}}},  // wide curve over the rest
        {22, {90, 30, 200}, 0.004f, {{0.05f, 0.05f}, {0.5f, 0.5f}}},  // thin triangle
    };
    for (const Stroke& k : strokes) {
        s.Begin(k.code, k.bgr, k.width, k.points.front(), 0);
        for (std::size_t i = 1; i < k.points.size(); ++i) s.Extend(k.points[i]);
        s.End();
    }
    s.AddText("Mark 標記", FontFile("sans"), 0.12f, cv::Scalar(255, 255, 0), {0.1f, 0.4f}, 0);
    s.AddText("Hershey", "", 0.1f, cv::Scalar(20, 20, 20), {0.5f, 0.05f}, 0);
    // A curve still being drawn lies over the layer.
    s.Begin(1, cv::Scalar(255, 0, 255), 0.02f, {0.0f, 0.5f}, 0);
    s.Extend({1.0f, 0.5f});

    cv::Mat oneByOne = base.clone();
    for (const vidrel::Mark& m : s.Marks()) vidrel::DrawMark(m, oneByOne);
    auto expectClose = [&](const cv::Mat& bgr, const char* what) {
        cv::Mat diff;
        cv::absdiff(bgr, oneByOne, diff);
        double most = 0;
        cv::minMaxLoc(diff.reshape(1), nullptr, &most);
        EXPECT_LE(most, 3) << what;
        EXPECT_LT(cv::countNonZero(diff.reshape(1) > 1), 200) << what;
    };
    cv::Mat layered = base.clone();
    s.Draw(layered);
    expectClose(layered, "24-bit");
    cv::Mat bgra;
    cv::cvtColor(base, bgra, cv::COLOR_BGR2BGRA);
    s.DrawOver(bgra, nullptr);
    std::vector<cv::Mat> planes;
    cv::split(bgra, planes);
    EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0) << "the picture stays opaque";
    cv::Mat back;
    cv::cvtColor(bgra, back, cv::COLOR_BGRA2BGR);
    expectClose(back, "32-bit");
    // Made band by band: the same picture.
    cv::Mat banded(base.size(), CV_8UC3, cv::Scalar::all(7));
    s.DrawOver(banded, [&](int y0, int y1) { base.rowRange(y0, y1).copyTo(banded.rowRange(y0, y1)); });
    cv::Mat diff;
    cv::absdiff(banded, layered, diff);
    EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);

    // The layer is made again when the finished marks change.
    s.End();
    s.Undo();
    s.Undo();
    oneByOne = base.clone();
    for (const vidrel::Mark& m : s.Marks()) vidrel::DrawMark(m, oneByOne);
    layered = base.clone();
    s.Draw(layered);
    expectClose(layered, "after undo");
    s.Clear();
    layered = base.clone();
    s.Draw(layered);
    cv::absdiff(layered, base, diff);
    EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
}

TEST(GrabberSketch, DashedAndDottedLinesLeaveGaps) {
    for (int style : {0, 1, 2}) {
        cv::Mat canvas(100, 400, CV_8UC3, cv::Scalar(0, 0, 0));
        vidrel::Sketch s;
        s.Begin(4 + style, cv::Scalar(0, 0, 255), 0.04f, {0.05f, 0.5f}, 0);
        s.Extend({0.95f, 0.5f});
        s.End();
        s.Draw(canvas);
        int gaps = 0;
        bool inInk = false;
        for (int x = 30; x < 370; ++x) {
            const bool ink = canvas.at<cv::Vec3b>(50, x)[2] > 100;
            if (inInk && !ink) ++gaps;
            inInk = ink;
        }
        if (style == 0) {
            EXPECT_EQ(gaps, 0);
        } else {
            EXPECT_GT(gaps, 5) << style;
        }
    }
    // Temporary marks go when their time is over, not while drawing.
    vidrel::Sketch s;
    s.Begin(4, cv::Scalar(0, 0, 255), 0.01f, {0, 0}, 1000);
    s.Extend({1, 1});
    EXPECT_FALSE(s.Expire(5000));
    s.End();
    s.Begin(1, cv::Scalar(0, 0, 255), 0.01f, {0, 0}, 0);
    s.End();
    EXPECT_TRUE(s.Expire(5000));
    EXPECT_EQ(s.Count(), 1);
}

}  // namespace
