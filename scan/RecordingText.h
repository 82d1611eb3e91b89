#pragma once
// The recording label: elapsed time and the size written so far.
#include <cstdint>
#include <string>

// "HH:MM:SS.mmm (" + "nG", "nM", "nK", "nByte" for the parts above 0 + ")".
std::string FormatRecordingProgress(std::int64_t elapsedMs, std::int64_t bytesWritten);
