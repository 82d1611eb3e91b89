/*
 * Carries a crop between edit box texts, slider thumb positions and picture pixels. Names and
 * texts are parsed into a rectangle, which is scaled onto the preview's span to place the thumbs;
 * the way back divides by the same scale and clips to the picture. A trip through the thumbs
 * truncates and may shift an edge by some pixels. No state is kept between calls, and RECT{}
 * mostly stands for a rectangle that cannot be given.
 */
#include "batch/CutGeometry.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Marks an edge that is not cut. CutBoxNumber reads it as 0, so a box in which 0 means something
// else must be tested with IsNoCut first.
constexpr const char* kNoCut = "--";

int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Drops the fraction toward zero. NaN gives 0, and the value is clamped before the cast because
// casting a float outside the integer range is undefined behaviour.
int Truncate(float v) {
    if (!(v == v)) {
        return 0;
    }
    return ClampToInt(static_cast<long long>(std::clamp<double>(v, INT_MIN, INT_MAX)));
}

bool IsNoCut(const std::string& text) { return text == kNoCut; }

std::string Decimal(long long v) { return std::to_string(v); }

}  // namespace

std::string CutBoxEdge(const std::string& name) {
    const auto pos = name.rfind('_');
    return pos == std::string::npos ? name : name.substr(pos + 1);
}

// Reading stops at the first character that is no digit, so " 12px" gives 12, and "--" gives 0
// because the first dash is taken as the sign and the second ends the number.
int CutBoxNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Capping at each digit keeps v * 10 far below the long long limit however long the text
        // is; a negative number therefore bottoms out at -INT_MAX.
        v = std::min<long long>(v * 10 + (text[i] - '0'), INT_MAX);
    }
    return static_cast<int>(negative ? -v : v);
}

int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const long long num = static_cast<long long>(a) * b;
    const long long absNum = num < 0 ? -num : num;
    const long long absDen = c < 0 ? -static_cast<long long>(c) : c;
    // Adding half the divisor to the magnitudes rounds halves away from zero once the sign is put
    // back: -5 * 1 / 2 becomes (5 + 1) / 2 = 3, then -3.
    long long q = (absNum + absDen / 2) / absDen;
    if ((num < 0) != (c < 0)) {
        q = -q;
    }
    if (q > INT_MAX || q < INT_MIN) {
        return -1;
    }
    return static_cast<int>(q);
}

RECT MakeRect(int left, int top, int right, int bottom) {
    RECT r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    return r;
}

int RectWidth(const RECT& r) { return static_cast<int>(r.right - r.left); }
int RectHeight(const RECT& r) { return static_cast<int>(r.bottom - r.top); }

RECT NormalizeRect(const RECT& r) {
    return MakeRect(static_cast<int>(std::min(r.left, r.right)), static_cast<int>(std::min(r.top, r.bottom)),
                    static_cast<int>(std::max(r.left, r.right)), static_cast<int>(std::max(r.top, r.bottom)));
}

RECT Intersect(const RECT& a, const RECT& b) {
    const RECT r =
        MakeRect(static_cast<int>(std::max(a.left, b.left)), static_cast<int>(std::max(a.top, b.top)),
                 static_cast<int>(std::min(a.right, b.right)), static_cast<int>(std::min(a.bottom, b.bottom)));
    // Rectangles that merely touch count as not meeting, so the result has a positive width and
    // height or is RECT{}.
    if (r.left >= r.right || r.top >= r.bottom) {
        return RECT{};
    }
    return r;
}

bool RectInside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom && inner.left <= inner.right && inner.top <= inner.bottom;
}

// Finds each edge by box name, so the order within the first four boxes is free; an edge that no
// box names stays 0. With q.right at 2000, "1800" in EditL_Left gives left = 2000 - 1800 = 200.
RECT BaselineRectFromEdits(const RECT& q, const CutBoxes& boxes) {
    RECT r{};
    if (boxes.size() < 4) {
        return r;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const CutBox& box = boxes[i];
        const std::string edge = CutBoxEdge(box.name);
        const long long v = CutBoxNumber(box.text);
        if (edge == "Top") {
            r.top = ClampToInt(q.top + v);
        } else if (edge == "Bottom") {
            r.bottom = ClampToInt(q.bottom - v);
        } else if (edge == "Left") {
            if (box.name == "EditL_Left") {
                r.left = IsNoCut(box.text) ? q.left : ClampToInt(q.right - v);
            } else {
                r.left = ClampToInt(q.left + v);
            }
        } else if (edge == "Right") {
            if (box.name == "EditR_Right") {
                // The number is the right coordinate itself, capped at the picture's edge.
                r.right = IsNoCut(box.text) ? q.right : ClampToInt(std::min<long long>(v, q.right));
            } else {
                r.right = ClampToInt(q.right - v);
            }
        }
    }
    // Clipping comes last, so a negative strip width such as "-40" ends at the picture's edge and
    // crossed edges give RECT{}.
    return Intersect(r, q);
}

// Boxes with an unknown edge name keep their text. The two outer boxes get "--" instead of a
// number at d == 0, the form that BaselineRectFromEdits turns back into the picture's edge.
void WriteEditsFromRect(const RECT& p, const RECT& r, CutBoxes& boxes) {
    for (std::size_t i = 0; i < boxes.size() && i < 4; ++i) {
        CutBox& box = boxes[i];
        const std::string edge = CutBoxEdge(box.name);
        if (edge == "Top") {
            box.text = Decimal(r.top - p.top);
        } else if (edge == "Bottom") {
            box.text = Decimal(p.bottom - r.bottom);
        } else if (edge == "Left") {
            const long long d = r.left - p.left;
            if (box.name == "EditL_Left") {
                box.text = d == 0 ? kNoCut : Decimal(p.right - r.left);
            } else {
                box.text = Decimal(d);
            }
        } else if (edge == "Right") {
            const long long d = p.right - r.right;
            if (box.name == "EditR_Right") {
                box.text = d == 0 ? kNoCut : Decimal(r.right);
            } else {
                box.text = Decimal(d);
            }
        }
    }
}

RECT ThumbsToSourceRect(const RECT& t, const RECT& span, const RECT& picture, float scale) {
    // The equality test returns the picture exactly, without the losses of dividing and
    // truncating; the scale test guards the divisions below.
    if (std::fabs(scale) < 1e-6f || t == span) {
        return picture;
    }
    const RECT moved = MakeRect(Truncate((t.left - span.left) / scale), Truncate((t.top - span.top) / scale),
                                Truncate((t.right - span.left) / scale), Truncate((t.bottom - span.top) / scale));
    return Intersect(moved, picture);
}

// Each edge is scaled as a distance from its own picture edge and taken off the same side of the
// span, so the whole picture fills the span exactly even where picture size times scale is no
// whole number.
RECT PictureRectToThumbs(const RECT& b, const RECT& picture, const RECT& span, float scale) {
    const int left = Truncate(static_cast<float>(b.left - picture.left) * scale);
    const int top = Truncate(static_cast<float>(b.top - picture.top) * scale);
    const int right = Truncate(static_cast<float>(picture.right - b.right) * scale);
    const int bottom = Truncate(static_cast<float>(picture.bottom - b.bottom) * scale);
    const RECT r =
        NormalizeRect(MakeRect(static_cast<int>(span.left) + left, static_cast<int>(span.top) + top,
                               static_cast<int>(span.right) - right, static_cast<int>(span.bottom) - bottom));
    if (!RectInside(r, span)) {
        return RECT{};
    }
    return r;
}

RECT BaselineToThumbsRect(const CutBoxes& boxes, const RECT& picture, const RECT& span, float scale) {
    return PictureRectToThumbs(BaselineRectFromEdits(picture, boxes), picture, span, scale);
}

RECT FrameToSourceRect(const RECT& frame, const RECT& display, SIZE size) {
    const RECT whole = MakeRect(0, 0, static_cast<int>(size.cx), static_cast<int>(size.cy));
    if (size.cx <= 0 || size.cy <= 0) {
        return whole;
    }
    const long long margins[4] = {frame.left - display.left, frame.top - display.top, display.right - frame.right,
                                  display.bottom - frame.bottom};
    // The smaller ratio serves both directions and is then cut to a whole percentage: 0.257 gives
    // k = 25.
    const float s = std::min(static_cast<float>(RectWidth(display)) / static_cast<float>(size.cx),
                             static_cast<float>(RectHeight(display)) / static_cast<float>(size.cy));
    const int k = Truncate(s * 100.0f);
    int m[4];
    for (int i = 0; i < 4; ++i) {
        const int margin = ClampToInt(margins[i]);
        if (k >= 1) {
            // Two steps, each rounded: a margin of 10 at k = 25 gives 10 * 10000 / 25 = 4000
            // hundredths of a pixel, then 40 pixels.
            m[i] = MulDiv(MulDiv(margin, 10000, k), 1, 100);
        } else if (s > 0.0f) {
            // Views below 1 % scale: the percentage is 0 and cannot divide.
            m[i] = ClampToInt(std::llround(static_cast<double>(margin) / s));
        } else {
            // A display without width or height yields no margins, so the whole picture is
            // returned.
            m[i] = 0;
        }
    }
    return MakeRect(m[0], m[1], ClampToInt(static_cast<long long>(size.cx) - m[2]),
                    ClampToInt(static_cast<long long>(size.cy) - m[3]));
}

// The right end is hMax less the gap between preview and panel. A preview ending 50 above the
// panel's bottom, with a vertical range of 0 to 600, ends at 550.
RECT PreviewSpan(const RECT& preview, const RECT& panel, const SliderRanges& ranges, int leftPadding) {
    return MakeRect(static_cast<int>(preview.left - panel.left) + ranges.hMin,
                    static_cast<int>(preview.top - panel.top),
                    ranges.hMax - static_cast<int>((panel.right - leftPadding) - preview.right),
                    static_cast<int>(preview.bottom - panel.bottom) + (ranges.vMax - ranges.vMin));
}

// v2 gives the top edge: with vMax 600 and v2 = 550, top is 50. ValuesFromThumbs needs the same
// vMax to undo this.
RECT ThumbsFromValues(int h1, int h2, int v1, int v2, int vMax) { return MakeRect(h1, vMax - v2, h2, vMax - v1); }

ThumbValues ValuesFromThumbs(const RECT& thumbs, int vMax) {
    ThumbValues v;
    v.h1 = static_cast<int>(thumbs.left);
    v.h2 = static_cast<int>(thumbs.right);
    v.v1 = vMax - static_cast<int>(thumbs.bottom);
    v.v2 = vMax - static_cast<int>(thumbs.top);
    return v;
}

// In margin mode "--" needs no test, since it reads as a margin of 0. In centre mode 300 on a
// picture 800 high gives top 400 - 300 = 100. The result is neither clipped nor put in order.
RECT FrameFromBaselines(const RECT& r, const CutBoxes& boxes, bool marginMode) {
    RECT f{};
    if (boxes.size() < 4) {
        return f;
    }
    const long long cx = (r.left + r.right) / 2;
    const long long cy = (r.top + r.bottom) / 2;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string side = CutBoxEdge(boxes[i].name);
        const long long v = CutBoxNumber(boxes[i].text);
        const bool edge = !marginMode && IsNoCut(boxes[i].text);
        if (side == "up") {
            f.top = ClampToInt(marginMode ? r.top + v : edge ? 0 : cy - v);
        } else if (side == "down") {
            f.bottom = ClampToInt(marginMode ? r.bottom - v : edge ? RectHeight(r) : cy + v);
        } else if (side == "left") {
            f.left = ClampToInt(marginMode ? r.left + v : edge ? 0 : cx - v);
        } else if (side == "right") {
            f.right = ClampToInt(marginMode ? r.right - v : edge ? RectWidth(r) : cx + v);
        }
    }
    return f;
}

// Uses the same halved centre as FrameFromBaselines, so an odd size loses nothing on the way back.
// A top edge below the centre gives a negative number, which CutBoxNumber reads with its sign.
void BaselinesFromFrame(const RECT& frame, const RECT& r, bool marginMode, CutBoxes& boxes) {
    const RECT f = NormalizeRect(frame);
    const long long cx = (r.left + r.right) / 2;
    const long long cy = (r.top + r.bottom) / 2;
    for (std::size_t i = 0; i < boxes.size() && i < 4; ++i) {
        CutBox& box = boxes[i];
        const std::string side = CutBoxEdge(box.name);
        if (side == "up") {
            box.text = marginMode ? Decimal(f.top - r.top) : f.top == r.top ? kNoCut : Decimal(cy - f.top);
        } else if (side == "down") {
            box.text = marginMode             ? Decimal(r.bottom - f.bottom)
                       : f.bottom == r.bottom ? kNoCut
                                              : Decimal(f.bottom - cy);
        } else if (side == "left") {
            box.text = marginMode ? Decimal(f.left - r.left) : f.left == r.left ? kNoCut : Decimal(cx - f.left);
        } else if (side == "right") {
            box.text = marginMode ? Decimal(r.right - f.right) : f.right == r.right ? kNoCut : Decimal(f.right - cx);
        }
    }
}

RECT SliderFrameToPicture(const RECT& sliderFrame, const RECT& display, const RECT& picture, float scale) {
    // Tested here first because ThumbsToSourceRect would answer a zero scale with the whole
    // picture.
    if (std::fabs(scale) < 1e-6f) {
        return RECT{};
    }
    return ThumbsToSourceRect(sliderFrame, display, picture, scale);
}

RECT SliderFrameToWindow(const RECT& sliderFrame, const RECT& display, const RECT& view) {
    const int dx = static_cast<int>(view.left - display.left);
    const int dy = static_cast<int>(view.top - display.top);
    return MakeRect(static_cast<int>(sliderFrame.left) + dx, static_cast<int>(sliderFrame.top) + dy,
                    static_cast<int>(sliderFrame.right) + dx, static_cast<int>(sliderFrame.bottom) + dy);
}

SIZE FitSize(int w, int h, int availW, int availH) {
    SIZE s;
    if (w <= 0 || h <= 0) {
        return s;
    }
    if (w > availW || h > availH) {
        const float k = std::min(static_cast<float>(availW) / static_cast<float>(w),
                                 static_cast<float>(availH) / static_cast<float>(h));
        // The lower bound of 0 keeps negative available space from giving a negative size.
        s.cx = std::max(0, Truncate(static_cast<float>(w) * k));
        s.cy = std::max(0, Truncate(static_cast<float>(h) * k));
    } else {
        s.cx = w;
        s.cy = h;
    }
    return s;
}
