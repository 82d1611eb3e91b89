#pragma once
// Internal: what the edit and rich-edit controls share about their editors.
#include "platform/dui/UIManager.h"
#include "platform/dui/UIQt.h"
#include "platform/dui/UIWindow.h"

#include <QFocusEvent>
#include <QString>
#include <QWidget>

#include <algorithm>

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

inline RECT Deflated(RECT rc, const RECT& by) {
    rc.left += by.left;
    rc.top += by.top;
    rc.right -= by.right;
    rc.bottom -= by.bottom;
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

// A selection bound within a text of length characters (negative: its end).
inline int SelectionBound(long position, int length) { return position < 0 ? length : std::min<int>(position, length); }

// A focus loss that takes the library's focus too: not a popup opening, not
// the window losing activation.
inline bool FocusMovesAway(const QFocusEvent* e) {
    return e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
}

// The editor's placeholder (the translated tip), the control's font and its
// flat look: no frame, the given colours, the selection in the skin's blue;
// extra adds style-sheet declarations for the editor's type.
template <class Editor>
void ApplyEditorLook(Editor* e, const QString& type, CPaintManagerUI* manager, const CDuiString& tip, int font,
                     DWORD background, DWORD text, const QString& extra = QString()) {
    e->setPlaceholderText(QString::fromStdString(CPaintManagerUI::TranslateText(tip.c_str())));
    if (manager)
        if (const QFont* f = GetDuiFontQFont(manager->GetFont(font))) e->setFont(*f);
    e->setStyleSheet(QStringLiteral("%1{border:none;padding:0;margin:0;background:%2;color:%3;"
                                    "selection-background-color:#2F7CF6;selection-color:#FFFFFF;%4}")
                         .arg(type, ColorCss(background), ColorCss(text), extra));
}

}  // namespace dui_controls
