#pragma once
// JPEG resolution in the JFIF density fields, and the JPEG file helpers
// shared by the editing, batch and output code. Paths are UTF-8.
#include "platform/base/PictureDensity.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Resolution assumed when a file states none.
inline constexpr int kDefaultJpegDpi = yp::base::kDefaultDpi;

// The horizontal resolution the picture states (JFIF density, else EXIF
// resolution; a PNG's pHYs); false (and a log line) when it states none or
// the file cannot be read.
bool GetYelkJpegDpi(const std::string& path, int* dpi);
// Writes unit 1 and the density into both JFIF fields, in place (above 65535
// clamped and logged); false without touching the file when it has no JFIF
// segment.
bool SetYelkJpegDpi(const std::string& path, int dpi);

// The callers' wrappers around every rewrite of a picture: read before
// (96 when the file states none; false only without a place for the
// result), write after (false for a resolution below 1).
bool GetMyExifInfo(const std::string& path, int* dpi);
bool SetMyExifInfo(const std::string& path, int dpi);

// The resolution written into an encoded JPEG (a JFIF segment added when
// missing) or PNG (pHYs) in memory, for writers that encode to a buffer and
// replace the file atomically.
bool SetJpegDpiInBuffer(std::vector<unsigned char>& jpeg, int dpi);
// Encodes nothing: replaces path by data through a temporary file beside it,
// with the resolution patched in first when dpi >= 1.
bool WriteJpegAtomically(const std::string& path, std::vector<unsigned char> jpeg, int dpi);

// Re-save at a lower quality step: below 51 quality 10, 51-75 quality 50,
// 76-89 quality 75; 90 and above returns false without writing. The source
// must be a JPEG. The target is replaced atomically.
bool FreeImage_SaveJPEGWithQuality(const std::string& source, const std::string& target, int quality);

// True when the whole file is readable and its header decodes as a JPEG
// image header.
bool IsJPGFile(const std::string& path);
bool is_jpeg(const unsigned char* buffer, std::size_t length);

// Width and height from the JPEG header only (no decoding), as the picture
// shows (exchanged for an EXIF orientation that turns it a quarter); false
// for anything that is not a readable JPEG header.
bool ReadJpegHeaderSize(const std::string& path, int* width, int* height);

struct ImageFileInfo {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nDpi = 0;
    std::string strCreateTime;
    std::string strModifyTime;
    std::string strSpare;
    std::string strSize;
};

// Mode 1: width, height and resolution only (returns 1). Other modes also
// fill the time and size texts; 1 for a JPEG picture, 0 otherwise.
int GetImageInfo(ImageFileInfo* info, const std::string& path, int mode);
// "%.2f GB" / "%.2f MB" / "%d KB" by the size bands of the information box.
std::string FormatFileSizeText(unsigned long long bytes);
