#pragma once
// Where a popup opens beside the control it belongs to: above it when it fits
// on the screen, else below it, and always wholly inside the work area.
#include "platform/dui/UIBase.h"

// Top-left corner for a popup of width x height whose wanted left edge is x,
// gap pixels above the anchor (or below it when there is no room above).
// anchor and work are in screen coordinates.
POINT FitPopupBesideAnchor(const RECT& anchor, int x, int width, int height, int gap, const RECT& work);

// The work area of the screen that holds the window (the primary screen's
// when it lies on none).
RECT WorkAreaOf(HWND hwnd);
