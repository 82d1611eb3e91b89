#pragma once
// Small geometry of page-edge points and picture sizes.
#include "platform/pagora/EdgeRecords.h"

// The point with both coordinates multiplied by factor.
PG_Point2f ScalePt(PG_Point2f point, float factor);
// Scales the first pointCount points and the first ctrlCount control points
// in place (counts outside the arrays are limited to them).
void ScaleCurve(EdgeCurve& curve, float factor);
// width / 4 == height / 3 in integer division.
bool IsAspect4To3(int width, int height);
// x into [left, right], then y into [top, bottom] (right wins when left > right).
PG_Point2f ClampPoint2f(PG_Point2f point, int left, int top, int right, int bottom);
