/*
 * Owns an ordered list of child controls, stacks them in one shared client area, scrolls them, and
 * passes painting, events and searches on to them. SetPos is the centre: it places the children,
 * works out how much space they need, and hands that to ProcessScrollBar, which sets the scroll
 * range, corrects the position and places the bars. The scroll commands funnel into SetScrollPos,
 * which runs SetPos again with the new offset. The scroll range also decides whether a bar shows,
 * so client area, painting and hit testing all depend on the last layout. Changes to the list or
 * to layout settings call NeedUpdate and leave the placing to a later layout.
 */
#include "platform/dui/UIContainer.h"

#include "platform/dui/UIContainerInternal.h"
#include "platform/dui/UIManager.h"
#include "platform/dui/UIQt.h"

#include <QRegion>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace dui_layout;

namespace {
// Matches by substring, so the order of the tests decides: "center" wins over "right" in a value
// that holds both, and anything unrecognised, including an empty value, means left.
UINT ParseAlign(LPCTSTR value) {
    if (std::strstr(value, "center")) return DT_CENTER;
    if (std::strstr(value, "right")) return DT_RIGHT;
    return DT_LEFT;
}
// Works like ParseAlign: "center" and "vcenter" give the same result, and an unknown value falls
// back to top.
UINT ParseVAlign(LPCTSTR value) {
    if (std::strstr(value, "vcenter") || std::strstr(value, "center")) return DT_VCENTER;
    if (std::strstr(value, "bottom")) return DT_BOTTOM;
    return DT_TOP;
}

// Where a visible child painting opaquely paints over area (a child in the
// flow is painted only inside the client area); false when none does.
bool OpaqueChildrenOver(const std::vector<CControlUI*>& items, const RECT& area, const RECT& client, QRegion* covered) {
    bool any = false;
    for (CControlUI* c : items) {
        if (!c->IsVisible() || !c->CoversRectOpaquely()) continue;
        RECT painted;
        if (!IntersectRect(&painted, &area, &c->GetPos())) continue;
        // A floating child skips this cut because DoPaint lets it paint over the inset and the
        // scroll bars too. Counting a flow child beyond the client area would leave a hole where
        // neither it nor the container paints.
        if (!c->IsFloat() && !IntersectRect(&painted, &painted, &client)) continue;
        *covered += QRegion(ToQRect(painted));
        any = true;
    }
    return any;
}
}  // namespace

// ---- Container ---------------------------------------------------------------

CContainerUI::CContainerUI() {
    m_rcInset = RECT{};
    m_szScrollPos = SIZE{};
    m_szScrollRange = SIZE{};
}

// The list is swapped out first, so m_items is already empty while the children are being deleted.
// The scroll bars are created by the container itself and are deleted whatever m_bAutoDestroy
// says.
CContainerUI::~CContainerUI() {
    std::vector<CControlUI*> items;
    items.swap(m_items);
    if (m_bAutoDestroy)
        for (CControlUI* c : items) delete c;
    delete m_pVerticalScrollBar;
    delete m_pHorizontalScrollBar;
}

LPCTSTR CContainerUI::GetClass() const { return "ContainerUI"; }

LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
    // The result travels as a void pointer, so a caller must cast it back to exactly the type
    // named here; the IContainerUI part may sit at a different address than the object itself.
    if (pstrName && std::strcmp(pstrName, "IContainer") == 0) return static_cast<IContainerUI*>(this);
    if (pstrName && std::strcmp(pstrName, "Container") == 0) return static_cast<CContainerUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
    if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return nullptr;
    return m_items[static_cast<std::size_t>(iIndex)];
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const {
    auto it = std::find(m_items.begin(), m_items.end(), pControl);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// iIndex is the place the child has after the move, counted with the child already taken out. With
// A, B, C, moving A to 2 erases it to leave B, C and inserts at 2, giving B, C, A.
bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    int from = GetItemIndex(pControl);
    if (from < 0 || iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return false;
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + iIndex, pControl);
    NeedUpdate();
    return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(m_items.size()); }

bool CContainerUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
    // An index equal to the count is valid and appends, which is what Add relies on. Nothing here
    // checks whether the control is already in the list.
    if (!pControl || iIndex < 0 || iIndex > GetCount()) return false;
    // The child is tied to its manager and parent before it enters the list. Without a manager
    // only the parent is set; SetManager passes the manager on once the container gets one.
    if (m_pManager)
        m_pManager->InitControls(pControl, this);
    else
        pControl->SetManager(nullptr, this, false);
    m_items.insert(m_items.begin() + iIndex, pControl);
    if (IsVisible())
        NeedUpdate();
    else
        pControl->SetInternVisible(false);
    return true;
}

bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    int index = GetItemIndex(pControl);
    if (index < 0) return false;
    // The qualified call runs this class's RemoveAt even when the object is of a derived class
    // with its own version.
    return CContainerUI::RemoveAt(index, bDoNotDestroy);
}

// Returns false for an index out of range. With bDoNotDestroy set, or with auto destroy off, the
// control is only taken out of the list and the caller has to look after its lifetime.
bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* c = GetItemAt(iIndex);
    if (!c) return false;
    m_items.erase(m_items.begin() + iIndex);
    // The manager has to let go of the control while the pointer is still valid, so this comes
    // before any delete.
    if (m_pManager) m_pManager->ReapObjects(c);
    if (!bDoNotDestroy && m_bAutoDestroy) {
        // Delayed destruction hands the control to the manager instead of deleting it on the spot,
        // which matters when the removal is triggered from the control's own event handler.
        // Without a manager there is nobody to hand it to, so it is deleted at once.
        if (m_bDelayedDestroy && m_pManager)
            m_pManager->AddDelayedCleanup(c);
        else
            delete c;
    }
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    std::vector<CControlUI*> items;
    // Taking the list over first means that code running during the deletes sees an empty
    // container, and that the loop is not disturbed by changes to m_items.
    items.swap(m_items);
    for (CControlUI* c : items) {
        if (m_pManager) m_pManager->ReapObjects(c);
        if (m_bAutoDestroy) {
            if (m_bDelayedDestroy && m_pManager)
                m_pManager->AddDelayedCleanup(c);
            else
                delete c;
        }
    }
    // Only the position is reset here; the range keeps its old value until the next layout
    // computes it again.
    m_szScrollPos = SIZE{};
    NeedUpdate();
}

void CContainerUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) return;
    CControlUI::SetVisible(bVisible);
    // Children receive the container's resulting IsVisible(), not bVisible, because a container
    // can be switched on and still be hidden from above.
    for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
        if (bar) bar->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
        if (bar) bar->SetInternVisible(IsVisible());
}

void CContainerUI::SetMouseEnabled(bool bEnable) { CControlUI::SetMouseEnabled(bEnable); }

RECT CContainerUI::GetInset() const { return m_rcInset; }
void CContainerUI::SetInset(RECT rcInset) {
    m_rcInset = rcInset;
    NeedUpdate();
}
int CContainerUI::GetChildPadding() const { return m_iChildPadding; }
void CContainerUI::SetChildPadding(int iPadding) {
    m_iChildPadding = iPadding;
    NeedUpdate();
}
UINT CContainerUI::GetChildAlign() const { return m_iChildAlign; }
void CContainerUI::SetChildAlign(UINT iAlign) {
    m_iChildAlign = iAlign;
    NeedUpdate();
}
UINT CContainerUI::GetChildVAlign() const { return m_iChildVAlign; }
void CContainerUI::SetChildVAlign(UINT iVAlign) {
    m_iChildVAlign = iVAlign;
    NeedUpdate();
}
bool CContainerUI::IsAutoDestroy() const { return m_bAutoDestroy; }
void CContainerUI::SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }
bool CContainerUI::IsDelayedDestroy() const { return m_bDelayedDestroy; }
void CContainerUI::SetDelayedDestroy(bool bDelayed) { m_bDelayedDestroy = bDelayed; }
bool CContainerUI::IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
void CContainerUI::SetMouseChildEnabled(bool bEnable) { m_bMouseChildEnabled = bEnable; }

// Searches from iIndex in the wanted direction, then from iIndex the other way, and returns -1 if
// neither finds a visible, enabled list item. With five items, a start of 3 and bForward set, it
// tries 3, 4, then 3, 2, 1, 0. An index out of range is first pulled to the nearest end.
int CContainerUI::FindSelectable(int iIndex, bool bForward) const {
    int n = GetCount();
    if (n == 0) return -1;
    iIndex = Clamp(iIndex, 0, n - 1);
    for (int i = iIndex; i >= 0 && i < n; i += bForward ? 1 : -1) {
        CControlUI* c = m_items[static_cast<std::size_t>(i)];
        if (c->GetInterface("ListItem") && c->IsVisible() && c->IsEnabled()) return i;
    }
    for (int i = iIndex; i >= 0 && i < n; i += bForward ? -1 : 1) {
        CControlUI* c = m_items[static_cast<std::size_t>(i)];
        if (c->GetInterface("ListItem") && c->IsVisible() && c->IsEnabled()) return i;
    }
    return -1;
}

// The area left for flow children: the item rectangle less the inset, less the room of each bar
// that is showing. An item 200 wide with insets of 5 and a visible vertical bar of 10 leaves 180.
RECT CContainerUI::GetClientArea() const {
    RECT rc{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
            m_rcItem.bottom - m_rcInset.bottom};
    if (IsVerticalScrollBarVisible()) rc.right -= ScrollBarSpace(true);
    if (IsHorizontalScrollBarVisible()) rc.bottom -= ScrollBarSpace(false);
    return rc;
}

// A bar shows only when it exists and the last layout found something to scroll. An enabled bar
// with a range of 0 takes no space.
bool CContainerUI::IsVerticalScrollBarVisible() const { return m_pVerticalScrollBar && m_szScrollRange.cy > 0; }
bool CContainerUI::IsHorizontalScrollBarVisible() const { return m_pHorizontalScrollBar && m_szScrollRange.cx > 0; }

int CContainerUI::ScrollBarSpace(bool vertical) const {
    if (vertical) return m_pVerticalScrollBar ? std::max(0, m_pVerticalScrollBar->GetFixedWidth()) : 0;
    return m_pHorizontalScrollBar ? std::max(0, m_pHorizontalScrollBar->GetFixedHeight()) : 0;
}

// Prefers the real size of an existing bar, since a style may have changed it, and falls back to
// the configured width when there is no bar.
int CContainerUI::GetScrollBarWidth() const {
    if (m_pVerticalScrollBar) return ScrollBarSpace(true);
    if (m_pHorizontalScrollBar) return ScrollBarSpace(false);
    return m_nScrollBarWidth;
}

// Bars lie inside the inset at the right and bottom edges. When both show, each is shortened by
// the other's thickness so that they don't overlap in the corner. A bar that isn't showing gets an
// empty rectangle.
RECT CContainerUI::GetScrollBarRect(bool vertical) const {
    RECT in{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
            m_rcItem.bottom - m_rcInset.bottom};
    if (vertical) {
        if (!IsVerticalScrollBarVisible()) return RECT{};
        return RECT{in.right - ScrollBarSpace(true), in.top, in.right,
                    in.bottom - (IsHorizontalScrollBarVisible() ? ScrollBarSpace(false) : 0)};
    }
    if (!IsHorizontalScrollBarVisible()) return RECT{};
    return RECT{in.left, in.bottom - ScrollBarSpace(false),
                in.right - (IsVerticalScrollBarVisible() ? ScrollBarSpace(true) : 0), in.bottom};
}

void CContainerUI::PlaceScrollBars() {
    if (m_pVerticalScrollBar) {
        m_pVerticalScrollBar->SetScrollRange(m_szScrollRange.cy);
        m_pVerticalScrollBar->SetScrollPos(m_szScrollPos.cy);
        m_pVerticalScrollBar->SetPos(GetScrollBarRect(true), false);
    }
    if (m_pHorizontalScrollBar) {
        m_pHorizontalScrollBar->SetScrollRange(m_szScrollRange.cx);
        m_pHorizontalScrollBar->SetScrollPos(m_szScrollPos.cx);
        m_pHorizontalScrollBar->SetPos(GetScrollBarRect(false), false);
    }
}

// Builds a bar from general to specific: member settings first, then the manager's default
// attributes for the bar class, then this container's own style. Later steps override earlier
// ones, so the order matters.
CScrollBarUI* CContainerUI::MakeScrollBar(bool vertical) {
    auto* bar = new CScrollBarUI;
    bar->SetOwner(this);
    bar->SetHorizontal(!vertical);
    bar->SetShowButton1(false);
    bar->SetShowButton2(false);
    if (vertical)
        bar->SetFixedWidth(m_nScrollBarWidth);
    else
        bar->SetFixedHeight(m_nScrollBarWidth);
    bar->SetThumbColor(m_dwScrollThumbColor);
    bar->SetThumbHotColor(m_dwScrollThumbHotColor);
    bar->SetBkColor(m_dwScrollTrackColor);
    bar->SetManager(m_pManager, this, false);
    // A bar created while the container is hidden must start hidden too, just like a child added
    // at that time.
    bar->SetInternVisible(IsVisible());
    if (m_pManager)
        if (LPCTSTR defaults = m_pManager->GetDefaultAttributeList(vertical ? "VScrollBar" : "HScrollBar"))
            bar->ApplyAttributeList(defaults);
    const CDuiString& style = vertical ? m_sVScrollBarStyle : m_sHScrollBarStyle;
    if (!style.empty()) bar->ApplyAttributeList(style.c_str());
    return bar;
}

SIZE CContainerUI::GetScrollPos() const { return m_szScrollPos; }
SIZE CContainerUI::GetScrollRange() const { return m_szScrollRange; }

void CContainerUI::SetScrollPos(SIZE szPos) {
    // Rows added just now count (the range and places of a pending layout).
    if (m_pManager) m_pManager->UpdateLayout();
    // Callers may ask for positions beyond either end; the line and page commands count on this
    // clamp. With a range of 300, a request for 340 becomes 300 and one for -20 becomes 0.
    szPos.cx = Clamp(szPos.cx, 0, std::max<LONG>(0, m_szScrollRange.cx));
    szPos.cy = Clamp(szPos.cy, 0, std::max<LONG>(0, m_szScrollRange.cy));
    // No movement means no new layout and no scroll notification, so scrolling against the end
    // stays silent.
    if (szPos == m_szScrollPos) return;
    m_szScrollPos = szPos;
    // The rectangle stays the same; this call places the children again with the new offset
    // subtracted.
    SetPos(m_rcItem, true);
    PlaceScrollBars();
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SCROLL);
}

namespace {
int LineStep(CPaintManagerUI* manager) {
    int h = 0;
    if (manager && manager->GetDefaultFontInfo()) h = manager->GetDefaultFontInfo()->tmHeight;
    // One line is the default font height plus 8 pixels. Without a manager or a usable font the
    // height counts as 12, which gives a step of 20.
    return (h > 0 ? h : 12) + 8;
}
}  // namespace

void CContainerUI::LineUp() { SetScrollPos(SIZE{m_szScrollPos.cx, m_szScrollPos.cy - LineStep(m_pManager)}); }
void CContainerUI::LineDown() { SetScrollPos(SIZE{m_szScrollPos.cx, m_szScrollPos.cy + LineStep(m_pManager)}); }
void CContainerUI::PageUp() {
    RECT rc = GetClientArea();
    // Moves by one client height, but by at least 1, so a client area squeezed to nothing still
    // scrolls in the right direction.
    SetScrollPos(SIZE{m_szScrollPos.cx, m_szScrollPos.cy - std::max(1, Height(rc))});
}
void CContainerUI::PageDown() {
    RECT rc = GetClientArea();
    SetScrollPos(SIZE{m_szScrollPos.cx, m_szScrollPos.cy + std::max(1, Height(rc))});
}
void CContainerUI::HomeUp() { SetScrollPos(SIZE{m_szScrollPos.cx, 0}); }
void CContainerUI::EndDown() { SetScrollPos(SIZE{m_szScrollPos.cx, m_szScrollRange.cy}); }
void CContainerUI::LineLeft() { SetScrollPos(SIZE{m_szScrollPos.cx - LineStep(m_pManager), m_szScrollPos.cy}); }
void CContainerUI::LineRight() { SetScrollPos(SIZE{m_szScrollPos.cx + LineStep(m_pManager), m_szScrollPos.cy}); }
void CContainerUI::PageLeft() {
    RECT rc = GetClientArea();
    SetScrollPos(SIZE{m_szScrollPos.cx - std::max(1, Width(rc)), m_szScrollPos.cy});
}
void CContainerUI::PageRight() {
    RECT rc = GetClientArea();
    SetScrollPos(SIZE{m_szScrollPos.cx + std::max(1, Width(rc)), m_szScrollPos.cy});
}
void CContainerUI::HomeLeft() { SetScrollPos(SIZE{0, m_szScrollPos.cy}); }
void CContainerUI::EndRight() { SetScrollPos(SIZE{m_szScrollRange.cx, m_szScrollPos.cy}); }

// Makes or destroys the bars to match the two flags. If both already match, it returns without
// asking for a layout.
void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
    if (IsVerticalScrollBarEnabled() == bEnableVertical && IsHorizontalScrollBarEnabled() == bEnableHorizontal) return;
    // Takes the member pointer by reference so that it can be cleared after the delete; the other
    // methods test these pointers for null before using a bar.
    auto drop = [this](CScrollBarUI*& bar) {
        if (!bar) return;
        if (m_pManager) m_pManager->ReapObjects(bar);
        delete bar;
        bar = nullptr;
    };
    if (bEnableVertical && !m_pVerticalScrollBar) m_pVerticalScrollBar = MakeScrollBar(true);
    if (bEnableHorizontal && !m_pHorizontalScrollBar) m_pHorizontalScrollBar = MakeScrollBar(false);
    if (!bEnableVertical) {
        drop(m_pVerticalScrollBar);
        // Without a bar the user could not scroll back, so the offset goes to 0 along with the
        // range.
        m_szScrollPos.cy = 0;
        m_szScrollRange.cy = 0;
    }
    if (!bEnableHorizontal) {
        drop(m_pHorizontalScrollBar);
        m_szScrollPos.cx = 0;
        m_szScrollRange.cx = 0;
    }
    NeedUpdate();
}

void CContainerUI::EnsureVisible(CControlUI* pControl) {
    if (!pControl) return;
    // The positions read below are only right once a pending layout has been carried out.
    if (m_pManager) m_pManager->UpdateLayout();
    RECT view = GetClientArea();
    RECT rc = pControl->GetPos();
    SIZE pos = m_szScrollPos;
    if (rc.top < view.top)
        pos.cy -= view.top - rc.top;
    else if (rc.bottom > view.bottom)
        pos.cy += std::min(rc.bottom - view.bottom, rc.top - view.top);
    if (rc.left < view.left)
        pos.cx -= view.left - rc.left;
    else if (rc.right > view.right)
        pos.cx += std::min(rc.right - view.right, rc.left - view.left);
    SetScrollPos(pos);
}

// Takes the view without the bars and the space the content needs, and turns the excess into the
// scroll range. Content of 500 in a view of 200 gives a range of 300. An axis without a bar gets
// range 0, however large its content.
void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired) {
    SIZE range{0, 0};
    int viewW = Width(rc), viewH = Height(rc);
    if (m_pVerticalScrollBar && cyRequired > viewH) range.cy = cyRequired - viewH;
    if (m_pHorizontalScrollBar && cxRequired > viewW) range.cx = cxRequired - viewW;
    m_szScrollRange = range;
    SIZE pos{Clamp(m_szScrollPos.cx, 0, range.cx), Clamp(m_szScrollPos.cy, 0, range.cy)};
    // When the content shrinks, the old position can lie past the new end: at position 300, a new
    // range of 150 pulls it back to 150. The children were placed with the old offset, so the
    // layout runs once more. That run comes back here, and the flag stops it from starting
    // another.
    if (!(pos == m_szScrollPos) && !m_bScrollProcess) {
        m_szScrollPos = pos;
        m_bScrollProcess = true;
        SetPos(m_rcItem, false);
        m_bScrollProcess = false;
    }
    PlaceScrollBars();
}

void CContainerUI::SetFloatPos(int iIndex) {
    CControlUI* c = GetItemAt(iIndex);
    if (!c || !c->IsVisible() || !c->IsFloat()) return;
    // A float is placed relative to the container's outer top left corner, so neither the inset
    // nor the scroll position moves it.
    SIZE xy = c->GetFixedXY();
    SIZE sz{c->GetFixedWidth(), c->GetFixedHeight()};
    // A fixed size of 0 means unset; only the missing dimension is taken from the estimate, and a
    // given one is kept.
    if (sz.cx == 0 || sz.cy == 0) {
        SIZE est = c->EstimateSize(SIZE{Width(m_rcItem), Height(m_rcItem)});
        if (sz.cx == 0) sz.cx = est.cx;
        if (sz.cy == 0) sz.cy = est.cy;
    }
    RECT rc{m_rcItem.left + xy.cx, m_rcItem.top + xy.cy, m_rcItem.left + xy.cx + sz.cx, m_rcItem.top + xy.cy + sz.cy};
    DuiFloatPlacement placing;
    c->SetPos(rc, false);
}

// Places each visible flow child on its own within the same area, so children overlap rather than
// follow one another. The space needed is therefore the largest child plus its padding, not a sum.
void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT in{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
            m_rcItem.bottom - m_rcInset.bottom};
    // The first pass assumes the bars are as the last layout left them, which usually makes a
    // second pass unnecessary.
    bool vs = IsVerticalScrollBarVisible(), hs = IsHorizontalScrollBarVisible();
    int cxNeeded = 0, cyNeeded = 0;
    // A bar narrows the area, which can change what is needed, so a wrong guess is followed by a
    // second pass. For an area 100 high and a child fixed at 300, pass one finds 300 > 100 and
    // turns the vertical bar on; pass two lays out beside it and agrees. The limit of two keeps
    // the bars from switching on and off forever.
    for (int pass = 0; pass < 2; ++pass) {
        RECT area = in;
        if (vs) area.right -= ScrollBarSpace(true);
        if (hs) area.bottom -= ScrollBarSpace(false);
        cxNeeded = cyNeeded = 0;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            CControlUI* c = m_items[i];
            if (!c->IsVisible()) continue;
            if (c->IsFloat()) {
                // Floats are placed apart from the flow and don't count towards the space needed,
                // so they don't bring up a scroll bar.
                SetFloatPos(static_cast<int>(i));
                continue;
            }
            RECT pad = c->GetPadding();
            SIZE avail{Width(area) - pad.left - pad.right, Height(area) - pad.top - pad.bottom};
            // Fixed sizes, else the whole area.
            int cx = c->GetFixedWidth() == 0 ? avail.cx : c->GetFixedWidth();
            int cy = c->GetFixedHeight() == 0 ? avail.cy : c->GetFixedHeight();
            // The limits apply to fixed sizes too: a fixed width of 50 with a minimum of 80 gives
            // 80.
            cx = Clamp(cx, c->GetMinWidth(), c->GetMaxWidth());
            cy = Clamp(cy, c->GetMinHeight(), c->GetMaxHeight());
            int x = area.left + pad.left;
            if (m_iChildAlign & DT_CENTER)
                x = area.left + pad.left + (avail.cx - cx) / 2;
            else if (m_iChildAlign & DT_RIGHT)
                x = area.right - pad.right - cx;
            int y = area.top + pad.top;
            if (m_iChildVAlign & DT_VCENTER)
                y = area.top + pad.top + (avail.cy - cy) / 2;
            else if (m_iChildVAlign & DT_BOTTOM)
                y = area.bottom - pad.bottom - cy;
            // Scrolling is done by shifting the children: at a position of 30 each flow child sits
            // 30 higher or further left. The needed size below is taken from cx and cy, so it
            // doesn't depend on the offset.
            x -= m_szScrollPos.cx;
            y -= m_szScrollPos.cy;
            c->SetPos(RECT{x, y, x + cx, y + cy}, false);
            cxNeeded = std::max(cxNeeded, cx + pad.left + pad.right);
            cyNeeded = std::max(cyNeeded, cy + pad.top + pad.bottom);
        }
        bool needV = m_pVerticalScrollBar && cyNeeded > Height(area);
        bool needH = m_pHorizontalScrollBar && cxNeeded > Width(area);
        if (needV == vs && needH == hs) break;
        vs = needV;
        hs = needH;
    }
    RECT view = in;
    if (vs) view.right -= ScrollBarSpace(true);
    if (hs) view.bottom -= ScrollBarSpace(false);
    ProcessScrollBar(view, cxNeeded, cyNeeded);
}

// Shifts the whole subtree by an offset without a new layout. Invisible children are passed over,
// as they are in SetPos, while existing bars move even when they aren't showing.
void CContainerUI::Move(SIZE szOffset, bool bNeedInvalidate) {
    CControlUI::Move(szOffset, bNeedInvalidate);
    for (CControlUI* c : m_items)
        if (c->IsVisible()) c->Move(szOffset, false);
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
        if (bar) bar->Move(szOffset, false);
}

// Paints the container itself first, then the children in list order so that later ones lie on
// top, and the scroll bars last, above floats as well.
void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT rcTemp;
    if (!IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return;
    QPainter* p = hDC->Painter();
    RECT client = GetClientArea();
    // What the container paints of itself is left out where an opaque
    // child paints over it.
    QRegion covered;
    // Under reduced opacity the container shows through even an opaque child, so nothing may be
    // left out and the whole background is painted.
    if (p->opacity() < 1.0 || !OpaqueChildrenOver(m_items, rcTemp, client, &covered)) {
        CControlUI::DoPaint(hDC, rcPaint);
    } else if (const QRegion own = QRegion(ToQRect(rcTemp)) - covered; own.isEmpty()) {
        // Children cover the whole area, so the base painting is skipped and only the paint
        // rectangle is recorded.
        m_rcPaint = rcTemp;
    } else {
        p->save();
        // Intersecting keeps any clip an outer container has set; replacing it would let this one
        // paint outside its parent. The save and restore around it give the next painter the old
        // clip back.
        p->setClipRegion(own, Qt::IntersectClip);
        CControlUI::DoPaint(hDC, rcPaint);
        p->restore();
    }
    if (m_items.empty() && !IsVerticalScrollBarVisible() && !IsHorizontalScrollBarVisible()) return;
    RECT inner;
    bool anyInner = IntersectRect(&inner, &rcTemp, &client);
    for (CControlUI* c : m_items) {
        if (!c->IsVisible()) continue;
        // Floats may paint anywhere in the container, over the inset and the bars; flow children
        // are cut to the client area, so scrolled content doesn't spill over the edges.
        RECT area = c->IsFloat() ? rcTemp : inner;
        if (!c->IsFloat() && !anyInner) continue;
        RECT hit;
        if (!IntersectRect(&hit, &area, &c->GetPos())) continue;
        p->save();
        p->setClipRect(ToQRect(area), Qt::IntersectClip);
        c->DoPaint(hDC, area);
        p->restore();
    }
    for (int v = 0; v < 2; ++v) {
        CScrollBarUI* bar = v == 0 ? m_pVerticalScrollBar : m_pHorizontalScrollBar;
        if (!bar || !(v == 0 ? IsVerticalScrollBarVisible() : IsHorizontalScrollBarVisible())) continue;
        RECT hit;
        if (!IntersectRect(&hit, &rcTemp, &bar->GetPos())) continue;
        p->save();
        p->setClipRect(ToQRect(rcTemp), Qt::IntersectClip);
        bar->DoPaint(hDC, rcTemp);
        p->restore();
    }
}

void CContainerUI::DoEvent(TEventUI& event) {
    // With the mouse disabled, mouse events go to the parent as if this container weren't there;
    // without a parent the base class gets them. Both ends of the type range are markers and are
    // excluded.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent)
            m_pParent->DoEvent(event);
        else
            CControlUI::DoEvent(event);
        return;
    }
    if (event.Type == UIEVENT_SETFOCUS) {
        m_bFocused = true;
        return;
    }
    if (event.Type == UIEVENT_KILLFOCUS) {
        m_bFocused = false;
        return;
    }
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        if (IsVerticalScrollBarVisible() || IsHorizontalScrollBarVisible()) {
            // The high word holds a signed wheel distance, so it has to go through short. A
            // distance of 240 with a WHEEL_DELTA of 120 makes two notches, and a smaller movement
            // than one notch still counts as one. The direction comes from the low word, not from
            // the sign.
            int delta = static_cast<short>(HIWORD(event.wParam));
            int notches = std::max(1, std::abs(delta) / WHEEL_DELTA);
            bool down = LOWORD(event.wParam) == SB_LINEDOWN;
            for (int i = 0; i < notches; ++i) {
                // The vertical bar takes the wheel if it shows, otherwise the horizontal one does.
                // This is tested for each notch because a step may carry out a pending layout that
                // changes which bars show.
                if (IsVerticalScrollBarVisible())
                    down ? LineDown() : LineUp();
                else
                    down ? LineRight() : LineLeft();
            }
            return;
        }
    }
    CControlUI::DoEvent(event);
}

// Handles the container's own attributes and passes unknown names to the base class. A null name
// is ignored, and a null value is treated as empty so that the parsers get a valid string.
void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (!pstrName) return;
    if (!pstrValue) pstrValue = "";
    std::string_view name(pstrName);
    if (name == "inset")
        SetInset(ParseRectValue(pstrValue));
    else if (name == "mousechild")
        SetMouseChildEnabled(ParseBoolValue(pstrValue));
    else if (name == "vscrollbar")
        EnableScrollBar(ParseBoolValue(pstrValue), IsHorizontalScrollBarEnabled());
    else if (name == "hscrollbar")
        EnableScrollBar(IsVerticalScrollBarEnabled(), ParseBoolValue(pstrValue));
    else if (name == "scrollbarwidth") {
        // Values below 2 are raised to 2, and so is text that isn't a number, which atoi reads as
        // 0. The width is both stored for bars made later and applied to those that exist; the
        // colour and style attributes work the same way.
        m_nScrollBarWidth = std::max(2, std::atoi(pstrValue));
        if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetFixedWidth(m_nScrollBarWidth);
        if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetFixedHeight(m_nScrollBarWidth);
    } else if (name == "scrollthumbcolor") {
        m_dwScrollThumbColor = ParseColorValue(pstrValue);
        for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
            if (bar) bar->SetThumbColor(m_dwScrollThumbColor);
    } else if (name == "scrollthumbhotcolor") {
        m_dwScrollThumbHotColor = ParseColorValue(pstrValue);
        for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
            if (bar) bar->SetThumbHotColor(m_dwScrollThumbHotColor);
    } else if (name == "scrolltrackcolor") {
        m_dwScrollTrackColor = ParseColorValue(pstrValue);
        for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
            if (bar) bar->SetBkColor(m_dwScrollTrackColor);
    } else if (name == "vscrollbarstyle") {
        m_sVScrollBarStyle = pstrValue;
        if (m_pVerticalScrollBar) m_pVerticalScrollBar->ApplyAttributeList(pstrValue);
    } else if (name == "hscrollbarstyle") {
        m_sHScrollBarStyle = pstrValue;
        if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->ApplyAttributeList(pstrValue);
    } else if (name == "childpadding")
        SetChildPadding(std::atoi(pstrValue));
    else if (name == "childalign")
        SetChildAlign(ParseAlign(pstrValue));
    else if (name == "childvalign")
        SetChildVAlign(ParseVAlign(pstrValue));
    else if (name == "autodestroy")
        SetAutoDestroy(ParseBoolValue(pstrValue));
    else if (name == "delayeddestroy")
        SetDelayedDestroy(ParseBoolValue(pstrValue));
    else
        CControlUI::SetAttribute(pstrName, pstrValue);
}

// Children and bars get this container as their parent, while the container itself gets pParent.
void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    for (CControlUI* c : m_items) c->SetManager(pManager, this, bInit);
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
        if (bar) bar->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
}

// Searches this container and everything below it. UIFIND_ME_FIRST decides whether the container
// is tested before or after its contents, and UIFIND_TOP_FIRST walks the children backwards, so
// the one painted last is found first.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    // pData is a point only in a hit test; in other searches it may be anything the callback
    // expects, so pt must be read only under that flag.
    const POINT* pt = static_cast<const POINT*>(pData);
    if (uFlags & UIFIND_HITTEST) {
        if (!PtInRect(&m_rcItem, *pt)) return nullptr;
        // With child hits switched off, the container answers for the whole of its area, bars
        // included.
        if (!m_bMouseChildEnabled) return CControlUI::FindControl(Proc, pData, uFlags);
        // Visible bars are asked before the children because they are painted on top of them.
        if (IsVerticalScrollBarVisible())
            if (CControlUI* found = m_pVerticalScrollBar->FindControl(Proc, pData, uFlags)) return found;
        if (IsHorizontalScrollBarVisible())
            if (CControlUI* found = m_pHorizontalScrollBar->FindControl(Proc, pData, uFlags)) return found;
    }
    if (uFlags & UIFIND_ME_FIRST) {
        CControlUI* me = CControlUI::FindControl(Proc, pData, uFlags);
        if (me) return me;
    }
    // In a search without a point, bars count even when they aren't showing, so they can be found
    // by other criteria.
    if (!(uFlags & UIFIND_HITTEST))
        for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
            if (bar)
                if (CControlUI* found = bar->FindControl(Proc, pData, uFlags)) return found;
    RECT client = GetClientArea();
    auto test = [&](CControlUI* c) -> CControlUI* {
        CControlUI* found = c->FindControl(Proc, pData, uFlags);
        if (!found) return nullptr;
        // A scrolled child's rectangle can reach beyond the client area, where it isn't painted,
        // so a hit there is dropped. Floats are exempt, whether the float is the direct child or
        // the control found deeper down.
        if ((uFlags & UIFIND_HITTEST) && !found->IsFloat() && !c->IsFloat() && !PtInRect(&client, *pt)) return nullptr;
        return found;
    };
    if (uFlags & UIFIND_TOP_FIRST) {
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
            if (CControlUI* found = test(*it)) return found;
    } else {
        for (CControlUI* c : m_items)
            if (CControlUI* found = test(c)) return found;
    }
    // With UIFIND_ME_FIRST the container was already tested above and didn't match, so it isn't
    // asked twice.
    if (!(uFlags & UIFIND_ME_FIRST)) return CControlUI::FindControl(Proc, pData, uFlags);
    return nullptr;
}

// Looks the name up through the manager with this container as the root, so it finds nothing until
// a manager is set. The sub-control setters below then return false and change nothing.
CControlUI* CContainerUI::FindSubControl(LPCTSTR pstrSubControlName) {
    if (!m_pManager || !pstrSubControlName) return nullptr;
    return m_pManager->FindSubControlByName(this, pstrSubControlName);
}

bool CContainerUI::SetSubControlText(LPCTSTR pstrSubControlName, LPCTSTR pstrText) {
    CControlUI* c = FindSubControl(pstrSubControlName);
    if (!c) return false;
    c->SetText(pstrText);
    return true;
}

bool CContainerUI::SetSubControlFixedHeight(LPCTSTR pstrSubControlName, int cy) {
    CControlUI* c = FindSubControl(pstrSubControlName);
    if (!c) return false;
    c->SetFixedHeight(cy);
    return true;
}

bool CContainerUI::SetSubControlFixedWdith(LPCTSTR pstrSubControlName, int cx) {
    CControlUI* c = FindSubControl(pstrSubControlName);
    if (!c) return false;
    c->SetFixedWidth(cx);
    return true;
}

bool CContainerUI::SetSubControlUserData(LPCTSTR pstrSubControlName, LPCTSTR pstrText) {
    CControlUI* c = FindSubControl(pstrSubControlName);
    if (!c) return false;
    c->SetUserData(pstrText);
    return true;
}

// A missing control and one with empty text give the same empty string; use FindSubControl to tell
// them apart.
CDuiString CContainerUI::GetSubControlText(LPCTSTR pstrSubControlName) {
    CControlUI* c = FindSubControl(pstrSubControlName);
    return c ? c->GetText() : CDuiString();
}
