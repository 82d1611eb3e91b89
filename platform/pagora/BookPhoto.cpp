// Book photographs by ray tracing (see BookPhoto.h).
//
// World: the platen is z = 0, x to the right and y down as in the picture,
// lengths in platen pixels (a flat page at the picture's centre shows one
// raster pixel per picture pixel when the raster is the page's size). The
// book lies along y; its surface is a generalised cylinder z = H(x) over the
// book's own x (spine at x = 0), turned by rotationDeg about the picture's
// centre. The camera hangs at 1.5 picture heights, aimed at the book's centre
// and tilted; each pixel's ray is marched down through the lifted height band
// until it passes below the surface, then bisected. Rays that miss the page
// meet the platen, the page block's edges beside the book, or, past the
// platen's right edge, the desk.
#include "platform/pagora/BookPhoto.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "platform/book_scene/BookScene.h"

namespace pg::photo {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kStep = 0.5f;  // profile sampling, platen pixels

using V3 = cv::Vec3f;

// Desired height (fraction of the crest) at s, fraction of the page width
// from the spine: up steeply to the crest c, down smoothly to the outer edge.
float Shape(float s, float c) {
    constexpr float outer = 0.15f;
    if (s < c) {
        const float t = 1.f - s / c;
        return 1.f - t * t;
    }
    return outer + (1.f - outer) * 0.5f * (1.f + std::cos(kPi * (s - c) / std::max(1e-3f, 1.f - c)));
}

// Height profile of one half over its arc length, and its extent over the platen.
struct Half {
    std::vector<float> z, x;  // per arc sample (kStep apart): height, distance from the spine on the platen
};

Half BuildHalf(float width, float lift, float crest) {
    Half h;
    const int n = int(std::ceil(width / kStep)) + 1;
    h.z.assign(std::size_t(n), 0.f);
    h.x.assign(std::size_t(n), 0.f);
    for (int i = 1; i < n; ++i) {
        const float s = std::min(width, float(i) * kStep);
        const float ds = s - std::min(width, float(i - 1) * kStep);
        const float want = lift * Shape(s / width, crest);
        // Paper does not stretch: a climb of at most 0.95 of the arc step.
        const float prev = h.z[std::size_t(i - 1)];
        const float dz = std::clamp(want - prev, -0.95f * ds, 0.95f * ds);
        h.z[std::size_t(i)] = prev + dz;
        h.x[std::size_t(i)] = h.x[std::size_t(i - 1)] + std::sqrt(std::max(0.f, ds * ds - dz * dz));
    }
    return h;
}

// The surface over a uniform x grid: height, slope, arc from the spine.
struct Surface {
    float x0 = 0, x1 = 0, zTop = 1;
    std::vector<float> h, slope, arc;  // arc is signed: negative on the left half
    bool Inside(float x) const { return x >= x0 && x <= x1; }
    float At(const std::vector<float>& a, float x) const {
        const float f = (x - x0) / kStep;
        const int i = std::clamp(int(f), 0, int(a.size()) - 2);
        const float t = std::clamp(f - float(i), 0.f, 1.f);
        return a[std::size_t(i)] * (1.f - t) + a[std::size_t(i) + 1] * t;
    }
};

// Samples a half (direction +1 right of the spine, -1 left) into the grid.
void Rasterise(const Half& half, float dir, Surface& s) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < s.h.size(); ++i) {
        // The first sample past the outer edge keeps the edge's height, so
        // that the surface between the last two samples (where the edge
        // itself lies) is not pulled down to the platen.
        float x = (s.x0 + float(i) * kStep) * dir;
        if (x < 0.f || x > half.x.back() + kStep) continue;
        x = std::min(x, half.x.back());
        while (k + 2 < half.x.size() && half.x[k + 1] < x) k = k + 1;
        while (k > 0 && half.x[k] > x) --k;
        const float span = half.x[k + 1] - half.x[k];
        const float t = span > 1e-6f ? std::clamp((x - half.x[k]) / span, 0.f, 1.f) : 0.f;
        s.h[i] = half.z[k] * (1.f - t) + half.z[k + 1] * t;
        s.arc[i] = dir * (float(k) + t) * kStep;
        s.slope[i] = span > 1e-6f ? dir * (half.z[k + 1] - half.z[k]) / span : 0.f;
    }
}

struct Camera {
    float f = 1, cx = 0, cy = 0;
    cv::Matx33f toCam;  // world direction -> camera (z forward)
    V3 centre;
    cv::Point2f Project(const V3& p) const {
        const V3 c = toCam * (p - centre);
        return {cx + f * c[0] / c[2], cy + f * c[1] / c[2]};
    }
    V3 Ray(float u, float v) const {
        const V3 d((u - cx) / f, (v - cy) / f, 1.f);
        return toCam.t() * d;
    }
};

cv::Matx33f RotX(float a) { return {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)}; }
cv::Matx33f RotY(float a) { return {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)}; }

inline std::uint32_t Hash(int x, int y, std::uint32_t seed) {
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
inline float Hash01(int x, int y, std::uint32_t seed) { return float(Hash(x, y, seed) & 0xffffff) / 16777216.f; }

// Smooth value noise in 0..1.
float ValueNoise(float x, float y, std::uint32_t seed) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - float(ix), fy = y - float(iy);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float a = Hash01(ix, iy, seed), b = Hash01(ix + 1, iy, seed), c = Hash01(ix, iy + 1, seed),
                d = Hash01(ix + 1, iy + 1, seed);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

// Dark felt or painted wood: blotches, grain and fibres; world coordinates.
cv::Vec3f Platen(float x, float y, std::uint32_t seed) {
    const float v = 38.f + 14.f * ValueNoise(x / 190.f, y / 190.f, seed) +
                    7.f * ValueNoise(x / 27.f, y / 27.f, seed + 1) + 5.f * (Hash01(int(x), int(y), seed + 2) - 0.5f) +
                    4.f * ValueNoise(x / 3.f, y / 40.f, seed + 3);  // fibres along y
    return {v * 1.06f, v * 1.0f, v * 0.95f};
}

// A light desk beyond the platen: plain, wood grain or tiles; world coordinates.
cv::Vec3f Desk(int kind, float x, float y, float scale, std::uint32_t seed) {
    if (kind == 1) {
        const float grain = ValueNoise(x / (0.2f * scale), y / (0.012f * scale), seed + 5);
        const float v = 168.f + 30.f * grain + 10.f * ValueNoise(x / (0.05f * scale), y / (0.3f * scale), seed + 6);
        return {v * 0.74f, v * 0.88f, v};
    }
    if (kind == 2) {
        const float tile = 0.14f * scale, grout = std::max(2.f, 0.006f * scale);
        const float fx = std::fmod(std::abs(x), tile), fy = std::fmod(std::abs(y), tile);
        if (fx < grout || fy < grout) return {128.f, 132.f, 134.f};
        const float v = 200.f + 12.f * ValueNoise(x / tile, y / tile, seed + 7);
        return {v * 0.97f, v, v * 0.99f};
    }
    const float v = 190.f + 6.f * ValueNoise(x / 60.f, y / 60.f, seed + 8);
    return {v * 0.88f, v * 0.95f, v};
}

// A figure and a plot on each page of a raster of `sides` pages.
void DrawFigures(cv::Mat& raster, int sides, std::uint64_t seed) {
    cv::RNG rng(seed * 77 + 3);
    const int pw = raster.cols / sides, ph = raster.rows;
    for (int k = 0; k < sides; ++k) {
        cv::Mat page = raster.colRange(k * pw, (k + 1) * pw);
        // A photograph: a dark, smooth gradient with blotches.
        const cv::Rect photo(pw / 8, ph / 6 + int(rng.uniform(0, ph / 10)), pw * 3 / 4, ph / 5);
        cv::Mat shot(photo.size(), CV_8UC3);
        for (int y = 0; y < shot.rows; ++y)
            for (int x = 0; x < shot.cols; ++x) {
                const float v = 60.f + 90.f * float(x) / float(shot.cols) +
                                50.f * ValueNoise(float(x) / 40.f, float(y) / 40.f, std::uint32_t(seed + k));
                shot.at<cv::Vec3b>(y, x) =
                    cv::Vec3b(cv::saturate_cast<std::uint8_t>(v * 0.8f), cv::saturate_cast<std::uint8_t>(v * 0.95f),
                              cv::saturate_cast<std::uint8_t>(v));
            }
        shot.copyTo(page(photo));
        // A plot: axes, a grid and two curves.
        const cv::Rect plot(pw / 6, ph * 3 / 5, pw * 2 / 3, ph / 6);
        const int t = std::max(1, pw / 400);
        for (int g = 1; g < 5; ++g) {
            const int gx = plot.x + plot.width * g / 5, gy = plot.y + plot.height * g / 5;
            cv::line(page, {gx, plot.y}, {gx, plot.y + plot.height}, cv::Scalar(200, 200, 200), t);
            cv::line(page, {plot.x, gy}, {plot.x + plot.width, gy}, cv::Scalar(200, 200, 200), t);
        }
        cv::line(page, {plot.x, plot.y}, {plot.x, plot.y + plot.height}, cv::Scalar(20, 20, 20), 2 * t);
        cv::line(page, {plot.x, plot.y + plot.height}, {plot.x + plot.width, plot.y + plot.height},
                 cv::Scalar(20, 20, 20), 2 * t);
        std::vector<cv::Point> a, b;
        for (int i = 0; i <= 60; ++i) {
            const float f = float(i) / 60.f;
            const int x = plot.x + int(f * float(plot.width));
            a.emplace_back(x, plot.y + int(plot.height * (0.5f - 0.4f * std::sin(6.f * f))));
            b.emplace_back(x, plot.y + int(plot.height * (0.9f - 0.8f * f * f)));
        }
        cv::polylines(page, a, false, cv::Scalar(180, 60, 30), 2 * t, cv::LINE_AA);
        cv::polylines(page, b, false, cv::Scalar(40, 40, 200), 2 * t, cv::LINE_AA);
    }
}

float SagOf(const std::vector<cv::Point2f>& edge, float pageHeight) {
    if (edge.size() < 3 || pageHeight <= 0) return 0.f;
    const cv::Point2f a = edge.front(), b = edge.back();
    const cv::Point2f d = b - a;
    const float len = std::max(1e-3f, std::hypot(d.x, d.y));
    float worst = 0;
    for (const cv::Point2f& p : edge) worst = std::max(worst, float(std::abs((p - a).cross(d)) / len));
    return worst / pageHeight;
}

}  // namespace

Photo TakePhoto(const PhotoSetup& setup, const cv::Mat& given) {
    Photo out;
    const int W = std::max(64, setup.size.width), H = std::max(64, setup.size.height);
    const int sides = setup.spread ? 2 : 1;
    out.spread = setup.spread;
    cv::RNG rng(setup.seed * 0x9E3779B97F4A7C15ull + 7);

    // Page size on the platen; the raster is scaled onto it.
    float pageH = std::clamp(setup.pageFill, 0.1f, 1.f) * float(H);
    float aspect = 0.707f;
    if (!given.empty()) aspect = float(given.cols) / float(sides) / float(given.rows);
    if (pageH * aspect * float(sides) > 0.94f * float(W)) pageH = 0.94f * float(W) / (aspect * float(sides));
    const float pageW = pageH * aspect;
    if (given.empty()) {
        yp::book_scene::SceneSetup s;
        s.seed = setup.seed;
        s.putText = true;
        const cv::Size page(int(std::lround(pageW)), int(std::lround(pageH)));
        out.raster = yp::book_scene::MakeFlatPages(s, page, sides).colour;
        if (setup.figures) DrawFigures(out.raster, sides, setup.seed);
    } else {
        out.raster = given;
    }
    const cv::Mat& tex = out.raster;
    const float texPerUnit = float(tex.rows) / pageH;
    const float texSpine = setup.spread ? float(tex.cols) / 2.f : (setup.spineRight ? float(tex.cols) : 0.f);

    // Surface.
    const float liftL = std::max(0.f, setup.lift) * pageH;
    const float liftR =
        setup.liftRight >= 0 ? setup.liftRight * pageH : liftL * (1.f + float(rng.uniform(-0.25, 0.25)));
    const float crest = std::clamp(setup.crest, 0.03f, 0.9f);
    Surface surf;
    Half left, right;
    if (setup.spread) {
        left = BuildHalf(pageW, liftL, crest);
        right = BuildHalf(pageW, liftR, crest);
        surf.x0 = -left.x.back();
        surf.x1 = right.x.back();
    } else {
        right = BuildHalf(pageW, liftL, crest);
        surf.x0 = setup.spineRight ? -right.x.back() : 0.f;
        surf.x1 = setup.spineRight ? 0.f : right.x.back();
    }
    const std::size_t n = std::size_t(std::ceil((surf.x1 - surf.x0) / kStep)) + 2;
    surf.h.assign(n, -1.f);
    surf.slope.assign(n, 0.f);
    surf.arc.assign(n, 0.f);
    if (setup.spread) {
        Rasterise(left, -1.f, surf);
        Rasterise(right, 1.f, surf);
    } else {
        Rasterise(right, setup.spineRight ? -1.f : 1.f, surf);
    }
    for (float& h : surf.h) h = std::max(h, 0.f);
    surf.zTop = std::max(1.f, *std::max_element(surf.h.begin(), surf.h.end()) + 1.f);
    const float shiftX = -(surf.x0 + surf.x1) / 2.f;  // book centred on the platen origin
    const float halfH = pageH / 2.f;

    // Book frame -> world: shifted, then turned about the origin.
    const float rot = setup.rotationDeg * kPi / 180.f;
    const float cr = std::cos(rot), sr = std::sin(rot);
    auto toWorld = [&](float x, float y, float z) {
        const float bx = x + shiftX;
        return V3(cr * bx - sr * y, sr * bx + cr * y, z);
    };

    // Camera aimed at the origin from 1.5 picture heights.
    Camera cam;
    cam.f = 1.5f * float(H);
    cam.cx = float(W) / 2.f;
    cam.cy = float(H) / 2.f;
    const cv::Matx33f flip(1, 0, 0, 0, 1, 0, 0, 0, -1);  // camera looks down the world's -z
    const cv::Matx33f tilt = RotX(setup.tiltDeg * kPi / 180.f) * RotY(setup.tiltSideDeg * kPi / 180.f);
    cam.toCam = tilt * flip;
    const V3 axis = cam.toCam.t() * V3(0, 0, 1);
    cam.centre = -cam.f * axis;
    // A one-sided lamp lights the slopes facing it and falls off across the picture.
    const float lampSide = std::clamp(setup.lampSide, -0.8f, 0.8f);
    const V3 lightW = cv::normalize(V3(0.15f - 1.2f * lampSide, -0.25f, 1.f));
    const cv::Vec3f lightNear = setup.light;
    const cv::Vec3f lightFar = setup.lightFar[0] < 0 ? setup.light : setup.lightFar;
    // The platen's right edge (world x) under a page that hangs over it.
    float platenEdge = 1e30f;
    if (setup.overhang > 0) {
        const float a = cr * (surf.x1 + shiftX) + sr * halfH, b = cr * (surf.x1 + shiftX) - sr * halfH;
        platenEdge = std::max(a, b) - setup.overhang * pageW;
    }
    // The page block beside the outer sides (and, narrower, at head and tail).
    const float blockW = std::max(0.f, setup.block) * pageW;
    const bool blockLeft = setup.spread || setup.spineRight, blockRight = setup.spread || !setup.spineRight;
    const float bx0 = surf.x0 - (blockLeft ? blockW : 0.f), bx1 = surf.x1 + (blockRight ? blockW : 0.f);
    const float byH = halfH + 0.4f * blockW;
    const V3 light(cr * lightW[0] + sr * lightW[1], -sr * lightW[0] + cr * lightW[1], lightW[2]);  // book frame
    const std::uint32_t seed = std::uint32_t(setup.seed * 2654435761u);
    const float gutter = std::clamp(setup.gutter, 0.f, 0.9f);
    const float gutterWidth = 0.035f * pageW;
    const float shadowReach = 0.012f * pageH;

    const V3 o(cr * cam.centre[0] + sr * cam.centre[1] - shiftX, -sr * cam.centre[0] + cr * cam.centre[1],
               cam.centre[2]);  // the camera in the book frame
    cv::Mat img(H, W, CV_8UC3);
    cv::parallel_for_(cv::Range(0, H), [&](const cv::Range& rows) {
        for (int v = rows.start; v < rows.end; ++v) {
            auto* row = img.ptr<cv::Vec3b>(v);
            for (int u = 0; u < W; ++u) {
                const V3 dw = cam.Ray(float(u) + 0.5f, float(v) + 0.5f);
                // Into the book frame.
                const V3 d(cr * dw[0] + sr * dw[1], -sr * dw[0] + cr * dw[1], dw[2]);
                const float t0 = (surf.zTop - o[2]) / d[2], t1 = -o[2] / d[2];
                const float xa = o[0] + t0 * d[0], xb = o[0] + t1 * d[0];
                const float ya = o[1] + t0 * d[1], yb = o[1] + t1 * d[1];
                bool hit = false;
                float th = t1;
                const bool nearBook = std::max(xa, xb) >= surf.x0 && std::min(xa, xb) <= surf.x1 &&
                                      std::max(ya, yb) >= -halfH && std::min(ya, yb) <= halfH;
                if (nearBook) {
                    const int steps = std::clamp(int(std::abs(xb - xa) / 3.f) + 2, 2, 400);
                    float tp = t0;
                    for (int i = 1; i <= steps && !hit; ++i) {
                        const float t = t0 + (t1 - t0) * float(i) / float(steps);
                        const float x = o[0] + t * d[0];
                        if (!surf.Inside(x)) {
                            tp = t;
                            continue;
                        }
                        if (o[2] + t * d[2] <= surf.At(surf.h, x)) {
                            float a = tp, b = t;
                            for (int k = 0; k < 14; ++k) {
                                const float m = 0.5f * (a + b);
                                const float xm = o[0] + m * d[0];
                                const bool below = surf.Inside(xm) && o[2] + m * d[2] <= surf.At(surf.h, xm);
                                (below ? b : a) = m;
                            }
                            th = b;
                            hit = true;
                        }
                        tp = t;
                    }
                }
                const float px = o[0] + th * d[0], py = o[1] + th * d[1];
                if (hit && std::abs(py) > halfH) {
                    hit = false;  // past the page's top or bottom edge: the platen below
                    th = t1;
                }
                cv::Vec3f c;
                if (hit) {
                    const float arc = surf.At(surf.arc, px);
                    const float slope = surf.At(surf.slope, px);
                    const V3 nrm = cv::normalize(V3(-slope, 0.f, 1.f));
                    const float lambert = std::max(0.f, nrm.dot(light)) / light[2];
                    float shade = std::min(1.04f, 0.2f + 0.8f * lambert);
                    shade *= 1.f - gutter * std::exp(-std::abs(arc) / gutterWidth);
                    float tx = texSpine + arc * texPerUnit;
                    const float ty = (py + halfH) * texPerUnit;
                    tx = std::clamp(tx, 0.f, float(tex.cols - 1));
                    const float tyc = std::clamp(ty, 0.f, float(tex.rows - 1));
                    const int ix = std::min(int(tx), tex.cols - 2), iy = std::min(int(tyc), tex.rows - 2);
                    const float fx = tx - float(ix), fy = tyc - float(iy);
                    const cv::Vec3b* r0 = tex.ptr<cv::Vec3b>(iy);
                    const cv::Vec3b* r1 = tex.ptr<cv::Vec3b>(iy + 1);
                    for (int ch = 0; ch < 3; ++ch)
                        c[ch] = shade * ((1 - fx) * (1 - fy) * r0[ix][ch] + fx * (1 - fy) * r0[ix + 1][ch] +
                                         (1 - fx) * fy * r1[ix][ch] + fx * fy * r1[ix + 1][ch]);
                } else {
                    const float qx = o[0] + t1 * d[0], qy = o[1] + t1 * d[1];
                    // World position for the texture, so it stays put when the book turns.
                    const float wx = cr * (qx + shiftX) - sr * qy, wy = sr * (qx + shiftX) + cr * qy;
                    const bool onBlock = blockW > 0 && qx >= bx0 && qx <= bx1 && std::abs(qy) <= byH;
                    if (onBlock) {
                        // Stacked page edges: light, finely striped along the side.
                        const float across = qx < surf.x0 || qx > surf.x1 ? qx : qy;
                        const float v =
                            176.f + 14.f * std::sin(across * 2.1f) + 10.f * Hash01(int(across * 3.f), 0, seed);
                        c = cv::Vec3f(v * 0.93f, v * 0.97f, v);
                    } else if (wx > platenEdge) {
                        c = Desk(setup.desk, wx, wy, float(H), seed);
                    } else {
                        c = Platen(wx, wy, seed);
                    }
                    // Contact shadow: the book darkens the platen next to it and under it.
                    const float dx = std::max({bx0 - qx, qx - bx1, 0.f});
                    const float dy = std::max(std::abs(qy) - (blockW > 0 ? byH : halfH), 0.f);
                    const float dist = std::hypot(dx, dy);
                    c *= 1.f - 0.6f * std::exp(-dist / shadowReach);
                }
                // Vignetting.
                const float rx = (float(u) - cam.cx) / cam.cx, ry = (float(v) - cam.cy) / cam.cy;
                float vig = 1.f - 0.11f * (rx * rx + ry * ry);
                vig *= 1.f - std::abs(lampSide) * 0.5f * (1.f + (lampSide > 0 ? rx : -rx));
                const float f = 0.5f * (1.f + rx);  // mixed light: near colour at the left, far at the right
                for (int ch = 0; ch < 3; ++ch) c[ch] *= vig * ((1.f - f) * lightNear[ch] + f * lightFar[ch]);
                row[u] = cv::Vec3b(cv::saturate_cast<std::uint8_t>(c[0]), cv::saturate_cast<std::uint8_t>(c[1]),
                                   cv::saturate_cast<std::uint8_t>(c[2]));
            }
        }
    });

    // Thumbs holding the outer margins, half on the page, half off it.
    for (int k = 0; k < std::min(2, setup.thumbs); ++k) {
        const bool rightSide = setup.spread ? k == 0 : !setup.spineRight;
        const float ex = rightSide ? surf.x1 : surf.x0, out = rightSide ? 1.f : -1.f;
        const float ey = halfH * (k == 0 ? 0.25f : -0.35f) * float(rng.uniform(0.6, 1.2));
        const float ez = surf.At(surf.h, std::clamp(ex - out, surf.x0, surf.x1));
        const cv::Point2f centre = cam.Project(toWorld(ex + out * 0.01f * pageW, ey, ez));
        const cv::Point2f inner = cam.Project(toWorld(ex - out * 0.06f * pageW, ey, ez));
        const cv::Point2f d = inner - centre;
        const float angle = std::atan2(d.y, d.x) * 180.f / kPi;
        const cv::Size axes(int(std::hypot(d.x, d.y)), int(0.03f * pageH));
        // The hand behind the thumb, off the page.
        const cv::Point2f palm = cam.Project(toWorld(ex + out * 0.14f * pageW, ey + 0.04f * pageH, 0.f));
        const cv::Size palmAxes(int(0.12f * pageW), int(0.08f * pageH));
        const float rx = (centre.x - cam.cx) / cam.cx, f = 0.5f * (1.f + rx);
        const float lamp = 1.f - std::abs(lampSide) * 0.5f * (1.f + (lampSide > 0 ? rx : -rx));
        cv::Scalar skin, shadow;
        const float base[3] = {112.f, 146.f, 204.f};
        for (int ch = 0; ch < 3; ++ch) {
            const float l = lamp * ((1.f - f) * lightNear[ch] + f * lightFar[ch]);
            skin[ch] = base[ch] * l;
            shadow[ch] = base[ch] * l * 0.55f;
        }
        cv::ellipse(img, centre + cv::Point2f(0, 0.25f * float(axes.height)), axes, angle, 0, 360, shadow, cv::FILLED,
                    cv::LINE_AA);
        cv::ellipse(img, palm, palmAxes, angle, 0, 360, skin * 0.92, cv::FILLED, cv::LINE_AA);
        cv::ellipse(img, centre, axes, angle, 0, 360, skin, cv::FILLED, cv::LINE_AA);
    }

    // Lens and sensor.
    const float sigma = setup.blur * float(W) / 3264.f;
    if (sigma > 0.05f) cv::GaussianBlur(img, img, cv::Size(0, 0), sigma);
    if (setup.noise > 0) {
        cv::Mat noise(img.size(), CV_16SC3);
        rng.fill(noise, cv::RNG::NORMAL, 0, setup.noise);
        cv::Mat wide;
        img.convertTo(wide, CV_16SC3);
        wide += noise;
        wide.convertTo(img, CV_8UC3);
    }
    if (setup.jpegQuality > 0) {
        cv::imencode(".jpg", img, out.jpeg, {cv::IMWRITE_JPEG_QUALITY, std::clamp(setup.jpegQuality, 1, 100)});
        out.image = cv::imdecode(out.jpeg, cv::IMREAD_COLOR);
    } else {
        out.image = img;
    }

    // Truth.
    auto project = [&](float x, float y) {
        const float xc = std::clamp(x, surf.x0, surf.x1);
        return cam.Project(toWorld(xc, y, surf.At(surf.h, xc)));
    };
    auto page = [&](float xa, float xb, const cv::Size& flat) {
        PhotoPage p;
        p.corners = {project(xa, -halfH), project(xb, -halfH), project(xb, halfH), project(xa, halfH)};
        const int steps = std::max(16, int((xb - xa) / 8.f));
        for (int i = 0; i <= steps; ++i) {
            const float x = xa + (xb - xa) * float(i) / float(steps);
            p.topEdge.push_back(project(x, -halfH));
            p.bottomEdge.push_back(project(x, halfH));
        }
        p.flatSize = flat;
        const cv::Point2f side = p.corners[3] - p.corners[0];
        p.sag = SagOf(p.topEdge, std::hypot(side.x, side.y));
        return p;
    };
    const cv::Size flat(tex.cols / sides, tex.rows);
    if (setup.spread) {
        out.pages.push_back(page(surf.x0, 0.f, flat));
        out.pages.push_back(page(0.f, surf.x1, flat));
        out.spine = {project(0.f, -halfH), project(0.f, halfH)};
    } else {
        out.pages.push_back(page(surf.x0, surf.x1, flat));
        const float xs = setup.spineRight ? surf.x1 : surf.x0;
        out.spine = {project(xs, -halfH), project(xs, halfH)};
    }
    return out;
}

float CornerDistance(const std::array<cv::Point2f, 4>& found, const std::array<cv::Point2f, 4>& truth) {
    float worst = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f d = found[std::size_t(i)] - truth[std::size_t(i)];
        worst = std::max(worst, std::hypot(d.x, d.y));
    }
    return worst;
}

float Diagonal(const PhotoPage& page) {
    const cv::Point2f d = page.corners[2] - page.corners[0];
    return std::hypot(d.x, d.y);
}

std::vector<std::array<cv::Point2f, 4>> RecordCorners(const EdgeAdjustRecord& r, bool spread) {
    auto first = [](const EdgeCurve& c) { return cv::Point2f(c.ctrlPoints[0].x, c.ctrlPoints[0].y); };
    auto last = [](const EdgeCurve& c) {
        const int n = std::max(1, c.ctrlCount);
        return cv::Point2f(c.ctrlPoints[n - 1].x, c.ctrlPoints[n - 1].y);
    };
    if (!spread) return {{first(r.LT), last(r.RT), last(r.RB), first(r.LB)}};
    return {{first(r.LT), last(r.LT), last(r.LB), first(r.LB)}, {first(r.RT), last(r.RT), last(r.RB), first(r.RB)}};
}

}  // namespace pg::photo
