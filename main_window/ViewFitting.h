#pragma once
// Where the main window puts its image view inside the image panel: the
// fitted size for the display mode and the centred rectangle.
#include "core/Globals.h"
#include "platform/dui/UIBase.h"

#include <string>

// Display modes of the image panel.
inline constexpr int DISPLAY_ONE_TO_ONE = 0;  // "Display_121": the picture keeps its size
inline constexpr int DISPLAY_FIT_WIDTH = 1;   // "Display_lr"
inline constexpr int DISPLAY_FIT_HEIGHT = 2;  // "Display_ud"

// Size of the main view's picture (w x h) in a panel of pw x ph. Edit modes 1
// and 2 (frame selection, cut) scale the whole picture into the panel, also
// up; otherwise a picture larger than the panel along the mode's side is
// scaled down with its aspect kept (fitted to the height and still too wide,
// it shrinks on to the width). (0, 0) without a picture.
CImageSize ComputeViewFitSize(int pw, int ph, int w, int h, int editMode, int displayMode);
// Size of the page-edge control's picture in the panel: kept while it fits
// both ways; otherwise fitted to the width (mode 1), the height (mode 2,
// aspect kept) or whole (mode 0), also where only the other side was too
// large.
CImageSize ComputeEdgeFitSize(int pw, int ph, int w, int h, int displayMode);
// The rectangle of size centred on the panel (halves truncated).
RECT CenterInPanel(const RECT& panel, const CImageSize& size);

// Mode of a display-options choice ("Display_lr" 1, "Display_ud" 2,
// "Display_121" 0), -1 for any other name.
int DisplayModeOfOption(const std::string& name);
