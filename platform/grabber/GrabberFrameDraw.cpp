// The player's frames into display pictures. 8-bit 4:2:0 frames (what
// cameras and their recordings give) at the video's own size are converted
// straight into the picture by libyuv. Scaled, their planes are first brought
// to the box's size by swscale (area averaging when reduced, bilinear when
// enlarged; the colour planes to every pixel, as swscale's own conversion
// keeps them), then converted by libyuv. Other formats go through swscale whole.
#include "platform/grabber/GrabberFrameDraw.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert_argb.h>

#include <cstring>

namespace vidrel {

namespace {

// swscale's bilinear scaling, or its area averaging for a box smaller than
// the video (quicker and nearer an exact reduction).
int ScaleFlags(const AVFrame* frame, int w) { return w < frame->width ? SWS_AREA : SWS_BILINEAR; }

int Aligned(int bytes) { return ((bytes + 63) & ~63) + 64; }

}  // namespace

FrameDrawer::~FrameDrawer() {
    sws_freeContext(m_planeScaler);
    sws_freeContext(m_converter);
}

bool FrameDrawer::Draw(const AVFrame* frame, const PicturePool::Layout& l, std::uint8_t* picture) {
    std::uint8_t* box = picture + static_cast<std::size_t>(l.y) * l.stride + static_cast<std::size_t>(l.x) * 4;
    // The range as swscale takes it by default: limited unless the format says full (both BT.601).
    const bool full = frame->format == AV_PIX_FMT_YUVJ420P;
    if (!full && frame->format != AV_PIX_FMT_YUV420P) return DrawOther(frame, l, box);
    const std::uint8_t* planes[3] = {frame->data[0], frame->data[1], frame->data[2]};
    int strides[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
    // libyuv's "ARGB" is B, G, R, A in memory: the pictures' order. It writes the box's rows exactly.
    if (l.w == frame->width && l.h == frame->height) {
        const auto convert = full ? libyuv::J420ToARGB : libyuv::I420ToARGB;
        return convert(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], box, l.stride, l.w, l.h) ==
               0;
    }
    if (!ScalePlanes(frame, l.w, l.h)) return false;
    const std::size_t planeBytes = static_cast<std::size_t>(m_planeStride) * l.h;
    for (int i = 0; i < 3; ++i) {
        planes[i] = m_planes.data() + planeBytes * i;
        strides[i] = m_planeStride;
    }
    const auto convert = full ? libyuv::J444ToARGB : libyuv::I444ToARGB;
    return convert(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], box, l.stride, l.w, l.h) == 0;
}

bool FrameDrawer::ScalePlanes(const AVFrame* frame, int w, int h) {
    // Scaling alone (limited and full range alike: no level is changed).
    m_planeScaler = sws_getCachedContext(m_planeScaler, frame->width, frame->height, AV_PIX_FMT_YUV420P, w, h,
                                         AV_PIX_FMT_YUV444P, ScaleFlags(frame, w), nullptr, nullptr, nullptr);
    if (!m_planeScaler) return false;
    // Rows with room for the vectors' spill, and some after the last.
    m_planeStride = Aligned(w);
    const std::size_t planeBytes = static_cast<std::size_t>(m_planeStride) * h;
    m_planes.resize(planeBytes * 3 + 64);
    std::uint8_t* out[3] = {m_planes.data(), m_planes.data() + planeBytes, m_planes.data() + planeBytes * 2};
    const int strides[3] = {m_planeStride, m_planeStride, m_planeStride};
    return sws_scale(m_planeScaler, frame->data, frame->linesize, 0, frame->height, out, strides) == h;
}

bool FrameDrawer::DrawOther(const AVFrame* frame, const PicturePool::Layout& l, std::uint8_t* box) {
    m_converter =
        sws_getCachedContext(m_converter, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), l.w,
                             l.h, AV_PIX_FMT_BGRA, ScaleFlags(frame, l.w), nullptr, nullptr, nullptr);
    if (!m_converter) return false;
    if (l.x == 0) {
        // Whole rows: straight into the display picture (its rows have room for the vectors' spill).
        std::uint8_t* planes[1] = {box};
        const int strides[1] = {l.stride};
        return sws_scale(m_converter, frame->data, frame->linesize, 0, frame->height, planes, strides) == l.h;
    }
    // Bars at the sides: rows of their own first, so that the vectors' spill does not reach the bars.
    const int rowStride = Aligned(l.w * 4);
    m_rows.resize(static_cast<std::size_t>(rowStride) * l.h + 64);
    std::uint8_t* planes[1] = {m_rows.data()};
    const int strides[1] = {rowStride};
    if (sws_scale(m_converter, frame->data, frame->linesize, 0, frame->height, planes, strides) != l.h) return false;
    for (int y = 0; y < l.h; ++y)
        std::memcpy(box + static_cast<std::size_t>(y) * l.stride,
                    m_rows.data() + static_cast<std::size_t>(y) * rowStride, static_cast<std::size_t>(l.w) * 4);
    return true;
}

}  // namespace vidrel
