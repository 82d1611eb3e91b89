// Fuzzes the JPEG header reader and the JFIF density writer.
#include <cstdint>
#include <vector>

#include "platform/pagora/JpegHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pg::JpegHeader h;
    if (pg::ParseJpegHeader(data, size, &h)) (void)pg::JpegDpi(h);
    std::vector<std::uint8_t> bytes(data, data + size);
    if (pg::SetJpegDpi(bytes, 300)) {
        pg::JpegHeader again;
        pg::ParseJpegHeader(bytes.data(), bytes.size(), &again);
    }
    return 0;
}
