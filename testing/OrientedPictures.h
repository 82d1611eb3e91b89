#pragma once
// Pictures as a phone or a turned camera stores them: the pixels as the
// sensor read them, and an EXIF orientation tag that tells viewers how to
// turn them; and JPEGs whose frame header follows megabytes of metadata.
// Header only (OpenCV in the tests that use it).
#include "testing/DamagedPictures.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace yp::testing {

// A book page as a phone photographs it: the camera page of
// DamagedPictures.h with the phone's noise reduction (its grain smoothed).
inline cv::Mat PhotographedPage(int w, int h, int seed = 1) {
    cv::Mat page = CameraPage(w, h, seed);
    cv::GaussianBlur(page, page, cv::Size(5, 5), 0);
    return page;
}

// The stored pixels of a picture that shows as `upright` under the tag.
inline cv::Mat StoredForOrientation(const cv::Mat& upright, int orientation) {
    cv::Mat stored;
    switch (orientation) {
        case 2:
            cv::flip(upright, stored, 1);
            break;
        case 3:
            cv::rotate(upright, stored, cv::ROTATE_180);
            break;
        case 4:
            cv::flip(upright, stored, 0);
            break;
        case 5:
            cv::transpose(upright, stored);
            break;
        case 6:
            cv::rotate(upright, stored, cv::ROTATE_90_COUNTERCLOCKWISE);
            break;
        case 7:
            cv::rotate(upright, stored, cv::ROTATE_180);
            cv::transpose(stored, stored);
            break;
        case 8:
            cv::rotate(upright, stored, cv::ROTATE_90_CLOCKWISE);
            break;
        default:
            stored = upright.clone();
            break;
    }
    return stored;
}

// An EXIF APP1 segment (big-endian TIFF) of IFD0 with the orientation.
inline std::vector<unsigned char> ExifOrientationSegment(int orientation) {
    std::vector<unsigned char> seg = {0xFF, 0xE1,
                                      0,    34,
                                      'E',  'x',
                                      'i',  'f',
                                      0,    0,  // marker, length 34
                                      'M',  'M',
                                      0,    42,
                                      0,    0,
                                      0,    8,  // TIFF header, IFD0 at 8
                                      0,    1,  // one entry
                                      0x01, 0x12,
                                      0,    3,
                                      0,    0,
                                      0,    1,  // Orientation, SHORT, count 1
                                      0,    static_cast<unsigned char>(orientation),
                                      0,    0,
                                      0,    0,
                                      0,    0};  // no next IFD
    return seg;
}

// jpeg with segments inserted right after its JFIF segment (or SOI).
inline std::vector<unsigned char> WithSegments(std::vector<unsigned char> jpeg,
                                               const std::vector<unsigned char>& segments) {
    std::size_t at = 2;
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + ((std::size_t(jpeg[4]) << 8) | jpeg[5]);
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segments.begin(), segments.end());
    return jpeg;
}

// The JPEG (quality 92) of `upright` stored under the orientation tag.
inline std::vector<unsigned char> OrientedJpeg(const cv::Mat& upright, int orientation) {
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", StoredForOrientation(upright, orientation), jpeg, {cv::IMWRITE_JPEG_QUALITY, 92});
    return orientation == 1 ? jpeg : WithSegments(jpeg, ExifOrientationSegment(orientation));
}

// APP2 segments (as large ICC profiles or maker notes come) of about
// `total` bytes, each body at most `each` bytes long.
inline std::vector<unsigned char> MetadataSegments(std::size_t total, std::size_t each = 65533) {
    std::vector<unsigned char> out;
    out.reserve(total + 8);
    while (out.size() < total) {
        const std::size_t length = std::max<std::size_t>(2, std::min(each + 2, total - out.size()));
        const std::size_t body = length - 2;
        out.push_back(0xFF);
        out.push_back(0xE2);
        out.push_back(static_cast<unsigned char>(length >> 8));
        out.push_back(static_cast<unsigned char>(length & 0xFF));
        for (std::size_t i = 0; i < body; ++i) out.push_back(static_cast<unsigned char>('a' + i % 26));
    }
    return out;
}

// Mean absolute difference of two pictures of one size and type (255 when
// they differ in size).
inline double MeanDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return 255;
    cv::Mat d;
    cv::absdiff(a, b, d);
    const cv::Scalar m = cv::mean(d);
    return (m[0] + m[1] + m[2]) / std::max(1, a.channels());
}

}  // namespace yp::testing
