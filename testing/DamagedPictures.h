#pragma once
// Damaged picture files as they reach the program: a camera page's JPEG cut
// short, one whose data turns to garbage after a valid header, one that is
// only the header. Header only (OpenCV in the test that uses it).
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace yp::testing {

// A book page under the camera: paper grain, a shadow toward the gutter and
// lines of text.
inline cv::Mat CameraPage(int w, int h, int seed = 1) {
    cv::Mat page(h, w, CV_8UC3);
    cv::RNG rng(static_cast<uint64_t>(seed));
    rng.fill(page, cv::RNG::NORMAL, cv::Scalar(200, 208, 214), cv::Scalar(10, 10, 10));
    const int gutter = std::max(1, w / 6);
    for (int x = 0; x < gutter; ++x) page.col(x) -= cv::Scalar::all(80.0 * (gutter - x) / gutter);
    for (int y = h / 10; y < h - h / 10; y += std::max(4, h / 30))
        cv::line(page, {w / 8, y}, {w - w / 8 - (y * 13) % std::max(1, w / 4), y}, cv::Scalar(45, 42, 40),
                 std::max(1, h / 150));
    return page;
}

inline std::vector<unsigned char> CameraPageJpeg(int w, int h, int seed = 1) {
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", CameraPage(w, h, seed), bytes, {cv::IMWRITE_JPEG_QUALITY, 85});
    return bytes;
}

struct DamagedPicture {
    const char* name;
    std::string bytes;
};

// The header's end: the byte after the first start-of-scan segment.
inline std::size_t JpegHeaderEnd(const std::vector<unsigned char>& jpeg) {
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const std::size_t len = (std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (jpeg[i + 1] == 0xDA) return i + 2 + len;
        i += 2 + len;
    }
    return jpeg.size();
}

// The three damaged forms of a whole JPEG.
inline std::vector<DamagedPicture> DamagedJpegs(const std::vector<unsigned char>& whole) {
    const std::string all(whole.begin(), whole.end());
    const std::size_t header = JpegHeaderEnd(whole);
    std::string garbage = all.substr(0, header);
    cv::RNG rng(99);
    while (garbage.size() < all.size()) garbage += static_cast<char>(rng.uniform(0, 255));
    return {{"cut to 40 %", all.substr(0, all.size() * 4 / 10)},
            {"garbage after the header", garbage},
            {"header only", all.substr(0, header)}};
}

// A JPEG of 12-bit samples (extended sequential), as scientific and some
// medical cameras write them: a camera page's codes under a 12-bit frame
// header, which 12-bit decoders read (as a darker page) and PDFs cannot carry.
inline std::string TwelveBitJpeg(int w, int h) {
    std::vector<unsigned char> jpeg = CameraPageJpeg(w, h);
    for (std::size_t i = 2; i + 4 < jpeg.size() && jpeg[i] == 0xFF;) {
        if (jpeg[i + 1] == 0xC0) {
            jpeg[i + 1] = 0xC1;
            jpeg[i + 4] = 12;
            break;
        }
        i += 2 + ((std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    }
    return std::string(jpeg.begin(), jpeg.end());
}

}  // namespace yp::testing
