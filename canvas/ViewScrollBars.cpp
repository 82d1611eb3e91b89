/*
 * Keeps two floating scroll bars and a view larger than its panel in step, in both directions.
 * Sync reads the view's and the panel's rectangles, works out the overhang on each axis and passes
 * it to Place, which shows, ranges and positions a bar. Notify goes the other way and turns a
 * bar's position into a shift of the view. The m_syncing flag is shared by both, so a scroll
 * message raised while Sync sets the bars does not move the view back.
 */
#include "canvas/ViewScrollBars.h"

#include <algorithm>

namespace {

constexpr DWORD kTrack = 0x33000000;
constexpr DWORD kThumb = 0x80646A73;
constexpr DWORD kThumbHot = 0xC0464C55;

CScrollBarUI* MakeBar(bool horizontal, LPCTSTR name) {
    auto* bar = new CScrollBarUI;
    bar->SetName(name);
    bar->SetHorizontal(horizontal);
    bar->SetFloat(true);
    bar->SetShowButton1(false);
    bar->SetShowButton2(false);
    bar->SetBkColor(kTrack);
    bar->SetThumbColor(kThumb);
    bar->SetThumbHotColor(kThumbHot);
    bar->SetVisible(false);
    return bar;
}

}  // namespace

ViewScrollBars::ViewScrollBars(CControlUI* view, CContainerUI* panel, RECT edges)
    : m_view(view),
      m_panel(panel),
      m_edges(edges),
      m_manager(panel->GetManager()),
      m_bars{MakeBar(true, "ViewScrollH"), MakeBar(false, "ViewScrollV")} {
    for (CScrollBarUI* bar : m_bars) m_panel->Add(bar);
    if (m_manager) m_manager->AddNotifier(this);
}

ViewScrollBars::~ViewScrollBars() {
    // The panel deletes the bars; a manager already gone took its list along.
    if (m_manager && m_view->GetManager() == m_manager) m_manager->RemoveNotifier(this);
}

void ViewScrollBars::Sync() {
    if (m_syncing) return;
    m_syncing = true;
    const RECT panel = m_panel->GetPos();
    const RECT view = m_view->GetPos();
    const bool shown = m_view->IsVisible() && panel.right > panel.left && panel.bottom > panel.top;
    // The overhang is the bar's range: a view 1000 wide in a panel 800 wide gives 200. A hidden
    // view or an empty panel gives 0 on both axes, which hides both bars.
    const int overX = shown ? (view.right - view.left) - (panel.right - panel.left) : 0;
    const int overY = shown ? (view.bottom - view.top) - (panel.bottom - panel.top) : 0;
    const bool h = overX > 0, v = overY > 0;
    const RECT in{panel.left + m_edges.left, panel.top + m_edges.top, panel.right - m_edges.right,
                  panel.bottom - m_edges.bottom};
    // When both bars show, each gives up kThickness at its far end so they don't overlap in the
    // bottom-right corner. The position is how far the view's left edge lies left of the panel's.
    Place(m_bars[0], h, RECT{in.left, in.bottom - kThickness, in.right - (v ? kThickness : 0), in.bottom}, overX,
          panel.left - view.left);
    Place(m_bars[1], v, RECT{in.right - kThickness, in.top, in.right, in.bottom - (h ? kThickness : 0)}, overY,
          panel.top - view.top);
    m_syncing = false;
}

void ViewScrollBars::Place(CScrollBarUI* bar, bool show, RECT rc, int range, int pos) {
    if (bar->IsVisible() != show) bar->SetVisible(show);
    if (!show) return;
    bar->SetScrollRange(range);
    // A view dragged inwards gives a position outside the range, so it is clamped. The range is
    // above 0 here because hidden bars have already returned.
    bar->SetScrollPos(std::clamp(pos, 0, range));
    // Also inside the panel's own layout pass, which places the bars after the view.
    const RECT panel = m_panel->GetPos();
    // rc is in the same coordinates as the panel's own rectangle, while the fixed position is an
    // offset from the panel's corner.
    const SIZE xy{rc.left - panel.left, rc.top - panel.top};
    const SIZE old = bar->GetFixedXY();
    if (old.cx != xy.cx || old.cy != xy.cy) bar->SetFixedXY(xy);
    bar->SetFixedWidth(rc.right - rc.left);
    bar->SetFixedHeight(rc.bottom - rc.top);
    bar->SetPos(rc);
}

void ViewScrollBars::Notify(TNotifyUI& msg) {
    if (m_syncing || msg.sType != DUI_MSGTYPE_SCROLL) return;
    const bool horizontal = msg.pSender == m_bars[0];
    // Scroll messages of other controls in the window also arrive here and are ignored.
    if (!horizontal && msg.pSender != m_bars[1]) return;
    const RECT panel = m_panel->GetPos();
    RECT view = m_view->GetPos();
    // The inverse of the position computed in Sync. With the panel at 100, the view at 90 and a
    // position of 30, the view shifts by 100 - 30 - 90 = -20 and lands at 70.
    const int pos = static_cast<CScrollBarUI*>(msg.pSender)->GetScrollPos();
    if (horizontal)
        OffsetRect(&view, panel.left - pos - view.left, 0);
    else
        OffsetRect(&view, 0, panel.top - pos - view.top);
    m_view->SetPos(view);
    m_panel->Invalidate();
}
