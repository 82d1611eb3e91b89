/*
 * Computes a popup's top-left corner by trying above the anchor, then below, and clamping both
 * axes into a work area, which WorkAreaOf reads from the window's monitor or, if that query fails,
 * assumes to be 1024 by 768.
 */
#include "core/ui/PopupPlacement.h"

#include <algorithm>

POINT FitPopupBesideAnchor(const RECT& anchor, int x, int width, int height, int gap, const RECT& work) {
    int y = anchor.top - gap - height;
    if (y < work.top) {
        const int below = anchor.bottom + gap;
        // Below when that holds it, or holds more of it than above.
        if (below + height <= work.bottom || work.bottom - below > anchor.top - gap - work.top) y = below;
    }
    // The upper limit is applied last, so a popup taller than the work area starts at its top and
    // overhangs at the bottom.
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    return POINT{x, y};
}

RECT WorkAreaOf(HWND hwnd) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfo(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info)) return info.rcWork;
    return RECT{0, 0, 1024, 768};
}
