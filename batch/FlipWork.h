#pragma once
// Turning or mirroring one picture file in place: quarter turns left and
// right, a half turn, upside down and left-right; grey pictures stay grey,
// the resolution and the record's JPEG quality are kept.
#include "batch/PictureCut.h"

#include <string>

// Modes of the rotate and flip window.
enum FlipMode : int {
    kFlipTurnLeft = 1,
    kFlipTurnRight = 2,
    kFlipTurnHalf = 3,
    kFlipUpsideDown = 4,
    kFlipMirror = 5,
};

// The quality a file is written at: the record's own, 95 when that is 0.
int FlipJpegQuality(int recordQuality);
// 1 for a JPEG whose frame has one component, 3 for other JPEG files, 0
// when the header cannot be read.
int JpegChannelCount(const std::string& path);

// The whole work for one file; index is its list entry (its size is
// updated). Written, or Failed with a log line and the file as it was.
CutOutcome FlipFile(const std::string& path, int mode, int quality, int index);
