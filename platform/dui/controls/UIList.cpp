/*
 * Shows selectable rows in a scrolling body under a column header. The list has just these two
 * children of its own, while its item, scroll and padding calls are passed on to the body, so an
 * index always means a row. Wheel and key events that reach the body come back to the list, which
 * turns them into selection or scrolling. Adding, moving and removing rows renumbers them and
 * keeps the current selection on the same row. The header's item positions are copied into the
 * shared list info as column rectangles after each layout.
 */
#include "platform/dui/controls/UIList.h"

#include "platform/dui/UIManager.h"
#include "platform/dui/controls/UIControlsInternal.h"

#include <algorithm>
#include <cstdlib>

using namespace dui_controls;

namespace {

// GetInterface returns an untyped pointer, which this cast cannot adjust, so a row has to return
// its IListItemUI base for "ListItem" and not plain this. Null for no control or for one that is
// not a list item.
IListItemUI* ItemOf(CControlUI* control) {
    return control ? static_cast<IListItemUI*>(control->GetInterface("ListItem")) : nullptr;
}

}  // namespace

// Only fills the struct; the caller repaints. The names for alignment and ellipsis are translated
// to the label's names, so rows and labels read such values alike. False means the name is not an
// item attribute and the caller should try it elsewhere.
bool ApplyListInfoAttribute(TListInfoUI& info, LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, "itemfont"))
        info.nFont = std::atoi(pstrValue);
    else if (Is(pstrName, "itemalign"))
        ApplyTextStyleAttribute(info.uTextStyle, "align", pstrValue);
    else if (Is(pstrName, "itemvalign"))
        ApplyTextStyleAttribute(info.uTextStyle, "valign", pstrValue);
    else if (Is(pstrName, "itemendellipsis"))
        ApplyTextStyleAttribute(info.uTextStyle, "endellipsis", pstrValue);
    else if (Is(pstrName, "itemtextpadding"))
        info.rcTextPadding = ParseRectValue(pstrValue);
    else if (Is(pstrName, "itemtextcolor"))
        info.dwTextColor = ParseColorValue(pstrValue);
    else if (Is(pstrName, "itembkcolor"))
        info.dwBkColor = ParseColorValue(pstrValue);
    else if (Is(pstrName, "itembkimage"))
        info.sBkImage = pstrValue;
    else if (Is(pstrName, "itemaltbk"))
        info.bAlternateBk = ParseBoolValue(pstrValue);
    else if (Is(pstrName, "itemselectedtextcolor"))
        info.dwSelectedTextColor = ParseColorValue(pstrValue);
    else if (Is(pstrName, "itemselectedbkcolor"))
        info.dwSelectedBkColor = ParseColorValue(pstrValue);
    else if (Is(pstrName, "itemselectedimage"))
        info.sSelectedImage = pstrValue;
    else if (Is(pstrName, "itemhottextcolor"))
        info.dwHotTextColor = ParseColorValue(pstrValue);
    else if (Is(pstrName, "itemhotbkcolor"))
        info.dwHotBkColor = ParseColorValue(pstrValue);
    else if (Is(pstrName, "itemhotimage"))
        info.sHotImage = pstrValue;
    else if (Is(pstrName, "itemdisabledtextcolor"))
        info.dwDisabledTextColor = ParseColorValue(pstrValue);
    else if (Is(pstrName, "itemdisabledbkcolor"))
        info.dwDisabledBkColor = ParseColorValue(pstrValue);
    else if (Is(pstrName, "itemdisabledimage"))
        info.sDisabledImage = pstrValue;
    else if (Is(pstrName, "itemlinecolor"))
        info.dwLineColor = ParseColorValue(pstrValue);
    else if (Is(pstrName, "itemshowhtml"))
        info.bShowHtml = ParseBoolValue(pstrValue);
    else if (Is(pstrName, "multiexpanding"))
        info.bMultiExpandable = ParseBoolValue(pstrValue);
    else
        return false;
    return true;
}

// ---- CListBodyUI -------------------------------------------------------------

CListBodyUI::CListBodyUI(CControlUI* pOwner) : m_pOwner(pOwner) {}

void CListBodyUI::DoEvent(TEventUI& event) {
    // The list decides whether the wheel scrolls or selects and what the keys do. It then calls
    // the body's scroll methods directly and not this handler, so the event does not circle
    // between the two.
    if ((event.Type == UIEVENT_SCROLLWHEEL || event.Type == UIEVENT_KEYDOWN) && m_pOwner) {
        m_pOwner->DoEvent(event);
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}

// ---- CListUI -----------------------------------------------------------------

// The list's own two children (header, body): the item operations of the
// list itself are about the rows, so these work on m_items directly.
void CListUI::InsertOwnChild(CControlUI* pControl, int iIndex) {
    // The control needs its parent in both cases; without a manager only the parent link is set.
    if (m_pManager)
        m_pManager->InitControls(pControl, this);
    else
        pControl->SetManager(nullptr, this, false);
    m_items.insert(m_items.begin() + std::clamp(iIndex, 0, static_cast<int>(m_items.size())), pControl);
    // A child added to a hidden list has to be hidden as well, since the list's own change of
    // visibility came earlier.
    if (!IsVisible()) pControl->SetInternVisible(false);
    NeedUpdate();
}

// Ends the list's ownership of the child: the manager takes over its deletion, or it is deleted at
// once when there is none. The caller's pointer must not be used afterwards. A control that is not
// an own child is left alone.
void CListUI::DeleteOwnChild(CControlUI* pControl) {
    auto it = std::find(m_items.begin(), m_items.end(), pControl);
    if (it == m_items.end()) return;
    m_items.erase(it);
    if (m_pManager) {
        m_pManager->ReapObjects(pControl);
        m_pManager->AddDelayedCleanup(pControl);
    } else {
        delete pControl;
    }
    NeedUpdate();
}

CListUI::CListUI() {
    // Both children are created before either is inserted, because the list's item methods rely on
    // m_pList. The header starts without columns and takes no height until it gets some.
    m_pHeader = new CListHeaderUI;
    m_pList = new CListBodyUI(this);
    InsertOwnChild(m_pHeader, 0);
    InsertOwnChild(m_pList, 1);
    m_ListInfo.rcTextPadding = RECT{6, 0, 6, 0};
}

LPCTSTR CListUI::GetClass() const { return "ListUI"; }

LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "List")) return this;
    // The casts matter: the caller gets an untyped pointer, and each interface base may lie at
    // another address than the list object.
    if (Is(pstrName, "IList")) return static_cast<IListUI*>(this);
    if (Is(pstrName, "IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(pstrName);
}

UINT CListUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

CListHeaderUI* CListUI::GetHeader() const { return m_pHeader; }
CContainerUI* CListUI::GetList() const { return m_pList; }
// Gives out the list's own struct, not a copy. Changes made through the pointer take effect
// without a repaint or new layout, unlike those made by the setters below.
TListInfoUI* CListUI::GetListInfo() { return &m_ListInfo; }
int CListUI::GetCurSel() const { return m_iCurSel; }

CControlUI* CListUI::GetItemAt(int iIndex) const { return m_pList->GetItemAt(iIndex); }
int CListUI::GetItemIndex(CControlUI* pControl) const { return m_pList->GetItemIndex(pControl); }
int CListUI::GetCount() const { return m_pList->GetCount(); }

// Only moves a control that is already a row. No selection message is sent, as the selected row
// itself stays the same.
bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    const int old = m_pList->GetItemIndex(pControl);
    if (old < 0 || !m_pList->SetItemIndex(pControl, iIndex)) return false;
    // Every row between the old and the new place has shifted, so all are renumbered. With B
    // selected in A, B, C, moving A to the end gives B, C, A; the search below finds B's own
    // selected flag and m_iCurSel goes from 1 to 0.
    Reindex();
    // The selection follows the selected row.
    m_iCurSel = -1;
    for (int i = 0; i < GetCount(); ++i)
        if (IListItemUI* item = ItemOf(GetItemAt(i)); item && item->IsSelected()) m_iCurSel = i;
    return true;
}

bool CListUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

// Sorts the control by its interface: a header replaces the present one, a header item becomes a
// further column, and anything else becomes a row. The index counts only for rows; a header goes
// first and a header item goes last.
bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!pControl) return false;
    if (pControl->GetInterface("ListHeader")) {
        if (pControl != m_pHeader) {
            // A header of the skin's replaces the empty default one.
            DeleteOwnChild(m_pHeader);
            // Until this assignment m_pHeader still points at the header just given up, so nothing
            // that reads it may come between the two steps.
            m_pHeader = static_cast<CListHeaderUI*>(pControl);
            InsertOwnChild(m_pHeader, 0);
        }
        UpdateColumns();
        return true;
    }
    if (pControl->GetInterface("ListHeaderItem")) {
        const bool added = m_pHeader->Add(pControl);
        UpdateColumns();
        return added;
    }
    // An index out of range is pulled to the nearest end. As it is then never negative, the
    // selection test below leaves -1, no selection, untouched.
    iIndex = std::clamp(iIndex, 0, GetCount());
    if (!m_pList->AddAt(pControl, iIndex)) return false;
    if (IListItemUI* item = ItemOf(pControl)) item->SetOwner(this);
    Reindex(iIndex);
    // Keeps the selection on its row: with row 2 selected, inserting at 1 or 2 makes it 3, while
    // inserting at 3 leaves it at 2.
    if (m_iCurSel >= iIndex) ++m_iCurSel;
    return true;
}

bool CListUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    const int index = m_pList->GetItemIndex(pControl);
    if (index < 0) {
        // Header items are not rows, so they are looked for in the header and the columns are read
        // again.
        if (pControl && pControl->GetInterface("ListHeaderItem")) {
            const bool removed = m_pHeader->Remove(pControl, bDoNotDestroy);
            UpdateColumns();
            return removed;
        }
        return false;
    }
    // The qualified name calls this class's version even if a derived list overrides RemoveAt.
    return CListUI::RemoveAt(index, bDoNotDestroy);
}

bool CListUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    if (!m_pList->RemoveAt(iIndex, bDoNotDestroy)) return false;
    Reindex(iIndex);
    // With row 3 selected, removing row 1 makes the selection 2, and removing row 3 itself clears
    // it. Neither case sends a selection message.
    if (iIndex == m_iCurSel)
        m_iCurSel = -1;
    else if (iIndex < m_iCurSel)
        --m_iCurSel;
    return true;
}

// Clears the rows only; header and columns stay. The indices are reset first, so none points at a
// row while the body removes them.
void CListUI::RemoveAll() {
    m_iCurSel = -1;
    m_iExpandedItem = -1;
    m_pList->RemoveAll();
}

// Rows before iStart keep their numbers, which is enough after an insert or removal there. A
// control that is not a list item gets no number but still takes up a position.
void CListUI::Reindex(int iStart) {
    for (int i = std::max(0, iStart); i < GetCount(); ++i)
        if (IListItemUI* item = ItemOf(GetItemAt(i))) item->SetIndex(i);
}

// Makes one row the current one and drops the old selection first. A negative index therefore
// clears the selection and returns false, and a missing, hidden or disabled target also leaves
// nothing selected. Choosing the current row again returns true without a message.
bool CListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    if (iIndex == m_iCurSel) return true;
    const int old = m_iCurSel;
    if (m_iCurSel >= 0) {
        if (IListItemUI* item = ItemOf(GetItemAt(m_iCurSel))) item->Select(false, false);
        m_iCurSel = -1;
    }
    if (iIndex < 0) return false;
    CControlUI* control = GetItemAt(iIndex);
    IListItemUI* item = ItemOf(control);
    if (!item || !control->IsVisible() || !control->IsEnabled()) return false;
    // Set before the row is told, so code called from Select already sees the new index.
    m_iCurSel = iIndex;
    item->Select(true, false);
    EnsureVisible(iIndex);
    if (bTakeFocus) control->SetFocus();
    // The message carries the new index and the previous one, which is -1 if nothing was selected.
    // It is sent last, when row, scroll position and focus are already up to date.
    if (bTriggerEvent && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
    return true;
}

void CListUI::EnsureVisible(int iIndex) {
    if (CControlUI* control = GetItemAt(iIndex)) m_pList->EnsureVisible(control);
}

void CListUI::Scroll(int dx, int dy) {
    SIZE pos = GetScrollPos();
    SetScrollPos(SIZE{pos.cx + dx, pos.cy + dy});
}

int CListUI::GetChildPadding() const { return m_pList->GetChildPadding(); }
void CListUI::SetChildPadding(int iPadding) { m_pList->SetChildPadding(iPadding); }

// Font, text style and text padding ask for a new layout; the colour and image setters that follow
// only repaint.
void CListUI::SetItemFont(int index) {
    m_ListInfo.nFont = index;
    NeedUpdate();
}
void CListUI::SetItemTextStyle(UINT uStyle) {
    m_ListInfo.uTextStyle = uStyle;
    NeedUpdate();
}
void CListUI::SetItemTextPadding(RECT rc) {
    m_ListInfo.rcTextPadding = rc;
    NeedUpdate();
}
void CListUI::SetItemTextColor(DWORD dwTextColor) {
    m_ListInfo.dwTextColor = dwTextColor;
    Invalidate();
}
void CListUI::SetItemBkColor(DWORD dwBkColor) {
    m_ListInfo.dwBkColor = dwBkColor;
    Invalidate();
}
void CListUI::SetItemBkImage(LPCTSTR pStrImage) {
    m_ListInfo.sBkImage = pStrImage;
    Invalidate();
}
void CListUI::SetAlternateBk(bool bAlternateBk) {
    m_ListInfo.bAlternateBk = bAlternateBk;
    Invalidate();
}
void CListUI::SetSelectedItemTextColor(DWORD dwTextColor) {
    m_ListInfo.dwSelectedTextColor = dwTextColor;
    Invalidate();
}
void CListUI::SetSelectedItemBkColor(DWORD dwBkColor) {
    m_ListInfo.dwSelectedBkColor = dwBkColor;
    Invalidate();
}
void CListUI::SetSelectedItemImage(LPCTSTR pStrImage) {
    m_ListInfo.sSelectedImage = pStrImage;
    Invalidate();
}
void CListUI::SetHotItemTextColor(DWORD dwTextColor) {
    m_ListInfo.dwHotTextColor = dwTextColor;
    Invalidate();
}
void CListUI::SetHotItemBkColor(DWORD dwBkColor) {
    m_ListInfo.dwHotBkColor = dwBkColor;
    Invalidate();
}
void CListUI::SetHotItemImage(LPCTSTR pStrImage) {
    m_ListInfo.sHotImage = pStrImage;
    Invalidate();
}
void CListUI::SetDisabledItemTextColor(DWORD dwTextColor) {
    m_ListInfo.dwDisabledTextColor = dwTextColor;
    Invalidate();
}
void CListUI::SetDisabledItemBkColor(DWORD dwBkColor) {
    m_ListInfo.dwDisabledBkColor = dwBkColor;
    Invalidate();
}
void CListUI::SetItemLineColor(DWORD dwLineColor) {
    m_ListInfo.dwLineColor = dwLineColor;
    Invalidate();
}
void CListUI::SetItemShowHtml(bool bShowHtml) {
    m_ListInfo.bShowHtml = bShowHtml;
    Invalidate();
}
// Rows already open stay as they are; the flag is read at the next ExpandItem.
void CListUI::SetMultiExpanding(bool bMultiExpandable) { m_ListInfo.bMultiExpandable = bMultiExpandable; }

int CListUI::GetExpandedItem() const { return m_iExpandedItem; }

// Unless several rows may be open, the open one is closed first, whatever iIndex is. If the new
// row then refuses to expand, no row is recorded as expanded and the result is false.
bool CListUI::ExpandItem(int iIndex, bool bExpand) {
    if (m_iExpandedItem >= 0 && !m_ListInfo.bMultiExpandable) {
        if (IListItemUI* item = ItemOf(GetItemAt(m_iExpandedItem))) item->Expand(false);
        m_iExpandedItem = -1;
    }
    if (!bExpand) return true;
    IListItemUI* item = ItemOf(GetItemAt(iIndex));
    if (!item || !item->Expand(true)) return false;
    m_iExpandedItem = iIndex;
    return true;
}

IListCallbackUI* CListUI::GetTextCallback() const { return m_pCallback; }
// Only the pointer is stored, so the callback has to live as long as the list may use it.
void CListUI::SetTextCallback(IListCallbackUI* pCallback) { m_pCallback = pCallback; }

// The list itself does not scroll. These calls go to the body, so the header stays in place while
// the rows move.
SIZE CListUI::GetScrollPos() const { return m_pList->GetScrollPos(); }
SIZE CListUI::GetScrollRange() const { return m_pList->GetScrollRange(); }
void CListUI::SetScrollPos(SIZE szPos) { m_pList->SetScrollPos(szPos); }
void CListUI::LineUp() { m_pList->LineUp(); }
void CListUI::LineDown() { m_pList->LineDown(); }
void CListUI::PageUp() { m_pList->PageUp(); }
void CListUI::PageDown() { m_pList->PageDown(); }
void CListUI::HomeUp() { m_pList->HomeUp(); }
void CListUI::EndDown() { m_pList->EndDown(); }
CScrollBarUI* CListUI::GetVerticalScrollBar() const { return m_pList->GetVerticalScrollBar(); }
CScrollBarUI* CListUI::GetHorizontalScrollBar() const { return m_pList->GetHorizontalScrollBar(); }

void CListUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
    m_pList->EnableScrollBar(bEnableVertical, bEnableHorizontal);
}

void CListUI::UpdateColumns() {
    // Header items beyond UILIST_MAX_COLUMNS get no column rectangle. The rectangles are copies of
    // the items' positions, so this has to run again whenever the header is laid out or its items
    // change.
    m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), UILIST_MAX_COLUMNS);
    for (int i = 0; i < m_ListInfo.nColumns; ++i) m_ListInfo.rcColumn[i] = m_pHeader->GetItemAt(i)->GetPos();
    Invalidate();
}

void CListUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // The header over the body; a header without columns takes no room, a
    // hidden one none either but still gives the columns their widths.
    CControlUI::SetPos(rc, bNeedInvalidate);
    // The base call above is the plain control's, not the vertical layout's, so header and body
    // are placed here by hand. In an inner area 300 high, a header of fixed height 24 gets 0 to 24
    // and the body 24 to 300.
    const RECT inset = GetInset();
    const RECT in{m_rcItem.left + inset.left, m_rcItem.top + inset.top, m_rcItem.right - inset.right,
                  m_rcItem.bottom - inset.bottom};
    int header = 0;
    if (m_pHeader->IsVisible() && m_pHeader->GetCount() > 0) {
        header = m_pHeader->GetFixedHeight();
        // A fixed height of 0 means none was given, so the header's own estimate is used.
        if (header == 0) header = m_pHeader->EstimateSize(SIZE{in.right - in.left, in.bottom - in.top}).cy;
        // The header never gets more than the inner height: in an area 20 high a header of 24 is
        // cut to 20 and the body gets 0. The max keeps the upper bound from going below 0, which
        // std::clamp does not allow.
        header = std::clamp(header, 0, std::max<int>(0, in.bottom - in.top));
    }
    m_pHeader->SetPos(RECT{in.left, in.top, in.right, in.top + header}, false);
    m_pList->SetPos(RECT{in.left, in.top + header, in.right, in.bottom}, false);
    // Comes after the header's SetPos, because the columns are read from the positions that call
    // gives its items.
    UpdateColumns();
}

void CListUI::DoEvent(TEventUI& event) {
    // With the mouse switched off, mouse events go to the parent as if the list were not there;
    // keys are still handled below.
    if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
        if (m_pParent)
            m_pParent->DoEvent(event);
        else
            CVerticalLayoutUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_KEYDOWN: {
            const int count = GetCount();
            switch (KeyOf(event)) {
                case VK_UP:
                    // With no selection this asks for row -2, which FindSelectable pulls up to 0;
                    // Down asks for row 0 directly. On an empty list the result is -1, which is
                    // already the current value, so nothing happens.
                    SelectItem(FindSelectable(m_iCurSel - 1, false), true);
                    return;
                case VK_DOWN:
                    SelectItem(FindSelectable(m_iCurSel + 1, true), true);
                    return;
                case VK_PRIOR:
                    // The page keys only scroll; the selection stays where it is.
                    PageUp();
                    return;
                case VK_NEXT:
                    PageDown();
                    return;
                case VK_HOME:
                    // Searching backward from row 0 tests just that row. If it cannot be selected,
                    // the search turns round and finds the first row that can. End does the same
                    // from the other side.
                    SelectItem(FindSelectable(0, false), true);
                    return;
                case VK_END:
                    SelectItem(FindSelectable(count - 1, true), true);
                    return;
                case VK_RETURN:
                    // The key counts as handled even with no row selected, so it does not go on to
                    // the base class.
                    if (m_iCurSel >= 0)
                        if (CControlUI* row = GetItemAt(m_iCurSel)) row->Activate();
                    return;
                default:
                    break;
            }
            break;
        }
        case UIEVENT_SCROLLWHEEL: {
            // The low word of wParam holds the direction, and anything but SB_LINEUP counts as
            // down. In scroll-select mode the wheel moves the selection, and SelectItem brings
            // that row into view.
            const bool up = (event.wParam & 0xFFFF) == SB_LINEUP;
            if (m_bScrollSelect)
                SelectItem(FindSelectable(m_iCurSel + (up ? -1 : 1), !up));
            else if (up)
                LineUp();
            else
                LineDown();
            return;
        }
        default:
            break;
    }
    CVerticalLayoutUI::DoEvent(event);
}

// Returns the nearest row that is a visible, enabled list item, with iIndex itself tested first,
// or -1 if there is none. If row 0 is disabled and row 1 selected, Up starts at 0, finds nothing
// further up, turns round and returns 1, so the selection stays.
int CListUI::FindSelectable(int iIndex, bool bForward) const {
    const int count = GetCount();
    if (count == 0) return -1;
    iIndex = std::clamp(iIndex, 0, count - 1);
    for (int i = iIndex; bForward ? i < count : i >= 0; i += bForward ? 1 : -1) {
        CControlUI* control = GetItemAt(i);
        if (ItemOf(control) && control->IsVisible() && control->IsEnabled()) return i;
    }
    // Nothing further that way: the nearest one the other way.
    for (int i = iIndex; bForward ? i >= 0 : i < count; i += bForward ? -1 : 1) {
        CControlUI* control = GetItemAt(i);
        if (ItemOf(control) && control->IsVisible() && control->IsEnabled()) return i;
    }
    return -1;
}

void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // Item attributes are tried first, as they only fill the list info. The scroll bar and padding
    // names must be caught before the base class, which would apply them to the list and not to
    // the body that holds the rows. EnableScrollBar sets both bars at once, so the other bar's
    // present state is read back and passed along. For "header", any value except "hidden" shows
    // it.
    if (ApplyListInfoAttribute(m_ListInfo, pstrName, pstrValue))
        Invalidate();
    else if (Is(pstrName, "header"))
        m_pHeader->SetVisible(!Is(pstrValue, "hidden"));
    else if (Is(pstrName, "headerbkimage"))
        m_pHeader->SetBkImage(pstrValue);
    else if (Is(pstrName, "scrollselect"))
        SetScrollSelect(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "vscrollbar"))
        EnableScrollBar(ParseBoolValue(pstrValue), m_pList->IsHorizontalScrollBarEnabled());
    else if (Is(pstrName, "hscrollbar"))
        EnableScrollBar(m_pList->IsVerticalScrollBarEnabled(), ParseBoolValue(pstrValue));
    else if (Is(pstrName, "childpadding"))
        SetChildPadding(std::atoi(pstrValue));
    else
        CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
}
