// Cursors: the pointer position and the cursor shown over the window under
// the pointer.
#include "platform/dui/UIInternal.h"

#include <QCursor>

BOOL GetCursorPos(POINT* pt) {
    if (!pt) return FALSE;
    QPoint p = QCursor::pos();
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    QCursor::setPos(x, y);
    return TRUE;
}

namespace {
Qt::CursorShape ShapeOfId(std::uintptr_t id) {
    switch (id) {
        case 32513:
            return Qt::IBeamCursor;
        case 32514:
            return Qt::WaitCursor;
        case 32515:
            return Qt::CrossCursor;
        case 32642:
            return Qt::SizeFDiagCursor;
        case 32643:
            return Qt::SizeBDiagCursor;
        case 32644:
            return Qt::SizeHorCursor;
        case 32645:
            return Qt::SizeVerCursor;
        case 32646:
            return Qt::SizeAllCursor;
        case 32648:
            return Qt::ForbiddenCursor;
        case 32649:
            return Qt::PointingHandCursor;
        default:
            return Qt::ArrowCursor;
    }
}
HCURSOR g_currentCursor = nullptr;
QPointer<QWidget> g_cursorWidget;
}  // namespace

void SetCursorWidget(QWidget* widget) { g_cursorWidget = widget; }

HCURSOR LoadCursor(HINSTANCE, LPCTSTR name) {
    auto id = reinterpret_cast<std::uintptr_t>(name);
    return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(ShapeOfId(id)) + 1);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = g_currentCursor;
    g_currentCursor = cursor;
    if (QWidget* w = g_cursorWidget.data()) {
        if (!cursor)
            w->setCursor(Qt::BlankCursor);
        else
            w->setCursor(static_cast<Qt::CursorShape>(reinterpret_cast<std::uintptr_t>(cursor) - 1));
    }
    return old;
}
