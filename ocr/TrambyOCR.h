#pragma once
// The driver of the OCR engine: load, initialise, run one job, release. The
// engine state is program-wide because the engine is one per process.
#include "ocr/MainTask.h"
#include "platform/ocr_engine/FREngine.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

enum OcrStage : std::int32_t {
    OCR_STAGE_STARTING = 0,
    OCR_STAGE_LOADING = 1,
    OCR_STAGE_RECOGNIZING = 2,
    OCR_STAGE_RECOGNIZED = 3,
    OCR_STAGE_ANALYSING = 4,
    OCR_STAGE_ANALYSED = 5,
    OCR_STAGE_EXPORTING = 6,
    OCR_STAGE_DONE = 7,
};

extern void* g_hFREngine;       // the loaded module (dlopen handle), null when not loaded
extern IFREngine* g_pFREngine;  // the initialised engine, null when not initialised
extern HWND g_hTaskWnd;         // receiver of the progress messages
extern std::atomic<std::int32_t> g_nOcrStage;
// The cancel signal of the recognition job in work. It is raised only for
// that job (RaiseOcrCancel), so cancelling a formula job never stops it.
extern std::atomic<std::int32_t> g_bCancelOcr;
extern std::atomic<std::int32_t> g_nOcrJobInWork;  // index, -1 when none

// The worker takes job `index`: it becomes the job in work, cancel cleared.
void ClaimOcrJob(int index);
// Raises the cancel signal when `index` is the recognition job in work;
// true when raised.
bool RaiseOcrCancel(int index);

class CAbbyyException : public std::runtime_error {
public:
    explicit CAbbyyException(const std::string& description) : std::runtime_error(description) {}
    std::string Description() const { return what(); }
};

class TrambyOCR {
public:
    bool FRE_Load();
    bool FRE_Init();
    bool FRE_ImageProcess(int jobIndex);
    // Raises CAbbyyException when the engine refuses to stop.
    bool FRE_Unload();
    bool SelectOcrProfile(int exportType);
    void ReportOcrProgress(const std::string& text, int page, int total, bool withCount);
};

// Engine names for the job's display names, joined by ",".
std::string BuildOcrLanguageText(const MainTask_INFO& job);
// Raises CAbbyyException for a failure code.
void CheckEngineResult(HRESULT hr);
// The engine module's path in the program folder.
std::string EngineModulePath();
