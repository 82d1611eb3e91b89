#pragma once
// Internal: the rectangle arithmetic of the container and its layouts.
#include "platform/dui/UIBase.h"

#include <algorithm>

namespace dui_layout {

inline int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }
inline int Width(const RECT& rc) { return rc.right - rc.left; }
inline int Height(const RECT& rc) { return rc.bottom - rc.top; }

}  // namespace dui_layout
