// Capture and recording costs on the virtual camera: from a grab to the
// processed single page on disk at 3264 x 2448 next to the page cut alone,
// and recording at 1920 x 1080 (frames encoded against frames delivered).
// Every timed operation is checked: a failure stops its benchmark with an
// error and the program ends with 1. The ratios are printed beside their
// floors at the end.
#include "camera_control/DLL_Ostrix.h"
#include "image_server/ImageProcessClient.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/pagora/Pagora.h"
#include "platform/win/WinMessages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr UINT kImageMessage = 1700, kRecordMessage = 1701, kAudioMessage = 1702;

// Grab to processed page at most this many times the cut alone.
constexpr double kGrabFloor = 1.2;
// Frames encoded against frames the camera delivered while recording.
constexpr double kRecordFloor = 0.95;

// A camera object with its notify window and a temporary folder, made anew for each benchmark. The
// counters move when the window's handler runs, so code that waits for them has to keep calling
// Pump.
struct Rig {
    CDLL_Ostrix cam;
    HWND window = nullptr;
    fs::path dir;
    int results = 0, progress = 0;
    int lastError = -1;
    bool ready = false;

    Rig() {
        // The process id keeps two runs at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("ostrix_capture_bench_" + std::to_string(getpid()));
        fs::create_directories(dir / "raw");
        fs::create_directories(dir / "work");
        // The handler captures this, so a Rig must stay where it was built until the window is
        // unregistered.
        window = RegisterWindowHandle([this](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
            if (m == kImageMessage) {
                ++results;
                // Read before the next line gives the buffer back.
                lastError = reinterpret_cast<CamImageResult*>(w)->error;
                cam.FreeEventBuffer(reinterpret_cast<void*>(w));
            } else if (m == kRecordMessage) {
                ++progress;
                cam.FreeEventBuffer(reinterpret_cast<void*>(w));
            } else if (m == kAudioMessage) {
                // Unlike the other two messages, audio data is not freed here but passed on to the
                // camera object.
                cam.OnAudioStream(reinterpret_cast<CamAudioData*>(w), 0);
            }
            return 0;
        });
        // The virtual camera is shared by the whole process. Resetting it here and in the
        // destructor keeps settings such as the frame rate from reaching the next benchmark.
        VCAM_Reset();
        cam.SetNotifyWindow(window, 0, 0, 640, 480);
        cam.SetDeviceName(kVirtualCameraPid, kVirtualCameraPid);
        cam.SetImageMessage(kImageMessage);
        cam.SetRecordMessage(kRecordMessage);
        cam.SetStreamMessages(kAudioMessage, 0);
        cam.SetOriginalFolder((dir / "raw").c_str());
        cam.SetWorkFolder((dir / "work").c_str());
        // A constructor cannot return a failure, so it is kept in ready, which has to be checked
        // before the camera is used.
        ready = cam.YELK_Initialize((dir / "ostrix.log").c_str()) == 0;
    }
    ~Rig() {
        // The camera goes first, while the window it notifies still exists, and the folder it
        // writes to goes last.
        cam.YELK_Deinitialize();
        UnregisterWindowHandle(window);
        std::error_code ec;
        fs::remove_all(dir, ec);
        VCAM_Reset();
    }
    // Dispatches messages until done() holds or the limit has passed, and returns false on the
    // timeout. done() is asked first, so a condition already met returns at once. The 1 ms sleep
    // between rounds is part of any time measured around it.
    template <class F>
    bool Pump(F done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // True only once a frame can be copied, so that a following grab does not run ahead of the
    // first picture.
    bool OpenAndWait(int w, int h) {
        if (!ready || cam.YELK_OpenDevice(0, w, h, 0, 0)) return false;
        return Pump(
            [&] {
                CamPicture p{};
                if (cam.CopyLatestPicture(&p)) return false;
                // A successful copy hands over a pixel buffer that has to be given back, though
                // only its arrival matters here.
                cam.FreeEventBuffer(p.pixels);
                return true;
            },
            10s);
    }
    // One grab to its result: seconds, or -1 when it failed.
    double GrabAndWait(const std::string& out) {
        // results keeps counting over the life of the Rig, so the wait is for one more than now.
        const int before = results;
        std::error_code ec;
        // With the old page gone, the exists check at the end proves that this grab wrote the
        // file.
        fs::remove(out, ec);
        const auto t0 = std::chrono::steady_clock::now();
        if (cam.YELK_GrabImage(0, out.c_str(), 300, 1, 0, 0, 85, 0, "", nullptr) != 0) return -1;
        if (!Pump([&] { return results > before; }, 30s)) return -1;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return lastError == 0 && fs::exists(out) ? s : -1;
    }
};

// The bin folder beside the program's own folder: /build/bench/prog gives /build/bin.
std::string BinDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path().append("bin").string(); }

// Starting values mean "not measured". The share starts at -1 because 0 is a real result, a
// recording with no frame encoded, and has to miss its floor.
double g_cutMs = 0, g_grabMs = 0, g_recordShare = -1;
bool g_failed = false;

// SkipWithError does not leave the benchmark function, so callers return right after this. The
// flag carries the failure to the exit code.
void Fail(benchmark::State& state, const char* why) {
    g_failed = true;
    state.SkipWithError(why);
}

// The page cut alone, on the raw capture a grab wrote.
void BM_CutSinglePageAlone(benchmark::State& state) {
    Rig rig;
    if (!rig.OpenAndWait(3264, 2448)) return Fail(state, "the camera did not open");
    rig.cam.YELK_SetProcessType(2);
    const std::string out = (rig.dir / "p.jpg").string();
    // Only supplies the input for the cut and is not timed. The Rig is new, so its first result
    // makes the count 1.
    if (rig.cam.YELK_GrabImage(0, out.c_str(), 300, 1, 0, 0, 85, 0, "", nullptr) != 0 ||
        !rig.Pump([&] { return rig.results == 1; }, 10s) || rig.lastError != 0)
        return Fail(state, "the raw capture was not written");
    // The raw capture has the output's file name, in the folder given to SetOriginalFolder.
    const std::string raw = (rig.dir / "raw" / "p.jpg").string(), work = (rig.dir / "work" / "p.jpg").string();
    ImageProcessParam p{};
    p.nParam76 = 2;
    p.nJpegQuality = 85;
    p.nTypeColor = 1;
    p.isRotateByOri = 1;
    p.isRepairBlackEdge = 1;
    {
        // One cut first, not timed: both figures are of a process past its first page.
        PageCutResult cut{};
        if (PG_CutSinglePageWithBase(raw.c_str(), work.c_str(), out.c_str(), &p, &cut) != 0 || !fs::exists(out))
            return Fail(state, "the page cut failed");
    }
    double total = 0;
    for (auto _ : state) {
        PageCutResult cut{};
        std::error_code ec;
        // Removed before the clock starts, so a page left from the round before cannot pass for
        // this one's.
        fs::remove(out, ec);
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = PG_CutSinglePageWithBase(raw.c_str(), work.c_str(), out.c_str(), &p, &cut);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0 || !fs::exists(out)) return Fail(state, "the page cut failed");
        state.SetIterationTime(s);
        total += s;
    }
    // Reached only when each round succeeded. After a failure the figure stays 0 and main prints
    // no ratio.
    g_cutMs = total * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CutSinglePageAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// From the grab to its WM_IMAGE_PROCESS, the page cut done by the server.
// Its first page (the server's buffers made, as the cut alone's first) is
// checked but not timed.
void BM_GrabToProcessedPage(benchmark::State& state) {
    if (!StartImageProcessServerProgram(1, BinDir()) || !IsImageProcessServerRunning(1))
        return Fail(state, "the image-processing server did not start");
    double total = 0;
    // From here a failure is noted in ok instead of returned, so that the Rig is torn down and the
    // server stopped on each path.
    bool ok = true;
    {
        Rig rig;
        if (rig.OpenAndWait(3264, 2448)) {
            rig.cam.YELK_SetProcessType(1);
            const std::string out = (rig.dir / "p.jpg").string();
            ok = rig.GrabAndWait(out) >= 0;  // the server's first page, not timed
            for (auto _ : state) {
                if (!ok) break;
                const double s = rig.GrabAndWait(out);
                if (s < 0) {
                    ok = false;
                    break;
                }
                state.SetIterationTime(s);
                total += s;
            }
        } else {
            ok = false;
        }
    }
    StopImageProcessServerProgram(1);
    if (!ok) return Fail(state, "a grab did not end in a processed page on disk");
    g_grabMs = total * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GrabToProcessedPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Recording at 1920 x 1080: frames encoded per second and frames lost
// against those the camera delivered.
void BM_Record1080p(benchmark::State& state) {
    Rig rig;
    // Has to follow the Rig, whose constructor resets the virtual camera.
    VCAM_SetFrameRate(30);
    const std::string file = (rig.dir / "v.mp4").string();
    for (auto _ : state) {
        rig.progress = 0;
        // The camera's count runs on, so the frames of this recording are a difference.
        const std::int64_t start = VCAM_FramesDelivered();
        if (!rig.ready || rig.cam.YELK_StartRecord(0, 1920, 1080, file.c_str()) != 0)
            return Fail(state, "the recording did not start");
        // A condition that never holds makes this a three-second wait during which the progress
        // messages are still handled.
        rig.Pump([] { return false; }, 3000ms);
        const std::int64_t delivered = VCAM_FramesDelivered() - start;
        rig.cam.YELK_StopRecord();
        // Lets progress messages still queued at the stop be counted. At 30 frames a second about
        // 90 are delivered, so the 0.95 floor needs at least 86 encoded.
        rig.Pump([] { return false; }, 50ms);
        if (!fs::exists(file) || delivered <= 0) return Fail(state, "no video was written");
        // 3.0 is the length of the wait above in seconds; the two have to change together.
        state.counters["fps_encoded"] = rig.progress / 3.0;
        state.counters["frames_delivered"] = static_cast<double>(delivered);
        state.counters["frames_encoded"] = rig.progress;
        g_recordShare = rig.progress / static_cast<double>(delivered);
    }
}
BENCHMARK(BM_Record1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The caller decides met, since one figure has an upper bound and the other a lower one.
void PrintFigure(const char* what, double value, const char* relation, double floor, bool met) {
    std::printf("  %-45s %6.2f  (floor %s %.2f) %s\n", what, value, relation, floor, met ? "met" : "MISSED");
}

}  // namespace

// Ends with 0 when the measured figures meet their floors, 2 when one misses, and 1 for a bad
// argument or a failed benchmark.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool met = true;
    std::printf("\nFigures beside their floors:\n");
    // Needs both times, so a run filtered to one of the two benchmarks skips the ratio and does
    // not count as a miss. 115 ms against 100 ms gives 1.15 and meets 1.2.
    if (g_cutMs > 0 && g_grabMs > 0) {
        const double ratio = g_grabMs / g_cutMs;
        met = met && ratio <= kGrabFloor;
        std::printf("  grab to processed page %.1f ms, the cut alone %.1f ms\n", g_grabMs, g_cutMs);
        PrintFigure("grab to processed page / the cut alone", ratio, "<=", kGrabFloor, ratio <= kGrabFloor);
    }
    if (g_recordShare >= 0) {
        met = met && g_recordShare >= kRecordFloor;
        PrintFigure("recording: frames encoded / delivered", g_recordShare, ">=", kRecordFloor,
                    g_recordShare >= kRecordFloor);
    }
    // Asked before met, so a failure is not reported as a mere missed floor.
    if (g_failed) return 1;
    return met ? 0 : 2;
}
