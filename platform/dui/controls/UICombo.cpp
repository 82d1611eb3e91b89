/*
 * Implements a drop-down list in two parts: the combo, which shows the text of the selected
 * element, and a popup window that shows the elements while the list is open. Activate creates the
 * popup, which adds the elements to its own layout while they stay in the combo's list, so indexes
 * and selection keep working. Dismiss hands the elements back, lets DropListClosed clear
 * m_pWindow, and then closes the window. The selection lives in the combo as m_iCurSel; adding,
 * moving and removing elements must keep it and the index stored in the elements in step.
 */
#include "platform/dui/controls/UICombo.h"

#include "platform/dui/UIManager.h"
#include "platform/dui/UIWindow.h"
#include "platform/dui/controls/UIControlsInternal.h"

#include <algorithm>
#include <cstdlib>

using namespace dui_controls;

namespace {

IListItemUI* ItemOf(CControlUI* control) {
    return control ? static_cast<IListItemUI*>(control->GetInterface("ListItem")) : nullptr;
}

}  // namespace

// The drop list: a tool popup holding the combo's elements while it is open.
class CComboWnd : public CWindowWnd, public INotifyUI {
public:
    explicit CComboWnd(CComboUI* owner) : m_pOwner(owner), m_iOldSel(owner->GetCurSel()) {}

    void Open() {
        CPaintManagerUI* manager = m_pOwner->GetManager();
        HWND parent = manager->GetPaintWindow();
        const RECT& rcOwner = m_pOwner->GetPos();
        POINT topLeft{rcOwner.left, rcOwner.bottom};
        ClientToScreen(parent, &topLeft);
        SIZE box = m_pOwner->GetDropBoxSize();
        // A drop box size of 0 means unset: the list is then as wide as the combo, and below as
        // high as its elements need.
        const int width = box.cx > 0 ? box.cx : rcOwner.right - rcOwner.left;
        // Starts at 2 for the 1 px inset above and below. Five visible elements of 24 px need 122;
        // with a drop box height of 100 the list is 100 high and scrolls, with 0 it is 122.
        int needed = 2;
        for (int i = 0; i < m_pOwner->GetCount(); ++i) {
            CControlUI* item = m_pOwner->GetItemAt(i);
            if (!item->IsVisible()) continue;
            needed += item->EstimateSize(SIZE{width, 0}).cy;
        }
        const int height = std::min<int>(needed, box.cy > 0 ? box.cy : needed);
        RECT rc{topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + height};
        MONITORINFO mi;
        if (GetMonitorInfo(MonitorFromWindow(parent, MONITOR_DEFAULTTONEAREST), &mi) && rc.bottom > mi.rcWork.bottom) {
            // No room below: open above the combo.
            POINT top{rcOwner.left, rcOwner.top};
            ClientToScreen(parent, &top);
            rc.bottom = top.y;
            rc.top = top.y - height;
        }
        Create(parent, nullptr, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, rc.left, rc.top, width, height);
        ShowWindow(true, true);
    }

    // Gives the elements back to the combo and closes.
    void Dismiss() {
        if (m_dismissed) return;
        // The elements go back before the window closes, and m_dismissed is set by then, so the
        // loss of focus during closing doesn't start a second close.
        GiveBack();
        Close(0);
    }

    void Notify(TNotifyUI&) override {}

protected:
    LPCTSTR GetWindowClassName() const override { return "ComboWnd"; }

    void GiveBack() {
        if (m_dismissed) return;
        m_dismissed = true;
        if (m_pLayout) {
            // True keeps the elements alive, as they belong to the combo. Going from the end keeps
            // the remaining indexes valid.
            for (int i = m_pLayout->GetCount() - 1; i >= 0; --i) m_pLayout->RemoveAt(i, true);
        }
        // While shown here the elements were attached to the popup's manager and layout; this ties
        // them to the combo's again.
        if (CPaintManagerUI* manager = m_pOwner->GetManager()) manager->InitControls(m_pOwner, m_pOwner->GetParent());
        m_pOwner->DropListClosed();
    }

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        switch (uMsg) {
            case WM_CREATE: {
                m_pm.Init(m_hWnd);
                m_pLayout = new CVerticalLayoutUI;
                // The layout borrows the elements, so it must not destroy them with itself.
                m_pLayout->SetAutoDestroy(false);
                m_pLayout->SetBkColor(0xFFFFFFFF);
                m_pLayout->SetBorderColor(0xFFD0D3D6);
                m_pLayout->SetBorderSize(1);
                m_pLayout->SetInset(RECT{1, 1, 1, 1});
                m_pLayout->EnableScrollBar(true, false);
                if (!m_pOwner->GetDropBoxAttributeList().empty())
                    m_pLayout->ApplyAttributeList(m_pOwner->GetDropBoxAttributeList().c_str());
                for (int i = 0; i < m_pOwner->GetCount(); ++i) m_pLayout->Add(m_pOwner->GetItemAt(i));
                m_pm.AttachDialog(m_pLayout);
                m_pm.AddNotifier(this);
                if (m_iOldSel >= 0)
                    if (CControlUI* selected = m_pOwner->GetItemAt(m_iOldSel)) m_pLayout->EnsureVisible(selected);
                return 0;
            }
            case WM_KILLFOCUS:
                // Posted and not done here, so the focus change finishes before the window goes.
                if (!m_dismissed) PostMessage(WM_CLOSE);
                return 0;
            case WM_NCACTIVATE:
                if (wParam == 0 && !m_dismissed) PostMessage(WM_CLOSE);
                break;
            case WM_KEYDOWN:
                switch (wParam) {
                    case VK_ESCAPE:
                        // Arrow keys change the selection while the list is open, so Escape has to
                        // put it back. Opened at 1 and moved to 3, it selects 1 again and notifies
                        // with 1 and 3; without a move it sends nothing.
                        m_pOwner->SelectItem(m_iOldSel, false, m_iOldSel != m_pOwner->GetCurSel());
                        Dismiss();
                        return 0;
                    case VK_RETURN:
                        Dismiss();
                        return 0;
                    default: {
                        TEventUI event;
                        event.Type = UIEVENT_KEYDOWN;
                        event.chKey = static_cast<TCHAR>(wParam);
                        // Other keys are handled by the combo as if the list were closed, so both
                        // share one set of rules; the list then scrolls to the result.
                        m_pOwner->DoEvent(event);
                        if (m_pOwner->GetCurSel() >= 0)
                            m_pLayout->EnsureVisible(m_pOwner->GetItemAt(m_pOwner->GetCurSel()));
                        return 0;
                    }
                }
            case WM_CLOSE:
                // The first close is turned into Dismiss. Once dismissed, the message goes on to
                // the default handling, which destroys the window.
                if (!m_dismissed) {
                    Dismiss();
                    return 0;
                }
                break;
            case WM_DESTROY:
                // Destroyed another way (its owner went): the elements go back first.
                GiveBack();
                break;
            case WM_LBUTTONUP: {
                LRESULT res = 0;
                m_pm.MessageHandler(uMsg, wParam, lParam, res);
                // A release over an element ends the choice.
                POINT pt{static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF)};
                CControlUI* hit = m_pm.FindControl(pt);
                // The hit may be a child inside an element, so the parents are searched too. A
                // release elsewhere, as on the scroll bar, leaves the list open.
                for (CControlUI* c = hit; c; c = c->GetParent())
                    if (ItemOf(c)) {
                        PostMessage(WM_CLOSE);
                        break;
                    }
                return res;
            }
            default:
                break;
        }
        LRESULT res = 0;
        if (m_pm.MessageHandler(uMsg, wParam, lParam, res)) return res;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }

    // The window frees itself after its last message, so the combo must drop its pointer and not
    // delete it.
    void OnFinalMessage(HWND) override { delete this; }

private:
    CComboUI* m_pOwner;
    int m_iOldSel;
    CPaintManagerUI m_pm;
    CVerticalLayoutUI* m_pLayout = nullptr;
    bool m_dismissed = false;
};

CComboUI::CComboUI() {
    // The 24 px on the right keep the text clear of the chevron, which PaintStatusImage draws from
    // 16 to 8 px before the edge.
    m_rcTextPadding = RECT{8, 0, 24, 0};
    m_ListInfo.rcTextPadding = RECT{8, 0, 8, 0};
    m_ListInfo.dwHotBkColor = 0xFFF2F3F5;
    m_ListInfo.dwSelectedBkColor = 0xFFEAF2FE;
    SetCursor(IDC_HAND);
}

CComboUI::~CComboUI() {
    // Runs before the base destroys the elements: an open list would be left with pointers to
    // them. m_dismissed is set afterwards, so the window's later WM_DESTROY no longer touches the
    // combo.
    if (m_pWindow) {
        CComboWnd* window = m_pWindow;
        m_pWindow = nullptr;
        window->Dismiss();
    }
}

LPCTSTR CComboUI::GetClass() const { return "ComboUI"; }

LPVOID CComboUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "Combo")) return this;
    // The interface is a second base, and its address can differ from that of this; the cast has
    // to come before the pointer turns into LPVOID.
    if (Is(pstrName, "IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

UINT CComboUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0; }

void CComboUI::DoInit() {
    CContainerUI::DoInit();
    // Selects the first element quietly unless one came selected from the skin.
    if (m_iCurSel < 0 && GetCount() > 0) SelectItem(0, false, false);
}

CDuiString CComboUI::GetText() const {
    CControlUI* item = GetItemAt(m_iCurSel);
    return item ? item->GetText() : CDuiString();
}

void CComboUI::SetEnabled(bool bEnable) {
    CContainerUI::SetEnabled(bEnable);
    if (!IsEnabled()) {
        m_uButtonState = 0;
        CloseDropList();
    }
}

void CComboUI::SetDropBoxAttributeList(LPCTSTR pstrList) { m_sDropBoxAttributes = pstrList ? pstrList : ""; }
void CComboUI::SetDropBoxSize(SIZE szDropBox) { m_szDropBox = szDropBox; }

int CComboUI::GetCurSel() const { return m_iCurSel; }
TListInfoUI* CComboUI::GetListInfo() { return &m_ListInfo; }

// Selecting the current index returns true without a notification. An index out of range clears
// the selection and returns false, also without one.
bool CComboUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    if (iIndex == m_iCurSel) return true;
    const int old = m_iCurSel;
    if (m_iCurSel >= 0) {
        if (IListItemUI* item = ItemOf(GetItemAt(m_iCurSel))) item->Select(false, false);
        m_iCurSel = -1;
    }
    if (iIndex < 0 || iIndex >= GetCount()) {
        Invalidate();
        return false;
    }
    CControlUI* control = GetItemAt(iIndex);
    IListItemUI* item = ItemOf(control);
    if (!item || !control->IsEnabled()) return false;
    // Set before the notification, so a handler reads the new selection; going from 1 to 3 sends 3
    // and 1.
    m_iCurSel = iIndex;
    item->Select(true, false);
    if (bTakeFocus) SetFocus();
    if (bTriggerEvent && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
    Invalidate();
    return true;
}

// A list element stores its own index, which goes stale from the place of an insertion or removal
// onward.
void CComboUI::Reindex(int iStart) {
    for (int i = std::max(0, iStart); i < GetCount(); ++i)
        if (IListItemUI* item = ItemOf(GetItemAt(i))) item->SetIndex(i);
}

bool CComboUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::SetItemIndex(pControl, iIndex)) return false;
    Reindex();
    // The selection moves with its element: it is found again by the flag the element carries, not
    // by arithmetic on the old index.
    m_iCurSel = -1;
    for (int i = 0; i < GetCount(); ++i)
        if (IListItemUI* item = ItemOf(GetItemAt(i)); item && item->IsSelected()) m_iCurSel = i;
    return true;
}

bool CComboUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    IListItemUI* item = ItemOf(pControl);
    if (item) item->SetOwner(this);
    Reindex(iIndex);
    // An insertion at or before the selection pushes it back: with 2 selected, adding at 1 makes
    // it 3.
    if (m_iCurSel >= iIndex) ++m_iCurSel;
    // An element that comes selected (a skin's selected="true") is the choice.
    if (item && item->IsSelected() && m_iCurSel != iIndex) {
        if (IListItemUI* old = ItemOf(GetItemAt(m_iCurSel))) old->Select(false, false);
        m_iCurSel = iIndex;
    }
    return true;
}

bool CComboUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    const int index = GetItemIndex(pControl);
    return index >= 0 && RemoveAt(index, bDoNotDestroy);
}

bool CComboUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    // The list closes first because its layout holds the same elements and would keep a pointer to
    // the removed one.
    CloseDropList();
    if (!CContainerUI::RemoveAt(iIndex, bDoNotDestroy)) return false;
    Reindex(iIndex);
    // Removing the selected element leaves none selected; removing an earlier one moves the index,
    // so 3 becomes 2 after removing 1.
    if (iIndex == m_iCurSel)
        m_iCurSel = -1;
    else if (iIndex < m_iCurSel)
        --m_iCurSel;
    Invalidate();
    return true;
}

void CComboUI::RemoveAll() {
    CloseDropList();
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
    Invalidate();
}

bool CComboUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (m_pWindow) return true;
    // Sent before the count is read, so elements that a handler adds now appear in the list.
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
    if (GetCount() > 0 && m_pManager && m_pManager->GetPaintWindow()) {
        m_pWindow = new CComboWnd(this);
        m_pWindow->Open();
    }
    Invalidate();
    return true;
}

void CComboUI::CloseDropList() {
    if (m_pWindow) m_pWindow->Dismiss();
}

// Called by the popup as it hands back the elements. The release that ends a press may have gone
// to the popup, so the pushed and captured bits are cleared here.
void CComboUI::DropListClosed() {
    m_pWindow = nullptr;
    m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
    NeedUpdate();
    Invalidate();
}

void CComboUI::SetTextPadding(RECT rc) {
    m_rcTextPadding = rc;
    Invalidate();
}
void CComboUI::SetNormalImage(LPCTSTR pStrImage) { SetImageMember(this, m_sNormalImage, pStrImage); }
void CComboUI::SetHotImage(LPCTSTR pStrImage) { SetImageMember(this, m_sHotImage, pStrImage); }
void CComboUI::SetPushedImage(LPCTSTR pStrImage) { SetImageMember(this, m_sPushedImage, pStrImage); }
void CComboUI::SetFocusedImage(LPCTSTR pStrImage) { SetImageMember(this, m_sFocusedImage, pStrImage); }
void CComboUI::SetDisabledImage(LPCTSTR pStrImage) { SetImageMember(this, m_sDisabledImage, pStrImage); }

// The elements are laid out by the drop list, not inside the combo.
void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) { CControlUI::SetPos(rc, bNeedInvalidate); }
void CComboUI::Move(SIZE szOffset, bool bNeedInvalidate) { CControlUI::Move(szOffset, bNeedInvalidate); }

SIZE CComboUI::EstimateSize(SIZE szAvailable) {
    SIZE sz = CControlUI::EstimateSize(szAvailable);
    // With no height set, one line of text and 12 px of room give it: a 16 px line makes 28.
    if (sz.cy == 0 && m_pManager) {
        sz.cy = LineHeight(m_pManager, -1) + 12;
    }
    return sz;
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    // Hit tests stop at the combo: its elements are not on this window.
    if (uFlags & UIFIND_HITTEST) return CControlUI::FindControl(Proc, pData, uFlags);
    return CContainerUI::FindControl(Proc, pData, uFlags);
}

void CComboUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent<CContainerUI>(this, event)) return;
    switch (event.Type) {
        // Unlike a button, the combo acts on the press, not on the release.
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled()) {
                Activate();
                m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
            }
            return;
        case UIEVENT_BUTTONUP:
            if (m_uButtonState & UISTATE_CAPTURED) {
                m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            return;
        case UIEVENT_KEYDOWN:
            switch (KeyOf(event)) {
                case VK_F4:
                case VK_SPACE:
                    Activate();
                    return;
                case VK_UP:
                    SelectItem(FindSelectable(m_iCurSel - 1, false));
                    return;
                case VK_DOWN:
                    SelectItem(FindSelectable(m_iCurSel + 1, true));
                    return;
                case VK_HOME:
                    SelectItem(FindSelectable(0, false));
                    return;
                case VK_END:
                    SelectItem(FindSelectable(GetCount() - 1, true));
                    return;
                default:
                    break;
            }
            break;
        case UIEVENT_SCROLLWHEEL: {
            const bool down = (event.wParam & 0xFFFF) == SB_LINEDOWN;
            SelectItem(FindSelectable(m_iCurSel + (down ? 1 : -1), down));
            return;
        }
        case UIEVENT_CONTEXTMENU:
            return;
        case UIEVENT_MOUSEENTER:
            if (PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
                m_uButtonState |= UISTATE_HOT;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSELEAVE:
            if (m_uButtonState & UISTATE_HOT) {
                m_uButtonState &= ~UISTATE_HOT;
                Invalidate();
            }
            return;
        default:
            break;
    }
    CControlUI::DoEvent(event);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (ApplyListInfoAttribute(m_ListInfo, pstrName, pstrValue))
        Invalidate();
    else if (Is(pstrName, "textpadding"))
        SetTextPadding(ParseRectValue(pstrValue));
    else if (Is(pstrName, "normalimage"))
        SetNormalImage(pstrValue);
    else if (Is(pstrName, "hotimage"))
        SetHotImage(pstrValue);
    else if (Is(pstrName, "pushedimage"))
        SetPushedImage(pstrValue);
    else if (Is(pstrName, "focusedimage"))
        SetFocusedImage(pstrValue);
    else if (Is(pstrName, "disabledimage"))
        SetDisabledImage(pstrValue);
    else if (Is(pstrName, "dropbox"))
        SetDropBoxAttributeList(pstrValue);
    else if (Is(pstrName, "dropboxsize"))
        SetDropBoxSize(ParseSizeValue(pstrValue));
    else if (Is(pstrName, "arrowcolor")) {
        m_dwArrowColor = ParseColorValue(pstrValue);
        Invalidate();
    } else if (Is(pstrName, "textcolor")) {
        m_ListInfo.dwTextColor = ParseColorValue(pstrValue);
        Invalidate();
    } else if (Is(pstrName, "font")) {
        m_ListInfo.nFont = std::atoi(pstrValue);
        Invalidate();
    } else
        CContainerUI::SetAttribute(pstrName, pstrValue);
}

// Leaves out the container's painting, which would draw the elements into the combo.
void CComboUI::DoPaint(HDC hDC, const RECT& rcPaint) { CControlUI::DoPaint(hDC, rcPaint); }

// The states are tried in order and one without a picture falls through to the next, down to the
// normal picture. The pushed picture also stays while the list is open.
void CComboUI::PaintStatusImage(HDC hDC) {
    auto draw = [&](CDuiString& image) { return !image.empty() && DrawImage(hDC, image.c_str()); };
    if (!IsEnabled() && draw(m_sDisabledImage)) return;
    if ((m_uButtonState & UISTATE_PUSHED || m_pWindow) && draw(m_sPushedImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && draw(m_sHotImage)) return;
    if (IsFocused() && draw(m_sFocusedImage)) return;
    if (draw(m_sNormalImage)) return;
    // No skin images: a flat chevron at the right end.
    const int cx = m_rcItem.right - 12, cy = (m_rcItem.top + m_rcItem.bottom) / 2;
    const DWORD color = IsEnabled() ? m_dwArrowColor : 0xFFC9CDD4;
    // In a combo from 0 to 30 with its right edge at 200, cx is 188 and cy 15: the lines run from
    // 184,13 to 188,17 and on to 192,13.
    CRenderEngine::DrawLine(hDC, RECT{cx - 4, cy - 2, cx, cy + 2}, 1, color);
    CRenderEngine::DrawLine(hDC, RECT{cx, cy + 2, cx + 4, cy - 2}, 1, color);
}

void CComboUI::PaintText(HDC hDC) {
    CControlUI* item = GetItemAt(m_iCurSel);
    if (!item) return;
    const CDuiString text = item->GetDisplayText();
    if (text.empty()) return;
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    DWORD color = IsEnabled() ? m_ListInfo.dwTextColor : m_ListInfo.dwDisabledTextColor;
    if (!color && m_pManager)
        color = IsEnabled() ? m_pManager->GetDefaultFontColor() : m_pManager->GetDefaultDisabledColor();
    // DT_NOPREFIX shows an ampersand as it is, and text too long for the space ends in dots.
    CRenderEngine::DrawText(hDC, m_pManager, rc, text.c_str(), color, m_ListInfo.nFont,
                            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}
