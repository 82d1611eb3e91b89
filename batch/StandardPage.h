#pragma once
// One picture laid onto a page of fixed pixel size (paper size at a
// resolution) in a background colour, by an alignment and a fit mode, and
// written back over its file: the per-file work of the page standardisation.
#include "batch/PictureCut.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>

// The page of one file.
struct StandardPageParam {
    uint32_t nPageWidth = 0;           // pixels
    uint32_t nPageHeight = 0;          // pixels
    uint8_t nFitMode = 0;              // 0 page colour only, 1 shrink to fit, 2 scale to fit, 3 stretch
    int32_t nFileDpi = 0;              // the file's resolution as the window read it (carried)
    uint8_t nHAlign = 0;               // 0 left, 1 centre, 2 right; other values as 0
    uint8_t nVAlign = 0;               // 0 top, 1 centre, 2 bottom; other values as 0
    uint32_t crBackground = 0xFFFFFF;  // red in the low byte, then green, then blue
};

// One file of a run (the window keeps them until every group reported).
struct StandardThreadParam {
    std::string strSource;
    std::string strOutput;  // empty: the page replaces the source
    StandardPageParam page;
    int32_t nDpi = 0;  // 0: the file's own resolution is kept
    int32_t nFileIndex = -1;
    CutOutcome outcome = CutOutcome::Unchanged;  // set by the work item
};

// Paper millimetres at dpi in pixels, truncated (the product in integers).
int PaperPixels(int mm, int dpi);

// Where the picture (width x height) lands on the page for fit modes 1 and
// 2 (mode 3: the whole page; mode 0: nothing drawn, an empty rectangle).
cv::Rect StandardPlacement(int width, int height, const StandardPageParam& page);
// The page with the picture (three channels) laid on it. Throws what the
// allocation throws.
cv::Mat ComposeStandardPage(const cv::Mat& picture, const StandardPageParam& page);

// Pages above this many pixels are refused before they are allocated.
inline constexpr long long kMaxStandardPagePixels = 1LL << 28;

// The whole work for one record: checks, reads, composes and replaces the
// file atomically with the resolution (the record's, else the file's, else
// the model's); the list entry gets the page size. Sets record.outcome
// (Written or Failed, with a log line) and returns it.
CutOutcome StandardizeFile(StandardThreadParam& record);
