/*
 * Implements push buttons, options and check boxes as a chain of classes that share one word of
 * state bits, m_uButtonState. DoEvent hands mouse events to TrackButtonMouse, which updates the
 * bits; when a press ends inside, or on Space or Return, Activate sends the click. Options change
 * their selection after the click and reach the others of their group through lists of pointers
 * kept by the manager, so group membership has to follow a change of manager. Painting reads the
 * bits and falls back from the picture or colour of a state to more general ones.
 */
#include "platform/dui/controls/UIButton.h"

#include "platform/dui/UIManager.h"
#include "platform/dui/controls/UIControlsInternal.h"

#include <cstring>

using namespace dui_controls;

// A press has to start inside an enabled control; from then on the captured bit marks it, and
// moves and the release count just while it is set. Dragging out drops the pushed bit but keeps
// the captured one, so dragging back in shows the control pushed again.
bool TrackButtonMouse(CControlUI& control, UINT& state, const TEventUI& event) {
    const RECT item = control.GetPos();
    const bool inside = PtInRect(&item, event.ptMouse) != FALSE;
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (!inside || !control.IsEnabled()) return false;
            state |= UISTATE_PUSHED | UISTATE_CAPTURED;
            break;
        case UIEVENT_MOUSEMOVE:
            if (!(state & UISTATE_CAPTURED)) return false;
            if (inside)
                state |= UISTATE_PUSHED;
            else
                state &= ~UISTATE_PUSHED;
            break;
        case UIEVENT_BUTTONUP:
            if (!(state & UISTATE_CAPTURED)) return false;
            // Both bits go before the caller activates, so a click handler finds the button
            // released. A release outside returns false and ends the press without a click.
            state &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            control.Invalidate();
            return inside;
        case UIEVENT_MOUSEENTER:
            if (!control.IsEnabled()) return false;
            state |= UISTATE_HOT;
            break;
        case UIEVENT_MOUSELEAVE:
            if (!control.IsEnabled()) return false;
            state &= ~UISTATE_HOT;
            break;
        default:
            return false;
    }
    control.Invalidate();
    return false;
}

// ---- CButtonUI ---------------------------------------------------------------

CButtonUI::CButtonUI() {
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    SetCursor(IDC_HAND);
}

LPCTSTR CButtonUI::GetClass() const { return "ButtonUI"; }

// An exact name match, with unmatched names passed down the chain, so a check box also answers to
// "Option" and "Button".
LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
    if (std::strcmp(pstrName, "Button") == 0) return this;
    return CLabelUI::GetInterface(pstrName);
}

UINT CButtonUI::GetControlFlags() const {
    return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

// Without a manager there is nobody to notify, yet the result is true, so an option still changes
// its selection.
bool CButtonUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
    return true;
}

void CButtonUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    // Forgets a press or hover under way: with the captured bit gone, the release that follows no
    // longer activates.
    if (!IsEnabled()) m_uButtonState = 0;
}

void CButtonUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent<CLabelUI>(this, event)) return;
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
        case UIEVENT_KILLFOCUS:
            Invalidate();
            break;
        case UIEVENT_KEYDOWN:
            // Keys activate at once, without going through the pushed state, and are not passed to
            // the base.
            if (IsKeyboardEnabled() && (KeyOf(event) == VK_SPACE || KeyOf(event) == VK_RETURN)) {
                Activate();
                return;
            }
            break;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
        case UIEVENT_MOUSEMOVE:
        case UIEVENT_BUTTONUP:
            if (TrackButtonMouse(*this, m_uButtonState, event)) Activate();
            return;
        case UIEVENT_CONTEXTMENU:
            if (IsContextMenuUsed() && m_pManager)
                m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackButtonMouse(*this, m_uButtonState, event);
            break;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

// Each use defines one setter. A null name is stored as empty, which DrawFirstImage skips.
#define YP_IMAGE_SETTER(Name, member)              \
    void CButtonUI::Set##Name(LPCTSTR pStrImage) { \
        member = pStrImage ? pStrImage : "";       \
        Invalidate();                              \
    }
YP_IMAGE_SETTER(NormalImage, m_sNormalImage)
YP_IMAGE_SETTER(HotImage, m_sHotImage)
YP_IMAGE_SETTER(PushedImage, m_sPushedImage)
YP_IMAGE_SETTER(FocusedImage, m_sFocusedImage)
YP_IMAGE_SETTER(DisabledImage, m_sDisabledImage)
YP_IMAGE_SETTER(HotForeImage, m_sHotForeImage)
#undef YP_IMAGE_SETTER

void CButtonUI::SetHotBkColor(DWORD dwColor) {
    // Zero means unset for the state colours set here and below; painting then falls back to
    // another colour.
    m_dwHotBkColor = dwColor;
    Invalidate();
}
void CButtonUI::SetPushedBkColor(DWORD dwColor) {
    m_dwPushedBkColor = dwColor;
    Invalidate();
}
void CButtonUI::SetDisabledBkColor(DWORD dwColor) {
    m_dwDisabledBkColor = dwColor;
    Invalidate();
}
void CButtonUI::SetHotTextColor(DWORD dwColor) {
    m_dwHotTextColor = dwColor;
    Invalidate();
}
void CButtonUI::SetPushedTextColor(DWORD dwColor) {
    m_dwPushedTextColor = dwColor;
    Invalidate();
}
void CButtonUI::SetFocusedTextColor(DWORD dwColor) {
    m_dwFocusedTextColor = dwColor;
    Invalidate();
}

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (std::strcmp(pstrName, "normalimage") == 0)
        SetNormalImage(pstrValue);
    else if (std::strcmp(pstrName, "hotimage") == 0)
        SetHotImage(pstrValue);
    else if (std::strcmp(pstrName, "pushedimage") == 0)
        SetPushedImage(pstrValue);
    else if (std::strcmp(pstrName, "focusedimage") == 0)
        SetFocusedImage(pstrValue);
    else if (std::strcmp(pstrName, "disabledimage") == 0)
        SetDisabledImage(pstrValue);
    else if (std::strcmp(pstrName, "hotforeimage") == 0)
        SetHotForeImage(pstrValue);
    else if (std::strcmp(pstrName, "pushedforeimage") == 0) {
        m_sPushedForeImage = pstrValue;
        Invalidate();
    } else if (std::strcmp(pstrName, "hotbkcolor") == 0)
        SetHotBkColor(ParseColorValue(pstrValue));
    else if (std::strcmp(pstrName, "pushedbkcolor") == 0)
        SetPushedBkColor(ParseColorValue(pstrValue));
    else if (std::strcmp(pstrName, "disabledbkcolor") == 0)
        SetDisabledBkColor(ParseColorValue(pstrValue));
    else if (std::strcmp(pstrName, "hottextcolor") == 0)
        SetHotTextColor(ParseColorValue(pstrValue));
    else if (std::strcmp(pstrName, "pushedtextcolor") == 0)
        SetPushedTextColor(ParseColorValue(pstrValue));
    else if (std::strcmp(pstrName, "focusedtextcolor") == 0)
        SetFocusedTextColor(ParseColorValue(pstrValue));
    else
        CLabelUI::SetAttribute(pstrName, pstrValue);
}

// A colour of 0 after the choice means none is set for the state, and the base paints its own. A
// pushed button without a pushed colour takes the hot one: with hot 0xFFF2F3F5 and pushed 0 it is
// painted 0xFFF2F3F5. A disabled button doesn't fall back to hot.
void CButtonUI::PaintBkColor(HDC hDC) {
    DWORD color = 0;
    if (!IsEnabled())
        color = m_dwDisabledBkColor;
    else if (m_uButtonState & UISTATE_PUSHED)
        color = m_dwPushedBkColor ? m_dwPushedBkColor : m_dwHotBkColor;
    else if (m_uButtonState & UISTATE_HOT)
        color = m_dwHotBkColor;
    if (color)
        CRenderEngine::DrawColor(hDC, m_rcPaint, color);
    else
        CLabelUI::PaintBkColor(hDC);
}

// Tries pushed, hot and focused in that order, skipping unset colours. The hot test also accepts
// the pushed bit, so a pressed button with just a hot colour uses it even when the hot bit is off.
// With nothing found, or when disabled, 0 leaves the choice to CurrentTextColor.
void CButtonUI::PaintText(HDC hDC) {
    DWORD color = 0;
    if (IsEnabled()) {
        if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor)
            color = m_dwPushedTextColor;
        else if ((m_uButtonState & (UISTATE_HOT | UISTATE_PUSHED)) && m_dwHotTextColor)
            color = m_dwHotTextColor;
        else if (IsFocused() && m_dwFocusedTextColor)
            color = m_dwFocusedTextColor;
    }
    DrawTextIn(hDC, m_rcItem, CurrentTextColor(color), m_uTextStyle);
}

// Order is preference: a picture that fails to draw gives way to the next. COptionUI uses the
// false result to turn to the plain button pictures.
bool CButtonUI::DrawFirstImage(HDC hDC, std::initializer_list<const CDuiString*> images) {
    for (const CDuiString* image : images)
        if (!image->empty() && DrawImage(hDC, image->c_str())) return true;
    return false;
}

// One state wins, in the order disabled, pushed, hot, focused, so a focused button under the mouse
// shows the hot picture. Each list ends with the normal picture, the fallback for states the skin
// leaves out.
void CButtonUI::PaintButtonImages(HDC hDC) {
    if (!IsEnabled()) {
        DrawFirstImage(hDC, {&m_sDisabledImage, &m_sNormalImage});
        return;
    }
    if (m_uButtonState & UISTATE_PUSHED) {
        DrawFirstImage(hDC, {&m_sPushedImage, &m_sHotImage, &m_sNormalImage});
        return;
    }
    if (m_uButtonState & UISTATE_HOT) {
        DrawFirstImage(hDC, {&m_sHotImage, &m_sNormalImage});
        return;
    }
    if (IsFocused()) {
        DrawFirstImage(hDC, {&m_sFocusedImage, &m_sNormalImage});
        return;
    }
    DrawFirstImage(hDC, {&m_sNormalImage});
}

void CButtonUI::PaintForeImage(HDC hDC) {
    // Over the state image in every state; pushed and hot ones where set.
    std::initializer_list<const CDuiString*> normal = {&m_sForeImage};
    std::initializer_list<const CDuiString*> hot = {&m_sHotForeImage, &m_sForeImage};
    std::initializer_list<const CDuiString*> pushed = {&m_sPushedForeImage, &m_sHotForeImage, &m_sForeImage};
    if (!IsEnabled())
        DrawFirstImage(hDC, normal);
    else if (m_uButtonState & UISTATE_PUSHED)
        DrawFirstImage(hDC, pushed);
    else if (m_uButtonState & UISTATE_HOT)
        DrawFirstImage(hDC, hot);
    else
        DrawFirstImage(hDC, normal);
}

void CButtonUI::PaintStatusImage(HDC hDC) {
    // The fore picture comes second because it has to lie on top.
    PaintButtonImages(hDC);
    PaintForeImage(hDC);
}

// ---- COptionUI ---------------------------------------------------------------

COptionUI::COptionUI() = default;

COptionUI::~COptionUI() {
    // The group holds plain pointers; one left behind would be used by the next Selected call in
    // the group.
    if (!m_sGroupName.empty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
}

LPCTSTR COptionUI::GetClass() const { return "OptionUI"; }

LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
    if (std::strcmp(pstrName, "Option") == 0) return this;
    return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // The old group is left before the base replaces m_pManager, as afterwards the old manager
    // can't be reached from here.
    if (m_pManager && m_pManager != pManager && !m_sGroupName.empty())
        m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
    CButtonUI::SetManager(pManager, pParent, bInit);
    // The group name outlives the move: an option given its group before it had a manager joins
    // here.
    if (bInit && m_pManager && !m_sGroupName.empty()) m_pManager->AddOptionGroup(m_sGroupName.c_str(), this);
}

void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
    const CDuiString name = pStrGroupName ? pStrGroupName : "";
    if (name == m_sGroupName) return;
    if (!m_sGroupName.empty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
    m_sGroupName = name;
    if (!m_sGroupName.empty() && m_pManager) m_pManager->AddOptionGroup(m_sGroupName.c_str(), this);
    // Applies the present selection to the new group: joining as selected unselects the others. It
    // sends no notification.
    Selected(m_bSelected, false);
}

// Own state is set before the group is walked. Another selected option is then unselected by the
// same method, which goes no deeper since the walk needs m_bSelected. When the choice passes from
// one option to another, the old one reports first and the new one second, and both already show
// their new state.
void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
    const bool changed = m_bSelected != bSelected;
    m_bSelected = bSelected;
    if (m_bSelected)
        m_uButtonState |= UISTATE_SELECTED;
    else
        m_uButtonState &= ~UISTATE_SELECTED;
    if (m_pManager && !m_sGroupName.empty() && m_bSelected) {
        if (CDuiPtrArray* group = m_pManager->GetOptionGroup(m_sGroupName.c_str())) {
            for (int i = 0; i < group->GetSize(); ++i) {
                auto* other = static_cast<COptionUI*>(group->GetAt(i));
                if (other != this && other->IsSelected()) other->Selected(false, bTriggerEvent);
            }
        }
    }
    if (changed && bTriggerEvent && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
    Invalidate();
}

// In a group, activation can select but not unselect, so clicking the selected option sends click
// and no selectchanged. Alone, the option flips on each activation.
bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) return false;
    if (!m_sGroupName.empty())
        Selected(true);
    else
        Selected(!m_bSelected);
    return true;
}

void COptionUI::SetEnabled(bool bEnable) {
    CButtonUI::SetEnabled(bEnable);
    // The base clears all bits on disabling; this keeps the selected bit in step with m_bSelected.
    if (m_bSelected) m_uButtonState |= UISTATE_SELECTED;
}

void COptionUI::SetSelectedImage(LPCTSTR pStrImage) {
    m_sSelectedImage = pStrImage ? pStrImage : "";
    Invalidate();
}
void COptionUI::SetSelectedHotImage(LPCTSTR pStrImage) {
    m_sSelectedHotImage = pStrImage ? pStrImage : "";
    Invalidate();
}
void COptionUI::SetSelectedTextColor(DWORD dwTextColor) {
    m_dwSelectedTextColor = dwTextColor;
    Invalidate();
}
void COptionUI::SetSelectedBkColor(DWORD dwBkColor) {
    m_dwSelectedBkColor = dwBkColor;
    Invalidate();
}

// The selected attribute may stand before or after group, since SetGroup applies the selection
// again. Neither sends a notification.
void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (std::strcmp(pstrName, "group") == 0)
        SetGroup(pstrValue);
    else if (std::strcmp(pstrName, "selected") == 0)
        Selected(ParseBoolValue(pstrValue), false);
    else if (std::strcmp(pstrName, "selectedimage") == 0)
        SetSelectedImage(pstrValue);
    else if (std::strcmp(pstrName, "selectedhotimage") == 0)
        SetSelectedHotImage(pstrValue);
    else if (std::strcmp(pstrName, "selecteddisabledimage") == 0) {
        m_sSelectedDisabledImage = pstrValue;
        Invalidate();
    } else if (std::strcmp(pstrName, "selectedtextcolor") == 0)
        SetSelectedTextColor(ParseColorValue(pstrValue));
    else if (std::strcmp(pstrName, "selectedbkcolor") == 0)
        SetSelectedBkColor(ParseColorValue(pstrValue));
    else
        CButtonUI::SetAttribute(pstrName, pstrValue);
}

void COptionUI::PaintBkColor(HDC hDC) {
    // The selected colour beats the hot, pushed and disabled ones.
    if (m_bSelected && m_dwSelectedBkColor)
        CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwSelectedBkColor);
    else
        CButtonUI::PaintBkColor(hDC);
}

// A selected option tries its own pictures first. If none is set or can be drawn, the plain ones
// for the current state are used, so a skin with just a normal picture still shows something. The
// fore picture is painted over either.
void COptionUI::PaintStatusImage(HDC hDC) {
    bool drawn = false;
    if (m_bSelected) {
        if (!IsEnabled())
            drawn = DrawFirstImage(hDC, {&m_sSelectedDisabledImage, &m_sSelectedImage});
        else if (m_uButtonState & (UISTATE_HOT | UISTATE_PUSHED))
            drawn = DrawFirstImage(hDC, {&m_sSelectedHotImage, &m_sSelectedImage});
        else
            drawn = DrawFirstImage(hDC, {&m_sSelectedImage});
    }
    if (!drawn) PaintButtonImages(hDC);
    PaintForeImage(hDC);
}

void COptionUI::PaintText(HDC hDC) {
    if (m_bSelected && m_dwSelectedTextColor && IsEnabled())
        DrawTextIn(hDC, m_rcItem, m_dwSelectedTextColor, m_uTextStyle);
    else
        CButtonUI::PaintText(hDC);
}

// ---- CCheckBoxUI -------------------------------------------------------------

LPCTSTR CCheckBoxUI::GetClass() const { return "CheckBoxUI"; }

LPVOID CCheckBoxUI::GetInterface(LPCTSTR pstrName) {
    if (std::strcmp(pstrName, "CheckBox") == 0) return this;
    return COptionUI::GetInterface(pstrName);
}

void CCheckBoxUI::SetCheck(bool bCheck, bool bTriggerEvent) { Selected(bCheck, bTriggerEvent); }

bool CCheckBoxUI::GetCheck() const { return IsSelected(); }

void CCheckBoxUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (std::strcmp(pstrName, "checked") == 0)
        SetCheck(ParseBoolValue(pstrValue), false);
    else
        COptionUI::SetAttribute(pstrName, pstrValue);
}
