#pragma once
// An eighth-size picture of a JPEG made from its DC coefficients alone: each
// 8 x 8 block becomes one pixel, as a decoder scaling by 1/8 gives it, but
// only the Huffman codes are followed (by the walk of JpegScan.h, shared
// among parts side by side). Chroma of half resolution both ways (4:2:0)
// takes a 2 x 2 transform of its low frequencies, as the decoder does; other
// chroma is repeated by its sampling factors.
#include "platform/base/JpegScan.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace yp::base {

namespace scan {
struct ScanWalk;
struct Quarters;
}  // namespace scan

class JpegDcPicture {
public:
    JpegDcPicture();
    ~JpegDcPicture();
    JpegDcPicture(const JpegDcPicture&) = delete;
    JpegDcPicture& operator=(const JpegDcPicture&) = delete;

    // The picture of a JPEG with one interleaved sequential 8-bit Huffman
    // scan (restart markers in order, or none), grey or YCbCr (no Adobe colour transform,
    // no RGB component ids). False, before any walking, when the picture's
    // longer side would stay below leastSide; false for every other kind of
    // JPEG and for one cut short, damaged or with data left over in its
    // scan: a full decoder takes those. run and parts as JpegRowIndex::Build.
    bool Decode(const unsigned char* data, std::size_t size, int leastSide = 0, const JpegParallelRun& run = nullptr,
                int parts = 1);

    int Width() const;  // the picture's width / 8, rounded up
    int Height() const;
    int Channels() const;                 // 1 grey, 3 blue-green-red
    const unsigned char* Pixels() const;  // Height() rows of Width() * Channels() bytes
    int FullWidth() const;                // the JPEG's own size
    int FullHeight() const;

private:
    std::unique_ptr<scan::ScanWalk> m_walk;
    std::vector<scan::Quarters> m_quarters;  // by frame component
    std::vector<unsigned char> m_planes;     // each component's block levels
    std::vector<unsigned char> m_pixels;
    int m_width = 0, m_height = 0, m_channels = 0;
    int m_fullWidth = 0, m_fullHeight = 0;
};

}  // namespace yp::base
