#pragma once
// The main view's picture as it was last painted: drawn once (stretched,
// with its band) into a bitmap of the part of the window it covers, and
// copied 1:1 by every later paint until the picture, its place, its size or
// the visible part changes. The view drops it whenever it changes the
// picture's pixels.
#include "platform/dui/UIlib.h"

#include <opencv2/core.hpp>

#include <functional>

class ViewPaintCache {
public:
    // What a painted copy shows: the picture (pixels, size, region) and
    // where and how it was drawn.
    struct Key {
        const void* pixels = nullptr;
        int cols = 0, rows = 0, type = 0;
        std::size_t step = 0;
        cv::Rect roi;
        RECT target{};  // the rectangle the drawing was given
        RECT area{};    // the part of the window the copy holds
        int style = 0;  // how the picture is drawn there
        bool operator==(const Key& other) const;
    };
    // Copies larger than this many pixels are not kept (drawn directly).
    static constexpr long long kMaxPixels = 4096LL * 4096;

    ViewPaintCache() = default;
    ~ViewPaintCache();
    ViewPaintCache(const ViewPaintCache&) = delete;
    ViewPaintCache& operator=(const ViewPaintCache&) = delete;

    // Forgets what the copy shows (its bitmap is kept for the next one).
    void Drop();
    bool Holds(const Key& key) const { return m_bValid && m_bitmap && key == m_key; }
    // Paints key.area from the copy, making it first with draw when it is
    // not the copy of key; draw gets the copy's context and the offset of
    // window coordinates in it. False when no copy can be used here (too
    // large, no bitmap, a scaled context): nothing was painted.
    bool Paint(HDC dc, const Key& key, const std::function<void(HDC, POINT)>& draw);

private:
    HBITMAP m_bitmap = nullptr;
    int m_nWidth = 0, m_nHeight = 0;
    bool m_bValid = false;
    Key m_key;
};
