/*
 * Works out the side menu's width, from the settings or a drag, and the rectangles that follow
 * from it; nothing is kept between calls.
 */
#include "main_window/SideMenuLayout.h"

#include <algorithm>
#include <charconv>

int MenuWidthFromSetting(const std::string& stored, bool videoMode) {
    int w = 0;
    if (!videoMode) {
        const char* first = stored.data();
        const char* last = first + stored.size();
        while (first < last && *first == ' ') ++first;
        // from_chars accepts neither leading spaces nor a plus sign, so both are skipped by hand:
        // " +300" reads as 300.
        if (first < last && *first == '+') ++first;
        int value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        // A failed or overflowing parse leaves w at 0, which becomes the default below; trailing
        // text is ignored, so "300px" gives 300.
        if (ec == std::errc() && end != first) w = value;
    }
    return w < 1 ? kDefaultMenuWidth : w;
}

int DraggedMenuWidth(int startWidth, int startX, int cursorX) {
    // The offset counts from the press position, so dragging past a limit and back leaves no
    // drift.
    return std::clamp(startWidth + cursorX - startX, kMinMenuWidth, kMaxMenuWidth);
}

SideMenuRects ComputeSideMenuRects(int w, int top, int bottom, int backgroundWidth) {
    SideMenuRects r;
    r.menu = RECT{0, top, w, bottom};
    r.mask = RECT{std::max(0, w - kMenuMaskWidth), top, w, bottom};
    r.strip = RECT{w + 1, top, w + 1 + kDragStripWidth, bottom};
    const int shadowLeft = std::max(0, backgroundWidth - kShadowFromRight);
    r.shadow = RECT{shadowLeft, 40, shadowLeft + kDragStripWidth, bottom};
    return r;
}
