// Pictures for a PDF are outside input: the shared check must take any bytes
// safely and give the verdict and size of the full check.
#include "output/PdfWrite.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const auto inOrder = [](int count, const std::function<void(int)>& task) {
        for (int i = 0; i < count; ++i) task(i);
    };
    int w = -1, h = -1, fullW = -1, fullH = -1;
    const yp::base::JpegCompleteness shared = CheckPdfJpeg(data, size, &w, &h, inOrder, 3);
    const yp::base::JpegCompleteness full = yp::base::CheckJpegCompleteness(data, size, &fullW, &fullH);
    if (shared != full || w != fullW || h != fullH) __builtin_trap();
    PdfJpegInfo info;
    ReadPdfJpegInfo(data, size, &info);
    return 0;
}
