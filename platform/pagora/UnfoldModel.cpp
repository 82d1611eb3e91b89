// The two-directrix page model: a curved page is bounded by its top and bottom
// edge curves; every page column is the straight segment between the two
// curves at the same fraction across the page (the fraction measured across
// the mean direction of the side lines). Output columns are spaced by the
// page's arc length across (see PlanUnfold); output rows divide each segment
// evenly.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "platform/pagora/UnfoldInternal.h"

namespace pg::unfold {
namespace {

// Camera height above the platen in picture heights: an overhead document
// camera sees its field from about 1.2 times the field's long side.
constexpr float kCameraHeight = 1.6f;
constexpr float kMaxColumnRatio = 1.5f;  // longest against shortest column of a sheet

float Norm(cv::Point2f p) { return std::hypot(p.x, p.y); }

// Positions along the page axis `a`, made non-decreasing, and the fraction
// 0..1 of every curve point.
bool Fractions(const Polyline& c, cv::Point2f a, std::vector<float>& f) {
    f.resize(c.size());
    float run = -1e30f;
    for (std::size_t i = 0; i < c.size(); ++i) {
        run = std::max(run, (c[i] - c[0]).dot(a));
        f[i] = run;
    }
    float span = f.back() - f.front();
    if (span < 8.f) return false;
    for (float& v : f) v = (v - f.front()) / span;
    return true;
}

// The curve's point at fraction t (f from Fractions; hint walks forward).
cv::Point2f At(const Polyline& c, const std::vector<float>& f, float t, std::size_t& hint) {
    while (hint + 2 < f.size() && f[hint + 1] < t) ++hint;
    float span = f[hint + 1] - f[hint];
    float s = span > 1e-9f ? std::clamp((t - f[hint]) / span, 0.f, 1.f) : 0.f;
    return c[hint] + (c[hint + 1] - c[hint]) * s;
}

}  // namespace

int PlanUnfold(cv::Size src, const Polyline& topIn, const Polyline& bottomIn, PagePlan& plan) {
    if (src.empty() || topIn.size() < 2 || bottomIn.size() < 2) return PG_ERR_MODEL;
    Polyline top = topIn, bottom = bottomIn;
    if (top.back().x < top.front().x) std::reverse(top.begin(), top.end());
    if (bottom.back().x < bottom.front().x) std::reverse(bottom.begin(), bottom.end());
    cv::Point2f gl = bottom.front() - top.front(), gr = bottom.back() - top.back();
    if (Norm(gl) < 8.f || Norm(gr) < 8.f || gl.y <= 0 || gr.y <= 0) return PG_ERR_MODEL;
    cv::Point2f g = gl * (1.f / Norm(gl)) + gr * (1.f / Norm(gr));
    g *= 1.f / Norm(g);
    const cv::Point2f axis(g.y, -g.x);  // across the page, to the right
    std::vector<float> ft, fb;
    if (!Fractions(top, axis, ft) || !Fractions(bottom, axis, fb)) return PG_ERR_MODEL;

    // Matched samples of both curves.
    const float approxWidth = std::max(Length(top), Length(bottom));
    const int K = std::clamp(static_cast<int>(approxWidth / 2.f), 64, 4096);
    std::vector<cv::Point2f> T(K), B(K);
    std::vector<float> L(K);
    std::size_t ht = 0, hb = 0;
    double meanL = 0;
    for (int k = 0; k < K; ++k) {
        float t = static_cast<float>(k) / static_cast<float>(K - 1);
        T[k] = At(top, ft, t, ht);
        B[k] = At(bottom, fb, t, hb);
        L[k] = Norm(B[k] - T[k]);
        if (L[k] < 4.f || (B[k] - T[k]).dot(g) <= 0) return PG_ERR_MODEL;  // the curves cross or touch
        meanL += L[k];
    }
    meanL /= K;
    // Arc length across the page. A column lifted by z toward a camera at
    // height D above the picture's centre is magnified by s = D / (D - z)
    // about the centre; the lowest column is taken as lying on the platen, so
    // s = L / Lmin. Undoing the magnification gives each column's place on
    // the platen, the lift gives its height, and the two together the arc
    // length (in platen pixels).
    // Column lengths smoothed over +-K/60 samples (prefix sums), against edge noise.
    std::vector<double> prefix(K + 1, 0.0);
    for (int k = 0; k < K; ++k) prefix[k + 1] = prefix[k] + L[k];
    std::vector<float> sm(K);
    const int r = std::max(1, K / 60);
    for (int k = 0; k < K; ++k) {
        int a = std::max(0, k - r), b = std::min(K, k + r + 1);
        sm[k] = static_cast<float>((prefix[b] - prefix[a]) / (b - a));
    }
    const float lmin = *std::min_element(sm.begin(), sm.end());
    // A sheet's columns differ by the lift and the camera's tilt, never by
    // half again: such edges bound no page.
    const float lmax = *std::max_element(sm.begin(), sm.end());
    if (lmax > kMaxColumnRatio * lmin) {
        PG_LOG_ERROR("edges bound no page: its columns from %.0f to %.0f pixels long", lmin, lmax);
        return PG_ERR_MODEL;
    }
    const float D = kCameraHeight * static_cast<float>(src.height);
    const cv::Point2f centre(static_cast<float>(src.width) / 2.f, static_cast<float>(src.height) / 2.f);
    std::vector<float> arc(K, 0.f);
    float prevX = 0, prevZ = 0;
    for (int k = 0; k < K; ++k) {
        const float s = std::max(1.f, sm[k] / lmin);
        const float X = ((T[k] + B[k]) * 0.5f - centre).dot(axis) / s;
        const float z = D * (1.f - 1.f / s);
        if (k > 0) arc[k] = arc[k - 1] + std::hypot(X - prevX, z - prevZ);
        prevX = X;
        prevZ = z;
    }
    // Out in the picture's pixels at the page's mean magnification.
    for (float& a : arc) a *= static_cast<float>(meanL) / lmin;
    const int outW = static_cast<int>(std::lround(arc.back()));
    const int outH = static_cast<int>(std::lround(meanL));
    const int limit = 4 * std::max(src.width, src.height);
    // Flattening lengthens the edges' own length by what the lift hid, within reason.
    if (static_cast<float>(outW) > 2.f * approxWidth || static_cast<float>(outW) < 0.6f * approxWidth) {
        PG_LOG_ERROR("edges bound no page: %d pixels wide from edges %.0f long", outW, approxWidth);
        return PG_ERR_MODEL;
    }
    if (outW < 8 || outH < 8 || outW > limit || outH > limit || static_cast<std::int64_t>(outW) * outH > PG_MAX_PIXELS)
        return PG_ERR_MODEL;

    // Per output column: its segment's top end and the step per output row.
    plan.size = cv::Size(outW, outH);
    std::vector<cv::Point2f>& colTop = plan.colTop;
    std::vector<cv::Point2f>& colStep = plan.colStep;
    colTop.resize(static_cast<std::size_t>(outW));
    colStep.resize(static_cast<std::size_t>(outW));
    std::size_t k = 1;
    const float perColumn = arc.back() / static_cast<float>(outW);
    for (int j = 0; j < outW; ++j) {
        float target = (static_cast<float>(j) + 0.5f) * perColumn;
        while (k + 1 < static_cast<std::size_t>(K) && arc[k] < target) ++k;
        float span = arc[k] - arc[k - 1];
        float s = span > 1e-6f ? std::clamp((target - arc[k - 1]) / span, 0.f, 1.f) : 0.f;
        cv::Point2f t = T[k - 1] + (T[k] - T[k - 1]) * s;
        cv::Point2f b = B[k - 1] + (B[k] - B[k - 1]) * s;
        colTop[j] = t;
        colStep[j] = (b - t) * (1.f / static_cast<float>(outH));
    }

    return PG_OK;
}

void ApplyPlan(const cv::Mat& src, const PagePlan& plan, int slot, cv::Mat& page) {
    const int outW = plan.size.width, outH = plan.size.height;
    const std::vector<cv::Point2f>& colTop = plan.colTop;
    const std::vector<cv::Point2f>& colStep = plan.colStep;
    page = Buffer(slot, outH, outW, src.type());
    constexpr int kBand = 16;
    const int bands = (outH + kBand - 1) / kBand;
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& r) {
        cv::Mat map(kBand, outW, CV_32FC2);
        for (int band = r.start; band < r.end; ++band) {
            int y0 = band * kBand, rows = std::min(kBand, outH - y0);
            for (int i = 0; i < rows; ++i) {
                auto* m = map.ptr<cv::Point2f>(i);
                float v = static_cast<float>(y0 + i) + 0.5f;
                for (int j = 0; j < outW; ++j) m[j] = colTop[j] + colStep[j] * v;
            }
            cv::Mat dst = page.rowRange(y0, y0 + rows);
            cv::remap(src, dst, map.rowRange(0, rows), cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        }
    });
}

int UnfoldBetween(const cv::Mat& src, const Polyline& top, const Polyline& bottom, int slot, cv::Mat& page) {
    PagePlan plan;
    int rc = PlanUnfold(src.size(), top, bottom, plan);
    if (rc == PG_OK) ApplyPlan(src, plan, slot, page);
    return rc;
}

int RecordCurves(const EdgeAdjustRecord& record, cv::Size picture, bool halves, Polyline top[2], Polyline bottom[2]) {
    const EdgeCurve* curves[4] = {&record.LT, &record.LB, &record.RT, &record.RB};
    const char* names[4] = {"LT", "LB", "RT", "RB"};
    Polyline dense[4];
    for (int i = 0; i < 4; ++i) {
        const EdgeCurve& c = *curves[i];
        if (c.ctrlCount < 0 || c.ctrlCount > kEdgeCurveMaxCtrlPoints || c.pointCount < 0 ||
            c.pointCount > kEdgeCurveMaxPoints) {
            PG_LOG_ERROR("edge record %s counts out of range (points %d, control points %d)", names[i], c.pointCount,
                         c.ctrlCount);
            return PG_ERR_BAD_COUNT;
        }
        if (c.ctrlCount < 3) {
            PG_LOG_ERROR("edge record %s has %d control points, at least 3 are needed", names[i], c.ctrlCount);
            return PG_ERR_MODEL;
        }
        cv::Point2f ctrl[kEdgeCurveMaxCtrlPoints];
        for (int k = 0; k < c.ctrlCount; ++k) {
            float x = c.ctrlPoints[k].x, y = c.ctrlPoints[k].y;
            if (!std::isfinite(x) || !std::isfinite(y)) {
                PG_LOG_ERROR("edge record %s control point %d is not a number", names[i], k);
                return PG_ERR_PARAM;
            }
            ctrl[k] = {std::clamp(x, 0.f, static_cast<float>(picture.width)),
                       std::clamp(y, 0.f, static_cast<float>(picture.height))};
        }
        SplineThrough(ctrl, c.ctrlCount, dense[i], kEdgeCurveMaxPoints);
        if (dense[i].size() < 2) {
            PG_LOG_ERROR("edge record %s control points coincide", names[i]);
            return PG_ERR_MODEL;
        }
        if (dense[i].back().x < dense[i].front().x) std::reverse(dense[i].begin(), dense[i].end());
    }
    auto segment = [](const PG_Point2f* p) {
        return Segment{cv::Point2f(p[0].x, p[0].y), cv::Point2f(p[1].x, p[1].y)};
    };
    Segment left = segment(record.lineLeft), middle = segment(record.lineMiddle), right = segment(record.lineRight);
    if (halves) {
        top[0] = dense[0];
        bottom[0] = dense[1];
        top[1] = dense[2];
        bottom[1] = dense[3];
        for (Polyline* c : {&top[0], &bottom[0]}) FitCurveToSides(*c, &left, &middle);
        for (Polyline* c : {&top[1], &bottom[1]}) FitCurveToSides(*c, &middle, &right);
        return PG_OK;
    }
    // One page: the left and right curves joined, whichever lies further left first.
    auto join = [](const Polyline& a, const Polyline& b) {
        const Polyline& first = a.front().x <= b.front().x ? a : b;
        const Polyline& second = &first == &a ? b : a;
        Polyline out = first;
        std::size_t skip = 0;
        while (skip < second.size() && second[skip].x <= out.back().x) ++skip;
        out.insert(out.end(), second.begin() + static_cast<std::ptrdiff_t>(skip), second.end());
        return out;
    };
    top[0] = join(dense[0], dense[2]);
    bottom[0] = join(dense[1], dense[3]);
    for (Polyline* c : {&top[0], &bottom[0]}) FitCurveToSides(*c, &left, &right);
    return PG_OK;
}

}  // namespace pg::unfold
