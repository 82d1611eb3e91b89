#pragma once
// The work behind the quick-PDF export: one multi-page PDF on a worker
// thread, or one PDF per picture through the batch split.
#include "core/BatchSplit.h"
#include "core/ProgramMessages.h"
#include "output/PdfWrite.h"

#include <atomic>
#include <string>
#include <vector>

// Close codes the one-PDF worker posts with WM_CLOSE to its window.
inline constexpr WPARAM kExportClosedDone = 1;
inline constexpr WPARAM kExportClosedFailed = 3;

// One picture of the per-picture mode.
struct PDF_CREATE_DATA {
    std::string path;         // the picture
    float quality = 0;        // 50, 75 or 100
    int32_t nPaperWidth = 0;  // mm; 0 x 0 = no paper
    int32_t nPaperHeight = 0;
    int32_t nPdfA = 0;       // PdfAChoice
    std::string outPath;     // set by AssignQuickPdfOutputPaths
    std::string tempFolder;  // for the quality step
    std::string model;       // device model (fit list)
    int32_t nResult = 0;     // WriteOnePicturePdf's result, for the window
};

// Folder of the per-picture mode, written before the items are queued.
extern std::string g_strQuickPdfFolder;

// Gives every record its output path: folder + "/" + file title + ".pdf".
// A title met again in the list (another folder, another extension) gets
// "title(n).pdf", the first n whose name neither this batch nor an existing
// file uses, so no picture's PDF overwrites another's.
void AssignQuickPdfOutputPaths(std::vector<PDF_CREATE_DATA>& records, const std::string& folder);

// Per-item callback: 0 saved, -1 failure (also a picture that makes no
// page: unreadable, not a whole JPEG, too small or large for a page), or the
// library's save result. A failed picture leaves no file. Stores the result
// in the record.
int WriteOnePicturePdf(void* record);

// Queues the per-picture records in groups (three by default).
int QueueQuickPdfPerPicture(BatchRecordList* recordList, std::vector<PDF_CREATE_DATA>& records, HWND window,
                            uint8_t groups = 3);

// Settings of the one-PDF mode, captured before the worker starts.
struct QuickPdfJob {
    std::vector<std::string> pictures;
    std::string outPath;
    int quality = 100;
    int paperWidthMm = 0;
    int paperHeightMm = 0;
    int pdfa = kPdfANone;
    std::string tempFolder;
    std::string model;
    HWND window = nullptr;      // receives WM_BATCH_ITEM_DONE and WM_CLOSE
    HWND mainWindow = nullptr;  // receives WM_KEYHOOK_OFF / WM_KEYHOOK_ON around every page
    std::atomic<int> stop{0};   // set by the window; checked before each page
    // Filled by the export: the pictures that made no page (left out).
    std::vector<std::string> failed;
};

// 0 saved; -1 nothing written (stopped, set-up or save failed, or no picture
// made a page). Pictures that make no page are left out of the document and
// listed in job.failed. A failed or stopped export leaves no file at outPath
// (an existing one is kept).
int WritePdfFile(QuickPdfJob& job, std::vector<std::string> pictures);

// Thread routine of the one-PDF mode: drops pictures that no longer exist,
// writes the PDF and posts WM_CLOSE with kExportClosedDone, or
// kExportClosedFailed when the export failed or left pictures out (the PDF of
// the others is written); nothing when stopped.
DWORD QuickPdfExportThreadProc(LPVOID job);
