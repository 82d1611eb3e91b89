/*
 * Moves the handles of a quadrilateral whose eight points share one array: corners in 0-3 and edge
 * midpoints in 4-7. MoveCutPoint clamps and re-sorts for a corner, or shifts an edge and lets
 * Follow slide its two corners along the neighbouring edges. The midpoints are derived, so each
 * accepted step recomputes them last. A caller has to pass the returned index into the next step,
 * because sorting may move the dragged corner to another place.
 */
#include "canvas/CutQuadrilateral.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;

int Trunc(double v) { return static_cast<int>(v); }

bool Same(PG_Point2f a, PG_Point2f b) { return a.x == b.x && a.y == b.y; }

// Where a corner lands on its other edge (from its grab position g to the
// neighbour's grab position s) when its coordinate along the moved axis
// becomes moved: the other coordinate follows that edge. An edge with no
// extent along the moved axis cannot be followed: the coordinate stays.
float Follow(float current, float gAlong, float gAcross, float sAlong, float sAcross, float moved) {
    // For an edge from (100, 100) to (60, 300) moved down to y = 200, the slope is -40 / 200, the
    // distance left is 100, and the result is 60 + 20 = 80.
    const int dAcross = Trunc(sAcross - gAcross);
    const int dAlong = Trunc(sAlong - gAlong);
    if (dAlong == 0) return current;
    return static_cast<float>(sAcross - Trunc(static_cast<double>(dAcross) / dAlong * Trunc(sAlong - moved)));
}

}  // namespace

void UpdateCutMidpoints(CutPoints& p) {
    for (int i = 0; i < 4; ++i) {
        const PG_Point2f a = p[i], b = p[(i + 1) % 4];
        p[4 + i] = PG_Point2f{(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
}

int SortCutCorners(CutPoints& p, PG_Point2f dragged) {
    const float cx = (p[0].x + p[1].x + p[2].x + p[3].x) / 4;
    const float cy = (p[0].y + p[1].y + p[2].y + p[3].y) / 4;
    double angle[4];
    // With y growing downwards, a square's corners come out at 45, 135, 225 and 315 degrees, which
    // is the order top-left, top-right, bottom-right, bottom-left.
    for (int i = 0; i < 4; ++i) angle[i] = std::atan2(p[i].y - cy, p[i].x - cx) * 180.0 / kPi + 180.0;
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 3 - pass; ++i)
            if (angle[i] > angle[i + 1]) {
                std::swap(angle[i], angle[i + 1]);
                std::swap(p[i], p[i + 1]);
            }
    int index = 0;
    for (int i = 0; i < 4; ++i)
        if (Same(p[i], dragged)) index = i;
    return index;
}

int MoveCutPoint(CutPoints& p, const CutPoints& grab, int h, PG_Point2f mouse, int viewWidth, int viewHeight) {
    if (h < 0 || h > 7) return h;
    if (h < 4) {
        float x = mouse.x, y = mouse.y;
        if (x < 1) x = 1;
        if (x > viewWidth) x = static_cast<float>(viewWidth - 1);
        if (y < 1) y = 1;
        if (y > viewHeight) y = static_cast<float>(viewHeight - 1);
        p[h] = PG_Point2f{x, y};
        const int index = SortCutCorners(p, p[h]);
        UpdateCutMidpoints(p);
        return index;
    }
    // i and k are the moved edge's corners, si and sk their fixed neighbours: h = 4 gives 0 and 1
    // with 3 and 2, h = 7 gives 3 and 0 with 2 and 1.
    const int i = h - 4, k = (h - 3) % 4;
    const int si = (h - 1) % 4, sk = (h - 2) % 4;
    const float a = std::fabs(grab[k].x - grab[i].x), b = std::fabs(grab[k].y - grab[i].y);
    const PG_Point2f oldI = p[i], oldK = p[k];
    // Judged from the grab points, so the axis cannot flip in the middle of a drag.
    const bool horizontal = a > b;
    // Along: the axis the edge moves on; across: the one its corners slide on.
    auto along = [horizontal](PG_Point2f& q) -> float& { return horizontal ? q.y : q.x; };
    auto across = [horizontal](PG_Point2f& q) -> float& { return horizontal ? q.x : q.y; };
    const int alongMax = (horizontal ? viewHeight : viewWidth) - 2;
    const int acrossMax = (horizontal ? viewWidth : viewHeight) - 2;
    PG_Point2f m = mouse, mid = p[h];
    const int d = Trunc(along(m) - along(mid));
    along(p[i]) += d;
    along(p[k]) += d;
    if (along(p[i]) < 1 || along(p[i]) > alongMax || along(p[k]) < 1 || along(p[k]) > alongMax) {
        p[i] = oldI;
        p[k] = oldK;
        return h;
    }
    // A copy, because the accessors need a non-const reference.
    CutPoints g = grab;
    for (const auto& [c, s] : {std::pair{i, si}, std::pair{k, sk}}) {
        // The neighbouring edge runs straight along the moved axis, so the corner has nothing to
        // slide.
        if (across(p[s]) == across(p[c])) continue;
        across(p[c]) = Follow(across(p[c]), along(g[c]), across(g[c]), along(g[s]), across(g[s]), along(p[c]));
    }
    const float ci = across(p[i]), ck = across(p[k]);
    if (!std::isfinite(ci) || !std::isfinite(ck) || ci < 1 || ci > acrossMax || ck < 1 || ck > acrossMax) {
        p[i] = oldI;
        p[k] = oldK;
        return h;
    }
    UpdateCutMidpoints(p);
    return h;
}
