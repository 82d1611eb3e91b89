/*
 * A container that shows one child at a time as the selected page. The selection is kept as an
 * index, m_iCurSel, with -1 for none, so adding and removing children must adjust it. SelectItem
 * switches visibility, asks for a new layout and notifies; SetPos then gives room only to the
 * selected page and to floating children.
 */
#include "platform/dui/UIContainer.h"

#include "platform/dui/UIContainerInternal.h"
#include "platform/dui/UIManager.h"
#include "platform/dui/UIQt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace dui_layout;

// ---- Tab layout ---------------------------------------------------------------------

LPCTSTR CTabLayoutUI::GetClass() const { return "TabLayoutUI"; }

LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::strcmp(pstrName, "TabLayout") == 0) return static_cast<CTabLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
    // The base class inserts first; if it refuses, the selection and the control's visibility stay
    // untouched.
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    // With nothing selected, the first visible control becomes the page, without a notification.
    // Others are hidden on arrival.
    if (m_iCurSel == -1 && pControl->IsVisible()) {
        m_iCurSel = GetItemIndex(pControl);
    } else {
        if (iIndex <= m_iCurSel && m_iCurSel >= 0 && GetItemIndex(pControl) != m_iCurSel) ++m_iCurSel;
        pControl->SetVisible(false);
    }
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    // Looked up before the base call, after which the control is no longer a child and may be
    // destroyed.
    int index = GetItemIndex(pControl);
    if (index < 0) return false;
    bool ok = CContainerUI::Remove(pControl, bDoNotDestroy);
    if (m_iCurSel == index) {
        // Cleared first, since SelectItem does nothing when asked for the current index. Of three
        // pages, removing selected page 1 selects the one that moved into its place; removing
        // selected page 2 selects page 1. The notification then gives -1 as the old index.
        m_iCurSel = -1;
        if (GetCount() > 0) SelectItem(std::min(index, GetCount() - 1));
    } else if (m_iCurSel > index) {
        // The same page stays selected, one place lower: removing page 0 turns selection 2 into 1.
        --m_iCurSel;
    }
    return ok;
}

void CTabLayoutUI::RemoveAll() {
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

int CTabLayoutUI::GetCurSel() const { return m_iCurSel; }

bool CTabLayoutUI::SelectItem(int iIndex) {
    if (iIndex < 0 || iIndex >= GetCount()) return false;
    // Selecting the current page again succeeds but sends no notification.
    if (iIndex == m_iCurSel) return true;
    int old = m_iCurSel;
    m_iCurSel = iIndex;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        c->SetVisible(i == iIndex);
    }
    // Pages that are not selected get no position in SetPos, so the new one needs a layout pass.
    NeedUpdate();
    if (m_pManager) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(iIndex), static_cast<LPARAM>(old));
    }
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl) { return SelectItem(GetItemIndex(pControl)); }

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // Calls CControlUI rather than CContainerUI, because the children are placed by the loop
    // below.
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT in{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
            m_rcItem.bottom - m_rcInset.bottom};
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        if (i != m_iCurSel) continue;
        RECT pad = c->GetPadding();
        RECT area{in.left + pad.left, in.top + pad.top, in.right - pad.right, in.bottom - pad.bottom};
        // A fixed size of 0 means fill the area, and a larger one is cut to it. The minimum and
        // maximum are applied afterwards, so a minimum width of 250 in an area of 200 gives a page
        // that reaches beyond it.
        int cx = c->GetFixedWidth() == 0 ? Width(area) : std::min<int>(c->GetFixedWidth(), Width(area));
        int cy = c->GetFixedHeight() == 0 ? Height(area) : std::min<int>(c->GetFixedHeight(), Height(area));
        cx = Clamp(cx, c->GetMinWidth(), c->GetMaxWidth());
        cy = Clamp(cy, c->GetMinHeight(), c->GetMaxHeight());
        c->SetPos(RECT{area.left, area.top, area.left + cx, area.top + cy}, false);
    }
}

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && std::strcmp(pstrName, "selectedid") == 0) {
        int index = std::atoi(pstrValue ? pstrValue : "0");
        if (index >= 0 && index < GetCount()) {
            // A skin's choice sends nothing.
            CPaintManagerUI* manager = m_pManager;
            // SelectItem notifies only when a manager is set. The pointer must be put back right
            // after the call.
            m_pManager = nullptr;
            SelectItem(index);
            m_pManager = manager;
        } else {
            m_iCurSel = index;
        }
        return;
    }
    CContainerUI::SetAttribute(pstrName, pstrValue);
}
