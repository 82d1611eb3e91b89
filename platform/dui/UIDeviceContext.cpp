// The device context (CDuiDC) and the GDI-shaped calls on it: pens,
// brushes, stock objects, modes and shapes. Text is in UIRender.cpp.
#include "platform/dui/UIRender.h"

#include "platform/dui/UIQt.h"

#include <QPainterPath>

#include <algorithm>
#include <cstring>

namespace {
// Built on first use and kept for the life of the process. The stock flag makes DeleteObject
// refuse it, which matters because SelectObject hands it out as the previous pen.
HPEN__* DefaultPen() {
    static HPEN__* pen = [] {
        auto* p = new HPEN__;
        p->stock = true;
        p->pen = QPen(Qt::black, 1);
        return p;
    }();
    return pen;
}
HBRUSH__* DefaultBrush() {
    static HBRUSH__* brush = [] {
        auto* b = new HBRUSH__;
        b->stock = true;
        b->brush = QBrush(Qt::white);
        return b;
    }();
    return brush;
}

// A null pen or brush means none was selected yet; drawing then uses a black pen of width 1 and a
// white brush.
void ApplyGdiState(HDC dc) {
    QPainter* p = dc->Painter();
    p->setPen(dc->pen ? dc->pen->pen : DefaultPen()->pen);
    p->setBrush(dc->brush ? dc->brush->brush : DefaultBrush()->brush);
}

Qt::PenStyle QtPenStyle(int style) {
    // The mask strips the cap, join and type bits, which ApplyCapJoin reads from the same value.
    // Unlisted styles become solid.
    switch (style & PS_STYLE_MASK) {
        case PS_DASH:
            return Qt::DashLine;
        case PS_DOT:
            return Qt::DotLine;
        case PS_DASHDOT:
            return Qt::DashDotLine;
        case PS_DASHDOTDOT:
            return Qt::DashDotDotLine;
        case PS_NULL:
            return Qt::NoPen;
        case PS_USERSTYLE:
            return Qt::CustomDashLine;
        default:
            return Qt::SolidLine;
    }
}

// Qt measures dashes in pen widths, so each length is divided by the width: 6 and 4 at width 2
// become 3 and 2. The 0.01 floor keeps a zero length from reaching Qt as 0.
void SetDashes(QPen& pen, int width, DWORD count, const DWORD* dashes) {
    if (!count || !dashes) return;
    QVector<qreal> pattern;
    qreal w = width > 0 ? width : 1;
    for (DWORD i = 0; i < count; ++i) pattern.push_back(std::max<qreal>(dashes[i], 0.01) / w);
    // Qt expects dash and gap in pairs, so an odd list repeats its last entry: 3, 1, 2 becomes 3,
    // 1, 2, 2.
    if (pattern.size() % 2) pattern.push_back(pattern.back());
    pen.setDashPattern(pattern);
}

// Cap and join bits count only together with PS_GEOMETRIC. Other pens get a flat cap and keep the
// join they already have. For geometric pens, round is the choice when neither of the tested bits
// is set.
void ApplyCapJoin(QPen& pen, int style) {
    if ((style & PS_GEOMETRIC) == 0) {
        pen.setCapStyle(Qt::FlatCap);
        return;
    }
    if (style & PS_ENDCAP_FLAT)
        pen.setCapStyle(Qt::FlatCap);
    else if (style & PS_ENDCAP_SQUARE)
        pen.setCapStyle(Qt::SquareCap);
    else
        pen.setCapStyle(Qt::RoundCap);
    if (style & PS_JOIN_BEVEL)
        pen.setJoinStyle(Qt::BevelJoin);
    else if (style & PS_JOIN_MITER)
        pen.setJoinStyle(Qt::MiterJoin);
    else
        pen.setJoinStyle(Qt::RoundJoin);
}
}  // namespace

QPen MakeArgbPen(DWORD argb, int width, int style, DWORD dashCount, const DWORD* dashes) {
    QPen pen(ArgbToQColor(argb));
    // A Qt pen of width 0 is a hairline that ignores scaling, so the width is held to at least 1.
    pen.setWidth(std::max(width, 1));
    pen.setStyle(QtPenStyle(style));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // Has to follow setStyle, which clears the dash pattern when the style changes.
    if ((style & PS_STYLE_MASK) == PS_USERSTYLE) SetDashes(pen, width, dashCount, dashes);
    return pen;
}

CDuiDC::CDuiDC(QPainter* painter) : m_painter(painter) {}
CDuiDC::~CDuiDC() = default;

HPEN CreatePen(int style, int width, COLORREF color) {
    auto* p = new HPEN__;
    p->pen = QPen(ColorrefToQColor(color));
    p->pen.setWidth(std::max(width, 1));
    p->pen.setStyle(QtPenStyle(style));
    ApplyCapJoin(p->pen, style);
    return p;
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD dashCount, const DWORD* dashes) {
    auto* p = new HPEN__;
    // Without a brush the pen is black.
    QColor c = brush ? ColorrefToQColor(brush->lbColor) : QColor(Qt::black);
    p->pen = QPen(c);
    p->pen.setWidth(std::max<int>(static_cast<int>(width), 1));
    p->pen.setStyle(brush && brush->lbStyle == BS_NULL ? Qt::NoPen : QtPenStyle(static_cast<int>(style)));
    ApplyCapJoin(p->pen, static_cast<int>(style));
    if ((style & PS_STYLE_MASK) == static_cast<DWORD>(PS_USERSTYLE))
        SetDashes(p->pen, static_cast<int>(width), dashCount, dashes);
    return p;
}

HPEN CreateArgbPen(DWORD argb, int width, int style, DWORD dashCount, const DWORD* dashes) {
    auto* p = new HPEN__;
    p->pen = MakeArgbPen(argb, width, style, dashCount, dashes);
    // With PS_GEOMETRIC the style's bits replace the flat cap and miter join set by MakeArgbPen;
    // without it both stay.
    ApplyCapJoin(p->pen, style);
    return p;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* b = new HBRUSH__;
    b->brush = QBrush(ColorrefToQColor(color));
    return b;
}

HBRUSH CreateArgbBrush(DWORD argb) {
    auto* b = new HBRUSH__;
    b->brush = QBrush(ArgbToQColor(argb));
    return b;
}

// Knows the null brush and the null pen; another index gives null, which SelectObject turns away
// without changing the context. Both objects are built once and marked stock, so DeleteObject
// leaves them alone.
HGDIOBJ GetStockObject(int index) {
    if (index == NULL_BRUSH) {
        static HBRUSH__* nullBrush = [] {
            auto* b = new HBRUSH__;
            b->stock = true;
            b->brush = QBrush(Qt::NoBrush);
            return b;
        }();
        return nullBrush;
    }
    if (index == NULL_PEN) {
        static HPEN__* nullPen = [] {
            auto* p = new HPEN__;
            p->stock = true;
            p->pen = QPen(Qt::NoPen);
            return p;
        }();
        return nullPen;
    }
    return nullptr;
}

// The object's kind decides which slot it fills, and the slot's former object is returned so the
// caller can select it back. The context stores just the pointer, so the object must outlive its
// selection.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object) return nullptr;
    HGDIOBJ old = nullptr;
    switch (object->kind) {
        case HGDIOBJ__::Pen:
            old = dc->pen;
            dc->pen = static_cast<HPEN__*>(object);
            // The first selection returns the default pen instead of null, so selecting the result
            // back works and draws as before.
            if (!old) old = DefaultPen();
            break;
        case HGDIOBJ__::Brush:
            old = dc->brush;
            dc->brush = static_cast<HBRUSH__*>(object);
            if (!old) old = DefaultBrush();
            break;
        case HGDIOBJ__::Font:
            // Fonts have no default here: the first selection returns null.
            old = dc->font;
            dc->font = static_cast<HFONT__*>(object);
            break;
    }
    return old;
}

// Select another object into the context before deleting one: no context is told, and
// ApplyGdiState reads through the stored pointer. The kind picks the derived type to delete, as
// the handle is a base pointer.
BOOL DeleteObject(HGDIOBJ object) {
    if (!object || object->stock) return FALSE;
    switch (object->kind) {
        case HGDIOBJ__::Pen:
            delete static_cast<HPEN__*>(object);
            break;
        case HGDIOBJ__::Brush:
            delete static_cast<HBRUSH__*>(object);
            break;
        case HGDIOBJ__::Font:
            delete static_cast<HFONT__*>(object);
            break;
    }
    return TRUE;
}

// Like the two colour setters below, this only stores the value and returns the former one for
// restoring later; a null context gives 0.
int SetBkMode(HDC dc, int mode) {
    if (!dc) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    if (!dc) return 0;
    COLORREF old = dc->textColor;
    dc->textColor = color;
    return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    if (!dc) return 0;
    COLORREF old = dc->bkColor;
    dc->bkColor = color;
    return old;
}

// Draws nothing; it sets the point where the next LineTo starts.
BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
    if (!dc) return FALSE;
    if (old) *old = dc->current;
    dc->current = POINT{x, y};
    return TRUE;
}

namespace {
// GDI shapes fill right/bottom-exclusive boxes; the pen is centred on the
// outline inside the box.
QRectF ShapeBox(HDC dc, int left, int top, int right, int bottom) {
    qreal w = dc->pen ? dc->pen->pen.widthF() : 1.0;
    // A null pen takes up no room, so the brush fills the whole box.
    if (dc->pen && dc->pen->pen.style() == Qt::NoPen) w = 0;
    qreal half = w / 2.0;
    // For a box from 0 to 10 and a pen of width 2 this is (1, 1) with size 8x8: the stroke reaches
    // one unit to each side, so its outer edge lies on 0 and 10.
    return QRectF(left + half, top + half, right - left - w, bottom - top - w);
}
}  // namespace

namespace {
// Draws with the context's pen and brush selected.
template <class Fn>
BOOL WithGdiState(HDC dc, bool antialias, Fn draw) {
    if (!dc) return FALSE;
    QPainter* p = dc->Painter();
    // Saving and restoring keeps this pen, brush and antialiasing from leaking into whatever else
    // is drawn with the same painter.
    p->save();
    if (antialias) p->setRenderHint(QPainter::Antialiasing, true);
    ApplyGdiState(dc);
    draw(p);
    p->restore();
    return TRUE;
}
}  // namespace

BOOL LineTo(HDC dc, int x, int y) {
    BOOL ok =
        WithGdiState(dc, false, [&](QPainter* p) { p->drawLine(QPoint(dc->current.x, dc->current.y), QPoint(x, y)); });
    // The end becomes the new current position, so successive calls draw a connected path.
    if (ok) dc->current = POINT{x, y};
    return ok;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    return WithGdiState(dc, false, [&](QPainter* p) { p->drawRect(ShapeBox(dc, left, top, right, bottom)); });
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    return WithGdiState(dc, true, [&](QPainter* p) {
        // The caller gives the full width and height of the corner ellipse, Qt wants radii: 16
        // becomes 8.
        p->drawRoundedRect(ShapeBox(dc, left, top, right, bottom), ellipseWidth / 2.0, ellipseHeight / 2.0);
    });
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return WithGdiState(dc, true, [&](QPainter* p) { p->drawEllipse(ShapeBox(dc, left, top, right, bottom)); });
}

namespace {
QPolygon ToPolygon(const POINT* points, int count) {
    QPolygon poly;
    for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
    return poly;
}
}  // namespace

BOOL Polyline(HDC dc, const POINT* points, int count) {
    // A line needs two points; fewer are refused before the painter is touched.
    if (!points || count < 2) return FALSE;
    return WithGdiState(dc, false, [&](QPainter* p) { p->drawPolyline(ToPolygon(points, count)); });
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
    if (!points || count < 2) return FALSE;
    // Unlike Polyline, this joins the last point to the first and fills the inside with the
    // selected brush.
    return WithGdiState(dc, false, [&](QPainter* p) { p->drawPolygon(ToPolygon(points, count)); });
}

int FillRect(HDC dc, const RECT* rc, HBRUSH brush) {
    if (!dc || !rc || !brush) return 0;
    // Uses the brush passed in, not the selected one, and leaves the painter's state unchanged, so
    // WithGdiState is not needed.
    dc->Painter()->fillRect(ToQRect(*rc), brush->brush);
    return 1;
}

int FrameRect(HDC dc, const RECT* rc, HBRUSH brush) {
    if (!dc || !rc || !brush) return 0;
    QPainter* p = dc->Painter();
    // QRect's right() and bottom() name the last column and row inside: left 0 and width 10 give
    // right() 9. The one-pixel frame therefore stays within the rectangle.
    QRect r = ToQRect(*rc);
    p->fillRect(QRect(r.left(), r.top(), r.width(), 1), brush->brush);
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), brush->brush);
    p->fillRect(QRect(r.left(), r.top(), 1, r.height()), brush->brush);
    p->fillRect(QRect(r.right(), r.top(), 1, r.height()), brush->brush);
    return 1;
}
