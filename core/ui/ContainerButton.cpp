/*
 * Makes a container behave and look like a push button, so that a whole group of child controls
 * can be clicked as one. Mouse events update the bits in m_uButtonState, and a completed click
 * goes through Activate, which notifies the manager. Painting reads the same bits to choose the
 * image or colour and the border. Skin attributes fill in the images and colours, and an empty
 * image or a zero colour means that none is set.
 */
#include "core/ui/ContainerButton.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Takes one to eight hex digits after an optional "#" and leaves the colour untouched on failure.
// Six digits are made opaque, so "#2F7CF6" gives 0xFF2F7CF6; with eight, the first two are the
// alpha.
bool CContainerButton::ReadColour(LPCTSTR value, DWORD& colour) {
    if (!value) return false;
    if (*value == '#') ++value;
    const std::size_t n = std::strlen(value);
    if (n == 0 || n > 8) return false;
    // Every digit is checked because strtoul would also accept a sign or leading blanks and stop
    // quietly at a bad character. The cast is needed since isxdigit is undefined for negative
    // values.
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(value[i]))) return false;
    colour = static_cast<DWORD>(std::strtoul(value, nullptr, 16));
    if (n == 6) colour |= 0xFF000000;
    return true;
}

LPCTSTR CContainerButton::GetClass() const { return "ContainerButtonUI"; }

LPVOID CContainerButton::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::strcmp(pstrName, "ContainerButton") == 0) return this;
    return CContainerUI::GetInterface(pstrName);
}

bool CContainerButton::Activate() {
    // The base class may refuse, and then no click is sent.
    if (!CControlUI::Activate()) return false;
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
    return true;
}

void CContainerButton::SetEnabled(bool bEnable) {
    CContainerUI::SetEnabled(bEnable);
    // Hot and pushed bits are dropped on disabling; otherwise they would show again when the
    // button is enabled later. The state is asked back from the base class instead of relying on
    // the argument.
    if (!IsEnabled()) m_uButtonState = 0;
}

void CContainerButton::DoEvent(TEventUI& event) {
    const int type = event.Type;
    const bool mine = type == UIEVENT_MOUSEMOVE || type == UIEVENT_MOUSELEAVE || type == UIEVENT_MOUSEENTER ||
                      type == UIEVENT_BUTTONDOWN || type == UIEVENT_BUTTONUP || type == UIEVENT_SETCURSOR;
    if (!mine) {
        CContainerUI::DoEvent(event);
        return;
    }
    // A button closed to the mouse lets its parent have the event, or drops it without one. The
    // cursor request is exempt, so the hand still shows.
    if (!IsMouseEnabled() && type != UIEVENT_SETCURSOR) {
        if (m_pParent) m_pParent->DoEvent(event);
        return;
    }
    if (type == UIEVENT_SETCURSOR) {
        ::SetCursor(LoadCursor(nullptr, IDC_HAND));
        return;
    }
    // The helper gets the state by reference and updates it; its true result is what triggers the
    // click.
    if (TrackButtonMouse(*this, m_uButtonState, event)) Activate();
}

void CContainerButton::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    struct Image {
        const char* name;
        CDuiString CContainerButton::*member;
    };
    // Pointers to members let one loop serve all these names; another image attribute needs only
    // an entry here and its member.
    static const Image images[] = {
        {"normalimage", &CContainerButton::m_sNormalImage},     {"hotimage", &CContainerButton::m_sHotImage},
        {"pushedimage", &CContainerButton::m_sPushedImage},     {"focusedimage", &CContainerButton::m_sFocusedImage},
        {"disabledimage", &CContainerButton::m_sDisabledImage}, {"hotforeimage", &CContainerButton::m_sHotForeImage},
    };
    for (const Image& i : images) {
        if (std::strcmp(pstrName, i.name) == 0) {
            // A null value becomes an empty string, which removes the image.
            this->*i.member = pstrValue ? pstrValue : "";
            Invalidate();
            return;
        }
    }
    if (std::strcmp(pstrName, "foreimage") == 0) {
        SetForeImage(pstrValue);
        Invalidate();
        return;
    }
    struct Colour {
        const char* name;
        DWORD CContainerButton::*member;
    };
    static const Colour colours[] = {
        {"hotbkcolor", &CContainerButton::m_dwHotBkColor},
        {"hottextcolor", &CContainerButton::m_dwHotTextColor},
        {"pushedtextcolor", &CContainerButton::m_dwPushedTextColor},
        {"focusedtextcolor", &CContainerButton::m_dwFocusedTextColor},
        {"hotbordercolor", &CContainerButton::m_dwHotBorderColor},
        {"pushbordercolor", &CContainerButton::m_dwPushedBorderColor},
    };
    for (const Colour& c : colours) {
        if (std::strcmp(pstrName, c.name) == 0) {
            ReadColour(pstrValue, this->*c.member);  // a malformed value keeps the old one
            return;
        }
    }
    // Reached only by names that none of the tables above claimed.
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CContainerButton::DoPaint(HDC hDC, const RECT& rcPaint) { CContainerUI::DoPaint(hDC, rcPaint); }

bool CContainerButton::DrawStateImage(HDC hDC, CDuiString& image) {
    if (image.empty()) return false;
    if (DrawImage(hDC, image.c_str())) return true;
    // Clearing the caller's string keeps a failing image from being tried at each paint; setting
    // the attribute again brings it back.
    image.clear();
    return false;
}

void CContainerButton::PaintStatusImage(HDC hDC) {
    // Focus and disabled bits are refreshed at each paint, while the hot and pushed bits stay as
    // the mouse events left them.
    if (IsFocused())
        m_uButtonState |= UISTATE_FOCUSED;
    else
        m_uButtonState &= ~UISTATE_FOCUSED;
    if (!IsEnabled())
        m_uButtonState |= UISTATE_DISABLED;
    else
        m_uButtonState &= ~UISTATE_DISABLED;

    bool drawNormal = true;
    // The first matching state wins, in the order disabled, pushed, hot, focused. A disabled or
    // focused image that is missing or fails falls back to the normal one.
    if (m_uButtonState & UISTATE_DISABLED) {
        if (DrawStateImage(hDC, m_sDisabledImage)) drawNormal = false;
    } else if (m_uButtonState & UISTATE_PUSHED) {
        if (!m_sPushedImage.empty()) {
            // On failure the name is cleared, so the next paint in this state finds it empty and
            // draws the normal image.
            DrawStateImage(hDC, m_sPushedImage);
            drawNormal = false;  // a pushed image that failed leaves only the fore image
        }
    } else if (m_uButtonState & UISTATE_HOT) {
        if (!m_sHotImage.empty()) {
            DrawStateImage(hDC, m_sHotImage);
            if (!m_sHotForeImage.empty()) {
                DrawStateImage(hDC, m_sHotForeImage);
                // The hot fore image replaces the ordinary one, which is why the end of the method
                // is skipped.
                return;
            }
            drawNormal = false;
        } else if (m_dwHotBkColor != 0) {
            // The plain hot colour stands alone: neither the normal image nor the fore image is
            // drawn with it.
            CRenderEngine::DrawColor(hDC, m_rcPaint, GetAdjustColor(m_dwHotBkColor));
            return;
        }
    } else if (m_uButtonState & UISTATE_FOCUSED) {
        if (DrawStateImage(hDC, m_sFocusedImage)) drawNormal = false;
    }
    if (drawNormal) DrawStateImage(hDC, m_sNormalImage);
    // Drawn last, so it lies over whichever state image was chosen.
    if (!m_sForeImage.empty() && !DrawImage(hDC, m_sForeImage.c_str())) m_sForeImage.clear();
}

void CContainerButton::DrawBorderIn(HDC hDC, DWORD colour) {
    const DWORD c = GetAdjustColor(colour);
    const RECT sides = m_rcBorderSize;
    // Without any side width of its own the border is one uniform frame; otherwise each side is
    // drawn only if its width is positive.
    if (sides.left <= 0 && sides.top <= 0 && sides.right <= 0 && sides.bottom <= 0) {
        if (m_nBorderSize > 0) CRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, c, m_nBorderStyle);
        return;
    }
    const RECT& r = m_rcItem;
    // The line is centred on its coordinate, so it is moved inwards by half its width. At width 3
    // the left line runs at left + 1 and covers left to left + 2; the right one runs at right - 2
    // and covers right - 3 to right - 1.
    if (sides.left > 0)
        CRenderEngine::DrawLine(hDC, RECT{r.left + sides.left / 2, r.top, r.left + sides.left / 2, r.bottom},
                                sides.left, c, m_nBorderStyle);
    if (sides.top > 0)
        CRenderEngine::DrawLine(hDC, RECT{r.left, r.top + sides.top / 2, r.right, r.top + sides.top / 2}, sides.top, c,
                                m_nBorderStyle);
    if (sides.right > 0)
        CRenderEngine::DrawLine(hDC,
                                RECT{r.right - (sides.right + 1) / 2, r.top, r.right - (sides.right + 1) / 2, r.bottom},
                                sides.right, c, m_nBorderStyle);
    if (sides.bottom > 0)
        CRenderEngine::DrawLine(
            hDC, RECT{r.left, r.bottom - (sides.bottom + 1) / 2, r.right, r.bottom - (sides.bottom + 1) / 2},
            sides.bottom, c, m_nBorderStyle);
}

void CContainerButton::PaintBorder(HDC hDC) {
    const bool pushed = (m_uButtonState & UISTATE_PUSHED) && m_dwPushedBorderColor != 0;
    const bool hot = (m_uButtonState & UISTATE_HOT) && m_dwHotBorderColor != 0;
    if (pushed || hot) {
        // Hot wins when both apply: a pressed button under the mouse shows the pushed colour only
        // if no hot colour is set.
        DrawBorderIn(hDC, (m_uButtonState & UISTATE_HOT) && m_dwHotBorderColor != 0 ? m_dwHotBorderColor
                                                                                    : m_dwPushedBorderColor);
        return;
    }
    CContainerUI::PaintBorder(hDC);
}
