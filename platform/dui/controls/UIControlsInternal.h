#pragma once
// Small helpers shared by the standard controls' sources.
#include "platform/dui/UIControl.h"
#include "platform/dui/UIManager.h"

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

// The height of a line of the manager's font (-1: its default font); 16
// without a manager or font.
inline int LineHeight(CPaintManagerUI* manager, int font) {
    if (!manager) return 16;
    TFontInfo* info = font >= 0 ? manager->GetFontInfo(font) : manager->GetDefaultFontInfo();
    if (!info) info = manager->GetDefaultFontInfo();
    return info && info->tmHeight > 0 ? info->tmHeight : 16;
}

}  // namespace dui_controls
