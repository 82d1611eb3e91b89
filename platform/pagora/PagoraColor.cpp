// Colour modes: unchanged, colour enhance, shading removal, seal, grey,
// black and white, automatic.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>
#include <thread>

#include "platform/pagora/PagoraInternal.h"

namespace pg {
namespace {

int Level(const ImageProcessParam* param) {
    int level = param ? param->nParam08 : 0;
    return (level >= 1 && level <= 5) ? level : 3;
}

// Reduction factor so that the background model works on about 1/8 size.
int BackgroundFactor(const cv::Mat& src) {
    int minSide = std::min(src.cols, src.rows);
    return std::clamp(minSide / 160, 1, 16);
}

}  // namespace

void PaperEstimate(const cv::Mat& src, cv::Mat& small) {
    int f = BackgroundFactor(src);
    cv::Mat reduced = Buffer(kSlotSmall, std::max(1, src.rows / f), std::max(1, src.cols / f), src.type());
    cv::resize(src, reduced, reduced.size(), 0, 0, cv::INTER_AREA);
    // Text strokes are a few pixels at this size; large dark areas (photos)
    // stay mostly dark, which keeps them from being washed out.
    int k = std::max(3, (std::min(reduced.cols, reduced.rows) / 40) | 1);
    cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
    cv::Mat dilated = Buffer(kSlotSmall2, reduced.rows, reduced.cols, reduced.type());
    cv::dilate(reduced, dilated, kernel);
    cv::blur(dilated, reduced, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    small = reduced;
}

BackgroundSampler::BackgroundSampler(const cv::Mat& small, cv::Size full)
    : m_small(small), m_full(full), m_channels(small.channels()) {
    // The sample positions of a bilinear resize (pixel centres aligned).
    m_x0.resize(full.width);
    m_x1.resize(full.width);
    m_wx.resize(full.width);
    double scale = double(small.cols) / full.width;
    for (int x = 0; x < full.width; ++x) {
        double sx = std::clamp((x + 0.5) * scale - 0.5, 0.0, double(small.cols - 1));
        int x0 = int(sx);
        m_x0[x] = x0 * m_channels;
        m_x1[x] = std::min(x0 + 1, small.cols - 1) * m_channels;
        m_wx[x] = int((sx - x0) * 256);
    }
}

void BackgroundSampler::Row(int y, std::uint8_t* out) const {
    double sy = std::clamp((y + 0.5) * m_small.rows / m_full.height - 0.5, 0.0, double(m_small.rows - 1));
    int y0 = int(sy), y1 = std::min(y0 + 1, m_small.rows - 1), wy = int((sy - y0) * 256);
    const std::uint8_t* a = m_small.ptr<std::uint8_t>(y0);
    const std::uint8_t* b = m_small.ptr<std::uint8_t>(y1);
    for (int x = 0; x < m_full.width; ++x) {
        int wx = m_wx[x], i0 = m_x0[x], i1 = m_x1[x];
        for (int k = 0; k < m_channels; ++k) {
            int top = a[i0 + k] * (256 - wx) + a[i1 + k] * wx;
            int bottom = b[i0 + k] * (256 - wx) + b[i1 + k] * wx;
            *out++ = std::uint8_t((top * (256 - wy) + bottom * wy + (1 << 15)) >> 16);
        }
    }
}

namespace {

// Per-pixel table: value * 256 / background -> output, for a ratio index
// 0..511 (ratios above 2 clamp).
using RatioLut = std::array<std::uint8_t, 512>;

RatioLut ShadingLut(int level) {
    // Higher levels whiten more of the paper and darken the ink harder.
    static const float kWhite[6] = {0.f, 0.95f, 0.92f, 0.88f, 0.84f, 0.80f};
    static const float kGamma[6] = {1.f, 1.1f, 1.3f, 1.5f, 1.8f, 2.1f};
    RatioLut lut{};
    for (int i = 0; i < 512; ++i) {
        float r = std::min(1.f, (i / 256.f) / kWhite[level]);
        lut[i] = cv::saturate_cast<std::uint8_t>(255.f * std::pow(r, kGamma[level]));
    }
    return lut;
}

inline int RatioIndex(int v, int bg) { return std::min(511, (v << 8) / std::max(bg, 8)); }

// Runs fn(y, s, b, d) for every row with the row's background interpolated
// into b; element-wise, so dst may be src.
template <typename Fn>
void ForRowsWithPaper(const cv::Mat& src, cv::Mat& dst, Fn fn) {
    cv::Mat small;
    PaperEstimate(src, small);
    BackgroundSampler paper(small, src.size());
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& r) {
        std::vector<std::uint8_t> bg(std::size_t(src.cols) * src.channels());
        for (int y = r.start; y < r.end; ++y) {
            paper.Row(y, bg.data());
            fn(src.ptr<std::uint8_t>(y), bg.data(), dst.ptr<std::uint8_t>(y));
        }
    });
}

// src / background through the table, channel by channel.
void DivideByBackground(const cv::Mat& src, cv::Mat& dst, const RatioLut& lut) {
    int n = src.cols * src.channels();
    ForRowsWithPaper(src, dst, [&](const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* d) {
        for (int x = 0; x < n; ++x) d[x] = lut[RatioIndex(s[x], b[x])];
    });
}

void Shading(const cv::Mat& src, cv::Mat& dst, int level) { DivideByBackground(src, dst, ShadingLut(level)); }

void Enhance(const cv::Mat& src, cv::Mat& dst) {
    // Stretch between the 0.5% and 99.5% points of the brightness, with a
    // gentle S-curve for contrast.
    cv::Mat small;
    int f = BackgroundFactor(src);
    cv::resize(src, small, cv::Size(std::max(1, src.cols / f), std::max(1, src.rows / f)), 0, 0, cv::INTER_NEAREST);
    cv::Mat grey;
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    int hist[256] = {};
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) ++hist[grey.at<std::uint8_t>(y, x)];
    int total = grey.rows * grey.cols, lo = 0, hi = 255, acc = 0;
    for (; lo < 255 && (acc += hist[lo]) < total / 200; ++lo) {}
    acc = 0;
    for (; hi > 0 && (acc += hist[hi]) < total / 200; --hi) {}
    if (hi - lo < 32) {
        lo = 0;
        hi = 255;
    }
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) {
        float t = std::clamp((i - lo) / float(hi - lo), 0.f, 1.f);
        float s = t + 0.15f * std::sin(2.f * float(CV_PI) * t) / (2.f * float(CV_PI)) * -1.f;
        lut.at<std::uint8_t>(i) = cv::saturate_cast<std::uint8_t>(255.f * (0.85f * t + 0.15f * s));
    }
    cv::LUT(src, lut, dst);
}

// Stamps (red or blue) keep their colour; everything else becomes clean grey
// on white paper.
void Seal(const cv::Mat& src, cv::Mat& dst, int level, bool blue) {
    const RatioLut lut = ShadingLut(level);
    const int minDiff = 70 - 8 * level;  // colour margin of a stamp pixel
    ForRowsWithPaper(src, dst, [&](const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* d) {
        for (int x = 0; x < src.cols; ++x, s += 3, b += 3, d += 3) {
            int nb = lut[RatioIndex(s[0], b[0])], ng = lut[RatioIndex(s[1], b[1])], nr = lut[RatioIndex(s[2], b[2])];
            int key = blue ? nb - std::max(nr, ng) : nr - std::max(nb, ng);
            if (key > minDiff) {
                d[0] = std::uint8_t(nb);
                d[1] = std::uint8_t(ng);
                d[2] = std::uint8_t(nr);
            } else {
                std::uint8_t g = std::uint8_t((nb * 29 + ng * 150 + nr * 77) >> 8);
                d[0] = d[1] = d[2] = g;
            }
        }
    });
}

void BlackWhite(const cv::Mat& src, cv::Mat& dst, int level) {
    // dst (one channel) holds the grey picture, then the result in place.
    cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY);
    // Ink is what lies clearly below the paper; higher levels keep fainter ink.
    static const int kCut[6] = {0, 150, 165, 180, 195, 210};  // ratio * 256
    RatioLut lut{};
    for (int i = 0; i < 512; ++i) lut[i] = i >= kCut[level] ? 255 : 0;
    DivideByBackground(dst, dst, lut);
}

bool LooksColoured(const cv::Mat& src) {
    cv::Mat small;
    int f = BackgroundFactor(src);
    cv::resize(src, small, cv::Size(std::max(1, src.cols / f), std::max(1, src.rows / f)), 0, 0, cv::INTER_NEAREST);
    int coloured = 0;
    for (int y = 0; y < small.rows; ++y) {
        const std::uint8_t* p = small.ptr<std::uint8_t>(y);
        for (int x = 0; x < small.cols; ++x, p += 3) {
            int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
            coloured += (mx - mn > 50 && mx > 60);
        }
    }
    return coloured * 50 > small.rows * small.cols;  // more than 2%
}

}  // namespace

int ColorMode(const ImageProcessParam* param) {
    int mode = param ? param->nTypeColor : 0;
    return (mode >= 0 && mode <= 7 && mode != 6) ? mode : PG_COLOR_UNCHANGED;
}

void ApplyColorMode(const cv::Mat& src, cv::Mat& dst, const ImageProcessParam* param, int slot) {
    CV_Assert(src.type() == CV_8UC3);
    int mode = ColorMode(param);
    if (mode == PG_COLOR_AUTO) mode = LooksColoured(src) ? PG_COLOR_ENHANCE : PG_COLOR_SHADING;
    bool grey = mode == PG_COLOR_GREY || mode == PG_COLOR_BW;
    if (mode == PG_COLOR_UNCHANGED) {
        dst = src;
        return;
    }
    // Three-channel modes work pixel by pixel and may write over src. A
    // one-channel result takes the given slot when src does not lie in it
    // (no further full-size buffer while src is kept), else kSlotColor.
    if (grey) {
        dst = slot == kInPlace ? cv::Mat() : Buffer(slot, src.rows, src.cols, CV_8UC1);
        const std::uint8_t* end = dst.data + dst.total();
        if (dst.empty() || (dst.data < src.dataend && src.datastart < end))
            dst = Buffer(kSlotColor, src.rows, src.cols, CV_8UC1);
    } else {
        dst = slot == kInPlace ? src : Buffer(slot, src.rows, src.cols, CV_8UC3);
    }
    switch (mode) {
        case PG_COLOR_ENHANCE:
            Enhance(src, dst);
            break;
        case PG_COLOR_SHADING:
            Shading(src, dst, Level(param));
            break;
        case PG_COLOR_SEAL:
            Seal(src, dst, Level(param), param && param->nParam12 == 2);
            break;
        case PG_COLOR_GREY:
            cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY);
            break;
        case PG_COLOR_BW:
            BlackWhite(src, dst, Level(param));
            break;
    }
}

int SaveWorkAndOutput(const char* work, const char* out, const cv::Mat& page, const ImageProcessParam* param, int dpi,
                      int colourSlot) {
    if (IsEmptyPath(out)) {
        PG_LOG_ERROR("no output file given");
        return PG_ERR_PARAM;
    }
    int quality = JpegQuality(param);
    bool haveWork = !IsEmptyPath(work);
    // The output is encoded into the source file's byte buffer (free since
    // the decode and grown to a picture's size), the base into its own.
    constexpr int kOutBytes = 0, kWorkBytes = 1;
    if (ColorMode(param) == PG_COLOR_UNCHANGED) {
        if (haveWork && SameFormat(work, out)) {
            // One picture under two names: encoded once, both files written
            // (and flushed) at the same time.
            if (int rc = EncodePicture(out, page, quality, dpi, kOutBytes); rc != PG_OK) return rc;
            const std::vector<std::uint8_t>& bytes = Bytes(kOutBytes);
            int workRc = PG_OK;
            std::thread helper;
            try {
                helper = std::thread([&] { workRc = WriteEncoded(work, bytes); });
            } catch (const std::system_error&) {
                workRc = WriteEncoded(work, bytes);
            }
            const int rc = WriteEncoded(out, bytes);
            if (helper.joinable()) helper.join();
            return workRc != PG_OK ? workRc : rc;
        }
        int rc = haveWork ? SavePicture(work, page, quality, dpi, kWorkBytes) : PG_OK;
        return rc != PG_OK ? rc : SavePicture(out, page, quality, dpi, kOutBytes);
    }
    // The base picture is encoded on a helper thread while the colour mode
    // runs here (both use this thread's byte buffers); in place, one after
    // the other.
    int workRc = PG_OK;
    std::vector<std::uint8_t>* workBytes = &Bytes(kWorkBytes);
    std::thread helper;
    if (haveWork && colourSlot == kInPlace) {
        if (int rc = SavePicture(work, page, quality, dpi, kWorkBytes); rc != PG_OK) return rc;
    } else if (haveWork) {
        try {
            helper = std::thread([&] {
                std::vector<std::uint8_t>& mine = Bytes(kWorkBytes);
                mine.swap(*workBytes);
                workRc = SavePicture(work, page, quality, dpi, kWorkBytes);
                mine.swap(*workBytes);
            });
        } catch (const std::system_error&) {
            workRc = SavePicture(work, page, quality, dpi, kWorkBytes);
        }
    }
    int rc = PG_OK;
    try {
        cv::Mat colour;
        ApplyColorMode(page, colour, param, colourSlot);
        rc = SavePicture(out, colour, quality, dpi, kOutBytes);
    } catch (const cv::Exception& e) {
        PG_LOG_ERROR("colour mode failed: %s---FileName:%s", e.what(), out);
        rc = PG_ERR_MODEL;
    } catch (const std::bad_alloc&) {
        rc = PG_ERR_NO_MEMORY;
    }
    if (helper.joinable()) helper.join();
    return workRc != PG_OK ? workRc : rc;
}

}  // namespace pg

int PG_ColorConvert(const char* src, const char* dst, const ImageProcessParam* param) {
    using namespace pg;
    if (IsEmptyPath(src) || IsEmptyPath(dst)) {
        PG_LOG_ERROR("missing source or destination path");
        return PG_ERR_PARAM;
    }
    cv::Mat image;
    int dpi = kDefaultDpi;
    int rc = LoadPicture(src, image, &dpi);
    if (rc != PG_OK) return rc;
    return Guarded(src, [&] {
        cv::Mat colour;
        ApplyColorMode(image, colour, param, kSlotSource);  // in place
        return SavePicture(dst, colour, JpegQuality(param), dpi);
    });
}
