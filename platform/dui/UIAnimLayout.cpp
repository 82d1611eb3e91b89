/*
 * Drives a layout's effect from a manager timer and paints the state reached. StartEffect picks
 * the effect and asks for the timer, DoEvent advances m_nPhase on each tick and invalidates, and
 * the paint methods turn the phase into an opacity or a bar position. Until StartEffect runs, the
 * control paints as a plain vertical layout.
 */
#include "platform/dui/UIAnimLayout.h"

#include "platform/dui/UIManager.h"

#include <QPainter>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
// StartEffect reads this when an effect begins, so a later change does not stop one that is
// running.
std::atomic<bool> g_still{false};
// Each tick adds 100 / 10 = 10 percent. Above 100 steps the integer division would give 0 and the
// fade would never end.
constexpr int kOpeningSteps = 10;  // 300 ms
}  // namespace

void CAnimLayoutUI::SetStill(bool still) { g_still = still; }
bool CAnimLayoutUI::IsStill() { return g_still; }

LPCTSTR CAnimLayoutUI::GetClass() const { return "AnimLayoutUI"; }

LPVOID CAnimLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::strcmp(pstrName, "AnimLayout") == 0) return this;
    return CVerticalLayoutUI::GetInterface(pstrName);
}

void CAnimLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (!pstrName) return;
    if (!pstrValue) pstrValue = "";
    if (std::strcmp(pstrName, "animbarheight") == 0)
        m_nBarHeight = std::max(0, std::atoi(pstrValue));
    else if (std::strcmp(pstrName, "animbarcolor") == 0)
        m_dwBarColor = ParseColorValue(pstrValue);
    else if (std::strcmp(pstrName, "animtrackcolor") == 0)
        m_dwTrackColor = ParseColorValue(pstrValue);
    else
        CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
}

void CAnimLayoutUI::StartEffect(int code) {
    if (m_bStarted) return;
    m_bStarted = true;
    m_nCode = code;
    // Stays false in still mode, without a manager or when the timer is refused.
    m_bAnimating = !IsStill() && GetManager() && GetManager()->SetTimer(this, kTimerId, kStepMs);
    // An opening that cannot animate jumps to 100; at 0 it would stay invisible.
    m_nPhase = m_bAnimating || code == kSplashEffect ? 0 : 100;
    Invalidate();
}

void CAnimLayoutUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER && event.wParam == kTimerId) {
        if (m_nCode == kSplashEffect) {
            // Wraps from 99 to 0, so one sweep lasts 100 * 30 ms = 3 s.
            m_nPhase = (m_nPhase + 1) % 100;
        } else {
            m_nPhase = std::min(100, m_nPhase + 100 / kOpeningSteps);
            if (m_nPhase >= 100) {
                m_bAnimating = false;
                if (GetManager()) GetManager()->KillTimer(this, kTimerId);
            }
        }
        Invalidate();
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CAnimLayoutUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!m_bStarted || m_nCode == kSplashEffect || m_nPhase >= 100) {
        CVerticalLayoutUI::DoPaint(hDC, rcPaint);
        return;
    }
    // The opening: everything at the opacity reached so far.
    QPainter* p = hDC->Painter();
    p->save();
    // Multiplies the inherited opacity: 0.5 at phase 40 gives 0.2. The save and restore around it
    // keep the fade off whatever is painted next.
    p->setOpacity(p->opacity() * m_nPhase / 100.0);
    CVerticalLayoutUI::DoPaint(hDC, rcPaint);
    p->restore();
}

void CAnimLayoutUI::PaintStatusImage(HDC hDC) {
    CVerticalLayoutUI::PaintStatusImage(hDC);
    if (!m_bStarted || m_nCode != kSplashEffect || m_nBarHeight <= 0) return;
    const RECT& rc = GetPos();
    RECT track{rc.left, rc.bottom - m_nBarHeight, rc.right, rc.bottom};
    CRenderEngine::DrawColor(hDC, track, m_dwTrackColor);
    const int width = rc.right - rc.left;
    const int seg = width / 3;
    RECT bar = track;
    if (m_bAnimating) {
        // A segment a third of the width sweeping from left to right.
        bar.left = rc.left - seg + (width + seg) * m_nPhase / 100;
        bar.right = bar.left + seg;
        if (bar.left < rc.left) bar.left = rc.left;
        if (bar.right > rc.right) bar.right = rc.right;
    } else {
        bar.right = rc.left + seg;
    }
    // Skips the empty bar at phase 0 and in layouts narrower than 3 pixels.
    if (bar.right > bar.left) CRenderEngine::DrawColor(hDC, bar, m_dwBarColor);
}
