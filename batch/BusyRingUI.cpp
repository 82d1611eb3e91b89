/*
 * Draws a ring of dots whose opacity follows a step counter. DoInit starts a timer at the manager,
 * each tick moves the counter on and asks for a repaint, and PaintBkImage works out the dots from
 * the counter and the control's rectangle. Stop ends the ticks.
 */
#include "batch/BusyRingUI.h"

#include <algorithm>
#include <cmath>
#include <cstring>

LPCTSTR CBusyRingUI::GetClass() const { return "BusyRingUI"; }

LPVOID CBusyRingUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::strcmp(pstrName, "BusyRing") == 0) return this;
    return CControlUI::GetInterface(pstrName);
}

void CBusyRingUI::DoInit() {
    if (m_pManager) m_pManager->SetTimer(this, kTurnTimer, kTurnMs);
}

void CBusyRingUI::Stop() {
    if (m_pManager) m_pManager->KillTimer(this, kTurnTimer);
}

void CBusyRingUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER && event.wParam == kTurnTimer) {
        m_nStep = (m_nStep + 1) % kDots;
        // A hidden ring keeps counting and only saves the repaint.
        if (IsVisible()) Invalidate();
        return;
    }
    CControlUI::DoEvent(event);
}

void CBusyRingUI::PaintBkImage(HDC hDC) {
    const int w = m_rcItem.right - m_rcItem.left;
    const int h = m_rcItem.bottom - m_rcItem.top;
    const int side = std::min(w, h);
    if (side < 8) return;
    const double cx = m_rcItem.left + w / 2.0;
    const double cy = m_rcItem.top + h / 2.0;
    const double dot = side / 5.0;
    // Half a dot is taken off so that the dots stay inside the square: side 40 gives dots of 8 and
    // a radius of 16, and 16 + 4 = 20.
    const double radius = side / 2.0 - dot / 2.0;
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i < kDots; ++i) {
        // The dot of this step is darkest; those behind it fade out.
        const int age = (m_nStep - i + kDots) % kDots;
        // Ages run from 0 to 7, so alpha falls from 255 to 255 - 7 * 28 = 59 and the oldest dot
        // remains visible.
        const DWORD alpha = static_cast<DWORD>(255 - age * 28);
        // The quarter turn taken off puts dot 0 at the top; as y grows downwards, higher numbers
        // follow clockwise.
        const double a = 2 * kPi * i / kDots - kPi / 2;
        const double x = cx + radius * std::cos(a);
        const double y = cy + radius * std::sin(a);
        const RECT rc{static_cast<LONG>(x - dot / 2), static_cast<LONG>(y - dot / 2), static_cast<LONG>(x + dot / 2),
                      static_cast<LONG>(y + dot / 2)};
        CRenderEngine::FillEllipse(hDC, rc, (alpha << 24) | 0x002F7CF6);
    }
}

CControlUI* CreateBusyRingControl(LPCTSTR pstrClass) {
    if (pstrClass && std::strcmp(pstrClass, "BusyRing") == 0) return new CBusyRingUI;
    return nullptr;
}
