// The light's colour, read off the paper: channel gains that make the paper
// neutral grey, so that colour tests (skin) judge the scene as it would look
// under white light. A warm lamp turns paper the colour of skin.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "platform/pagora/PagoraInternal.h"

namespace pg {

PaperBalance PaperBalance::FromPaper(const cv::Mat& bgr, const cv::Mat& paper) {
    PaperBalance b;
    if (bgr.empty() || bgr.type() != CV_8UC3) return b;
    // About 40,000 samples on a grid, counted per channel level; the upper
    // quarter of each channel is paper, not print (nor a thumb or a shaded strip).
    const int step = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(bgr.total()) / 40000.0)));
    int counts[3][256] = {};
    int samples = 0;
    for (int y = step / 2; y < bgr.rows; y += step) {
        const cv::Vec3b* r = bgr.ptr<cv::Vec3b>(y);
        const std::uint8_t* m = paper.empty() ? nullptr : paper.ptr(y);
        for (int x = step / 2; x < bgr.cols; x += step) {
            if (m && !m[x]) continue;
            for (int c = 0; c < 3; ++c) ++counts[c][r[x][c]];
            ++samples;
        }
    }
    if (samples < 64) return b;
    float level[3];
    for (int c = 0; c < 3; ++c) {
        int below = 0, v = 0;
        while (v < 255 && below + counts[c][v] <= samples * 3 / 4) below += counts[c][v++];
        level[c] = std::max(1.f, static_cast<float>(v));
    }
    const float grey = (level[0] + level[1] + level[2]) / 3.f;
    // Paper far from any lamp's colour (a coloured sheet) keeps its colour.
    for (int c = 0; c < 3; ++c) b.m_gain[c] = std::clamp(grey / level[c], 0.6f, 1.6f);
    return b;
}

void PaperBalance::Apply(cv::Mat& bgr) const {
    if (m_gain[0] == 1.f && m_gain[1] == 1.f && m_gain[2] == 1.f) return;
    std::uint8_t lut[3][256];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) lut[c][v] = cv::saturate_cast<std::uint8_t>(static_cast<float>(v) * m_gain[c]);
    for (int y = 0; y < bgr.rows; ++y) {
        cv::Vec3b* r = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < bgr.cols; ++x)
            for (int c = 0; c < 3; ++c) r[x][c] = lut[c][r[x][c]];
    }
}

bool PaperBalance::IsSkin(const cv::Vec3b& c) const {
    const float b = static_cast<float>(c[0]) * m_gain[0], g = static_cast<float>(c[1]) * m_gain[1],
                r = static_cast<float>(c[2]) * m_gain[2];
    const float y = 0.114f * b + 0.587f * g + 0.299f * r;
    const float cr = (r - y) * 0.713f + 128.f, cb = (b - y) * 0.564f + 128.f;
    return y >= 60.f && cr >= 140.f && cr <= 180.f && cb >= 77.f && cb <= 127.f;
}

}  // namespace pg
