/*
 * Lets the user move and resize a rectangular frame with the mouse, and reports changes to a
 * window or to the parent view. While no drag is on, DoEvent passes mouse moves to HitTest, whose
 * result stays in m_nHitCode. A button press only records the pointer and the frame, so the part
 * grabbed is the one the last move found. Further moves then go to MoveBy for the inside or to
 * ResizeTo for an edge or corner, both of which change the frame through SetPos, until the button
 * is released.
 */
#include "canvas/RubberBandControl.h"

#include "canvas/ImageControlEx.h"

#include <cstdlib>
#include <cstring>

namespace {

bool Near(int a, int b) { return std::abs(a - b) <= RubberBandControl::kGrabDistance; }

// A frame may have left > right or top > bottom, and PtInRect finds no point in such a rectangle.
RECT Normalized(const RECT& rc) {
    CDuiRect r(rc);
    r.Normalize();
    return r;
}

LPCTSTR CursorOf(int code) {
    switch (code) {
        case RubberBandControl::kHitTop:
        case RubberBandControl::kHitBottom:
            return IDC_SIZENS;
        case RubberBandControl::kHitLeft:
        case RubberBandControl::kHitRight:
            return IDC_SIZEWE;
        case RubberBandControl::kHitTopLeft:
        case RubberBandControl::kHitBottomRight:
            return IDC_SIZENWSE;
        case RubberBandControl::kHitBottomLeft:
        case RubberBandControl::kHitTopRight:
            return IDC_SIZENESW;
        case RubberBandControl::kHitInside:
            return IDC_SIZEALL;
        default:
            return IDC_CROSS;
    }
}

bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

}  // namespace

RubberBandControl::RubberBandControl() = default;

RubberBandControl::~RubberBandControl() { ReleaseImage(); }

LPCTSTR RubberBandControl::GetClass() const { return "RubberBandControlUI"; }

// The void pointer is made from a RubberBandControl*, so callers must cast it back to exactly that
// type.
LPVOID RubberBandControl::GetInterface(LPCTSTR pstrName) {
    if (std::strcmp(pstrName, "RubberBandControl") == 0) return this;
    return CControlUI::GetInterface(pstrName);
}

// PostMessage only queues the message, so this returns before the receiver reacts. The message
// carries the control's address, so the control has to outlive it.
void RubberBandControl::Post(LPARAM what) {
    if (m_hNotifyWnd) ::PostMessage(m_hNotifyWnd, m_nNotifyMsg, reinterpret_cast<WPARAM>(this), what);
}

// An explicit limit wins over the parent's area. With neither, the empty rectangle contains no
// point, so ResizeTo changes nothing.
RECT RubberBandControl::Limit() const {
    if (m_bHasLimit) return m_rcLimit;
    return m_pParent ? m_pParent->GetPos() : RECT{};
}

void RubberBandControl::SetPos(RECT rc, bool bNeedInvalidate) {
    // Compared before the base class stores rc, since afterwards the two would be equal. Setting
    // the same position again posts nothing.
    if (!(rc == m_rcItem)) Post(kChangedPos);
    CControlUI::SetPos(rc, bNeedInvalidate);
}

void RubberBandControl::SetFrameRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Posts kChangedPos first if the rectangle differs; kChangedDone follows in either case.
    SetPos(RECT{left, top, right, bottom});
    Post(kChangedDone);
}

void RubberBandControl::SetNotifyWindow(HWND hwnd, uint32_t msg) {
    m_hNotifyWnd = hwnd;
    m_nNotifyMsg = msg;
}

void RubberBandControl::SetLimitRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    m_rcLimit = RECT{left, top, right, bottom};
    m_bHasLimit = 1;
}

// Writes the rectangle directly instead of through SetPos, so nothing is posted. Top and bottom
// keep their values.
void RubberBandControl::CollapseFrame() {
    m_rcItem.left = 0;
    m_rcItem.right = 0;
}

// Besides finding the part under the point, this sets the cursor. Corners are tried before edges,
// because a point near a corner is near two edges as well. In a frame so narrow that both sides
// are near, left wins over right.
int32_t RubberBandControl::HitTest(int32_t x, int32_t y) {
    const RECT& rc = m_rcItem;
    int code = kHitNone;
    if (!m_bEdgeOnly) {
        if (Near(x, rc.left) && Near(y, rc.top))
            code = kHitTopLeft;
        else if (Near(x, rc.right) && Near(y, rc.top))
            code = kHitTopRight;
        else if (Near(x, rc.right) && Near(y, rc.bottom))
            code = kHitBottomRight;
        else if (Near(x, rc.left) && Near(y, rc.bottom))
            code = kHitBottomLeft;
    }
    if (code == kHitNone) {
        // The mask counts in edge-only mode alone: 1 top, 2 bottom, 4 left, 8 right. A mask of 12,
        // for example, leaves just the left and right edges usable.
        auto allowed = [this](uint16_t bit) { return !m_bEdgeOnly || (m_wEdgeMask & bit); };
        if (Near(x, rc.left) && allowed(4))
            code = kHitLeft;
        else if (Near(x, rc.right) && allowed(8))
            code = kHitRight;
        else if (Near(y, rc.top) && allowed(1))
            code = kHitTop;
        else if (Near(y, rc.bottom) && allowed(2))
            code = kHitBottom;
        else if (!m_bEdgeOnly && PtInRect(&rc, POINT{x, y}))
            code = kHitInside;
    }
    // In edge-only mode the cursor stays as it is away from a usable edge.
    if (code != kHitNone || !m_bEdgeOnly) {
        LPCTSTR cursor = CursorOf(code);
        SetCursor(cursor);  // kept for the manager's next set-cursor pass
        ::SetCursor(LoadCursor(nullptr, cursor));
    }
    return code;
}

void RubberBandControl::DoEvent(TEventUI& event) {
    if (!IsMouseEvent(event.Type) || !m_bDragEnabled) {
        CControlUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN: {
            CControlUI::DoEvent(event);
            // Widened by the grab distance, so that a press slightly outside an edge, which
            // HitTest accepts, also starts a drag.
            RECT grab = Normalized(m_rcItem);
            InflateRect(&grab, kGrabDistance, kGrabDistance);
            if (PtInRect(&grab, event.ptMouse) && !m_bDragging) {
                m_bDragging = 1;
                m_ptLast = event.ptMouse;
                m_rcDrag = m_rcItem;
            }
            return;
        }
        case UIEVENT_BUTTONUP:
            m_bDragging = 0;
            m_ptLast = event.ptMouse;
            m_rcDrag = m_rcItem;
            // The window, if one is set, takes the place of the parent view; the two are not both
            // told.
            if (m_hNotifyWnd) {
                Post(kChangedDone);
            } else if (m_pParent && std::strcmp(m_pParent->GetClass(), "ImageControlExUI") == 0) {
                // The class name is checked before the cast, and the pointer comes from
                // GetInterface under the name that belongs to ImageControlEx.
                if (auto* view = static_cast<ImageControlEx*>(m_pParent->GetInterface("ImageControlEx")))
                    view->NotifyFrameMoved();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            OnMouseMove(event);
            return;
        default:
            CControlUI::DoEvent(event);
    }
}

void RubberBandControl::OnMouseMove(TEventUI& event) {
    if (!m_bDragging) {
        m_nHitCode = HitTest(event.ptMouse.x, event.ptMouse.y);
        return;
    }
    if (m_nHitCode == kHitInside)
        MoveBy(event.ptMouse);
    else
        ResizeTo(event.ptMouse, event);
}

void RubberBandControl::MoveBy(POINT pt) {
    const RECT limit = Limit();
    const int dx = pt.x - m_ptLast.x, dy = pt.y - m_ptLast.y;
    // Moves on even if the step is refused below, so dx and dy are the distance since the previous
    // mouse message.
    m_ptLast = pt;
    RECT n = m_rcDrag;
    OffsetRect(&n, dx, dy);
    // With a margin the frame is pushed back instead of refused: at limit.left 0 and margin 5, a
    // left of -3 is shifted by 5 + 0 + 3 = 8 to 5. If the frame does not fit between the margins,
    // the right and bottom corrections come last and win.
    if (m_nMargin > 0) {
        if (n.left < limit.left + m_nMargin) OffsetRect(&n, limit.left + m_nMargin - n.left, 0);
        if (n.right > limit.right - m_nMargin) OffsetRect(&n, limit.right - m_nMargin - n.right, 0);
        if (n.top < limit.top + m_nMargin) OffsetRect(&n, 0, limit.top + m_nMargin - n.top);
        if (n.bottom > limit.bottom - m_nMargin) OffsetRect(&n, 0, limit.bottom - m_nMargin - n.bottom);
    }
    // The comparison is strict, so a frame that touches the limit is refused. Without a margin
    // this is the only bound.
    const bool inside = n.left > limit.left && n.top > limit.top && n.right < limit.right && n.bottom < limit.bottom;
    if (!inside) return;
    SetPos(n);
    m_rcDrag = n;
    Post(kChangedDragStep);
    NeedParentUpdate();
}

void RubberBandControl::ResizeTo(POINT pt, TEventUI& event) {
    const RECT limit = Limit();
    // Outside the limit the frame stays as it is and the base class gets the event.
    if (!PtInRect(&limit, pt)) {
        CControlUI::DoEvent(event);
        return;
    }
    // Starts from the frame as it stands, since the dragged side takes the pointer's position
    // itself and needs no offset from m_ptLast.
    RECT r = m_rcItem;
    int code = m_nHitCode;
    switch (code) {
        case kHitLeft:
            r.left = pt.x;
            // The dragged side has crossed the opposite one: with left 10, right 50 and the
            // pointer at 60, Normalized makes the frame 50 to 60, and the pointer now holds its
            // right edge.
            if (r.left > r.right) code = kHitRight;
            break;
        case kHitRight:
            r.right = pt.x;
            if (r.right < r.left) code = kHitLeft;
            break;
        case kHitTop:
            r.top = pt.y;
            if (r.top > r.bottom) code = kHitBottom;
            break;
        case kHitBottom:
            r.bottom = pt.y;
            if (r.bottom < r.top) code = kHitTop;
            break;
        case kHitTopLeft:
            r.left = pt.x;
            r.top = pt.y;
            if (r.left > r.right || r.top > r.bottom) code = kHitBottomRight;
            break;
        case kHitTopRight:
            r.right = pt.x;
            r.top = pt.y;
            if (r.right < r.left || r.top > r.bottom) code = kHitBottomLeft;
            break;
        case kHitBottomLeft:
            r.left = pt.x;
            r.bottom = pt.y;
            if (r.left > r.right || r.bottom < r.top) code = kHitTopRight;
            break;
        case kHitBottomRight:
            r.right = pt.x;
            r.bottom = pt.y;
            if (r.right < r.left || r.bottom < r.top) code = kHitTopLeft;
            break;
        default:
            return;
    }
    r = Normalized(r);
    // A refused step keeps the part being dragged, so a later step that
    // crosses over again continues from the frame as it stands.
    if (r.right - r.left <= kMinRefusedSide || r.bottom - r.top <= kMinRefusedSide) return;
    m_nHitCode = code;
    SetPos(r);
    Post(kChangedDragStep);
    NeedParentUpdate();
}

void RubberBandControl::ReleaseImage() {
    if (m_image) CRenderEngine::FreeImage(m_image);
    m_image = nullptr;
}

void RubberBandControl::SetImageFile(const std::string& path) {
    m_strImagePath = path;
    // Frees the old picture before the new one loads, so after an empty path or a failed load no
    // earlier picture is left to draw.
    ReleaseImage();
    m_rcImage = RECT{};
    if (path.empty()) return;
    m_image = CRenderEngine::LoadImage(path.c_str());
    m_rcImage = RECT{m_rcItem.left, m_rcItem.top, m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top};
}

void RubberBandControl::PaintBkImage(HDC hDC) {
    CControlUI::PaintBkImage(hDC);
    if (m_strImagePath.empty() || m_rcImage.right == 0 || m_rcImage.bottom == 0) return;
    m_rcImage = m_rcItem;
    if (!m_image || !m_image->hBitmap) return;
    // The whole picture is the source part, so it is stretched to the frame whatever its
    // proportions.
    const RECT part{0, 0, m_image->nX, m_image->nY};
    CRenderEngine::DrawImage(hDC, m_image->hBitmap, m_rcItem, m_rcPaint, part, RECT{}, m_image->bAlpha);
}
