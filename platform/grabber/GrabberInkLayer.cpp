// Finished annotations as a layer of the pixels they cover.
#include "platform/grabber/GrabberInkLayer.h"

#include "platform/grabber/GrabberSketch.h"

#include <algorithm>

namespace vidrel {

namespace {

// p under a layer pixel of premultiplied colour ink and cover a.
inline std::uint8_t Under(int p, int ink, int a) {
    return static_cast<std::uint8_t>(std::min(255, ink + (p * (255 - a) + 127) / 255));
}

// Lays the white-on-black cover of a 24-bit picture over a 32-bit
// premultiplied layer in colour bgr.
void LayCover(const cv::Mat& cover, const cv::Scalar& bgr, cv::Mat& layer) {
    const int c[4] = {static_cast<int>(bgr[0]), static_cast<int>(bgr[1]), static_cast<int>(bgr[2]), 255};
    for (int y = 0; y < cover.rows; ++y) {
        const std::uint8_t* t = cover.ptr<std::uint8_t>(y);
        std::uint8_t* l = layer.ptr<std::uint8_t>(y);
        for (int x = 0; x < cover.cols; ++x, t += 3, l += 4) {
            const int a = std::max({t[0], t[1], t[2]});
            if (a == 0) continue;
            for (int k = 0; k < 4; ++k) l[k] = static_cast<std::uint8_t>((l[k] * (255 - a) + c[k] * a + 127) / 255);
        }
    }
}

}  // namespace

void InkLayer::Build(const Mark* marks, std::size_t count, cv::Size size) {
    m_size = size;
    m_ink.clear();
    m_rowStart.clear();
    if (!marks || count == 0 || size.width <= 0 || size.height <= 0 || size.width > 65535 || size.height > 65535)
        return;
    // Drawn anti-aliased over nothing in colour and full cover, each mark
    // blends into the layer as it would into the picture: the layer holds
    // premultiplied colour and cover.
    cv::Mat layer(size, CV_8UC4, cv::Scalar::all(0));
    cv::Mat text;  // FreeType draws on 24-bit pictures only
    for (std::size_t i = 0; i < count; ++i) {
        const Mark& m = marks[i];
        if (m.shape != kTextShape) {
            DrawMark(m, layer);
            continue;
        }
        if (text.empty()) text.create(size, CV_8UC3);
        text.setTo(cv::Scalar::all(0));
        Mark white = m;
        white.bgr = cv::Scalar::all(255);
        DrawMark(white, text);
        LayCover(text, m.bgr, layer);
    }
    m_rowStart.reserve(static_cast<std::size_t>(layer.rows) + 1);
    for (int y = 0; y < layer.rows; ++y) {
        m_rowStart.push_back(static_cast<std::uint32_t>(m_ink.size()));
        const auto* row = layer.ptr<std::uint32_t>(y);
        for (int x = 0; x < layer.cols; ++x) {
            if (row[x] == 0) continue;
            const auto* p = reinterpret_cast<const std::uint8_t*>(row + x);
            m_ink.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), p[0], p[1], p[2], p[3]});
        }
    }
    m_rowStart.push_back(static_cast<std::uint32_t>(m_ink.size()));
}

void InkLayer::BlendRows(cv::Mat& canvas, int y0, int y1) const {
    if (canvas.size() != m_size || canvas.depth() != CV_8U || canvas.channels() < 3 || m_rowStart.empty()) return;
    y0 = std::clamp(y0, 0, canvas.rows);
    y1 = std::clamp(y1, y0, canvas.rows);
    const int cn = canvas.channels();
    for (std::uint32_t i = m_rowStart[static_cast<std::size_t>(y0)], end = m_rowStart[static_cast<std::size_t>(y1)];
         i < end; ++i) {
        const Ink& k = m_ink[i];
        std::uint8_t* p = canvas.ptr<std::uint8_t>(k.y) + static_cast<std::size_t>(k.x) * cn;
        p[0] = Under(p[0], k.b, k.cover);
        p[1] = Under(p[1], k.g, k.cover);
        p[2] = Under(p[2], k.r, k.cover);
    }
}

}  // namespace vidrel
