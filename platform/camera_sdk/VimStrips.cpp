#include "platform/camera_sdk/VimInternal.h"

#include <opencv2/core.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace vim {

namespace {

int Be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }

struct Layout {
    std::size_t sofAt = 0;      // the SOF marker
    std::size_t entropyAt = 0;  // first byte after the SOS header
    int width = 0, height = 0;
    int mcuWidth = 8, mcuHeight = 8;
    int restartInterval = 0;
};

bool ReadHeaders(const unsigned char* d, std::size_t n, Layout* l) {
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    std::size_t pos = 2;
    int components = 0;
    bool haveFrame = false;
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF) return false;
        const unsigned char m = d[pos + 1];
        if (m == 0xFF) {
            ++pos;
            continue;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            pos += 2;
            continue;
        }
        const std::size_t len = static_cast<std::size_t>(Be16(d + pos + 2));
        if (len < 2 || pos + 2 + len > n) return false;
        const unsigned char* seg = d + pos + 4;
        if (m == 0xC0 || m == 0xC1) {
            if (len < 8) return false;
            l->sofAt = pos;
            l->height = Be16(seg + 1);
            l->width = Be16(seg + 3);
            components = seg[5];
            if (components < 1 || components > 4 || len < 8 + 3u * components) return false;
            int maxH = 1, maxV = 1;
            for (int c = 0; c < components; ++c) {
                maxH = std::max(maxH, seg[6 + 3 * c + 1] >> 4);
                maxV = std::max(maxV, seg[6 + 3 * c + 1] & 15);
            }
            if (components > 1) {
                l->mcuWidth = 8 * maxH;
                l->mcuHeight = 8 * maxV;
            }
            haveFrame = true;
        } else if ((m >= 0xC2 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) || m == 0xD9) {
            return false;  // progressive, lossless, arithmetic coding, or no image
        } else if (m == 0xDD) {
            if (len < 4) return false;
            l->restartInterval = Be16(seg);
        } else if (m == 0xDA) {
            if (!haveFrame || len < 3 || seg[0] != components) return false;  // one interleaved scan only
            l->entropyAt = pos + 2 + len;
            return l->width > 0 && l->height > 0 && l->restartInterval > 0;
        }
        pos += 2 + len;
    }
    return false;
}

}  // namespace

bool DecodeInStrips(const unsigned char* d, std::size_t n, int scale, int flags, unsigned char* out, int stride) {
    Layout l;
    if (!ReadHeaders(d, n, &l)) return false;
    const int mcusPerRow = (l.width + l.mcuWidth - 1) / l.mcuWidth;
    const int mcuRows = (l.height + l.mcuHeight - 1) / l.mcuHeight;
    if (mcusPerRow % l.restartInterval != 0 || l.mcuHeight % scale != 0) return false;
    const int perRow = mcusPerRow / l.restartInterval;
    // the entropy-coded intervals
    std::vector<std::size_t> starts{l.entropyAt}, ends;
    std::size_t i = l.entropyAt;
    for (;;) {
        const void* hit = std::memchr(d + i, 0xFF, n - i);
        if (!hit) return false;
        i = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - d);
        if (i + 1 >= n) return false;
        const unsigned char m = d[i + 1];
        if (m == 0x00) {
            i += 2;
        } else if (m >= 0xD0 && m <= 0xD7) {
            ends.push_back(i);
            starts.push_back(i + 2);
            i += 2;
        } else if (m == 0xFF) {
            ++i;
        } else {
            ends.push_back(i);
            break;
        }
    }
    if (starts.size() != static_cast<std::size_t>(mcuRows) * perRow) return false;
    const int threads = std::min({4, static_cast<int>(std::thread::hardware_concurrency()), mcuRows / 2});
    if (threads < 2) return false;
    const tjscalingfactor f{1, scale};
    const int outWidth = TJSCALED(l.width, f);
    std::atomic<bool> ok{true};
    cv::parallel_for_(cv::Range(0, threads), [&](const cv::Range& range) {
        for (int s = range.start; s < range.end; ++s) {
            const int r0 = mcuRows * s / threads, r1 = mcuRows * (s + 1) / threads;
            const int y0 = r0 * l.mcuHeight, y1 = std::min(r1 * l.mcuHeight, l.height);
            std::vector<unsigned char> strip(d, d + l.entropyAt);
            strip[l.sofAt + 5] = static_cast<unsigned char>((y1 - y0) >> 8);
            strip[l.sofAt + 6] = static_cast<unsigned char>((y1 - y0) & 0xFF);
            const std::size_t first = static_cast<std::size_t>(r0) * perRow,
                              last = static_cast<std::size_t>(r1) * perRow;
            for (std::size_t j = first; j < last; ++j) {
                strip.insert(strip.end(), d + starts[j], d + ends[j]);
                if (j + 1 < last) {
                    strip.push_back(0xFF);
                    strip.push_back(static_cast<unsigned char>(0xD0 + (j - first) % 8));
                }
            }
            strip.push_back(0xFF);
            strip.push_back(0xD9);
            tjhandle h = tjInitDecompress();
            if (!h) {
                ok = false;
                continue;
            }
            const int rows = TJSCALED(y1 - y0, f);
            if (tjDecompress2(h, strip.data(), static_cast<unsigned long>(strip.size()),
                              out + static_cast<std::size_t>(y0 / scale) * stride, outWidth, stride, rows, TJPF_BGR,
                              flags) != 0 &&
                tjGetErrorCode(h) == TJERR_FATAL)
                ok = false;
            tjDestroy(h);
        }
    });
    return ok;
}

}  // namespace vim
