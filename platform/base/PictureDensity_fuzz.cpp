// Picture headers from outside: the density reader and writer take any bytes.
#include "platform/base/PictureDensity.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    yp::base::JpegHeader h;
    if (yp::base::ParseJpegHeader(data, size, &h)) (void)yp::base::JpegDensity(h);
    (void)yp::base::ReadPictureDensity(data, size);
    std::vector<std::uint8_t> bytes(data, data + size);
    if (yp::base::SetPictureDpi(bytes, 300) && yp::base::ReadPictureDensity(bytes.data(), bytes.size()).xDpi != 300 &&
        !bytes.empty() && bytes[0] == 0xFF)
        __builtin_trap();  // a JPEG the writer accepted must read back what it wrote
    return 0;
}
