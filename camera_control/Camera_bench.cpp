// From the device library's frame callback to the picture handed to the
// window surface, over the camera object with the virtual camera paused and
// frames of the book-scene generator fed in at the sizes that matter.
#include "camera_control/DLL_Ostrix.h"
#include "platform/book_scene/BookScene.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinSurface.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

struct Bench {
    HWND window = nullptr;
    std::mutex lock;
    std::condition_variable cv;
    long presented = 0;
    CDLL_Ostrix cam;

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
        cam.YELK_Initialize(log.c_str());
        cam.YELK_OpenDevice(0, 1600, 1200, 0, 0);
    }
    ~Bench() {
        cam.YELK_Deinitialize();
        RegisterWindowSurface(window, nullptr);
        UnregisterWindowHandle(window);
    }
    // Feeds one frame and waits until it is on the surface; seconds taken.
    double Frame(int kind, int w, int h, const std::vector<unsigned char>& data, int n) {
        long before;
        {
            std::lock_guard g(lock);
            before = presented;
        }
        const auto t0 = std::chrono::steady_clock::now();
        CDLL_Ostrix::VideoCallback(kind, w, h, n, 0, data.data(), static_cast<int>(data.size()), &cam);
        std::unique_lock l(lock);
        cv.wait(l, [&] { return presented > before; });
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    void Drain() {
        MSG m;  // the frame notices nobody reads
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {}
    }
};

// kind: VDV_FRAME_JPEG, VDV_FRAME_YUY2, or kRestartJpeg (MJPEG with a restart
// marker at the start of every MCU row, as many UVC cameras send it).
constexpr int kRestartJpeg = 2;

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

void CallbackToSurface(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int format = static_cast<int>(state.range(2));
    const int kind = format == kRestartJpeg ? VDV_FRAME_JPEG : format;
    const int surfaceW = 1280, surfaceH = w * 9 == h * 16 ? 720 : 960;
    const auto data = Scene(w, h, format);
    Bench bench(surfaceW, surfaceH);
    int n = 0;
    for (int i = 0; i < 3; ++i) bench.Frame(kind, w, h, data, n++);  // warm the buffers
    for (auto _ : state) {
        state.SetIterationTime(bench.Frame(kind, w, h, data, n++));
        if (n % 16 == 0) bench.Drain();
    }
    state.SetLabel(std::string(format == kRestartJpeg   ? "MJPEG+RST "
                               : kind == VDV_FRAME_JPEG ? "MJPEG "
                                                        : "YUY2 ") +
                   std::to_string(w) + "x" + std::to_string(h) + " -> " + std::to_string(surfaceW) + "x" +
                   std::to_string(surfaceH));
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

BENCHMARK_MAIN();
