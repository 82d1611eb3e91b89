// Output engines: the PDF of embedded JPEGs against reading the files once,
// a 100-page G4 TIFF against ImageMagick's convert (where installed), and
// the per-picture PDF export with 1, 2 and 4 workers. Every timed export is
// checked (a failed one stops its benchmark with an error and the program
// ends with 1); each ratio is printed beside its floor at the end.
#include "core/JpegResolution.h"
#include "output/QuickPdfExport.h"
#include "output/TiffWrite.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Each figure as the median of its benchmark's runs, printed with its floor.
struct Figure {
    // Also the key: runs recorded under the same text are gathered into one figure.
    std::string what;
    // The median of runs, worked out again after each new run.
    double value;
    // The bound the value is compared with; for atMost figures it is an upper limit.
    double floor;
    bool atMost;  // value <= floor, else value >= floor
    std::vector<double> runs;
};
std::vector<Figure> g_figures;
// Set by a failed export and turned into the exit code by main.
bool g_failed = false;

void Fail(benchmark::State& state, const char* why) {
    g_failed = true;
    // Marks the benchmark as failed but does not leave the calling function, so callers return
    // right after it.
    state.SkipWithError(why);
}

void Record(const std::string& what, double value, double floor, bool atMost) {
    auto f = std::find_if(g_figures.begin(), g_figures.end(), [&](const Figure& g) { return g.what == what; });
    // The first run creates the entry with an empty list; the value is then added below like any
    // later run, so it is counted once.
    if (f == g_figures.end()) f = g_figures.insert(g_figures.end(), {what, value, floor, atMost, {}});
    f->runs.push_back(value);
    std::vector<double> sorted = f->runs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // Runs of 1.3, 1.0 and 1.1 sort to 1.0, 1.1, 1.3 and give the middle one, 1.1; with an even
    // count the two middle values are averaged, so 1.0 and 1.3 give 1.15.
    f->value = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

const fs::path& BenchDir() {
    // Created at the first call and shared by all benchmarks; main removes it at the end. The
    // template is a local array because mkdtemp writes the final name into it.
    static const fs::path dir = [] {
        char tmpl[] = "/tmp/yp-output-bench-XXXXXX";
        return fs::path(::mkdtemp(tmpl));
    }();
    return dir;
}

// Scanned-page-like content: text lines and noise, so JPEG sizes are real.
cv::Mat PagePicture(int w, int h, int seed, bool grey) {
    cv::Mat m(h, w, grey ? CV_8UC1 : CV_8UC3, cv::Scalar::all(235));
    // Seeded, so the same seed and size draw the same page and runs stay comparable.
    cv::RNG rng(seed);
    // Words are at most 13 wide and 23 high, as the upper ends of the ranges are excluded, while
    // the steps are at least 14 across and 36 down, so they never touch. The loop limits keep
    // every rectangle inside the picture.
    for (int y = 40; y + 30 < h; y += 36)
        for (int x = 40; x + 20 < w; x += rng.uniform(14, 30))
            cv::rectangle(m, cv::Rect(x, y, rng.uniform(6, 14), rng.uniform(14, 24)),
                          cv::Scalar::all(rng.uniform(0, 80)), cv::FILLED);
    cv::Mat noise(h, w, m.type());
    // The picture type is unsigned, so negative noise is clipped to 0 and the noise can only
    // brighten; the addition stops at 255.
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    m += noise;
    return m;
}

std::vector<std::string> MakePictures(const std::string& name, int count, int w, int h, bool grey, int dpi) {
    std::vector<std::string> paths;
    const fs::path dir = BenchDir() / name;
    fs::create_directories(dir);
    // Lives outside the loop on purpose: from the fifth file on nothing is encoded, and the bytes
    // of the last encoded page are written again. That saves encoding time while every file still
    // has its full size on disk.
    std::vector<unsigned char> bytes;
    for (int i = 0; i < count; ++i) {
        if (i < 4) {  // a few distinct pages, copied round
            cv::imencode(".jpg", PagePicture(w, h, i, grey), bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
            SetJpegDpiInBuffer(bytes, dpi);
        }
        // Counting from 1000 keeps the numbers at four digits, so sorting by name gives the page
        // order. The convert command relies on this when its wildcard page1*.jpg lists the files.
        const std::string p = (dir / ("page" + std::to_string(1000 + i) + ".jpg")).string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        paths.push_back(p);
    }
    return paths;
}

// Drops the files' pages from the page cache, so the next read comes from
// storage (only these files; nothing else on the machine is touched).
void DropFromCache(const std::vector<std::string>& files) {
    for (const auto& f : files) {
        // Dropping pages works only for data already on the disk, so the freshly written pictures
        // are synced first. A file that does not open is skipped.
        const int fd = ::open(f.c_str(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

double ReadOnce(const std::vector<std::string>& files) {
    const auto t0 = Clock::now();
    std::vector<char> buf;
    std::size_t total = 0;
    for (const auto& f : files) {
        // Opened at the end so that the position gives the size; the whole file is then read in
        // one call.
        std::ifstream in(f, std::ios::binary | std::ios::ate);
        buf.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        total += buf.size();
    }
    // Keeps the compiler from discarding the sum, which nothing else uses.
    benchmark::DoNotOptimize(total);
    return Seconds(t0, Clock::now());
}

// Seconds, or -1 when the export failed or left a page out.
double WritePdfOnce(const std::vector<std::string>& files) {
    QuickPdfJob job;
    job.outPath = (BenchDir() / "all.pdf").string();
    job.quality = 100;
    const auto t0 = Clock::now();
    const int rc = WritePdfFile(job, files);
    // The clock stops before the checks and the removal, so neither counts as export time.
    const double s = Seconds(t0, Clock::now());
    // All three must hold: a zero return code, no picture listed as failed, and a file at the
    // output path.
    const bool ok = rc == 0 && job.failed.empty() && fs::exists(job.outPath);
    fs::remove(job.outPath);
    return ok ? s : -1;
}

// The files read once, and the same bytes written once to one file: the
// I/O floor of any writer that embeds them.
double CopyOnce(const std::vector<std::string>& files, bool flushed = false) {
    const auto t0 = Clock::now();
    const std::string out = (BenchDir() / "copy.bin").string();
    {
        // The inner block closes the stream, which hands its buffered bytes to the system before
        // the file is opened again for the flush.
        std::ofstream o(out, std::ios::binary);
        std::vector<char> buf;
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary | std::ios::ate);
            buf.resize(static_cast<std::size_t>(in.tellg()));
            in.seekg(0);
            in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
            o.write(buf.data(), static_cast<std::streamsize>(buf.size()));
        }
    }
    // Without the flush the copy may exist only in memory when the clock stops, so the two forms
    // give different floors.
    if (flushed) {
        // as the writer leaves its file: on the disk
        const int fd = ::open(out.c_str(), O_WRONLY);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    const double s = Seconds(t0, Clock::now());
    fs::remove(out);
    return s;
}

void BM_Pdf100PagesOf8MpJpegs(benchmark::State& state) {
    // Static, so the hundred pictures are made once and not counted in any timing.
    static const auto files = MakePictures("pdf", 100, 3264, 2448, false, 300);
    for (auto _ : state) {
        // The order matters here. Each cold step needs the cache dropped just before it, because
        // the step in front has read the same files. The warm steps follow the cold export without
        // a drop, so they find the files in memory.
        DropFromCache(files);
        const double coldRead = ReadOnce(files);
        DropFromCache(files);
        const double coldPdf = WritePdfOnce(files);
        const double warmRead = ReadOnce(files);
        const double warmPdf = WritePdfOnce(files);
        const double copy = CopyOnce(files);
        const double warmCopyFlushed = CopyOnce(files, true);
        DropFromCache(files);
        const double coldCopyFlushed = CopyOnce(files, true);
        // A failed export returns -1, which must not enter the ratios below.
        if (coldPdf < 0 || warmPdf < 0) return Fail(state, "the PDF export failed");
        // Each run's seconds, so the spread shows beside the ratios' medians.
        std::printf(
            "PDF run: cold %.3f s (read %.3f, flushed copy %.3f), warm %.3f s (read %.3f, copy %.3f, flushed copy "
            "%.3f)\n",
            coldPdf, coldRead, coldCopyFlushed, warmPdf, warmRead, copy, warmCopyFlushed);
        // The benchmark's reported time is the cold export alone; the reads and copies appear only
        // as counters.
        state.SetIterationTime(coldPdf);
        // Counters are overwritten by each iteration and end up with the last one, while Record
        // keeps every run for the median.
        state.counters["cold_read_s"] = coldRead;
        state.counters["cold_pdf_s"] = coldPdf;
        state.counters["cold_ratio"] = coldPdf / coldRead;
        state.counters["warm_read_s"] = warmRead;
        state.counters["warm_pdf_s"] = warmPdf;
        state.counters["warm_ratio"] = warmPdf / warmRead;
        state.counters["copy_s"] = copy;
        state.counters["copy_floor_ratio"] = warmPdf / copy;
        state.counters["cold_copy_flushed_s"] = coldCopyFlushed;
        state.counters["flushed_copy_ratio"] = coldPdf / coldCopyFlushed;
        state.counters["warm_copy_flushed_s"] = warmCopyFlushed;
        // Each iteration adds one run to each figure. With a limit of 1.2, an export of 3.0 s
        // against a read of 2.4 s gives 1.25 and is reported as missed.
        Record("100-page PDF / reading the files once (cold)", coldPdf / coldRead, 1.2, true);
        Record("100-page PDF / reading the files once (warm)", warmPdf / warmRead, 1.2, true);
        Record("100-page PDF / copying the files once (warm, unflushed)", warmPdf / copy, 1.2, true);
        Record("100-page PDF / copying the files once, flushed (cold)", coldPdf / coldCopyFlushed, 1.2, true);
        Record("100-page PDF / copying the files once, flushed (warm)", warmPdf / warmCopyFlushed, 1.2, true);
    }
}
// Manual time makes the library use the value set in the loop instead of timing the whole body
// with its cache drops and copies.
BENCHMARK(BM_Pdf100PagesOf8MpJpegs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TiffG4Of100GreyPages(benchmark::State& state) {
    static const auto files = MakePictures("tiff", 100, 1240, 1754, true, 150);
    // The shell returns 0 only when it finds the command; otherwise just our own time is measured.
    const bool haveConvert = std::system("command -v convert > /dev/null 2>&1") == 0;
    for (auto _ : state) {
        const std::string out = (BenchDir() / "ours.tif").string();
        // The inner block ends the file object's life before the clock is read, so opening, all
        // pages, the commit and the clean-up are all counted.
        const auto t0 = Clock::now();
        {
            TiffOutputFile file;
            if (!file.Open(out)) return Fail(state, "the TIFF file did not open");
            for (std::size_t i = 0; i < files.size(); ++i)
                if (WriteTiffPage(file.Tif(), files[i], static_cast<int>(i), 1, 4, 150.0f) != kTiffPageWritten)
                    return Fail(state, "a TIFF page was not written");
            // The page count is compared as well, so a file with fewer pages cannot pass as a fast
            // run.
            if (!file.Commit() || file.Pages() != static_cast<int>(files.size()))
                return Fail(state, "the TIFF file was not committed");
        }
        const double ours = Seconds(t0, Clock::now());
        state.SetIterationTime(ours);
        state.counters["ours_s"] = ours;
        if (haveConvert) {
            const std::string im = (BenchDir() / "im.tif").string();
            // A private policy lifts the default pixel-cache limits, which
            // stop convert after 60 such pages.
            const fs::path policy = BenchDir() / "magick";
            fs::create_directories(policy);
            std::ofstream(policy / "policy.xml")
                << "<policymap>\n  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
                   "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
                   "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
                   "  <policy domain=\"resource\" name=\"area\" value=\"4GP\"/>\n</policymap>\n";
            // The threshold turns the grey pages into black and white, which Group 4 compression
            // needs. The environment variable applies to this one command only.
            const std::string cmd = "MAGICK_CONFIGURE_PATH=" + policy.string() + " convert " +
                                    (BenchDir() / "tiff").string() + "/page1*.jpg -threshold 50% -compress Group4 " +
                                    im + " 2>/dev/null";
            const auto t1 = Clock::now();
            const int rc = std::system(cmd.c_str());
            const double theirs = Seconds(t1, Clock::now());
            if (rc == 0 && fs::exists(im)) {
                state.counters["convert_s"] = theirs;
                state.counters["speedup"] = theirs / ours;
                // The ratio is their time over ours, so larger is better: 8 s against 2 s gives
                // 4.0 and just meets the floor.
                Record("G4 TIFF: convert's time / ours", theirs / ours, 4.0, false);
            } else {
                state.counters["convert_failed"] = 1;  // theirs, not ours: no comparison
            }
            fs::remove(im);
        }
        fs::remove(out);
    }
    if (!haveConvert) state.SetLabel("ImageMagick's convert not installed: no comparison");
}
BENCHMARK(BM_TiffG4Of100GreyPages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Carried from one run of the benchmark to the next, as the base for the speed-ups; 0 until the
// one-worker run has finished.
double g_onePictureWorker = 0;  // seconds of the one-worker run

void BM_PerPicturePdfExport(benchmark::State& state) {
    static const auto files = MakePictures("perpicture", 48, 2480, 3508, false, 300);
    const uint8_t workers = static_cast<uint8_t>(state.range(0));
    // The batch reports to this window, and the loop below takes its messages straight from the
    // queue, so no handler is needed.
    HWND hwnd = RegisterWindowHandle(nullptr);
    // Separate folders for each worker count, so one run's files cannot satisfy the existence
    // check of another.
    const fs::path out = BenchDir() / ("perpicture-out-" + std::to_string(workers));
    const fs::path temp = BenchDir() / ("perpicture-tmp-" + std::to_string(workers));
    fs::create_directories(out);
    fs::create_directories(temp);
    for (auto _ : state) {
        // Must stay alive until the batch is complete, since the results and output paths are read
        // from these records afterwards.
        std::vector<PDF_CREATE_DATA> records(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            records[i].path = files[i];
            records[i].quality = 75;  // re-encoded: the CPU-bound choice
            records[i].tempFolder = temp.string() + "/";
        }
        // The output paths are set before anything is queued and before the clock starts.
        AssignQuickPdfOutputPaths(records, out.string());
        BatchRecordList list;
        const auto t0 = Clock::now();
        QueueQuickPdfPerPicture(&list, records, hwnd, workers);
        bool complete = false;
        // Runs until the batch reports its last group; a quit message also ends it, and the check
        // of the records then decides whether the run counts.
        while (!complete) {
            MSG m;
            if (!GetMessage(&m, hwnd, 0, 0)) break;
            if (m.message == WM_BATCH_GROUP_DONE) complete = MarkBatchGroupDone(list, m.wParam);
        }
        const double s = Seconds(t0, Clock::now());
        FreeBatchRecords(list);
        for (const PDF_CREATE_DATA& r : records)
            if (r.nResult != 0 || !fs::exists(r.outPath)) {
                // An early return skips the unregistering at the end of the function, so it is
                // done here too.
                UnregisterWindowHandle(hwnd);
                return Fail(state, "a picture's PDF was not written");
            }
        state.SetIterationTime(s);
        state.counters["pictures_per_s"] = files.size() / s;
        if (workers == 1) g_onePictureWorker = s;
        // With one worker at 12 s and four at 4 s the speed-up is 3.0, above the floor of 0.7 * 4
        // = 2.8; at 5 s it would be 2.4 and missed. If the one-worker run was filtered out, no
        // speed-up is recorded.
        if (workers > 1 && g_onePictureWorker > 0)
            Record("per-picture PDF: speed-up with " + std::to_string(workers) + " workers", g_onePictureWorker / s,
                   0.7 * workers, false);
    }
    UnregisterWindowHandle(hwnd);
}
// One worker comes first because the later runs are compared with its time.
BENCHMARK(BM_PerPicturePdfExport)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The error code form does not throw, so a folder that cannot be removed does not stop the
    // figures from being printed.
    fs::remove_all(BenchDir(), ec);
    std::printf("\nFigures beside their floors:\n");
    for (const Figure& f : g_figures) {
        const bool met = f.atMost ? f.value <= f.floor : f.value >= f.floor;
        std::printf("  %-55s %6.2f  (floor %s %.2f) %s\n", f.what.c_str(), f.value, f.atMost ? "<=" : ">=", f.floor,
                    met ? "met" : "MISSED");
    }
    // Only a failed export gives 1. A missed floor is printed but leaves the exit code at 0.
    return g_failed ? 1 : 0;
}
