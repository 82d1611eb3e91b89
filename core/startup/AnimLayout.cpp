/*
 * Draws a progress strip along the bottom edge of a vertical layout, over its normal status image.
 * Attributes set the strip's height and colours, StartEffect makes it visible, and timer events
 * advance a phase that PaintStatusImage turns into the position of the moving segment.
 */
#include "core/startup/AnimLayout.h"

#include <cstdlib>
#include <cstring>

LPCTSTR CAnimLayoutUI::GetClass() const { return "AnimLayoutUI"; }

LPVOID CAnimLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (std::strcmp(pstrName, "AnimLayout") == 0) return this;
    return CVerticalLayoutUI::GetInterface(pstrName);
}

void CAnimLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (std::strcmp(pstrName, "animbarheight") == 0) {
        // Text that is no number gives 0, and a height of 0 or less hides the strip.
        m_nBarHeight = std::atoi(pstrValue);
    } else if (std::strcmp(pstrName, "animbarcolor") == 0) {
        // The leading # is optional; the rest is read as hexadecimal.
        const char* v = pstrValue[0] == '#' ? pstrValue + 1 : pstrValue;
        m_dwBarColor = static_cast<DWORD>(std::strtoul(v, nullptr, 16));
    } else if (std::strcmp(pstrName, "animtrackcolor") == 0) {
        const char* v = pstrValue[0] == '#' ? pstrValue + 1 : pstrValue;
        m_dwTrackColor = static_cast<DWORD>(std::strtoul(v, nullptr, 16));
    } else {
        CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
    }
}

void CAnimLayoutUI::StartEffect(bool animate) {
    m_bStarted = true;
    m_bAnimating = animate;
    // Without animation no timer is started here and the strip stands still.
    if (animate && GetManager()) GetManager()->SetTimer(this, kTimerId, 30);
    Invalidate();
}

void CAnimLayoutUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER && event.wParam == kTimerId) {
        // Runs from 0 to 99 and wraps, so one sweep takes 100 ticks.
        m_nPhase = (m_nPhase + 1) % 100;
        Invalidate();
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CAnimLayoutUI::PaintStatusImage(HDC hDC) {
    CVerticalLayoutUI::PaintStatusImage(hDC);
    if (!m_bStarted || m_nBarHeight <= 0) return;
    const RECT& rc = GetPos();
    RECT track{rc.left, rc.bottom - m_nBarHeight, rc.right, rc.bottom};
    CRenderEngine::DrawColor(hDC, track, m_dwTrackColor);
    const int width = rc.right - rc.left;
    const int seg = width / 3;
    RECT bar = track;
    if (m_bAnimating) {
        // A segment a third of the width sweeping from left to right.
        bar.left = rc.left - seg + (width + seg) * m_nPhase / 100;
        // With width 300 and segment 100, phase 0 spans -100 to 0 from the left edge, phase 50
        // spans 100 to 200.
        bar.right = bar.left + seg;
        if (bar.left < rc.left) bar.left = rc.left;
        if (bar.right > rc.right) bar.right = rc.right;
    } else {
        bar.right = rc.left + seg;
    }
    // At phase 0 clipping leaves nothing to draw.
    if (bar.right > bar.left) CRenderEngine::DrawColor(hDC, bar, m_dwBarColor);
}
