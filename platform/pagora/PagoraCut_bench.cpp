// Speed, memory and quality of page cut, colour modes, hole filling,
// handwriting erasure and live detection.
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/pagora/PageTurn.h"
#include "platform/pagora/PagoraBenchSupport.h"
#include "platform/pagora/PagoraInternal.h"

namespace bs = yp::book_scene;
using namespace pg::bench;

namespace {

// The common base for the timed file operations and the memory table; the hole and handwriting
// scenes change one field of it, so their times stay comparable.
bs::SceneSetup CaptureSetup() {
    bs::SceneSetup s;
    s.size = kCaptureSize;
    s.rotationDeg = 4;
    s.pageFill = 0.85f;
    s.masks = false;
    return s;
}

// The static makes the scene once per process, on the first call; later calls return the same
// path.
const std::string& Capture() {
    static const std::string path = SceneFile("capture", CaptureSetup());
    return path;
}

// Fields not named here are zero, so repair, filling, white corners and rotation are off unless a
// caller turns them on. Quality 80 equals the one BM_Floor encodes with, which keeps the ratios
// fair.
ImageProcessParam Block(int colour) {
    ImageProcessParam p{};
    p.nParam76 = 2;
    p.nJpegQuality = 80;
    p.nTypeColor = colour;
    p.nParam08 = 3;
    return p;
}

// The floor of any file-to-file operation: decode and encode the capture.
void BM_Floor(benchmark::State& state) {
    const std::string out = OutPath("floor.jpg");
    for (auto _ : state) {
        cv::Mat m = cv::imread(Capture(), cv::IMREAD_COLOR);
        if (m.empty() || !cv::imwrite(out, m, {cv::IMWRITE_JPEG_QUALITY, 80}))
            return state.SkipWithError("decode or encode failed");
    }
}
// Minimum time and real time become part of the benchmark's name,
// "BM_Floor/min_time:2.000/real_time". The ratio rows below look it up by that text, so a change
// here must be made there too.
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The argument is the colour mode. Each round covers the whole call: load, find the page, cut,
// finish and save both files.
void BM_CutColour(benchmark::State& state) {
    ImageProcessParam p = Block(int(state.range(0)));
    const std::string work = OutPath("cut-work.jpg"), out = OutPath("cut-out.jpg");
    for (auto _ : state) {
        PageCutResult r{};
        if (PG_CutSinglePageWithBase(Capture().c_str(), work.c_str(), out.c_str(), &p, &r) != PG_OK)
            return state.SkipWithError("cut failed");
    }
}
// The values of these constants end up in the names, for example "BM_CutColour/2/..." for shading.
// The ratio rows spell the numbers out and must follow if a constant changes.
BENCHMARK(BM_CutColour)
    ->Arg(PG_COLOR_UNCHANGED)
    ->Arg(PG_COLOR_SHADING)
    ->Arg(PG_COLOR_SEAL)
    ->Arg(PG_COLOR_BW)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_ColorConvert(benchmark::State& state) {
    ImageProcessParam p = Block(int(state.range(0)));
    const std::string out = OutPath("colour.jpg");
    for (auto _ : state)
        if (PG_ColorConvert(Capture().c_str(), out.c_str(), &p) != PG_OK) return state.SkipWithError("convert failed");
}
BENCHMARK(BM_ColorConvert)->Arg(PG_COLOR_SHADING)->Arg(PG_COLOR_AUTO)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HoleFill(benchmark::State& state) {
    bs::SceneSetup s = CaptureSetup();
    s.holes = 3;
    // Static because the library may enter this function several times while it looks for a
    // suitable number of rounds; the scene is made once and stays outside the timed loop.
    static const std::string src = SceneFile("holes", s);
    const std::string out = OutPath("holes-out.jpg");
    for (auto _ : state)
        if (PG_Hole_Fill(src.c_str(), out.c_str(), 10, 300) != PG_OK) return state.SkipWithError("hole fill failed");
}
BENCHMARK(BM_HoleFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HandwritingErase(benchmark::State& state) {
    bs::SceneSetup s = CaptureSetup();
    s.handwriting = true;
    static const std::string src = SceneFile("ink", s);
    const std::string out = OutPath("ink-out.jpg");
    for (auto _ : state)
        if (PG_Handwritten_Erase(src.c_str(), out.c_str(), 0) != PG_OK) return state.SkipWithError("erase failed");
}
BENCHMARK(BM_HandwritingErase)->Unit(benchmark::kMillisecond)->UseRealTime();

const bs::Scene& Frame720() {
    // Made once and shared by all rounds, so drawing the scene is not timed.
    static const bs::Scene sc = [] {
        bs::SceneSetup s;
        s.rotationDeg = 6;
        s.masks = false;
        return bs::MakeScene(s);
    }();
    return sc;
}

void BM_DetectSinglePage720p(benchmark::State& state) {
    const cv::Mat& m = Frame720().image;
    for (auto _ : state) {
        PageCutResult r{};
        if (PG_DetectSinglePageFromData(m.data, m.cols, m.rows, &r, nullptr) != PG_OK)
            return state.SkipWithError("no page found");
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DetectSinglePage720p)->Unit(benchmark::kMillisecond);

void BM_DetectMultiPage720p(benchmark::State& state) {
    // Six objects for a detector that can return many; ObjectQuality checks how right the result
    // is, here only the time counts.
    bs::ObjectsSetup s;
    s.count = 6;
    static const bs::Scene sc = bs::MakeObjects(s);
    for (auto _ : state) {
        MultiObjectRecord r{};
        if (PG_DetectMultiPageFromData(sc.image.data, sc.image.cols, sc.image.rows, &r, 2) != PG_OK)
            return state.SkipWithError("detection failed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DetectMultiPage720p)->Unit(benchmark::kMillisecond);

void BM_PageTurnUpdate720p(benchmark::State& state) {
    bs::TurnSetup setup;
    bs::TurnSequence seq(setup);
    // All frames are drawn before the loop, so only the update is timed.
    std::vector<cv::Mat> frames(seq.FrameCount());
    for (int i = 0; i < seq.FrameCount(); ++i) seq.Frame(i, frames[i]);
    if (PG_PageTurningDetectFromData_Init(frames[0].data, frames[0].cols, frames[0].rows, 2, 0, 0) != PG_OK)
        return state.SkipWithError("page-turn watch not started");
    size_t i = 0;
    for (auto _ : state) {
        // The sequence starts over when the rounds outnumber the frames, so the jump from the last
        // frame back to the first is part of the measured load.
        const cv::Mat& f = frames[i++ % frames.size()];
        const int turned = PG_PageTurningDetectFromData_Update(f.data, f.cols, f.rows, 0, 0);
        // 0 and 1 are the two regular answers, no turn and turn; any other value is an error.
        if (turned != 0 && turned != 1) {
            state.SkipWithError("page-turn update failed");
            // A break and not a return, so that the release after the loop still runs.
            break;
        }
    }
    PG_ReleaseLaserConfig();
}
BENCHMARK(BM_PageTurnUpdate720p)->Unit(benchmark::kMillisecond);

// The variables exist only so that the registration runs during static initialisation, before
// main. Here the cut may take at most 1.5 times as long as plain decoding and encoding.
int r1 = AddRatio(
    {"cut + colour (unchanged)", "BM_CutColour/0/min_time:2.000/real_time", "BM_Floor/min_time:2.000/real_time", 1.5});
int r2 = AddRatio({"cut + colour (shading removal)", "BM_CutColour/2/min_time:2.000/real_time",
                   "BM_Floor/min_time:2.000/real_time", 1.5});
int r3 = AddRatio(
    {"cut + colour (seal)", "BM_CutColour/3/min_time:2.000/real_time", "BM_Floor/min_time:2.000/real_time", 1.5});
int r4 = AddRatio({"cut + colour (black and white)", "BM_CutColour/5/min_time:2.000/real_time",
                   "BM_Floor/min_time:2.000/real_time", 1.5});

// --- Quality -------------------------------------------------------------------

std::string Percent(double v) {
    // Takes a fraction: 0.005 becomes "0.500%".
    char b[32];
    std::snprintf(b, sizeof b, "%.3f%%", v * 100);
    return b;
}

// Corners of generated pages in varied poses, by the file cut's detector and
// by live detection: 95% within 0.5% of the diagonal, none beyond 2%.
std::string CornerQuality() {
    std::ostringstream out;
    // Both passes use the same seeds and poses, so the two detectors are compared on like scenes;
    // only the picture size differs.
    for (int live = 0; live < 2; ++live) {
        std::vector<double> errs;
        int outside = 0;
        for (int i = 0; i < 60; ++i) {
            bs::SceneSetup s;
            s.seed = 100 + i;
            s.size = live ? cv::Size(1280, 720) : cv::Size(2048, 1536);
            // Spreads the poses without random numbers. The angle runs from -20 to 20 degrees: i =
            // 1 gives 37 - 20 = 17, i = 2 gives 74 % 41 - 20 = 13. The offsets below work the same
            // way, within 0.10 across and 0.05 down.
            s.rotationDeg = float((i * 37) % 41 - 20);
            s.offsetX = float((i * 13) % 21 - 10) / 100.f;
            s.offsetY = float((i * 7) % 11 - 5) / 100.f;
            // Five steps from 0.50 to 0.82.
            s.pageFill = 0.5f + float(i % 5) * 0.08f;
            // Every fourth scene has a finger in it, 15 of the 60.
            s.fingers = i % 4 == 0 ? 1 : 0;
            s.masks = false;
            bs::Scene sc = bs::MakeScene(s);
            const auto& t = sc.pages[0].corners;
            // A corner outside the picture cannot be found in it.
            if (std::any_of(t.begin(), t.end(), [&](const cv::Point2f& p) {
                    return p.x < 0 || p.y < 0 || p.x > sc.image.cols || p.y > sc.image.rows;
                })) {
                // Counted and printed, so scenes that drop out stay visible in the report.
                ++outside;
                continue;
            }
            pg::Quad q{};
            // The live path goes through the public call and its result struct, the file path
            // straight to FindPageQuad; both end in q, so one measurement serves them.
            bool ok = live ? [&] {
                PageCutResult r{};
                bool found = PG_DetectSinglePageFromData(sc.image.data, sc.image.cols, sc.image.rows, &r, nullptr) == PG_OK;
                for (int k = 0; k < 4; ++k)
                    q[k] = cv::Point2f(r.corners[k].x, r.corners[k].y);
                return found;
            }()
                           : pg::FindPageQuad(sc.image, pg::kFileDetectSide, q);
            // A scene is judged by its worst corner, as a fraction of the diagonal from corner 0
            // to corner 2: 5 pixels off on a diagonal of 1000 is 0.005. Corners are compared by
            // index, so the right points in another order count as errors.
            double diag = cv::norm(t[2] - t[0]), worst = 0;
            for (int k = 0; k < 4; ++k) worst = std::max(worst, cv::norm(q[k] - t[k]) / diag);
            // A page that was not found counts as a full diagonal, which is enough to miss the 2%
            // goal.
            errs.push_back(ok ? worst : 1.0);
        }
        std::sort(errs.begin(), errs.end());
        // With 60 values the index is 60 * 95 / 100 - 1 = 56, the 57th smallest.
        double p95 = errs[errs.size() * 95 / 100 - 1], worst = errs.back();
        int within = int(std::count_if(errs.begin(), errs.end(), [](double e) { return e <= 0.005; }));
        out << "  " << (live ? "live 1280x720 " : "file 2048x1536") << ": " << within << "/" << errs.size()
            << " within 0.5% (goal 95%), 95th percentile " << Percent(p95) << ", worst " << Percent(worst)
            << " (goal <= 2%) " << (within * 100 >= int(errs.size()) * 95 && worst <= 0.02 ? "met" : "MISSED") << "; "
            << outside << " scenes with a corner outside the picture left out\n";
    }
    return out.str();
}
int q1 = AddQuality("page corners", CornerQuality);

// Several objects on the platen (live frames): every object found, corners
// against the truth as a fraction of the object's diagonal.
std::string ObjectQuality() {
    int scenes = 0, countRight = 0;
    double worst = 0;
    std::vector<double> errs;
    for (int count : {2, 5, 9, 14, 20})
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            bs::ObjectsSetup s;
            s.count = count;
            // Gives each of the 15 scenes its own seed: the first with 2 objects gets 500 + 31 + 2
            // = 533.
            s.seed = 500 + seed * 31 + count;
            // More than 12 objects get the larger frame, so that they are not drawn too small.
            s.size = count > 12 ? cv::Size(1920, 1080) : cv::Size(1280, 720);
            bs::Scene sc = bs::MakeObjects(s);
            MultiObjectRecord rec{};
            PG_DetectMultiPageFromData(sc.image.data, sc.image.cols, sc.image.rows, &rec, 2);
            ++scenes;
            // Adds 1 when the number of objects is right; whether they lie in the right place is
            // measured below.
            countRight += rec.nCount == int(sc.pages.size());
            for (const bs::PageTruth& t : sc.pages) {
                // Starts at a whole diagonal, so an object without any detection near it counts as
                // 1 and spoils the goal.
                double best = 1;
                for (int i = 0; i < rec.nCount; ++i) {
                    double diag = cv::norm(t.corners[2] - t.corners[0]), e = 0;
                    // The error of one pairing is its worst corner; the smallest such error over
                    // all detections is taken as the match for this object.
                    for (int k = 0; k < 4; ++k)
                        e = std::max(e, cv::norm(cv::Point2f(rec.objects[i].corners[k].x, rec.objects[i].corners[k].y) -
                                                 t.corners[k]) /
                                            diag);
                    best = std::min(best, e);
                }
                errs.push_back(best);
                worst = std::max(worst, best);
            }
        }
    std::sort(errs.begin(), errs.end());
    std::ostringstream out;
    out << "  " << countRight << "/" << scenes << " scenes with every object found (2 to 20 objects), " << errs.size()
        << " objects: 95th percentile " << Percent(errs[errs.size() * 95 / 100 - 1]) << ", worst " << Percent(worst)
        << " of the object diagonal " << (countRight == scenes && worst <= 0.02 ? "met" : "MISSED") << "\n";
    return out.str();
}
int q5 = AddQuality("objects", ObjectQuality);

std::string CleanQuality() {
    std::ostringstream out;
    // Holes: darkest pixel inside each filled hole against the paper around it.
    double worstRatio = 1e9;
    int holes = 0;
    for (int i = 0; i < 6; ++i) {
        bs::SceneSetup s;
        s.seed = 200 + i;
        s.size = cv::Size(1600, 1200);
        // Two, three or four holes in turn, 18 over the six scenes.
        s.holes = 2 + i % 3;
        s.pageFill = 0.9f;
        bs::Scene sc = bs::MakeScene(s);
        // A deep copy: the filling works in place, and sc.image is needed untouched to measure the
        // paper.
        cv::Mat img = sc.image.clone();
        pg::FillHoles(img, 10, 300);
        cv::Mat g, before;
        cv::cvtColor(img, g, cv::COLOR_BGR2GRAY);
        cv::cvtColor(sc.image, before, cv::COLOR_BGR2GRAY);
        for (const bs::Hole& h : sc.holes) {
            // The disc reaches 3 pixels past the hole to catch a dark rim. The ring is a filled
            // circle with a smaller one cut out: for radius 20 the disc has radius 23 and the ring
            // runs from 36 to 50, clear of the hole's edge.
            cv::Mat disc = cv::Mat::zeros(g.size(), CV_8U), ring = cv::Mat::zeros(g.size(), CV_8U);
            cv::circle(disc, h.centre, int(h.radius + 3), 255, -1);
            cv::circle(ring, h.centre, int(h.radius * 2 + 10), 255, -1);
            cv::circle(ring, h.centre, int(h.radius * 1.5 + 6), 0, -1);
            double darkest;
            cv::minMaxLoc(g, &darkest, nullptr, nullptr, nullptr, disc);
            // The single darkest pixel decides, measured against the paper before filling: 180 on
            // paper of 240 gives 0.75, just enough. The smallest ratio of all holes is kept.
            worstRatio = std::min(worstRatio, darkest / cv::mean(before, ring)[0]);
            ++holes;
        }
    }
    out << "  holes: " << holes << " filled, darkest pixel left " << Percent(worstRatio)
        << " of the paper (dark ring if below 75%) " << (worstRatio >= 0.75 ? "met" : "MISSED") << "\n";
    // Handwriting: ink left and printed-text pixels lost.
    double worstLost = 0, worstLeft = 0;
    for (int i = 0; i < 6; ++i) {
        bs::SceneSetup s;
        s.seed = 300 + i;
        s.size = cv::Size(1600, 1200);
        s.handwriting = true;
        s.pageFill = 0.9f;
        bs::Scene sc = bs::MakeScene(s);
        cv::Mat img = sc.image.clone();
        // The flag alternates, so three scenes run with it and three without.
        pg::EraseHandwriting(img, i % 2 == 1);
        cv::Mat g, before;
        cv::cvtColor(img, g, cv::COLOR_BGR2GRAY);
        cv::cvtColor(sc.image, before, cv::COLOR_BGR2GRAY);
        // Print that handwriting crosses is left out, as it cannot be told which of the two was
        // erased there. Only pixels darker than 110 count as print.
        cv::Mat print = sc.textMask & ~sc.inkMask & (before < 110);
        // Lost means brighter than 150 afterwards; the gap from 110 to 150 forgives slight changes
        // in tone. The max with 1 avoids a division by zero when a scene has no such pixels.
        worstLost =
            std::max(worstLost, double(cv::countNonZero(print & (g > 150))) / std::max(1, cv::countNonZero(print)));
        cv::Mat inkOnly = sc.inkMask & ~sc.textMask, hsv;
        cv::cvtColor(img, hsv, cv::COLOR_BGR2HSV);
        std::vector<cv::Mat> ch;
        cv::split(hsv, ch);
        // Channel 1 of HSV is saturation: ink shows as colour, while paper and black print have
        // little. This share is printed without a goal; only the lost print decides.
        worstLeft = std::max(worstLeft,
                             double(cv::countNonZero(inkOnly & (ch[1] > 80))) / std::max(1, cv::countNonZero(inkOnly)));
    }
    out << "  handwriting: printed-text pixels lost at most " << Percent(worstLost) << " (goal <= 1%) "
        << (worstLost <= 0.01 ? "met" : "MISSED") << ", ink pixels left at most " << Percent(worstLeft) << "\n";
    return out.str();
}
int q2 = AddQuality("holes and handwriting", CleanQuality);

std::string TurnQuality() {
    std::ostringstream out;
    int turns = 0, exact = 0, extra = 0, missed = 0;
    for (int i = 0; i < 8; ++i) {
        bs::TurnSetup setup;
        setup.seed = 400 + i;
        setup.turns = 3;
        // None, one or two resting hands in turn; flicker comes with every odd scene and the
        // single-page layout with scenes 3 and 7, so the disturbances appear in different
        // mixtures.
        setup.restingHands = i % 3;
        setup.flicker = i % 2 == 1;
        setup.layout = i % 4 == 3 ? bs::Layout::Page : bs::Layout::Spread;
        bs::TurnSequence seq(setup);
        pg::PageTurnWatcher w;
        cv::Mat f;
        seq.Frame(0, f);
        // Frame 0 is the starting picture, so updates and the report numbers begin at 1.
        w.Init(f);
        std::vector<int> reports;
        for (int k = 1; k < seq.FrameCount(); ++k) {
            seq.Frame(k, f);
            if (w.Update(f) == 1) reports.push_back(k);
        }
        const auto& truth = seq.TurnFrames();
        turns += int(truth.size());
        for (int t : truth) {
            // A report belongs to a turn if it comes from 2 frames before to 8 frames after the
            // true frame: for a turn at 40, from 38 to 48.
            int n = int(std::count_if(reports.begin(), reports.end(), [&](int r) { return r >= t - 2 && r <= t + 8; }));
            // A turn reported twice is neither exact nor missed, yet it still fails the goal,
            // which asks for all turns to be exact.
            exact += n == 1;
            missed += n == 0;
        }
        extra += std::max(0, int(reports.size()) - (int(truth.size()) - missed));
    }
    out << "  page turns: " << exact << "/" << turns << " reported exactly once, " << missed << " missed, " << extra
        << " false reports (still pages, resting hands, flicker) " << (exact == turns && extra == 0 ? "met" : "MISSED")
        << "\n";
    return out.str();
}
int q3 = AddQuality("page turns", TurnQuality);

std::string MemoryQuality() {
    std::ostringstream out;
    const std::string src = Capture();
    bs::SceneSetup holes = CaptureSetup(), ink = CaptureSetup();
    holes.holes = 3;
    ink.handwriting = true;
    // Same names and same setups as in BM_HoleFill and BM_HandwritingErase; changed on one side
    // only, two different scenes would share one name.
    const std::string holesSrc = SceneFile("holes", holes), inkSrc = SceneFile("ink", ink);
    const std::string w = OutPath("mem-w.jpg"), o = OutPath("mem-o.jpg");
    struct Op {
        std::string label;
        std::function<int()> run;
    };
    std::vector<Op> ops;
    for (int colour : {PG_COLOR_UNCHANGED, PG_COLOR_SHADING, PG_COLOR_SEAL, PG_COLOR_BW}) {
        // Captured by value, since the operation runs after the loop has moved on to the next
        // mode.
        ops.push_back({"cut + colour mode " + std::to_string(colour), [=] {
                           ImageProcessParam p = Block(colour);
                           // Rotation and edge repair are switched on because a page that has to
                           // be turned needs a second buffer, and the peak should include it.
                           p.isRotateByOri = 1;
                           p.isRepairBlackEdge = 1;
                           PageCutResult r{};
                           return PG_CutSinglePageWithBase(src.c_str(), w.c_str(), o.c_str(), &p, &r);
                       }});
        ops.push_back({"colour conversion mode " + std::to_string(colour), [=] {
                           ImageProcessParam p = Block(colour);
                           return PG_ColorConvert(src.c_str(), o.c_str(), &p);
                       }});
    }
    // A rectangle over the whole picture is the largest cut there is, and it is finished inside
    // the source's own buffer.
    ops.push_back({"cut by rectangle (whole picture), seal", [=] {
                       ImageProcessParam p = Block(PG_COLOR_SEAL);
                       return PG_CutImageByRect_W(src.c_str(), w.c_str(), o.c_str(),
                                                  PG_Rect{0, 0, kCaptureSize.width, kCaptureSize.height}, &p);
                   }});
    ops.push_back({"hole filling", [=] { return PG_Hole_Fill(holesSrc.c_str(), o.c_str(), 10, 300); }});
    ops.push_back(
        {"handwriting erasure, white background", [=] { return PG_Handwritten_Erase(inkSrc.c_str(), o.c_str(), 1); }});
    for (const Op& op : ops) {
        double perPixel = PeakBytesPerPixel(op.run);
        char line[200];
        // A colour pixel takes 3 bytes, so the limit of 6 leaves room for two full copies of the
        // source, encoded files and smaller helpers included. A negative measurement marks a run
        // that failed and must be tested before the comparison with 6, which it would pass.
        std::snprintf(line, sizeof line, "  %-40s peak %.2f bytes per source pixel (goal <= 6) %s\n", op.label.c_str(),
                      perPixel,
                      perPixel < 0      ? "FAILED"
                      : perPixel <= 6.0 ? "met"
                                        : "MISSED");
        out << line;
    }
    return out.str();
}
int q4 = AddQuality("memory", MemoryQuality);

}  // namespace
