#pragma once
// The title the window system shows for a top-level window: its own title
// through the translation map; a window without a title shows its owner's,
// one without owner the application title (set by the program; the
// executable's name until then). GetWindowText gives the title as set.
#include "platform/dui/UIBase.h"

#include <string>

void DuiSetApplicationTitle(const std::string& title);
std::string DuiShownTitle(HWND hwnd);
