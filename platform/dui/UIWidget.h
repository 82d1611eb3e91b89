#pragma once
// Internal: the Qt widget of a library window. It turns Qt's events into the
// window's messages (UIInput.cpp) and keeps the window's geometry messages in
// step with the widget. UI thread only.
#include "platform/dui/UIInternal.h"

#include <QBasicTimer>

class DuiWidget : public QWidget {
public:
    DuiWidget(CWindowWnd::Impl* impl, QWidget* parent, Qt::WindowFlags flags);
    // The window object is gone: the widget only waits for its deletion.
    void Detach() { m_impl = nullptr; }
    CWindowWnd::Impl* Window() const { return m_impl; }

    // Sends WM_SIZE / WM_MOVE when the geometry changed since the last one.
    void SyncGeometry();
    // Sends WM_SIZE again even when the size is unchanged.
    void ResendSize();
    LRESULT Send(UINT msg, WPARAM w, LPARAM l);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent*) override { SyncGeometry(); }
    void moveEvent(QMoveEvent*) override { SyncGeometry(); }
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void closeEvent(QCloseEvent* e) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;
    void timerEvent(QTimerEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }

private:
    UINT CallClassStyle();
    // Offers a key message to the paint managers' pre-message filters; true
    // when one took it (or the window went away).
    bool PreFilter(UINT msg, WPARAM w, LPARAM l);
    void Key(QKeyEvent* e, bool down);
    // Border drag without a window manager: the edges named by the hit code
    // follow the pointer.
    void ResizeByBorder(QPoint screen);

    CWindowWnd::Impl* m_impl;
    QSize m_lastSize{-1, -1};
    QPoint m_lastPos{-100000, -100000};
    QBasicTimer m_hover;
    QPoint m_hoverPoint;
};

// The widget of a library window (null for other handles).
DuiWidget* DuiWidgetOf(HWND hwnd);
