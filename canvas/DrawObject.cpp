/*
 * Draws annotation objects through the QPainter inside an HDC, each from its own geometry and
 * style. A stroke keeps a list of points, a shape just a rectangle whose corners are read
 * according to its kind. DrawObjectIntoPicture wraps the picture's pixels in a QImage, sets a
 * transform and calls the same virtual Draw, so an object is committed by the code that paints it
 * on screen. Style and geometry have to be set before drawing, and Draw gives the painter back in
 * the state it found.
 */
#include "canvas/DrawObject.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

RECT Normalized(RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would replace with
// opaque.
QColor Argb(DWORD argb) { return QColor::fromRgba(static_cast<QRgb>(argb)); }

Qt::PenStyle DashOf(int dashStyle) {
    switch (dashStyle) {
        case 1:
            return Qt::DashLine;
        case 2:
            return Qt::DotLine;
        default:
            return Qt::SolidLine;
    }
}

// The width is at least 1 because Qt treats 0 as a cosmetic pen, which ignores the scaling used
// when drawing into a picture.
QPen DrawingPen(DWORD colour, int width, int dashStyle) {
    QPen pen(Argb(colour), std::max(width, 1), DashOf(dashStyle), Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

QPointF At(POINT p) { return QPointF(p.x, p.y); }

// A filled head whose tip is the line's end; the line stops at its base.
void DrawArrow(QPainter& painter, QPointF from, QPointF to) {
    const double width = CDrawShape::kArrowWidth;
    const QColor blue = Argb(CDrawShape::kArrowColour);
    const double dx = to.x() - from.x(), dy = to.y() - from.y();
    const double length = std::hypot(dx, dy);
    // The head is twice the shaft's width, 30, or the whole length of a shorter arrow. From (20,
    // 100) to (180, 100) its base lies at x = 150.
    const double head = std::min(2.0 * width, length);
    QPointF base = to;
    if (length > 0) base = QPointF(to.x() - dx / length * head, to.y() - dy / length * head);
    painter.setPen(QPen(blue, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    if (length > head) painter.drawLine(from, base);
    // Equal end points give no direction, and the division below would be by zero.
    if (length <= 0) return;
    // The unit normal times the shaft's width: the base reaches 15 to each side, so the head is
    // twice as wide as the shaft.
    const double nx = -dy / length * width, ny = dx / length * width;
    QPainterPath path;
    path.moveTo(to);
    path.lineTo(base.x() + nx, base.y() + ny);
    path.lineTo(base.x() - nx, base.y() - ny);
    path.closeSubpath();
    painter.fillPath(path, blue);
}

}  // namespace

void CDrawObject::Offset(int dx, int dy) { OffsetRect(&m_rect, dx, dy); }

void CDrawObject::SetRect(POINT first, POINT second) {
    m_rect = Normalized(RECT{first.x, first.y, second.x, second.y});
}

// ---- Free-hand stroke ----------------------------------------------------------

void CDrawPen::SetStyle(DWORD colour, int penKind, int width, int dashStyle) {
    m_nPenKind = penKind;
    m_crPen = colour;
    m_clrLine = colour;
    m_nWidth = width;
    m_nDashStyle = dashStyle;
    // The kind shapes only m_pen, which GetGdiPen returns; Draw builds its pen from the colour,
    // width and dash style. An unlisted kind keeps the earlier m_pen.
    switch (penKind) {
        case 0:
            m_pen = QPen(Argb(colour), std::max(width, 1), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
            break;
        case 1:
            m_pen = QPen(Argb(colour), 1, Qt::DashLine);
            break;
        case 2:
            m_pen = QPen(Argb(colour), 3 * penKind, Qt::DotLine);
            break;
        default:
            break;
    }
}

// AddPoint does not touch the rectangle, so this has to run after points are added and before
// GetRect is relied on.
void CDrawPen::RecalcBounds() {
    if (m_points.empty()) {
        m_rect = RECT{};
        return;
    }
    RECT r{m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y};
    for (const POINT& p : m_points) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    InflateRect(&r, 200, 200);
    m_rect = r;
}

void CDrawPen::Draw(HDC dc) {
    if (m_points.empty() || !dc || !dc->Painter()) return;
    QPainter& painter = *dc->Painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(DrawingPen(m_clrLine, m_nWidth, m_nDashStyle));
    painter.setBrush(Qt::NoBrush);
    // Starting at 1 means a single point draws nothing. Each segment is a line of its own, so a
    // dash pattern starts afresh at each point.
    for (std::size_t i = 1; i < m_points.size(); ++i) painter.drawLine(At(m_points[i - 1]), At(m_points[i]));
    painter.restore();
}

// ---- Shapes ----------------------------------------------------------------------

CDrawShape::CDrawShape(int kind, const RECT& rect) : m_nKind(kind) { m_rect = kind == kLine ? rect : Normalized(rect); }

void CDrawShape::SetRect(POINT first, POINT second) {
    if (m_nKind == kLine)
        m_rect = RECT{first.x, first.y, second.x, second.y};
    else
        CDrawObject::SetRect(first, second);
}

void CDrawShape::SetStyle(DWORD lineColour, DWORD fillColour, int width, int fillCode, int penStyle) {
    // Cleared first, so an unlisted fill code leaves both empty instead of keeping parts of the
    // previous style.
    m_pen.reset();
    m_brush.reset();
    m_nWidth = width;
    m_clrLine = lineColour;
    m_nDashStyle = penStyle;
    const QPen outline(Argb(lineColour), std::max(width, 1), DashOf(penStyle));
    switch (fillCode) {
        case 0:
            m_pen = outline;
            m_brush = QBrush(Qt::NoBrush);
            break;
        case 1:
            m_pen = outline;
            m_brush = QBrush(Argb(fillColour));
            break;
        case 2:
            // A pen that is present but draws nothing, unlike the empty optional of an unlisted
            // code: Draw would replace an empty one with the ordinary outline pen.
            m_pen = QPen(Qt::NoPen);
            m_brush = QBrush(Argb(lineColour));
            break;
        default:
            break;
    }
}

void CDrawShape::Draw(HDC dc) {
    if (!dc || !dc->Painter()) return;
    QPainter& painter = *dc->Painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const RECT& r = m_rect;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Used by the line, rectangle, ellipse and triangle, which are drawn as outlines whatever the
    // fill code. The arrow sets its own pen.
    const QPen pen = DrawingPen(m_clrLine, m_nWidth, m_nDashStyle);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (m_nKind) {
        case kLine:
            painter.drawLine(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
            break;
        case kArrow:
            DrawArrow(painter, QPointF(r.left, r.top), QPointF(r.right, r.bottom));
            break;
        case kRectangle:
            painter.drawRect(QRectF(r.left, r.top, w, h));
            break;
        case kEllipse:
            painter.drawEllipse(QRectF(r.left, r.top, w, h));
            break;
        case kRoundRect:
            // The shape's own pen and brush; the corner ellipse is w/3 by h/3.
            painter.setPen(m_pen ? *m_pen : painter.pen());
            painter.setBrush(m_brush ? *m_brush : QBrush(Qt::NoBrush));
            // Qt expects radii, hence the halves: a width of 160 gives 160 / 3 = 53 and a radius
            // of 26.5.
            painter.drawRoundedRect(QRectF(r.left, r.top, w, h), (w / 3) / 2.0, (h / 3) / 2.0, Qt::AbsoluteSize);
            break;
        case kTriangle: {
            // The apex is the top-left corner and c mirrors b about it. With left 100 and right
            // 140, c lies at x = 60, so the triangle extends one width to the left of m_rect.
            const QPointF a(r.left, r.top), b(r.right, r.bottom), c(r.right - 2 * w, r.bottom);
            painter.drawLine(a, b);
            painter.drawLine(b, c);
            painter.drawLine(c, a);
            break;
        }
        default:
            break;
    }
    painter.restore();
}

bool DrawObjectIntoPicture(CDrawObject& object, cv::Mat& picture, POINT origin, float scale) {
    // Written as a negation so that a NaN scale is refused along with zero and negative ones.
    if (picture.empty() || picture.depth() != CV_8U || !(scale > 0)) return false;
    QImage::Format format;
    switch (picture.channels()) {
        case 1:
            format = QImage::Format_Grayscale8;
            break;
        case 3:
            format = QImage::Format_BGR888;
            break;
        case 4:
            format = QImage::Format_ARGB32;
            break;
        default:
            return false;
    }
    // A region of a larger picture is replaced by a copy of its own in the caller's Mat, so the
    // larger picture stays unchanged.
    if (!picture.isContinuous()) picture = picture.clone();
    // The image borrows the Mat's memory without copying, so painting changes the picture
    // directly.
    QImage target(picture.data, picture.cols, picture.rows, static_cast<qsizetype>(picture.step[0]), format);
    QPainter painter(&target);
    if (!painter.isActive()) return false;
    // Qt applies the later call to points first: translate, then scale. With origin (-10, -10) and
    // scale 2, client point (10, 10) becomes (20, 20) and lands on pixel (10, 10). Pen widths
    // shrink by the same factor.
    painter.scale(1.0 / scale, 1.0 / scale);
    painter.translate(-origin.x, -origin.y);
    CDuiDC dc(&painter);
    object.Draw(&dc);
    painter.end();
    return true;
}
