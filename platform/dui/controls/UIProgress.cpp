/*
 * Implements a bar filled in proportion to a value, and a slider that adds a movable thumb to it.
 * Both work on the same m_nMin, m_nMax and m_nValue: the setters keep the value in range,
 * GetFillRect and CSliderUI::GetThumbRect turn it into pixels, and ValueFromPoint turns a pointer
 * position back into a value. CSliderUI::DoEvent tracks the drag in m_uButtonState, which painting
 * also reads to choose the thumb's look. Changes by the user are reported through SetValueByUser,
 * while SetValue only repaints.
 */
#include "platform/dui/controls/UIProgress.h"

#include "platform/dui/UIContainer.h"
#include "platform/dui/UIManager.h"
#include "platform/dui/controls/UIControlsInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace dui_controls;

// ---- CProgressUI -------------------------------------------------------------

CProgressUI::CProgressUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER | DT_VCENTER; }

LPCTSTR CProgressUI::GetClass() const { return "ProgressUI"; }

LPVOID CProgressUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "Progress")) return this;
    return CLabelUI::GetInterface(pstrName);
}

void CProgressUI::SetHorizontal(bool bHorizontal) {
    m_bHorizontal = bHorizontal;
    Invalidate();
}
void CProgressUI::SetStretchForeImage(bool bStretchForeImage) {
    m_bStretchForeImage = bStretchForeImage;
    Invalidate();
}
void CProgressUI::SetMinValue(int nMin) {
    m_nMin = nMin;
    // Raising the minimum lifts the value with it; the maximum stays as it is, even if it is now
    // the lower of the two.
    m_nValue = std::max(m_nValue, m_nMin);
    Invalidate();
}
void CProgressUI::SetMaxValue(int nMax) {
    m_nMax = nMax;
    // If the maximum is below the minimum, the minimum wins: with 10 and 5, the value may be at
    // most 10.
    m_nValue = std::min(m_nValue, std::max(m_nMin, m_nMax));
    Invalidate();
}
void CProgressUI::SetValue(int nValue) {
    // std::clamp needs its lower bound not to exceed the upper one, hence the inner max.
    m_nValue = std::clamp(nValue, m_nMin, std::max(m_nMin, m_nMax));
    Invalidate();
}
void CProgressUI::SetForeColor(DWORD dwColor) {
    m_dwForeColor = dwColor;
    Invalidate();
}

// Attributes take effect one by one, so the range should come before the value: with the default
// maximum of 100, a "value" of 150 is cut to 100 if "max" of 200 follows it.
void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, "hor"))
        SetHorizontal(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "min"))
        SetMinValue(std::atoi(pstrValue));
    else if (Is(pstrName, "max"))
        SetMaxValue(std::atoi(pstrValue));
    else if (Is(pstrName, "value"))
        SetValue(std::atoi(pstrValue));
    else if (Is(pstrName, "isstretchfore"))
        SetStretchForeImage(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "forecolor"))
        SetForeColor(ParseColorValue(pstrValue));
    else
        CLabelUI::SetAttribute(pstrName, pstrValue);
}

RECT CProgressUI::GetFillRect() const {
    RECT rc = m_rcItem;
    // A span of 1 for an empty or reversed range avoids a division by zero below.
    const long span = m_nMax > m_nMin ? m_nMax - m_nMin : 1;
    const long done = std::clamp(m_nValue - m_nMin, 0, static_cast<int>(span));
    // A horizontal bar fills from the left and a vertical one from the bottom. With range 0 to 100
    // and value 25, a bar 200 long is filled for 50 pixels.
    if (m_bHorizontal)
        rc.right = rc.left + static_cast<LONG>((rc.right - rc.left) * done / span);
    else
        rc.top = rc.bottom - static_cast<LONG>((rc.bottom - rc.top) * done / span);
    return rc;
}

void CProgressUI::PaintStatusImage(HDC hDC) {
    const RECT rc = GetFillRect();
    // At the minimum the fill has no area, so neither colour nor image is drawn.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    if (m_dwForeColor) CRenderEngine::DrawColor(hDC, rc, m_dwForeColor);
    if (m_sForeImage.empty()) return;
    CDuiString modify = DestModifier(m_rcItem, rc);
    // Unstretched, the image is uncovered as the bar grows, not scaled: the source rectangle is
    // the fill relative to the control. A 200 by 20 bar at a quarter gives '0,0,50,20'; a vertical
    // one of 20 by 200 gives '0,150,20,200'.
    if (!m_bStretchForeImage) {
        // Four ints of up to 11 characters each, with the fixed text and the final zero, need 58
        // bytes at most.
        char source[80];
        std::snprintf(source, sizeof source, " source='%d,%d,%d,%d'", static_cast<int>(rc.left - m_rcItem.left),
                      static_cast<int>(rc.top - m_rcItem.top), static_cast<int>(rc.right - m_rcItem.left),
                      static_cast<int>(rc.bottom - m_rcItem.top));
        modify += source;
    }
    DrawImage(hDC, m_sForeImage.c_str(), modify.c_str());
}

// ---- CSliderUI ---------------------------------------------------------------

CSliderUI::CSliderUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER; }

LPCTSTR CSliderUI::GetClass() const { return "SliderUI"; }

LPVOID CSliderUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "Slider")) return this;
    return CProgressUI::GetInterface(pstrName);
}

UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CSliderUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled())
        m_uButtonState = UISTATE_DISABLED;
    else
        m_uButtonState &= ~UISTATE_DISABLED;
    Invalidate();
}

// A step of zero or less becomes 1, so the wheel cannot stand still or run backwards.
void CSliderUI::SetChangeStep(int step) { m_nStep = step > 0 ? step : 1; }
void CSliderUI::SetThumbSize(SIZE szXY) {
    m_szThumb = szXY;
    Invalidate();
}
void CSliderUI::SetThumbImage(LPCTSTR pStrImage) { SetImageMember(this, m_sThumbImage, pStrImage); }
void CSliderUI::SetThumbHotImage(LPCTSTR pStrImage) { SetImageMember(this, m_sThumbHotImage, pStrImage); }
void CSliderUI::SetThumbPushedImage(LPCTSTR pStrImage) { SetImageMember(this, m_sThumbPushedImage, pStrImage); }

// The thumb's travel is the track less the thumb itself, so it stays inside the control at both
// ends. On a track 200 wide with a thumb of 10, value 50 of 0 to 100 puts its left edge at 95. A
// vertical thumb is measured up from the bottom.
RECT CSliderUI::GetThumbRect() const {
    const long span = m_nMax > m_nMin ? m_nMax - m_nMin : 1;
    const long at = std::clamp(m_nValue - m_nMin, 0, static_cast<int>(span));
    RECT rc;
    if (m_bHorizontal) {
        rc.left = m_rcItem.left + static_cast<LONG>((m_rcItem.right - m_rcItem.left - m_szThumb.cx) * at / span);
        rc.top = (m_rcItem.top + m_rcItem.bottom - m_szThumb.cy) / 2;
    } else {
        rc.left = (m_rcItem.left + m_rcItem.right - m_szThumb.cx) / 2;
        rc.top = m_rcItem.bottom - m_szThumb.cy -
                 static_cast<LONG>((m_rcItem.bottom - m_rcItem.top - m_szThumb.cy) * at / span);
    }
    rc.right = rc.left + m_szThumb.cx;
    rc.bottom = rc.top + m_szThumb.cy;
    return rc;
}

// The inverse of GetThumbRect, taking the pointer as the thumb's centre. For a track from 0 to 200
// and a thumb of 10, x 100 gives 100 * (100 - 5) / 190 = 50. Half a thumb at either end already
// counts as the limit: x up to 5 is the minimum, x from 195 on the maximum. Fractions are cut off
// by the integer division.
int CSliderUI::ValueFromPoint(POINT pt, SIZE thumb) const {
    const RECT& r = m_rcItem;
    if (m_bHorizontal) {
        if (pt.x >= r.right - thumb.cx / 2) return m_nMax;
        if (pt.x > r.left + thumb.cx / 2) {
            // The lower bound of 1 keeps the divisor valid when the thumb is as wide as the track.
            const long width = std::max<long>(1, r.right - r.left - thumb.cx);
            return m_nMin +
                   static_cast<int>(static_cast<long>(m_nMax - m_nMin) * (pt.x - r.left - thumb.cx / 2) / width);
        }
        return m_nMin;
    }
    if (pt.y >= r.bottom - thumb.cy / 2) return m_nMin;
    if (pt.y > r.top + thumb.cy / 2) {
        const long height = std::max<long>(1, r.bottom - r.top - thumb.cy);
        return m_nMin +
               static_cast<int>(static_cast<long>(m_nMax - m_nMin) * (r.bottom - pt.y - thumb.cy / 2) / height);
    }
    return m_nMax;
}

int CSliderUI::GetRealValue(int value) const { return std::clamp(value, m_nMin, std::max(m_nMin, m_nMax)); }

void CSliderUI::SetValueByUser(int value, WPARAM cause) {
    const int old = m_nValue;
    m_nValue = GetRealValue(value);
    Invalidate();
    // A release is reported even if the value is unchanged, because the press and the moves
    // without "sendmove" have altered m_nValue silently. If a press on the track takes 20 to 70,
    // the release at the same spot finds 70 already set, and this notice is the first to tell of
    // it.
    if (m_pManager && (m_nValue != old || cause == UIEVENT_BUTTONUP))
        m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED, cause);
}

void CSliderUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent<CProgressUI>(this, event)) return;
    if (!IsEnabled() && IsMouseEvent(event.Type)) return;
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK: {
            const RECT thumb = GetThumbRect();
            if (!PtInRect(&thumb, event.ptMouse)) {
                // A press on the track moves the thumb there at once.
                m_nValue = GetRealValue(ValueFromPoint(event.ptMouse, m_szThumb));
            }
            // From here the captured bit makes moves change the value, wherever the pointer is,
            // until the release or until the slider is disabled.
            m_uButtonState |= UISTATE_CAPTURED;
            Invalidate();
            return;
        }
        case UIEVENT_MOUSEMOVE:
            if (m_uButtonState & UISTATE_CAPTURED) {
                const int value = GetRealValue(ValueFromPoint(event.ptMouse, m_szThumb));
                if (m_bSendMove)
                    SetValueByUser(value, UIEVENT_MOUSEMOVE);
                else {
                    m_nValue = value;
                    Invalidate();
                }
            } else {
                const RECT thumb = GetThumbRect();
                const bool hot = PtInRect(&thumb, event.ptMouse) != FALSE;
                // The bit is flipped only when it differs from the pointer's position, so moving
                // about within the thumb causes no repaint.
                if (hot != ((m_uButtonState & UISTATE_HOT) != 0)) {
                    m_uButtonState ^= UISTATE_HOT;
                    Invalidate();
                }
            }
            return;
        case UIEVENT_BUTTONUP:
            if (m_uButtonState & UISTATE_CAPTURED) {
                // Cleared before the notice goes out, so a handler that asks for GetThumbState no
                // longer sees a drag.
                m_uButtonState &= ~UISTATE_CAPTURED;
                SetValueByUser(ValueFromPoint(event.ptMouse, m_szThumb), UIEVENT_BUTTONUP);
            }
            return;
        case UIEVENT_SCROLLWHEEL: {
            // wParam's low word: SB_LINEUP (0) raises the value, SB_LINEDOWN lowers it.
            const int dir = (event.wParam & 0xFFFF) == 0 ? 1 : -1;
            // GetRealValue cuts a step at the limits: 98 plus a step of 5 becomes 100, and a
            // further turn changes nothing and sends nothing.
            SetValueByUser(m_nValue + dir * m_nStep, UIEVENT_SCROLLWHEEL);
            return;
        }
        case UIEVENT_MOUSELEAVE:
            // Only the hot bit goes; a drag in progress keeps its captured bit when the pointer
            // leaves.
            if (m_uButtonState & UISTATE_HOT) {
                m_uButtonState &= ~UISTATE_HOT;
                Invalidate();
            }
            return;
        case UIEVENT_SETCURSOR: {
            const RECT thumb = GetThumbRect();
            if (PtInRect(&thumb, event.ptMouse)) {
                ::SetCursor(LoadCursor(nullptr, IDC_HAND));
                return;
            }
            break;
        }
        // Ends here, so the base class does not get the context menu event.
        case UIEVENT_CONTEXTMENU:
            return;
        default:
            break;
    }
    CProgressUI::DoEvent(event);
}

// Colours have no setter of their own, so they are stored and repainted here. Names not known to
// the slider go on to the progress bar and from there to the label.
void CSliderUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, "thumbimage"))
        SetThumbImage(pstrValue);
    else if (Is(pstrName, "thumbhotimage"))
        SetThumbHotImage(pstrValue);
    else if (Is(pstrName, "thumbpushedimage"))
        SetThumbPushedImage(pstrValue);
    else if (Is(pstrName, "thumbdisabledimage"))
        SetImageMember(this, m_sThumbDisabledImage, pstrValue);
    else if (Is(pstrName, "thumbsize"))
        SetThumbSize(ParseSizeValue(pstrValue));
    else if (Is(pstrName, "step"))
        SetChangeStep(std::atoi(pstrValue));
    else if (Is(pstrName, "sendmove"))
        SetSendMove(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "thumbcolor")) {
        m_dwThumbColor = ParseColorValue(pstrValue);
        Invalidate();
    } else if (Is(pstrName, "thumbhotcolor")) {
        m_dwThumbHotColor = ParseColorValue(pstrValue);
        Invalidate();
    } else
        CProgressUI::SetAttribute(pstrName, pstrValue);
}

// One state image is tried, disabled before captured before hot, and then the normal one. The
// strings are the caller's own: an image that fails to draw is emptied there and stays so until it
// is set again.
bool CSliderUI::PaintThumb(HDC hDC, const RECT& rcThumb, UINT state, CDuiString& normal, CDuiString& hot,
                           CDuiString& pushed, CDuiString& disabled) {
    const CDuiString modify = DestModifier(m_rcItem, rcThumb);
    CDuiString* chosen = nullptr;
    if (state & UISTATE_DISABLED)
        chosen = &disabled;
    else if (state & UISTATE_CAPTURED)
        chosen = &pushed;
    else if (state & UISTATE_HOT)
        chosen = &hot;
    if (chosen && !chosen->empty()) {
        if (DrawImage(hDC, chosen->c_str(), modify.c_str())) return true;
        chosen->clear();  // not tried again
    }
    if (!normal.empty()) {
        if (DrawImage(hDC, normal.c_str(), modify.c_str())) return true;
        normal.clear();
    }
    return false;
}

void CSliderUI::PaintStatusImage(HDC hDC) {
    // The bar is painted first so that the thumb lies on top of it.
    CProgressUI::PaintStatusImage(hDC);
    const RECT thumb = GetThumbRect();
    if (PaintThumb(hDC, thumb, m_uButtonState, m_sThumbImage, m_sThumbHotImage, m_sThumbPushedImage,
                   m_sThumbDisabledImage))
        return;
    // Reached when no image was drawn. A hot or dragged thumb uses its hot colour if one is set,
    // otherwise the plain colour; 0 for the result draws no thumb.
    DWORD color =
        (m_uButtonState & (UISTATE_HOT | UISTATE_CAPTURED)) && m_dwThumbHotColor ? m_dwThumbHotColor : m_dwThumbColor;
    if (color) CRenderEngine::FillEllipse(hDC, thumb, color);
}
