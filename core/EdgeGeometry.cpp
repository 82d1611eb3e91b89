/*
 * Scales page-edge points and curves, limits points to a rectangle and tests picture proportions.
 * ScaleCurve sends the points in use through ScalePt, and no state is kept between calls.
 */
#include "core/EdgeGeometry.h"

#include "core/LogWriter.h"

#include <algorithm>

PG_Point2f ScalePt(PG_Point2f point, float factor) {
    LOG_DEBUG("ScalePt(PG_Point2f SX=%f,SY=%f", static_cast<double>(point.x), static_cast<double>(point.y));
    return PG_Point2f{point.x * factor, point.y * factor};
}

void ScaleCurve(EdgeCurve& curve, float factor) {
    // A count of -1 becomes 0 and one past the array stops at its size, so the loops stay inside;
    // the count stored in the curve is unchanged.
    const int points = std::clamp(curve.pointCount, 0, kEdgeCurveMaxPoints);
    const int ctrl = std::clamp(curve.ctrlCount, 0, kEdgeCurveMaxCtrlPoints);
    for (int i = 0; i < points; ++i) curve.points[i] = ScalePt(curve.points[i], factor);
    for (int i = 0; i < ctrl; ++i) curve.ctrlPoints[i] = ScalePt(curve.ctrlPoints[i], factor);
}

// 1602 x 1200 passes, since both divisions give 400.
bool IsAspect4To3(int width, int height) { return width / 4 == height / 3; }

PG_Point2f ClampPoint2f(PG_Point2f point, int left, int top, int right, int bottom) {
    if (point.x < static_cast<float>(left)) point.x = static_cast<float>(left);
    if (point.x > static_cast<float>(right)) point.x = static_cast<float>(right);
    if (point.y < static_cast<float>(top)) point.y = static_cast<float>(top);
    if (point.y > static_cast<float>(bottom)) point.y = static_cast<float>(bottom);
    return point;
}
