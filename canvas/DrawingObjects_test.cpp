// The annotation drawing objects: their rectangles, styles and drawing.
#include "canvas/DrawObject.h"

#include "platform/dui/DuiTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

namespace {

// Lets the tests judge objects by the pixels they leave: Drawn paints one onto white without a
// window, and Count tells how many pixels satisfy a condition.
class DrawingObjects : public duitest::WindowTest {
protected:
    // Draws onto a white 200 x 200 picture.
    static QImage Drawn(CDrawObject& object) {
        QImage image(200, 200, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        CDuiDC dc(&painter);
        object.Draw(&dc);
        painter.end();
        return image;
    }
    static int Count(const QImage& image, const std::function<bool(QColor)>& test) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += test(image.pixelColor(x, y));
        return n;
    }
};

TEST_F(DrawingObjects, LineKeepsItsDirectionOtherShapesAreNormalised) {
    const RECT backwards{50, 80, 10, 20};
    EXPECT_EQ(CDrawShape(CDrawShape::kLine, backwards).GetRect(), backwards);
    // Kinds 3 to 7 run from kArrow to kTriangle, which is each kind except the line.
    for (int kind : {3, 4, 5, 6, 7}) EXPECT_EQ(CDrawShape(kind, backwards).GetRect(), (RECT{10, 20, 50, 80})) << kind;
    CDrawShape line(CDrawShape::kLine, RECT{});
    line.SetRect(POINT{50, 80}, POINT{10, 20});
    EXPECT_EQ(line.GetRect(), backwards);
    CDrawShape box(CDrawShape::kRectangle, RECT{});
    box.SetRect(POINT{50, 80}, POINT{10, 20});
    EXPECT_EQ(box.GetRect(), (RECT{10, 20, 50, 80}));
    box.Offset(5, -5);
    EXPECT_EQ(box.GetRect(), (RECT{15, 15, 55, 75}));

    // The line is drawn from its first point to its second.
    line.SetStyle(0xFF000000, 0xFF000000, 3, 0, 0);
    line.SetRect(POINT{180, 20}, POINT{20, 180});
    const QImage drawn = Drawn(line);
    // (100, 100) lies on the falling-left diagonal from (180, 20) to (20, 180). (30, 30) lies on
    // the other diagonal, which would be painted if the line were normalised.
    EXPECT_LT(drawn.pixelColor(100, 100).lightness(), 100);
    EXPECT_GT(drawn.pixelColor(30, 30).lightness(), 250);
}

TEST_F(DrawingObjects, FillCodesGivePenAndBrush) {
    const DWORD line = 0xFF00A000, fill = 0xFFFFFF00;
    struct Case {
        int code;
        bool pen, outline;
        Qt::BrushStyle brush;
        QColor brushColour;
    };
    for (const Case& c :
         {Case{0, true, true, Qt::NoBrush, QColor()}, Case{1, true, true, Qt::SolidPattern, QColor(255, 255, 0)},
          Case{2, true, false, Qt::SolidPattern, QColor(0, 160, 0)}, Case{3, false, false, Qt::NoBrush, QColor()},
          Case{-1, false, false, Qt::NoBrush, QColor()}}) {
        SCOPED_TRACE(c.code);
        // The rounded rectangle is the kind that draws with its own pen and brush, so the fill
        // codes show up in its pixels.
        CDrawShape shape(CDrawShape::kRoundRect, RECT{20, 20, 180, 180});
        shape.SetStyle(line, fill, 4, 1, 0);  // a style before: the new one replaces it
        shape.SetStyle(line, fill, 4, c.code, 0);
        ASSERT_EQ(shape.GetGdiPen().has_value(), c.pen);
        // One column serves for both, because a code sets pen and brush together or neither.
        ASSERT_EQ(shape.GetGdiBrush().has_value(), c.pen);
        if (!c.pen) continue;
        EXPECT_EQ(shape.GetGdiPen()->style() != Qt::NoPen, c.outline);
        EXPECT_EQ(shape.GetGdiBrush()->style(), c.brush);
        if (c.brush == Qt::SolidPattern) {
            EXPECT_EQ(shape.GetGdiBrush()->color(), c.brushColour);
        }
        const QImage drawn = Drawn(shape);
        const QColor centre = drawn.pixelColor(100, 100);
        // The outline is 4 wide and centred on y = 20, so it covers 18 to 22 and row 21 lies
        // inside it.
        const QColor border = drawn.pixelColor(100, 21);
        if (c.brush == Qt::SolidPattern)
            EXPECT_EQ(centre, c.brushColour);
        else
            EXPECT_EQ(centre, QColor(Qt::white));
        if (c.outline) {
            // White and the yellow fill have equal red and green, so a clear lead of green can
            // only come from the outline.
            EXPECT_GT(border.green(), border.red() + 50) << "green outline";
        }
    }
}

TEST_F(DrawingObjects, ArrowIsBlueAndFifteenPixelsWideWhateverTheStyle) {
    CDrawShape arrow(CDrawShape::kArrow, RECT{20, 100, 180, 100});
    // A thin, dashed, red style that the arrow has to ignore in colour, width and dashes.
    arrow.SetStyle(0xFFFF0000, 0xFFFF0000, 2, 0, 1);
    const QImage drawn = Drawn(arrow);
    auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; };
    EXPECT_EQ(Count(drawn, [](QColor c) { return c.red() > 200 && c.green() < 60; }), 0) << "no red";
    int across = 0;
    for (int y = 80; y < 120; ++y) across += blue(drawn.pixelColor(60, y));
    // The shaft spans 92.5 to 107.5, so its outer rows are half covered and too pale to count as
    // blue. That is why one pixel of tolerance is allowed.
    EXPECT_NEAR(across, 15, 1);
    // The head at the end point is wider than the shaft.
    int head = 0;
    // The head runs from x = 150 to its tip at 180 and is 30 wide at the base, so at 153 about 27
    // rows are blue.
    for (int y = 60; y < 140; ++y) head += blue(drawn.pixelColor(153, y));
    EXPECT_GT(head, 20);
    EXPECT_TRUE(blue(drawn.pixelColor(176, 100))) << "the tip reaches the end point";
    EXPECT_FALSE(blue(drawn.pixelColor(190, 100)));
}

TEST_F(DrawingObjects, StrokeBoundsAndDrawing) {
    CDrawPen stroke;
    stroke.RecalcBounds();
    EXPECT_EQ(stroke.GetRect(), RECT{});
    // Kind 2 has a fixed width of 3 * 2 = 6, so the 5 passed here affects only the drawing.
    stroke.SetStyle(0xFF0000FF, 2, 5, 0);
    EXPECT_EQ(stroke.GetGdiPen().style(), Qt::DotLine);
    EXPECT_EQ(stroke.GetGdiPen().width(), 6);
    stroke.AddPoint(POINT{100, 100});
    stroke.RecalcBounds();
    EXPECT_EQ(stroke.GetRect(), (RECT{-100, -100, 300, 300}));
    EXPECT_EQ(Count(Drawn(stroke), [](QColor c) { return c != QColor(Qt::white); }), 0) << "one point draws nothing";

    stroke.AddPoint(POINT{20, 30});
    stroke.AddPoint(POINT{150, 40});
    stroke.RecalcBounds();
    // The smallest coordinates are 20 and 30, the largest 150 and 100, each moved outwards by 200.
    EXPECT_EQ(stroke.GetRect(), (RECT{-180, -170, 350, 300}));
    const QImage solid = Drawn(stroke);
    auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 100; };
    // (60, 65) and (85, 35) are the midpoints of the two segments. They are painted because the
    // dash style 0 makes the drawing solid although the pen kind is dotted.
    EXPECT_TRUE(blue(solid.pixelColor(60, 65))) << "on the first segment";
    EXPECT_TRUE(blue(solid.pixelColor(85, 35))) << "on the second";

    // Dashes leave gaps along the line that the solid stroke fills.
    CDrawPen dashed;
    dashed.SetStyle(0xFF0000FF, 0, 3, 1);
    EXPECT_EQ(dashed.GetGdiPen().capStyle(), Qt::SquareCap);
    dashed.AddPoint(POINT{10, 100});
    dashed.AddPoint(POINT{190, 100});
    const QImage gaps = Drawn(dashed);
    int on = 0;
    for (int x = 20; x < 180; ++x) on += blue(gaps.pixelColor(x, 100));
    // 160 pixels are sampled and a solid line would fill them all. The wide limits prove both
    // dashes and gaps without depending on their exact lengths.
    EXPECT_GT(on, 40);
    EXPECT_LT(on, 140);
}

TEST_F(DrawingObjects, CommittedIntoPicturesOfEveryKind) {
    CDrawShape box(CDrawShape::kRectangle, RECT{10, 10, 50, 50});
    box.SetStyle(0xFFFFFFFF, 0, 2, 0, 0);
    for (int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
        cv::Mat m(40, 40, type, cv::Scalar::all(0));
        // Client (10, 10) is picture (0, 0); two client pixels a picture pixel.
        ASSERT_TRUE(DrawObjectIntoPicture(box, m, POINT{-10, -10}, 2.0f)) << type;
        cv::Mat grey = m;
        if (m.channels() > 1) cv::extractChannel(m, grey, 0);
        // The box's left side lands on x = (10 + 10) / 2 = 10 and its 2 px pen becomes 1 px wide,
        // so it covers half of column 10. That gives roughly mid-grey, hence 100 and not 255.
        // Pixel (20, 20) is the centre of the box and stays black.
        EXPECT_GT(grey.at<uchar>(20, 10), 100) << type;
        EXPECT_EQ(grey.at<uchar>(20, 20), 0) << type;
    }
    // One picture for each ground of refusal: the channel count, no pixels at all, and a depth
    // other than 8 bits.
    cv::Mat twoChannels(10, 10, CV_8UC2), empty, wide(10, 10, CV_16UC3);
    EXPECT_FALSE(DrawObjectIntoPicture(box, twoChannels, POINT{}, 1));
    EXPECT_FALSE(DrawObjectIntoPicture(box, empty, POINT{}, 1));
    EXPECT_FALSE(DrawObjectIntoPicture(box, wide, POINT{}, 1));
    cv::Mat fine(10, 10, CV_8UC3);
    // This picture is of an accepted kind, so the refusal comes from the zero scale alone.
    EXPECT_FALSE(DrawObjectIntoPicture(box, fine, POINT{}, 0));
}

}  // namespace
