// The crop quadrilateral's geometry: sorting corners, corner and edge drags,
// edges without extent along the moved axis; the working picture names.
#include "canvas/CutQuadrilateral.h"
#include "canvas/EdgePictureNames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CutPoints Quad(PG_Point2f a, PG_Point2f b, PG_Point2f c, PG_Point2f d) {
    CutPoints p{};
    p[0] = a;
    p[1] = b;
    p[2] = c;
    p[3] = d;
    UpdateCutMidpoints(p);
    return p;
}

void ExpectPoint(PG_Point2f p, float x, float y, const char* what) {
    EXPECT_FLOAT_EQ(p.x, x) << what;
    EXPECT_FLOAT_EQ(p.y, y) << what;
}

TEST(CutQuadrilateral, CornerDraggedPastItsNeighbourIsResortedAndKeepsItsIndex) {
    const CutPoints grab = Quad({100, 100}, {300, 100}, {300, 300}, {100, 300});
    CutPoints p = grab;
    // Top-left dragged to the right of top-right: it becomes the top-right corner.
    int h = MoveCutPoint(p, grab, 0, {400, 120}, 800, 600);
    EXPECT_EQ(h, 1);
    ExpectPoint(p[0], 300, 100, "top-left");
    ExpectPoint(p[1], 400, 120, "the dragged corner");
    ExpectPoint(p[4], 350, 110, "midpoints follow");
    // The drag goes on with the same physical point.
    h = MoveCutPoint(p, grab, h, {410, 130}, 800, 600);
    EXPECT_EQ(h, 1);
    ExpectPoint(p[1], 410, 130, "the dragged corner");
    // Corners stay inside the view.
    h = MoveCutPoint(p, grab, h, {-5, 900}, 800, 600);
    EXPECT_GE(p[h].x, 1);
    EXPECT_LE(p[h].y, 599);
}

TEST(CutQuadrilateral, EdgeMovesSlideTheCornersOrAreRefused) {
    // A slanted left edge: moving the top edge down slides corner 0 along it.
    const CutPoints grab = Quad({100, 100}, {300, 100}, {300, 300}, {60, 300});
    struct Case {
        const char* what;
        PG_Point2f mouse;
        bool moved;
        PG_Point2f c0, c1;
    } cases[] = {
        {"down by 100", {200, 200}, true, {80, 200}, {300, 200}},
        {"above the picture", {200, -20}, false, {100, 100}, {300, 100}},
        {"below height - 2", {200, 700}, false, {100, 100}, {300, 100}},
    };
    for (const Case& c : cases) {
        CutPoints p = grab;
        EXPECT_EQ(MoveCutPoint(p, grab, 4, c.mouse, 800, 600), 4) << c.what;
        ExpectPoint(p[0], c.c0.x, c.c0.y, c.what);
        ExpectPoint(p[1], c.c1.x, c.c1.y, c.what);
        ExpectPoint(p[4], (c.c0.x + c.c1.x) / 2, (c.c0.y + c.c1.y) / 2, c.what);
        ExpectPoint(p[2], 300, 300, c.what);
    }
    // A corner that would slide off the side takes both back.
    const CutPoints steep = Quad({100, 100}, {300, 100}, {300, 300}, {2, 104});
    CutPoints p = steep;
    MoveCutPoint(p, steep, 4, {200, 140}, 800, 600);
    ExpectPoint(p[0], 100, 100, "refused corner");
    ExpectPoint(p[1], 300, 100, "its partner");
}

TEST(CutQuadrilateral, NeighbourEdgeWithoutExtentKeepsTheCornerDefined) {
    // The edge 3-0 is horizontal: moving the top edge cannot slide corner 0
    // along it, so corner 0 moves straight down.
    const CutPoints grab = Quad({100, 100}, {300, 100}, {300, 300}, {50, 100});
    CutPoints p = grab;
    MoveCutPoint(p, grab, 4, {200, 150}, 800, 600);
    ASSERT_TRUE(std::isfinite(p[0].x) && std::isfinite(p[1].x));
    ExpectPoint(p[0], 100, 150, "corner 0");
    ExpectPoint(p[1], 300, 150, "corner 1");
    // The same for a vertical move along a vertical neighbour edge.
    const CutPoints tall = Quad({100, 100}, {300, 100}, {300, 300}, {100, 50});
    p = tall;
    MoveCutPoint(p, tall, 7, {150, 200}, 800, 600);
    ASSERT_TRUE(std::isfinite(p[0].y) && std::isfinite(p[3].y));
    EXPECT_FLOAT_EQ(p[0].x, 150);
}

TEST(EdgePictureNames, OtherHalfAndWorkingNames) {
    EXPECT_EQ(OtherHalfPath("/s/IMG_1L.jpg"), "/s/IMG_1R.jpg");
    EXPECT_EQ(OtherHalfPath("/s/IMG_1R.jpg"), "/s/IMG_1L.jpg");
    EXPECT_EQ(OtherHalfPath("/s/IMG_1.jpg"), "/s/IMG_L.jpg");
    EXPECT_EQ(OtherHalfPath("a.jp"), "a.jp");
    const SpreadPictureNames s = SpreadNames("/w/", "/src/IMG_2L.jpg");
    EXPECT_EQ(s.leftBase, "/w/baseIMG_2LL.jpg");
    EXPECT_EQ(s.rightResult, "/w/IMG_2LR.jpg");
    // A name with two dots: N before the first dot, E everything after it.
    const PagePictureNames c = CropPreviewNames("/w", "/src/page.scan.jpg", 42);
    EXPECT_EQ(c.base, "/w/page_base_42.scan.jpg");
    EXPECT_EQ(c.result, "/w/page_dst_42.scan.jpg");
    EXPECT_EQ(PagePreviewNames("/w/", 7).result, "/w/preview_7.jpg");
}

}  // namespace
