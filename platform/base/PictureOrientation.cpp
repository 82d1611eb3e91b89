#include "platform/base/PictureOrientation.h"

#include "platform/base/PictureDensity.h"

namespace yp::base {
namespace {

int Valid(int orientation) { return orientation >= 1 && orientation <= 8 ? orientation : 1; }

}  // namespace

int JpegOrientation(const std::uint8_t* data, std::size_t size) {
    JpegHeader header;
    return ParseJpegHeader(data, size, &header) ? Valid(header.orientation) : 1;
}

int ReadJpegFileOrientation(const std::string& path) {
    JpegHeader header;
    return ReadJpegFileHeader(path, &header) ? Valid(header.orientation) : 1;
}

bool OrientationSwapsSides(int orientation) { return Valid(orientation) >= 5; }

void ShownSize(int orientation, int width, int height, int* shownWidth, int* shownHeight) {
    const bool swap = OrientationSwapsSides(orientation);
    if (shownWidth) *shownWidth = swap ? height : width;
    if (shownHeight) *shownHeight = swap ? width : height;
}

void PdfUprightMatrix(int orientation, double x, double y, double w, double h, double m[6]) {
    // The image's unit square has its first row at the top (v = 1); each
    // case maps it so that the stored picture turns by the tag.
    const double table[8][6] = {
        {w, 0, 0, h, x, y},            // 1 as stored
        {-w, 0, 0, h, x + w, y},       // 2 mirrored left to right
        {-w, 0, 0, -h, x + w, y + h},  // 3 turned half round
        {w, 0, 0, -h, x, y + h},       // 4 mirrored top to bottom
        {0, -h, -w, 0, x + w, y + h},  // 5 mirrored along the main diagonal
        {0, -h, w, 0, x, y + h},       // 6 turned right (clockwise)
        {0, h, w, 0, x, y},            // 7 mirrored along the other diagonal
        {0, h, -w, 0, x + w, y},       // 8 turned left
    };
    const double* row = table[Valid(orientation) - 1];
    for (int i = 0; i < 6; ++i) m[i] = row[i];
}

}  // namespace yp::base
