#pragma once
// What a PDF needs to know of a JPEG it embeds as it stands (DCTDecode), and
// whether it can: the one check of every PDF writer, so that none embeds a
// picture that readers show blank.
#include <cstddef>

namespace yp::base {

struct PdfJpegInfo {
    int width = 0, height = 0;
    int components = 0;  // 1 grey, 3 colour, 4 CMYK
    int precision = 0;   // bits per sample
    bool adobe = false;  // an Adobe APP14 segment: its CMYK samples are stored inverted
};

// The frame header of a JPEG in memory; false when there is none before
// the first scan.
bool ReadPdfJpegInfo(const unsigned char* data, std::size_t size, PdfJpegInfo* info);

// Whether a PDF page can show the JPEG as it stands: 8-bit samples (PDF's
// DCT images are 8 bits per component) of grey, colour or CMYK.
bool PdfCanEmbedJpeg(const PdfJpegInfo& info);

}  // namespace yp::base
