#pragma once
// Minimal JPEG header reader and JFIF density writer: picture size, colour
// components and the JFIF resolution, without decoding the picture.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pg {

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    bool hasJfif = false;
    int densityUnit = 0;  // 0 none, 1 dots per inch, 2 dots per cm
    int xDensity = 0;
    int yDensity = 0;
    std::size_t jfifDensityOffset = 0;  // byte offset of the unit byte when hasJfif
};

inline constexpr int kDefaultDpi = 96;

// Parses markers up to the first start-of-frame. False when the bytes are not
// a JPEG stream or end before a frame header.
bool ParseJpegHeader(const std::uint8_t* data, std::size_t size, JpegHeader* header);

// Dots per inch as the JFIF header says them; kDefaultDpi when the header
// holds no resolution in dots per inch.
int JpegDpi(const JpegHeader& header);

// Writes dpi into an encoded JPEG held in memory: patches the JFIF density or
// inserts a JFIF segment after SOI. False when the bytes are not a JPEG.
bool SetJpegDpi(std::vector<std::uint8_t>& jpeg, int dpi);

// File helpers: the resolution of a JPEG file (kDefaultDpi when it has none;
// false when the file cannot be read or is not a JPEG), and writing one into
// a file's existing JFIF header in place (false without a JFIF header).
bool ReadJpegFileDpi(const std::string& path, int* dpi);
bool WriteJpegFileDpi(const std::string& path, int dpi);

}  // namespace pg
