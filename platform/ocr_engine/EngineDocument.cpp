// The document: pages added from picture files, recognised in parallel (one
// Tesseract recogniser per worker thread, results kept in page order),
// synthesised for the office formats and exported.
#include "platform/base/ColorProfile.h"
#include "platform/base/FileReplace.h"
#include "platform/ocr_engine/EngineCore.h"
#include "platform/ocr_engine/EngineError.h"
#include "platform/ocr_engine/EngineLanguages.h"
#include "platform/ocr_engine/EnginePicture.h"
#include "platform/ocr_engine/EngineThreshold.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <thread>

namespace fre {
namespace {

// Stored resolutions outside this range, ends included in it, are treated as missing. A file that
// says 1 dpi is handled like one that says nothing, while 72 dpi is believed.
constexpr int kMinCredibleDpi = 70;
constexpr int kMaxCredibleDpi = 2400;

// The entry holds one reference to its mode, which Close releases. Copying an entry copies just
// the pointer, so a copy must not release it again.
struct PageEntry {
    OcrPage page;
    Params* prepare = nullptr;  // the prepare-image mode it was added with (own copy)
};

// Travels from a worker to the thread inside Process. A warning there marks the page as failed,
// and a negative stage would skip the OnPageProcessed call.
struct Event {
    int page;
    int stage;
    std::string warning;
};

// Tesseract's OpenMP threads stall several recognisers at once unless the
// thread limit is 1; when it is not, pages run one after another.
bool OpenMpLimited() {
    using LimitFn = int (*)();
    // The lookup finds the function only if an OpenMP runtime is loaded. Without one there is
    // nothing to limit, so a null result counts as limited.
    auto limit = reinterpret_cast<LimitFn>(dlsym(RTLD_DEFAULT, "omp_get_thread_limit"));
    return !limit || limit() == 1;
}

// Belongs to one worker thread and is kept from page to page, since loading the language data is
// slow. While ready is false, the next page tries a fresh start.
struct Recognizer {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool ready = false;
};

// How the preprocessing settings reach Tesseract, by script. Measured on
// generated pages (ocr_bench): Tesseract's own global Otsu threshold and its
// light noise handling read clean pages best in every script. Adaptive
// binarization (Sauvola) rescues Latin pages under a strong light falloff
// but costs Chinese characters, whose strokes it thins; heavy noise removal
// helps pages strewn with specks but erases the small strokes and dots of
// Chinese characters and a few marks on clean Latin pages, so it is used on
// speckled Latin pages only.
struct Cleanup {
    const char* thresholdingMethod;  // Tesseract's: "0" Otsu, "2" Sauvola
    bool removeSpecks;               // heavy noise removal on pages that look speckled
};

// InitRecognizer, RecognizePage and the settings list in Process all ask here, so they cannot
// disagree. With AdaptiveBinarization on and NoiseRemoval at 2, a Latin page gets "2" and true,
// whereas any ideographic script among the languages gives "0" and false.
Cleanup CleanupFor(Params* pre, const std::string& languages) {
    const bool ideographic = HasIdeographicScript(languages);
    return {pre->Bool("AdaptiveBinarization") && !ideographic ? "2" : "0",
            pre->Int("NoiseRemoval") == 2 && !ideographic};
}

bool InitRecognizer(Recognizer* r, const std::string& dataFolder, const std::string& languages, Params* pre) {
    r->api = std::make_unique<tesseract::TessBaseAPI>();
    // Init has to come before the SetVariable calls, which Tesseract accepts only on an
    // initialised recogniser.
    if (r->api->Init(dataFolder.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return false;
    r->api->SetVariable("debug_file", "/dev/null");
    r->api->SetVariable("thresholding_method", CleanupFor(pre, languages).thresholdingMethod);
    // Table finding is Tesseract's default; without it a table's columns come
    // out in another order than the tesseract program gives them.
    r->api->SetVariable("textord_tabfind_find_tables", pre->Int("LayoutAnalysis") > 0 ? "1" : "0");
    r->api->SetPageSegMode(tesseract::PSM_AUTO);
    r->ready = true;
    return true;
}

// Walks the result word by word and rebuilds the tree of blocks, paragraphs, lines and words. A
// new container is opened when the iterator stands at its beginning, and the word then goes into
// the last line opened.
void Extract(tesseract::TessBaseAPI* api, OcrPage* page) {
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (!it) return;
    using tesseract::RIL_BLOCK;
    using tesseract::RIL_PARA;
    using tesseract::RIL_TEXTLINE;
    using tesseract::RIL_WORD;
    do {
        // In a do-while loop, continue jumps to the condition, so the iterator still moves on.
        // Blocks without text, such as pictures, are passed over here.
        if (it->Empty(RIL_WORD)) continue;
        Box box;
        // The empty() tests here and below keep back() valid when the first word met does not
        // start its container.
        if (it->IsAtBeginningOf(RIL_BLOCK) || page->blocks.empty()) {
            page->blocks.emplace_back();
            it->BoundingBox(RIL_BLOCK, &box.x0, &box.y0, &box.x1, &box.y1);
            page->blocks.back().box = box;
        }
        auto& block = page->blocks.back();
        if (it->IsAtBeginningOf(RIL_PARA) || block.paragraphs.empty()) {
            block.paragraphs.emplace_back();
            it->BoundingBox(RIL_PARA, &box.x0, &box.y0, &box.x1, &box.y1);
            block.paragraphs.back().box = box;
        }
        auto& paragraph = block.paragraphs.back();
        if (it->IsAtBeginningOf(RIL_TEXTLINE) || paragraph.lines.empty()) {
            paragraph.lines.emplace_back();
            auto& line = paragraph.lines.back();
            it->BoundingBox(RIL_TEXTLINE, &line.box.x0, &line.box.y0, &line.box.x1, &line.box.y1);
            tesseract::Orientation orientation = tesseract::ORIENTATION_PAGE_UP;
            tesseract::WritingDirection direction = tesseract::WRITING_DIRECTION_LEFT_TO_RIGHT;
            tesseract::TextlineOrder order = tesseract::TEXTLINE_ORDER_TOP_TO_BOTTOM;
            float deskew = 0;
            it->Orientation(&orientation, &direction, &order, &deskew);
            line.vertical = direction == tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM;
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (line.vertical) {
                line.baseline = line.box.y1;
            } else if (it->Baseline(RIL_TEXTLINE, &x1, &y1, &x2, &y2) && x2 != x1) {
                double slope = static_cast<double>(y2 - y1) / (x2 - x1);
                // The baseline is carried along its slope to the left edge of the line box. From
                // (300, 500) to (1300, 520) the slope is 0.02; with the box starting at 100 the
                // result is 500 - 4 = 496. The x2 != x1 test above prevents a division by zero.
                line.baseline = static_cast<int>(std::lround(y1 + slope * (line.box.x0 - x1)));
                line.baselineSlope = slope;
            } else {
                line.baseline = line.box.y1;
            }
        }
        OcrWord word;
        // Tesseract allocates this text with new[] and leaves freeing it to the caller. A word
        // without text is skipped after its line was opened, so a line can end up with no words.
        std::unique_ptr<char[]> text(it->GetUTF8Text(RIL_WORD));
        if (!text || !*text.get()) continue;
        word.text = text.get();
        it->BoundingBox(RIL_WORD, &word.box.x0, &word.box.y0, &word.box.x1, &word.box.y1);
        word.confidence = it->Confidence(RIL_WORD);
        paragraph.lines.back().words.push_back(std::move(word));
    } while (it->Next(RIL_WORD));
}

// Tesseract calls this from inside Recognize, on the worker's thread. The data pointer is the
// abort flag set as cancel_this, and true makes it give up the page.
bool CancelFromMonitor(void* data, int) { return static_cast<std::atomic<bool>*>(data)->load(); }

// Holds the pages and the event sinks between calls. The order is AddImageFile, Process, Export:
// Export refuses to run until Process has gone through, and adding a file afterwards makes another
// Process necessary. Workers fill in the pages, but the sinks are called on the thread that called
// Process or Export. The document keeps a reference to the engine, whose settings it reads.
class Document final : public RefCounted<IFRDocument> {
public:
    explicit Document(Engine* engine) : m_engine(engine) { m_engine->AddRef(); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown) {
            AddRef();
            *object = static_cast<IUnknown*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT Advise(REFIID iid, IUnknown* sink, DWORD* cookie) override {
        if (!sink || !cookie) return E_POINTER;
        if (!(iid == IID_IFRDocumentEvents)) return Fail(E_NOINTERFACE, "unknown events interface");
        IFRDocumentEvents* events = nullptr;
        HRESULT hr = sink->QueryInterface(IID_IFRDocumentEvents, reinterpret_cast<void**>(&events));
        if (hr != S_OK || !events) return Fail(E_NOINTERFACE, "the sink does not answer the events interface");
        // QueryInterface returned a counted reference, which is kept here until Unadvise or Close.
        // The cookie is the position plus one, so 0 never names a sink.
        m_sinks.push_back(events);
        *cookie = static_cast<DWORD>(m_sinks.size());
        return S_OK;
    }

    HRESULT Unadvise(DWORD cookie) override {
        if (cookie == 0 || cookie > m_sinks.size() || !m_sinks[cookie - 1]) return E_INVALIDARG;
        m_sinks[cookie - 1]->Release();
        // The slot is emptied, not erased, so later cookies keep their meaning: after Unadvise(2),
        // cookie 3 still finds m_sinks[2]. Code that walks the list must therefore skip nulls.
        m_sinks[cookie - 1] = nullptr;
        return S_OK;
    }

    HRESULT AddImageFile(const char* path, IParams* prepareImageMode, const void* pageIndices) override {
        ClearError();
        if (!path) return E_POINTER;
        if (pageIndices) return Fail(E_NOTIMPL, "page lists are not supported");
        auto* mode = dynamic_cast<Params*>(prepareImageMode);
        if (!mode) return Fail(E_INVALIDARG, "no prepare-image mode");
        std::string error;
        int frames = CountPictureFrames(path, &error);
        if (frames <= 0) {
            EngineLog("AddImageFile: " + error);
            return Fail(E_ENGINE_FILE, error);
        }
        for (int i = 0; i < frames; ++i) {
            PageEntry entry;
            entry.page.sourcePath = path;
            entry.page.sourceIndex = i;
            // A copy for each frame, so changes the caller makes to the mode after this call do
            // not reach pages already added. A picture file with three frames gives three entries
            // with source indices 0 to 2.
            entry.prepare = mode->Clone();
            m_pages.push_back(std::move(entry));
        }
        m_processed = false;
        return S_OK;
    }

    HRESULT Process(IParams* documentProcessingParams) override;
    HRESULT Export(const char* path, int format, IParams* exportParams) override;

    // Both lists are cleared after their references are released, so the destructor can call this
    // again after an explicit Close without releasing anything twice.
    HRESULT Close() override {
        for (auto& entry : m_pages)
            if (entry.prepare) entry.prepare->Release();
        m_pages.clear();
        for (auto* sink : m_sinks)
            if (sink) sink->Release();
        m_sinks.clear();
        return S_OK;
    }

    HRESULT GetPageCount(int* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<int>(m_pages.size());
        return S_OK;
    }

private:
    ~Document() override {
        Close();
        // The engine goes last, after the pages and sinks are given up.
        m_engine->Release();
    }

    // Calls the sinks; false when one asks to stop.
    bool Dispatch(const Event& event) {
        bool go = true;
        for (auto* sink : m_sinks) {
            if (!sink) continue;
            if (!event.warning.empty()) {
                VARIANT_BOOL cancel = VARIANT_FALSE;
                sink->OnWarning(this, event.page, event.warning.c_str(), &cancel);
                go = go && cancel == VARIANT_FALSE;
            }
            if (event.stage >= 0 && sink->OnPageProcessed(this, event.page, event.stage) == E_ABORT) go = false;
            if (event.stage == PPS_Recognized) {
                VARIANT_BOOL cancel = VARIANT_FALSE;
                int percentage = m_pages.empty() ? 100 : static_cast<int>(100 * (++m_progressPages) / m_pages.size());
                sink->OnProgress(this, std::min(percentage, 100), &cancel);
                go = go && cancel == VARIANT_FALSE;
            }
        }
        return go;
    }

    void RecognizePage(Recognizer* recognizer, const std::string& dataFolder, const std::string& languages, int index,
                       int timeLimitMs, std::atomic<bool>* abort, const std::function<void(Event)>& report);

    Engine* m_engine;
    std::vector<PageEntry> m_pages;
    std::vector<IFRDocumentEvents*> m_sinks;
    bool m_processed = false;
    std::size_t m_progressPages = 0;
    // Borrowed from the caller's parameters without a reference. Process sets it before the
    // workers start, and they only read from it.
    Params* m_currentPreprocessing = nullptr;
};

// Runs on a worker thread. It writes to the page at its own index and to its own recogniser, so it
// needs no lock for either; results for the sinks go out through report. Unless abort is raised, a
// page reports PPS_ImagePrepared and then PPS_Recognized, even when it fails. The reason for a
// failure stays in page.failure.
void Document::RecognizePage(Recognizer* recognizer, const std::string& dataFolder, const std::string& languages,
                             int index, int timeLimitMs, std::atomic<bool>* abort,
                             const std::function<void(Event)>& report) {
    PageEntry& entry = m_pages[index];
    OcrPage& page = entry.page;
    Params* mode = entry.prepare;
    std::string error;
    PixPtr source = ReadPicture(page.sourcePath, page.sourceIndex, &error);
    PixPtr pix = source ? NormalizeDepth(source.get()) : nullptr;
    if (!pix) {
        page.failure = error.empty() ? "cannot read " + page.sourcePath : error;
        // The reason goes out with the first event only, so it is logged once; the second event
        // still lets the progress count reach this page.
        report({index, PPS_ImagePrepared, page.failure});
        report({index, PPS_Recognized, ""});
        return;
    }
    // A depth of 32 is Leptonica's colour format. If the conversion fails, the page goes on in
    // colour and is not marked as gray.
    if (mode->Bool("ConvertToGray") && pixGetDepth(pix.get()) == 32) {
        PixPtr gray(pixConvertRGBToLuminance(pix.get()));
        if (gray) {
            pix = std::move(gray);
            page.convertedToGray = true;
        }
    }
    // The adaptive threshold reads the page with the light of its columns
    // evened: a gutter shadow's edge would otherwise become a black bar
    // glued to the line starts, and the lines by it are lost.
    // The plain page is kept beside it for the global threshold, which reads
    // evenly lit pages as the tesseract program does.
    const Cleanup cleanup = CleanupFor(m_currentPreprocessing, languages);
    const bool adaptive = std::string(cleanup.thresholdingMethod) == "2";
    PixPtr plain;
    std::vector<Box> pictures;  // left out of the adaptive threshold's reading
    if (adaptive) {
        PixPtr even = EvenColumnLight(pix.get());
        // Without an evened picture, plain stays null and pix is still the original; the threshold
        // step below tells the two cases apart by that.
        if (even) {
            plain = std::move(pix);
            pix = std::move(even);
        }
    }
    if (mode->Int("CorrectSkewMode") == 2) {
        // The angle is measured once and used for both pictures, so a position in one is the same
        // position in the other.
        page.skewDegrees = FindSkew(pix.get());
        for (PixPtr* picture : {&pix, &plain}) {
            if (!*picture) continue;
            PixPtr turned = Rotate(picture->get(), page.skewDegrees);
            if (turned) *picture = std::move(turned);
        }
    }
    int stored = PictureResolution(source.get());
    bool credible = stored >= kMinCredibleDpi && stored <= kMaxCredibleDpi;
    int dpiX = credible ? pixGetXRes(source.get()) : 0, dpiY = credible ? stored : 0;
    // An x value that is not credible takes the y value: 0 by 300 becomes 300 by 300. If the
    // stored resolution is not credible, both are 0, which means unknown until Tesseract's
    // estimate fills them in.
    if (dpiX < kMinCredibleDpi || dpiX > kMaxCredibleDpi) dpiX = dpiY;
    // An override without a resolution of its own (0) keeps a credible stored one.
    const int overrideX = mode->Int("XResolutionToOverride"), overrideY = mode->Int("YResolutionToOverride");
    // With a stored 200 dpi, an override of 0 by 0 changes nothing, while 600 by 0 gives 600 by
    // 300. With nothing credible stored, 0 by 0 gives 300 by 300.
    if (mode->Bool("OverrideResolution") && (overrideX > 0 || overrideY > 0 || !credible)) {
        dpiX = overrideX;
        dpiY = overrideY;
        if (dpiX < kMinCredibleDpi || dpiX > kMaxCredibleDpi) dpiX = 300;
        if (dpiY < kMinCredibleDpi || dpiY > kMaxCredibleDpi) dpiY = 300;
    } else if (!mode->Bool("AutoResolution") && !credible) {
        dpiX = dpiY = 300;
    }
    // Measured after the turn, because Tesseract's boxes refer to the turned picture.
    page.width = pixGetWidth(pix.get());
    page.height = pixGetHeight(pix.get());
    report({index, PPS_ImagePrepared, ""});
    if (abort->load()) return;

    if (!recognizer->ready) {
        Params* pre = m_currentPreprocessing;
        if (!InitRecognizer(recognizer, dataFolder, languages, pre)) {
            page.failure = "the recogniser could not be started for " + languages;
            report({index, PPS_Recognized, page.failure});
            return;
        }
    }
    tesseract::TessBaseAPI* api = recognizer->api.get();
    // These variables are set for each page, because the recogniser outlives the page and would
    // otherwise carry the last page's values over.
    api->SetVariable("tessedit_do_invert", mode->Bool("SkipInvertedText") ? "0" : "1");
    bool specks = cleanup.removeSpecks && LooksSpeckled(pix.get(), credible ? stored : 300);
    api->SetVariable("textord_heavy_nr", specks ? "1" : "0");
    if (specks) EngineLog("Page " + std::to_string(index + 1) + ": specks removed");
    // Tesseract gets the resolution the tesseract program would give it: the
    // picture's own when credible, else none (it then estimates one from the
    // text). A resolution set for the page (the override) only measures the
    // page for the exports: a camera page told 300 dpi loses its small print.
    const int given = credible ? stored : 0;
    // The adaptive threshold's window (Tesseract's: a third of an inch) grows
    // with large print: a flattened camera page says 96 dpi whatever its
    // print, and a window no wider than a letter hollows the letter out.
    double window = 0.33;
    // The window is in inches, so pixels are divided by the resolution: 60 pixels at 96 dpi make
    // 0.625, which replaces 0.33. Without a resolution there is no such conversion and the default
    // stands.
    if (given > 0 && adaptive) window = std::max(window, SauvolaWindowPixels(pix.get()) / given);
    if (plain) {
        if (GlobalThresholdReads(api, plain.get(), pix.get(), window, given, &pictures))
            EngineLog("Page " + std::to_string(index + 1) + ": evenly lit, global threshold");
    } else {
        SetPageThreshold(api, pix.get(), !adaptive, window, given);
    }
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &CancelFromMonitor;
    monitor.cancel_this = abort;
    // A limit of zero or less sets no deadline.
    if (timeLimitMs > 0) monitor.set_deadline_msecs(timeLimitMs);
    int rc = api->Recognize(&monitor);
    // An aborted page sends no event, since Process discards events after an abort and returns an
    // error.
    if (abort->load()) {
        api->Clear();
        return;
    }
    // A page past its deadline fails even if rc is 0, so a partly read page is not taken for a
    // whole one.
    if (rc != 0 || monitor.deadline_exceeded()) {
        page.failure = monitor.deadline_exceeded() ? "the page exceeded its time limit" : "recognition failed";
    } else {
        // Resolutions still unknown come from Tesseract's estimate, with 70 as the floor: an
        // estimate of 50 gives 70 by 70. The y value is settled first because x falls back on it.
        page.dpiY = dpiY > 0 ? dpiY : std::max(kMinCredibleDpi, api->GetSourceYResolution());
        page.dpiX = dpiX > 0 ? dpiX : page.dpiY;
        Extract(api, &page);
        LeaveOutRegions(&page, pictures);
        page.recognised = true;
    }
    // A failed recognition skips the assignments above; a y resolution still below 70 then becomes
    // 300 in both directions.
    if (page.dpiY < kMinCredibleDpi) page.dpiY = page.dpiX = 300;
    // Drops the picture and the results but keeps the language data loaded for the worker's next
    // page.
    api->Clear();
    report({index, PPS_Recognized, page.failure});
}

// Workers draw page numbers from a shared counter and queue their events; this thread takes events
// off the queue, calls the sinks and decides whether to go on. Once the workers have been joined,
// it synthesises the pages in order and marks the document as processed. A failed page ends the
// run unless ContinueOnPageError is set, in which case its failure is logged and the other pages
// go on.
HRESULT Document::Process(IParams* documentProcessingParams) {
    ClearError();
    auto* document = dynamic_cast<Params*>(documentProcessingParams);
    Params* pageParams = document ? document->Sub("PageProcessingParams") : nullptr;
    Params* pre = pageParams ? pageParams->Sub("PagePreprocessingParams") : nullptr;
    Params* recognizer = pageParams ? pageParams->Sub("RecognizerParams") : nullptr;
    Params* synthesis = pageParams ? pageParams->Sub("SynthesisParamsForPage") : nullptr;
    if (!pre || !recognizer || !synthesis) return Fail(E_INVALIDARG, "no document-processing parameters");
    auto* language = dynamic_cast<TextLanguage*>(recognizer->Object("TextLanguage"));
    if (!language) return Fail(E_ENGINE_LANGUAGE, "no recognition language was set");
    m_currentPreprocessing = pre;
    m_progressPages = 0;

    Params* multi = m_engine->MultiProcessing();
    int workers = multi->Int("RecognitionWorkers");
    // hardware_concurrency may return 0 when the count is not known, hence the floor of one.
    if (workers <= 0) workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (multi->Int("MultiProcessingMode") == 1) workers = 1;
    bool limited = OpenMpLimited();
    if (!limited) {
        EngineLog("OMP_THREAD_LIMIT is not 1: pages are recognised one after another");
        workers = 1;
    }
    // Eight workers for three pages become three. With no pages one worker remains, finds no index
    // and ends, so the event loop still finishes.
    workers = std::max(1, std::min<int>(workers, static_cast<int>(m_pages.size())));
    const bool continueOnError = multi->Int("ContinueOnPageError") != 0;
    const int timeLimit = multi->Int("PageTimeLimit");
    const std::string dataFolder = DefaultDataFolder();

    m_engine->BeginApplied();
    m_engine->AddApplied(multi);
    m_engine->AddApplied(document);
    if (!m_pages.empty()) m_engine->AddApplied(m_pages.front().prepare);
    m_engine->AddApplied("Tesseract.Languages=" + language->Tesseract());
    m_engine->AddApplied("Tesseract.Workers=" + std::to_string(workers));
    const Cleanup cleanup = CleanupFor(pre, language->Tesseract());
    m_engine->AddApplied(std::string("Tesseract.thresholding_method=") + cleanup.thresholdingMethod);
    m_engine->AddApplied(std::string("Tesseract.textord_heavy_nr=") + (cleanup.removeSpecks ? "speckled pages" : "0"));
    EngineLog("Process: " + std::to_string(m_pages.size()) + " pages, " + std::to_string(workers) + " workers");

    // The mutex guards events and running; abort and next are atomic and are used without it.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Event> events;
    std::atomic<bool> abort{false};
    std::atomic<int> next{0};
    int running = workers;
    auto report = [&](Event e) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(std::move(e));
        wake.notify_all();
    };
    std::vector<std::thread> threads;
    // Results of an earlier run are cleared before any thread starts, so Process can be called
    // again on the same pages.
    for (auto& entry : m_pages) {
        entry.page.blocks.clear();
        entry.page.synthesis.clear();
        entry.page.failure.clear();
        entry.page.recognised = false;
        entry.page.languageTag = language->Tag();
    }
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&]() {
            Recognizer recognizer;
            while (!abort.load()) {
                // The atomic increment gives each index to one worker alone. Events may arrive out
                // of page order, but results land in the page's own entry.
                int index = next++;
                if (index >= static_cast<int>(m_pages.size())) break;
                RecognizePage(&recognizer, dataFolder, language->Tesseract(), index, timeLimit, &abort, report);
            }
            std::lock_guard<std::mutex> guard(lock);
            // Changed under the lock so that the waiting thread cannot test the condition and then
            // miss this last wake-up.
            --running;
            wake.notify_all();
        });
    }
    bool failedPage = false;
    for (;;) {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [&]() { return !events.empty() || running == 0; });
        // An empty queue here means that running is 0. A worker queues its events before it counts
        // itself out, so none are left behind.
        if (events.empty()) break;
        Event event = std::move(events.front());
        events.pop_front();
        // The sinks are called without the lock, so a slow one does not hold up workers that want
        // to report.
        guard.unlock();
        // After an abort the queue is still emptied, without calling the sinks, until the last
        // worker has left.
        if (abort.load()) continue;
        if (!event.warning.empty()) {
            EngineLog("Page " + std::to_string(event.page + 1) + ": " + event.warning);
            failedPage = true;
        }
        if (!Dispatch(event) || (failedPage && !continueOnError)) abort = true;
    }
    // The threads use this function's local variables by reference, so no path may return before
    // they are joined.
    for (auto& t : threads) t.join();
    if (abort.load()) {
        EngineLog(failedPage && !continueOnError ? "Process stopped at a failed page" : "Process cancelled");
        return failedPage && !continueOnError ? Fail(E_FAIL, "a page could not be recognised")
                                              : Fail(E_ABORT, "processing was cancelled");
    }
    bool paragraphs = synthesis->Int("ParagraphDetection") != 0;
    bool sizes = synthesis->Int("FontSizeDetection") != 0;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        SynthesizePage(&m_pages[i].page, paragraphs, sizes, 11);
        if (!Dispatch({static_cast<int>(i), PPS_Synthesized, ""})) {
            EngineLog("Process cancelled during synthesis");
            return Fail(E_ABORT, "processing was cancelled");
        }
    }
    m_processed = true;
    return S_OK;
}

HRESULT Document::Export(const char* path, int format, IParams* exportParams) {
    ClearError();
    if (!path || !*path) return Fail(E_INVALIDARG, "no output path");
    auto* params = dynamic_cast<Params*>(exportParams);
    if (!params) return Fail(E_INVALIDARG, "no export parameters");
    if (m_pages.empty()) return Fail(E_FAIL, "the document has no pages");
    if (!m_processed) return Fail(E_UNEXPECTED, "the document has not been processed");

    // The writers get copies, so changes made for one format, such as the uniform font size below,
    // do not reach the next export.
    std::vector<OcrPage> pages;
    for (const auto& entry : m_pages) pages.push_back(entry.page);
    yp::base::FileReplace file;
    if (!file.Open(path))
        return Fail(E_ENGINE_FILE, "cannot write beside " + std::string(path) + ": " + std::strerror(errno));
    const std::string temp = file.TempPath();
    bool cancelled = false;
    // A false result asks the writer to stop. The flag also remembers who stopped it, so that the
    // error is returned as E_ABORT and not as a file error.
    PageWrittenFn written = [&](int index) {
        if (!Dispatch({index, PPS_Exported, ""})) cancelled = true;
        return !cancelled;
    };
    m_engine->AddApplied("Export.Format=" + std::to_string(format));
    m_engine->AddApplied(params);
    std::string error;
    if (format == FEF_RTF || format == FEF_DOCX) {
        RtfOptions o;
        o.keepLineBreaks = params->Bool("KeepLineBreaks");
        o.fontSizes = params->Int("FontSizes") != 0;
        o.exactLayout = params->Int("SynthesisMode") == 2;
        Params* paper = params->Sub("PaperSizeParams");
        // A fixed paper size needs Mode 2 and two positive measures; a width of 11906 with a
        // height of 0 falls back to the pages' own sizes.
        o.ownPageSizes = !paper || paper->Int("Mode") != 2 || paper->Int("Width") <= 0 || paper->Int("Height") <= 0;
        if (paper && !o.ownPageSizes) {
            o.pageWidthTwips = paper->Int("Width");
            o.pageHeightTwips = paper->Int("Height");
        }
        if (!o.fontSizes)
            for (auto& page : pages)
                for (auto& para : page.synthesis) para.fontSizePt = 11;
        error = format == FEF_RTF ? WriteRtf(pages, o, temp, written) : WriteDocx(pages, o, temp, written);
    } else if (format == FEF_XLS || format == FEF_XLSX) {
        SheetOptions o;
        o.sheetPerPage = params->Int("SheetLayout") == 2;
        o.splitAtGaps = !o.sheetPerPage;
        error = format == FEF_XLS ? WriteXls(pages, o, temp, written) : WriteXlsx(pages, o, temp, written);
    } else if (format == FEF_TextUnicodeDefaults) {
        error = WriteText(pages, temp, written);
    } else if (format == FEF_PDF) {
        PdfOptions o;
        Params* compression = params->Sub("PictureCompressionParams");
        // Quality is held to 1 to 100: 0 becomes 1 and 150 becomes 100. Without compression
        // parameters it is 45.
        o.quality = std::clamp(compression ? compression->Int("Quality") : 45, 1, 100);
        o.grayWhenNoColor = params->Int("PictureColorMode") == 1;
        o.maxDpi = params->Int("PictureResolution") == 2 ? 300 : 0;
        o.textLayer = params->Int("TextLayer") != 0;
        int pdfa = params->Int("PDFAComplianceMode");
        // Modes 1 and 2 both mean part 1 of PDF/A, with conformance A or B; other values leave the
        // PDF/A options untouched.
        if (pdfa == 1 || pdfa == 2) {
            o.pdfaPart = 1;
            o.pdfaConformance = pdfa == 1 ? 'A' : 'B';
        }
        o.glyphlessFontPath = DefaultDataFolder() + "pdf.ttf";
        o.iccProfilePath = yp::base::FindSrgbProfile();
        // PDF/A needs the colour profile inside the file, so the export fails here before anything
        // is written.
        if (o.pdfaPart && o.iccProfilePath.empty())
            error = "no sRGB colour profile for PDF/A: install the package icc-profiles-free";
        else
            error = WritePdf(pages, o, temp, written);
    } else {
        return Fail(E_INVALIDARG, "unknown export format " + std::to_string(format));
    }
    // The writer worked on the temporary file, and the commit is tried only if it reported no
    // error. On failure the output path is left to Abort and not to a half-written document.
    if (error.empty() && !file.Commit())
        error = "cannot replace " + std::string(path) + ": " + std::strerror(file.Error());
    if (!error.empty()) {
        file.Abort();
        EngineLog("Export to " + std::string(path) + " failed: " + error);
        return cancelled ? Fail(E_ABORT, "export was cancelled") : Fail(E_ENGINE_FILE, error);
    }
    EngineLog("Exported " + std::string(path));
    return S_OK;
}

}  // namespace

// The constructor takes a reference to this engine, so the engine stays alive as long as the
// document does.
HRESULT Engine::CreateFRDocument(IFRDocument** document) {
    if (!document) return E_POINTER;
    *document = new Document(this);
    return S_OK;
}

}  // namespace fre
