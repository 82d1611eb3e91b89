/*
 * Keeps two values on one shared range and lets the pointer drag either thumb. DoEvent holds the
 * interaction: a press marks the thumb under the pointer as captured, moves turn the pointer
 * position into that thumb's value, and the release sets the final value and notifies. Hit tests
 * and painting both take their rectangles from ThumbRectFor, so a thumb is grabbed where it is
 * drawn. Each thumb has its own state word whose disabled bit blocks dragging it alone, while the
 * control's enabled state governs both.
 */
#include "core/ui/SliderExUI.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

// "w,h": two decimal numbers with one character between them.
bool ReadSize(LPCTSTR value, SIZE& size) {
    if (!value) return false;
    char* end = nullptr;
    // For "10,12" the first parse stops at the comma and the second starts after it; "10" alone,
    // trailing text or a negative number is refused and size keeps its old value.
    const long w = std::strtol(value, &end, 10);
    if (end == value || *end == 0) return false;
    const char* second = end + 1;
    const long h = std::strtol(second, &end, 10);
    if (end == second || *end != 0 || w < 0 || h < 0) return false;
    size = SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
    return true;
}

bool ReadInt(LPCTSTR value, int& out) {
    if (!value || !*value) return false;
    char* end = nullptr;
    const long v = std::strtol(value, &end, 10);
    if (*end != 0) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

CSliderExUI::CSliderExUI() { m_nValue1 = m_nMax; }

LPCTSTR CSliderExUI::GetClass() const { return "SliderExUI"; }

LPVOID CSliderExUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::strcmp(pstrName, "SliderEx") == 0) return this;
    return CProgressUI::GetInterface(pstrName);
}

// Both thumbs follow the control, so enabling it also frees a thumb that buttonEnable or
// button1Enable had disabled.
void CSliderExUI::SetEnabled(bool bEnable) {
    CSliderUI::SetEnabled(bEnable);
    if (IsEnabled()) {
        m_uButtonState &= ~UISTATE_DISABLED;
        m_uButton1State &= ~UISTATE_DISABLED;
    } else {
        m_uButtonState |= UISTATE_DISABLED;
        m_uButton1State |= UISTATE_DISABLED;
    }
    Invalidate();
}

// The inner max keeps the upper bound from falling below the lower one, for which std::clamp is
// undefined: with a minimum of 10 and a maximum of 5 every value becomes 10. Drag limits are not
// applied here.
void CSliderExUI::SetThumbValue(int value) { m_nValue = std::clamp(value, m_nMin, std::max(m_nMin, m_nMax)); }

void CSliderExUI::SetValue1(int value) {
    m_nValue1 = std::clamp(value, m_nMin, std::max(m_nMin, m_nMax));
    Invalidate();
}

// Despite the name, the limits hold for dragging both thumbs. Each is checked on its own: in a
// range of 0 to 100, a call with 80 and -5 takes the upper limit and leaves the lower one as it
// was. Current values are not moved.
void CSliderExUI::SetValue1Range(int upper, int lower) {
    if (upper <= m_nMax) {
        m_nUpperLimit = upper;
        m_bUpperActive = true;
    }
    if (lower >= m_nMin) {
        m_nLowerLimit = lower;
        m_bLowerActive = true;
    }
}

void CSliderExUI::SetButtonState(UINT state) {
    m_uButtonState = state;
    Invalidate();
}

void CSliderExUI::SetButton1State(UINT state) {
    m_uButton1State = state;
    Invalidate();
}

RECT CSliderExUI::ThumbRectFor(int value, SIZE size) const {
    const long span = m_nMax - m_nMin;
    // An out-of-range value, which the value1 attribute can store, is still drawn at an end of the
    // track.
    const long at = span > 0 ? std::clamp<long>(value - m_nMin, 0, span) : 0;
    const long den = span > 0 ? span : 1;
    RECT rc;
    if (m_bHorizontal) {
        // The thumb travels the track less its own size: on a track 210 wide with a thumb of 10,
        // value 25 of 0 to 100 gives an offset of 200 * 25 / 100 = 50. Dividing first would lose
        // the fraction.
        rc.left = m_rcItem.left + static_cast<LONG>((m_rcItem.right - m_rcItem.left - size.cx) * at / den);
        rc.top = (m_rcItem.top + m_rcItem.bottom - size.cy) / 2;
    } else {
        rc.left = (m_rcItem.left + m_rcItem.right - size.cx) / 2;
        // Vertical values grow upwards, so the same numbers give 210 - 10 - 50 = 150 from the top.
        rc.top = m_rcItem.bottom - size.cy - static_cast<LONG>((m_rcItem.bottom - m_rcItem.top - size.cy) * at / den);
    }
    rc.right = rc.left + size.cx;
    rc.bottom = rc.top + size.cy;
    return rc;
}

RECT CSliderExUI::GetThumb0Rect() const { return ThumbRectFor(m_nValue, m_szThumb); }
RECT CSliderExUI::GetThumb1Rect() const { return ThumbRectFor(m_nValue1, m_szThumb1); }

int CSliderExUI::DraggedValue(POINT pt, SIZE size) const {
    int value = GetRealValue(ValueFromPoint(pt, size));
    // The upper limit is applied last and wins if the two cross: with a lower limit of 60 and an
    // upper of 40, a pointer value of 50 becomes 60 and then 40.
    if (m_bLowerActive) value = std::max(value, m_nLowerLimit);
    if (m_bUpperActive) value = std::min(value, m_nUpperLimit);
    return value;
}

void CSliderExUI::DoEvent(TEventUI& event) {
    const int type = event.Type;
    if (!IsMouseEnabled() && IsMouseEvent(type)) {
        if (m_pParent)
            m_pParent->DoEvent(event);
        else
            CSliderUI::DoEvent(event);
        return;
    }
    const bool enabled = IsEnabled();
    const bool free0 = !(m_uButtonState & UISTATE_DISABLED);
    const bool free1 = !(m_uButton1State & UISTATE_DISABLED);
    switch (type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK: {
            if (!enabled) return;
            const RECT r0 = GetThumb0Rect(), r1 = GetThumb1Rect();
            // Where the thumbs overlap the first takes the press unless it is disabled; a press on
            // the bare track captures nothing.
            if (free0 && PtInRect(&r0, event.ptMouse))
                m_uButtonState |= UISTATE_CAPTURED;
            else if (free1 && PtInRect(&r1, event.ptMouse))
                m_uButton1State |= UISTATE_CAPTURED;
            Invalidate();
            return;
        }
        case UIEVENT_MOUSEMOVE: {
            if (!enabled) return;
            bool moved = false;
            if ((m_uButtonState & UISTATE_CAPTURED) && free0) {
                m_nValue = DraggedValue(event.ptMouse, m_szThumb);
                // Moves notify only when SetSendMoveValue was given a non-zero value, while a
                // release notifies either way. The event type passed along tells the two apart.
                if (m_nSendMove && m_pManager)
                    m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED, UIEVENT_MOUSEMOVE);
                moved = true;
            }
            if ((m_uButton1State & UISTATE_CAPTURED) && free1) {
                m_nValue1 = DraggedValue(event.ptMouse, m_szThumb1);
                if (m_nSendMove && m_pManager)
                    m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED, UIEVENT_MOUSEMOVE);
                moved = true;
            }
            if (!moved) {
                // Hot follows the pointer (the first thumb where they overlap).
                const RECT r0 = GetThumb0Rect(), r1 = GetThumb1Rect();
                const bool in0 = PtInRect(&r0, event.ptMouse) != FALSE;
                const bool in1 = !in0 && PtInRect(&r1, event.ptMouse) != FALSE;
                const UINT h0 = in0 ? UISTATE_HOT : 0, h1 = in1 ? UISTATE_HOT : 0;
                // Leaves early when neither hot bit changes, so plain pointer movement does not
                // repaint.
                if ((m_uButtonState & UISTATE_HOT) == h0 && (m_uButton1State & UISTATE_HOT) == h1) return;
                m_uButtonState = (m_uButtonState & ~UISTATE_HOT) | h0;
                m_uButton1State = (m_uButton1State & ~UISTATE_HOT) | h1;
            }
            Invalidate();
            return;
        }
        case UIEVENT_BUTTONUP: {
            if (!enabled) return;
            if ((m_uButtonState & UISTATE_CAPTURED) && free0) {
                // The capture ends before the notification, so a handler that reads the state sees
                // this drag as over.
                m_uButtonState &= ~UISTATE_CAPTURED;
                m_nValue = DraggedValue(event.ptMouse, m_szThumb);
                if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED, UIEVENT_BUTTONUP);
            }
            if ((m_uButton1State & UISTATE_CAPTURED) && free1) {
                m_uButton1State &= ~UISTATE_CAPTURED;
                m_nValue1 = DraggedValue(event.ptMouse, m_szThumb1);
                if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED, UIEVENT_BUTTONUP);
            }
            // A thumb disabled during its drag skips the blocks above; without this its captured
            // bit would stay and the drag would resume once it is enabled.
            m_uButtonState &= ~UISTATE_CAPTURED;
            m_uButton1State &= ~UISTATE_CAPTURED;
            Invalidate();
            return;
        }
        case UIEVENT_CONTEXTMENU:
        case UIEVENT_SCROLLWHEEL:
            return;
        case UIEVENT_SETCURSOR: {
            if (!enabled) break;
            const RECT r0 = GetThumb0Rect(), r1 = GetThumb1Rect();
            if ((free0 && PtInRect(&r0, event.ptMouse)) || (free1 && PtInRect(&r1, event.ptMouse))) {
                ::SetCursor(LoadCursor(nullptr, IDC_HAND));
                return;
            }
            break;
        }
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE: {
            if (!enabled) return;
            const RECT r0 = GetThumb0Rect(), r1 = GetThumb1Rect();
            const bool enter = type == UIEVENT_MOUSEENTER;
            const bool in0 = enter && PtInRect(&r0, event.ptMouse);
            const bool in1 = enter && !in0 && PtInRect(&r1, event.ptMouse);
            m_uButtonState = (m_uButtonState & ~UISTATE_HOT) | (in0 ? UISTATE_HOT : 0);
            m_uButton1State = (m_uButton1State & ~UISTATE_HOT) | (in1 ? UISTATE_HOT : 0);
            Invalidate();
            return;
        }
        default:
            break;
    }
    CControlUI::DoEvent(event);
}

void CSliderExUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    const CDuiString value = pstrValue ? pstrValue : "";
    if (std::strcmp(pstrName, "thumbimage1") == 0) {
        m_sThumb1Image = value;
    } else if (std::strcmp(pstrName, "thumbhotimage1") == 0) {
        m_sThumb1HotImage = value;
    } else if (std::strcmp(pstrName, "thumbpushedimage1") == 0) {
        m_sThumb1PushedImage = value;
    } else if (std::strcmp(pstrName, "thumbdisableimage") == 0) {
        m_sThumbDisabledImage = value;
    } else if (std::strcmp(pstrName, "thumbdisableimage1") == 0) {
        m_sThumb1DisabledImage = value;
    } else if (std::strcmp(pstrName, "value1") == 0) {
        ReadInt(pstrValue, m_nValue1);  // not clamped; a malformed value keeps the old one
        return;
    } else if (std::strcmp(pstrName, "buttonEnable") == 0) {
        // Only the exact text true enables; any other value, an empty or missing one included,
        // disables.
        if (value == "true")
            m_uButtonState &= ~UISTATE_DISABLED;
        else
            m_uButtonState |= UISTATE_DISABLED;
    } else if (std::strcmp(pstrName, "button1Enable") == 0) {
        if (value == "true")
            m_uButton1State &= ~UISTATE_DISABLED;
        else
            m_uButton1State |= UISTATE_DISABLED;
    } else if (std::strcmp(pstrName, "thumbsize1") == 0) {
        ReadSize(pstrValue, m_szThumb1);
        return;
    } else {
        CSliderUI::SetAttribute(pstrName, pstrValue);
        return;
    }
    Invalidate();
}

void CSliderExUI::PaintStatusImage(HDC hDC) {
    // Calls the progress bar's painting, not the slider's, because both thumbs are drawn here; the
    // second comes last and covers the first where they overlap.
    CProgressUI::PaintStatusImage(hDC);
    PaintThumb(hDC, GetThumb0Rect(), m_uButtonState, m_sThumbImage, m_sThumbHotImage, m_sThumbPushedImage,
               m_sThumbDisabledImage);
    PaintThumb(hDC, GetThumb1Rect(), m_uButton1State, m_sThumb1Image, m_sThumb1HotImage, m_sThumb1PushedImage,
               m_sThumb1DisabledImage);
}
