#pragma once
// Annotation drawing objects over a picture: a free-hand stroke and simple
// shapes (line, arrow, rectangle, ellipse, rounded rectangle, triangle), in
// the owning control's client coordinates. Drawn with Qt pens and brushes.
#include "platform/dui/UIlib.h"

#include <QBrush>
#include <QPen>

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

class CDrawObject {
public:
    CDrawObject() = default;
    virtual ~CDrawObject() = default;
    CDrawObject(const CDrawObject&) = delete;
    CDrawObject& operator=(const CDrawObject&) = delete;

    virtual void Draw(HDC dc) = 0;
    virtual void Offset(int dx, int dy);
    // The rectangle between the two points, normalised.
    virtual void SetRect(POINT first, POINT second);
    const RECT& GetRect() const { return m_rect; }

protected:
    RECT m_rect;
};

class CDrawPen : public CDrawObject {
public:
    // Pen kinds: 0 square-ended pen of the width, 1 dashed 1 px, 2 dotted 6 px.
    // Dash styles of the drawing: 0 solid, 1 dashes, 2 dots, others solid.
    void SetStyle(DWORD colour, int penKind, int width, int dashStyle);
    void AddPoint(POINT pt) { m_points.push_back(pt); }
    // The points' bounds grown by 200 on each side (empty without points).
    void RecalcBounds();
    void Draw(HDC dc) override;

    const std::vector<POINT>& GetPoints() const { return m_points; }
    const QPen& GetGdiPen() const { return m_pen; }
    int GetWidth() const { return m_nWidth; }
    DWORD GetLineColour() const { return m_clrLine; }
    int GetDashStyle() const { return m_nDashStyle; }

private:
    std::vector<POINT> m_points;
    QPen m_pen{Qt::NoPen};
    int m_nPenKind = 0;
    DWORD m_crPen = 0;
    int m_nWidth = 1;
    DWORD m_clrLine = 0;
    int m_nDashStyle = 0;
};

class CDrawShape : public CDrawObject {
public:
    enum Kind { kLine = 2, kArrow = 3, kRectangle = 4, kEllipse = 5, kRoundRect = 6, kTriangle = 7 };
    static constexpr DWORD kArrowColour = 0xFF0000FF;
    static constexpr int kArrowWidth = 15;

    // A line keeps its direction from the first to the second point; every
    // other kind is normalised.
    CDrawShape(int kind, const RECT& rect);
    // Fill codes: 0 outline only, 1 outline and fill colour, 2 filled in the
    // line colour without outline; any other: neither pen nor brush.
    void SetStyle(DWORD lineColour, DWORD fillColour, int width, int fillCode, int penStyle);
    void SetRect(POINT first, POINT second) override;
    void Draw(HDC dc) override;

    int GetKind() const { return m_nKind; }
    const std::optional<QPen>& GetGdiPen() const { return m_pen; }
    const std::optional<QBrush>& GetGdiBrush() const { return m_brush; }
    int GetWidth() const { return m_nWidth; }
    DWORD GetLineColour() const { return m_clrLine; }

private:
    int m_nKind;
    std::optional<QPen> m_pen;
    std::optional<QBrush> m_brush;
    int m_nWidth = 1;
    DWORD m_clrLine = 0;
    int m_nDashStyle = 0;
};

// Draws the object into a picture (8-bit, 1, 3 or 4 channels): a client
// point p lands on picture pixel (p - origin) / scale. False for a picture
// it cannot draw into.
bool DrawObjectIntoPicture(CDrawObject& object, cv::Mat& picture, POINT origin, float scale);
