// Curved pages: unfold speed against the decode+encode floor, baseline
// straightness and spine accuracy on generated scenes, never-split check,
// peak memory, and the side-by-side with Leptonica's dewarping.
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/pagora/PagoraBenchSupport.h"
#include "platform/pagora/UnfoldInternal.h"
#include "platform/pagora/UnfoldQuality.h"

#include "platform/pagora/BenchLeptonica.h"

namespace bs = yp::book_scene;
using namespace pg::bench;

namespace {

// The page and spread captures share size, curl, rotation and seed, so timings and memory figures
// for the two differ by layout and not by how hard the scene is.
bs::SceneSetup CurvedSetup(bs::Layout layout) {
    bs::SceneSetup s;
    s.size = kCaptureSize;
    s.layout = layout;
    s.curl = 0.6f;
    s.rotationDeg = 1.5f;
    s.seed = 41;
    // The captures go out as plain picture files, so the masks are not needed. Compare() reads
    // pageMask and therefore leaves this field at its default.
    s.masks = false;
    return s;
}

const std::string& CurvedPage() {
    // The function-local static runs SceneFile on the first call and keeps the path for the rest
    // of the process, so later calls cost a reference and read the same file.
    static const std::string path = SceneFile("curved-page", CurvedSetup(bs::Layout::Page));
    return path;
}

const std::string& CurvedSpread() {
    static const std::string path = SceneFile("curved-spread", CurvedSetup(bs::Layout::Spread));
    return path;
}

ImageProcessParam UnfoldBlock() {
    ImageProcessParam p{};
    p.nParam76 = 2;
    // Matches the quality BM_UnfoldFloor hands to imwrite. If the two drift apart, the ratios
    // compare different encoding work.
    p.nJpegQuality = 80;
    return p;
}

// The floor for each of the two captures.
void BM_UnfoldFloor(benchmark::State& state) {
    // Argument 0 picks the page and 1 the spread. The argument becomes part of the benchmark's
    // name, which is how the ratios below tell BM_UnfoldFloor/0 from BM_UnfoldFloor/1.
    const std::string& src = state.range(0) ? CurvedSpread() : CurvedPage();
    const std::string out = OutPath("unfold-floor.jpg");
    for (auto _ : state) {
        cv::Mat m = cv::imread(src, cv::IMREAD_COLOR);
        if (m.empty() || !cv::imwrite(out, m, {cv::IMWRITE_JPEG_QUALITY, 80}))
            return state.SkipWithError("decode or encode failed");
    }
}
// UseRealTime and MinTime(2.0) add "/min_time:2.000/real_time" to the reported name. The AddRatio
// strings spell that name out, so a change to either option must be made there too. Wall time is
// used so that work done on other threads is counted.
BENCHMARK(BM_UnfoldFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_UnfoldPage(benchmark::State& state) {
    const ImageProcessParam p = UnfoldBlock();
    // The paths are built before the loop, which keeps string building out of the measured time.
    const std::string work = OutPath("u-work.jpg"), out = OutPath("u-out.jpg");
    for (auto _ : state)
        if (PG_UnfoldPageByEdge_W(CurvedPage().c_str(), work.c_str(), out.c_str(), &p) != PG_OK)
            return state.SkipWithError("unfold failed");
}
BENCHMARK(BM_UnfoldPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_SplitUnfoldSpread(benchmark::State& state) {
    const ImageProcessParam p = UnfoldBlock();
    const std::string w1 = OutPath("s-w1.jpg"), w2 = OutPath("s-w2.jpg"), o1 = OutPath("s-o1.jpg"),
                      o2 = OutPath("s-o2.jpg");
    for (auto _ : state)
        if (PG_UnfoldPage2HalfByEdge_W(CurvedSpread().c_str(), w1.c_str(), w2.c_str(), o1.c_str(), o2.c_str(), &p) !=
            PG_OK)
            return state.SkipWithError("split failed");
}
BENCHMARK(BM_SplitUnfoldSpread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The variable exists so that AddRatio runs during static initialisation, before main. The two
// names must equal the reported benchmark names character for character.
int r1 = AddRatio(
    {"unfold one page", "BM_UnfoldPage/min_time:2.000/real_time", "BM_UnfoldFloor/0/min_time:2.000/real_time", 2.5});
int r2 = AddRatio({"split + unfold a spread", "BM_SplitUnfoldSpread/min_time:2.000/real_time",
                   "BM_UnfoldFloor/1/min_time:2.000/real_time", 3.0});

// Converts to a floating-point millisecond count, so fractions survive: 1,500 microseconds gives
// 1.5.
double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// --- Quality on a set of generated scenes ----------------------------------------------------

std::string UnfoldQuality() {
    // Runs detection, splitting and unfolding on generated scenes and compares the results with
    // the truth the generator returns. The figures kept are the worst over the set, so one bad
    // page is enough to turn a goal to MISSED.
    std::ostringstream out;
    double worstLine = 0, worstSpine = 0, worstAspect = 0;
    int pages = 0, spreads = 0, splitSingles = 0, missedSpreads = 0, failures = 0;
    for (int i = 0; i < 24; ++i) {
        bs::SceneSetup s;
        s.size = {2048, 1536};
        s.seed = 100 + std::uint64_t(i);
        // Even scenes are single pages and odd ones spreads, 12 of each. As the curl below follows
        // i % 6, pages get 0, 0.4 and 0.8 while spreads get 0.2, 0.6 and 1.0.
        s.layout = i % 2 ? bs::Layout::Spread : bs::Layout::Page;
        s.curl = float(i % 6) * 0.2f;
        // Steps through whole degrees from -4 to 4 in mixed order: i = 0 gives -4, i = 1 gives 3,
        // i = 2 gives 14 % 9 - 4 = 1. Since 7 and 9 share no factor, nine scenes in a row cover
        // the nine angles.
        s.rotationDeg = float((i * 7) % 9) - 4.f;
        s.fingers = i % 5 == 0 ? 2 : 0;
        s.masks = false;
        const bs::Scene sc = bs::MakeScene(s);
        pg::unfold::BookOutline o;
        if (pg::unfold::DetectOutline(sc.image, o) != PG_OK) {
            // A scene whose outline is not found counts once here and is left out of the spread
            // and page counts below. It still turns the baseline goal to MISSED, which asks for
            // zero failures.
            ++failures;
            continue;
        }
        pg::unfold::Polyline top[2], bottom[2];
        int n = 1;
        // Follows what was detected and not what the scene holds, so the unfolding is measured on
        // the outline a caller would get. Index 0 is the left part and 1 the right.
        if (o.spread) {
            pg::unfold::SplitAtSpine(o.top, o.spine, top[0], top[1]);
            pg::unfold::SplitAtSpine(o.bottom, o.spine, bottom[0], bottom[1]);
            n = 2;
        } else {
            top[0] = o.top;
            bottom[0] = o.bottom;
        }
        if (sc.spread) {
            ++spreads;
            if (!o.spread) {
                ++missedSpreads;
            } else {
                // Full width of the open book along the top, from the left page's outer corner to
                // the right page's. With a width of 1,500 px the 1% goal allows a spine end to be
                // 15 px off.
                const float width = sc.pages[1].corners[1].x - sc.pages[0].corners[0].x;
                // Both ends of the fold line, not only its middle.
                for (int e = 0; e < 2; ++e)
                    worstSpine = std::max(worstSpine, double(std::abs(o.spine[e].x - sc.spine[e].x) / width));
            }
        } else if (o.spread) {
            ++splitSingles;
        }
        for (int k = 0; k < n; ++k) {
            cv::Mat page;
            if (pg::unfold::UnfoldBetween(sc.image, top[k], bottom[k], pg::unfold::kSlotFlat, page) != PG_OK) {
                ++failures;
                continue;
            }
            ++pages;
            worstLine = std::max(worstLine, pg::unfold::MeasureBaselines(page).worst);
            const cv::Size flat = sc.pages[std::size_t(k)].flatSize;
            // Output proportions divided by the flat page's, so 1.0 is a perfect match. An output
            // of 1020 x 1400 for a flat page of 1000 x 1400 gives 1.02, reported as 2% off.
            const double aspect = double(page.cols) / page.rows / (double(flat.width) / flat.height);
            worstAspect = std::max(worstAspect, std::abs(aspect - 1.0));
        }
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "  24 scenes, %d pages unfolded, %d failures\n"
                  "  worst text baseline after unfolding: %.3f%% of page height (goal <= 0.3%%) %s\n",
                  pages, failures, worstLine * 100, worstLine <= 0.003 && failures == 0 ? "met" : "MISSED");
    out << line;
    std::snprintf(
        line, sizeof line, "  spine ends: worst %.3f%% of spread width (goal <= 1%%), %d of %d spreads not split %s\n",
        worstSpine * 100, missedSpreads, spreads, worstSpine <= 0.01 && missedSpreads == 0 ? "met" : "MISSED");
    out << line;
    std::snprintf(line, sizeof line, "  single pages split: %d (goal 0) %s\n", splitSingles,
                  splitSingles == 0 ? "met" : "MISSED");
    out << line;
    // This line carries no goal and no verdict; it is there to be read.
    std::snprintf(line, sizeof line, "  page proportions (width / height against the flat page): worst %.2f%% off\n",
                  worstAspect * 100);
    out << line;
    return out.str();
}
int q1 = AddQuality("curved pages", UnfoldQuality);

// --- Peak memory ---------------------------------------------------------------------------

// Runs fn in a fresh child (empty working buffers) and reports its peak
// resident growth in bytes per source pixel; -1 when fn does not return PG_OK.
double PeakPerPixel(const std::function<int()>& fn) {
    // The pipe carries one double from the child to the parent. Forking gives fn its own copy of
    // the process, so what it allocates or changes does not touch later measurements.
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        // Returns the number after a key in /proc/self/status, which the kernel gives in kB, or 0
        // when no line starts with the key. The colon belongs to the key, so a longer field name
        // cannot match by its beginning.
        auto kb = [](const char* key) {
            std::ifstream f("/proc/self/status");
            for (std::string l; std::getline(f, l);)
                if (l.compare(0, std::strlen(key), key) == 0) return std::atol(l.c_str() + std::strlen(key));
            return 0L;
        };
        // What earlier checks left: this thread's buffers, and freed heap that
        // is still resident (it would be reused without counting).
        pg::ReleaseBuffers();
        ::malloc_trim(0);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        // Writing 5 to clear_refs sets the kernel's peak mark (VmHWM) back to the current resident
        // size. The starting size is read after that and before fn, so the difference below is
        // what fn added at its highest point.
        const long before = kb("VmRSS:");
        const int rc = fn();
        // Turns kB of growth into bytes per pixel. For a capture of 8,000,000 pixels, 46,875 kB
        // are 48,000,000 bytes, which gives 6.0 and just meets the goal.
        double v = double(kb("VmHWM:") - before) * 1024.0 / (double(kCaptureSize.width) * kCaptureSize.height);
        // A run that stopped early would show a small peak, so a failing code replaces the figure.
        if (rc != PG_OK) v = -1;
        (void)!::write(fds[1], &v, sizeof v);
        ::_exit(0);
    }
    ::close(fds[1]);
    // Stays -1 when the child dies before it writes or when fork fails. The parent has closed its
    // own write end by now; with that still open, read would wait for ever for a child that is
    // gone.
    double v = -1;
    (void)!::read(fds[0], &v, sizeof v);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return v;
}

// The negative case is tested first, because -1 would otherwise pass as at most 6.
const char* Verdict(double perPixel) { return perPixel < 0 ? "FAILED" : perPixel <= 6 ? "met" : "MISSED"; }

std::string UnfoldMemory() {
    // Makes both scene files in the parent. Without this a child would generate the scene itself,
    // its memory would count towards the peak, and the path kept in the static would be lost with
    // the child.
    CurvedPage();
    CurvedSpread();
    std::ostringstream out;
    for (int colour : {PG_COLOR_UNCHANGED, PG_COLOR_SHADING, PG_COLOR_BW}) {
        ImageProcessParam p = UnfoldBlock();
        p.nTypeColor = colour;
        p.nParam08 = 3;
        const double page = PeakPerPixel([&p] {
            return PG_UnfoldPageByEdge_W(CurvedPage().c_str(), OutPath("m-w.jpg").c_str(), OutPath("m-o.jpg").c_str(),
                                         &p);
        });
        const double spread = PeakPerPixel([&p] {
            return PG_UnfoldPage2HalfByEdge_W(CurvedSpread().c_str(), OutPath("m-w1.jpg").c_str(),
                                              OutPath("m-w2.jpg").c_str(), OutPath("m-o1.jpg").c_str(),
                                              OutPath("m-o2.jpg").c_str(), &p);
        });
        char line[256];
        std::snprintf(line, sizeof line,
                      "  unfold one page, colour mode %d: peak %.2f bytes per source pixel (goal <= 6) %s\n"
                      "  split + unfold a spread, colour mode %d: peak %.2f bytes per source pixel (goal <= 6) %s\n",
                      colour, page, Verdict(page), colour, spread, Verdict(spread));
        out << line;
    }
    return out.str();
}
int q2 = AddQuality("curved-page memory", UnfoldMemory);

// --- Side by side with Leptonica ------------------------------------------------------------------

#ifdef PG_HAVE_LEPTONICA

// The same curved pages for both. Leptonica models the page from its text
// lines and wants the page alone, so it gets the page's bounding box with the
// platen painted white (an easier input than ours, which has to find the page).
struct SideBySide {
    double oursMs = 0, leptMs = 0, oursWorst = 0, leptWorst = 0;
    int pages = 0, both = 0, oursFailures = 0, leptFailures = 0;
};

SideBySide Compare() {
    SideBySide r;
    for (int i = 0; i < 3; ++i) {
        bs::SceneSetup s;
        // Masks stay at their default because pageMask is needed below. The three scenes have
        // curls of 0.4, 0.6 and 0.8 and rotations of -1, 0 and 1 degree.
        s.size = kCaptureSize;
        s.curl = 0.4f + 0.2f * float(i);
        s.seed = 300 + std::uint64_t(i);
        s.rotationDeg = float(i) - 1.f;
        const bs::Scene sc = bs::MakeScene(s);
        std::vector<cv::Point2f> quad(sc.pages[0].corners.begin(), sc.pages[0].corners.end());
        // A curved edge can bulge past the straight line between its corners, so the edge points
        // go into the box as well.
        for (const auto& p : sc.pages[0].topEdge) quad.push_back(p);
        for (const auto& p : sc.pages[0].bottomEdge) quad.push_back(p);
        // Clipped to the picture, as taking a region that reaches outside the image throws.
        const cv::Rect box = cv::boundingRect(quad) & cv::Rect(0, 0, s.size.width, s.size.height);
        // The clone keeps the white paint out of sc.image, which our own side reads afterwards.
        cv::Mat clean = sc.image(box).clone();
        // The operator ~ flips bits, so the mask must hold 0 and 255 for the page itself to stay
        // unpainted.
        clean.setTo(cv::Scalar(255, 255, 255), ~sc.pageMask(box));
        PIX* pix = pg::bench::ToPix(clean);

        // Ours: find the edges, fit the model, apply it.
        cv::Mat ours;
        // The clock starts after the conversion to PIX, so neither side pays for preparing the
        // other's input. Our time includes finding the page; if that fails, the unfolding is
        // skipped.
        auto t0 = std::chrono::steady_clock::now();
        pg::unfold::BookOutline o;
        const bool oursOk = pg::unfold::DetectOutline(sc.image, o) == PG_OK &&
                            pg::unfold::UnfoldBetween(sc.image, o.top, o.bottom, pg::unfold::kSlotFlat, ours) == PG_OK;
        auto t1 = std::chrono::steady_clock::now();
        // Leptonica: binarise, build the page model from the text lines, apply it.
        PIX* dewarped = nullptr;
        const bool leptOk = dewarpSinglePage(pix, 0, 1, 1, 0, &dewarped, nullptr, 0) == 0 && dewarped;
        auto t2 = std::chrono::steady_clock::now();
        // Every page counts, with the time each side spent on it, failed or not.
        ++r.pages;
        r.oursMs += Ms(t1 - t0);
        r.leptMs += Ms(t2 - t1);
        if (!oursOk) ++r.oursFailures;
        if (!leptOk) ++r.leptFailures;
        // Baselines are compared on the pages both unfolded.
        if (oursOk && leptOk) {
            ++r.both;
            r.oursWorst = std::max(r.oursWorst, pg::unfold::MeasureBaselines(ours).worst);
            r.leptWorst = std::max(r.leptWorst, pg::unfold::MeasureBaselines(pg::bench::FromPix(dewarped)).worst);
        }
        // PIX objects are not freed by scope, so both are released on each pass. After a failed
        // dewarp the pointer is null, which pixDestroy accepts.
        pixDestroy(&dewarped);
        pixDestroy(&pix);
    }
    return r;
}

std::string LeptonicaQuality() {
    setMsgSeverity(L_SEVERITY_NONE);
    // Once to warm both up, once measured.
    Compare();
    // Uses the same seeds as the warm-up, so the measured run sees the same pages.
    const SideBySide r = Compare();
    char line[640];
    // The lower bound keeps the division defined if the measured time is zero.
    const double ratio = r.oursMs / std::max(1e-6, r.leptMs);
    // With no page unfolded by both sides the two worst values are 0 and this comparison could
    // hold on nothing, so the verdict below also asks for r.both > 0.
    const bool noWorse = r.oursFailures <= r.leptFailures && r.oursWorst <= r.leptWorst;
    std::snprintf(line, sizeof line,
                  "  %d curved 8 MP pages; model + apply: ours %.1f ms, Leptonica %.1f ms per page: %.2fx "
                  "(goal <= 0.5x) %s\n"
                  "  failures: ours %d, Leptonica %d of %d pages\n"
                  "  worst baseline on the %d pages both unfolded: ours %.3f%%, Leptonica %.3f%% of page height "
                  "(goal: ours no worse, and failing no more often) %s\n",
                  r.pages, r.oursMs / r.pages, r.leptMs / r.pages, ratio,
                  ratio <= 0.5 && r.oursFailures == 0 ? "met" : "MISSED", r.oursFailures, r.leptFailures, r.pages,
                  r.both, r.oursWorst * 100, r.leptWorst * 100, noWorse && r.both > 0 ? "met" : "MISSED");
    return line;
}
int q3 = AddQuality("curved pages beside Leptonica's dewarp", LeptonicaQuality);

#endif  // PG_HAVE_LEPTONICA

}  // namespace
