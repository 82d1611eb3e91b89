#pragma once
// Page-edge records exchanged byte for byte between the image-algorithm
// library, the camera library, the file list and the edge-adjustment control.
// Little-endian, no padding: the sizes below are part of the format.
#include <cstddef>
#include <cstdint>

struct PG_Point2f {
    float x;
    float y;
};

inline constexpr int kEdgeCurveMaxPoints = 2500;
inline constexpr int kEdgeCurveMaxCtrlPoints = 40;

// One curved page edge: a dense polyline and the control points it is
// computed from (PG_GetCurveFromCtrlPoints).
struct EdgeCurve {
    PG_Point2f points[kEdgeCurveMaxPoints];
    std::int32_t pointCount;
    PG_Point2f ctrlPoints[kEdgeCurveMaxCtrlPoints];
    std::int32_t ctrlCount;
};

// The outline of an open book: three straight lines and four curves. Lines are
// two points each (first, second); (0, 0) means "not set".
struct EdgeAdjustRecord {
    PG_Point2f lineLeft[2];
    PG_Point2f lineMiddle[2];
    PG_Point2f lineRight[2];
    EdgeCurve RT;  // top edge of the right-hand page
    EdgeCurve RB;  // bottom edge of the right-hand page
    EdgeCurve LT;  // top edge of the left-hand page
    EdgeCurve LB;  // bottom edge of the left-hand page
};

// Selector bits naming one part of the record.
inline constexpr int kEdgePartMiddle = 1;
inline constexpr int kEdgePartLT = 2;
inline constexpr int kEdgePartRT = 4;
inline constexpr int kEdgePartLeft = 8;
inline constexpr int kEdgePartRight = 16;
inline constexpr int kEdgePartLB = 32;
inline constexpr int kEdgePartRB = 64;

static_assert(sizeof(PG_Point2f) == 8);
static_assert(sizeof(EdgeCurve) == 20328);
static_assert(offsetof(EdgeCurve, pointCount) == 20000);
static_assert(offsetof(EdgeCurve, ctrlPoints) == 20004);
static_assert(offsetof(EdgeCurve, ctrlCount) == 20324);
static_assert(sizeof(EdgeAdjustRecord) == 81360);
static_assert(offsetof(EdgeAdjustRecord, RT) == 48);
static_assert(offsetof(EdgeAdjustRecord, RB) == 20376);
static_assert(offsetof(EdgeAdjustRecord, LT) == 40704);
static_assert(offsetof(EdgeAdjustRecord, LB) == 61032);
