// The steep slope from a single page's spine up to its crest, facing away
// from the light, may be as dark as the platen: the outline then ends at the
// crest. The slope still ends on the platen at the spine, where the page
// darkens the platen right beside it: seen outward from the crest, the
// shaded paper steps down onto that darker strip. Where that step runs along
// the crest in one straight line over most of its rows, the line is the
// page's side and the step's ends along it are the corners; the top and
// bottom edges, too faint to trace over the slope, are carried straight from
// those corners to where they were traced.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/pagora/UnfoldInternal.h"

namespace pg::unfold {
namespace {

// Luma along row y (2 * half + 1 rows averaged) from x0 going dir, n
// pixels; false where the row leaves the picture.
bool RowProfile(const cv::Mat& bgr, int y, float x0, int dir, int n, std::vector<float>& p, int half = 1) {
    const int xs = static_cast<int>(std::lround(x0));
    const int xe = xs + dir * (n - 1);
    if (y < half || y + half >= bgr.rows || std::min(xs, xe) < 0 || std::max(xs, xe) >= bgr.cols) return false;
    p.assign(static_cast<std::size_t>(n), 0.f);
    const float w = 1.f / static_cast<float>(2 * half + 1);
    for (int r = y - half; r <= y + half; ++r) {
        const cv::Vec3b* row = bgr.ptr<cv::Vec3b>(r);
        for (int k = 0; k < n; ++k) p[static_cast<std::size_t>(k)] += w * Luma(row[xs + dir * k]);
    }
    return true;
}

// The step down from paper onto the darker strip between profile samples k
// and k + 1: the mean of mIn samples before against mOut after.
float StepAt(const std::vector<float>& p, int k, int mIn, int mOut) {
    float in = 0, out = 0;
    for (int j = 0; j < mIn; ++j) in += p[static_cast<std::size_t>(k - j)];
    for (int j = 0; j < mOut; ++j) out += p[static_cast<std::size_t>(k + 1 + j)];
    return in / static_cast<float>(mIn) - out / static_cast<float>(mOut);
}
float StepAt(const std::vector<float>& p, int k, int m) { return StepAt(p, k, m, m); }

// A step counts when it is clearly more than the platen's grain.
bool Sure(float step, float paper) { return step >= std::max(8.f, 0.3f * paper); }

// The sure step of row y right at x (dir outward), or 0: paper on the pixels
// just inside (half the step's width) against the strip outside. On its own
// row and narrow inside, so that the step ends where the side does, not
// where the slope's edge rising from the corner does. With anyStep the
// strongest step there, sure or not.
float StepAtSide(const cv::Mat& bgr, int y, float x, int dir, int m, bool anyStep = false) {
    std::vector<float> p;
    const int mIn = std::max(1, m / 2), n = 2 * m + 4;
    if (!RowProfile(bgr, y, x - static_cast<float>(dir * (m + 2)), dir, n, p, 0)) return 0.f;
    float best = 0;
    for (int k = m + 1; k <= m + 2; ++k) {
        float in = 0;
        for (int j = 0; j < mIn; ++j) in += p[static_cast<std::size_t>(k - j)];
        const float step = StepAt(p, k, mIn, m);
        if (anyStep || Sure(step, in / static_cast<float>(mIn))) best = std::max(best, step);
    }
    return best;
}

// The corner on the side line x = a * y + b (dir outward, m the step's width)
// where the walk along the side's step ended at row `at`, the edge leaving
// it toward `to` (where the edge was traced). The walk sees the step on
// pixels just inside the line, which an edge leaving the corner at a slant
// keeps paper past the corner: for its slope (rows per column) times their
// distance from the line. A steep edge is found along the rows about the
// walk's end: its step lies on the side, then moves inward row by row, from
// the corner on. A flatter one is found down the columns inward of the
// side and followed to the line. Either is fitted over the rows the walk
// may have passed and leans about the carried edge's, each sample's miss
// counting up to a pixel (a step the search took elsewhere, the grain of
// the compression). `at` itself where the edge is too short to tell.
float CornerOnSide(const cv::Mat& bgr, float a, float b, int dir, int m, float at, cv::Point2f to, bool top) {
    const cv::Point2f from(a * at + b, at);
    const float run = to.x - from.x, rise = to.y - from.y;
    if (std::abs(run) < static_cast<float>(4 * m) || std::abs(rise) < 1.f) return at;
    const float slope = std::abs(rise / run), lean = 1.f / slope;
    const float out = top ? -1.f : 1.f;  // rows away from the page's middle
    // The walk's inner pixels reach half the step's width and a pixel and a
    // half inside the line: it overshoots by that times the slope at most.
    const float most = static_cast<float>(std::max(1, m / 2) + 2) * slope + 1.f;
    const float in = -static_cast<float>(dir);
    // The corner row and lean (about `unit`) whose n samples miss the edge
    // least (miss(i, row, lean)). A fit missing by over 0.6 pixels on the
    // mean, or at either end of the rows searched (samples mostly off the
    // edge, the range stopping it), places no corner.
    auto fit = [&](float unit, std::size_t n, auto miss) {
        float best = at, bestCost = std::numeric_limits<float>::max();
        for (float back = -1.f; back <= most; back += 0.1f) {
            const float yc = at - out * back;
            for (float r = 0.5f * unit; r <= 2.f * unit; r += 0.05f * unit) {
                float cost = 0;
                for (std::size_t i = 0; i < n; ++i) cost += std::min(1.f, std::abs(miss(i, yc, r)));
                if (cost < bestCost) {
                    bestCost = cost;
                    best = yc;
                }
            }
        }
        const float back = (at - best) * out;
        const bool clear = bestCost <= 0.6f * static_cast<float>(n);
        return clear && back > -0.95f && back < most - 0.05f ? best : at;
    };
    if (slope < 1.f) {
        std::vector<cv::Point2f> pts;  // the edge's row in each column inward
        const float reach = 2.f + 1.5f * slope + most;
        for (int i = 1; i <= 4 * m + 2; ++i) {
            const float x = std::floor(from.x) + in * static_cast<float>(i) + 0.5f;
            if (x < 1.f || x > static_cast<float>(bgr.cols - 2)) return at;
            pts.emplace_back(x, RefineEdge(bgr, x, from.y + (x - from.x) * rise / run, reach, top));
        }
        return fit(slope, pts.size(), [&](std::size_t i, float yc, float r) {
            return pts[i].y - yc - out * r * (pts[i].x - (a * yc + b)) * in;
        });
    }
    // The step's distance inward of the line on the rows about the walk's
    // end, past it while the edge stays within twice the step's width of
    // the side (further up the slope its step fades and lags).
    std::vector<float> ys, gs, side;
    const int before = 4 * m, past = static_cast<int>(std::ceil(2.f * static_cast<float>(m) * slope)) + 2;
    const int y0 = static_cast<int>(std::floor(at));
    for (int k = -before; k <= past; ++k) {
        const int y = y0 + static_cast<int>(out) * k;
        if (y < 1 || y > bgr.rows - 2) continue;
        const float yc = static_cast<float>(y) + 0.5f, xl = a * yc + b;
        const float g = std::max(0.f, (yc - at) * out * lean);
        const float x = RefineEdge(bgr, static_cast<float>(y), xl + in * g, 2.f + 1.5f * lean, dir < 0, true);
        ys.push_back(yc);
        gs.push_back((x - xl) * in);
        if ((at - yc) * out > 2.f) side.push_back(gs.back());
    }
    if (ys.size() < 8 || side.size() < 4) return at;
    const float g0 = Median(side);  // the side's own step
    return fit(lean, ys.size(),
               [&](std::size_t i, float yc, float r) { return gs[i] - g0 - r * std::max(0.f, (ys[i] - yc) * out); });
}

}  // namespace

const char* CrossShadedSlope(const cv::Mat& bgr, float scale, bool leftSide, BookOutline& o) {
    const Segment crest = leftSide ? o.left : o.right, other = leftSide ? o.right : o.left;
    const int dir = leftSide ? -1 : 1;  // outward
    const float y0 = crest[0].y, y1 = crest[1].y, len = y1 - y0;
    if (len < 32.f) return "its side is too short";
    auto crestX = [&](float y) { return crest[0].x + (crest[1].x - crest[0].x) * (y - y0) / len; };
    const float width = std::abs(0.5f * (other[0].x + other[1].x) - 0.5f * (crest[0].x + crest[1].x));
    const int reach = std::max(8, static_cast<int>(0.35f * width));
    const int m = std::max(2, static_cast<int>(std::lround(scale)));
    const int stepRows = std::max(1, static_cast<int>(scale));

    // The outermost sure step on each of the middle rows.
    std::vector<cv::Point2f> feet;
    int rows = 0;
    std::vector<float> p;
    for (float y = y0 + 0.2f * len; y <= y1 - 0.2f * len; y += static_cast<float>(stepRows)) {
        const int yi = static_cast<int>(y);
        const float xc = crestX(y);
        ++rows;
        if (!RowProfile(bgr, yi, xc, dir, reach + m + 1, p)) continue;
        for (int k = reach - 1; k >= 2 * m; --k) {
            float in = 0;
            for (int j = 0; j < m; ++j) in += p[static_cast<std::size_t>(k - j)];
            if (!Sure(StepAt(p, k, m), in / static_cast<float>(m))) continue;
            // The strongest step of this one, and the slope between it and
            // the crest no darker than the strip outside it: shaded paper.
            int best = k;
            for (int j = std::max(m, k - m); j <= k; ++j)
                if (StepAt(p, j, m) > StepAt(p, best, m)) best = j;
            float slope = 0, out = 0;
            for (int j = 0; j <= best; ++j) slope += p[static_cast<std::size_t>(j)];
            slope /= static_cast<float>(best + 1);
            for (int j = 1; j <= m; ++j) out += p[static_cast<std::size_t>(best + j)];
            out /= static_cast<float>(m);
            if (slope - out >= 0.5f * StepAt(p, best, m))
                feet.emplace_back(xc + static_cast<float>(dir) * (static_cast<float>(best) + 0.5f), y);
            break;
        }
    }
    if (rows < 16 || feet.size() * 4 < static_cast<std::size_t>(rows) * 3)
        return "no step onto the platen beyond it on most rows";
    // One straight line: fitted, then refitted on the feet near it.
    float a, b;
    if (!FitLine(feet, a, b)) return "no line through the steps beyond it";
    for (int iter = 0; iter < 2; ++iter) {
        std::vector<float> res;
        for (const auto& f : feet) res.push_back(std::abs(f.x - (a * f.y + b)));
        const float spread = Median(res), cut = std::max(1.5f, 3.f * spread);
        std::vector<cv::Point2f> near;
        for (std::size_t i = 0; i < feet.size(); ++i)
            if (res[i] <= cut) near.push_back(feet[i]);
        if (near.size() * 4 < static_cast<std::size_t>(rows) * 3 || !FitLine(near, a, b))
            return "the steps beyond it are not one line";
        if (iter == 1 && spread > 0.5f + 0.5f * scale) return "the steps beyond it are not one line";
    }
    // A page's two sides lean alike (the camera's tilt parts them a little);
    // the side found at the crest may run off along the lit paper.
    const float otherLean = (other[1].x - other[0].x) / std::max(1.f, other[1].y - other[0].y);
    if (std::abs(a - otherLean) > 0.06f) return "the steps beyond it do not run with the other side";

    // The corners: where the step along the line ends, walking out from the
    // middle over short gaps (a speck of the platen, noise); a step well
    // under the side's own is where the paper already leaves the line.
    std::vector<float> steps;
    for (const auto& f : feet) steps.push_back(StepAtSide(bgr, static_cast<int>(f.y), a * f.y + b, dir, m));
    const float sideStep = 0.6f * Median(steps);
    if (sideStep <= 0.f) return "no step along the line beyond it";
    const int gapLimit = std::max(3, 3 * static_cast<int>(scale));
    // Past a corner the step stays away: a run that starts again soon after
    // its end stopped at a gap, short of the corner.
    const int confirm = std::max(8, static_cast<int>(0.04f * len));
    auto stepAt = [&](int y, bool anyStep = false) {
        return StepAtSide(bgr, y, a * static_cast<float>(y) + b, dir, m, anyStep);
    };
    // The last row from `from` going step whose step is at least `least`
    // (over short gaps); false where it is not clear of the rows after it.
    // With bridge, a longer gap after which the step comes again is walked
    // over where the paper still steps down onto the strip on each of its
    // rows, if by less than a sure step (shaded paper at the slope's foot
    // darkening for a few rows): the side goes on there.
    auto end = [&](int from, int step, float least, int& last, bool bridge) {
        auto has = [&](int y) { return stepAt(y) >= least; };
        for (int y = from;;) {
            int gap = 0;
            last = y;
            for (; y > 1 && y < bgr.rows - 2 && gap <= gapLimit; y += step) {
                if (has(y)) {
                    last = y;
                    gap = 0;
                } else {
                    ++gap;
                }
            }
            int again = 0, back = 0;
            for (int i = 1; i <= confirm; ++i) {
                const int yi = last + step * i;
                if (yi > 1 && yi < bgr.rows - 2 && has(yi)) {
                    ++again;
                    if (back == 0) back = yi;
                }
            }
            if (again * 8 <= confirm) return true;
            if (!bridge) return false;
            for (int yi = last + step; yi != back; yi += step)
                if (stepAt(yi, true) < 0.5f * sideStep) return false;
            y = back;
        }
    };
    // Near a corner in deep shade the paper beside the side darkens and its
    // step weakens under the side's own before the side ends: the sure step
    // (any step clear of the platen's grain) may run on clearly past, over
    // most rows beyond. Its end is then the corner where that is clear,
    // else the corner is not known.
    auto corner = [&](int step, float& at) -> const char* {
        int strong = 0, weak = 0;
        if (!end(static_cast<int>(0.5f * (y0 + y1)), step, sideStep, strong, true))
            return "the steps beyond it have no clear ends";
        const bool clear = end(strong, step, std::numeric_limits<float>::min(), weak, false);  // any sure step
        int sure = 0;
        for (int y = strong + step; y != weak + step; y += step) sure += stepAt(y) > 0.f;
        const int beyond = std::abs(weak - strong);
        if (beyond > gapLimit && 2 * sure > beyond) {
            if (!clear) return "the steps beyond it fade out past their ends";
            strong = weak;
        }
        at = static_cast<float>(strong) + (step < 0 ? -0.5f : 0.5f);
        return nullptr;
    };
    float yt = 0, yb = 0;
    if (const char* why = corner(-1, yt)) return why;
    if (const char* why = corner(1, yb)) return why;
    if (!o.top.empty()) yt = CornerOnSide(bgr, a, b, dir, m, yt, leftSide ? o.top.front() : o.top.back(), true);
    if (!o.bottom.empty())
        yb = CornerOnSide(bgr, a, b, dir, m, yb, leftSide ? o.bottom.front() : o.bottom.back(), false);
    // The spine lies on the platen: its side is no taller than the crest's
    // column.
    const float tol = 0.02f * len;
    if (yt < y0 - tol || yb > y1 + tol || yb - yt < 0.6f * len) return "the steps beyond it do not end within its rows";
    const cv::Point2f ct(a * yt + b, yt), cb(a * yb + b, yb);

    // The edges carried straight over the slope, a point every pixel or so.
    auto carry = [&](Polyline& c, cv::Point2f corner) {
        if (c.empty()) return;
        const cv::Point2f from = leftSide ? c.front() : c.back();
        const int n = std::max(1, static_cast<int>(cv::norm(from - corner)));
        Polyline bridge;  // from the edge's end (left out) to the corner
        for (int i = 1; i <= n; ++i)
            bridge.push_back(from + (corner - from) * (static_cast<float>(i) / static_cast<float>(n)));
        if (leftSide)
            c.insert(c.begin(), bridge.rbegin(), bridge.rend());
        else
            c.insert(c.end(), bridge.begin(), bridge.end());
    };
    carry(o.top, ct);
    carry(o.bottom, cb);
    (leftSide ? o.left : o.right) = {ct, cb};
    return nullptr;
}

}  // namespace pg::unfold
