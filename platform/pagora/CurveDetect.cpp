// Outline of a book page or an open book on the darker platen: the paper is
// segmented on a copy reduced by a whole factor to about 1024 pixels (cut
// nearer the platen than Otsu's threshold, so shadowed paper stays paper;
// skin-coloured fingers left out; the largest region filled), the side lines
// are fitted to its left and right borders with outliers dropped, the top
// and bottom edges are traced column by column between them; borders and
// edges are moved onto the continuous brightness step beside the mask (paper
// darker than the cut: a gutter, the steep strip by a spine), refined to
// sub-pixel precision on the full picture (strongest brightness step), then
// the edges are extended to the side lines. Where an edge runs off the picture it is rebuilt
// from the other edge: a page column is magnified about the picture's centre,
// so its top and bottom ends keep one ratio of distances from the centre.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/pagora/UnfoldInternal.h"

namespace pg::unfold {

// x = a * y + b through points (x, y), least squares.
bool FitLine(const std::vector<cv::Point2f>& use, float& a, float& b) {
    double sy = 0, sx = 0, syy = 0, sxy = 0;
    for (const auto& p : use) {
        sy += p.y;
        sx += p.x;
        syy += double(p.y) * p.y;
        sxy += double(p.x) * p.y;
    }
    double n = static_cast<double>(use.size());
    double den = n * syy - sy * sy;
    if (std::abs(den) < 1e-9) return false;
    a = static_cast<float>((n * sxy - sx * sy) / den);
    b = static_cast<float>((sx - a * sy) / n);
    return true;
}

namespace {

constexpr int kDetectSide = 1024;  // longest side of the reduced copy
constexpr float kSideNear = 1.5f;  // a side's sample on its line (reduced pixels)

// x = a * y + b through points (x, y), refitted twice without the outliers.
// A long run of samples off the side (the mask's border on the paper beside
// a shaded slope) pulls a plain fit toward it: the first fit is refitted on
// the three quarters nearest to it, and the outliers are judged from there.
bool FitSide(const std::vector<cv::Point2f>& pts, float& a, float& b) {
    if (pts.size() < 8 || !FitLine(pts, a, b)) return false;
    {
        std::vector<float> res;
        for (const auto& p : pts) res.push_back(std::abs(p.x - (a * p.y + b)));
        std::vector<float> sorted = res;
        const std::size_t q = sorted.size() * 3 / 4;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(q), sorted.end());
        std::vector<cv::Point2f> near;
        for (std::size_t i = 0; i < pts.size(); ++i)
            if (res[i] <= sorted[q]) near.push_back(pts[i]);
        if (near.size() < 8 || !FitLine(near, a, b)) return false;
    }
    std::vector<cv::Point2f> use = pts;
    for (int iter = 0; iter < 3; ++iter) {
        if (use.size() < 8) return false;
        if (iter > 0 && !FitLine(use, a, b)) return false;
        std::vector<float> res;
        for (const auto& p : use) res.push_back(std::abs(p.x - (a * p.y + b)));
        std::vector<float> sorted = res;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        float cut = std::max(1.5f, 3.f * sorted[sorted.size() / 2]);
        std::vector<cv::Point2f> keep;
        for (std::size_t i = 0; i < use.size(); ++i)
            if (res[i] <= cut) keep.push_back(use[i]);
        if (keep.size() == use.size()) break;
        use.swap(keep);
    }
    // Samples split between the side and a run off it (the crest of a shaded
    // slope, the lit paper beside it) give a line through neither: the line
    // most samples lie on, from pairs of samples, is the side then.
    auto support = [&](float sa, float sb) {
        std::size_t n = 0;
        for (const auto& p : pts) n += std::abs(p.x - (sa * p.y + sb)) <= kSideNear;
        return n;
    };
    const std::size_t own = support(a, b), stride = std::max<std::size_t>(1, pts.size() / 48);
    std::size_t most = own;
    float ma = a, mb = b;
    for (std::size_t i = 0; i < pts.size(); i += stride)
        for (std::size_t j = i + pts.size() / 4; j < pts.size(); j += stride) {
            const float dy = pts[j].y - pts[i].y;
            if (dy < 1.f) continue;
            const float ca = (pts[j].x - pts[i].x) / dy, cb = pts[i].x - ca * pts[i].y;
            if (const std::size_t n = support(ca, cb); n > most) {
                most = n;
                ma = ca;
                mb = cb;
            }
        }
    if (most * 2 > pts.size() && most * 4 > own * 5) {
        std::vector<cv::Point2f> on;
        for (const auto& p : pts)
            if (std::abs(p.x - (ma * p.y + mb)) <= kSideNear) on.push_back(p);
        if (!FitLine(on, a, b)) return false;
    }
    return true;
}

}  // namespace

// Sub-pixel position of the paper edge near y0 in column x of the full picture
// (the column x lies in: pixel i spans [i, i + 1)): the strongest brightness
// step (dark to bright going down when down is true), summed over that
// column and its neighbours. With rows true the same along row x (y0 a
// column, down: going right).
float RefineEdge(const cv::Mat& bgr, float x, float y0, float reach, bool down, bool rows) {
    const int across = rows ? bgr.rows : bgr.cols, along = rows ? bgr.cols : bgr.rows;
    int xc = std::clamp(static_cast<int>(std::floor(x)), 1, across - 2);
    int ya = std::max(1, static_cast<int>(std::floor(y0 - reach)));
    int yb = std::min(along - 1, static_cast<int>(std::ceil(y0 + reach)));
    if (yb - ya < 3) return y0;
    auto at = [&](int a, int c) { return Luma(rows ? bgr.at<cv::Vec3b>(c, a) : bgr.at<cv::Vec3b>(a, c)); };
    // col[i] is row ya - 1 + i; d[i] the step from row ya - 2 + i to ya - 1 + i.
    std::vector<float> col(static_cast<std::size_t>(yb - ya + 2));
    for (int y = ya - 1; y <= yb; ++y)
        col[static_cast<std::size_t>(y - ya + 1)] = at(y, xc - 1) + at(y, xc) + at(y, xc + 1);
    std::vector<float> d(col.size(), 0.f);
    float best = 0;
    std::size_t bi = 0;
    for (std::size_t i = 1; i < col.size(); ++i) {
        d[i] = (col[i] - col[i - 1]) * (down ? 1.f : -1.f);
        if (d[i] > best) {
            best = d[i];
            bi = i;
        }
    }
    if (best <= 0 || bi < 2 || bi + 1 >= d.size()) return y0;
    // Parabola through the step and its neighbours; the step into row
    // ya - 1 + bi lies at that row's top border.
    float l = d[bi - 1], c = d[bi], r = d[bi + 1];
    float den = l - 2 * c + r;
    float off = std::abs(den) > 1e-6f ? 0.5f * (l - r) / den : 0.f;
    return static_cast<float>(ya - 1) + static_cast<float>(bi) + std::clamp(off, -0.5f, 0.5f);
}

namespace {

// An edge's end carried on to its side line (x = a * y + b, full picture)
// column by column on the full picture: the strongest step near the row the
// edge's slope over the last columns predicts. False when the gap is a column
// or two, too few to tell a turn of the edge from noise.
bool TraceToSide(const cv::Mat& bgr, Polyline& c, float a, float b, bool atStart, bool down) {
    if (c.size() < 4) return false;
    if (!atStart) std::reverse(c.begin(), c.end());
    const float dir = c[1].x > c[0].x ? -1.f : 1.f;  // toward the side
    std::vector<cv::Point2f> found, recent = {c[3], c[2], c[1], c[0]};
    cv::Point2f p = c[0];
    for (int guard = 0; guard < 4096; ++guard) {
        const cv::Point2f& r0 = recent[recent.size() - 4];
        const float slope = (p.y - r0.y) / std::max(1e-3f, std::abs(p.x - r0.x));
        const float x = p.x + dir;
        // Short of the side by the step's three-column width.
        if ((x - (a * p.y + b)) * dir >= -2.f || x < 1 || x > static_cast<float>(bgr.cols - 2)) break;
        p = {x, RefineEdge(bgr, x, p.y + slope, 2.f + std::abs(slope), down)};
        found.push_back(p);
        recent.push_back(p);
    }
    const bool traced = found.size() >= 4;
    if (traced) c.insert(c.begin(), found.rbegin(), found.rend());
    if (!atStart) std::reverse(c.begin(), c.end());
    return traced;
}

// An edge's end steeper than 45 degrees over its last eight samples, traced
// again row by row on the full picture toward its side line (x = a * y + b):
// a column crosses such an edge over several rows, so its step is smeared,
// and the mask's rounded corner puts the last samples off. From the eighth
// sample on, the strongest step along each row near the column the lean of
// the last rows predicts, up to two pixels short of the side (the step's
// width) or where the edge leans more than a column and a half a row.
// A trace that stops closing in on the side follows a step along it (its
// own, the crest beside it): the end is left as it was, and so it is when
// fewer than four rows were traced.
void TraceSteepEnd(const cv::Mat& bgr, Polyline& c, float a, float b, bool atStart, bool down) {
    const std::size_t span = 8;
    if (c.size() < 2 * span) return;
    if (!atStart) std::reverse(c.begin(), c.end());
    const float dir = c[1].x > c[0].x ? -1.f : 1.f;  // toward the side
    float slope = 0, intercept;                      // rows per column
    std::vector<cv::Point2f> end(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(span) + 1);
    for (auto& q : end) std::swap(q.x, q.y);
    std::vector<cv::Point2f> found = {c[span]};
    if (FitLine(end, slope, intercept) && std::abs(slope) > 1.f) {
        // Rows toward the side, and the side of the step the paper lies on.
        const float rowStep = slope * dir > 0 ? 1.f : -1.f;
        const bool paperRight = (slope > 0) != down;
        auto gap = [&](cv::Point2f q) { return (a * q.y + b - q.x) * dir; };
        cv::Point2f p(c[span].x, std::floor(c[span].y) + 0.5f);
        for (int guard = 0; guard < 4096; ++guard) {
            // Columns per row toward the side, over the last eight rows.
            float lean = rowStep / slope, at0;
            const std::size_t from = found.size() > 8 ? found.size() - 8 : 0;
            if (found.size() >= 4 &&
                FitLine({found.begin() + static_cast<std::ptrdiff_t>(from), found.end()}, lean, at0))
                lean *= rowStep;
            if (std::abs(lean) > 1.5f) break;
            if (found.size() >= 4 && gap(found[from]) - gap(p) < 0.125f * std::abs(p.y - found[from].y)) {
                found.resize(1);
                break;
            }
            const float y = p.y + rowStep, x = p.x + lean;
            if (gap({x, y}) <= 2.f || y < 1 || y > static_cast<float>(bgr.rows - 2) || x < 1 ||
                x > static_cast<float>(bgr.cols - 2))
                break;
            p = {RefineEdge(bgr, y, x, 2.f + std::abs(lean), paperRight, true), y};
            found.push_back(p);
        }
    }
    if (found.size() > 4) {
        // Left to right as the rest of the edge: a sample that does not move
        // on toward the side is dropped.
        Polyline rows = {found[0]};
        for (std::size_t i = 1; i < found.size(); ++i)
            if ((found[i].x - rows.back().x) * dir > 0) rows.push_back(found[i]);
        c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(span));
        c.insert(c.begin(), rows.rbegin(), rows.rend() - 1);
    }
    if (!atStart) std::reverse(c.begin(), c.end());
}

// Replaces the samples that are not on the edge: between two good stretches
// by a straight bridge, at an end by carrying on the neighbouring slope.
// False when too little of the edge is in the picture.
bool Bridge(Polyline& c, const std::vector<bool>& good) {
    const std::size_t n = c.size();
    std::size_t count = static_cast<std::size_t>(std::count(good.begin(), good.end(), true));
    if (count == n) return true;
    if (count < n * 3 / 10 || count < 8) return false;
    const std::size_t span = std::max<std::size_t>(4, n / 20);
    auto slope = [&](std::size_t from, int dir) {
        // Mean slope over good samples starting at from, walking dir.
        std::ptrdiff_t a = static_cast<std::ptrdiff_t>(from);
        for (std::size_t k = 0; k < span; ++k) {
            std::ptrdiff_t next = a + dir;
            if (next < 0 || next >= static_cast<std::ptrdiff_t>(n) || !good[static_cast<std::size_t>(next)]) break;
            a = next;
        }
        const cv::Point2f& far = c[static_cast<std::size_t>(a)];
        float dx = far.x - c[from].x;
        return std::abs(dx) > 1e-3f ? (far.y - c[from].y) / dx : 0.f;
    };
    for (std::size_t i = 0; i < n;) {
        if (good[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && !good[j]) ++j;
        if (i > 0 && j < n) {
            for (std::size_t k = i; k < j; ++k) {
                float t = (c[k].x - c[i - 1].x) / std::max(1e-3f, c[j].x - c[i - 1].x);
                c[k].y = c[i - 1].y + (c[j].y - c[i - 1].y) * t;
            }
        } else if (i == 0) {
            float m = slope(j, 1);
            for (std::size_t k = 0; k < j; ++k) c[k].y = c[j].y + m * (c[k].x - c[j].x);
        } else {
            float m = slope(i - 1, -1);
            for (std::size_t k = i; k < n; ++k) c[k].y = c[i - 1].y + m * (c[k].x - c[i - 1].x);
        }
        i = j;
    }
    return true;
}

// Marks as not on the edge an inner run of samples with hardly any step
// from the platen onto the paper (down: paper below): paper in deep shade,
// as dark as the platen (a steep strip by the fold facing away from a
// one-sided lamp), whose traced edge is only where the mask gave up: a
// notch into the paper deeper than minNotch below the line over the run.
// Runs under a sixth of the edge, away from its ends.
void MarkFaintRuns(const cv::Mat& grey, float scale, const Polyline& c, bool down, float minNotch,
                   std::vector<bool>& good) {
    const std::size_t n = c.size();
    if (n < 16) return;
    std::vector<float> step(n, 0.f);
    for (std::size_t i = 0; i < n; ++i) {
        const int x = std::clamp(static_cast<int>(c[i].x / scale), 1, grey.cols - 2);
        const int y = static_cast<int>(std::lround(c[i].y / scale));
        float in = 0, out = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int k = 1; k <= 2; ++k) {
                in += grey.at<std::uint8_t>(std::clamp(down ? y + k : y - k - 1, 0, grey.rows - 1), x + dx);
                out += grey.at<std::uint8_t>(std::clamp(down ? y - k - 1 : y + k, 0, grey.rows - 1), x + dx);
            }
        step[i] = (in - out) / 6.f;
    }
    std::vector<float> sorted = step;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n / 2), sorted.end());
    const float faint = 0.2f * sorted[n / 2];
    if (faint <= 0) return;
    for (std::size_t i = 0; i < n;) {
        if (step[i] >= faint) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && step[j] < faint) ++j;
        if (i > 0 && j < n && j - i < n / 6) {
            // A notch into the paper, not an edge merely faint along its course.
            float notch = 0;
            for (std::size_t k = i; k < j; ++k) {
                const float t = (c[k].x - c[i - 1].x) / std::max(1e-3f, c[j].x - c[i - 1].x);
                const float chord = c[i - 1].y + (c[j].y - c[i - 1].y) * t;
                notch = std::max(notch, down ? c[k].y - chord : chord - c[k].y);
            }
            if (notch > minNotch)
                for (std::size_t k = i; k < j; ++k) good[k] = false;
        }
        i = j;
    }
}

// y of the partner curve at x, when x lies on a good stretch of it.
bool PartnerAt(const Polyline& c, const std::vector<bool>& good, float x, float& y) {
    auto it = std::lower_bound(c.begin(), c.end(), x, [](const cv::Point2f& p, float v) { return p.x < v; });
    if (it == c.begin() || it == c.end()) return false;
    std::size_t i = static_cast<std::size_t>(it - c.begin());
    if (!good[i] || !good[i - 1]) return false;
    float t = (x - c[i - 1].x) / std::max(1e-3f, c[i].x - c[i - 1].x);
    y = c[i - 1].y + (c[i].y - c[i - 1].y) * t;
    return true;
}

// Fills the bad samples of c from the partner edge. Turned by slant about
// the centre so that the page's columns stand upright, a column's two edge
// points satisfy c - centre = k (partner - centre) in y at the same x; k is
// fitted on the samples both edges have.
void FromPartner(Polyline& c, std::vector<bool>& good, const Polyline& partnerIn, const std::vector<bool>& partnerGood,
                 cv::Point2f centre, float slant) {
    if (std::count(good.begin(), good.end(), false) == 0) return;
    const float cs = std::cos(slant), sn = std::sin(slant);
    auto upright = [&](cv::Point2f p) {
        cv::Point2f d = p - centre;
        return cv::Point2f(cs * d.x - sn * d.y, sn * d.x + cs * d.y);
    };
    auto back = [&](cv::Point2f q) { return centre + cv::Point2f(cs * q.x + sn * q.y, -sn * q.x + cs * q.y); };
    Polyline q(c.size()), partner(partnerIn.size());
    std::transform(c.begin(), c.end(), q.begin(), upright);
    std::transform(partnerIn.begin(), partnerIn.end(), partner.begin(), upright);
    double num = 0, den = 0;
    int both = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        float y;
        if (good[i] && PartnerAt(partner, partnerGood, q[i].x, y)) {
            num += double(q[i].y) * y;
            den += double(y) * y;
            ++both;
        }
    }
    if (both < static_cast<int>(c.size() / 10) || both < 8 || den <= 0) return;
    const float k = static_cast<float>(num / den);
    for (std::size_t i = 0; i < q.size(); ++i) {
        float y;
        if (!good[i] && PartnerAt(partner, partnerGood, q[i].x, y)) {
            c[i] = back(cv::Point2f(q[i].x, k * y));
            good[i] = true;
        }
    }
}

// Moving average over +-r samples.
void Smooth(Polyline& c, int r) {
    if (c.size() < static_cast<std::size_t>(2 * r + 1)) return;
    Polyline out = c;
    for (std::size_t i = static_cast<std::size_t>(r); i + static_cast<std::size_t>(r) < c.size(); ++i) {
        float s = 0;
        for (int k = -r; k <= r; ++k) s += c[i + static_cast<std::size_t>(k)].y;
        out[i].y = s / static_cast<float>(2 * r + 1);
    }
    c.swap(out);
}

// y of a left-to-right curve at x.
float CurveY(const Polyline& c, float x) {
    std::size_t k = 0;
    while (k + 2 < c.size() && c[k + 1].x < x) ++k;
    const float span = c[k + 1].x - c[k].x;
    const float t = span > 1e-6f ? std::clamp((x - c[k].x) / span, 0.f, 1.f) : 0.f;
    return c[k].y + (c[k + 1].y - c[k].y) * t;
}

}  // namespace

bool RegionBeside(const std::vector<std::vector<cv::Point>>& contours, std::size_t best, double minShare, cv::Size size,
                  RegionPair& pair) {
    std::size_t other = contours.size();
    double otherArea = 0;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const double a = i == best ? 0 : cv::contourArea(contours[i]);
        if (a > otherArea) {
            otherArea = a;
            other = i;
        }
    }
    if (other == contours.size() || otherArea < minShare * cv::contourArea(contours[best])) return false;
    const cv::Rect a = cv::boundingRect(contours[best]), b = cv::boundingRect(contours[other]);
    const cv::Rect& l = a.x < b.x ? a : b;
    const cv::Rect& r = a.x < b.x ? b : a;
    const int overlap = std::min(l.y + l.height, r.y + r.height) - std::max(l.y, r.y);
    if (overlap < 0.7 * std::min(l.height, r.height) ||
        std::max(l.height, r.height) > 1.4 * std::min(l.height, r.height))
        return false;
    if (r.x + r.width / 2 < l.x + l.width) return false;
    pair.l = l;
    pair.r = r;
    pair.overlap = overlap;
    pair.left = cv::Mat(size, CV_8U, cv::Scalar(0));
    pair.right = cv::Mat(size, CV_8U, cv::Scalar(0));
    const bool bestLeft = a.x < b.x;
    cv::drawContours(pair.left, contours, static_cast<int>(bestLeft ? best : other), cv::Scalar(255), cv::FILLED);
    cv::drawContours(pair.right, contours, static_cast<int>(bestLeft ? other : best), cv::Scalar(255), cv::FILLED);
    return true;
}

namespace {

// When a second page-sized region lies beside the largest (about as tall,
// over the same rows, a narrow gap between them), fills both and the gap
// into mask and gives the gap's middle line (top end first, reduced pixels).
bool JoinFacingPage(const std::vector<std::vector<cv::Point>>& contours, std::size_t best, cv::Mat& mask, Segment& gap,
                    bool& besideOnly) {
    RegionPair pair;
    if (!RegionBeside(contours, best, 0.3, mask.size(), pair)) return false;
    const cv::Rect &l = pair.l, &r = pair.r;
    const cv::Mat &left = pair.left, &right = pair.right;
    // The gap row by row over the middle rows (the fold's V at the top and
    // bottom stays for FindSpine): on a book turned on the platen the boxes
    // overlap, the pages' facing borders still run a gap's width apart.
    const int rowA = std::max(l.y, r.y), rowB = std::min(l.y + l.height, r.y + r.height);
    std::vector<cv::Vec3i> rowGaps;  // y, last column of the left page, first of the right
    for (int y = rowA + (rowB - rowA) / 5; y < rowB - (rowB - rowA) / 5; ++y) {
        const std::uint8_t* pl = left.ptr(y);
        const std::uint8_t* pr = right.ptr(y);
        int xl = l.x + l.width - 1, xr = r.x;
        while (xl >= l.x && !pl[xl]) --xl;
        while (xr < r.x + r.width && !pr[xr]) ++xr;
        if (xl >= l.x && xr < r.x + r.width && xr > xl) rowGaps.push_back({y, xl, xr});
    }
    std::vector<int> widths;
    for (const cv::Vec3i& g : rowGaps) widths.push_back(g[2] - g[1] - 1);
    int gapWidth = r.x - (l.x + l.width);
    if (widths.size() >= 16) {
        std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2), widths.end());
        gapWidth = widths[widths.size() / 2];
    }
    if (gapWidth > 0.25 * std::max(l.width, r.width)) {
        besideOnly = true;  // a page beside the other, too far to be its facing page
        return false;
    }
    const int rowGapLimit = 2 * std::max(0, gapWidth) + std::max(l.width, r.width) / 30 + 8;
    std::vector<cv::Point2f> mids;
    for (const cv::Vec3i& g : rowGaps) {
        const int y = g[0], xl = g[1], xr = g[2];
        if (xr - xl > rowGapLimit) continue;
        std::uint8_t* m = mask.ptr(y);
        for (int x = xl; x <= xr; ++x) m[x] = 255;
        mids.emplace_back(0.5f * static_cast<float>(xl + xr + 1), static_cast<float>(y));
    }
    cv::bitwise_or(mask, left, mask);
    cv::bitwise_or(mask, right, mask);
    float ga, gb;
    if (mids.size() < 16 || !FitSide(mids, ga, gb)) {
        besideOnly = true;
        return false;
    }
    const float y0 = static_cast<float>(std::max(l.y, r.y)),
                y1 = static_cast<float>(std::min(l.y + l.height, r.y + r.height));
    gap = {cv::Point2f(ga * y0 + gb, y0), cv::Point2f(ga * y1 + gb, y1)};
    PG_LOG_INFO("two pages side by side, joined over a gap of %d pixels", gapWidth);
    return true;
}

// A page whose slope faces away from a one-sided lamp may be as dark as the
// platen across a band of its columns: the page falls apart further than
// into the two pages joined. A region beside the joined spread, about as
// tall, over the same rows and a narrow gap away (under a quarter of the
// spread's width) is part of it: joined over its middle rows as the facing
// page is. The gap nearest the spread's middle is the one between the pages.
void JoinShadedParts(const std::vector<std::vector<cv::Point>>& contours, cv::Mat& mask, Segment& gap) {
    for (int round = 0; round < 2; ++round) {
        const cv::Rect u = cv::boundingRect(mask);
        const int reach = u.width / 4;  // the spread so far may lack that part of a page
        std::size_t part = contours.size();
        double partArea = 0.05 * u.area();
        cv::Rect p;
        for (std::size_t i = 0; i < contours.size(); ++i) {
            const cv::Point at = contours[i].front();
            if (mask.at<std::uint8_t>(at.y, at.x)) continue;  // joined already
            const cv::Rect b = cv::boundingRect(contours[i]);
            const int overlap = std::min(b.y + b.height, u.y + u.height) - std::max(b.y, u.y);
            const int beside = std::max(u.x - (b.x + b.width), b.x - (u.x + u.width));
            if (overlap < 0.7 * b.height || b.height < 0.7 * u.height || b.height > 1.4 * u.height || beside < 0 ||
                beside > reach)
                continue;
            const double a = cv::contourArea(contours[i]);
            if (a > partArea) {
                partArea = a;
                part = i;
                p = b;
            }
        }
        if (part == contours.size()) return;
        cv::Mat region(mask.size(), CV_8U, cv::Scalar(0));
        cv::drawContours(region, contours, static_cast<int>(part), cv::Scalar(255), cv::FILLED);
        const bool onLeft = p.x < u.x;
        const int rowA = std::max(p.y, u.y), rowB = std::min(p.y + p.height, u.y + u.height);
        const int rowGapLimit = reach + u.width / 60 + 8;
        std::vector<cv::Point2f> mids;
        std::vector<int> widths;
        for (int y = rowA + (rowB - rowA) / 5; y < rowB - (rowB - rowA) / 5; ++y) {
            const std::uint8_t* pr = region.ptr(y);
            std::uint8_t* m = mask.ptr(y);
            // The facing borders: the part's inner one, the spread's outer one.
            int xp = onLeft ? p.x + p.width - 1 : p.x, xu = onLeft ? u.x : u.x + u.width - 1;
            const int step = onLeft ? -1 : 1;
            while (xp >= p.x && xp < p.x + p.width && !pr[xp]) xp += step;
            while (xu >= u.x && xu < u.x + u.width && !m[xu]) xu -= step;
            if (xp < p.x || xp >= p.x + p.width || xu < u.x || xu >= u.x + u.width) continue;
            const int a = std::min(xp, xu), b = std::max(xp, xu);
            if (b - a > rowGapLimit) continue;
            for (int x = a; x <= b; ++x) m[x] = 255;
            mids.emplace_back(0.5f * static_cast<float>(a + b + 1), static_cast<float>(y));
            widths.push_back(b - a - 1);
        }
        cv::bitwise_or(mask, region, mask);
        float ga, gb;
        if (mids.size() < 16 || !FitSide(mids, ga, gb)) continue;
        const float y0 = static_cast<float>(rowA), y1 = static_cast<float>(rowB);
        const Segment here = {cv::Point2f(ga * y0 + gb, y0), cv::Point2f(ga * y1 + gb, y1)};
        const cv::Rect joined = cv::boundingRect(mask);
        const float middle = static_cast<float>(joined.x) + 0.5f * static_cast<float>(joined.width);
        auto off = [&](const Segment& sg) { return std::abs(0.5f * (sg[0].x + sg[1].x) - middle); };
        if (off(here) < off(gap)) gap = here;
        std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2), widths.end());
        PG_LOG_INFO("a part of the spread beside it, cut off by shade, joined over a gap of %d pixels",
                    widths[widths.size() / 2]);
    }
}

// Moves each traced column's first paper row onto the continuous
// dark-to-bright step of grey (read top down: a flipped copy for the bottom
// edge) within reachUp rows above it and reachDown below. Where the paper is
// as dark as the cut (the steep, shaded strip by a spine, a gutter joined on
// its middle rows only) the mask starts too deep; the true edge is still a
// step against the darker platen, continuous with its neighbours'. A path
// through the columns, best by step strength (compressed, so a strong edge
// does not outweigh a long weak one) less its vertical travel. A column
// marked in unmasked has no paper in the mask at all; its row is a
// neighbour's, searched reachUp both ways.
void FollowEdgeStep(const cv::Mat& grey, const std::vector<int>& xs, std::vector<int>& rows, int reachUp, int reachDown,
                    const std::vector<bool>* unmasked = nullptr) {
    const std::size_t n = xs.size();
    if (n < 3 || grey.rows < 8) return;
    // Near an edge's ends (a corner where the edge runs steeply down a
    // shaded slope to the platen) travel counts against the mask's own
    // slope, smoothed: the edge the mask follows there costs no more than a
    // level one. Elsewhere (a fold's notch in the mask) it counts in rows.
    std::vector<int> shift(n, 0);
    if (unmasked) {
        std::vector<float> smooth(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t ka = i >= 3 ? i - 3 : 0, kb = std::min(n - 1, i + 3);
            float sum = 0;
            for (std::size_t k = ka; k <= kb; ++k) sum += static_cast<float>(rows[k]);
            smooth[i] = sum / static_cast<float>(kb - ka + 1);
        }
        for (std::size_t i = 1; i < n; ++i)
            if ((i < n / 8 || i >= n - n / 8) && !(*unmasked)[i] && !(*unmasked)[i - 1])
                shift[i] = static_cast<int>(std::lround(smooth[i] - smooth[i - 1]));
    }
    const int lastRow = grey.rows - 2;
    // Step strength into each row of a column: the three columns' brightness
    // over the two rows below less the two above.
    std::vector<float> colSum, strength;
    auto strengths = [&](int x, int lo, int hi) {
        const int xa = std::max(0, x - 1), xb = std::min(grey.cols - 1, x + 1);
        colSum.assign(static_cast<std::size_t>(hi - lo + 4), 0.f);
        for (int y = lo - 2; y <= hi + 1; ++y) {
            const std::uint8_t* r = grey.ptr(y);
            float sum = 0;
            for (int c = xa; c <= xb; ++c) sum += r[c];
            colSum[static_cast<std::size_t>(y - lo + 2)] = sum;
        }
        strength.resize(static_cast<std::size_t>(hi - lo + 1));
        const float norm = 1.f / static_cast<float>(2 * (xb - xa + 1));
        for (int y = lo; y <= hi; ++y) {
            const std::size_t k = static_cast<std::size_t>(y - lo) + 2;
            const float s = std::max(0.f, (colSum[k] + colSum[k + 1] - colSum[k - 1] - colSum[k - 2]) * norm);
            constexpr float knee = 40.f;
            strength[static_cast<std::size_t>(y - lo)] = s * knee / (s + knee);
        }
    };
    constexpr float kTravel = 1.5f;  // cost per row moved between neighbouring columns
    std::vector<int> lo(n), hi(n);
    std::vector<std::vector<float>> score(n);
    std::vector<std::vector<int>> from(n);
    // The best of the previous column reaching each row: the previous
    // scores less the travel, by a forward and a backward sweep.
    std::vector<std::pair<float, int>> reach;
    for (std::size_t i = 0; i < n; ++i) {
        lo[i] = std::clamp(rows[i] - reachUp, 2, lastRow);
        const bool free = unmasked && (*unmasked)[i];
        hi[i] = std::clamp(rows[i] + (free ? reachUp : reachDown), lo[i], lastRow);
        score[i].assign(static_cast<std::size_t>(hi[i] - lo[i] + 1), 0.f);
        from[i].assign(score[i].size(), -1);
        int a = lo[i];
        if (i > 0) {
            a = std::min(lo[i] - shift[i], lo[i - 1]);
            const int b = std::max(hi[i] - shift[i], hi[i - 1]);
            reach.assign(static_cast<std::size_t>(b - a + 1), {-1e30f, -1});
            for (int yp = lo[i - 1]; yp <= hi[i - 1]; ++yp)
                reach[static_cast<std::size_t>(yp - a)] = {score[i - 1][static_cast<std::size_t>(yp - lo[i - 1])], yp};
            for (std::size_t k = 1; k < reach.size(); ++k)
                if (reach[k - 1].first - kTravel > reach[k].first)
                    reach[k] = {reach[k - 1].first - kTravel, reach[k - 1].second};
            for (std::size_t k = reach.size() - 1; k-- > 0;)
                if (reach[k + 1].first - kTravel > reach[k].first)
                    reach[k] = {reach[k + 1].first - kTravel, reach[k + 1].second};
        }
        strengths(xs[i], lo[i], hi[i]);
        for (int y = lo[i]; y <= hi[i]; ++y) {
            float gain = strength[static_cast<std::size_t>(y - lo[i])];
            if (i > 0) {
                const auto& [best, arg] = reach[static_cast<std::size_t>(y - shift[i] - a)];
                gain += best;
                from[i][static_cast<std::size_t>(y - lo[i])] = arg;
            }
            score[i][static_cast<std::size_t>(y - lo[i])] = gain;
        }
    }
    const std::vector<float>& last = score[n - 1];
    int y = lo[n - 1] + static_cast<int>(std::max_element(last.begin(), last.end()) - last.begin());
    for (std::size_t i = n; i-- > 0;) {
        const int prev = from[i][static_cast<std::size_t>(y - lo[i])];
        const int mask = rows[i];
        // A move of a row or two is the step's own width: the mask's edge,
        // cut near the middle of the step, is the better place there.
        if (std::abs(y - mask) > 2 || (unmasked && (*unmasked)[i])) rows[i] = y;
        if (i > 0) y = prev >= 0 ? prev : std::clamp(rows[i - 1], lo[i - 1], hi[i - 1]);
    }
}

// The mask's edge (rows: first paper row of each column, larger is further
// into the page) near an edge's ends, where a corner lies in shade (a
// one-sided lamp beside a spine's steep strip): the shaded paper falls below
// the cut and the mask recedes into the page. Walking out from an eighth of
// the way in, a column whose row lies more than tol inside the edge carried
// on at its slope takes that row and is marked for a search both ways.
void MarkRecededEnds(std::vector<int>& rows, std::vector<bool>& unmasked, int tol) {
    const int n = static_cast<int>(rows.size()), zone = n / 8, d = std::max(4, n / 40);
    if (zone < 2 || zone + d >= n - zone) return;
    for (int dir : {1, -1}) {
        // dir 1: the left end (indices below zone), -1: the right end.
        auto at = [&](int k) -> int& { return rows[static_cast<std::size_t>(dir > 0 ? k : n - 1 - k)]; };
        bool usable = true;
        for (int k = zone; k <= zone + d; ++k) usable = usable && at(k) >= 0;
        if (!usable) continue;
        for (int k = zone - 1; k >= 0; --k) {
            const float slope = static_cast<float>(at(k + 1) - at(k + 1 + d)) / static_cast<float>(d);
            const int predicted = std::max(0, static_cast<int>(std::lround(static_cast<float>(at(k + 1)) + slope)));
            if (at(k) >= 0 && at(k) <= predicted + tol) continue;
            at(k) = predicted;
            unmasked[static_cast<std::size_t>(dir > 0 ? k : n - 1 - k)] = true;
        }
    }
}

// A thick book's page block shows beside the outer sides of its top page: a
// dull strip between the platen and the paper with a sharp step onto the
// page. Shaded paper (the steep strip by a spine) brightens smoothly toward
// the page and has no such step. Where most rows of a side have a step within
// reach inside it (dir 1: inward is to the right) far stronger than the step
// the side lies on, in one straight line, the side moves onto it.
void StepInsideBlock(const cv::Mat& grey, const std::vector<int>& ys, std::vector<int>& cols, int dir, int reach) {
    const std::size_t n = ys.size();
    if (n < 16) return;
    auto at = [&](int y, int x) {
        return static_cast<float>(grey.at<std::uint8_t>(y, std::clamp(x, 0, grey.cols - 1)));
    };
    // Step into column x going inward: two columns inside less two outside.
    auto step = [&](int y, int x) { return 0.5f * (at(y, x) + at(y, x + dir) - at(y, x - dir) - at(y, x - 2 * dir)); };
    std::vector<cv::Point2f> inner;
    std::vector<int> innerCol(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const int y = ys[i], c = cols[i];
        const float outer = step(y, c);
        int best = -1;
        float strongest = 0;
        for (int k = 3; k <= reach; ++k) {
            const float s = step(y, c + dir * k);
            if (s > strongest) {
                strongest = s;
                best = c + dir * k;
            }
        }
        if (best < 0 || strongest < 30.f || strongest < 2.f * std::max(outer, 1.f)) continue;
        // The strip is dull against the page it borders, and flat.
        float lo = 255, hi = 0;
        for (int x = c + dir; x != best - dir; x += dir) {
            lo = std::min(lo, at(y, x));
            hi = std::max(hi, at(y, x));
        }
        const float page = at(y, best + 2 * dir);
        if (hi > 0.75f * page || hi - lo > 0.5f * strongest) continue;
        innerCol[i] = best;
        inner.emplace_back(static_cast<float>(best), static_cast<float>(y));
    }
    if (inner.size() < n * 6 / 10) return;
    float a, b;
    if (!FitSide(inner, a, b)) return;
    int onLine = 0;
    for (const cv::Point2f& p : inner) onLine += std::abs(p.x - (a * p.y + b)) <= 1.5f;
    if (onLine < static_cast<int>(n) / 2) return;
    for (std::size_t i = 0; i < n; ++i) cols[i] = static_cast<int>(std::lround(a * static_cast<float>(ys[i]) + b));
    PG_LOG_INFO("a page block beside the page's %s side", dir > 0 ? "left" : "right");
}

// Grows the paper mask sideways (by up to 6 % of its width) into pixels
// above a low cut, a sixth of the way from the platen to the paper, that
// are not skin; only what touches the paper stays (the caller keeps the
// largest region).
void GrowIntoShadedPaper(const cv::Mat& grey, const cv::Mat& small, const PaperBalance& light, double dark,
                         double bright, cv::Mat& mask) {
    const cv::Rect box = cv::boundingRect(mask);
    if (box.width < 16) return;
    const int reach = std::max(2, box.width * 6 / 100);
    cv::Mat band;
    cv::dilate(mask, band, cv::getStructuringElement(cv::MORPH_RECT, {2 * reach + 1, 1}));
    const double cut = dark + (bright - dark) / 10.0;
    cv::Mat low;
    cv::threshold(grey, low, cut, 255, cv::THRESH_BINARY);
    for (int y = 0; y < grey.rows; ++y) {
        const cv::Vec3b* p = small.ptr<cv::Vec3b>(y);
        std::uint8_t* m = low.ptr(y);
        const std::uint8_t* bd = band.ptr(y);
        for (int x = 0; x < grey.cols; ++x)
            if (m[x] && (!bd[x] || light.IsSkin(p[x]))) m[x] = 0;
    }
    cv::morphologyEx(low, low, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    cv::bitwise_or(mask, low, mask);
}

// Whether the outline can be a sheet or an open book: no side on the
// picture's border (the paper region goes on beyond the picture, as a light
// desk past the platen does), sides about as long, edges about as wide.
// Says why not.
const char* NotAPage(const BookOutline& o, cv::Size picture, float scale) {
    const float lo = 1.5f * scale, hi = static_cast<float>(picture.width) - 2.5f * scale;
    if ((o.left[0].x <= lo && o.left[1].x <= lo) || (o.right[0].x >= hi && o.right[1].x >= hi))
        return "a side runs along the picture's border";
    auto ratio = [](float a, float b) { return std::min(a, b) / std::max({a, b, 1e-3f}); };
    auto len = [](const Segment& s) { return static_cast<float>(cv::norm(s[1] - s[0])); };
    // Perspective and lift change a side's length by a few per cent, never by a fifth.
    if (ratio(len(o.left), len(o.right)) < 0.8f) return "its sides of very different lengths";
    const float top = static_cast<float>(cv::norm(o.top.back() - o.top.front()));
    const float bottom = static_cast<float>(cv::norm(o.bottom.back() - o.bottom.front()));
    if (ratio(top, bottom) < 0.6f) return "its top and bottom of very different widths";
    return nullptr;
}

// Which side of a single page is lifted off the platen (-1 left, 1 right,
// 0 neither): a column is magnified about the picture's centre with its
// height, so a side on the crest of a lifted page is about as tall as the
// tallest column and clearly taller than the other side. A side lying on the
// platen beside a lifted strip is shorter than the crest's column; a flat
// page under perspective changes its column length by a few per cent. The
// columns run as the sides do, from the top edge to the bottom edge at the
// same fraction of each: an upright column of a turned page reaches from a
// side up the slope beside it, and a tilted camera would make it the tallest.
int LiftedSide(const BookOutline& o) {
    constexpr int kColumns = 64;
    if (std::min(o.top.back().x - o.top.front().x, o.bottom.back().x - o.bottom.front().x) < kColumns) return 0;
    std::array<float, kColumns + 1> len{};
    for (int i = 0; i <= kColumns; ++i) {
        const float t = static_cast<float>(i) / kColumns;
        const float xt = o.top.front().x + (o.top.back().x - o.top.front().x) * t;
        const float xb = o.bottom.front().x + (o.bottom.back().x - o.bottom.front().x) * t;
        len[static_cast<std::size_t>(i)] = std::hypot(xb - xt, CurveY(o.bottom, xb) - CurveY(o.top, xt));
    }
    // A side found a little down the slope beyond the crest: the tallest
    // column lies within an eighth of the width from it.
    const auto top = std::max_element(len.begin(), len.end());
    const float tallest = *top, l = len.front(), r = len.back();
    const auto at = top - len.begin();
    const bool nearLeft = l >= 0.95f * tallest || (at <= kColumns / 8 && l >= 0.9f * tallest);
    const bool nearRight = r >= 0.95f * tallest || (at >= kColumns - kColumns / 8 && r >= 0.9f * tallest);
    if (nearLeft && l >= 1.05f * r) return -1;
    if (nearRight && r >= 1.05f * l) return 1;
    return 0;
}

// Whether print runs up to a side of a single page: a sheet has a margin of
// bare paper inside its sides, a crest of a page lifted steeply from its
// spine (the slope up to it in shade, as dark as the platen) has the text
// running on over it. On the full picture (a margin on a steep slope is
// seen foreshortened to a few pixels): a narrow band just inside each side;
// rows holding a stroke there (darker than the paper on both sides of it)
// over an eighth of the side, where the side is lifted (LiftedSide). Gives
// the side's name and its rows with print, or nullptr.
const char* PrintAtSide(const cv::Mat& bgr, const BookOutline& o, float scale, int& inked, int& rows) {
    const float width = 0.5f * (o.right[0].x + o.right[1].x - o.left[0].x - o.left[1].x);
    const int near = static_cast<int>(std::lround(1.5f * scale)) + 1;
    const int far = near + std::max(3, static_cast<int>(std::lround(0.005f * width)));
    const int stroke = std::max(2, static_cast<int>(std::lround(scale)));
    for (int dir : {1, -1}) {
        const Segment& s = dir > 0 ? o.left : o.right;
        const float y0 = s[0].y, y1 = s[1].y;
        rows = inked = 0;
        for (float y = y0 + 0.1f * (y1 - y0); y <= y1 - 0.1f * (y1 - y0); y += scale) {
            const int yi = static_cast<int>(y);
            const float t = (y - y0) / std::max(1.f, y1 - y0);
            const int x0 = static_cast<int>(std::lround(s[0].x + (s[1].x - s[0].x) * t));
            const int xa = x0 + dir * (near - stroke), xb = x0 + dir * (far + stroke);
            if (yi < 0 || yi >= bgr.rows || std::min(xa, xb) < 0 || std::max(xa, xb) >= bgr.cols) continue;
            const cv::Vec3b* r = bgr.ptr<cv::Vec3b>(yi);
            const auto bright = [r](int x) { return Luma(r[x]); };
            float dip = 0, paper = 0;
            for (int k = near; k <= far; ++k) {
                float around;
                const float d = StrokeDip(bright, x0 + dir * k, stroke, around);
                if (d > dip) {
                    dip = d;
                    paper = around;
                }
            }
            ++rows;
            inked += IsStroke(dip, paper);
        }
        if (rows > 16 && inked * 8 > rows && LiftedSide(o) == -dir) return dir > 0 ? "left" : "right";
    }
    return nullptr;
}

}  // namespace

int DetectOutline(const cv::Mat& bgr, BookOutline& o) {
    o = BookOutline{};
    if (bgr.empty() || std::min(bgr.cols, bgr.rows) < 32) {
        PG_LOG_ERROR("picture too small for a page (%d x %d)", bgr.cols, bgr.rows);
        return PG_ERR_EMPTY_IMAGE;
    }
    // A whole reduction factor: area averaging then takes its fast path (the
    // last few rows and columns that do not fill a block are left out).
    const int factor = std::max(1, (std::max(bgr.cols, bgr.rows) + kDetectSide - 1) / kDetectSide);
    const float scale = static_cast<float>(factor);
    const int sw = bgr.cols / factor, sh = bgr.rows / factor;
    // The reduced copies live in the page buffer, which is free until the page
    // is flattened: no memory of their own at the peak.
    const std::size_t area = static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh);
    std::uint8_t* scratch = Buffer(kSlotFlat, 1, static_cast<int>(area * 6), CV_8U).data;
    cv::Mat small(sh, sw, CV_8UC3, scratch);
    cv::resize(bgr(cv::Rect(0, 0, sw * factor, sh * factor)), small, small.size(), 0, 0, cv::INTER_AREA);
    cv::Mat grey(sh, sw, CV_8U, scratch + 3 * area);
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);

    cv::Mat mask(sh, sw, CV_8U, scratch + 4 * area);
    double t = cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::Scalar brightMean = cv::mean(grey, mask);
    cv::Mat dark(sh, sw, CV_8U, scratch + 5 * area);
    cv::bitwise_not(mask, dark);
    cv::Scalar darkMean = cv::mean(grey, dark);
    double fraction = cv::countNonZero(mask) / static_cast<double>(mask.total());
    if (brightMean[0] - darkMean[0] < 40 || fraction < 0.03 || fraction > 0.97) {
        PG_LOG_ERROR("no page stands out from the platen (threshold %.0f, paper %.0f, platen %.0f, %.0f%%)", t,
                     brightMean[0], darkMean[0], fraction * 100);
        return PG_ERR_NOT_FOUND;
    }
    // Shadowed paper (the gutter, a shadow across the page) stays paper: the
    // cut lies nearer the platen than Otsu's.
    cv::threshold(grey, mask, darkMean[0] + 0.35 * (brightMean[0] - darkMean[0]), 255, cv::THRESH_BINARY);
    // Fingers are bright too: leave skin colours out of the paper, judged
    // under white light (a warm lamp turns paper skin-coloured).
    const PaperBalance light = PaperBalance::FromPaper(small, mask);
    for (int y = 0; y < sh; ++y) {
        const cv::Vec3b* p = small.ptr<cv::Vec3b>(y);
        std::uint8_t* m = mask.ptr(y);
        for (int x = 0; x < sw; ++x)
            if (m[x] && light.IsSkin(p[x])) m[x] = 0;
    }
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::size_t best = contours.size();
    double bestArea = 0;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        double a = cv::contourArea(contours[i]);
        if (a > bestArea) {
            bestArea = a;
            best = i;
        }
    }
    if (best == contours.size() || bestArea < 0.03 * sw * sh) {
        PG_LOG_ERROR("no page-sized object found (largest %.0f of %d pixels)", bestArea, sw * sh);
        return PG_ERR_NOT_FOUND;
    }
    mask.setTo(0);
    cv::drawContours(mask, contours, static_cast<int>(best), cv::Scalar(255), cv::FILLED);
    // An open book whose gutter (or the steep shaded paper beside the spine)
    // is as dark as the platen falls apart into its two pages: a second
    // page-sized region beside the largest is the other page.
    Segment gap{};
    bool besideOnly = false;
    const bool joined = JoinFacingPage(contours, best, mask, gap, besideOnly);
    if (joined) JoinShadedParts(contours, mask, gap);
    const bool band = !joined && JoinShadedBand(grey, contours, best, darkMean[0], brightMean[0], mask);
    if (band) besideOnly = false;
    // The steep strip of paper next to a spine faces away from the light and
    // may be darker than the cut: the paper grows sideways into pixels that
    // are still clearly brighter than the platen.
    GrowIntoShadedPaper(grey, small, light, darkMean[0], brightMean[0], mask);
    contours.clear();
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    best = 0;
    for (std::size_t i = 1; i < contours.size(); ++i)
        if (cv::contourArea(contours[i]) > cv::contourArea(contours[best])) best = i;
    mask.setTo(0);
    cv::drawContours(mask, contours, static_cast<int>(best), cv::Scalar(255), cv::FILLED);
    const cv::Rect box = cv::boundingRect(contours[best]);
    if (box.width < 16 || box.height < 16) {
        PG_LOG_ERROR("page too small (%d x %d)", box.width, box.height);
        return PG_ERR_NOT_FOUND;
    }
    // Paper along a good part of the picture's left or right border goes on
    // beyond the picture (a light desk past the platen's edge): no sheet's side.
    for (int x : {0, sw - 1})
        if (cv::countNonZero(mask.col(x)) > box.height / 4) {
            PG_LOG_ERROR("the outline found is no page: the paper runs over the picture's %s border",
                         x == 0 ? "left" : "right");
            return PG_ERR_NOT_FOUND;
        }

    // Side lines from the middle rows: the mask's borders, moved onto the
    // brightness step beside them as the edges are (on the turned copy, the
    // right side flipped), for a steep shaded strip at a single page's spine.
    std::vector<int> ys, leftCols, rightCols;
    for (int y = box.y + box.height / 8; y < box.y + box.height * 7 / 8; ++y) {
        const std::uint8_t* r = mask.ptr(y);
        int a = box.x, b = box.x + box.width - 1;
        while (a <= b && !r[a]) ++a;
        while (b >= a && !r[b]) --b;
        if (a < b) {
            ys.push_back(y);
            leftCols.push_back(a);
            rightCols.push_back(sw - 1 - b);  // first paper column from the right
        }
    }
    {
        cv::Mat turned, turnedBack;
        cv::transpose(grey, turned);
        cv::flip(turned, turnedBack, 0);
        const int sideReach = std::max(4, box.width / 8);
        FollowEdgeStep(turned, ys, leftCols, sideReach, 2);
        FollowEdgeStep(turnedBack, ys, rightCols, sideReach, 2);
    }
    // Both sides of an open book are outer sides, where a thick book's page
    // block shows (a single page's spine side may have a steep shaded strip
    // that looks alike).
    if (joined) {
        const int blockReach = std::max(3, box.width * 6 / 100);
        StepInsideBlock(grey, ys, leftCols, 1, blockReach);
        for (int& c : rightCols) c = sw - 1 - c;
        StepInsideBlock(grey, ys, rightCols, -1, blockReach);
        for (int& c : rightCols) c = sw - 1 - c;
    }
    // Sub-pixel on the full picture, as the edges are (the search reaches over
    // a reduced pixel and a half).
    std::vector<cv::Point2f> lefts, rights;
    const float refineReach = scale * 1.5f + 2.f;
    auto refineSide = [&](int col, int y, bool fromLeft) {
        const float x = static_cast<float>(col) * scale;
        if (col <= 1 || col >= sw - 1) return static_cast<float>(col);
        const float row = (static_cast<float>(y) + 0.5f) * scale;
        return RefineEdge(bgr, row, x, refineReach, fromLeft, true) / scale;
    };
    for (std::size_t i = 0; i < ys.size(); ++i) {
        lefts.emplace_back(refineSide(leftCols[i], ys[i], true), static_cast<float>(ys[i]));
        rights.emplace_back(refineSide(sw - rightCols[i], ys[i], false), static_cast<float>(ys[i]));
    }
    float la, lb, ra, rb;
    if (!FitSide(lefts, la, lb) || !FitSide(rights, ra, rb)) {
        PG_LOG_ERROR("page sides could not be fitted");
        return PG_ERR_MODEL;
    }
    // Top and bottom edges, column by column between the side lines. A column
    // near a slanted side would meet the side first: the upper half's side
    // lines bound the top edge, the lower half's the bottom edge; the ends are
    // extended to the side lines afterwards.
    Polyline top, bottom;
    const float yTop = static_cast<float>(box.y), yMid = static_cast<float>(box.y + box.height / 2),
                yBot = static_cast<float>(box.y + box.height);
    const float width = (ra - la) * yMid + (rb - lb);
    const float margin = std::max(2.f, width * 0.005f);
    // The mask's edge first, then onto the brightness step above or below it
    // (the bottom edge on a flipped copy, read the same way).
    cv::Mat flipped;
    cv::flip(grey, flipped, 0);
    const int stepReach = std::max(4, box.height / 4);
    // Where a side meets the top (up) or bottom (down) edge: the last row,
    // walking out from the middle row over short gaps, with paper just
    // inside the side line (the middle row itself when there is none). A side
    // moved onto a shaded slope beyond the mask walks on the slope: paper
    // there is what the mask grew into, clearly brighter than the platen.
    const double shadedCut = darkMean[0] + (brightMean[0] - darkMean[0]) / 10.0;
    auto cornerRow = [&](float a, float b, float inward, bool up) {
        const int step = up ? -1 : 1, gapLimit = std::max(2, box.height / 40);
        const int dir = inward > 0 ? 1 : -1;
        int last = static_cast<int>(yMid), gap = 0;
        for (int y = last; y >= 0 && y < sh && gap <= gapLimit; y += step) {
            const int x = static_cast<int>(std::lround(a * static_cast<float>(y) + b + inward));
            bool paper = false;
            for (int k = 0; k < 4 && !paper; ++k) {
                const int xk = x + dir * k;
                paper =
                    xk >= 0 && xk < sw && (mask.at<std::uint8_t>(y, xk) || grey.at<std::uint8_t>(y, xk) > shadedCut);
            }
            if (paper) {
                last = y;
                gap = 0;
            } else {
                ++gap;
            }
        }
        return static_cast<float>(last);
    };
    // The first (left) or last column of an edge: a column beside a slanted
    // side meets the side before the edge, so the side's innermost x over the
    // half; where the side leans out toward the edge, its x where it meets
    // the edge (walking may stop short of the corner, never past it).
    auto bound = [&](float a, float b, bool left, bool fromTop) {
        const float atMid = a * yMid + b, atEnd = a * (fromTop ? yTop : yBot) + b;
        const bool leansOut = left ? atEnd < atMid : atEnd > atMid;
        const float yc = cornerRow(a, b, left ? std::max(2.f, margin) : -std::max(2.f, margin), fromTop);
        if (!leansOut || yc == yMid) return left ? std::max(atMid, atEnd) : std::min(atMid, atEnd);
        return a * yc + b;
    };
    auto trace = [&](bool fromTop, Polyline& out) {
        const float xl = bound(la, lb, true, fromTop) + margin;
        const float xr = bound(ra, rb, false, fromTop) - margin;
        // Columns between the sides with no paper in the mask (a shaded strip
        // at the spine the mask did not reach) take the row of the nearest
        // column that has some, and are searched both ways.
        std::vector<int> xs, rows;
        std::vector<bool> unmasked;
        for (int x = std::max(0, static_cast<int>(std::ceil(xl))); x <= std::min(sw - 1, static_cast<int>(xr)); ++x) {
            int a = box.y, b = box.y + box.height - 1;
            if (fromTop) {
                while (a <= b && !mask.at<std::uint8_t>(a, x)) ++a;
                rows.push_back(a < b ? a : -1);
            } else {
                while (b >= a && !mask.at<std::uint8_t>(b, x)) --b;
                rows.push_back(a < b ? sh - 1 - b : -1);  // the first paper row of the flipped copy
            }
            unmasked.push_back(rows.back() < 0);
            xs.push_back(x);
        }
        MarkRecededEnds(rows, unmasked, std::max(3, box.height / 100));
        for (int pass = 0; pass < 2; ++pass) {
            int carry = -1;
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const std::size_t i = pass == 0 ? k : rows.size() - 1 - k;
                if (!unmasked[i] || rows[i] >= 0)
                    carry = rows[i];
                else if (carry >= 0 && rows[i] < 0)
                    rows[i] = carry;
            }
        }
        if (std::find(rows.begin(), rows.end(), -1) != rows.end()) rows.assign(rows.size(), -1);
        if (!rows.empty() && rows[0] >= 0) FollowEdgeStep(fromTop ? grey : flipped, xs, rows, stepReach, 2, &unmasked);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (rows[i] < 0) continue;
            const float y = static_cast<float>(fromTop ? rows[i] : sh - rows[i]);
            out.emplace_back((static_cast<float>(xs[i]) + 0.5f) * scale, y * scale);
        }
    };
    trace(true, top);
    trace(false, bottom);
    if (top.size() < 16 || bottom.size() < 16) {
        PG_LOG_ERROR("page edges could not be traced (%zu columns)", top.size());
        return PG_ERR_MODEL;
    }
    // Sub-pixel edges on the full picture, then a light smoothing. Where the
    // page runs off the picture the frame's border is no edge: bridged.
    std::vector<bool> onTop(top.size()), onBottom(bottom.size());
    for (std::size_t i = 0; i < top.size(); ++i) {
        onTop[i] = top[i].y > 2.5f * scale;  // not at the picture's first rows
        if (onTop[i]) top[i].y = RefineEdge(bgr, top[i].x, top[i].y, refineReach, true);
    }
    for (std::size_t i = 0; i < bottom.size(); ++i) {
        onBottom[i] = bottom[i].y < (static_cast<float>(sh) - 2.5f) * scale;
        if (onBottom[i]) bottom[i].y = RefineEdge(bgr, bottom[i].x, bottom[i].y, refineReach, false);
    }
    // A page column is magnified about the picture's centre, so one edge is
    // the other scaled about the centre row: that fills most of a missing edge.
    const cv::Point2f centre(static_cast<float>(bgr.cols) / 2.f, static_cast<float>(bgr.rows) / 2.f);
    const float slant = std::atan(0.5f * (la + ra));  // of the page's columns
    FromPartner(top, onTop, bottom, onBottom, centre, slant);
    FromPartner(bottom, onBottom, top, onTop, centre, slant);
    // A notch of faint samples is bridged straight: the other edge need not
    // bend alike there (the fold's V differs at head and tail).
    const float minNotch = 0.02f * static_cast<float>(box.height) * scale;
    MarkFaintRuns(grey, scale, top, true, minNotch, onTop);
    MarkFaintRuns(grey, scale, bottom, false, minNotch, onBottom);
    if (!Bridge(top, onTop) || !Bridge(bottom, onBottom)) {
        PG_LOG_ERROR("the page runs off the picture");
        return PG_ERR_NOT_FOUND;
    }
    Smooth(top, 2);
    Smooth(bottom, 2);
    auto side = [&](float a, float b, float y0, float y1) {
        return Segment{cv::Point2f((a * y0 + b) * scale, y0 * scale), cv::Point2f((a * y1 + b) * scale, y1 * scale)};
    };
    const float yt = static_cast<float>(box.y), yb = static_cast<float>(box.y + box.height);
    o.left = side(la, lb, yt, yb);
    o.right = side(ra, rb, yt, yb);
    // An edge's end running steeply to its corner is traced again by rows.
    // Between an edge's first traced column and its side the edge is only
    // carried on at its slope, where it may turn steeply down a shaded slope
    // to the corner. Traced there column by column, the corner must land
    // where the carried edge puts it, or where it lies is not known.
    const float diagonal = std::hypot(width, static_cast<float>(box.height)) * scale;
    for (const bool isTop : {true, false})
        for (const bool atStart : {true, false}) {
            TraceSteepEnd(bgr, isTop ? top : bottom, atStart ? la : ra, (atStart ? lb : rb) * scale, atStart, isTop);
            Polyline traced = isTop ? top : bottom, plain = traced;
            if (!TraceToSide(bgr, traced, atStart ? la : ra, (atStart ? lb : rb) * scale, atStart, isTop)) continue;
            FitCurveToSides(plain, &o.left, &o.right);
            FitCurveToSides(traced, &o.left, &o.right);
            const cv::Point2f p = atStart ? plain.front() : plain.back(), q = atStart ? traced.front() : traced.back();
            if (cv::norm(p - q) > 0.007 * diagonal) {
                PG_LOG_ERROR("the page's %s %s corner is not sure: the edge traced to the side ends %.0f px away",
                             isTop ? "top" : "bottom", atStart ? "left" : "right", cv::norm(p - q));
                return PG_ERR_NOT_FOUND;
            }
        }
    FitCurveToSides(top, &o.left, &o.right);
    FitCurveToSides(bottom, &o.left, &o.right);
    o.top = std::move(top);
    o.bottom = std::move(bottom);
    // Side lines end on the curves.
    o.left = {o.top.front(), o.bottom.front()};
    o.right = {o.top.back(), o.bottom.back()};
    if (const char* why = NotAPage(o, bgr.size(), scale)) {
        PG_LOG_ERROR("the outline found is no page: %s", why);
        return PG_ERR_NOT_FOUND;
    }
    FindSpine(grey, scale, o);
    o.pageBeside = besideOnly;
    int inked = 0, rows = 0;
    if (!joined && !o.spread) {
        const char* side = PrintAtSide(bgr, o, scale, inked, rows);
        if (side) {
            // The crest of a slope in shade: the page goes on to the slope's foot.
            if (const char* why = CrossShadedSlope(bgr, scale, side[0] == 'l', o)) {
                PG_LOG_ERROR("the outline found is no page: print runs up to its lifted %s side (%d of %d rows), %s",
                             side, inked, rows, why);
                return PG_ERR_NOT_FOUND;
            }
            if (const char* whyNot = NotAPage(o, bgr.size(), scale)) {
                PG_LOG_ERROR("the outline carried over a shaded slope is no page: %s", whyNot);
                return PG_ERR_NOT_FOUND;
            }
            FindSpine(grey, scale, o);
            if (o.spread || PrintAtSide(bgr, o, scale, inked, rows)) {
                PG_LOG_ERROR("the outline carried over a shaded slope is no page: %s",
                             o.spread ? "it folds" : "print runs up to a lifted side");
                return PG_ERR_NOT_FOUND;
            }
        }
    }
    if (band)
        if (const char* corner = CornerOffThePaper(bgr, scale, darkMean[0], brightMean[0], o)) {
            PG_LOG_ERROR("the page joined across a band in shade is not sure: its %s corner lies off the paper",
                         corner);
            return PG_ERR_NOT_FOUND;
        }
    if (joined) {
        // Two pages side by side are a spread whatever the curves say; the
        // gap between them is the spine unless the fold was found near it
        // (the gap may be the whole shaded side of the fold, the fold's tip
        // lies at one end of it).
        const float width = o.top.back().x - o.top.front().x;
        const float gapX = 0.5f * (gap[0].x + gap[1].x) * scale;
        const float spineX = 0.5f * (o.spine[0].x + o.spine[1].x);
        if (!o.spread || std::abs(spineX - gapX) > 0.1f * width) {
            const float xt = gap[0].x * scale, xb = gap[1].x * scale;
            o.spine = {cv::Point2f(xt, CurveY(o.top, xt)), cv::Point2f(xb, CurveY(o.bottom, xb))};
            o.spineScore = std::max(o.spineScore, 1.f);
        }
        o.spread = true;
    }
    return PG_OK;
}

void OutlineToRecord(const BookOutline& o, EdgeAdjustRecord& r) {
    r = EdgeAdjustRecord{};
    auto put = [](PG_Point2f* dst, const Segment& s) {
        dst[0] = {s[0].x, s[0].y};
        dst[1] = {s[1].x, s[1].y};
    };
    put(r.lineLeft, o.left);
    put(r.lineRight, o.right);
    put(r.lineMiddle, o.spine);
    Polyline halves[4];
    SplitAtSpine(o.top, o.spine, halves[0], halves[2]);
    SplitAtSpine(o.bottom, o.spine, halves[1], halves[3]);
    EdgeCurve* curves[4] = {&r.LT, &r.LB, &r.RT, &r.RB};
    for (int i = 0; i < 4; ++i) {
        // Enough control points to follow a curl, few enough to drag by hand.
        Polyline ctrl = PickControlPoints(halves[i], 12);
        EdgeCurve& c = *curves[i];
        c.ctrlCount = static_cast<int>(std::min<std::size_t>(ctrl.size(), kEdgeCurveMaxCtrlPoints));
        for (int k = 0; k < c.ctrlCount; ++k)
            c.ctrlPoints[k] = {ctrl[static_cast<std::size_t>(k)].x, ctrl[static_cast<std::size_t>(k)].y};
        if (c.ctrlCount >= 2) PG_GetCurveFromCtrlPoints(c.ctrlPoints, c.ctrlCount, c.points, &c.pointCount);
    }
}

}  // namespace pg::unfold

int PG_DetectEdge4UnfoldPage_W(const char* src, EdgeAdjustRecord* record) {
    using namespace pg;
    if (!record) {
        PG_LOG_ERROR("no record given");
        return PG_ERR_PARAM;
    }
    try {
        cv::Mat image;
        int rc = LoadPicture(src, image, nullptr);
        if (rc != PG_OK) return rc;
        unfold::BookOutline outline;
        rc = unfold::DetectOutline(image, outline);
        if (rc != PG_OK) {
            PG_LOG_ERROR("no page outline, rc = %d---FileName:%s", rc, src);
            return rc;
        }
        if (outline.pageBeside && !outline.spread) {
            // Half an open book is no outline of it.
            PG_LOG_ERROR("a second page lies beside the page found, the book could not be outlined---FileName:%s", src);
            return PG_ERR_NOT_FOUND;
        }
        if (outline.spread) {
            if (const char* why = unfold::NotTwoPages(outline)) {
                PG_LOG_ERROR("the spread found is not two pages: %s---FileName:%s", why, src);
                return PG_ERR_MODEL;
            }
        }
        unfold::OutlineToRecord(outline, *record);
        return PG_OK;
    } catch (const cv::Exception& e) {
        PG_LOG_ERROR("edge detection failed: %s---FileName:%s", e.what(), src ? src : "");
        return PG_ERR_MODEL;
    } catch (const std::bad_alloc&) {
        PG_LOG_ERROR("out of memory---FileName:%s", src ? src : "");
        return PG_ERR_NO_MEMORY;
    }
}
