// Spread or single page, and where the spine lies.
//
// First the fold: an open book's top edge dips toward the gutter and its
// bottom edge rises, a V in both curves at nearly the same x; a single curved
// page bends smoothly the other way. The V's depth is tested against the
// edge's own noise and against the page height. Second the gutter: a narrow
// shadow valley of the paper brightness, measured along the page's own
// columns, with white space (no print) on it; a shadow alone or white space
// alone (two text columns) is not enough. A shallow fold takes the gutter's
// line when the two agree. Neither found: one page, never split.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "platform/pagora/UnfoldInternal.h"

namespace pg::unfold {
namespace {

// y of a left-to-right curve at each integer x in [x0, x0 + n), small pixels.
std::vector<float> Sample(const Polyline& c, float scale, int x0, int n) {
    std::vector<float> out(static_cast<std::size_t>(std::max(0, n)), 0.f);
    std::size_t k = 0;
    for (int i = 0; i < n; ++i) {
        float x = static_cast<float>(x0 + i) * scale;
        while (k + 2 < c.size() && c[k + 1].x < x) ++k;
        float span = c[k + 1].x - c[k].x;
        float t = span > 1e-6f ? std::clamp((x - c[k].x) / span, 0.f, 1.f) : 0.f;
        out[static_cast<std::size_t>(i)] = (c[k].y + (c[k + 1].y - c[k].y) * t) / scale;
    }
    return out;
}

float PointOn(const Polyline& c, float x) {
    std::size_t k = 0;
    while (k + 2 < c.size() && c[k + 1].x < x) ++k;
    float span = c[k + 1].x - c[k].x;
    float t = span > 1e-6f ? std::clamp((x - c[k].x) / span, 0.f, 1.f) : 0.f;
    return c[k].y + (c[k + 1].y - c[k].y) * t;
}

// The two kinds of evidence for a spine: the fold (returns its score, 0 for
// none, and its line) and the gutter (its line and score).
float Evidence(const cv::Mat& grey, float scale, const BookOutline& o, Segment& fold, Segment& gutter,
               float& gutterScore) {
    float foldScore = 0;
    // A page's column leans as its sides do (a book turned on the platen):
    // the bottom edge is read shift columns further right than the top, so
    // the two V of a fold line up.
    auto lean = [](const Segment& sg) {
        const float dy = sg[1].y - sg[0].y;
        return std::abs(dy) > 1e-3f ? (sg[1].x - sg[0].x) / dy : 0.f;
    };
    const float slant = 0.5f * (lean(o.left) + lean(o.right));
    const float sideHeight = 0.5f * (o.left[1].y - o.left[0].y + o.right[1].y - o.right[0].y);
    const int shift = static_cast<int>(std::lround(slant * sideHeight / scale));
    const float shiftX = static_cast<float>(shift) * scale;
    const int x0 = static_cast<int>(std::ceil(std::max(o.top.front().x, o.bottom.front().x - shiftX) / scale));
    const int x1 = static_cast<int>(std::floor(std::min(o.top.back().x, o.bottom.back().x - shiftX) / scale));
    const int n = x1 - x0;
    if (n < 40) return 0.f;
    std::vector<float> yt = Sample(o.top, scale, x0, n), yb = Sample(o.bottom, scale, x0 + shift, n);
    std::vector<float> h(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        h[static_cast<std::size_t>(i)] = yb[static_cast<std::size_t>(i)] - yt[static_cast<std::size_t>(i)];
    const float height = Median(h);
    if (height < 20) return 0.f;

    // Noise of the traced edges: median absolute second difference.
    std::vector<float> dd;
    for (int i = 2; i < n; ++i) {
        auto at = [&](const std::vector<float>& v, int k) { return v[static_cast<std::size_t>(k)]; };
        dd.push_back(std::abs(at(yt, i) - 2 * at(yt, i - 1) + at(yt, i - 2)));
        dd.push_back(std::abs(at(yb, i) - 2 * at(yb, i - 1) + at(yb, i - 2)));
    }
    const float noise = std::max(0.25f, 1.4826f * Median(dd));

    // 1. The fold: V depth of top (down) and bottom (up) against chords of +-d.
    // Both flanks of a V fall away from its tip, measured from the edge's
    // line end to end (a turned book); a lifted page's edge that only bends
    // further as it rises has a knee there, not a tip.
    const int d = std::max(4, n / 8);
    const int lo = std::max(d, n * 3 / 10), hi = std::min(n - 1 - d, n * 7 / 10);
    const float slopeT = (yt.back() - yt.front()) / static_cast<float>(n - 1);
    const float slopeB = (yb.back() - yb.front()) / static_cast<float>(n - 1);
    const float fd = static_cast<float>(d);
    float bestFold = 0;
    int foldT = -1;
    for (int i = lo; i <= hi; ++i) {
        std::size_t c = static_cast<std::size_t>(i), a = c - static_cast<std::size_t>(d),
                    b = c + static_cast<std::size_t>(d);
        float vt = yt[c] - 0.5f * (yt[a] + yt[b]);
        float vb = 0.5f * (yb[a] + yb[b]) - yb[c];
        if (vt <= 0 || vb <= 0) continue;
        const bool tipT = yt[c] - yt[a] > slopeT * fd && yt[c] - yt[b] > -slopeT * fd;
        const bool tipB = yb[a] - yb[c] > -slopeB * fd && yb[b] - yb[c] > slopeB * fd;
        if (!tipT || !tipB) continue;
        if (vt + vb > bestFold) {
            bestFold = vt + vb;
            foldT = i;
        }
    }
    const float foldNeed = std::max(0.006f * height, 8.f * noise);
    if (foldT >= 0 && bestFold > foldNeed) {
        // The tip of each V: its deepest point below the chord over it (a
        // steep shaded side of the V makes a sharp corner that is no tip).
        const int w = std::max(3, n / 12);
        auto deepest = [&](const std::vector<float>& y, float sign, int centre, int reach) {
            const int a = std::max(0, centre - reach), b = std::min(n - 1, centre + reach);
            const float ya = y[static_cast<std::size_t>(a)], yb = y[static_cast<std::size_t>(b)];
            int at = centre;
            float most = -1e30f;
            for (int i = a; i <= b; ++i) {
                const float chord = ya + (yb - ya) * static_cast<float>(i - a) / static_cast<float>(std::max(1, b - a));
                const float depth = sign * (y[static_cast<std::size_t>(i)] - chord);
                if (depth > most) {
                    most = depth;
                    at = i;
                }
            }
            return at;
        };
        // Twice: the second chord is centred on the first tip.
        auto tip = [&](const std::vector<float>& y, float sign) {
            return deepest(y, sign, deepest(y, sign, foldT, 2 * w), w);
        };
        const int ti = tip(yt, 1.f), bi = tip(yb, -1.f);
        float xt = static_cast<float>(x0 + ti) * scale, xb = static_cast<float>(x0 + shift + bi) * scale;
        fold = {cv::Point2f(xt, PointOn(o.top, xt)), cv::Point2f(xb, PointOn(o.bottom, xb))};
        foldScore = bestFold / foldNeed;
    }

    // 2. The gutter: along the page's own columns (the model's segments from
    // the top to the bottom edge, so a slanted book is no harder), the paper
    // level (a high percentile, so print does not count) and the share of
    // print over the middle rows.
    Polyline ts = o.top, bs = o.bottom;
    for (Polyline* c : {&ts, &bs})
        for (cv::Point2f& p : *c) p *= 1.f / scale;
    PagePlan plan;
    if (PlanUnfold(grey.size(), ts, bs, plan) != PG_OK) return foldScore;
    const int cols = plan.size.width, rows = plan.size.height;
    if (cols < 40 || rows < 20) return foldScore;
    std::vector<float> paper(static_cast<std::size_t>(cols)), print(static_cast<std::size_t>(cols));
    std::vector<std::uint8_t> col;
    for (int j = 0; j < cols; ++j) {
        col.clear();
        const cv::Point2f t = plan.colTop[static_cast<std::size_t>(j)], d = plan.colStep[static_cast<std::size_t>(j)];
        for (int v = rows * 15 / 100; v < rows * 85 / 100; ++v) {
            const cv::Point2f p = t + d * (static_cast<float>(v) + 0.5f);
            const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
            if (x >= 0 && y >= 0 && x < grey.cols && y < grey.rows) col.push_back(grey.at<std::uint8_t>(y, x));
        }
        if (col.size() < 8) continue;
        std::vector<std::uint8_t> sorted = col;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() * 85 / 100, sorted.end());
        const float level = sorted[sorted.size() * 85 / 100];
        int dark = 0;
        for (std::uint8_t v : col) dark += v < level * 0.6f;
        paper[static_cast<std::size_t>(j)] = level;
        print[static_cast<std::size_t>(j)] = static_cast<float>(dark) / static_cast<float>(col.size());
    }
    const float pageLevel = Median(paper);
    if (pageLevel < 40) return foldScore;
    const int glo = cols * 3 / 10, ghi = cols * 7 / 10;
    int valley = glo;
    for (int j = glo; j <= ghi; ++j)
        if (paper[static_cast<std::size_t>(j)] < paper[static_cast<std::size_t>(valley)]) valley = j;
    const float depth = 1.f - paper[static_cast<std::size_t>(valley)] / pageLevel;
    // Narrow: back to the paper level within a tenth of the width on both sides.
    auto recovers = [&](int dir) {
        for (int k = 1; k <= cols / 10; ++k) {
            int j = valley + dir * k;
            if (j < 0 || j >= cols) return false;
            if (paper[static_cast<std::size_t>(j)] > 0.92f * pageLevel) return true;
        }
        return false;
    };
    // White space: hardly any print on the gutter itself.
    float maxPrint = 0;
    for (int j = std::max(0, valley - cols / 60); j <= std::min(cols - 1, valley + cols / 60); ++j)
        maxPrint = std::max(maxPrint, print[static_cast<std::size_t>(j)]);
    const float depthNeed = 0.15f;
    if (depth > depthNeed && recovers(-1) && recovers(1) && maxPrint < 0.03f) {
        const cv::Point2f t = plan.colTop[static_cast<std::size_t>(valley)];
        const cv::Point2f b = t + plan.colStep[static_cast<std::size_t>(valley)] * static_cast<float>(rows);
        gutter = {t * scale, b * scale};
        gutterScore = depth / depthNeed;
    }
    return foldScore;
}

// Least-squares line y = m x + c through the curve's points with x in [xa, xb].
bool FitLine(const Polyline& c, float xa, float xb, float& m, float& k) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const cv::Point2f& p : c)
        if (p.x >= xa && p.x <= xb) {
            ++n;
            sx += p.x;
            sy += p.y;
            sxx += double(p.x) * p.x;
            sxy += double(p.x) * p.y;
        }
    const double den = n * sxx - sx * sx;
    if (n < 4 || std::abs(den) < 1e-9) return false;
    m = static_cast<float>((n * sxy - sx * sy) / den);
    k = static_cast<float>((sy - m * sx) / n);
    return true;
}

// The tip of a fold's V (sign 1: the top edge, dipping down) may be cut off
// where the paper at the fold is hardly brighter than what lies beyond it (a
// thick book's page block at head and tail): the V's two flanks, each
// straight near the tip, meet at the true tip. The curve takes the flanks
// there and tip moves to where they meet. A narrow notch far below where
// the flanks meet, with straight flanks right up to it, is the dark gutter
// between the pages let into the edge, not paper: cut off the same way.
void SharpenTip(Polyline& curve, cv::Point2f& tip, float sign, float width, float height) {
    const float u = std::max(3.f * (curve.size() > 1 ? (curve.back().x - curve.front().x) / float(curve.size()) : 1.f),
                             0.012f * width);
    // Each flank on a stretch beside the tip. A rounded tip flattens that
    // stretch: where one farther out is clearly steeper on a side while the
    // other flank does not flatten farther out (a short flank ending on the
    // page), the flanks are taken on the steeper stretches and fitted again
    // about their meeting point until it stays within reach. bend: how much
    // steeper the far stretch is than the near one.
    auto flank = [&](float c, float dir, bool farther, float& m, float& k, float& bend) {
        float m2, k2;
        const bool nearOk =
            FitLine(curve, std::min(c + dir * u, c + dir * 4 * u), std::max(c + dir * u, c + dir * 4 * u), m, k);
        const bool farOk = FitLine(curve, std::min(c + dir * 2 * u, c + dir * 5 * u),
                                   std::max(c + dir * 2 * u, c + dir * 5 * u), m2, k2);
        const float steepNear = -dir * sign * m, steepFar = -dir * sign * m2;
        bend = !farOk ? 1.f : !nearOk || steepNear <= 1e-3f ? 10.f : steepFar / steepNear;
        if (farther && bend > 1.25f) {
            m = m2;
            k = k2;
        }
        return nearOk || (farther && farOk);
    };
    float ml = 0, kl = 0, mr = 0, kr = 0, bl = 1, br = 1;
    const bool nearL = flank(tip.x, -1.f, false, ml, kl, bl), nearR = flank(tip.x, 1.f, false, mr, kr, br);
    const bool rounded = std::max(bl, br) > 1.25f && std::min(bl, br) >= 0.8f;
    float x = tip.x, c = tip.x;
    for (int pass = 0; pass < (rounded ? 3 : 1); ++pass) {
        c = x;
        if (rounded) {
            if (!flank(c, -1.f, true, ml, kl, bl) || !flank(c, 1.f, true, mr, kr, br)) return;
        } else if (!nearL || !nearR) {
            return;
        }
        if (sign * ml <= 0.05f || sign * mr >= -0.05f) return;  // not a V here
        x = (kr - kl) / (ml - mr);
        if (std::abs(x - c) <= u) break;
    }
    if (std::abs(x - c) > u || std::abs(x - tip.x) > 2 * u) return;
    const float y = ml * x + kl;
    const float gain = sign * (y - PointOn(curve, x));
    const bool cut = gain > 0.5f && gain <= 0.012f * height;
    auto onFlank = [&](float xs, float m, float k) {
        return std::abs(PointOn(curve, xs) - (m * xs + k)) < 0.005f * height;
    };
    const float flankAtTip = tip.x < x ? ml * tip.x + kl : mr * tip.x + kr;
    const bool notch = sign * (PointOn(curve, tip.x) - flankAtTip) > 0.03f * height && onFlank(c - u, ml, kl) &&
                       onFlank(c + u, mr, kr);
    if (!cut && !notch) return;
    const float from = std::min(tip.x, c) - u, to = std::max(tip.x, c) + u;
    Polyline out;
    bool placed = false;
    for (cv::Point2f p : curve) {
        if (p.x > from && p.x < to) {
            if (!placed && p.x >= x) {
                out.emplace_back(x, y);
                placed = true;
            }
            p.y = p.x < x ? ml * p.x + kl : mr * p.x + kr;
        } else if (!placed && p.x >= to) {
            out.emplace_back(x, y);
            placed = true;
        }
        out.push_back(p);
    }
    curve.swap(out);
    tip = {x, y};
}

}  // namespace

void FindSpine(const cv::Mat& grey, float scale, BookOutline& o) {
    o.spread = false;
    o.spineScore = 0;
    // Default middle line: halfway across the page.
    const float mid = 0.25f * (o.top.front().x + o.bottom.front().x + o.top.back().x + o.bottom.back().x);
    o.spine = {cv::Point2f(mid, PointOn(o.top, mid)), cv::Point2f(mid, PointOn(o.bottom, mid))};
    Segment fold{}, gutter{};
    float gutterScore = 0;
    const float foldScore = Evidence(grey, scale, o, fold, gutter, gutterScore);
    if (foldScore <= 0 && gutterScore <= 0) return;
    o.spread = true;
    o.spineScore = std::max(foldScore, gutterScore);
    o.spine = foldScore > 0 ? fold : gutter;
    // A shallow fold's tips are hard to place; a clear gutter next to it is the better line.
    const float width = o.top.back().x - o.top.front().x;
    auto middle = [](const Segment& sg) { return 0.5f * (sg[0].x + sg[1].x); };
    if (foldScore > 0 && foldScore < 3.f && gutterScore > 0 &&
        std::abs(middle(gutter) - middle(fold)) < 0.03f * width) {
        o.spine = gutter;
        return;
    }
    if (foldScore <= 0) return;
    const float height = 0.5f * (o.left[1].y - o.left[0].y + o.right[1].y - o.right[0].y);
    SharpenTip(o.top, o.spine[0], 1.f, width, height);
    SharpenTip(o.bottom, o.spine[1], -1.f, width, height);
}

void SplitAtSpine(const Polyline& curve, const Segment& spine, Polyline& left, Polyline& right) {
    left.clear();
    right.clear();
    if (curve.empty()) return;
    cv::Point2f d = spine[1] - spine[0];
    auto side = [&](cv::Point2f p) { return (p.x - spine[0].x) * d.y - (p.y - spine[0].y) * d.x; };
    const float sign = d.y >= 0 ? 1.f : -1.f;  // positive: right of the spine
    std::size_t i = 0;
    while (i < curve.size() && side(curve[i]) * sign < 0) left.push_back(curve[i++]);
    if (i > 0 && i < curve.size()) {
        float a = side(curve[i - 1]), b = side(curve[i]);
        float t = std::abs(a - b) > 1e-9f ? a / (a - b) : 0.f;
        cv::Point2f p = curve[i - 1] + (curve[i] - curve[i - 1]) * t;
        left.push_back(p);
        right.push_back(p);
    }
    right.insert(right.end(), curve.begin() + static_cast<std::ptrdiff_t>(i), curve.end());
}

const char* NotTwoPages(const BookOutline& o) {
    Polyline lt, rt, lb, rb;
    SplitAtSpine(o.top, o.spine, lt, rt);
    SplitAtSpine(o.bottom, o.spine, lb, rb);
    if (lt.size() < 2 || rt.size() < 2 || lb.size() < 2 || rb.size() < 2) return "a page of the two is missing";
    auto ratio = [](float a, float b) { return std::min(a, b) / std::max({a, b, 1e-3f}); };
    // Two pages of one book are about as wide: a spine far off the middle
    // would give a sliver and a page and a half.
    if (ratio(Length(lt), Length(rt)) < 0.6f) return "the spine lies off the middle";
    // A page lost in shade leaves its half's edges short from end to end,
    // however they bend.
    auto chord = [](const Polyline& c) { return static_cast<float>(cv::norm(c.back() - c.front())); };
    if (ratio(chord(lt), chord(rt)) < 0.65f || ratio(chord(lb), chord(rb)) < 0.65f)
        return "one half much narrower than the other";
    // The fold runs with the pages' columns: it leans as the sides do (in
    // perspective, between the two).
    auto lean = [](const Segment& sg) {
        const float dy = sg[1].y - sg[0].y;
        return std::abs(dy) > 1e-3f ? (sg[1].x - sg[0].x) / dy : 0.f;
    };
    const float ll = lean(o.left), lr = lean(o.right), ls = lean(o.spine);
    if (ls < std::min(ll, lr) - 0.025f || ls > std::max(ll, lr) + 0.025f) return "the fold does not run with the sides";
    return nullptr;
}

}  // namespace pg::unfold
