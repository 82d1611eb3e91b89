// Edge curves: the polyline through the control points, and small helpers.
#include <algorithm>
#include <cmath>

#include "platform/pagora/UnfoldInternal.h"

namespace pg::unfold {
namespace {

float Dist(cv::Point2f a, cv::Point2f b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A side line that is set: neither end at (0, 0), and of some length.
bool Usable(const Segment* s) {
    if (!s) return false;
    auto unset = [](cv::Point2f p) { return p.x == 0.f && p.y == 0.f; };
    return !unset((*s)[0]) && !unset((*s)[1]) && Dist((*s)[0], (*s)[1]) > 1.f;
}

// Signed distance of p from the line through s (positive to the right of the
// downward direction, i.e. inward for a left side line).
float Side(const Segment& s, cv::Point2f p) {
    cv::Point2f d = s[1] - s[0];
    float n = std::hypot(d.x, d.y);
    return ((p.x - s[0].x) * d.y - (p.y - s[0].y) * d.x) / n * (d.y >= 0 ? 1.f : -1.f);
}

// Where the curve's segment a-b crosses the line through s, as a fraction.
bool Cross(const Segment& s, cv::Point2f a, cv::Point2f b, float& t) {
    float fa = Side(s, a), fb = Side(s, b);
    if ((fa > 0) == (fb > 0) || fa == fb) return false;
    t = fa / (fa - fb);
    return true;
}

// Trims or extends the start of curve (its first point is the end near s).
void FitStart(Polyline& c, const Segment& s) {
    if (c.size() < 2) return;
    // Inside is where the curve's far end lies.
    float inside = Side(s, c.back()) >= 0 ? 1.f : -1.f;
    if (Side(s, c.front()) * inside < 0) {
        // Starts outside: trim to the first crossing.
        for (std::size_t i = 0; i + 1 < c.size(); ++i) {
            float t;
            if (Cross(s, c[i], c[i + 1], t)) {
                cv::Point2f p = c[i] + (c[i + 1] - c[i]) * t;
                c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(i));
                c.front() = p;
                return;
            }
        }
        return;
    }
    // Starts inside: extend along the first piece of the curve, shortened
    // while it bends (a steep strip at a spine meeting the flatter page).
    std::size_t k = std::min<std::size_t>(c.size() - 1, std::max<std::size_t>(1, c.size() / 20));
    auto bends = [&](std::size_t end) {
        const Segment chord{c[0], c[end]};
        if (Dist(c[0], c[end]) < 1e-3f) return false;
        for (std::size_t i = 1; i < end; ++i)
            if (std::abs(Side(chord, c[i])) > 2.f) return true;
        return false;
    };
    while (k > 3 && bends(k)) k = k * 3 / 4;
    cv::Point2f dir = c[0] - c[k];
    float n = std::hypot(dir.x, dir.y);
    if (n < 1e-3f) return;
    float s0 = Side(s, c[0]), s1 = Side(s, c[0] + dir);
    if (std::abs(s1 - s0) < 1e-4f || (s0 - s1) * s0 < 0) return;
    float t = s0 / (s0 - s1);
    // Never more than a quarter of the curve's own length (a side line nearly
    // along the edge would send it far away).
    if (t > 0 && t * n < 0.25f * Length(c)) c.insert(c.begin(), c[0] + dir * t);
}

}  // namespace

float Length(const Polyline& line) {
    float len = 0;
    for (std::size_t i = 1; i < line.size(); ++i) len += Dist(line[i - 1], line[i]);
    return len;
}

void SplineThrough(const cv::Point2f* ctrlIn, int count, Polyline& out, int maxPoints) {
    out.clear();
    Polyline ctrl;
    for (int i = 0; i < count; ++i)
        if (ctrl.empty() || Dist(ctrl.back(), ctrlIn[i]) > 1e-3f) ctrl.push_back(ctrlIn[i]);
    if (ctrl.size() == 1 || maxPoints < 2) {
        if (!ctrl.empty()) out.push_back(ctrl[0]);
        return;
    }
    if (ctrl.empty()) return;
    const int n = static_cast<int>(ctrl.size());
    float total = 0;
    for (int i = 1; i < n; ++i) total += Dist(ctrl[i - 1], ctrl[i]);
    // About one point every two pixels.
    int budget = std::clamp(static_cast<int>(total / 2.f), n, maxPoints) - 1;
    out.reserve(static_cast<std::size_t>(budget) + 1);
    for (int i = 0; i + 1 < n; ++i) {
        cv::Point2f p1 = ctrl[i], p2 = ctrl[i + 1];
        cv::Point2f p0 = i > 0 ? ctrl[i - 1] : p1 * 2.f - p2;
        cv::Point2f p3 = i + 2 < n ? ctrl[i + 2] : p2 * 2.f - p1;
        // Centripetal knots (alpha 0.5): no loops or cusps between close points.
        auto knot = [](cv::Point2f a, cv::Point2f b) { return std::max(1e-4f, std::sqrt(Dist(a, b))); };
        float t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
        int steps = std::max(1, static_cast<int>(std::lround(budget * Dist(p1, p2) / std::max(total, 1e-3f))));
        // Keep the total within budget whatever the rounding did.
        int left = budget - static_cast<int>(out.size());
        int segmentsLeft = n - 1 - i;
        steps = std::clamp(steps, 1, std::max(1, left - (segmentsLeft - 1)));
        for (int k = 0; k < steps; ++k) {
            float t = t1 + (t2 - t1) * static_cast<float>(k) / static_cast<float>(steps);
            cv::Point2f a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
            cv::Point2f a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
            cv::Point2f a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
            cv::Point2f b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
            cv::Point2f b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
            out.push_back(b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1)));
        }
    }
    out.push_back(ctrl.back());
    if (static_cast<int>(out.size()) > maxPoints) {
        out.resize(static_cast<std::size_t>(maxPoints));
        out.back() = ctrl.back();
    }
}

Polyline PickControlPoints(const Polyline& dense, int n) {
    Polyline ctrl;
    if (dense.empty() || n < 2) return ctrl;
    float total = Length(dense);
    ctrl.push_back(dense.front());
    float walked = 0;
    std::size_t i = 1;
    for (int k = 1; k + 1 < n; ++k) {
        float target = total * static_cast<float>(k) / static_cast<float>(n - 1);
        while (i < dense.size()) {
            float step = Dist(dense[i - 1], dense[i]);
            if (walked + step >= target) {
                float t = step > 0 ? (target - walked) / step : 0.f;
                ctrl.push_back(dense[i - 1] + (dense[i] - dense[i - 1]) * t);
                break;
            }
            walked += step;
            ++i;
        }
    }
    ctrl.push_back(dense.back());
    return ctrl;
}

void FitCurveToSides(Polyline& curve, const Segment* left, const Segment* right) {
    if (curve.size() < 2) return;
    if (Usable(left)) FitStart(curve, *left);
    if (Usable(right)) {
        std::reverse(curve.begin(), curve.end());
        FitStart(curve, *right);
        std::reverse(curve.begin(), curve.end());
    }
}

}  // namespace pg::unfold

int PG_GetCurveFromCtrlPoints(const PG_Point2f* ctrlPoints, int ctrlCount, PG_Point2f* points, int* pointCount) {
    using namespace pg;
    if (!pointCount || !points || !ctrlPoints) {
        PG_LOG_ERROR("null argument");
        if (pointCount) *pointCount = 0;
        return PG_ERR_PARAM;
    }
    *pointCount = 0;
    if (ctrlCount < 2 || ctrlCount > kEdgeCurveMaxCtrlPoints) {
        PG_LOG_ERROR("control-point count %d outside 2..%d", ctrlCount, kEdgeCurveMaxCtrlPoints);
        return ctrlCount < 2 ? PG_ERR_PARAM : PG_ERR_BAD_COUNT;
    }
    cv::Point2f ctrl[kEdgeCurveMaxCtrlPoints];
    for (int i = 0; i < ctrlCount; ++i) {
        if (!std::isfinite(ctrlPoints[i].x) || !std::isfinite(ctrlPoints[i].y) || std::abs(ctrlPoints[i].x) > 1e6f ||
            std::abs(ctrlPoints[i].y) > 1e6f) {
            PG_LOG_ERROR("control point %d is not a picture position", i);
            return PG_ERR_PARAM;
        }
        ctrl[i] = {ctrlPoints[i].x, ctrlPoints[i].y};
    }
    unfold::Polyline line;
    unfold::SplineThrough(ctrl, ctrlCount, line, kEdgeCurveMaxPoints);
    for (std::size_t i = 0; i < line.size(); ++i) points[i] = {line[i].x, line[i].y};
    *pointCount = static_cast<int>(line.size());
    return PG_OK;
}
