/*
 * Walks the marker segments of a JPEG in memory up to its first frame header and takes size,
 * component count and sample precision from it, noting an Adobe segment passed on the way. The
 * second function decides from those fields alone whether a PDF can carry the picture unchanged.
 */
#include "platform/base/PdfJpegInfo.h"

#include <cstring>

namespace yp::base {

bool ReadPdfJpegInfo(const unsigned char* data, std::size_t size, PdfJpegInfo* info) {
    *info = PdfJpegInfo{};
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return false;
        const unsigned char marker = data[at + 1];
        if (marker == 0xFF) {
            // Steps one byte, since the second FF may itself begin the marker.
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false;  // a scan before any frame
        const std::size_t len = (static_cast<std::size_t>(data[at + 2]) << 8) | data[at + 3];
        // len counts its own two bytes but not the marker's two.
        if (len < 2 || at + 2 + len > size) return false;
        if (marker == 0xEE && len >= 7 && std::memcmp(data + at + 4, "Adobe", 5) == 0) info->adobe = true;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // 8 is length (2), precision (1), height (2), width (2) and components (1).
            if (len < 8) return false;
            info->precision = data[at + 4];
            info->height = (data[at + 5] << 8) | data[at + 6];
            info->width = (data[at + 7] << 8) | data[at + 8];
            info->components = data[at + 9];
            return true;
        }
        at += 2 + len;
    }
    return false;
}

bool PdfCanEmbedJpeg(const PdfJpegInfo& info) {
    return info.precision == 8 && (info.components == 1 || info.components == 3 || info.components == 4);
}

}  // namespace yp::base
