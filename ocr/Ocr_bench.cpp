// Recognition figures, as ratios measured in one run:
//  - one dense A4 page through our engine vs the tesseract program on the
//    same page with the same language and segmentation settings;
//  - a 20-page job: PDF export time against recognition time;
//  - an 8-page job at 1, 2 and all cores against one page after another.
#include "platform/ocr_engine/ExportReaders.h"
#include "platform/ocr_engine/FREngine.h"
#include "platform/ocr_engine/TestPage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern "C" HRESULT InitializeEngine(const char*, const char*, int, IFREngine**);
extern "C" HRESULT DeinitializeEngine();

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Folder() {
    static std::string folder = [] {
        std::string f = (fs::temp_directory_path() / ("ocr_bench_" + std::to_string(getpid()))).string() + "/";
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// A dense A4 page at 300 dpi: `lines` lines of 11 pt text.
std::string DensePage(int number, int lines) {
    std::string path = Folder() + "dense" + std::to_string(number) + "_" + std::to_string(lines) + ".png";
    if (fs::exists(path)) return path;
    static const char* words[] = {"recognition", "of",   "the",   "page",  "text",    "with",   "camera", "scanner",
                                  "document",    "book", "light", "paper", "quality", "export", "into",   "a",
                                  "searchable",  "file", "every", "line",  "holds",   "words",  "and",    "numbers"};
    fre::testing::TestPageSetup setup;
    setup.fontPath = fre::testing::kLatinFont;
    setup.pointSize = 11;
    setup.widthPx = 2480;
    setup.heightPx = 3508;
    setup.marginPx = 150;
    unsigned seed = 17u + number;
    for (int l = 0; l < lines; ++l) {
        std::string line;
        while (line.size() < 80) {
            seed = seed * 1103515245u + 12345u;
            line += std::string(words[(seed >> 16) % 24]) + " ";
        }
        setup.lines.push_back(line);
    }
    std::string error;
    fre::testing::RenderTestPage(setup, path, &error);
    return path;
}

struct Engine {
    Engine() { InitializeEngine("", "", 0, &engine); }
    ~Engine() {
        engine->Release();
        DeinitializeEngine();
    }
    IFREngine* engine = nullptr;
};

// The fixed preset's recognition settings, which the tesseract program
// below is given too. Returns the seconds of AddImageFile + Process.
double Recognize(IFREngine* engine, const std::vector<std::string>& files, int workers, IFRDocument** out) {
    IParams* multi = nullptr;
    engine->GetMultiProcessingParams(&multi);
    multi->SetInt("RecognitionWorkers", workers);
    multi->Release();
    IParams *dp = nullptr, *page = nullptr, *pre = nullptr, *rec = nullptr, *mode = nullptr;
    engine->CreateDocumentProcessingParams(&dp);
    dp->GetSubObject("PageProcessingParams", &page);
    page->GetSubObject("PagePreprocessingParams", &pre);
    page->GetSubObject("RecognizerParams", &rec);
    pre->SetBool("AdaptiveBinarization", VARIANT_FALSE);
    pre->SetInt("LayoutAnalysis", 1);
    pre->SetInt("NoiseRemoval", 1);
    ILanguageDatabase* db = nullptr;
    engine->CreateLanguageDatabase(&db);
    ITextLanguage* language = nullptr;
    db->CreateCompoundTextLanguage("English", &language);
    rec->SetObject("TextLanguage", language);
    engine->CreatePrepareImageMode(&mode);
    mode->SetBool("AutoResolution", VARIANT_FALSE);
    mode->SetBool("OverrideResolution", VARIANT_TRUE);
    mode->SetBool("SkipInvertedText", VARIANT_TRUE);
    IFRDocument* document = nullptr;
    engine->CreateFRDocument(&document);
    auto start = Clock::now();
    for (const auto& f : files) document->AddImageFile(f.c_str(), mode, nullptr);
    HRESULT hr = document->Process(dp);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (IUnknown* o : {static_cast<IUnknown*>(dp), static_cast<IUnknown*>(page), static_cast<IUnknown*>(pre),
                        static_cast<IUnknown*>(rec), static_cast<IUnknown*>(mode), static_cast<IUnknown*>(db),
                        static_cast<IUnknown*>(language)})
        o->Release();
    if (hr != S_OK) seconds = -1;
    if (out)
        *out = document;
    else
        document->Release();
    return seconds;
}

void BM_OnePageEngineVsTesseractProgram(benchmark::State& state) {
    std::string page = DensePage(0, 45);
    Engine e;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours = Recognize(e.engine, {page}, 1, nullptr);
        auto start = Clock::now();
        int rc = 0;
        fre::testing::RunProgram({"tesseract",
                                  page,
                                  Folder() + "cli",
                                  "--oem",
                                  "1",
                                  "--psm",
                                  "3",
                                  "--dpi",
                                  "300",
                                  "-l",
                                  "eng",
                                  "-c",
                                  "thresholding_method=0",
                                  "-c",
                                  "textord_tabfind_find_tables=0",
                                  "-c",
                                  "tessedit_do_invert=0",
                                  "-c",
                                  "textord_heavy_nr=0",
                                  "txt"},
                                 &rc);
        theirs = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(ours);
    }
    state.counters["engine_s"] = ours;
    state.counters["tesseract_program_s"] = theirs;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_OnePageEngineVsTesseractProgram)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PdfExportOf20Pages(benchmark::State& state) {
    std::vector<std::string> pages;
    for (int i = 0; i < 20; ++i) pages.push_back(DensePage(i % 4, 30));
    Engine e;
    double recognition = 0, exporting = 0;
    for (auto _ : state) {
        IFRDocument* document = nullptr;
        recognition = Recognize(e.engine, pages, 0, &document);
        IParams* pdf = nullptr;
        e.engine->CreatePDFExportParams(&pdf);
        auto start = Clock::now();
        std::string out = Folder() + "job20.pdf";
        document->Export(out.c_str(), FEF_PDF, pdf);
        exporting = std::chrono::duration<double>(Clock::now() - start).count();
        pdf->Release();
        document->Release();
        state.SetIterationTime(recognition + exporting);
    }
    state.counters["recognition_s"] = recognition;
    state.counters["pdf_export_s"] = exporting;
    state.counters["export_share"] = exporting / recognition;
}
BENCHMARK(BM_PdfExportOf20Pages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EightPagesInParallel(benchmark::State& state) {
    int workers = static_cast<int>(state.range(0));
    if (workers == 0) workers = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<std::string> pages;
    for (int i = 0; i < 8; ++i) pages.push_back(DensePage(i % 4, 30));
    Engine e;
    double sequential = Recognize(e.engine, pages, 1, nullptr);
    double parallel = 0;
    for (auto _ : state) {
        parallel = workers == 1 ? sequential : Recognize(e.engine, pages, workers, nullptr);
        state.SetIterationTime(parallel);
    }
    state.counters["workers"] = workers;
    state.counters["speedup"] = sequential / parallel;
    state.counters["speedup_per_core"] = sequential / parallel / std::min(workers, 8);
}
BENCHMARK(BM_EightPagesInParallel)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
