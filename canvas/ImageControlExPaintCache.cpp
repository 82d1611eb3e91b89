/*
 * Compares the wanted key with the stored one, redraws the bitmap through the caller's callback
 * when they differ, and then copies it to the window. The key and the valid flag are set after the
 * drawing, so a failure while renewing leaves the cache holding nothing.
 */
#include "canvas/ImageControlExPaintCache.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace {

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A copy painted 1:1 gives the same pixels as drawing directly only where
// window pixels are device pixels (at most moved by whole pixels).
bool UnscaledContext(HDC dc) {
    QPainter* p = dc ? dc->Painter() : nullptr;
    if (!p || !p->isActive()) return false;
    const QTransform t = p->deviceTransform();
    // Transform types are ordered by complexity, so this refuses scaling, rotation and shear; the
    // line below refuses a shift such as 0.5 pixel.
    if (t.type() > QTransform::TxTranslate) return false;
    return t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

}  // namespace

bool ViewPaintCache::Key::operator==(const Key& o) const {
    return pixels == o.pixels && cols == o.cols && rows == o.rows && type == o.type && step == o.step && roi == o.roi &&
           SameRect(target, o.target) && SameRect(area, o.area) && style == o.style;
}

ViewPaintCache::~ViewPaintCache() {
    if (m_bitmap) DeleteObject(m_bitmap);
}

void ViewPaintCache::Drop() {
    m_bValid = false;
    m_key = Key{};
}

bool ViewPaintCache::Paint(HDC dc, const Key& key, const std::function<void(HDC, POINT)>& draw) {
    const int w = key.area.right - key.area.left, h = key.area.bottom - key.area.top;
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels || !UnscaledContext(dc)) return false;
    const bool fresh = !Holds(key);
    if (fresh) {
        // Dropped first, so that a failed allocation below cannot leave the old key matching a
        // bitmap that is gone.
        Drop();
        // A bitmap of the same size is drawn over whole (zoom steps keep the panel's size).
        if (m_bitmap && (m_nWidth != w || m_nHeight != h)) {
            DeleteObject(m_bitmap);
            m_bitmap = nullptr;
        }
        if (!m_bitmap) m_bitmap = CreateCompatibleBitmap(dc, w, h);
        if (!m_bitmap) return false;
        m_nWidth = w;
        m_nHeight = h;
    }
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return false;
    HBITMAP old = SelectObject(memory, m_bitmap);
    if (fresh) {
        // For an area at (100, 50) the offset is (-100, -50), which puts that window point at
        // bitmap pixel (0, 0).
        draw(memory, POINT{-key.area.left, -key.area.top});
        m_key = key;
        m_bValid = true;
    }
    BitBlt(dc, key.area.left, key.area.top, w, h, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    return true;
}
