/*
 * Draws a scroll bar and turns mouse input on it into a position between 0 and the range. DoEvent
 * works out which part was hit and passes a wanted position to ScrollByUser; SetScrollPos clamps
 * it, stores it and moves the owner container if there is one, while a bar without an owner sends
 * a notification instead. Only the button rectangles are stored, by SetPos; track and thumb are
 * computed from them, the range and the position whenever they are needed, so hit tests and
 * painting agree. DoEvent keeps state bits per part, and painting picks images and colours by
 * them.
 */
#include "platform/dui/UIScrollBar.h"

#include "platform/dui/UIContainer.h"
#include "platform/dui/UIManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
bool Is(LPCTSTR a, LPCTSTR b) { return std::strcmp(a, b) == 0; }
// Both bounds are markers, not events, so the comparison leaves them out.
bool IsMouse(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }
long Length(const RECT& rc, bool horizontal) { return horizontal ? rc.right - rc.left : rc.bottom - rc.top; }
}  // namespace

// A new bar is vertical, so its fixed thickness of 8 is a width. The rectangles and the point have
// no initialisers in the class and must be zeroed here, since hit tests and painting read them
// even before the first SetPos.
CScrollBarUI::CScrollBarUI() {
    m_cxyFixed.cx = 8;
    m_rcButton1 = RECT{};
    m_rcButton2 = RECT{};
    m_ptLastMouse = POINT{};
}

LPCTSTR CScrollBarUI::GetClass() const { return "ScrollBarUI"; }

LPVOID CScrollBarUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && Is(pstrName, "ScrollBar")) return this;
    return CControlUI::GetInterface(pstrName);
}

void CScrollBarUI::SetHorizontal(bool bHorizontal) {
    if (m_bHorizontal == bHorizontal) return;
    m_bHorizontal = bHorizontal;
    // Thickness moves to the other axis: a default bar goes from 8 wide to 8 high. Swapping
    // instead of assigning keeps a thickness that was set earlier.
    std::swap(m_cxyFixed.cx, m_cxyFixed.cy);
    NeedParentUpdate();
}

void CScrollBarUI::SetScrollRange(int nRange) {
    nRange = std::max(0, nRange);
    if (m_nRange == nRange) return;
    m_nRange = nRange;
    // A smaller range pulls the position in with it: position 80 becomes 50 when the range drops
    // to 50. The owner is not called and no notification goes out from here.
    m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nRange);
    Invalidate();
}

void CScrollBarUI::SetScrollPos(int nPos) {
    nPos = std::clamp(nPos, 0, m_nRange);
    if (nPos != m_nScrollPos) {
        m_nScrollPos = nPos;
        Invalidate();
    }
    if (!m_pOwner) return;
    // The owner's position is compared even if the bar's own did not change, so a call can bring
    // an owner that differs back in line. Only this bar's axis is replaced; the other keeps the
    // owner's value. When both already agree the call ends here, which also stops the two from
    // calling each other endlessly.
    SIZE pos = m_pOwner->GetScrollPos();
    LONG& axis = m_bHorizontal ? pos.cx : pos.cy;
    if (axis == m_nScrollPos) return;
    axis = m_nScrollPos;
    m_pOwner->SetScrollPos(pos);
}

// At least 1, so that an arrow button or the wheel still moves the position when 0 or a negative
// size is given.
void CScrollBarUI::SetLineSize(int nSize) { m_nLineSize = std::max(1, nSize); }

void CScrollBarUI::SetShowButton1(bool bShow) {
    if (m_bShowButton1 == bShow) return;
    m_bShowButton1 = bShow;
    Relayout();
}

void CScrollBarUI::SetShowButton2(bool bShow) {
    if (m_bShowButton2 == bShow) return;
    m_bShowButton2 = bShow;
    Relayout();
}

void CScrollBarUI::SetThumbColor(DWORD dwColor) {
    m_dwThumbColor = dwColor;
    Invalidate();
}

void CScrollBarUI::SetThumbHotColor(DWORD dwColor) {
    m_dwThumbHotColor = dwColor;
    Invalidate();
}

// The indices go straight into the array, so callers must pass values below kParts and kStates.
// Null clears the image. Setting an image again also gives a descriptor that PaintPart had dropped
// another try.
void CScrollBarUI::SetImage(int part, int state, LPCTSTR pStrImage) {
    m_sImages[part][state] = pStrImage ? pStrImage : "";
    Invalidate();
}

// Runs SetPos with the unchanged rectangle just to rebuild the button rectangles after one was
// shown or hidden.
void CScrollBarUI::Relayout() {
    SetPos(m_rcItem, false);
    Invalidate();
}

void CScrollBarUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    // The bar's thickness, used as the button length too, which makes the buttons square. A
    // vertical bar 8 wide and 100 high gets two 8 by 8 buttons and a track of 84. It is read after
    // the base call because that call sets m_rcItem.
    const int side = m_bHorizontal ? m_rcItem.bottom - m_rcItem.top : m_rcItem.right - m_rcItem.left;
    // A hidden button keeps an empty rectangle, which PtInRect never hits and drawButton skips.
    m_rcButton1 = m_rcButton2 = RECT{};
    if (m_bHorizontal) {
        if (m_bShowButton1) m_rcButton1 = RECT{m_rcItem.left, m_rcItem.top, m_rcItem.left + side, m_rcItem.bottom};
        if (m_bShowButton2) m_rcButton2 = RECT{m_rcItem.right - side, m_rcItem.top, m_rcItem.right, m_rcItem.bottom};
    } else {
        if (m_bShowButton1) m_rcButton1 = RECT{m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.top + side};
        if (m_bShowButton2) m_rcButton2 = RECT{m_rcItem.left, m_rcItem.bottom - side, m_rcItem.right, m_rcItem.bottom};
    }
}

void CScrollBarUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    // Drops a running drag and any pressed look. DoEvent ignores the button release while the bar
    // is disabled, so these bits would otherwise stay set.
    if (!bEnable) m_uButton1State = m_uButton2State = m_uThumbState = m_uBarState = 0;
}

RECT CScrollBarUI::GetTrackRect() const {
    RECT rc = m_rcItem;
    if (m_bHorizontal) {
        if (m_bShowButton1) rc.left = m_rcButton1.right;
        if (m_bShowButton2) rc.right = m_rcButton2.left;
    } else {
        if (m_bShowButton1) rc.top = m_rcButton1.bottom;
        if (m_bShowButton2) rc.bottom = m_rcButton2.top;
    }
    // On a bar shorter than its two buttons the edges cross: 8 wide and 10 high gives a top of 8
    // and a bottom of 2. The track then becomes empty rather than negative, and GetThumbRect
    // returns an empty rectangle.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

RECT CScrollBarUI::GetThumbRect() const {
    RECT track = GetTrackRect();
    const long length = Length(track, m_bHorizontal);
    if (length <= 0) return RECT{};
    // The thumb stands for one page (the track length) of range + page.
    const long thumb = std::max<long>(length * length / (length + m_nRange), std::min<long>(length, 20));
    const long travel = length - thumb;
    // Maps the position onto the pixels the thumb can move. With track 100, range 100 and thumb
    // 50, travel is 50, so position 20 puts the thumb 10 pixels in. DoEvent uses the inverse of
    // this while dragging.
    const long offset = m_nRange > 0 ? travel * m_nScrollPos / m_nRange : 0;
    if (m_bHorizontal) {
        track.left += static_cast<LONG>(offset);
        track.right = track.left + static_cast<LONG>(thumb);
    } else {
        track.top += static_cast<LONG>(offset);
        track.bottom = track.top + static_cast<LONG>(thumb);
    }
    return track;
}

void CScrollBarUI::ScrollByUser(int nPos) {
    const int old = m_nScrollPos;
    SetScrollPos(nPos);
    // Compared after clamping, so pushing against either end sends nothing. With an owner,
    // SetScrollPos has already moved it and no notification is needed.
    if (m_nScrollPos == old || m_pOwner) return;
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SCROLL, static_cast<WPARAM>(m_nScrollPos));
}

void CScrollBarUI::DoEvent(TEventUI& event) {
    // A bar that takes no mouse input hands the event to its parent, whereas a disabled one
    // swallows it below, except for the wheel, which still scrolls.
    if (!IsMouseEnabled() && IsMouse(event.Type)) {
        if (m_pParent) m_pParent->DoEvent(event);
        return;
    }
    if (!IsEnabled() && IsMouse(event.Type) && event.Type != UIEVENT_SCROLLWHEEL) return;
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        // The second press of a quick pair arrives as a double click; handling it as a press makes
        // fast clicking on an arrow or the track count every time.
        case UIEVENT_DBLCLICK: {
            const RECT thumb = GetThumbRect();
            m_uBarState |= UISTATE_PUSHED;
            if (PtInRect(&m_rcButton1, event.ptMouse)) {
                m_uButton1State |= UISTATE_PUSHED;
                ScrollByUser(m_nScrollPos - m_nLineSize);
            } else if (PtInRect(&m_rcButton2, event.ptMouse)) {
                m_uButton2State |= UISTATE_PUSHED;
                ScrollByUser(m_nScrollPos + m_nLineSize);
            } else if (PtInRect(&thumb, event.ptMouse)) {
                // The captured bit is what turns later mouse moves into a drag. The press point
                // and the position at that moment stay fixed until the next press on the thumb.
                m_uThumbState |= UISTATE_CAPTURED | UISTATE_PUSHED;
                m_ptLastMouse = event.ptMouse;
                m_nDragStartPos = m_nScrollPos;
            } else {
                // A press on the track pages towards the pointer.
                const int page = static_cast<int>(Length(GetTrackRect(), m_bHorizontal));
                const bool before = m_bHorizontal ? event.ptMouse.x < thumb.left : event.ptMouse.y < thumb.top;
                ScrollByUser(m_nScrollPos + (before ? -page : page));
            }
            Invalidate();
            return;
        }
        case UIEVENT_MOUSEMOVE:
            if (m_uThumbState & UISTATE_CAPTURED) {
                const RECT thumb = GetThumbRect();
                const long travel = Length(GetTrackRect(), m_bHorizontal) - Length(thumb, m_bHorizontal);
                const long moved =
                    m_bHorizontal ? event.ptMouse.x - m_ptLastMouse.x : event.ptMouse.y - m_ptLastMouse.y;
                // Computed from the start of the drag, not from the previous move, so rounding
                // does not add up and returning the pointer restores the position. With travel 50
                // and range 100, moving 10 pixels adds 20. Travel is 0 when the thumb fills the
                // track, and the check avoids dividing by it.
                if (travel > 0) ScrollByUser(m_nDragStartPos + static_cast<int>(moved * m_nRange / travel));
            } else {
                const RECT thumb = GetThumbRect();
                // Changes only the hot bit and repaints only when it flips, so moving within one
                // part costs no redraw.
                auto hot = [&](UINT& state, const RECT& rc) {
                    const UINT h = PtInRect(&rc, event.ptMouse) ? UISTATE_HOT : 0;
                    if ((state & UISTATE_HOT) == h) return;
                    state = (state & ~UISTATE_HOT) | h;
                    Invalidate();
                };
                hot(m_uThumbState, thumb);
                hot(m_uButton1State, m_rcButton1);
                hot(m_uButton2State, m_rcButton2);
            }
            return;
        case UIEVENT_BUTTONUP:
            // Ends every press and drag wherever the pointer is; the hot bits are left to the move
            // and leave events.
            m_uThumbState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
            m_uButton1State &= ~UISTATE_PUSHED;
            m_uButton2State &= ~UISTATE_PUSHED;
            m_uBarState &= ~UISTATE_PUSHED;
            Invalidate();
            return;
        case UIEVENT_MOUSEENTER:
            m_uBarState |= UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            // Only the hot bits go. The captured bit stays, so a drag goes on when the pointer
            // slips off the narrow bar.
            m_uThumbState &= ~UISTATE_HOT;
            m_uButton1State &= ~UISTATE_HOT;
            m_uButton2State &= ~UISTATE_HOT;
            m_uBarState &= ~UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_SCROLLWHEEL:
            // An owned bar scrolls its owner as the owner's wheel does.
            if (m_pOwner) {
                m_pOwner->DoEvent(event);
                return;
            }
            // One wheel step is three lines, 24 with the default line size of 8. Anything other
            // than SB_LINEUP counts as down.
            ScrollByUser(m_nScrollPos + (LOWORD(event.wParam) == SB_LINEUP ? -m_nLineSize * 3 : m_nLineSize * 3));
            return;
        default:
            break;
    }
    CControlUI::DoEvent(event);
}

void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (!pstrName) return;
    if (!pstrValue) pstrValue = "";
    static const char* const parts[kParts] = {"bk", "button1", "button2", "thumb", "rail"};
    static const char* const states[kStates] = {"normal", "hot", "pushed", "disabled"};
    // Image attributes are named part + state + "image", for example "button1hotimage"; the name
    // is built from the tables, whose order must match the Part and State enums.
    for (int p = 0; p < kParts; ++p)
        for (int s = 0; s < kStates; ++s) {
            std::string name = std::string(parts[p]) + states[s] + "image";
            if (name == pstrName) {
                SetImage(p, s, pstrValue);
                return;
            }
        }
    // A short form of "thumbnormalimage". Among the names below order matters: "value" is clamped
    // to the range in force at that moment, so with the default range of 100 a value of 300 is
    // stored as 100 unless a larger "range" was applied first.
    if (Is(pstrName, "thumbimage"))
        SetImage(kThumb, kNormal, pstrValue);
    else if (Is(pstrName, "hor"))
        SetHorizontal(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "range"))
        SetScrollRange(std::atoi(pstrValue));
    else if (Is(pstrName, "value"))
        SetScrollPos(std::atoi(pstrValue));
    else if (Is(pstrName, "linesize"))
        SetLineSize(std::atoi(pstrValue));
    else if (Is(pstrName, "showbutton1"))
        SetShowButton1(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "showbutton2"))
        SetShowButton2(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "thumbcolor"))
        SetThumbColor(ParseColorValue(pstrValue));
    else if (Is(pstrName, "thumbhotcolor"))
        SetThumbHotColor(ParseColorValue(pstrValue));
    else
        CControlUI::SetAttribute(pstrName, pstrValue);
}

bool CScrollBarUI::PaintPart(HDC hDC, int part, UINT state, const RECT& rc) {
    if (IsRectEmpty(&rc)) return false;
    int s = kNormal;
    // Disabled wins over pushed, and pushed over hot; a thumb being dragged counts as pushed.
    if (!IsEnabled())
        s = kDisabled;
    else if (state & (UISTATE_PUSHED | UISTATE_CAPTURED))
        s = kPushed;
    else if (state & UISTATE_HOT)
        s = kHot;
    // A reference to the stored string, so that clearing it below lasts. If a hot image fails to
    // load, the next paint falls back to the normal one; if that fails too, the caller's flat look
    // takes over.
    CDuiString& image = m_sImages[part][s].empty() ? m_sImages[part][kNormal] : m_sImages[part][s];
    if (image.empty()) return false;
    if (DrawImage(hDC, image.c_str(), DestModifier(m_rcItem, rc).c_str())) return true;
    image.clear();  // cannot be loaded: not tried again
    return false;
}

void CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT clip;
    if (!IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    m_rcPaint = clip;
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintPart(hDC, kBk, m_uBarState, m_rcItem);
    auto drawButton = [&](const RECT& rc, int part, UINT state, bool first) {
        if (IsRectEmpty(&rc) || PaintPart(hDC, part, state, rc)) return;
        // A flat chevron pointing away from the track.
        const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2, s = 3;
        // Puts the tip on the outer side. For the first button d * s / 2 is -1, so on a vertical
        // bar the ends lie at cy + 1 and the tip at cy - 1, pointing up; the second button mirrors
        // this.
        const int d = first ? -1 : 1;
        if (m_bHorizontal) {
            CRenderEngine::DrawLine(hDC, RECT{cx - d * s / 2, cy - s, cx + d * s / 2, cy}, 1, m_dwButtonColor);
            CRenderEngine::DrawLine(hDC, RECT{cx + d * s / 2, cy, cx - d * s / 2, cy + s}, 1, m_dwButtonColor);
        } else {
            CRenderEngine::DrawLine(hDC, RECT{cx - s, cy - d * s / 2, cx, cy + d * s / 2}, 1, m_dwButtonColor);
            CRenderEngine::DrawLine(hDC, RECT{cx, cy + d * s / 2, cx + s, cy - d * s / 2}, 1, m_dwButtonColor);
        }
    };
    drawButton(m_rcButton1, kButton1, m_uButton1State, true);
    drawButton(m_rcButton2, kButton2, m_uButton2State, false);
    RECT thumb = GetThumbRect();
    if (IsRectEmpty(&thumb)) return;
    if (!PaintPart(hDC, kThumb, m_uThumbState, thumb)) {
        // The flat look: a rounded thumb a pixel inside the bar.
        InflateRect(&thumb, m_bHorizontal ? 0 : -1, m_bHorizontal ? -1 : 0);
        // Measured across the bar, hence the negated orientation. A bar 8 wide leaves a thumb 6
        // wide, and passing 6 for both corner sizes rounds its ends.
        const int side = static_cast<int>(Length(thumb, !m_bHorizontal));
        const bool hot = (m_uThumbState & (UISTATE_HOT | UISTATE_CAPTURED)) != 0;
        CRenderEngine::FillRoundRect(hDC, thumb, side, side, hot ? m_dwThumbHotColor : m_dwThumbColor);
    }
    // The rectangle is fetched again because the flat look may have shrunk the local one. The rail
    // follows the thumb's state and comes last so that it lies on top.
    PaintPart(hDC, kRail, m_uThumbState, GetThumbRect());
}
