#pragma once
// Inner parts of LibVIM.
#include <cstddef>

namespace vim {

// Decodes a baseline JPEG in horizontal strips on several threads, at 1/scale
// into out (width TJSCALED(width), stride bytes per row, blue-green-red),
// with flags that must include TJFLAG_FASTUPSAMPLE (so that no row looks
// at its neighbours in another strip). The result equals the whole decode.
//
// A frame with a restart marker at the start of every MCU row is cut at its
// markers; a frame without restart markers is cut where a walk of its codes
// (shared among the threads) found MCU rows to begin. Each strip becomes a
// JPEG of its own. whole is set when the frame was whole (every MCU, the
// end marker, no decoder warning). False, with out in any state, when the
// data does not allow it.
bool DecodeInStrips(const unsigned char* data, std::size_t length, int scale, int flags, unsigned char* out, int stride,
                    bool* whole);

}  // namespace vim
