#pragma once
// Page pictures: reading (every page of a TIFF), skew removal and the
// conversions recognition and the PDF writer share, on Leptonica.
#include <memory>
#include <string>
#include <vector>

struct Pix;

namespace fre {

struct PixDeleter {
    void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Number of pages of a picture file (0 when it is not a readable picture).
int CountPictureFrames(const std::string& path, std::string* error);
// Page `index` of the file, or null with the reason.
PixPtr ReadPicture(const std::string& path, int index, std::string* error);
// The picture turned as an EXIF orientation (1-8) says; ReadPicture turns
// a JPEG by its own tag, as viewers show it.
PixPtr Upright(PixPtr pix, int orientation);
// Resolution stored in the picture (0 when none).
int PictureResolution(Pix* pix);
// 8-bit grey or 32-bit RGB without colour map.
PixPtr NormalizeDepth(Pix* pix);
// The skew angle in degrees worth removing (0 when none is found).
double FindSkew(Pix* pix);
// Rotates by degrees about the centre, keeping the size, white brought in.
PixPtr Rotate(Pix* pix, double degrees);
// True when the page is strewn with specks: ink dots of at most a 100th of
// an inch across outnumber half of the other ink marks.
bool LooksSpeckled(Pix* pix, int dpi);
// The height of a typical ink mark (a letter) in pixels: the median height
// of the marks of letter size; 0 when the page shows none.
int TypicalMarkHeight(Pix* pix);
// The adaptive threshold's window for the page's print, in pixels: a few
// letters wide (about two of its em), so strokes are measured
// against the paper around them, not against the letter they belong to.
double SauvolaWindowPixels(Pix* pix);
// The paper level of each column: the brightness nine tenths of its pixels
// stay under (empty unless 8-bit grey or 32-bit RGB).
std::vector<int> ColumnPaperLevels(Pix* pix);
// The picture with the paper of every column brought up to white: each
// column scaled by its paper level (the brightness nine tenths of its pixels
// stay under). A dark band down the side, such as a book's gutter shadow,
// then no longer meets the page in a sharp edge an adaptive threshold turns
// into a black bar along the text. 8-bit grey or 32-bit RGB.
PixPtr EvenColumnLight(Pix* pix);
// True when a 32-bit picture holds (almost) no colour.
bool LooksGray(Pix* pix);

}  // namespace fre
