// Picture headers from outside: the JPEG header test and the JFIF density
// patch must take any bytes without crashing.
#include "core/JpegResolution.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    is_jpeg(data, size);
    std::vector<unsigned char> copy(data, data + size);
    SetJpegDpiInBuffer(copy, 300);
    return 0;
}
