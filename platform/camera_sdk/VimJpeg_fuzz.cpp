// Camera frames are outside input: the JPEG decoder must refuse any bytes safely.
#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVUT.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static void* image = [] {
        void* h = VIM_Create();
        VIM_Startup(h);
        return h;
    }();
    if (size > (1u << 20)) return 0;
    int w = 0, h = 0;
    unsigned char* pixels = nullptr;
    if (VIM_JPEG_To_DIB(image, data, static_cast<int>(size), 3, &w, &h, &pixels) == VIM_OK) {
        if (static_cast<long long>(w) * h > (1 << 24)) __builtin_trap();
        VUT_Free(pixels);
    }
    // the preview path (strip decoding, with restart markers and without)
    int whole = 0;
    if (VIM_JPEG_To_DIB_Scaled(image, data, static_cast<int>(size), 8, 8, &w, &h, &pixels, &whole) == VIM_OK)
        VUT_Free(pixels);
    return 0;
}
