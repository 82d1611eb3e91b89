// Flattened camera pages at 8 and 16 MP: text pages photographed over a
// book and unfolded by the algorithm layer, read by our engine (both
// presets) and by the tesseract program with its defaults, against the
// text the pages were drawn with (tables: the program's reading of the flat
// page). OCR_BENCH_KEEP=1 keeps the pictures and their texts in the
// temporary folder for a look.
#include "ocr/OcrBench.h"

#include "platform/ocr_engine/CameraTestPage.h"
#include "platform/ocr_engine/EngineRun.h"
#include "platform/ocr_engine/FREngine.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

// Declared by hand with C linkage, so the linker does not check the parameter lists; they must
// match the engine's definitions.
extern "C" HRESULT InitializeEngine(const char*, const char*, int, IFREngine**);
extern "C" HRESULT DeinitializeEngine();

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace fre::testing;

constexpr double kFloor = 0.01;  // our engine may read at most this much worse

// One kind of page to photograph. The last four numbers go unchanged into the CameraPageSetup, and
// a scene with figures is drawn in the second pass over the list.
struct Scene {
    const char* name;
    const char* font;  // null: a table in a monospaced face
    int points;
    float lift, gutter, tilt, rotation;
    std::vector<TestFigure> figures = {};  // between the lines of prose
};

// Prose in book and manual faces from 6 to 14 pt, with plots and line
// drawings among the lines, and tables; flat and lifted pages, gutter
// shadows up to 40 %, camera tilted up to 5 degrees.
const Scene kScenes[] = {
    {"serif 10 pt", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 10, 0.f, 0.15f, 3.f, -1.f},
    {"serif 7 pt", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 7, 0.f, 0.15f, 3.f, -1.f},
    {"sans 7 pt, lift 0.1", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 7, 0.1f, 0.3f, 4.f, 0.f},
    {"mono 8 pt, lift 0.15", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 8, 0.15f, 0.3f, 2.f, 1.f},
    {"serif 14 pt, lift 0.15, gutter 40 %", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 14, 0.15f, 0.4f, 3.f,
     0.5f},
    {"serif 11 pt, lift 0.2", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 11, 0.2f, 0.3f, 3.f, 0.5f},
    {"sans 10 pt, lift 0.08, gutter 40 %", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 10, 0.08f, 0.4f, 5.f,
     -2.f},
    {"condensed 6 pt", "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed.ttf", 6, 0.0f, 0.15f, 1.f, -0.5f},
    {"table, mono 9 pt", nullptr, 9, 0.02f, 0.2f, 2.f, 0.5f},
    {"table, mono 7 pt, lift 0.1", nullptr, 7, 0.1f, 0.3f, 3.f, -1.f},
    {"serif bold 9 pt, lift 0.05", "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", 9, 0.05f, 0.2f, 2.f, 1.5f},
    {"serif 11 pt, dark plot, drawing",
     "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
     11,
     0.05f,
     0.15f,
     2.f,
     0.f,
     {{TestFigure::Plot, 8, 1300, 11, 4, 90}, {TestFigure::Drawing, 20, 1000, 11, 4}}},
    {"sans 9 pt, lift 0.1, plot, drawing",
     "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
     9,
     0.1f,
     0.3f,
     3.f,
     -1.f,
     {{TestFigure::Plot, 6, 900, 3}, {TestFigure::Drawing, 30, 700, 3}}},
    {"serif 10 pt, fine plot, heavy drawing",
     "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
     10,
     0.02f,
     0.2f,
     4.f,
     1.f,
     {{TestFigure::Drawing, 5, 800, 7, 5}, {TestFigure::Plot, 22, 1000, 7, 1, 150}}},
};

struct Size {
    const char* name;
    int width, height;
};
const Size kSizes[] = {{"8 MP", 3264, 2448}, {"16 MP", 4608, 3456}};

// One photographed page with its results. automatic and fixed are our engine's character error
// rates with the two presets, program is tesseract's; -1 marks a rate not measured yet.
struct Row {
    std::string label;
    CameraPage page;
    double automatic = -1, fixed = -1, program = -1;
    double engineSeconds = 0, programSeconds = 0;
};

// These outlive the benchmark run, so that CameraPagesSummary can report it afterwards.
bool g_failed = false;
std::string g_summary;

// The static initialiser creates the folder once, on the first call. The process id in its name
// keeps runs going on at the same time apart.
std::string Folder() {
    static std::string folder = [] {
        std::string f = (fs::temp_directory_path() / ("ocr_camera_bench_" + std::to_string(getpid()))).string();
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// Records the failure for the summary and for the benchmark library. It does not leave the
// benchmark function, so callers return right after it.
void Fail(benchmark::State& state, const std::string& what) {
    g_failed = true;
    std::fprintf(stderr, "%s\n", what.c_str());
    state.SkipWithError(what.c_str());
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Builds all pages first, outside the measured loop, then reads them with both programs and
// formats the comparison. Any failure returns early and leaves g_summary empty.
void BM_FlattenedCameraPages(benchmark::State& state) {
    // Holds OpenMP to one thread in processes started from here on, replacing any value already
    // set. It is done before the pool threads exist, because changing the environment while other
    // threads read it is a data race.
    setenv("OMP_THREAD_LIMIT", "1", 1);
    std::vector<Row> rows;
    int seed = 0;
    // The pages with figures come after the others, which keep their seeds.
    for (bool figures : {false, true}) {
        for (const Size& size : kSizes) {
            for (const Scene& scene : kScenes) {
                // The first pass (false) skips scenes with figures, the second (true) skips those
                // without. The 11 plain scenes at two sizes take seeds 0 to 21, so the first page
                // with figures gets 22: page seed 72 and camera seed 722.
                if (scene.figures.empty() == figures) continue;
                Row row;
                row.label = std::string(size.name) + ", " + scene.name;
                CameraPageSetup setup;
                const unsigned pageSeed = 50u + unsigned(seed);
                setup.page = !scene.font ? EnglishA4Table(scene.points, pageSeed)
                             : scene.figures.empty()
                                 ? EnglishA4Page(scene.font, scene.points, 0, pageSeed)
                                 : EnglishA4PageWithFigures(scene.font, scene.points, pageSeed, scene.figures);
                setup.cameraWidth = size.width;
                setup.cameraHeight = size.height;
                setup.seed = 700 + std::uint64_t(seed);
                setup.lift = scene.lift;
                setup.gutter = scene.gutter;
                setup.tiltDeg = scene.tilt;
                setup.rotationDeg = scene.rotation;
                std::string error;
                // The seed moves on only here, after both values derived from it are set, so the
                // page, the camera and the file name share one number.
                if (!MakeCameraPage(setup, Folder(), "camera" + std::to_string(seed++), &row.page, &error))
                    return Fail(state, error);
                // Tesseract reads a table column by column: its reading of the
                // flat page is the truth there.
                if (!scene.font && !ProgramText(row.page.flat, "eng", {}, Folder() + "/flat", &row.page.text))
                    return Fail(state, "the tesseract program failed on " + row.page.flat);
                // rows is complete before the threads start. Growing it later would move the
                // elements they are using.
                rows.push_back(std::move(row));
            }
        }
    }
    for (auto _ : state) {
        // The program reads the pages on two threads while our engine reads them here.
        std::atomic<std::size_t> next{0};
        std::atomic<bool> programFailed{false};
        std::vector<std::thread> pool;
        for (int t = 0; t < 2; ++t)
            pool.emplace_back([&, t] {
                // The atomic increment hands each index to exactly one thread, so a slow page does
                // not hold up the other thread.
                for (std::size_t i = next++; i < rows.size(); i = next++) {
                    std::string text;
                    const auto start = Clock::now();
                    // Each thread has its own output name, program0 or program1, so that they do
                    // not overwrite each other's text.
                    if (!ProgramText(rows[i].page.flattened, "eng", {}, Folder() + "/program" + std::to_string(t),
                                     &text))
                        programFailed = true;
                    rows[i].programSeconds = Seconds(start);
                    // The pool writes only program and programSeconds, while the main thread
                    // writes automatic, fixed and engineSeconds of the same rows. As these are
                    // separate members, no lock is needed.
                    rows[i].program = CharacterErrorRate(rows[i].page.text, text, false);
                }
            });
        IFREngine* engine = nullptr;
        std::string error;
        bool ok = InitializeEngine("", "", 0, &engine) == S_OK && engine;
        for (Row& row : rows) {
            for (bool automatic : {true, false}) {
                // After the first failure the remaining readings are skipped, but control still
                // reaches the release and join steps below.
                if (!ok) break;
                const auto start = Clock::now();
                IFRDocument* document =
                    RecognizeWithPreset(engine, {row.page.flattened}, "English", automatic, 1, &error);
                std::string text;
                ok = document && ExportText(engine, document, Folder() + "/engine.txt", &text);
                if (document) document->Release();
                (automatic ? row.automatic : row.fixed) = CharacterErrorRate(row.page.text, text, false);
                // Only the automatic reading is timed for the report; the fixed one counts for
                // accuracy alone.
                if (automatic) row.engineSeconds = Seconds(start);
            }
        }
        if (engine) engine->Release();
        DeinitializeEngine();
        // The join must come before the returns below: destroying a thread that is still joinable
        // ends the process. It also makes the program's results visible for the report.
        for (auto& t : pool) t.join();
        if (!ok) return Fail(state, "our engine failed on a camera page: " + error);
        if (programFailed) return Fail(state, "the tesseract program failed on a camera page");
    }
    std::ostringstream out;
    double worst = -1;
    char line[512];
    out << "flattened camera pages (A4 text photographed over a book and unfolded), characters wrong against the "
           "drawn text:\n";
    for (const Row& row : rows) {
        // The worse of our two presets counts, and a positive value means more errors than
        // tesseract. With 0.020 automatic, 0.030 fixed and 0.025 for the program the difference is
        // +0.005, which meets the floor of 0.01.
        const double difference = std::max(row.automatic, row.fixed) - row.program;
        worst = std::max(worst, difference);
        std::snprintf(line, sizeof line,
                      "  %-46s engine %.3f automatic / %.3f fixed, program %.3f, difference %+.3f (floor %.2f) %-6s "
                      "engine %.1f s, program %.1f s\n",
                      row.label.c_str(), row.automatic, row.fixed, row.program, difference, kFloor,
                      difference <= kFloor ? "met" : "MISSED", row.engineSeconds, row.programSeconds);
        out << line;
    }
    std::snprintf(line, sizeof line, "  worst difference, engine (either preset) - program: %+.3f (floor %.2f) %s\n",
                  worst, kFloor, worst <= kFloor ? "met" : "MISSED");
    out << line;
    // A missed floor shows only in this text and in the counter; g_failed is set by operations
    // that failed, not by poor accuracy.
    g_summary = out.str();
    state.counters["worst_difference"] = worst;
}
// A single iteration, since one pass already reads every page with both programs.
BENCHMARK(BM_FlattenedCameraPages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace ocr_bench {

// Call it after the benchmark has run, as it normally deletes the folder and Folder() will not
// create it again. failed is only ever set to true, so the caller must initialise it and can pass
// the same flag to several sections.
std::string CameraPagesSummary(bool* failed) {
    if (g_failed) *failed = true;
    std::error_code ec;
    // The variable only has to exist, whatever its value. Errors while deleting go to ec and are
    // ignored.
    if (!std::getenv("OCR_BENCH_KEEP")) fs::remove_all(Folder(), ec);
    return g_summary;
}

}  // namespace ocr_bench
