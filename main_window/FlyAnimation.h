#pragma once
// The path of a task window shrinking into the task indicator: ten centre
// points from the window's centre towards the indicator's.
#include "platform/dui/UIBase.h"

#include <vector>

inline constexpr int kFlySteps = 10;

// The centre points, the first at from, each a tenth of the distance nearer
// to; the last lies a tenth of the way from to back towards from. Empty
// when the two points are equal (nothing to fly).
std::vector<POINT> FlyPoints(POINT from, POINT to);
// The window rectangle of one step: shrunk by half the step sizes on each
// side and centred on p.
RECT FlyStepRect(const RECT& window, int stepWidth, int stepHeight, POINT p);
