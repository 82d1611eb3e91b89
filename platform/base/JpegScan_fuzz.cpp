// JPEG bytes from files and cameras are outside input: the walker must take any bytes safely.
#include "platform/base/JpegScan.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    yp::base::CheckJpegCompleteness(data, size);
    std::vector<unsigned char> copy(data, data + size);
    yp::base::AddStandardHuffmanTables(&copy);
    yp::base::JpegRowIndex index;
    const auto inOrder = [](int count, const std::function<void(int)>& task) {
        for (int i = 0; i < count; ++i) task(i);
    };
    if (index.Build(data, size, inOrder, 3) == yp::base::JpegCompleteness::Whole) {
        std::vector<unsigned char> strip;
        const int rows = index.McuRows();
        index.WriteStrip(0, rows, &strip);
        if (rows > 1) index.WriteStrip(index.RowAtShare(0.5), rows, &strip);
    }
    return 0;
}
