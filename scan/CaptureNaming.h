#pragma once
// Names and records of one capture: the time or barcode name, the three
// paths of each record (unprocessed copy, work copy, result), and the
// per-capture values the records carry.
#include "core/ImageUnitCells.h"

#include <ctime>
#include <string>
#include <vector>

// "IMG_%.04d_%.02d_%.02d_%.02d_%.02d_%.02d" of a local time.
std::string CaptureTimeName(const std::tm& local);
// JPEG quality of a storage quality level: 3 -> 88, 2 -> 70, 1 -> 40, other 100.
int JpegQualityForLevel(int level);
// The grab's colour argument for a scan colour mode: 0..5 as they are (3 is
// 9 in the international edition), 7 -> 8, anything else 1.
int GrabColorArgument(int colorMode, bool international);

// A barcode text made a file title of at most budget characters: the
// characters file names may not carry become "_", control characters and a
// leading dot go; "" when nothing usable is left (or "." / "..").
std::string BarcodeFileTitle(const std::string& text, long long budget);

// The three folders of a capture (trailing "/" optional).
struct CaptureFolders {
    std::string sources;
    std::string base;
    std::string storage;
};

// One "(n)" free in all three folders for every one of the names: the
// paths (sources, base, result) of folder + title + suffix [+ "(n)"] +
// ".jpg" for each suffix in turn, n the smallest (none first) at which none
// of them exists. False when no such n is found.
bool UniqueCapturePaths(const CaptureFolders& folders, const std::string& title,
                        const std::vector<std::string>& suffixes, std::vector<ImageUnitCells>* records);

// What a capture needs to know.
struct CaptureRequest {
    std::tm time{};
    int style = 2;       // g_nScanStyle
    int splitPages = 0;  // g_bSmartCutPositive
    bool multiTarget = false;
    int scanMode = 0;         // g_nLastScanMode
    bool secondSide = false;  // g_bSynthesisSecondSide
    // The file-list record at the re-scan index (re-scan mode only).
    const ImageUnitCells* rescanRecord = nullptr;
    // Barcode naming chosen and the first barcode text seen ("" for none).
    std::string barcodeText;
    // Titles of the scan list's result files.
    std::vector<std::string> scannedTitles;
    CaptureFolders folders;
};

struct CapturePlan {
    ImageUnitCells first;
    ImageUnitCells second;  // split pages only
    bool split = false;
    bool clearScanList = false;  // a re-scan replaces what the list held
    std::string name;            // the title the capture was named after (before any suffix)
};

// Names the capture; fills only the paths of the records given in plan
// (the caller fills the other fields first: the second record becomes a
// copy of the first for split pages). False when no free name was found.
bool PlanCapturePaths(const CaptureRequest& request, CapturePlan* plan);
