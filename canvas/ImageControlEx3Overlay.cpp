#include "canvas/ImageControlEx3Overlay.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const cv::Scalar kCornerColour(0, 255, 0);
const cv::Scalar kMidpointColour(0, 164, 255);
constexpr int kMarkRadius = 5;
constexpr int kShapes = 12;  // four edges, eight marks
// How far an anti-aliased line of width 1 and a mark reach past their
// geometry, with room to spare.
constexpr int kLineReach = 3;
constexpr int kMarkReach = kMarkRadius + 3;
// Edges are covered by boxes of at most this many pixels along them.
constexpr int kBandStep = 48;

// The pixel the drawing calls round a point to.
cv::Point Pixel(PG_Point2f p) { return cv::Point(cvRound(p.x), cvRound(p.y)); }

void DrawShape(cv::Mat& picture, const CutPoints& p, int shape) {
    if (shape < 4) {
        cv::line(picture, Pixel(p[shape]), Pixel(p[(shape + 1) % 4]), kCornerColour, 1, cv::LINE_AA);
        return;
    }
    const int i = shape - 4;
    cv::circle(picture, Pixel(p[i]), kMarkRadius, i < 4 ? kCornerColour : kMidpointColour, cv::FILLED, cv::LINE_AA);
}

bool SameShape(const CutPoints& a, const CutPoints& b, int shape) {
    if (shape < 4) return Pixel(a[shape]) == Pixel(b[shape]) && Pixel(a[(shape + 1) % 4]) == Pixel(b[(shape + 1) % 4]);
    return Pixel(a[shape - 4]) == Pixel(b[shape - 4]);
}

// Boxes holding every pixel the shape's drawing may change.
void AddFootprint(const CutPoints& p, int shape, std::vector<cv::Rect>& out) {
    if (shape >= 4) {
        const cv::Point c = Pixel(p[shape - 4]);
        out.emplace_back(c.x - kMarkReach, c.y - kMarkReach, 2 * kMarkReach + 1, 2 * kMarkReach + 1);
        return;
    }
    const cv::Point a = Pixel(p[shape]), b = Pixel(p[(shape + 1) % 4]);
    const int along = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    const int pieces = std::max(1, (along + kBandStep - 1) / kBandStep);
    cv::Point from = a;
    for (int k = 1; k <= pieces; ++k) {
        const cv::Point to(a.x + static_cast<int>(std::lround(static_cast<double>(b.x - a.x) * k / pieces)),
                           a.y + static_cast<int>(std::lround(static_cast<double>(b.y - a.y) * k / pieces)));
        const int left = std::min(from.x, to.x) - kLineReach, top = std::min(from.y, to.y) - kLineReach;
        const int right = std::max(from.x, to.x) + kLineReach, bottom = std::max(from.y, to.y) + kLineReach;
        out.emplace_back(left, top, right - left + 1, bottom - top + 1);
        from = to;
    }
}

}  // namespace

void DrawCutShapes(cv::Mat& picture, const CutPoints& points) {
    for (int s = 0; s < kShapes; ++s) DrawShape(picture, points, s);
}

std::vector<cv::Rect> RedrawCutShapes(cv::Mat& overlay, const cv::Mat& view, const CutPoints& drawn,
                                      const CutPoints& next) {
    bool same = true;
    for (int s = 0; s < kShapes && same; ++s) same = SameShape(drawn, next, s);
    if (same) return {};
    // Every pixel an old shape touched goes back to the view, then all
    // shapes are drawn again in their order: each lands on view pixels only,
    // as it does on a fresh copy.
    std::vector<cv::Rect> bands, moved;
    for (int s = 0; s < kShapes; ++s) {
        const std::size_t first = bands.size();
        AddFootprint(drawn, s, bands);
        if (SameShape(drawn, next, s)) continue;
        moved.clear();
        AddFootprint(next, s, moved);
        // A shape moved a little: each box of it joined with the box it
        // came from when that costs no more than both.
        const bool paired = moved.size() == bands.size() - first;
        for (std::size_t k = 0; k < moved.size(); ++k) {
            if (paired) {
                const cv::Rect joined = bands[first + k] | moved[k];
                if (joined.area() <= bands[first + k].area() + moved[k].area()) {
                    bands[first + k] = joined;
                    continue;
                }
            }
            bands.push_back(moved[k]);
        }
    }
    const cv::Rect whole(0, 0, overlay.cols, overlay.rows);
    std::vector<cv::Rect> rewritten;
    rewritten.reserve(bands.size());
    for (const cv::Rect& band : bands) {
        const cv::Rect r = band & whole;
        if (r.empty()) continue;
        view(r).copyTo(overlay(r));
        rewritten.push_back(r);
    }
    DrawCutShapes(overlay, next);
    return rewritten;
}

void CopyRectsToDevicePicture(const cv::Mat& picture, cv::Mat& device, const std::vector<cv::Rect>& rects) {
    const cv::Rect whole(0, 0, picture.cols, picture.rows);
    for (const cv::Rect& band : rects) {
        const cv::Rect r = band & whole;
        if (r.empty()) continue;
        for (int y = r.y; y < r.y + r.height; ++y) {
            const unsigned char* from = picture.ptr<unsigned char>(y) + 3 * r.x;
            unsigned char* to = device.ptr<unsigned char>(y) + 4 * r.x;
            // Four bytes read a pixel (the fourth belongs to the next one and
            // becomes the opaque alpha); the row's last pixel byte by byte,
            // so no read passes the row.
            static_assert(std::endian::native == std::endian::little, "alpha is the fourth byte");
            for (int x = 0; x + 1 < r.width; ++x, from += 3, to += 4) {
                std::uint32_t v;
                std::memcpy(&v, from, 4);
                v |= 0xFF000000u;
                std::memcpy(to, &v, 4);
            }
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
    }
}
