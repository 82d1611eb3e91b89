/*
 * Feeds arbitrary bytes to the Base64 decoder and, when they decode, encodes the result and
 * decodes it again, trapping on any difference.
 */
#include "platform/camera_sdk/LibVUT.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    unsigned char* raw = nullptr;
    int rawLength = 0;
    if (VUT_Base64Decode(reinterpret_cast<const char*>(data), static_cast<int>(size), &raw, &rawLength) == VUT_OK) {
        char* text = nullptr;
        int textLength = 0;
        if (VUT_Base64Encode(raw, rawLength, &text, &textLength) != VUT_OK) __builtin_trap();
        unsigned char* again = nullptr;
        int againLength = 0;
        // The decoded bytes are compared, not the texts: the input may contain white space, which
        // the encoder does not reproduce.
        if (VUT_Base64Decode(text, textLength, &again, &againLength) != VUT_OK || againLength != rawLength ||
            std::memcmp(raw, again, static_cast<std::size_t>(rawLength)) != 0)
            __builtin_trap();
        VUT_Free(again);
        VUT_Free(text);
        VUT_Free(raw);
    }
    return 0;
}
