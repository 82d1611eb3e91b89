#pragma once
// The colour-mode conversion of one picture file: the parameter block of a
// mode, the per-file record of a run, the conversion through a temporary
// file with the resolution kept, and what a finished record changes in its
// list entry.
#include "batch/PictureCut.h"
#include "core/ColorMode.h"
#include "core/ImageUnitCells.h"

#include <string>

// One file of a run (the window keeps them until every group reported).
struct ColorModeRecord {
    std::string strSource;  // the entry's second colour source, else its first
    std::string strOutput;  // the entry's working file, overwritten
    int nFileIndex = -1;
    int nColorMode = ColorModeValue(ColorMode::Unchanged);
    int nCaptureKind = 0;  // 4: a synthesis page, whose stored mode stays
    int nQuality = 0;      // the entry's JPEG quality (0: 70)
    int nLevel = 0;
    CutOutcome outcome = CutOutcome::Unchanged;  // set by the work item
};

// Mode (0-7) and level of a colour option of the window; false for names
// that are none.
bool ColorOptionMode(const std::string& option, int* mode, int* level);

// The block handed to the conversion: level for 2, 3, 5; the seal variant
// (2 international, 1 domestic) for 3; the mode (0 for 6 and values outside
// 0-7); the quality (70 for 0); 2 at byte 76 in a batch, 0 in a preview.
ImageProcessParam BuildColorBlock(int mode, int level, int quality, bool international, bool batch);

// The record of a list entry for a run in mode and level.
ColorModeRecord MakeColorModeRecord(const ImageUnitCells& cell, int index, int mode, int level);
// The source a preview converts: the first colour source, else the second.
std::string PreviewColorSource(const ImageUnitCells& cell);

// The whole work for one record; sets and returns its outcome (Written, or
// Failed with a log line and the file as it was). The entry gets its size.
CutOutcome ConvertColorModeFile(ColorModeRecord& record);
// The entry's bookkeeping for a finished record (user-interface thread):
// only a converted file's entry gets the mode and level (not for capture
// kind 4), and its block the mode (and level for 2, 3, 5).
void ApplyColorModeResult(const ColorModeRecord& record, ImageUnitCells& cell);
