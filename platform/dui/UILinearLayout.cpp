/*
 * Arranges the children of a container in a column or a row and works out whether they need a
 * scroll bar. Both layout classes pass their rectangle to SetLinearPos, which differs for them by
 * one flag. It runs LayoutLinear once as a dry measurement if scrolling is enabled, narrows the
 * area when a bar is needed, and runs it again to place the children. Floating children are
 * positioned afterwards, and the extents used go to the scroll bars.
 */
#include "platform/dui/UIContainer.h"

#include "platform/dui/UIContainerInternal.h"
#include "platform/dui/UIManager.h"
#include "platform/dui/UIQt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace dui_layout;

// ---- Linear layouts ----------------------------------------------------------------

namespace {

// One linear layout pass along an axis (vertical: main axis y). Places the
// non-float visible children in area, offset by the scroll position, and
// returns the extent used along the main axis and the largest cross extent.
struct LinearResult {
    // Measured from the start of the area, including any alignment offset; a value larger than the
    // area means the children overflow.
    int mainNeeded = 0;
    int crossNeeded = 0;
};

// Goes over the children twice: first to add up what is fixed and count those that stretch, then
// to hand out the rest and set positions. With place false nothing is moved, so it can serve as a
// measurement. Width and height swap roles through the vertical flag.
LinearResult LayoutLinear(const std::vector<CControlUI*>& items, RECT area, bool vertical, int childPadding, UINT align,
                          UINT valign, SIZE scroll, bool place) {
    auto mainSize = [&](const RECT& r) { return vertical ? Height(r) : Width(r); };
    auto crossSize = [&](const RECT& r) { return vertical ? Width(r) : Height(r); };
    int availMain = mainSize(area), availCross = crossSize(area);

    int fixedTotal = 0, adjustables = 0, visible = 0;
    for (CControlUI* c : items) {
        if (!c->IsVisible() || c->IsFloat()) continue;
        RECT pad = c->GetPadding();
        SIZE sz = c->EstimateSize(vertical ? SIZE{availCross, availMain} : SIZE{availMain, availCross});
        int m = vertical ? sz.cy : sz.cx;
        int lo = vertical ? c->GetMinHeight() : c->GetMinWidth();
        int hi = vertical ? c->GetMaxHeight() : c->GetMaxWidth();
        // An estimate of 0 along the main axis means "take what is left"; just the child's minimum
        // is reserved for it here.
        if (m == 0) {
            ++adjustables;
            fixedTotal += lo;
        } else {
            fixedTotal += Clamp(m, lo, hi);
        }
        fixedTotal += vertical ? pad.top + pad.bottom : pad.left + pad.right;
        ++visible;
    }
    // Spacing lies between children, so three visible ones have two gaps.
    if (visible > 1) fixedTotal += (visible - 1) * childPadding;

    LinearResult result;
    // Space to share out, 0 when the children overflow. Example: 301 high, one child of 100, two
    // stretching ones with minimum 0, two gaps of 10: fixedTotal 120, extra 181, each 90,
    // remainder 1.
    int extra = std::max(0, availMain - fixedTotal);
    int each = adjustables > 0 ? extra / adjustables : 0;
    int remainder = adjustables > 0 ? extra - each * adjustables : 0;
    int start = 0;
    // Alignment along the main axis matters only without stretching children, as those are given
    // the spare room.
    if (adjustables == 0 && extra > 0) {
        UINT mainAlign = vertical ? valign : align;
        if (mainAlign & (vertical ? DT_VCENTER : DT_CENTER))
            start = extra / 2;
        else if (mainAlign & (vertical ? DT_BOTTOM : DT_RIGHT))
            start = extra;
    }
    int cursor = (vertical ? area.top : area.left) + start;
    int adjustSeen = 0, placed = 0;
    for (CControlUI* c : items) {
        if (!c->IsVisible() || c->IsFloat()) continue;
        RECT pad = c->GetPadding();
        SIZE sz = c->EstimateSize(vertical ? SIZE{availCross, availMain} : SIZE{availMain, availCross});
        int m = vertical ? sz.cy : sz.cx;
        int lo = vertical ? c->GetMinHeight() : c->GetMinWidth();
        int hi = vertical ? c->GetMaxHeight() : c->GetMaxWidth();
        if (m == 0) {
            ++adjustSeen;
            // The last stretching child also takes the rounding remainder, so in the example above
            // the two become 90 and 91 and the area is filled exactly.
            m = lo + each + (adjustSeen == adjustables ? remainder : 0);
        }
        // A child held back by its maximum leaves its surplus unused; it is not shared among the
        // others.
        m = Clamp(m, lo, hi);
        int padCrossA = vertical ? pad.left : pad.top;
        int padCrossB = vertical ? pad.right : pad.bottom;
        int padMainA = vertical ? pad.top : pad.left;
        int padMainB = vertical ? pad.bottom : pad.right;
        int crossAvail = availCross - padCrossA - padCrossB;
        // Across a row only a fixed height counts (a label's estimate is its
        // line height, which does not shrink it in a row); across a column
        // the estimated width does (a label sized to its text).
        int x = vertical ? sz.cx : c->GetFixedHeight();
        // 0 across the axis means filling the room between the paddings.
        if (x == 0) x = crossAvail;
        x = Clamp(x, vertical ? c->GetMinWidth() : c->GetMinHeight(), vertical ? c->GetMaxWidth() : c->GetMaxHeight());
        // Too large a child is cut to the room there is, but not below its minimum: 120 wanted, 80
        // available, minimum 100 gives 100.
        if (x > crossAvail && crossAvail >= 0)
            x = std::max(crossAvail, vertical ? c->GetMinWidth() : c->GetMinHeight());
        int crossStart = (vertical ? area.left : area.top) + padCrossA;
        UINT crossAlign = vertical ? align : valign;
        if (crossAlign & (vertical ? DT_CENTER : DT_VCENTER))
            crossStart += (crossAvail - x) / 2;
        else if (crossAlign & (vertical ? DT_RIGHT : DT_BOTTOM))
            crossStart += crossAvail - x;
        int mainStart = cursor + padMainA;
        if (place) {
            RECT rc = vertical ? RECT{crossStart, mainStart, crossStart + x, mainStart + m}
                               : RECT{mainStart, crossStart, mainStart + m, crossStart + x};
            // Scrolling shifts the finished rectangle alone; the cursor and the extents stay in
            // unscrolled coordinates, so the measured size does not depend on the scroll position.
            OffsetRect(&rc, -scroll.cx, -scroll.cy);
            c->SetPos(rc, false);
        }
        cursor += padMainA + m + padMainB;
        // Adds the gap after each child but the last, matching the sum of the first pass.
        if (++placed < visible) cursor += childPadding;
        result.crossNeeded = std::max(result.crossNeeded, x + padCrossA + padCrossB);
    }
    result.mainNeeded = cursor - (vertical ? area.top : area.left);
    return result;
}

}  // namespace

// The base call comes first because the inner area is computed from m_rcItem, the container's own
// rectangle.
void CContainerUI::SetLinearPos(RECT rc, bool bNeedInvalidate, bool vertical) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT in{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
            m_rcItem.bottom - m_rcInset.bottom};
    RECT area = in;
    bool enabled = vertical ? IsVerticalScrollBarEnabled() : IsHorizontalScrollBarEnabled();
    bool bar = false;
    if (enabled) {
        LinearResult probe =
            LayoutLinear(m_items, area, vertical, m_iChildPadding, m_iChildAlign, m_iChildVAlign, SIZE{}, false);
        // Decided on the full area, before any room is taken for the bar.
        bar = probe.mainNeeded > (vertical ? Height(area) : Width(area));
    }
    // The bar of a column stands at its right and that of a row lies at its bottom, so it takes
    // room across the axis. The placing pass then estimates the children anew for the smaller
    // area.
    if (bar) (vertical ? area.right : area.bottom) -= ScrollBarSpace(vertical);
    // Children scroll only along the axis that has a scroll bar.
    SIZE scroll{vertical ? (IsHorizontalScrollBarEnabled() ? m_szScrollPos.cx : 0) : (bar ? m_szScrollPos.cx : 0),
                vertical ? (bar ? m_szScrollPos.cy : 0) : (IsVerticalScrollBarEnabled() ? m_szScrollPos.cy : 0)};
    LinearResult r =
        LayoutLinear(m_items, area, vertical, m_iChildPadding, m_iChildAlign, m_iChildVAlign, scroll, true);
    // LayoutLinear skipped these, and they add nothing to the extents.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->IsFloat()) SetFloatPos(static_cast<int>(i));
    // The extents are passed as width, then height, so main and cross change places between column
    // and row.
    if (vertical)
        ProcessScrollBar(area, r.crossNeeded, r.mainNeeded);
    else
        ProcessScrollBar(area, r.mainNeeded, r.crossNeeded);
}

LPCTSTR CVerticalLayoutUI::GetClass() const { return "VerticalLayoutUI"; }

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
    // The pointer travels as void, so it is cast to this exact class first; the caller must cast
    // it back to the same type.
    if (pstrName && std::strcmp(pstrName, "VerticalLayout") == 0) return static_cast<CVerticalLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) { SetLinearPos(rc, bNeedInvalidate, true); }

void CVerticalLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // Separator settings are kept as custom attributes and do not affect the arrangement in this
    // code; handling them here keeps them from the container's own parser.
    if (pstrName && (std::strcmp(pstrName, "sepheight") == 0 || std::strcmp(pstrName, "sepimm") == 0)) {
        AddCustomAttribute(pstrName, pstrValue);
        return;
    }
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

SIZE CVerticalLayoutUI::EstimateSize(SIZE szAvailable) { return CContainerUI::EstimateSize(szAvailable); }

LPCTSTR CHorizontalLayoutUI::GetClass() const { return "HorizontalLayoutUI"; }

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
    // Same rule as for the column: the name asked for decides the type the caller must cast back
    // to.
    if (pstrName && std::strcmp(pstrName, "HorizontalLayout") == 0) return static_cast<CHorizontalLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) { SetLinearPos(rc, bNeedInvalidate, false); }

void CHorizontalLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // The row's counterpart, with a separator width in place of a height.
    if (pstrName && (std::strcmp(pstrName, "sepwidth") == 0 || std::strcmp(pstrName, "sepimm") == 0)) {
        AddCustomAttribute(pstrName, pstrValue);
        return;
    }
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

SIZE CHorizontalLayoutUI::EstimateSize(SIZE szAvailable) { return CContainerUI::EstimateSize(szAvailable); }
