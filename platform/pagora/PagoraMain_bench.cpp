// The benchmark program's main: runs the quality checks, the timings, then
// prints every registered ratio against its floor.
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "platform/base/PictureDensity.h"
#include "platform/pagora/PagoraBenchSupport.h"

namespace pg::bench {
namespace {

// What registration, scene files and main share. The lock is taken only by SceneFile, for files;
// ratios and checks are appended and read without it, so registration must not run on several
// threads at once.
struct Registry {
    std::vector<Ratio> ratios;
    std::vector<std::pair<std::string, std::function<std::string()>>> checks;
    std::map<std::string, std::string> files;
    std::mutex lock;
};

Registry& Reg() {
    // Built on first use, so AddRatio and AddQuality also work from initialisers of globals in
    // other source files, whatever order those run in.
    static Registry r;
    return r;
}

const std::filesystem::path& Folder() {
    static const std::filesystem::path dir = [] {
        char tmpl[] = "/tmp/pagora-bench-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        return std::filesystem::path(d ? d : "/tmp");
    }();
    return dir;
}

// Prints results as the console reporter does, and keeps times and failures by benchmark name for
// main's summary.
class Collector : public benchmark::ConsoleReporter {
public:
    // With repetitions the last one's time stays under the plain name, while the mean is stored
    // under the name with "_mean" added. Times are per iteration in the benchmark's own unit, so
    // both sides of a ratio must use the same unit.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred)
                failed.push_back(r.benchmark_name() + ": " + r.error_message);
            else if (r.run_type == Run::RT_Iteration || r.aggregate_name == "mean")
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::vector<std::string> failed;
};

}  // namespace

std::string SceneFile(const std::string& name, const yp::book_scene::SceneSetup& setup) {
    Registry& r = Reg();
    // Held until the file is written, so two threads asking for the same name do not both create
    // it. The name alone is the key: a second call with another setup gets the first picture.
    std::lock_guard lock(r.lock);
    auto it = r.files.find(name);
    if (it != r.files.end()) return it->second;
    yp::book_scene::Scene sc = yp::book_scene::MakeScene(setup);
    std::vector<std::uint8_t> bytes;
    cv::imencode(".jpg", sc.image, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
    yp::base::SetPictureDpi(bytes, 300);
    std::string path = (Folder() / (name + ".jpg")).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    r.files[name] = path;
    return path;
}

std::string OutPath(const std::string& name) { return (Folder() / name).string(); }

// Peak memory of one operation on the capture, on a fresh thread of a child
// process (its working buffers start empty), as bytes per source pixel.
double PeakBytesPerPixel(const std::function<int()>& op) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    // The child leaves through _exit, so it neither runs the parent's exit handlers nor prints
    // buffered output a second time.
    if (pid == 0) {
        auto status = [](const char* key) {
            std::ifstream f("/proc/self/status");
            std::string line;
            while (std::getline(f, line))
                if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
            return 0L;
        };
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        // Writing 5 to clear_refs has just reset the peak to the present resident size; without
        // that, VmHWM could show an earlier, higher peak. Both figures are in kB.
        long base = status("VmRSS:");
        int rc = -1;
        std::thread([&] { rc = op(); }).join();  // a fresh thread: no working buffers yet
        long peak = status("VmHWM:");
        // A rise of 30000 kB on a capture of 10 million pixels gives 30720000 / 10000000, about
        // 3.07 bytes per pixel.
        double perPixel = double(peak - base) * 1024.0 / (double(kCaptureSize.width) * kCaptureSize.height);
        if (rc != 0) perPixel = -1;
        (void)!::write(fds[1], &perPixel, sizeof perPixel);
        ::_exit(0);
    }
    ::close(fds[1]);
    // Stays -1 if the child dies before writing. The parent's write end had to be closed first, or
    // the read would then wait forever.
    double perPixel = -1;
    (void)!::read(fds[0], &perPixel, sizeof perPixel);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return perPixel;
}

int AddRatio(const Ratio& ratio) {
    // The names in ratio are looked up only after the benchmarks have run, so they need not be
    // registered yet.
    Reg().ratios.push_back(ratio);
    return 0;
}

int AddQuality(const std::string& label, std::function<std::string()> check) {
    Reg().checks.emplace_back(label, std::move(check));
    return 0;
}

}  // namespace pg::bench

int main(int argc, char** argv) {
    using namespace pg::bench;
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> quality;
    for (auto& [label, check] : Reg().checks) {
        std::string lines = check();
        // Printed at once and kept, to be repeated below the timings.
        quality.push_back("== " + label + "\n" + lines);
        std::printf("== %s\n%s\n", label.c_str(), lines.c_str());
        std::fflush(stdout);
    }
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nQuality figures\n");
    for (const std::string& q : quality) std::printf("%s\n", q.c_str());
    std::printf("Speed ratios (goal in brackets)\n");
    for (const Ratio& r : Reg().ratios) {
        auto a = reporter.times.find(r.bench), b = reporter.times.find(r.floor);
        // A benchmark that was filtered out or failed has no time; a floor of zero is caught here
        // too, before the division.
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) {
            std::printf("  %-40s not run\n", r.label.c_str());
            continue;
        }
        // 30 ms against a floor of 20 ms gives 1.50x, which meets a goal of 1.60 and misses one of
        // 1.40.
        double ratio = a->second / b->second;
        std::printf("  %-40s %6.2fx  (<= %.2fx) %s\n", r.label.c_str(), ratio, r.goal,
                    ratio <= r.goal ? "met" : "MISSED");
    }
    for (const std::string& f : reporter.failed) std::printf("FAILED %s\n", f.c_str());
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    benchmark::Shutdown();
    // Only failed benchmarks change the exit code; a missed goal or a poor quality figure is
    // merely printed.
    return reporter.failed.empty() ? 0 : 1;
}
