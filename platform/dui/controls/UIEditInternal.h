#pragma once
// Internal: what the edit and rich-edit controls share about their editors.
#include "platform/dui/UIManager.h"
#include "platform/dui/UIWindow.h"

#include <QRect>
#include <QString>
#include <QWidget>

namespace dui_controls {

inline QWidget* WindowWidgetOf(CPaintManagerUI* manager) {
    if (!manager) return nullptr;
    CWindowWnd* window = GetWindowObject(manager->GetPaintWindow());
    return window ? window->GetWidget() : nullptr;
}

inline QString ColorCss(DWORD argb) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg((argb >> 16) & 0xFF)
        .arg((argb >> 8) & 0xFF)
        .arg(argb & 0xFF)
        .arg(((argb >> 24) & 0xFF) / 255.0, 0, 'f', 3);
}

inline QRect QRectOf(const RECT& rc) { return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top); }

inline RECT Deflated(RECT rc, const RECT& by) {
    rc.left += by.left;
    rc.top += by.top;
    rc.right -= by.right;
    rc.bottom -= by.bottom;
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

}  // namespace dui_controls
