// From the device library's frame callback to the picture handed to the
// window surface, over the camera object with the virtual camera paused and
// frames of the book-scene generator fed in at the sizes that matter, side by
// side with a plain full-size decode of the same frame (TurboJPEG into a
// reused buffer). The ratio of the two is printed beside its floor.
#include "camera_control/DLL_Ostrix.h"
#include "platform/book_scene/BookScene.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinSurface.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace {

using namespace std::chrono_literals;

// kind: VDV_FRAME_JPEG, VDV_FRAME_YUY2, or kRestartJpeg (MJPEG with a restart
// marker at the start of every MCU row, as many UVC cameras send it).
constexpr int kRestartJpeg = 2;

// Callback-to-surface time at most this share of the full-size decode.
constexpr double kFloor = 0.5;

struct Bench {
    HWND window = nullptr;
    std::mutex lock;
    std::condition_variable cv;
    long presented = 0;
    CDLL_Ostrix cam;
    bool ready = false;

    Bench(int surfaceW, int surfaceH) {
        window = RegisterWindowHandle(nullptr);
        SetWindowSurfaceSize(window, surfaceW, surfaceH);
        RegisterWindowSurface(window, [this](const SurfaceFrame&) {
            std::lock_guard g(lock);
            ++presented;
            cv.notify_all();
        });
        VCAM_Reset();
        VCAM_SetPaused(true);
        VCAM_SetFrameRate(30);
        cam.SetGdiMode(true);
        cam.SetNotifyWindow(window, 0, 0, surfaceW, surfaceH);
        cam.SetDeviceName(kVirtualCameraPid, "");
        cam.SetStreamMessages(1404, 1370);
        const auto log = std::filesystem::temp_directory_path() / "camera_bench.log";
        ready = cam.YELK_Initialize(log.c_str()) == 0 && cam.YELK_OpenDevice(0, 1600, 1200, 0, 0) == 0;
    }
    ~Bench() {
        cam.YELK_Deinitialize();
        RegisterWindowSurface(window, nullptr);
        UnregisterWindowHandle(window);
    }
    // Feeds one frame and waits until it is on the surface: seconds taken,
    // or -1 when it never arrived (the frame was not decoded).
    double Frame(int kind, int w, int h, const std::vector<unsigned char>& data, int n) {
        long before;
        {
            std::lock_guard g(lock);
            before = presented;
        }
        const auto t0 = std::chrono::steady_clock::now();
        CDLL_Ostrix::VideoCallback(kind, w, h, n, 0, data.data(), static_cast<int>(data.size()), &cam);
        std::unique_lock l(lock);
        if (!cv.wait_for(l, 5s, [&] { return presented > before; })) return -1;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    void Drain() {
        MSG m;  // the frame notices nobody reads
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {}
    }
};

std::vector<unsigned char> Scene(int w, int h, int kind) {
    yp::book_scene::SceneSetup setup;
    setup.size = cv::Size(w, h);
    setup.layout = yp::book_scene::Layout::Spread;
    setup.curl = 0.3f;
    setup.masks = false;
    const yp::book_scene::Scene s = yp::book_scene::MakeScene(setup);
    std::vector<unsigned char> out;
    if (kind == VDV_FRAME_JPEG || kind == kRestartJpeg) {
        std::vector<int> options = {cv::IMWRITE_JPEG_QUALITY, 85};
        if (kind == kRestartJpeg) options.insert(options.end(), {cv::IMWRITE_JPEG_RST_INTERVAL, (w + 15) / 16});
        cv::imencode(".jpg", s.image, out, options);
    } else {
        cv::Mat yuv;
        cv::cvtColor(s.image, yuv, cv::COLOR_BGR2YUV);
        out.resize(static_cast<std::size_t>(w) * h * 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const cv::Vec3b p = yuv.at<cv::Vec3b>(y, x);
                out[(static_cast<std::size_t>(y) * w + x) * 2] = p[0];
                out[(static_cast<std::size_t>(y) * w + x) * 2 + 1] = x % 2 ? p[2] : p[1];
            }
    }
    return out;
}

std::string Label(int w, int h, int format) {
    return std::string(format == kRestartJpeg     ? "MJPEG+RST "
                       : format == VDV_FRAME_JPEG ? "MJPEG "
                                                  : "YUY2 ") +
           std::to_string(w) + "x" + std::to_string(h);
}

// Mean milliseconds of each measured run, by label.
std::map<std::string, double> g_surface, g_decode;

void CallbackToSurface(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int format = static_cast<int>(state.range(2));
    const int kind = format == kRestartJpeg ? VDV_FRAME_JPEG : format;
    const int surfaceW = 1280, surfaceH = w * 9 == h * 16 ? 720 : 960;
    const auto data = Scene(w, h, format);
    Bench bench(surfaceW, surfaceH);
    if (!bench.ready) return state.SkipWithError("the camera object did not open");
    int n = 0;
    for (int i = 0; i < 3; ++i)  // warm the buffers
        if (bench.Frame(kind, w, h, data, n++) < 0) return state.SkipWithError("a frame never reached the surface");
    double total = 0;
    for (auto _ : state) {
        const double s = bench.Frame(kind, w, h, data, n++);
        if (s < 0) return state.SkipWithError("a frame never reached the surface");
        state.SetIterationTime(s);
        total += s;
        if (n % 16 == 0) bench.Drain();
    }
    const std::string label = Label(w, h, format);
    g_surface[label] = total * 1000 / static_cast<double>(state.iterations());
    state.SetLabel(label + " -> " + std::to_string(surfaceW) + "x" + std::to_string(surfaceH));
}

// The same frame decoded whole, as a decoder does without any of the above.
void FullSizeDecode(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int format = static_cast<int>(state.range(2));
    const auto data = Scene(w, h, format);
    tjhandle decoder = tjInitDecompress();
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = tjDecompress2(decoder, data.data(), static_cast<unsigned long>(data.size()), pixels.data(), w, 0,
                                     h, TJPF_BGR, 0);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0) {
            tjDestroy(decoder);
            return state.SkipWithError("the frame did not decode");
        }
        state.SetIterationTime(s);
        total += s;
    }
    tjDestroy(decoder);
    const std::string label = Label(w, h, format);
    g_decode[label] = total * 1000 / static_cast<double>(state.iterations());
    state.SetLabel(label);
}

}  // namespace

BENCHMARK(CallbackToSurface)
    ->Args({1920, 1080, VDV_FRAME_JPEG})
    ->Args({1920, 1080, kRestartJpeg})
    ->Args({1920, 1080, VDV_FRAME_YUY2})
    ->Args({3264, 2448, VDV_FRAME_JPEG})
    ->Args({3264, 2448, kRestartJpeg})
    ->Args({3264, 2448, VDV_FRAME_YUY2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK(FullSizeDecode)
    ->Args({1920, 1080, VDV_FRAME_JPEG})
    ->Args({1920, 1080, kRestartJpeg})
    ->Args({3264, 2448, VDV_FRAME_JPEG})
    ->Args({3264, 2448, kRestartJpeg})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::size_t runs = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool met = true, any = false;
    std::printf("\nCallback to surface against the full-size decode of the same frame (floor %.2f):\n", kFloor);
    for (const auto& [label, decode] : g_decode) {
        const auto s = g_surface.find(label);
        if (s == g_surface.end()) continue;
        const double ratio = s->second / decode;
        any = true;
        met = met && ratio <= kFloor;
        std::printf("  %-20s %7.2f ms / %7.2f ms = %.2f  (floor %.2f) %s\n", label.c_str(), s->second, decode, ratio,
                    kFloor, ratio <= kFloor ? "met" : "MISSED");
    }
    // A benchmark that stopped with an error has no figure: the run failed.
    const std::size_t expected = g_surface.size() + g_decode.size();
    if (runs == 0 || expected < runs) return 1;
    return any && !met ? 2 : 0;
}
