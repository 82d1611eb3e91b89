/*
 * Implements the list rows: their event handling, their background and the drawing of their texts.
 * CListRowUI passes its events to HandleListRowEvent, which keeps the hot bit in the row's own
 * state and reports presses, double clicks and Return through the paint manager. Painting runs in
 * one order, with the shared background first and the row's content over it; DrawItemText is
 * virtual, so text rows reuse the label row's DoPaint and replace just the text step. Colours,
 * fonts, padding and column rectangles are read from the owner's TListInfoUI at each paint, so
 * rows keep no copies of them.
 */
#include "platform/dui/controls/UIList.h"

#include "platform/dui/UIManager.h"
#include "platform/dui/controls/UIControlsInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace dui_controls;

namespace {

RECT Deflated(RECT rc, const RECT& by) {
    rc.left += by.left;
    rc.top += by.top;
    rc.right -= by.right;
    rc.bottom -= by.bottom;
    return rc;
}

// Disabled wins over selected, and selected over hot. A colour of 0 means "not set": a selected
// row with dwSelectedTextColor 0 takes dwTextColor, then the manager's default, and at last opaque
// black.
DWORD RowTextColor(CPaintManagerUI* manager, const TListInfoUI* info, bool enabled, bool selected, UINT state) {
    DWORD color = 0;
    if (info) {
        if (!enabled)
            color = info->dwDisabledTextColor;
        else if (selected)
            color = info->dwSelectedTextColor;
        else if (state & UISTATE_HOT)
            color = info->dwHotTextColor;
        if (!color) color = info->dwTextColor;
    }
    if (!color && manager) color = enabled ? manager->GetDefaultFontColor() : manager->GetDefaultDisabledColor();
    return color ? color : 0xFF000000;
}

}  // namespace

// ---- Row behaviour shared by label and container rows ------------------------

bool HandleListRowEvent(CControlUI* row, IListItemUI* item, IListOwnerUI* owner, UINT& state, TEventUI& event) {
    CPaintManagerUI* manager = row->GetManager();
    // The event counts as taken even without an owner, so the base class does not see mouse input
    // for such a row.
    if (!row->IsMouseEnabled() && IsMouseEvent(event.Type)) {
        if (owner) owner->DoEvent(event);
        return true;
    }
    switch (event.Type) {
        case UIEVENT_DBLCLICK:
            if (row->IsEnabled()) {
                // "itemdbclick" must go out before Activate, which sends "itemactivate" through
                // NotifyListItemActivate.
                if (manager) manager->SendNotify(row, DUI_MSGTYPE_ITEMDBCLICK);
                row->Activate();
                row->Invalidate();
            }
            return true;
        case UIEVENT_KEYDOWN:
            // Return on an enabled row activates it; other keys, and Return on a disabled row, go
            // to the owner.
            if (row->IsEnabled() && KeyOf(event) == VK_RETURN) {
                row->Activate();
                row->Invalidate();
            } else if (owner) {
                owner->DoEvent(event);
            }
            return true;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_RBUTTONDOWN:
            if (row->IsEnabled()) {
                // The notification precedes Select, so a handler that asks a newly pressed row for
                // IsSelected still gets false. The right button selects as well as the left.
                if (manager) manager->SendNotify(row, DUI_MSGTYPE_ITEMCLICK);
                item->Select(true);
                row->Invalidate();
            }
            return true;
        case UIEVENT_BUTTONUP:
        // Taken without action, which keeps releases and moves over the row from reaching the base
        // class.
        case UIEVENT_MOUSEMOVE:
            return true;
        case UIEVENT_MOUSEENTER:
            // Testing the bit first avoids a repaint when the row is already hot.
            if (row->IsEnabled() && !(state & UISTATE_HOT)) {
                state |= UISTATE_HOT;
                row->Invalidate();
            }
            return true;
        case UIEVENT_MOUSELEAVE:
            // A child of the row passes its leave on; the row stays hot while
            // the pointer is still inside it.
            if ((state & UISTATE_HOT) && !PtInRect(&row->GetPos(), event.ptMouse)) {
                state &= ~UISTATE_HOT;
                row->Invalidate();
            }
            return true;
        case UIEVENT_SCROLLWHEEL:
            if (owner) owner->DoEvent(event);
            return true;
        default:
            return false;
    }
}

void NotifyListItemActivate(CControlUI* row) {
    if (CPaintManagerUI* manager = row->GetManager()) manager->SendNotify(row, DUI_MSGTYPE_ITEMACTIVATE);
}

void DrawListRowBk(CControlUI* row, HDC hDC, const RECT& rcItem, IListOwnerUI* owner, int index, bool selected,
                   UINT state) {
    TListInfoUI* info = owner ? owner->GetListInfo() : nullptr;
    if (!info) return;
    DWORD color = 0;
    const CDuiString* image = nullptr;
    if (!row->IsEnabled()) {
        color = info->dwDisabledBkColor;
        image = &info->sDisabledImage;
    } else if (selected) {
        color = info->dwSelectedBkColor;
        image = &info->sSelectedImage;
    } else if (state & UISTATE_HOT) {
        color = info->dwHotBkColor;
        image = &info->sHotImage;
    }
    // A state without a colour of its own falls back to the normal background, including the
    // alternate tint. Index 0 is plain, 1 tinted, 2 plain; a row still at index -1 is plain too,
    // since -1 % 2 is -1.
    if (!color) {
        color = info->dwBkColor;
        // Alternate rows: every second row on the panel tint.
        if (info->bAlternateBk && index % 2 == 1) color = 0xFFF7F8FA;
    }
    if (color) CRenderEngine::DrawColor(hDC, rcItem, color);
    // The state image replaces the common item image when it is set and DrawImage succeeds;
    // otherwise sBkImage is tried.
    if (image && !image->empty() && row->DrawImage(hDC, image->c_str())) {
    } else if (!info->sBkImage.empty()) {
        row->DrawImage(hDC, info->sBkImage.c_str());
    }
    // The line takes the row's last pixel row and is drawn last, over colour and image: a row from
    // 0 to 30 gets it at 29 to 30.
    if (info->dwLineColor)
        CRenderEngine::DrawColor(hDC, RECT{rcItem.left, rcItem.bottom - 1, rcItem.right, rcItem.bottom},
                                 info->dwLineColor);
}

// ---- CListElementUI ----------------------------------------------------------

LPCTSTR CListElementUI::GetClass() const { return "ListElementUI"; }

LPVOID CListElementUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "ListElement")) return this;
    return CListRowUI<CControlUI>::GetInterface(pstrName);
}

// Returns false without touching m_bExpanded or asking the parent for a new layout.
bool CListElementUI::Expand(bool) { return false; }

// ---- CListLabelElementUI -----------------------------------------------------

LPCTSTR CListLabelElementUI::GetClass() const { return "ListLabelElementUI"; }

LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "ListLabelElement")) return this;
    return CListElementUI::GetInterface(pstrName);
}

void CListLabelElementUI::DoEvent(TEventUI& event) { CListElementUI::DoEvent(event); }

void CListLabelElementUI::SetInset(RECT rcInset) {
    m_rcInset = rcInset;
    NeedParentUpdate();
}

RECT CListLabelElementUI::TextInset() const {
    // One nonzero side replaces the whole list padding: inset 10,0,0,0 over padding 4,2,4,2 gives
    // 10,0,0,0. An inset of all zeros means the list padding applies.
    if (m_rcInset.left || m_rcInset.top || m_rcInset.right || m_rcInset.bottom) return m_rcInset;
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    return info ? info->rcTextPadding : RECT{};
}

void CListLabelElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, "inset"))
        SetInset(ParseRectValue(pstrValue));
    else
        CListElementUI::SetAttribute(pstrName, pstrValue);
}

SIZE CListLabelElementUI::EstimateSize(SIZE szAvailable) {
    SIZE sz = CListElementUI::EstimateSize(szAvailable);
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    // A height from the base class is kept. Otherwise the row fits one line of the list's font:
    // line height 16 with insets of 2 above and below gives 16 + 8 + 2 + 2 = 28.
    if (sz.cy == 0) {
        const RECT inset = TextInset();
        sz.cy = LineHeight(m_pManager, info ? info->nFont : -1) + 8 + inset.top + inset.bottom;
    }
    return sz;
}

void CListLabelElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT clip;
    // The clip just decides whether to paint and is kept in m_rcPaint; background and text are
    // laid out on the full m_rcItem, so a partial repaint does not shift them.
    if (!IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    m_rcPaint = clip;
    DrawItemBk(hDC, m_rcItem);
    DrawItemText(hDC, m_rcItem);
    PaintBorder(hDC);
}

void CListLabelElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    const CDuiString text = GetDisplayText();
    if (text.empty()) return;
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    RECT rc = Deflated(rcItem, TextInset());
    // DT_NOPREFIX makes an ampersand in the text appear as such instead of underlining the next
    // character.
    CRenderEngine::DrawText(
        hDC, m_pManager, rc, text.c_str(), RowTextColor(m_pManager, info, IsEnabled(), m_bSelected, m_uButtonState),
        info ? info->nFont : -1, (info ? info->uTextStyle : DT_VCENTER | DT_SINGLELINE) | DT_NOPREFIX);
}

// ---- CListTextElementUI ------------------------------------------------------

LPCTSTR CListTextElementUI::GetClass() const { return "ListTextElementUI"; }

LPVOID CListTextElementUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "ListTextElement")) return this;
    return CListLabelElementUI::GetInterface(pstrName);
}

LPCTSTR CListTextElementUI::GetText(int iIndex) const {
    // Column 0 is read from m_sText, so a text set through the one-argument SetText shows up here
    // although m_aTexts is unchanged.
    if (iIndex == 0) return m_sText.c_str();
    if (iIndex < 0 || iIndex >= static_cast<int>(m_aTexts.size())) return "";
    return m_aTexts[iIndex].c_str();
}

void CListTextElementUI::SetText(int iIndex, LPCTSTR pstrText) {
    if (iIndex < 0 || iIndex >= UILIST_MAX_COLUMNS) return;
    // Grows on demand and leaves skipped columns empty: setting column 3 on a new row makes four
    // entries. Indexes outside 0 to 31 were ignored above, and a null text clears the column.
    if (iIndex >= static_cast<int>(m_aTexts.size())) m_aTexts.resize(iIndex + 1);
    m_aTexts[iIndex] = pstrText ? pstrText : "";
    if (iIndex == 0) m_sText = m_aTexts[0];
    Invalidate();
}

void CListTextElementUI::SetOwner(CControlUI* pOwner) {
    CListElementUI::SetOwner(pOwner);
    // GetInterface returns a void pointer, so the owner must answer "IList" with an IListUI
    // pointer. With null here the row has no callback and draws its own texts.
    m_pOwnerList = pOwner ? static_cast<IListUI*>(pOwner->GetInterface("IList")) : nullptr;
}

void CListTextElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // "text1", "text2", ...: the texts of the further columns.
    if (std::strncmp(pstrName, "text", 4) == 0 && pstrName[4] >= '0' && pstrName[4] <= '9')
        SetText(std::atoi(pstrName + 4), pstrValue);
    else
        CListLabelElementUI::SetAttribute(pstrName, pstrValue);
}

SIZE CListTextElementUI::EstimateSize(SIZE szAvailable) { return CListLabelElementUI::EstimateSize(szAvailable); }

void CListTextElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    // Without columns the row is drawn as a label row, with its single text across the whole
    // width.
    if (!info || info->nColumns == 0) {
        CListLabelElementUI::DrawItemText(hDC, rcItem);
        return;
    }
    IListCallbackUI* callback = m_pOwnerList ? m_pOwnerList->GetTextCallback() : nullptr;
    const DWORD color = RowTextColor(m_pManager, info, IsEnabled(), m_bSelected, m_uButtonState);
    for (int i = 0; i < info->nColumns; ++i) {
        // Left and right come from the column, top and bottom from the row. Column 100 to 200 in a
        // row 40 to 70 with padding 4,2,4,2 gives 104,42,196,68.
        RECT rc{info->rcColumn[i].left, rcItem.top, info->rcColumn[i].right, rcItem.bottom};
        rc = Deflated(rc, info->rcTextPadding);
        CDuiString text;
        // A callback replaces the stored texts for all columns, and its null leaves the cell
        // empty. Its text is drawn as supplied, while stored texts go through TranslateText. A
        // non-null callback implies a non-null m_pOwnerList.
        if (callback) {
            LPCTSTR t =
                callback->GetItemText(static_cast<CControlUI*>(m_pOwnerList->GetList()->GetParent()), m_iIndex, i);
            text = t ? t : "";
        } else {
            text = CPaintManagerUI::TranslateText(GetText(i));
        }
        if (text.empty()) continue;
        CRenderEngine::DrawText(hDC, m_pManager, rc, text.c_str(), color, info->nFont, info->uTextStyle | DT_NOPREFIX);
    }
}

// ---- CListContainerElementUI -------------------------------------------------

LPCTSTR CListContainerElementUI::GetClass() const { return "ListContainerElementUI"; }

LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "ListContainerElement")) return this;
    return CListRowUI<CContainerUI>::GetInterface(pstrName);
}

void CListContainerElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT clip;
    if (!IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    m_rcPaint = clip;
    // The background must come before CContainerUI::DoPaint, or it would cover the child controls.
    DrawItemBk(hDC, m_rcItem);
    CContainerUI::DoPaint(hDC, rcPaint);
}

// Empty because the child controls are the row's content; the override is needed since IListItemUI
// declares the method pure virtual.
void CListContainerElementUI::DrawItemText(HDC, const RECT&) {}
