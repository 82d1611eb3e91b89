// Speed figures of the presenter's grabber at 1920 x 1080 on the virtual
// camera (30 frames a second), each beside its floor:
// - live with 20 strokes: every delivered frame painted; the process's CPU
//   per frame less the camera's alone (composing and painting), against
//   LibVIM's preview decode of the same frames (all its threads);
// - recording: no frame dropped; process CPU per frame against the camera
//   library's own recording of the same camera;
// - stopping that recording: the longest the UI loop waits, and the time
//   to the whole file against `ffmpeg -c copy` of it;
// - playing it 1:1 in a 1920 x 1080 area and reduced in the main window's
//   video area: frames shown at its rate; decode CPU (the decoding threads'
//   less what drawing the display pictures took on them) and the process's
//   CPU (decoding, drawing, painting, sound), each against
//   `ffmpeg -threads 2 -i FILE -f null -`; and seeks to their frame.
// CPU is measured as CPU time (process, or the threads named), never wall
// time; ffmpeg's as its user + sys time (the median of three runs). Runs
// last PRESENTER_BENCH_SECONDS (default 10) instead of the 60 s and the
// 10-minute recording the floors were set for. Meant for 2 cores (taskset -c 0,1). Every timed step is
// checked: a failed step ends the program with 1, a missed floor with 2.
#include "camera_control/DLL_OstrixImp.h"
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/dui/UITesting.h"
#include "platform/dui/UIlib.h"
#include "platform/grabber/YelkCammerGrabberImp.h"
#include "testing/BenchFigures.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using yp::bench::Check;
using yp::bench::Clock;
using yp::bench::g_failures;
using yp::bench::Ms;
using yp::bench::Wanted;

constexpr int kWidth = 1920, kHeight = 1080, kFps = 30;
constexpr int kAreaWidth = 1140, kAreaHeight = 910;  // the main window's video area at 1600 x 1000
constexpr UINT kLiveFinish = 1368, kNotice = 1369, kFrame = 1370, kProgress = 1371;
constexpr UINT kPlayProgress = 1379, kPlayFinish = 1380;
constexpr UINT kOstrixRecord = 1701, kOstrixAudio = 1702;

constexpr double kComposeFloor = 1.5;    // compose + paint / preview decode
constexpr double kRecordCpuFloor = 1.2;  // grabber / camera library, CPU per recorded frame
constexpr double kUiWaitFloorMs = 100;   // longest UI loop turn while a recording stops
constexpr double kFinishFloor = 1.2;     // finishing / ffmpeg -c copy
constexpr double kShownFloor = 0.98;     // frames shown at the file's rate
constexpr double kPlayCpuFloor = 1.3;    // playing / ffmpeg -threads 2 -f null
constexpr double kSeekFloorMs = 300;     // a seek to its frame shown

double CpuMs(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return -1;
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double ProcessCpuMs() { return CpuMs(CLOCK_PROCESS_CPUTIME_ID); }
double ThisThreadCpuMs() { return CpuMs(CLOCK_THREAD_CPUTIME_ID); }

// The CPU clock of another thread of this process (the kernel's per-thread
// clock id, as pthread_getcpuclockid makes it).
double ThreadCpuMs(pid_t tid) { return CpuMs(static_cast<clockid_t>((~static_cast<clockid_t>(tid) << 3) | 6)); }

// The thread of this process with that name; 0 when none.
pid_t ThreadNamed(const std::string& name) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(e.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n == name) return static_cast<pid_t>(std::stol(e.path().filename().string()));
    }
    return 0;
}

// CPU of every thread of this process, by thread id, with its name.
struct ThreadCpu {
    pid_t tid;
    std::string name;
    double ms;
};
std::vector<ThreadCpu> ThreadTimes() {
    std::vector<ThreadCpu> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(e.path() / "comm");
        std::string n;
        std::getline(comm, n);
        const auto tid = static_cast<pid_t>(std::stol(e.path().filename().string()));
        out.push_back({tid, n, ThreadCpuMs(tid)});
    }
    return out;
}

// The CPU threads took between two ThreadTimes, summed by name (a thread
// that came meanwhile counts whole; threads that ended meanwhile are not seen).
std::vector<std::pair<std::string, double>> ThreadCpuSince(const std::vector<ThreadCpu>& before,
                                                           const std::vector<ThreadCpu>& now) {
    std::vector<std::pair<std::string, double>> out;
    for (const ThreadCpu& t : now) {
        double ms = t.ms;
        for (const ThreadCpu& b : before)
            if (b.tid == t.tid) ms -= b.ms;
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == t.name; });
        if (it == out.end())
            out.emplace_back(t.name, ms);
        else
            it->second += ms;
    }
    return out;
}

void PrintThreadCpu(const std::vector<ThreadCpu>& before, const std::vector<ThreadCpu>& now = ThreadTimes()) {
    auto spent = ThreadCpuSince(before, now);
    std::sort(spent.begin(), spent.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::printf("  CPU by thread:");
    for (std::size_t i = 0; i < spent.size() && i < 6; ++i)
        if (spent[i].second >= 1) std::printf(" %s %.0f ms;", spent[i].first.c_str(), spent[i].second);
    std::printf("\n");
}

struct Figure {
    std::string what;
    double value;
    const char* relation;
    double floor;
};
std::vector<Figure> g_figures;
void Record(const std::string& what, double value, const char* relation, double floor) {
    g_figures.push_back({what, value, relation, floor});
}
bool Met(const Figure& f) { return f.relation[0] == '<' ? f.value <= f.floor : f.value >= f.floor; }

// A program run to its end: wall time, user + sys time and its exit code.
struct Run {
    int code = -1;
    double wallMs = 0, cpuMs = 0;
};
Run RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Run r;
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return r;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid) return r;
    r.wallMs = Ms(t0, Clock::now());
    r.cpuMs = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The same program run three times (a shared machine's noise): the
// median wall and CPU times, and the first failing exit code.
Run MedianRun(const std::vector<std::string>& args) {
    std::vector<double> wall, cpu;
    Run out;
    out.code = 0;
    for (int i = 0; i < 3; ++i) {
        const Run r = RunProgram(args);
        if (r.code != 0 && out.code == 0) out.code = r.code;
        wall.push_back(r.wallMs);
        cpu.push_back(r.cpuMs);
    }
    out.wallMs = yp::bench::Median(wall);
    out.cpuMs = yp::bench::Median(cpu);
    return out;
}

// Video packets of a file, counted by ffprobe; -1 when it cannot.
long VideoFrames(const fs::path& file) {
    const std::string cmd =
        "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "
        "-of csv=p=0 '" +
        file.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    long n = -1;
    if (std::fscanf(p, "%ld", &n) != 1) n = -1;
    pclose(p);
    return n;
}

// The window every message of the grabber, the player and the camera
// library goes to.
class BenchWindow : public WindowImplBase {
public:
    std::function<void(UINT, WPARAM)> onMessage;

protected:
    CDuiString GetSkinFolder() override { return ""; }
    CDuiString GetSkinFile() override {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Window size=\"1920,1080\"><VerticalLayout /></Window>";
    }
    LPCTSTR GetWindowClassName() const override { return "PresenterBench"; }
    LRESULT HandleCustomMessage(UINT m, WPARAM w, LPARAM, BOOL& handled) override {
        if (onMessage && m >= 1360 && m <= 1710) {
            onMessage(m, w);
            return 0;
        }
        handled = FALSE;
        return 0;
    }
};

// The paint of the presenter's video control: the grabber's picture 1:1
// into the window's context (here a 1920 x 1080 memory context).
struct PaintTarget {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP old = nullptr;
    void* bits = nullptr;
    PaintTarget() {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biBitCount = 32;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (dc && bitmap) old = SelectObject(dc, bitmap);
    }
    ~PaintTarget() {
        if (dc && old) SelectObject(dc, old);
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
    }
    bool Ready() const { return dc && bitmap && bits; }
    void Paint(CYelkCammerGrabberImp* g) {
        g->Paint([&](const SurfaceFrame& f, int left, int top) {
            BITMAPINFO info{};
            info.bmiHeader.biWidth = f.width;
            info.bmiHeader.biHeight = -f.height;
            info.bmiHeader.biBitCount = 32;
            SetDIBitsToDevice(dc, left, top, static_cast<DWORD>(f.width), static_cast<DWORD>(f.height), 0, 0, 0,
                              static_cast<UINT>(f.height), f.pixels, &info, DIB_RGB_COLORS);
        });
    }
};

// Runs the UI loop, waiting for its events as the program's loop does,
// until pred holds or timeoutMs passed. A 10 ms probe timer keeps it
// turning; the longest gap between two probes, less 10 ms, is the longest
// the loop was held up (kept in *longestMs when given).
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs, double* longestMs = nullptr) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QTimer probe;
    probe.setInterval(10);
    auto last = Clock::now();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (longestMs) *longestMs = std::max(*longestMs, Ms(last, now) - 10.0);
        last = now;
    });
    probe.start();
    while (!pred()) {
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// The camera's frames stop; true once the grabber has composed and painted
// everything it was given (nothing changed for 300 ms).
bool Settle(const std::function<std::int64_t()>& counter) {
    VCAM_SetPaused(true);
    std::int64_t last = -1;
    auto since = Clock::now();
    return PumpUntil(
        [&] {
            const std::int64_t now = counter();
            if (now != last) {
                last = now;
                since = Clock::now();
            }
            return Ms(since, Clock::now()) >= 300;
        },
        20000);
}

// The 20 strokes: curves, lines, rectangles, ellipses and triangles over the picture.
void DrawStrokes(CYelkCammerGrabberImp* g) {
    const int codes[] = {VIDREL_DRAW_CURVE, VIDREL_DRAW_LINE, VIDREL_DRAW_RECT, VIDREL_DRAW_OVAL, VIDREL_DRAW_TRIANGLE};
    g->SetLineWidth(5);
    for (int i = 0; i < 20; ++i) {
        const int code = codes[i % 5] + (i / 5) % 3;  // solid, dashed and dotted
        g->SetDrawMode(code);
        g->SetPenColor(255 - i * 10, i * 12, 128);
        const int x = 100 + (i % 5) * 340, y = 120 + (i / 5) * 230;
        g->OnLButtonDown(MK_LBUTTON, x, y);
        for (int s = 1; s <= 20; ++s)
            g->OnMouseMove(MK_LBUTTON, x + s * 12, y + static_cast<int>(60 * std::sin(s * 0.4)) + s * 6);
        g->OnLButtonUp(0, x + 240, y + 180);
    }
}

struct Bench {
    fs::path dir;
    int seconds = 10;
    BenchWindow window;
    HWND hwnd = nullptr;
    CYelkCammerGrabberImp* grabber = nullptr;
    PaintTarget target;
    bool paintOnFrame = false;
    double paintCpuMs = 0;
    double cameraCpuMs = -1;  // process CPU a frame of the camera alone
    std::int64_t progressRecords = 0;
    int finished = 0, failedNotices = 0;
    // Playback.
    struct Shown {
        std::int64_t ms;
        std::int32_t kind;
        Clock::time_point at;
    };
    std::vector<Shown> shown;
    bool playEnded = false;
    // The camera library.
    CDLL_OstrixImp* ostrix = nullptr;
    std::int64_t ostrixFrames = 0;

    void OnMessage(UINT m, WPARAM w) {
        auto* record = reinterpret_cast<VidrelRecord*>(w);
        if (m == kFrame) {
            // The control gives the record back and repaints.
            grabber->ProcessFrameEvent(record, 0);
            if (paintOnFrame) {
                const double t = ThisThreadCpuMs();
                target.Paint(grabber);
                paintCpuMs += ThisThreadCpuMs() - t;
            }
        } else if (m == kProgress) {
            ++progressRecords;
            grabber->FreeEventRecord(record);
        } else if (m == kNotice) {
            if (w == VIDREL_NOTICE_RECORD_FINISHED) ++finished;
            if (w == VIDREL_NOTICE_RECORD_FAILED) ++failedNotices;
        } else if (m == kPlayProgress) {
            if (record) shown.push_back({record->value, record->kind, Clock::now()});
            grabber->ShowPlaybackFrame(record);
        } else if (m == kPlayFinish) {
            playEnded = true;
        } else if (m == kLiveFinish) {
            Check(false, "the live stream ended by itself");
        } else if (m == kOstrixRecord) {
            ++ostrixFrames;
            if (ostrix) ostrix->FreeEventBuffer(reinterpret_cast<void*>(w));
        } else if (m == kOstrixAudio) {
            if (ostrix) ostrix->OnAudioStream(reinterpret_cast<CamAudioData*>(w), 0);
        }
    }

    bool Open() {
        window.onMessage = [this](UINT m, WPARAM w) { OnMessage(m, w); };
        hwnd = window.Create(nullptr, "PresenterBench", WS_POPUP | WS_VISIBLE, 0);
        if (!Check(hwnd != nullptr, "the bench window")) return false;
        grabber = CYelkCammerGrabberImp::CreateSelfInstance(hwnd, 0, 0, kWidth, kHeight);
        if (!Check(grabber != nullptr, "the grabber")) return false;
        grabber->SetLogFile((dir / "Vidrel.log").string());
        grabber->SetFinishMessage(kLiveFinish);
        grabber->SetEventMessage2(kNotice);
        grabber->SetFrameMessage(kFrame, 0);
        grabber->SetRecordProgressMessage(kProgress);
        grabber->SetProgressMessage(kPlayProgress);
        return Check(target.Ready(), "the paint target");
    }
    ~Bench() {
        if (grabber) grabber->Release();
        if (ostrix) CDLL_OstrixImp::Realease(ostrix);
        if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
        DuiTest::Pump(20);
    }

    // LibVIM's preview decode (to the display size) of frames the camera
    // delivers: CPU per frame.
    double PreviewDecodeMs() {
        struct Frames {
            std::mutex lock;
            std::vector<std::vector<unsigned char>> jpegs;
        } got;
        void* device = VDV_Create();
        void* image = VIM_Create();
        if (!Check(device && image, "the device and image libraries")) return -1;
        VDV_Startup(device, nullptr);
        VIM_Startup(image);
        VDV_VIDEO_FORMAT format{0, kWidth, kHeight, 0};
        auto keep = [](int kind, int, int, int, int, const void* data, int length, void* context) {
            auto* f = static_cast<Frames*>(context);
            std::lock_guard g(f->lock);
            if (kind == VDV_FRAME_JPEG && data && length > 0 && f->jpegs.size() < 90) {
                const auto* b = static_cast<const unsigned char*>(data);
                f->jpegs.emplace_back(b, b + length);
            }
        };
        double perFrame = -1;
        if (Check(VDV_OpenDeviceEx(device, nullptr, 0, kVirtualCameraPid, &format, keep, 0, &got) == VDV_OK &&
                      VDV_StartPreview(device) == VDV_OK,
                  "the camera opened for the reference frames")) {
            PumpUntil(
                [&] {
                    std::lock_guard g(got.lock);
                    return got.jpegs.size() >= 90;
                },
                20000);
            // The camera alone (its frames made and handed over): process CPU a frame.
            const std::int64_t d0 = VCAM_FramesDelivered();
            const double t0 = ProcessCpuMs();
            PumpUntil([] { return false; }, seconds * 1000);
            const std::int64_t delivered = VCAM_FramesDelivered() - d0;
            if (Check(delivered > 0, "frames of the camera alone"))
                cameraCpuMs = (ProcessCpuMs() - t0) / static_cast<double>(delivered);
            VDV_StopPreview(device);
            VDV_CloseDevice(device);
            std::lock_guard g(got.lock);
            if (Check(got.jpegs.size() >= 90, "90 reference frames")) {
                // The decode runs in strips on the image library's threads
                // too: all of the process's CPU counts (the camera is closed).
                const double t0 = ProcessCpuMs(), own0 = ThisThreadCpuMs();
                int decoded = 0;
                for (const auto& j : got.jpegs) {
                    unsigned char* pixels = nullptr;
                    int w = 0, h = 0, whole = 0;
                    const int e = VIM_JPEG_To_DIB_Scaled(image, j.data(), static_cast<int>(j.size()), kWidth, kHeight,
                                                         &w, &h, &pixels, &whole);
                    if (Check(e == VIM_OK && pixels && w == kWidth && h == kHeight, "a preview decode")) ++decoded;
                    VUT_Free(pixels);
                }
                if (decoded) {
                    perFrame = (ProcessCpuMs() - t0) / decoded;
                    std::printf("LibVIM's preview decode: %.2f ms CPU a frame (%.2f ms of it on the calling thread)\n",
                                perFrame, (ThisThreadCpuMs() - own0) / decoded);
                }
            }
        }
        VIM_Cleanup(image);
        VIM_Delete(image);
        VDV_Cleanup(device);
        VDV_Delete(device);
        return perFrame;
    }

    bool OpenCamera() {
        grabber->SetDisplayRect(0, 0, kWidth, kHeight);
        grabber->SetCaptureSize(kWidth, kHeight);
        if (!Check(grabber->OpenDevice(kVirtualCameraPid, "YELK MIC") == S_OK, "the grabber opened the camera"))
            return false;
        paintOnFrame = true;
        return Check(PumpUntil([&] { return grabber->PaintedPictures() > 3; }, 20000), "the first live pictures");
    }

    void Live(double decodeMs) {
        if (!Check(grabber->GetDrawingState() == 20, "20 strokes on the picture")) return;
        if (!Check(Settle([&] { return grabber->PaintedPictures(); }), "the live picture settled")) return;
        const pid_t composer = ThreadNamed("vidrel-live");
        if (!Check(composer != 0, "the composing thread")) return;
        const std::int64_t d0 = VCAM_FramesDelivered(), c0 = grabber->ComposedPictures(),
                           p0 = grabber->PaintedPictures();
        const auto threads = ThreadTimes();
        const double t0 = ThreadCpuMs(composer), p0cpu = ProcessCpuMs();
        paintCpuMs = 0;
        VCAM_SetPaused(false);
        PumpUntil([] { return false; }, seconds * 1000);
        if (!Check(Settle([&] { return grabber->PaintedPictures(); }), "the live picture settled")) return;
        const double composeCpu = ThreadCpuMs(composer) - t0, processCpu = ProcessCpuMs() - p0cpu;
        const std::int64_t delivered = VCAM_FramesDelivered() - d0, composed = grabber->ComposedPictures() - c0,
                           painted = grabber->PaintedPictures() - p0;
        if (!Check(delivered > 0 && painted > 0, "live frames")) return;
        // The process less the camera alone: composing (with the image
        // library's helper threads), painting and the UI loop.
        const double perFrame = processCpu / static_cast<double>(delivered) - cameraCpuMs;
        std::printf(
            "live %d s: %lld frames delivered, %lld composed, %lld painted; process %.2f ms CPU a frame, the camera "
            "alone %.2f ms: %.2f ms for the presenter (its composing thread %.2f ms, the paint %.2f ms); LibVIM's "
            "preview decode %.2f ms\n",
            seconds, static_cast<long long>(delivered), static_cast<long long>(composed),
            static_cast<long long>(painted), processCpu / delivered, cameraCpuMs, perFrame, composeCpu / painted,
            paintCpuMs / painted, decodeMs);
        PrintThreadCpu(threads);
        Record("live: frames delivered and not shown", static_cast<double>(delivered - painted), "<=", 0);
        if (decodeMs > 0 && cameraCpuMs >= 0)
            Record("live: compose + paint / preview decode (CPU)", perFrame / decodeMs, "<=", kComposeFloor);
    }

    // Records for the bench's seconds; the recording keeps running (the
    // camera paused) for the stop. Process CPU per recorded frame.
    double Recording(const fs::path& file) {
        progressRecords = 0;
        if (!Check(grabber->StartRecord(file.string()) == S_OK, "the recording started")) return -1;
        VCAM_SetPaused(false);
        PumpUntil([&] { return progressRecords > 5; }, 20000);
        if (!Check(Settle([&] { return progressRecords; }), "the recording settled")) return -1;
        const std::int64_t d0 = VCAM_FramesDelivered(), r0 = progressRecords;
        const auto threads = ThreadTimes();
        const double t0 = ProcessCpuMs();
        VCAM_SetPaused(false);
        PumpUntil([] { return false; }, seconds * 1000);
        if (!Check(Settle([&] { return progressRecords; }), "the recording settled")) return -1;
        const double cpu = ProcessCpuMs() - t0;
        const std::int64_t delivered = VCAM_FramesDelivered() - d0, recorded = progressRecords - r0;
        if (!Check(recorded > 0 && failedNotices == 0, "frames recorded")) return -1;
        std::printf("recording %d s: %lld frames delivered, %lld recorded, %.2f ms CPU a frame\n", seconds,
                    static_cast<long long>(delivered), static_cast<long long>(recorded), cpu / recorded);
        PrintThreadCpu(threads);
        Record("recording: frames dropped", static_cast<double>(delivered - recorded), "<=", 0);
        return cpu / static_cast<double>(recorded);
    }

    // Stops the recording with the live picture running: the longest UI
    // loop turn, and the time until the file is whole against ffmpeg's copy.
    void Stop(const fs::path& file) {
        VCAM_SetPaused(false);
        PumpUntil([] { return false; }, 500);
        const int before = finished;
        double longest = 0;
        const auto t0 = Clock::now();
        grabber->StopRecord();
        const double call = Ms(t0, Clock::now());
        const bool done = PumpUntil([&] { return finished > before; }, 60000, &longest);
        const double finishMs = Ms(t0, Clock::now());
        longest = std::max(longest, call);
        if (!Check(done && fs::exists(file) && !fs::exists(file.string() + ".part"), "the recording was finished"))
            return;
        int ms = 0, w = 0, h = 0;
        if (!Check(grabber->GetMediaInfo(file.string(), &ms, &w, &h) && w == kWidth && h == kHeight,
                   "the recording reads as a 1920 x 1080 video"))
            return;
        const fs::path copy = dir / "copy.mp4";
        const Run ff =
            MedianRun({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.string(), "-c", "copy", copy.string()});
        if (!Check(ff.code == 0 && fs::exists(copy), "ffmpeg -c copy")) return;
        std::printf(
            "stop: %.1f MB, %d ms long; finished in %.0f ms, ffmpeg -c copy %.0f ms (%.0f ms CPU); longest "
            "UI loop turn %.1f ms\n",
            static_cast<double>(fs::file_size(file)) / 1048576.0, ms, finishMs, ff.wallMs, ff.cpuMs, longest);
        Record("stop: longest UI loop turn (ms)", longest, "<=", kUiWaitFloorMs);
        Record("stop: finishing / ffmpeg -c copy (wall)", finishMs / ff.wallMs, "<=", kFinishFloor);
    }

    // The camera library's recording of the same camera: process CPU per frame.
    double OstrixRecording(const fs::path& file) {
        ostrix = CDLL_OstrixImp::CreateInstance();
        if (!Check(ostrix != nullptr, "the camera library")) return -1;
        ostrix->SetNotifyWindow(hwnd, 0, 0, kWidth, kHeight);
        ostrix->SetDeviceName(kVirtualCameraPid, kVirtualCameraPid);
        ostrix->SetRecordMessage(static_cast<std::uint16_t>(kOstrixRecord));
        ostrix->SetStreamMessages(static_cast<std::uint16_t>(kOstrixAudio), 0);
        ostrix->SetOriginalFolder(dir.c_str());
        ostrix->SetWorkFolder(dir.c_str());
        if (!Check(ostrix->YELK_Initialize((dir / "ostrix.log").c_str()) == 0, "the camera library started")) return -1;
        VCAM_SetPaused(false);
        if (!Check(ostrix->YELK_StartRecord(0, kWidth, kHeight, file.c_str()) == 0,
                   "the camera library's recording started"))
            return -1;
        PumpUntil([&] { return ostrixFrames > 5; }, 20000);
        double perFrame = -1;
        if (Check(Settle([&] { return ostrixFrames; }), "the camera library's recording settled")) {
            const std::int64_t d0 = VCAM_FramesDelivered(), r0 = ostrixFrames;
            const double t0 = ProcessCpuMs();
            VCAM_SetPaused(false);
            PumpUntil([] { return false; }, seconds * 1000);
            if (Check(Settle([&] { return ostrixFrames; }), "the camera library's recording settled")) {
                const double cpu = ProcessCpuMs() - t0;
                const std::int64_t delivered = VCAM_FramesDelivered() - d0, recorded = ostrixFrames - r0;
                if (Check(recorded > 0, "frames recorded by the camera library")) {
                    perFrame = cpu / static_cast<double>(recorded);
                    std::printf(
                        "camera library recording %d s: %lld frames delivered, %lld recorded, %.2f ms CPU a "
                        "frame\n",
                        seconds, static_cast<long long>(delivered), static_cast<long long>(recorded), perFrame);
                }
            }
        }
        ostrix->YELK_StopRecord();
        ostrix->YELK_Deinitialize();
        VCAM_SetPaused(false);
        return perFrame;
    }

    // Plays the file through in a display rectangle of w x h; false when a step failed.
    bool PlayThrough(const fs::path& file, long frames, const Run& ff, int w, int h, const std::string& what) {
        grabber->SetDisplayRect(0, 0, w, h);
        grabber->SetNotifyWindow(hwnd);
        grabber->SetFinishMessage(kPlayFinish);
        shown.clear();
        playEnded = false;
        const auto threads = ThreadTimes();
        const double t0 = ProcessCpuMs(), draw0 = grabber->PlaybackDrawCpuMs();
        const auto w0 = Clock::now();
        const std::int64_t length = grabber->OpenMediaFile(file.string());
        if (!Check(length > 0, "the recording opened for playing")) return false;
        // Threads are looked at near the end: the decoder's ends with the file.
        std::vector<ThreadCpu> late;
        double drawLate = 0;
        const bool ended = PumpUntil(
            [&] {
                if (late.empty() && static_cast<long>(shown.size()) >= frames * 9 / 10) {
                    late = ThreadTimes();
                    drawLate = grabber->PlaybackDrawCpuMs();
                }
                return playEnded;
            },
            static_cast<int>(length) * 1000 + 30000);
        const double cpu = ProcessCpuMs() - t0, wall = Ms(w0, Clock::now());
        if (!Check(ended && shown.size() > 1, "the recording played to its end")) return false;
        if (!Check(!late.empty(), "the threads looked at near the end")) return false;
        PrintThreadCpu(threads, late);
        // The decoding thread (with the decoder's own threads) up to 9/10 of
        // the file: decoding, and drawing the frames into display pictures.
        double decoder = 0;
        for (const auto& [name, ms] : ThreadCpuSince(threads, late))
            if (name == "vidrel-decode") decoder += ms;
        const double lateFrames = static_cast<double>(frames) * 9 / 10,
                     ffFrame = ff.cpuMs / static_cast<double>(frames);
        const double drawFrame = (drawLate - draw0) / lateFrames, decodeFrame = decoder / lateFrames - drawFrame;
        std::printf(
            "  the decoding thread: %.2f ms CPU a frame (to 9/10 of the file): decoding %.2f ms, drawing %.2f ms; "
            "ffmpeg %.2f ms a frame\n",
            decoder / lateFrames, decodeFrame, drawFrame, ffFrame);
        // A picture is shown at the file's rate when it came no more than
        // 100 ms after its time on the clock of the first.
        shown.pop_back();  // the end's record repeats the last picture
        long onTime = 0;
        for (const Shown& s : shown)
            if (Ms(shown.front().at, s.at) - static_cast<double>(s.ms - shown.front().ms) <= 100.0) ++onTime;
        std::printf(
            "playing %ld frames (%lld s) at %d x %d in %.0f ms: %zu shown, %ld at the file's rate; %.0f ms CPU, ffmpeg "
            "-threads 2 -f null %.0f ms CPU\n",
            frames, static_cast<long long>(length), w, h, wall, shown.size(), onTime, cpu, ff.cpuMs);
        Record("playing" + what + ": frames shown at the file's rate / frames", static_cast<double>(onTime) / frames,
               ">=", kShownFloor);
        Record("playing" + what + ": decode CPU / ffmpeg -threads 2 -f null", decodeFrame / ffFrame,
               "<=", kPlayCpuFloor);
        Record("playing" + what + ": process CPU / ffmpeg -threads 2 -f null", cpu / ff.cpuMs, "<=", kPlayCpuFloor);
        return true;
    }

    void Playback(const fs::path& file) {
        const long frames = VideoFrames(file);
        if (!Check(frames > 0, "the recording's frames counted")) return;
        const Run ff =
            MedianRun({"ffmpeg", "-nostdin", "-v", "error", "-threads", "2", "-i", file.string(), "-f", "null", "-"});
        if (!Check(ff.code == 0, "ffmpeg -f null")) return;
        // 1:1 in a 1920 x 1080 area, and reduced in the main window's video
        // area at the size the window tests use (1600 x 1000).
        if (!PlayThrough(file, frames, ff, kWidth, kHeight, "")) return;
        if (!PlayThrough(file, frames, ff, kAreaWidth, kAreaHeight, " in the main window's area")) return;

        // Seeks while playing: from the call to the record of the frame there.
        grabber->SetDisplayRect(0, 0, kWidth, kHeight);
        shown.clear();
        playEnded = false;
        const std::int64_t length = grabber->OpenMediaFile(file.string());
        if (!Check(length > 0, "the recording opened again")) return;
        PumpUntil([&] { return !shown.empty(); }, 10000);
        double longest = 0;
        for (const std::int64_t to : {length * 2 / 3, std::int64_t{1}, length / 2, std::int64_t{0}}) {
            const std::size_t from = shown.size();
            const auto t = Clock::now();
            grabber->SeekPlayback(to);
            const bool there = PumpUntil(
                [&] {
                    // The first picture after a seek is marked; it is the first at or after the target.
                    for (std::size_t i = from; i < shown.size(); ++i)
                        if (shown[i].kind == 2) return shown[i].ms + 1 >= to * 1000 && shown[i].ms < to * 1000 + 1000;
                    return false;
                },
                10000);
            if (!Check(there, "a seek showed its frame")) break;
            longest = std::max(longest, Ms(t, Clock::now()));
            PumpUntil([] { return false; }, 300);
        }
        grabber->StopPlayback();
        std::printf("seeks: the slowest shown in %.0f ms\n", longest);
        Record("playing: a seek to its frame shown (ms)", longest, "<=", kSeekFloorMs);
    }
};

}  // namespace

int main() {
    DuiTest::EnsureApplication();
    char tmpl[] = "/tmp/yp-presenter-bench-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) return 1;
    const char* env = std::getenv("PRESENTER_BENCH_SECONDS");
    {
        Bench b;
        b.dir = made;
        b.seconds = std::clamp(env ? std::atoi(env) : 10, 2, 600);
        std::printf(
            "Presenter at %d x %d, %d frames a second; runs of %d s (the floors are for 60 s and a 10-minute "
            "recording: PRESENTER_BENCH_SECONDS sets the length)\n",
            kWidth, kHeight, kFps, b.seconds);
        VCAM_Reset();
        VCAM_SetFrameRate(kFps);
        // Sections (YP_BENCH_ONLY): live, recording (with the stop), playing
        // (which records its file when recording is left out).
        const bool live = Wanted("live"), recording = Wanted("recording"), playing = Wanted("playing");
        if (b.Open()) {
            const double decodeMs = live ? b.PreviewDecodeMs() : -1;
            const fs::path video = b.dir / "video.mp4";
            double grabberCpu = -1;
            if ((live || recording || playing) && b.OpenCamera()) {
                DrawStrokes(b.grabber);
                if (live) b.Live(decodeMs);
                if (recording || playing) grabberCpu = b.Recording(video);
                if (grabberCpu > 0) b.Stop(video);
                b.grabber->StopPreview(0);
            }
            const double ostrixCpu = recording ? b.OstrixRecording(b.dir / "ostrix.mp4") : -1;
            if (grabberCpu > 0 && ostrixCpu > 0)
                Record("recording: CPU a frame / camera library's", grabberCpu / ostrixCpu, "<=", kRecordCpuFloor);
            if (playing && fs::exists(video)) b.Playback(video);
        }
    }
    VCAM_Reset();
    std::printf("\nFigures beside their floors:\n");
    bool met = true;
    for (const Figure& f : g_figures) {
        met = met && Met(f);
        std::printf("  %-52s %8.2f  (floor %s %.2f) %s\n", f.what.c_str(), f.value, f.relation, f.floor,
                    Met(f) ? "met" : "MISSED");
    }
    std::error_code ec;
    fs::remove_all(made, ec);
    if (g_failures) return 1;
    return met ? 0 : 2;
}
