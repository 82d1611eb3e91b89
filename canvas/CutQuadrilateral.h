#pragma once
// The crop quadrilateral of the page-edge control: four corners (top-left,
// top-right, bottom-right, bottom-left) and the midpoints of their edges,
// in view pixels. Corner drags re-sort the corners; edge drags move one
// edge and slide its corners along their other edges.
#include "platform/pagora/EdgeRecords.h"

#include <array>

using CutPoints = std::array<PG_Point2f, 8>;

// Points 4-7 become the midpoints of corners 0-1, 1-2, 2-3, 3-0.
void UpdateCutMidpoints(CutPoints& points);

// Sorts corners 0-3 by their angle about the centre (top-left first for a
// convex quadrilateral); the new index of the point equal to dragged (the
// last one that equals it).
int SortCutCorners(CutPoints& points, PG_Point2f dragged);

// One drag step of handle index h (0-7) to mouse (relative to the control)
// in a view of viewWidth x viewHeight; grab holds the points at the start
// of the drag. Returns the handle's index afterwards (a corner may change
// places). An edge step that would put a corner outside the view leaves
// the points as they were.
int MoveCutPoint(CutPoints& points, const CutPoints& grab, int h, PG_Point2f mouse, int viewWidth, int viewHeight);
