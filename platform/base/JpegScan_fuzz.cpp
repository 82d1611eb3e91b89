// JPEG bytes from files and cameras are outside input: the walker and the DC
// picture must take any bytes safely.
#include "platform/base/JpegDcPicture.h"
#include "platform/base/JpegScan.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    // The code walk asks all the structure check does, and more.
    if (yp::base::CheckJpegCompleteness(data, size) == yp::base::JpegCompleteness::Whole &&
        yp::base::CheckJpegStructure(data, size) != yp::base::JpegCompleteness::Whole)
        __builtin_trap();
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
    yp::base::JpegDcPicture picture;
    if (picture.Decode(data, size, 0, inOrder, 3)) {
        // Every pixel is there to read.
        const std::size_t n = static_cast<std::size_t>(picture.Width()) * picture.Height() * picture.Channels();
        unsigned sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += picture.Pixels()[i];
        if (picture.Width() != (picture.FullWidth() + 7) / 8 || (sum == 1 && n == 0)) __builtin_trap();
    }
    return 0;
}
