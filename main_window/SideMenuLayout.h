#pragma once
// Geometry of the main window's resizable side menu: the menu, the mask over
// its right edge, the drag strip beside it and the file list's shadow.
#include "platform/dui/UIBase.h"

#include <string>

inline constexpr int kDefaultMenuWidth = 200;
inline constexpr int kMinMenuWidth = 70;
inline constexpr int kMaxMenuWidth = 1000;
inline constexpr int kMenuMaskWidth = 30;
inline constexpr int kDragStripWidth = 6;
inline constexpr int kShadowFromRight = 260;

struct SideMenuRects {
    RECT menu;
    RECT mask;
    RECT strip;
    RECT shadow;
};

// The menu width stored in the settings: missing, empty or non-numeric text
// and widths below 1 give the default; the presenter start ignores what is
// stored. Other widths are used as they stand (only a drag clamps them).
int MenuWidthFromSetting(const std::string& stored, bool videoMode);
// The width while dragging: the width at the press moved by the cursor,
// held between 70 and 1000.
int DraggedMenuWidth(int startWidth, int startX, int cursorX);
// The four rectangles for a menu of width w between top and bottom, in a
// background of width backgroundWidth. The strip starts 1 pixel right of the
// menu; the shadow keeps top 40; the mask never starts left of 0.
SideMenuRects ComputeSideMenuRects(int w, int top, int bottom, int backgroundWidth);
