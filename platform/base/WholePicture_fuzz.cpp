// Picture files from outside: the header reader and the strict decode take
// any bytes.
#include "platform/base/WholePicture.h"

#include <opencv2/imgcodecs.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    long long w = 0, h = 0;
    (void)yp::base::PictureHeaderSize(bytes, &w, &h);
    cv::Mat picture;
    std::string why;
    // A small limit keeps every decode cheap.
    (void)yp::base::DecodeWholePicture(bytes, cv::IMREAD_COLOR, picture, &why, false, 1 << 20);
    return 0;
}
