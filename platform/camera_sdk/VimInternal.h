#pragma once
// Inner parts of LibVIM.
#include <cstddef>

namespace vim {

// Decodes a baseline JPEG in horizontal strips on several threads, when its
// restart intervals begin at the starts of MCU rows (cameras that write
// restart markers usually place them so). Each strip becomes a JPEG of its
// own (the headers with the strip's height, its intervals with their
// restart markers renumbered) and is decoded at 1/scale into its rows of
// out (width TJSCALED(width), stride bytes per row, blue-green-red).
// False, with out in any state, when the data does not allow it.
bool DecodeInStrips(const unsigned char* data, std::size_t length, int scale, int flags, unsigned char* out,
                    int stride);

}  // namespace vim
