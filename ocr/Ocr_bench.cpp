// Recognition figures, measured in one run and printed beside their goals:
//  - one dense A4 page from start-up to text file, our engine against the
//    tesseract program with the same settings (both load their models);
//  - characters wrong under the automatic preset against Tesseract's
//    defaults, on English and Chinese pages, clean and under a fading light;
//  - a 20-page job: PDF export time against recognition time;
//  - an 8-page job on 2 and on all cores against one page after another.
// Every timed operation is checked; a failure ends the program with 1.
#include "ocr/OcrBench.h"
#include "platform/ocr_engine/EngineRun.h"
#include "platform/ocr_engine/ExportReaders.h"
#include "platform/ocr_engine/FREngine.h"
#include "platform/ocr_engine/TestPage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

extern "C" HRESULT InitializeEngine(const char*, const char*, int, IFREngine**);
extern "C" HRESULT DeinitializeEngine();
extern "C" const char* GetEngineErrorInfo();

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fre::testing::CharacterErrorRate;

// Raised by Fail and handed to the camera pages summary in main; once set it decides the exit
// code. A missed goal in Report leaves it alone.
bool g_failed = false;
// The benchmarks store their results here as they finish and Summary reads them afterwards. A
// benchmark that was filtered out or stopped early leaves its keys absent, and its line is then
// left out.
std::map<std::string, double> g_figures;

// Returns void so that a benchmark body can leave with "return Fail(...)". SkipWithError alone
// does not end the function, so the return is needed.
void Fail(benchmark::State& state, const std::string& what) {
    g_failed = true;
    std::fprintf(stderr, "%s\n", what.c_str());
    state.SkipWithError(what.c_str());
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The folder is made on the first call and reused after that. The process id in its name keeps two
// runs at the same time apart, and the closing slash lets callers append file names. main removes
// it at the end.
std::string Folder() {
    static std::string folder = [] {
        std::string f = (fs::temp_directory_path() / ("ocr_bench_" + std::to_string(getpid()))).string() + "/";
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// Each line gets its own line break, the last one too: "a" and "b" become "a\nb\n". This is the
// reference text for the error rates.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

struct Page {
    std::string path, text;  // the picture and what it says
    // Passed on to CharacterErrorRate together with the text.
    bool cjk = false;
};

// An A4 page at 300 dpi; "" path when it cannot be drawn.
Page A4Page(const std::string& name, fre::testing::TestPageSetup setup) {
    // A4 is 8.27 by 11.69 inches, which at 300 dots per inch gives about 2480 by 3508 pixels.
    setup.widthPx = 2480;
    setup.heightPx = 3508;
    setup.marginPx = 150;
    Page page{Folder() + name + ".png", Joined(setup.lines), false};
    std::string error;
    // A picture that already exists is reused, so pages asked for repeatedly are drawn once. The
    // name must therefore encode everything that changes the picture; a setting left out of it
    // would silently bring back the wrong page.
    if (!fs::exists(page.path) && !fre::testing::RenderTestPage(setup, page.path, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        page.path.clear();
    }
    return page;
}

// A dense English page: `lines` lines of 11 pt text.
Page DensePage(int number, int lines, double lightFalloff = 0) {
    fre::testing::TestPageSetup setup;
    setup.fontPath = fre::testing::kLatinFont;
    setup.pointSize = 11;
    setup.lineSpacingPercent = 140;
    setup.lightFalloff = lightFalloff;
    // The text depends on the page number and the line count but not on the light. DensePage(1,
    // 40) and DensePage(1, 40, 0.75) carry the same words, so their error rates differ by the
    // lighting alone.
    setup.lines = fre::testing::DenseEnglishLines(lines, 76, 17u + number);
    // The light goes into the name as a whole percentage: number 1, 40 lines and 0.75 give
    // "dense1_40_75". Two values that fall on the same percentage would share one picture.
    return A4Page("dense" + std::to_string(number) + "_" + std::to_string(lines) + "_" +
                      std::to_string(static_cast<int>(lightFalloff * 100)),
                  setup);
}

// Chinese prose in a serif face at 12 pt, twice over.
Page ChinesePage(double lightFalloff) {
    fre::testing::TestPageSetup setup;
    setup.fontPath = fre::testing::kChineseSerifFont;
    setup.faceIndex = fre::testing::kChineseSerifFace;
    setup.pointSize = 12;
    setup.lineSpacingPercent = 140;
    setup.lightFalloff = lightFalloff;
    setup.lines = fre::testing::ChineseProseLines();
    // A copy is needed because insert must not be given a range of the vector it is growing.
    auto again = setup.lines;
    setup.lines.insert(setup.lines.end(), again.begin(), again.end());
    Page page = A4Page("chinese_" + std::to_string(static_cast<int>(lightFalloff * 100)), setup);
    page.cjk = true;
    return page;
}

// Holds a running engine for the length of a scope, so every early return from a benchmark also
// stops it. Callers must test ok before they use the pointer.
struct Engine {
    Engine() { ok = InitializeEngine("", "", 0, &engine) == S_OK && engine; }
    ~Engine() {
        // The engine object is given back before the engine is shut down, and the shutdown is
        // skipped when the start did not succeed.
        if (engine) engine->Release();
        if (ok) DeinitializeEngine();
    }
    IFREngine* engine = nullptr;
    bool ok = false;
};

// The fixed preset, as the tesseract program is given it.
const std::vector<std::string> kFixedPresetProgramArgs = {"--oem", "1",
                                                          "--psm", "3",
                                                          "--dpi", "300",
                                                          "-c",    "thresholding_method=0",
                                                          "-c",    "textord_tabfind_find_tables=0",
                                                          "-c",    "tessedit_do_invert=0",
                                                          "-c",    "textord_heavy_nr=0"};

IFRDocument* Recognize(IFREngine* engine, const std::vector<std::string>& files, const char* languages, bool automatic,
                       int workers, std::string* error) {
    return fre::testing::RecognizeWithPreset(engine, files, languages, automatic, workers, error);
}

bool ExportText(IFREngine* engine, IFRDocument* document, const std::string& path, std::string* text) {
    return fre::testing::ExportText(engine, document, path, text);
}

bool ProgramText(const std::string& picture, const std::string& language, const std::vector<std::string>& args,
                 std::string* text) {
    return fre::testing::ProgramText(picture, language, args, Folder() + "program", text);
}

// Both from start-up to the text file: our engine started, the page
// recognised and exported, the engine stopped; the tesseract program run.
// The two take turns; the best time of each counts (the machine is shared).
void BM_OnePageEngineVsTesseractProgram(benchmark::State& state) {
    Page page = DensePage(0, 45);
    if (page.path.empty()) return Fail(state, "cannot draw the page");
    // Larger than any real time, so the first measurement replaces it through std::min.
    double ours = 1e9, theirs = 1e9;
    for (auto _ : state) {
        auto start = Clock::now();
        std::string error, text;
        {
            // The inner block is part of the measurement: its end runs the destructor, so the
            // engine's shutdown is finished before the clock is read below.
            Engine e;
            if (!e.ok) return Fail(state, "the engine did not start");
            IFRDocument* document = Recognize(e.engine, {page.path}, "English", false, 1, &error);
            if (!document) return Fail(state, error);
            bool exported = ExportText(e.engine, document, Folder() + "ours.txt", &text);
            document->Release();
            if (!exported) return Fail(state, "the text export failed");
        }
        const double engineSeconds = Seconds(start);
        ours = std::min(ours, engineSeconds);
        // The accuracy check comes after the time is taken and costs nothing in the figures. It
        // keeps a fast but useless result from counting: more than 2 % wrong characters ends the
        // benchmark.
        if (CharacterErrorRate(page.text, text, false) > 0.02) return Fail(state, "our engine misread the page");
        start = Clock::now();
        if (!ProgramText(page.path, "eng", kFixedPresetProgramArgs, &text))
            return Fail(state, "the tesseract program failed");
        theirs = std::min(theirs, Seconds(start));
        if (CharacterErrorRate(page.text, text, false) > 0.02) return Fail(state, "the tesseract program misread");
        // The time reported to the library is our engine's alone; the tesseract program appears
        // only in the counters and the summary.
        state.SetIterationTime(engineSeconds);
    }
    g_figures["engine_s"] = ours;
    g_figures["program_s"] = theirs;
    state.counters["engine_s"] = ours;
    state.counters["tesseract_program_s"] = theirs;
}
// Manual time is needed because an iteration contains both programs. Four iterations give each of
// them four tries at its best time.
BENCHMARK(BM_OnePageEngineVsTesseractProgram)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// Characters wrong: the automatic preset through our engine against the
// tesseract program with nothing but the language.
void BM_AutomaticPresetVsTesseractDefaults(benchmark::State& state) {
    // Both programs read the same picture, but each has its own name for the language. The pages
    // are drawn while this table is built, before the timed loop starts.
    struct Case {
        const char* name;
        Page page;
        const char* engineLanguage;
        const char* tesseractLanguage;
    } cases[] = {{"english", DensePage(1, 40), "English", "eng"},
                 {"english_fading_light", DensePage(1, 40, 0.75), "English", "eng"},
                 {"chinese", ChinesePage(0), "ChinesePRC", "chi_sim"},
                 {"chinese_fading_light", ChinesePage(0.75), "ChinesePRC", "chi_sim"}};
    for (auto _ : state) {
        Engine e;
        if (!e.ok) return Fail(state, "the engine did not start");
        for (const auto& c : cases) {
            // A page that could not be drawn has an empty path and is reported here, before
            // recognition is tried on it.
            if (c.page.path.empty()) return Fail(state, "cannot draw the page");
            std::string error, ours, theirs;
            IFRDocument* document = Recognize(e.engine, {c.page.path}, c.engineLanguage, true, 1, &error);
            if (!document) return Fail(state, error);
            bool exported = ExportText(e.engine, document, Folder() + "auto.txt", &ours);
            document->Release();
            if (!exported) return Fail(state, "the text export failed");
            // The empty argument list is the point of the comparison: nothing but the language is
            // set for the program.
            if (!ProgramText(c.page.path, c.tesseractLanguage, {}, &theirs))
                return Fail(state, "the tesseract program failed");
            // The keys are "auto_" and "defaults_" followed by the case name. Summary builds them
            // again from its own list of names, so a new case must be added there as well.
            g_figures[std::string("auto_") + c.name] = CharacterErrorRate(c.page.text, ours, c.page.cjk);
            g_figures[std::string("defaults_") + c.name] = CharacterErrorRate(c.page.text, theirs, c.page.cjk);
            state.counters[std::string(c.name) + "_auto_cer"] = g_figures[std::string("auto_") + c.name];
            state.counters[std::string(c.name) + "_defaults_cer"] = g_figures[std::string("defaults_") + c.name];
        }
    }
}
BENCHMARK(BM_AutomaticPresetVsTesseractDefaults)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PdfExportOf20Pages(benchmark::State& state) {
    std::vector<std::string> pages;
    // Twenty pages come from four different pictures, each used five times. Drawing them here
    // keeps that work out of both measurements.
    for (int i = 0; i < 20; ++i) pages.push_back(DensePage(i % 4, 30).path);
    Engine e;
    if (!e.ok) return Fail(state, "the engine did not start");
    double recognition = 0, exporting = 0;
    for (auto _ : state) {
        std::string error;
        auto start = Clock::now();
        IFRDocument* document = Recognize(e.engine, pages, "English", false, 0, &error);
        // The clock is read before the result is tested, so the figure holds recognition and
        // nothing else.
        recognition = Seconds(start);
        if (!document) return Fail(state, error);
        EngineRef<IParams> pdf;
        e.engine->CreatePDFExportParams(&pdf);
        std::string out = Folder() + "job20.pdf";
        // The clock starts after the export parameters are made, so the export time covers the
        // Export call alone.
        start = Clock::now();
        HRESULT hr = document->Export(out.c_str(), FEF_PDF, pdf.get());
        exporting = Seconds(start);
        document->Release();
        if (hr != S_OK) return Fail(state, std::string("the PDF export failed: ") + GetEngineErrorInfo());
        state.SetIterationTime(recognition + exporting);
    }
    g_figures["recognition_s"] = recognition;
    g_figures["pdf_export_s"] = exporting;
    state.counters["recognition_s"] = recognition;
    state.counters["pdf_export_s"] = exporting;
}
BENCHMARK(BM_PdfExportOf20Pages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EightPagesInParallel(benchmark::State& state) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // An argument of 0 stands for the number of cores the machine reports.
    const int workers = state.range(0) == 0 ? cores : static_cast<int>(state.range(0));
    std::vector<std::string> pages;
    for (int i = 0; i < 8; ++i) pages.push_back(DensePage(i % 4, 30).path);
    Engine e;
    if (!e.ok) return Fail(state, "the engine did not start");
    // Recognises the eight pages with n workers. The time is taken before the document is
    // released, and a failure is already reported here, so callers just return.
    auto timed = [&](int n, double* seconds) {
        std::string error;
        auto start = Clock::now();
        IFRDocument* document = Recognize(e.engine, pages, "English", false, n, &error);
        *seconds = Seconds(start);
        if (document) document->Release();
        if (!document) Fail(state, error);
        return document != nullptr;
    };
    double sequential = 0, parallel = 0;
    // The one-worker run is the baseline. It uses the same engine as the parallel run, so start-up
    // time is in neither figure and cannot distort the speed-up.
    if (!timed(1, &sequential)) return;
    for (auto _ : state) {
        if (!timed(workers, &parallel)) return;
        state.SetIterationTime(parallel);
    }
    // The key uses the argument, not the resolved number of workers, so Summary can look for
    // "workers_0" without knowing how many cores there are.
    const std::string key = "workers_" + std::to_string(state.range(0));
    g_figures[key + "_sequential_s"] = sequential;
    g_figures[key + "_parallel_s"] = parallel;
    // Eight pages cannot keep more than eight workers busy, so the share per core is counted over
    // at most eight: 16 cores are entered as 8.
    g_figures[key + "_count"] = std::min(workers, 8);
    state.counters["speedup"] = sequential / parallel;
}
BENCHMARK(BM_EightPagesInParallel)->Arg(2)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One line of the summary: the figure, its goal and whether it is met.
void Report(const std::string& figure, const std::string& value, const std::string& goal, bool met) {
    std::printf("%-72s %-40s goal %-18s %s\n", figure.c_str(), value.c_str(), goal.c_str(), met ? "met" : "MISSED");
}

void Summary() {
    // Looks the keys up with count, because operator[] would insert a zero for a missing figure
    // and the divisions below would then work on it.
    auto has = [](std::initializer_list<const char*> keys) {
        for (const char* k : keys)
            if (!g_figures.count(k)) return false;
        return true;
    };
    char value[128];
    std::printf("\n");
    if (has({"engine_s", "program_s"})) {
        // Below 1 our engine is the faster one: 1.90 s against 2.00 s gives 0.95, which meets the
        // goal of 1.05.
        double ratio = g_figures["engine_s"] / g_figures["program_s"];
        std::snprintf(value, sizeof value, "%.2f s / %.2f s = %.2f", g_figures["engine_s"], g_figures["program_s"],
                      ratio);
        Report("dense A4 page, start-up to text: engine / tesseract program", value, "at most 1.05", ratio <= 1.05);
    }
    for (const char* name : {"english", "english_fading_light", "chinese", "chinese_fading_light"}) {
        std::string a = std::string("auto_") + name, d = std::string("defaults_") + name;
        if (!has({a.c_str(), d.c_str()})) continue;
        std::snprintf(value, sizeof value, "%.2f %% / %.2f %%", 100 * g_figures[a], 100 * g_figures[d]);
        // The unrounded rates are compared, so a line can show two equal numbers and still be
        // missed: 0.5004 % against 0.5001 % prints 0.50 % twice.
        Report(std::string("characters wrong, ") + name + ": automatic preset / Tesseract defaults", value, "no more",
               g_figures[a] <= g_figures[d]);
    }
    if (has({"recognition_s", "pdf_export_s"})) {
        double share = g_figures["pdf_export_s"] / g_figures["recognition_s"];
        std::snprintf(value, sizeof value, "%.3f s / %.2f s = %.1f %%", g_figures["pdf_export_s"],
                      g_figures["recognition_s"], 100 * share);
        Report("20-page job: PDF export / recognition", value, "at most 10 %", share <= 0.10);
    }
    for (const char* arg : {"2", "0"}) {
        std::string key = std::string("workers_") + arg;
        // The joined strings are temporaries that live until the whole condition has been
        // evaluated, so the pointers stay valid inside has.
        if (!has({(key + "_sequential_s").c_str(), (key + "_parallel_s").c_str()})) continue;
        double speedup = g_figures[key + "_sequential_s"] / g_figures[key + "_parallel_s"];
        // For example, 10 s with one worker and 6.25 s with two is a speed-up of 1.6, or 0.8 per
        // core, which is met. 16 s against 4 s on eight cores is 4.0, or 0.5 per core, which is
        // missed.
        double perCore = speedup / g_figures[key + "_count"];
        std::snprintf(value, sizeof value, "%.2f s / %.2f s = %.2fx (%.2f per core)", g_figures[key + "_sequential_s"],
                      g_figures[key + "_parallel_s"], speedup, perCore);
        Report("8 pages, 1 worker / " + std::to_string(static_cast<int>(g_figures[key + "_count"])) + " workers", value,
               "at least 0.7/core", perCore >= 0.7);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the options it knows, so whatever is left is a mistyped argument and
    // ends the program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    Summary();
    // Must come before the test of g_failed, since the camera pages can raise that flag too.
    std::printf("\n%s", ocr_bench::CameraPagesSummary(&g_failed).c_str());
    benchmark::Shutdown();
    std::error_code ec;
    // With the error code a failed clean-up does not throw and leaves the result of the run
    // unchanged.
    fs::remove_all(Folder(), ec);
    if (g_failed) {
        std::fprintf(stderr, "a timed operation failed\n");
        return 1;
    }
    return 0;
}
