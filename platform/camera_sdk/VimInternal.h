#pragma once
// Inner parts of LibVIM.
#include "platform/base/FileReplace.h"
#include "platform/camera_sdk/LibVIM.h"

#include <cstddef>

namespace vim {

// The code of a failed file write, from its errno.
inline int WriteError(int error) { return yp::base::IsNoRoomError(error) ? VIM_ERR_DISK_FULL : VIM_ERR_WRITE; }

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
