#pragma once
// Small helpers shared by the standard controls' sources.
#include "platform/dui/UIControl.h"

#include <cstring>

namespace dui_controls {

inline bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }
// The VK code of a key event.
inline WPARAM KeyOf(const TEventUI& event) { return static_cast<unsigned char>(event.chKey); }
inline bool Is(LPCTSTR a, LPCTSTR b) { return std::strcmp(a, b) == 0; }
// Sets the image string member and repaints the control.
inline void SetImageMember(CControlUI* control, CDuiString& member, LPCTSTR value) {
    member = value ? value : "";
    control->Invalidate();
}

}  // namespace dui_controls
