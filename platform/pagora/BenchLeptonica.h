/*
 * Repacks pixels between OpenCV's three-byte BGR and Leptonica's 32-bit words, red in the top
 * byte; both directions copy, so neither result shares pixels with its source.
 */
#pragma once
// Pictures between OpenCV and Leptonica, for the benches that run
// Leptonica's dewarping beside ours.
#ifdef PG_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#include <opencv2/core.hpp>

namespace pg::bench {

// The caller owns the result and frees it with pixDestroy; bgr must be CV_8UC3.
inline PIX* ToPix(const cv::Mat& bgr) {
    PIX* pix = pixCreate(bgr.cols, bgr.rows, 32);
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < bgr.rows; ++y) {
        const cv::Vec3b* r = bgr.ptr<cv::Vec3b>(y);
        l_uint32* d = data + std::size_t(y) * wpl;
        // BGR (1, 2, 3) packs to 0x03020100.
        for (int x = 0; x < bgr.cols; ++x)
            d[x] = (l_uint32(r[x][2]) << 24) | (l_uint32(r[x][1]) << 16) | (l_uint32(r[x][0]) << 8);
    }
    return pix;
}

inline cv::Mat FromPix(PIX* pix) {
    // Lower depths become 32-bit here, so one unpacking loop suffices.
    PIX* p32 = pixConvertTo32(pix);
    cv::Mat out(pixGetHeight(p32), pixGetWidth(p32), CV_8UC3);
    const l_uint32* data = pixGetData(p32);
    const int wpl = pixGetWpl(p32);
    for (int y = 0; y < out.rows; ++y) {
        const l_uint32* s = data + std::size_t(y) * wpl;
        cv::Vec3b* r = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < out.cols; ++x)
            r[x] = cv::Vec3b((s[x] >> 8) & 0xff, (s[x] >> 16) & 0xff, (s[x] >> 24) & 0xff);
    }
    // Releases only the converted picture; pix stays the caller's.
    pixDestroy(&p32);
    return out;
}

}  // namespace pg::bench

#endif  // PG_HAVE_LEPTONICA
