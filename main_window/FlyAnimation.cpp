#include "main_window/FlyAnimation.h"

#include <algorithm>
#include <cmath>

std::vector<POINT> FlyPoints(POINT from, POINT to) {
    std::vector<POINT> points;
    const double dx = static_cast<double>(from.x) - to.x;
    const double dy = static_cast<double>(from.y) - to.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d == 0) return points;
    // Point i lies at distance d - i * d / 10 from the target: a share of
    // (10 - i) / 10 of the way, computed so that whole numbers stay whole.
    for (int i = 0; i < kFlySteps; ++i) {
        const int left = kFlySteps - i;
        points.push_back(
            POINT{static_cast<LONG>(dx * left / kFlySteps + to.x), static_cast<LONG>(dy * left / kFlySteps + to.y)});
    }
    return points;
}

RECT FlyStepRect(const RECT& window, int stepWidth, int stepHeight, POINT p) {
    const int w = std::max(0, static_cast<int>((window.right - stepWidth / 2) - (window.left + stepWidth / 2)));
    const int h = std::max(0, static_cast<int>((window.bottom - stepHeight / 2) - (window.top + stepHeight / 2)));
    const int left = p.x - w / 2;
    const int top = p.y - h / 2;
    return RECT{left, top, left + w, top + h};
}
