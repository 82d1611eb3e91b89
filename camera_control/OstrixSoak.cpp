// Soak test of the live preview: loads libOstrix.so, previews the virtual
// camera for a while and watches the resident memory. Not part of the test
// suite; run by hand:  ostrix_soak [seconds=600] [width=3264 height=2448]
// Exit code 0 when the memory after the first minute grew by less than 32 MB.
#include "camera_control/DLL_OstrixImp.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinSurface.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Scans the status text for the VmRSS line; strtol skips the blanks after the label and stops at
// the unit, which is kB. Gives -1 when the line cannot be found.
long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::string ProgramFolder() {
    char path[4096];
    // readlink writes no terminating null, so one byte is held back for the one added below.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    path[n] = 0;
    std::string s(path);
    return s.substr(0, s.rfind('/') + 1);
}

}  // namespace

// Returns 2 when the setup fails, which keeps that apart from 1, the result for too much growth.
// Width and height count only when both are given.
int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const int width = argc > 3 ? std::atoi(argv[2]) : 3264, height = argc > 3 ? std::atoi(argv[3]) : 2448;
    const char* bin = std::getenv("YP_BIN_DIR");
    const std::string library = (bin ? std::string(bin) + "/" : ProgramFolder() + "../bin/") + "libOstrix.so";
    // RTLD_NOW resolves the library's functions at load, so a missing one shows up here and not in
    // the middle of a long run.
    void* handle = dlopen(library.c_str(), RTLD_NOW);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), dlerror());
        return 2;
    }
    // The strings are the mangled names of the two static methods and must match the exported
    // spelling and parameter types exactly, "Realease" included. The compiler cannot check these
    // casts.
    auto create = reinterpret_cast<CDLL_OstrixImp* (*)()>(dlsym(handle, "_ZN14CDLL_OstrixImp14CreateInstanceEv"));
    auto release = reinterpret_cast<void (*)(CDLL_OstrixImp*&)>(dlsym(handle, "_ZN14CDLL_OstrixImp8RealeaseERPS_"));
    if (!create || !release) return 2;

    std::atomic<long> frames{0}, renders{0};
    // 1370 is the second number given to SetStreamMessages below. The callback captures the
    // counters by reference, so it must be unregistered before they go out of scope.
    HWND window = RegisterWindowHandle([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == 1370) ++frames;
        return 0;
    });
    SetWindowSurfaceSize(window, 1280, 960);
    RegisterWindowSurface(window, [&](const SurfaceFrame&) { ++renders; });

    CDLL_OstrixImp* cam = create();
    // Set before the device is opened, because the renderer reads the mode when it is created.
    cam->SetGdiMode(true);
    cam->SetNotifyWindow(window, 0, 0, 1280, 960);
    cam->SetDeviceName(kVirtualCameraPid, "");
    cam->SetStreamMessages(1404, 1370);
    cam->SetDeviceStatusMessage(1406);
    const std::string log = "/tmp/ostrix_soak.log";
    if (cam->YELK_Initialize(log.c_str()) != 0 || cam->YELK_OpenDevice(0, width, height, 50, 50) != 0) {
        std::fprintf(stderr, "cannot open the virtual camera\n");
        return 2;
    }
    cam->YELK_WaterMark_Add(0, 1, 1, 20, 0, 1, 0, "soak", 255, 255, 255, 200);
    const auto start = std::chrono::steady_clock::now();
    long baseline = -1, peak = 0;
    int lastReport = -1;
    for (;;) {
        // Empties the queue on each pass; posted messages reach the window's callback through this
        // dispatch.
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        const int elapsed = static_cast<int>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
        if (elapsed >= seconds) break;
        // The loop passes many times within one second, so lastReport limits the output to one
        // line per ten seconds.
        if (elapsed % 10 == 0 && elapsed != lastReport) {
            lastReport = elapsed;
            const long rss = ResidentKb();
            // The first report at 60 seconds or later sets the baseline, which leaves the start-up
            // allocations out of the growth.
            if (elapsed >= 60 && baseline < 0) baseline = rss;
            if (baseline >= 0) peak = std::max(peak, rss);
            // True at 0, 60, 120, 180 seconds and so on. 60 / 20 = 3 is odd and turns the view to
            // 90, 120 / 20 = 6 is even and turns it back to 0.
            if (elapsed % 20 == 0 && elapsed / 20 % 3 == 0) cam->YELK_SetAngle(elapsed / 20 % 2 ? 90 : 0);
            std::printf("%4d s  rss %6ld kB  frames %6ld  renders %6ld\n", elapsed, rss, frames.load(), renders.load());
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Read while the device is still open, so that it compares with the baseline, which was also
    // taken during the preview.
    const long end = ResidentKb();
    cam->YELK_CloseDevice(0);
    release(cam);
    // A run of 60 seconds or less ends before a baseline is set; the growth is then 0 and so is
    // the exit code.
    if (baseline < 0) baseline = end;
    std::printf("after the first minute: %ld kB, peak %ld kB, end %ld kB; growth %ld kB; %ld frames, %ld renders\n",
                baseline, peak, end, end - baseline, frames.load(), renders.load());
    RegisterWindowSurface(window, nullptr);
    UnregisterWindowHandle(window);
    return end - baseline < 32 * 1024 ? 0 : 1;
}
