// Deciphering outside bytes must never crash or read out of bounds.
#include "platform/camera_sdk/LibVUT.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int len = 0;
    char* out = nullptr;
    if (VUT_DecAES("0123456789abcdef0123456789ABCDEF", static_cast<int>(size), data, &len, &out) == 0) {
        VUT_Free(out);
    }
    return 0;
}
