// libFuzzer harness of the WAV reader of PlaySound.
#include "platform/win/WinSystem.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::int16_t> samples;
    unsigned rate = 0, channels = 0;
    if (ParseWavPcm16(data, size, &samples, &rate, &channels)) {
        // A successful parse must report at least one channel and whole frames: 6 samples in 2
        // channels pass, 5 would trap.
        if (channels == 0 || samples.size() % channels != 0) __builtin_trap();
    }
    return 0;
}
