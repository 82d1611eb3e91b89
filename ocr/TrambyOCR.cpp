/*
 * Runs recognition jobs through an engine library that is opened at run time. FRE_Load opens the
 * library, FRE_Init starts the engine in it, FRE_ImageProcess turns one job's pictures into one
 * exported document, and FRE_Unload stops the engine and closes the library; they must be called
 * in that order. They share the library handle, the engine pointer and the task window, which
 * receives the progress. Inside a run a failed step throws, and the run's own catch closes the
 * document and reports false, while cancellation is polled between steps from the task's state.
 */
#include "ocr/TrambyOCR.h"

#include "core/ConctrlIni.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ui/TranslateText.h"
#include "ocr/FRDocumentCallback.h"
#include "ocr/OcrLanguageTable.h"
#include "ocr/OcrMessages.h"

#include "platform/win/WinProcess.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

// Null means the library is not open. Functions of the library are looked up through this handle,
// so it must outlive every use of the engine.
void* g_hFREngine = nullptr;
// Set only while the engine is initialised. FRE_Load takes a non-null value as "nothing to do" and
// FRE_Unload as "must be shut down first".
IFREngine* g_pFREngine = nullptr;
HWND g_hTaskWnd = nullptr;
std::atomic<std::int32_t> g_nOcrStage{OCR_STAGE_DONE};
std::atomic<std::int32_t> g_bCancelOcr{0};
// The index of the job being worked on; -1 until a job is claimed.
std::atomic<std::int32_t> g_nOcrJobInWork{-1};

// fmt must be a string literal, because the prefix is joined to it at compile time. __VA_OPT__
// adds the comma only when arguments follow, so a message without any also compiles.
#define OCR_ERROR(name, fmt, ...) g_LogWriter.Error("[%s--%d]" fmt, name, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define OCR_INFO(name, fmt, ...) g_LogWriter.Info("[%s--%d]" fmt, name, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr const char* kLoad = "TrambyOCR::FRE_Load";
constexpr const char* kInit = "TrambyOCR::FRE_Init";
constexpr const char* kRun = "TrambyOCR::FRE_ImageProcess";

int Gle() { return static_cast<int>(GetLastError()); }

// Gives an empty string when the library is closed, the function is missing or it returns null,
// since a std::string must not be built from a null pointer. The result is a copy and stays valid
// after the library is closed.
std::string EngineErrorText() {
    if (!g_hFREngine) return "";
    auto info = reinterpret_cast<GetEngineErrorInfoFunc>(dlsym(g_hFREngine, "GetEngineErrorInfo"));
    const char* text = info ? info() : nullptr;
    return text ? text : "";
}

// A failed step of the run: its failure line is already logged.
struct RunStopped {
    HRESULT hr;
};

// For calls that create something, present tells whether the object arrived, so the HRESULT is
// then only logged. For calls without a result object the caller passes hr == S_OK.
void Check(bool present, HRESULT hr, const char* operation) {
    if (present) return;
    OCR_ERROR(kRun, "OCR: %s Failed! HRESULT = %ld GLE = %d", operation, static_cast<long>(hr), Gle());
    std::string why = EngineErrorText();
    if (!why.empty()) OCR_ERROR(kRun, "OCR: %s", why.c_str());
    throw RunStopped{hr};
}

// Asks for the task's current state, not for g_bCancelOcr, so a run stops as soon as the state
// reads cancelled at one of its checks.
bool Cancelled(int index) { return GetTaskState(index) == TASK_CANCELLED; }

const char* FormatName(int exportType) {
    switch (exportType) {
        case 0:
        case OCR_EXPORT_DOC:
            return "ocr_type_RTF";
        case OCR_EXPORT_DOCX:
            return "ocr_type_DOCX";
        case OCR_EXPORT_XLS:
            return "ocr_type_XLS";
        case OCR_EXPORT_XLSX:
            return "ocr_type_XLSX";
        case OCR_EXPORT_TXT:
            return "ocr_type_TXT";
        default:
            return "ocr_type_PDF";
    }
}

// Must stay in step with FormatName, IsRichText and IsSheet: the export parameters are chosen by
// those groups and have to fit the format code. OCR_EXPORT_DOC, for instance, is written as RTF
// with RTF parameters, and unlisted types fall through to PDF in all of them.
int FormatCode(int exportType) {
    switch (exportType) {
        case 0:
        case OCR_EXPORT_DOC:
            return FEF_RTF;
        case OCR_EXPORT_DOCX:
            return FEF_DOCX;
        case OCR_EXPORT_XLS:
            return FEF_XLS;
        case OCR_EXPORT_XLSX:
            return FEF_XLSX;
        case OCR_EXPORT_TXT:
            return FEF_TextUnicodeDefaults;
        default:
            return FEF_PDF;
    }
}

// What stands at a path: nothing, or one version of one file.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    // Compares all the fields. Two stamps of an absent file are equal because their other fields
    // keep the defaults.
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    FileStamp stamp;
    // Any failure of stat counts as "nothing there", not just a missing file.
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    // Seconds are widened before the multiplication so that nanoseconds fit: 2 s and 5 ns become
    // 2000000005. The fine resolution lets a quick rewrite of the same size be noticed.
    stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

bool IsRichText(int t) { return t == 0 || t == OCR_EXPORT_DOC || t == OCR_EXPORT_DOCX; }
bool IsSheet(int t) { return t == OCR_EXPORT_XLS || t == OCR_EXPORT_XLSX; }

}  // namespace

// Posting returns before the message is handled, so the text travels as a heap copy. On success
// the receiver owns it and must delete it; if the post fails, it is deleted here.
bool PostOcrMessage(HWND window, const std::string& text) {
    auto* copy = new std::string(text);
    if (PostMessage(window, WM_OCR_SHOW_MESSAGE, 0, reinterpret_cast<LPARAM>(copy))) return true;
    delete copy;
    return false;
}

// Clears the cancel flag as well, so that a cancel meant for the previous job does not stop this
// one.
void ClaimOcrJob(int index) {
    g_nOcrJobInWork = index;
    g_bCancelOcr = 0;
}

// Raises the flag only for the job in work: with job 4 running, a cancel for job 5 returns false
// and changes nothing. The test for negative indexes is needed because -1 would otherwise match
// the idle value.
bool RaiseOcrCancel(int index) {
    if (index < 0 || index != g_nOcrJobInWork.load()) return false;
    g_bCancelOcr = 1;
    return true;
}

std::string EngineModulePath() { return CPublicData::GetProgramDir() + kEngineModuleRelativePath; }

// Success codes other than S_OK pass here, unlike in the steps that hand hr == S_OK to Check.
void CheckEngineResult(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    std::string description = EngineErrorText();
    throw CAbbyyException(description.empty() ? "Unknown error" : description);
}

// Translates the job's language names into the engine's names, separated by commas. A name may
// match any of three columns of the table, and the last matching row wins. An empty or unknown
// name leaves an empty entry: with a known name on either side the result looks like "A,,B".
std::string BuildOcrLanguageText(const MainTask_INFO& job) {
    std::string text;
    for (const std::string& name : job.vecLanguages) {
        std::string engineName;
        for (const auto& row : g_ocrLanguageTable.rows)
            if (!name.empty() && (row[1] == name || row[2] == name || row[3] == name)) engineName = row[0];
        text += engineName + ",";
    }
    // Removes the comma after the last name; a job without languages gives an empty string, on
    // which pop_back must not be called.
    if (!text.empty()) text.pop_back();
    return text;
}

// SendMessage returns after the window has handled the message, so a pointer to the caller's
// string is enough. The receiver must not keep or delete it, in contrast to the text from
// PostOcrMessage.
void TrambyOCR::ReportOcrProgress(const std::string& text, int page, int total, bool withCount) {
    SendMessage(g_hTaskWnd, WM_OCR_PROGRESS_TEXT, 0, reinterpret_cast<LPARAM>(&text));
    if (withCount) SendMessage(g_hTaskWnd, WM_OCR_PROGRESS_COUNT, static_cast<WPARAM>(page), total);
}

// Opens the library but does not start the engine. It can be called again: a running engine
// returns at once, and a library that is already open is reused.
bool TrambyOCR::FRE_Load() {
    if (g_pFREngine) return true;
    std::string path = EngineModulePath();
    OCR_INFO(kLoad, "csFreLibraryPath = %s", path.c_str());
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // The file check does not set the last error, so it is set by hand for the log line below
        // and for callers that read it.
        SetLastError(ERROR_FILE_NOT_FOUND);
        OCR_ERROR(kLoad, "Invalid csFreLibraryPath! GLE = %d", Gle());
        return false;
    }
    if (!g_hFREngine) {
        // Tesseract's OpenMP threads must stay off: set before its runtime loads.
        setenv("OMP_THREAD_LIMIT", "1", 1);
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a job. RTLD_LOCAL
        // keeps the library's symbols out of the global scope, which is why its functions are
        // fetched with dlsym.
        g_hFREngine = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!g_hFREngine) {
            SetLastError(ERROR_BAD_EXE_FORMAT);
            const char* why = dlerror();
            OCR_ERROR(kLoad, "LoadLibraryEx Failed! GLE = %d", Gle());
            OCR_ERROR(kLoad, "%s", why ? why : "");
            return false;
        }
    }
    return true;
}

// Needs a successful FRE_Load. When the entry point is missing or the engine does not start, the
// library is closed again, so another attempt has to begin with FRE_Load.
bool TrambyOCR::FRE_Init() {
    g_nOcrStage = OCR_STAGE_STARTING;
    ReportOcrProgress(TranslateText("正在初始化引擎..."), 0, 0, false);
    if (!g_hFREngine) {
        OCR_ERROR(kInit, "Invalid libraryHandle! GLE = %d", Gle());
        return false;
    }
    std::string tempPath = g_ConctrlIni.ReadIniString("Extend", "FRE_TEMP_PATH", "");
    OCR_INFO(kInit, "FRE_TEMP_PATH = %s", tempPath.c_str());
    int logSwitch = g_ConctrlIni.ReadIniInt("Extend", "FRE_OCR_LOG", 0);
    auto initialize = reinterpret_cast<InitializeEngineFunc>(dlsym(g_hFREngine, "InitializeEngine"));
    if (!initialize) {
        OCR_ERROR(kInit, "GetProcAddress Failed! GLE = %d", Gle());
        FRE_Unload();
        return false;
    }
    HRESULT hr = initialize("", tempPath.c_str(), 0, &g_pFREngine);
    if (hr < 0) {
        // The text has to be fetched before FRE_Unload closes the library it comes from.
        std::string description = EngineErrorText();
        if (description.empty()) description = "InitializeEngineFunc fail";
        OCR_ERROR(kInit, "InitializeEngineFunc Failed! description = %s,GLE = %d", description.c_str(), Gle());
        // Cleared first so that FRE_Unload skips Release and DeinitializeEngine and just closes
        // the library.
        g_pFREngine = nullptr;
        FRE_Unload();
        return false;
    }
    OCR_INFO(kInit, "InitializeEngine For FRE12 OK");
    if (logSwitch != 0) {
        std::string infoDir = CPublicData::GetInfoDir();
        // Without an info folder the log would land in the working folder.
        if (infoDir.empty()) {
            OCR_ERROR(kInit, "No info folder for the engine log");
        } else {
            std::string log = infoDir + "QX_log/OCR_FRE12.log";
            g_pFREngine->StartLogging(log.c_str(), 1);
        }
    }
    return true;
}

// Also serves as the clean-up of a failed FRE_Init, and does no harm when nothing is loaded.
// Callers must expect an exception if the engine refuses to stop.
bool TrambyOCR::FRE_Unload() {
    g_nOcrStage = OCR_STAGE_DONE;
    ReportOcrProgress(TranslateText("正在卸载引擎..."), 0, 0, false);
    if (!g_hFREngine) return true;
    // The engine is deinitialised only when it was initialised: a failed
    // start has nothing to stop and must not raise.
    if (g_pFREngine) {
        g_pFREngine->Release();
        // Cleared before the step that can throw. The library then stays open, but a later call
        // will not release the engine a second time.
        g_pFREngine = nullptr;
        auto deinitialize = reinterpret_cast<DeinitializeEngineFunc>(dlsym(g_hFREngine, "DeinitializeEngine"));
        if (!deinitialize || deinitialize() != 0)
            throw CAbbyyException("Error while unloading ABBYY FineReader Engine");
    }
    // Comes last, because Release and DeinitializeEngine are code inside the library.
    dlclose(g_hFREngine);
    g_hFREngine = nullptr;
    return true;
}

// Chooses between two profiles by export type: the PDF types, including the plain value 1, take
// the archiving one and everything else takes document conversion. It uses g_pFREngine without a
// test, so the engine must be running.
bool TrambyOCR::SelectOcrProfile(int exportType) {
    bool pdf = exportType == 1 || exportType == OCR_EXPORT_PDF || exportType == OCR_EXPORT_PDFA_1A ||
               exportType == OCR_EXPORT_PDFA_1B;
    g_pFREngine->LoadPredefinedProfile(pdf ? "BookArchiving_Accuracy" : "DocumentConversion_Accuracy");
    g_pFREngine->put_ParentWindow(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(g_hTaskWnd)));
    return true;
}

// Returns true when the run ended without a failure, which includes a cancelled run that wrote no
// document and a run that skipped missing pictures. The caller has to look at the task's state to
// tell these apart.
bool TrambyOCR::FRE_ImageProcess(int jobIndex) {
    // A copy keeps the settings fixed for the whole run, while cancellation is still read from the
    // live task.
    MainTask_INFO job;
    if (!GetTaskCopy(jobIndex, &job) || !g_pFREngine) {
        OCR_ERROR(kRun, "Unknown Exception Raised During OCR Processing, GLE = %d", Gle());
        return false;
    }
    const int type = job.nExportType;
    const bool automatic = job.nProcessType != 0;
    const int pageTotal = static_cast<int>(job.vecFiles.size());
    // Declared outside the try block so that the catch below can still close it.
    EngineRef<IFRDocument> document;
    try {
        SelectOcrProfile(type);
        {
            EngineRef<IParams> engineParams;
            // Optional, unlike the steps guarded by Check: without these parameters the run simply
            // goes on.
            if (g_pFREngine->GetMultiProcessingParams(&engineParams) == S_OK && engineParams) {
                engineParams->SetInt("MultiProcessingMode", 2);  // E1
                engineParams->SetInt("ContinueOnPageError", 1);  // E2
            }
        }
        // Only processing is passed to Process later; the other four are its nested parts, and the
        // settings below reach the run through them.
        EngineRef<IParams> processing, page, preprocessing, recognizer, synthesis;
        HRESULT hr = g_pFREngine->CreateDocumentProcessingParams(&processing);
        Check(bool(processing), hr, "CreateDocumentProcessingParams");
        hr = processing->GetSubObject("PageProcessingParams", &page);
        Check(bool(page), hr, "get_PageProcessingParams");
        OCR_INFO(kRun, "OCR: get_PageProcessingParams successfully");
        hr = page->GetSubObject("PagePreprocessingParams", &preprocessing);
        Check(bool(preprocessing), hr, "get_PagePreprocessingParams");
        hr = page->GetSubObject("RecognizerParams", &recognizer);
        Check(bool(recognizer), hr, "get_RecognizerParams");
        hr = page->GetSubObject("SynthesisParamsForPage", &synthesis);
        Check(bool(synthesis), hr, "get_SynthesisParamsForPage");

        EngineRef<ILanguageDatabase> database;
        hr = g_pFREngine->CreateLanguageDatabase(&database);
        Check(bool(database), hr, "CreateLanguageDatabase");
        EngineRef<ITextLanguage> language;
        hr = database->CreateCompoundTextLanguage(BuildOcrLanguageText(job).c_str(), &language);
        Check(bool(language), hr, "CreateCompoundTextLanguage");
        hr = recognizer->SetObject("TextLanguage", language.get());
        Check(hr == S_OK, hr, "put_TextLanguage");

        EngineRef<IParams> prepare;
        hr = g_pFREngine->CreatePrepareImageMode(&prepare);
        Check(bool(prepare), hr, "CreatePrepareImageMode");
        OCR_INFO(kRun, "OCR Auto Resolution = %d", job.nProcessType);
        prepare->SetInt("CorrectSkewMode", automatic ? 2 : 1);  // P1
        // These two are set as opposites: the resolution is either worked out or overridden.
        prepare->SetBool("AutoResolution", automatic ? VARIANT_TRUE : VARIANT_FALSE);
        prepare->SetBool("OverrideResolution", automatic ? VARIANT_FALSE : VARIANT_TRUE);
        prepare->SetBool("ConvertToGray", automatic ? VARIANT_TRUE : VARIANT_FALSE);               // P2
        prepare->SetBool("SkipInvertedText", automatic ? VARIANT_FALSE : VARIANT_TRUE);            // P3
        preprocessing->SetBool("AdaptiveBinarization", automatic ? VARIANT_TRUE : VARIANT_FALSE);  // Q1
        preprocessing->SetInt("LayoutAnalysis", automatic ? 2 : 1);                                // Q2
        preprocessing->SetInt("NoiseRemoval", automatic ? 2 : 1);                                  // Q3
        synthesis->SetInt("ParagraphDetection", automatic ? 2 : 0);                                // S1
        synthesis->SetInt("FontSizeDetection", automatic ? 2 : 0);                                 // S2

        EngineRef<IParams> exportParams;
        if (IsRichText(type)) {
            hr = g_pFREngine->CreateRTFExportParams(&exportParams);
            Check(bool(exportParams), hr, "CreateRTFExportParams");
            exportParams->SetBool("KeepLineBreaks", automatic ? VARIANT_FALSE : VARIANT_TRUE);  // R1
            exportParams->SetInt("FontSizes", automatic ? 2 : 0);                               // R2
            exportParams->SetInt("SynthesisMode", automatic ? 3 : 2);                           // R3
            exportParams->SetInt("PageBreaks", automatic ? 0 : 3);                              // R4
        } else if (IsSheet(type)) {
            hr = g_pFREngine->CreateXLExportParams(&exportParams);
            Check(bool(exportParams), hr, "CreateXLExportParams");
            exportParams->SetInt("SheetLayout", automatic ? 0 : 2);  // X1
        } else if (type == OCR_EXPORT_TXT) {
            // Plain text takes a fixed 300 dpi in both modes, replacing the pair set above. This
            // must happen before the pictures are added, because AddImageFile is given prepare.
            prepare->SetBool("AutoResolution", VARIANT_FALSE);
            prepare->SetBool("OverrideResolution", VARIANT_TRUE);
            prepare->SetInt("XResolutionToOverride", 300);
            prepare->SetInt("YResolutionToOverride", 300);
            hr = g_pFREngine->CreateTextExportParams(&exportParams);
            Check(bool(exportParams), hr, "CreateTextExportParams");
        } else {
            hr = g_pFREngine->CreatePDFExportParams(&exportParams);
            Check(bool(exportParams), hr, "CreatePDFExportParams");
            exportParams->SetInt("PictureColorMode", automatic ? 1 : 0);   // D1
            exportParams->SetInt("PictureResolution", automatic ? 1 : 2);  // D2
            exportParams->SetInt("TextLayer", 2);                          // D3
            if (type == OCR_EXPORT_PDFA_1A) exportParams->SetInt("PDFAComplianceMode", 1);
            if (type == OCR_EXPORT_PDFA_1B) exportParams->SetInt("PDFAComplianceMode", 2);
            // Values outside 1 to 100 fall back to 45: 0 and 101 both give 45, while 100 is kept.
            int quality = job.nPdfQuality >= 1 && job.nPdfQuality <= 100 ? job.nPdfQuality : 45;
            EngineRef<IParams> compression;
            CheckEngineResult(exportParams->GetSubObject("PictureCompressionParams", &compression));
            CheckEngineResult(compression->SetInt("Quality", quality));
        }

        hr = g_pFREngine->CreateFRDocument(&document);
        Check(bool(document), hr, "CreateFRDocument");
        CFRDocumentCallback events(g_hTaskWnd, pageTotal, type);
        DWORD cookie = 0;
        document->Advise(IID_IFRDocumentEvents, &events, &cookie);  // without it the run gets no events

        if (Cancelled(jobIndex)) {
            document->Close();
            return true;
        }
        g_nOcrStage = OCR_STAGE_LOADING;
        events.SetText(TranslateText("正在载入图片中..."));
        ReportOcrProgress(events.Text(), 0, pageTotal, true);
        SendMessage(g_hTaskWnd, WM_OCR_PROGRESS_COUNT, 0, pageTotal);
        for (int i = 0; i < pageTotal; ++i) {
            if (Cancelled(jobIndex)) {
                document->Close();
                return true;
            }
            const std::string& file = job.vecFiles[i];
            std::error_code ec;
            // A missing picture marks the job as partly failed and the loop goes on, whereas one
            // that exists but cannot be added stops the whole run.
            if (!std::filesystem::exists(file, ec)) {
                OCR_ERROR(kRun, "OCR File Not Exist! FileName = %s", file.c_str());
                SetTaskState(jobIndex, TASK_PART_ERROR);
                continue;
            }
            hr = document->AddImageFile(file.c_str(), prepare.get(), nullptr);
            Check(hr == S_OK, hr, "AddImageFile");
            char counter[32];
            // Counts positions in the job, not pictures loaded: if the third of five files is
            // missing, the text goes from "2 / 5" to "4 / 5".
            std::snprintf(counter, sizeof counter, " %d / %d", i + 1, pageTotal);
            ReportOcrProgress(TranslateText("正在载入图片中...") + counter, i + 1, pageTotal, true);
        }

        g_nOcrStage = OCR_STAGE_RECOGNIZING;
        events.SetText(TranslateText("正在进行OCR识别..."));
        ReportOcrProgress(events.Text(), 0, 0, false);
        SendMessage(g_hTaskWnd, WM_OCR_PROGRESS_COUNT, 0, pageTotal);
        hr = document->Process(processing.get());
        Check(hr == S_OK, hr, "Process");
        // Checked once more after the long recognition step, so that a job cancelled meanwhile
        // does not write its output.
        if (Cancelled(jobIndex)) {
            document->Close();
            return true;
        }
        if (IsRichText(type)) {
            EngineRef<IParams> paper;
            if (exportParams->GetSubObject("PaperSizeParams", &paper) == S_OK && paper) {
                // The engine gets a size only if the job has one. A single non-zero value is
                // enough for mode 2, and both numbers are then passed as they are.
                if (job.nPageWidth == 0 && job.nPageHeight == 0) {
                    paper->SetInt("Mode", 1);
                } else {
                    paper->SetInt("Mode", 2);
                    paper->SetInt("Width", job.nPageWidth);
                    paper->SetInt("Height", job.nPageHeight);
                }
            }
        }
        // Taken right before the export, so that after a failure a file the export touched can be
        // told from one it left alone.
        const FileStamp before = StampOf(job.strSavePath);
        hr = document->Export(job.strSavePath.c_str(), FormatCode(type), exportParams.get());
        if (hr != S_OK) {
            // The job has no document: the run fails, and whatever the export
            // left at the output path goes (a file that was there before stays).
            OCR_ERROR(kRun, "OCR: Export %s Failed! HRESULT = %ld GLE = %d", FormatName(type), static_cast<long>(hr),
                      Gle());
            std::string why = EngineErrorText();
            if (!why.empty()) OCR_ERROR(kRun, "OCR: %s", why.c_str());
            // Equal stamps mean the old file is untouched or there is still nothing there; a new
            // or changed file differs in at least one field and is removed.
            if (StampOf(job.strSavePath) != before) {
                std::error_code ec;
                std::filesystem::remove(job.strSavePath, ec);
                if (ec) OCR_ERROR(kRun, "OCR: cannot remove %s: %s", job.strSavePath.c_str(), ec.message().c_str());
            }
            document->Close();
            return false;
        }
        document->Close();
        return true;
    } catch (...) {
        // Reached for every exception, also for a RunStopped whose cause was logged before, so
        // such a failure leaves this general line as well. Nothing thrown inside the try block
        // gets past this point.
        OCR_ERROR(kRun, "Unknown Exception Raised During OCR Processing, GLE = %d", Gle());
        if (document) document->Close();
        return false;
    }
}
