// Capture and recording costs on the virtual camera: from a grab to the
// processed single page on disk at 3264 x 2448 next to the page cut alone,
// and recording at 1920 x 1080 (frames encoded against frames kept).
#include "camera_control/DLL_Ostrix.h"
#include "image_server/ImageProcessClient.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/pagora/Pagora.h"
#include "platform/win/WinMessages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr UINT kImageMessage = 1700, kRecordMessage = 1701, kAudioMessage = 1702;

struct Rig {
    CDLL_Ostrix cam;
    HWND window = nullptr;
    fs::path dir;
    int results = 0, progress = 0;

    Rig() {
        dir = fs::temp_directory_path() / ("ostrix_capture_bench_" + std::to_string(getpid()));
        fs::create_directories(dir / "raw");
        fs::create_directories(dir / "work");
        window = RegisterWindowHandle([this](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
            if (m == kImageMessage) {
                ++results;
                cam.FreeEventBuffer(reinterpret_cast<void*>(w));
            } else if (m == kRecordMessage) {
                ++progress;
                cam.FreeEventBuffer(reinterpret_cast<void*>(w));
            } else if (m == kAudioMessage) {
                cam.OnAudioStream(reinterpret_cast<CamAudioData*>(w), 0);
            }
            return 0;
        });
        VCAM_Reset();
        cam.SetNotifyWindow(window, 0, 0, 640, 480);
        cam.SetDeviceName(kVirtualCameraPid, kVirtualCameraPid);
        cam.SetImageMessage(kImageMessage);
        cam.SetRecordMessage(kRecordMessage);
        cam.SetStreamMessages(kAudioMessage, 0);
        cam.SetOriginalFolder((dir / "raw").c_str());
        cam.SetWorkFolder((dir / "work").c_str());
        cam.YELK_Initialize((dir / "ostrix.log").c_str());
    }
    ~Rig() {
        cam.YELK_Deinitialize();
        UnregisterWindowHandle(window);
        std::error_code ec;
        fs::remove_all(dir, ec);
        VCAM_Reset();
    }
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
    bool OpenAndWait(int w, int h) {
        if (cam.YELK_OpenDevice(0, w, h, 0, 0)) return false;
        return Pump(
            [&] {
                CamPicture p{};
                if (cam.CopyLatestPicture(&p)) return false;
                cam.FreeEventBuffer(p.pixels);
                return true;
            },
            10s);
    }
};

std::string BinDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path().append("bin").string(); }

// The page cut alone, on the raw capture a grab wrote.
void BM_CutSinglePageAlone(benchmark::State& state) {
    Rig rig;
    if (!rig.OpenAndWait(3264, 2448)) return state.SkipWithError("open failed");
    rig.cam.YELK_SetProcessType(2);
    const std::string out = (rig.dir / "p.jpg").string();
    rig.cam.YELK_GrabImage(0, out.c_str(), 300, 1, 0, 0, 85, 0, "", nullptr);
    rig.Pump([&] { return rig.results == 1; }, 10s);
    const std::string raw = (rig.dir / "raw" / "p.jpg").string(), work = (rig.dir / "work" / "p.jpg").string();
    ImageProcessParam p{};
    p.nParam76 = 2;
    p.nJpegQuality = 85;
    p.nTypeColor = 1;
    p.isRotateByOri = 1;
    p.isRepairBlackEdge = 1;
    for (auto _ : state) {
        PageCutResult cut{};
        benchmark::DoNotOptimize(PG_CutSinglePageWithBase(raw.c_str(), work.c_str(), out.c_str(), &p, &cut));
    }
}
BENCHMARK(BM_CutSinglePageAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// From the grab to its WM_IMAGE_PROCESS, the page cut done by the server.
void BM_GrabToProcessedPage(benchmark::State& state) {
    if (!StartImageProcessServerProgram(1, BinDir())) return state.SkipWithError("no server");
    {
        Rig rig;
        if (!rig.OpenAndWait(3264, 2448)) return state.SkipWithError("open failed");
        rig.cam.YELK_SetProcessType(1);
        const std::string out = (rig.dir / "p.jpg").string();
        for (auto _ : state) {
            const int before = rig.results;
            rig.cam.YELK_GrabImage(0, out.c_str(), 300, 1, 0, 0, 85, 0, "", nullptr);
            rig.Pump([&] { return rig.results > before; }, 30s);
        }
    }
    StopImageProcessServerProgram(1);
}
BENCHMARK(BM_GrabToProcessedPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Recording at 1920 x 1080: frames encoded per second and frames lost
// against those the camera delivered.
void BM_Record1080p(benchmark::State& state) {
    Rig rig;
    VCAM_SetFrameRate(30);
    const std::string file = (rig.dir / "v.mp4").string();
    for (auto _ : state) {
        rig.progress = 0;
        const std::int64_t start = VCAM_FramesDelivered();
        if (rig.cam.YELK_StartRecord(0, 1920, 1080, file.c_str())) return state.SkipWithError("start failed");
        rig.Pump([] { return false; }, 3000ms);
        const std::int64_t delivered = VCAM_FramesDelivered() - start;
        rig.cam.YELK_StopRecord();
        rig.Pump([] { return false; }, 50ms);
        state.counters["fps_encoded"] = rig.progress / 3.0;
        state.counters["frames_delivered"] = static_cast<double>(delivered);
        state.counters["frames_encoded"] = rig.progress;
    }
}
BENCHMARK(BM_Record1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
