// Deciphering outside bytes (a data file as found on disk) must never crash
// or read out of bounds.
#include "platform/base/DataCipher.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string plain;
    yp::base::DecipherText("0123456789abcdef0123456789ABCDEF",
                           std::string_view(reinterpret_cast<const char*>(data), size), plain);
    return 0;
}
