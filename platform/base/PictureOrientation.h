#pragma once
// EXIF orientation: a picture is shown as its tag says (as every viewer
// shows it), so every reader turns it by the tag and every writer writes it
// upright with orientation 1. Tags 1-8 as EXIF numbers them; anything else
// reads as 1.
#include <cstddef>
#include <cstdint>
#include <string>

namespace yp::base {

// The orientation of a JPEG in memory or in a file (1 when it states none
// or is no JPEG).
int JpegOrientation(const std::uint8_t* data, std::size_t size);
int ReadJpegFileOrientation(const std::string& path);

// Whether the picture shows with its width and height exchanged (5-8).
bool OrientationSwapsSides(int orientation);
// The shown size of a stored width x height picture.
void ShownSize(int orientation, int width, int height, int* shownWidth, int* shownHeight);

// The PDF matrix (a b c d e f) that draws the picture's unit square, as a
// PDF image is drawn, upright into the box at (x, y) (lower left) of the
// shown size w x h.
void PdfUprightMatrix(int orientation, double x, double y, double w, double h, double matrix[6]);

}  // namespace yp::base
