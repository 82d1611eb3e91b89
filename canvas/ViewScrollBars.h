#pragma once
// Scroll bars along the right and bottom edges of the panel that clips a
// view larger than itself (a picture in actual size, or zoomed in). A bar
// shows while the view reaches past the panel in its direction; its thumb
// follows the view however it moves (dragging, the wheel, a refit), and
// moving the bar moves the view.
#include "platform/dui/UIlib.h"

class ViewScrollBars : public INotifyUI {
public:
    static constexpr int kThickness = 10;

    // The bars go into panel (which owns them), above its other children;
    // edges keeps them clear of what lies over the panel's borders.
    ViewScrollBars(CControlUI* view, CContainerUI* panel, RECT edges = {});
    ~ViewScrollBars() override;
    ViewScrollBars(const ViewScrollBars&) = delete;
    ViewScrollBars& operator=(const ViewScrollBars&) = delete;

    // The bars for the view's and the panel's current places.
    void Sync();
    void Notify(TNotifyUI& msg) override;

    CScrollBarUI* Horizontal() const { return m_bars[0]; }
    CScrollBarUI* Vertical() const { return m_bars[1]; }

private:
    void Place(CScrollBarUI* bar, bool show, RECT rc, int range, int pos);

    CControlUI* m_view;
    CContainerUI* m_panel;
    RECT m_edges;
    CPaintManagerUI* m_manager;
    CScrollBarUI* m_bars[2];
    bool m_syncing = false;
};
