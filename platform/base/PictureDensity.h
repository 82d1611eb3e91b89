#pragma once
// Print resolution of pictures: read from a JPEG's JFIF density (dots per
// inch or per centimetre) or, without one, its EXIF resolution; from a PNG's
// pHYs chunk (pixels per metre, rounded to the nearest dot per inch). Written
// into a JPEG's JFIF density (a JFIF segment is added when missing) or a PNG's
// pHYs chunk. Nothing is guessed from bytes that are not such a field: a
// picture that states no resolution reads as not stated, which callers take as
// kDefaultDpi.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace yp::base {

// Resolution assumed when a picture states none.
inline constexpr int kDefaultDpi = 96;
// JFIF holds 16 bits.
inline constexpr int kMaxDpi = 65535;

struct PictureDensity {
    int xDpi = 0;  // 0: not stated
    int yDpi = 0;
    bool Stated() const { return xDpi > 0 && yDpi > 0; }
    int DpiOrDefault() const { return xDpi > 0 ? xDpi : kDefaultDpi; }
};

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    bool hasJfif = false;
    int densityUnit = 0;  // 0 none (aspect ratio only), 1 dots per inch, 2 dots per cm
    int xDensity = 0;
    int yDensity = 0;
    std::size_t jfifDensityOffset = 0;  // offset of the unit byte when hasJfif
    PictureDensity exif;                // EXIF XResolution/YResolution, when given
    int orientation = 1;                // EXIF orientation of the first EXIF block, 1-8 (1 when not stated)
};

// Markers up to the first start-of-frame. False when the bytes are not a JPEG
// stream or end before a frame header.
bool ParseJpegHeader(const std::uint8_t* data, std::size_t size, JpegHeader* header);
// The same from a file, wherever its frame header stands (segments before it
// are stepped over, not read; offsets are the file's). False with errno
// EINVAL for a file that is no such JPEG, else errno from the system.
bool ReadJpegFileHeader(const std::string& path, JpegHeader* header);
// JFIF density in dots per inch, else the EXIF resolution, else not stated.
PictureDensity JpegDensity(const JpegHeader& header);

bool IsPng(const std::uint8_t* data, std::size_t size);
// Pixels per metre to dots per inch, rounded to the nearest (11811 -> 300).
int DotsPerMeterToDpi(double dotsPerMeter);

// The stated resolution of a JPEG or PNG held in memory (not stated for any
// other bytes).
PictureDensity ReadPictureDensity(const std::uint8_t* data, std::size_t size);
// The same for a file (only its head is read). False when the file cannot be
// read (errno set) or is neither a readable JPEG nor a PNG header.
bool ReadPictureFileDensity(const std::string& path, PictureDensity* density);

// A resolution as the density fields can hold it: above kMaxDpi it is
// clamped (and logged), below 1 it is refused (0).
int ClampDpi(int dpi);
// Writes dpi (both directions) into an encoded JPEG or PNG in memory. False,
// bytes untouched, for other bytes (a JPEG cut before its frame among them) or
// a resolution below 1.
bool SetPictureDpi(std::vector<std::uint8_t>& picture, int dpi);
// Writes dpi into a JPEG file's JFIF density in place; every other byte stays.
// False, file untouched, without a JFIF segment (errno EINVAL) or when the file
// cannot be opened (errno from the system).
bool WriteJpegFileDpi(const std::string& path, int dpi);

}  // namespace yp::base
