/*
 * Implements the header row of a list and its column items, which the user can resize by dragging.
 * CListHeaderUI arranges the items as a horizontal layout and supplies a height where none is
 * fixed. CListHeaderItemUI::DoEvent turns a press into either a drag of the separator or a click
 * notice, and keeps the choice in m_uButtonState until the release. PaintStatusImage reads the
 * same bits to pick an image. A drag changes the item's own fixed width and then calls
 * NeedParentUpdate on the parent.
 */
#include "platform/dui/controls/UIList.h"

#include "platform/dui/UIManager.h"
#include "platform/dui/controls/UIControlsInternal.h"

#include <algorithm>
#include <cstdlib>

using namespace dui_controls;

// ---- CListHeaderUI -----------------------------------------------------------

CListHeaderUI::CListHeaderUI() = default;

LPCTSTR CListHeaderUI::GetClass() const { return "ListHeaderUI"; }

LPVOID CListHeaderUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "ListHeader")) return this;
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

SIZE CListHeaderUI::EstimateSize(SIZE szAvailable) {
    SIZE sz = CHorizontalLayoutUI::EstimateSize(szAvailable);
    // The count is tested before the fixed height, so a header without items takes no height even
    // when one is fixed.
    if (GetCount() == 0) return SIZE{sz.cx, 0};
    // Without a fixed height the row is a text line plus 14: a line height of 16 gives 30.
    if (m_cxyFixed.cy == 0) sz.cy = LineHeight(m_pManager, -1) + 14;
    return sz;
}

// ---- CListHeaderItemUI -------------------------------------------------------

CListHeaderItemUI::CListHeaderItemUI() { m_uTextStyle = DT_VCENTER | DT_CENTER | DT_SINGLELINE; }

LPCTSTR CListHeaderItemUI::GetClass() const { return "ListHeaderItemUI"; }

LPVOID CListHeaderItemUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "ListHeaderItem")) return this;
    return CLabelUI::GetInterface(pstrName);
}

// The cursor flag is needed only while there is a separator to grab, as DoEvent changes the cursor
// just over that strip.
UINT CListHeaderItemUI::GetControlFlags() const { return IsEnabled() && m_iSepWidth != 0 ? UIFLAG_SETCURSOR : 0; }

void CListHeaderItemUI::SetEnabled(bool bEnable) {
    CLabelUI::SetEnabled(bEnable);
    // A disabled item drops mouse events in DoEvent, so it would not see the release that ends a
    // drag or press; the bits are cleared here instead.
    if (!IsEnabled()) m_uButtonState = 0;
}

void CListHeaderItemUI::SetDragable(bool bDragable) {
    m_bDragable = bDragable;
    // The mouse move case tests only the captured bit, so without this a drag under way would go
    // on resizing.
    if (!m_bDragable) m_uButtonState &= ~UISTATE_CAPTURED;
}

void CListHeaderItemUI::SetSepWidth(int iWidth) { m_iSepWidth = iWidth; }
void CListHeaderItemUI::SetNormalImage(LPCTSTR pStrImage) { SetImageMember(this, m_sNormalImage, pStrImage); }
void CListHeaderItemUI::SetHotImage(LPCTSTR pStrImage) { SetImageMember(this, m_sHotImage, pStrImage); }
void CListHeaderItemUI::SetPushedImage(LPCTSTR pStrImage) { SetImageMember(this, m_sPushedImage, pStrImage); }
void CListHeaderItemUI::SetSepImage(LPCTSTR pStrImage) { SetImageMember(this, m_sSepImage, pStrImage); }

// The sign of m_iSepWidth chooses the edge. For an item from x 100 to 200, a width of 4 gives the
// strip 196 to 200, and -4 gives 100 to 104.
RECT CListHeaderItemUI::GetThumbRect() const {
    if (m_iSepWidth >= 0) return RECT{m_rcItem.right - m_iSepWidth, m_rcItem.top, m_rcItem.right, m_rcItem.bottom};
    return RECT{m_rcItem.left, m_rcItem.top, m_rcItem.left - m_iSepWidth, m_rcItem.bottom};
}

void CListHeaderItemUI::DoEvent(TEventUI& event) {
    // With mouse input off, the parent gets the event in place of this item; a disabled item,
    // tested next, swallows it.
    if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
        if (m_pParent)
            m_pParent->DoEvent(event);
        else
            CLabelUI::DoEvent(event);
        return;
    }
    if (!IsEnabled() && IsMouseEvent(event.Type)) return;
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK: {
            const RECT sep = GetThumbRect();
            // A press on the separator starts a drag and sends no click. Elsewhere the click
            // notice goes out on the press, not on the release.
            if (m_bDragable && m_iSepWidth != 0 && PtInRect(&sep, event.ptMouse)) {
                m_uButtonState |= UISTATE_CAPTURED;
                ptLastMouse = event.ptMouse;
            } else {
                m_uButtonState |= UISTATE_PUSHED;
                if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_HEADERCLICK);
                Invalidate();
            }
            return;
        }
        case UIEVENT_BUTTONUP:
            if (m_uButtonState & UISTATE_CAPTURED) {
                m_uButtonState &= ~UISTATE_CAPTURED;
                if (m_pParent) m_pParent->NeedParentUpdate();
            } else if (m_uButtonState & UISTATE_PUSHED) {
                m_uButtonState &= ~UISTATE_PUSHED;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            if (m_uButtonState & UISTATE_CAPTURED) {
                // With the separator on the left edge, a move to the left must widen the item, so
                // the difference is reversed. An item 120 wide dragged outwards by 15 becomes 135,
                // or 130 if that is its maximum.
                const int delta = m_iSepWidth >= 0 ? event.ptMouse.x - ptLastMouse.x : ptLastMouse.x - event.ptMouse.x;
                const int width = std::max(GetMinWidth(), std::min(GetMaxWidth(), GetWidth() + delta));
                if (width != GetWidth()) {
                    SetFixedWidth(width);
                    // The next delta is added to the new width, so the reference point has to move
                    // along with it.
                    ptLastMouse = event.ptMouse;
                    if (m_pParent) m_pParent->NeedParentUpdate();
                }
            }
            return;
        case UIEVENT_SETCURSOR: {
            const RECT sep = GetThumbRect();
            if (m_bDragable && m_iSepWidth != 0 && PtInRect(&sep, event.ptMouse)) {
                ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
                return;
            }
            break;
        }
        case UIEVENT_MOUSEENTER:
            m_uButtonState |= UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            m_uButtonState &= ~UISTATE_HOT;
            Invalidate();
            return;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

void CListHeaderItemUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, "dragable"))
        SetDragable(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "sepwidth"))
        SetSepWidth(std::atoi(pstrValue));
    else if (Is(pstrName, "normalimage"))
        SetNormalImage(pstrValue);
    else if (Is(pstrName, "hotimage"))
        SetHotImage(pstrValue);
    else if (Is(pstrName, "pushedimage"))
        SetPushedImage(pstrValue);
    else if (Is(pstrName, "sepimage"))
        SetSepImage(pstrValue);
    else
        CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CListHeaderItemUI::PaintStatusImage(HDC hDC) {
    // True only when an image is set and was drawn, so a missing or failing pushed image falls
    // back to the hot one (if the item is hot) and then to the normal one.
    auto draw = [&](CDuiString& image) { return !image.empty() && DrawImage(hDC, image.c_str()); };
    if (!((m_uButtonState & UISTATE_PUSHED) && draw(m_sPushedImage)) &&
        !((m_uButtonState & UISTATE_HOT) && draw(m_sHotImage)))
        draw(m_sNormalImage);
    const RECT sep = GetThumbRect();
    if (!m_sSepImage.empty())
        DrawImage(hDC, m_sSepImage.c_str(), DestModifier(m_rcItem, sep).c_str());
    else if (m_iSepWidth > 0)
        CRenderEngine::DrawColor(hDC, RECT{m_rcItem.right - 1, m_rcItem.top + 4, m_rcItem.right, m_rcItem.bottom - 4},
                                 0xFFE5E6EB);
}
