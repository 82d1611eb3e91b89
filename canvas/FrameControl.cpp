/*
 * Draws selection frames, finds which part of one lies under the pointer and turns mouse events
 * into moves and resizes. OnMouseMove stores the part under the pointer in m_hit, OnButtonDown
 * picks the drag state from that stored part, DragTo changes the rectangle, and OnButtonUp puts it
 * in order and returns to kIdle. Drawing and hit testing share the same handle lines, so handles
 * answer where they appear. The free functions at the end work on a list of frames or on a single
 * one.
 */
#include "canvas/FrameControl.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kLabelSide = 20;
constexpr int kLabelFont = 15;
constexpr int kLineGrab = 2;  // a handle line answers this far on every side

// While a new frame is being drawn up or to the left, m_rc has its sides swapped, so code that
// measures or draws the frame goes through this first.
RECT Normalized(RECT rc) {
    if (rc.left > rc.right) std::swap(rc.left, rc.right);
    if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
    return rc;
}

bool IsTurnedOver(const RECT& rc) { return rc.right < rc.left || rc.bottom < rc.top; }

// A handle line has no thickness, and PtInRect finds nothing in an empty rectangle, so the line
// must grow first. PtInRect leaves out the right and bottom sides: a horizontal line at y 50
// answers from 48 to 51.
bool NearLine(RECT line, POINT pt) {
    line = Normalized(line);
    InflateRect(&line, kLineGrab, kLineGrab);
    return PtInRect(&line, pt);
}

// The rectangle clipped to the bounds; unclipped when they do not meet.
RECT ClippedTo(const RECT& rc, const RECT& bounds) {
    RECT out{};
    // IntersectRect also fails when either rectangle is empty, so a frame dragged to zero width,
    // or one whose bounds are empty, is returned as it is.
    return IntersectRect(&out, &rc, &bounds) ? out : rc;
}

bool Inside(const RECT& rc, const RECT& bounds) {
    return rc.left >= bounds.left && rc.top >= bounds.top && rc.right <= bounds.right && rc.bottom <= bounds.bottom;
}

void SetCursorShape(LPCTSTR shape) { ::SetCursor(LoadCursor(nullptr, shape)); }

LPCTSTR CursorOfHit(FrameHit hit) {
    switch (hit.part) {
        case CFrameControl::kPartBorder:
            return IDC_SIZEALL;
        case CFrameControl::kPartCorner:
            // Corners 1 and 4 lie on the diagonal from top left to bottom right, 2 and 3 on the
            // other.
            return hit.index == 1 || hit.index == 4 ? IDC_SIZENWSE : IDC_SIZENESW;
        case CFrameControl::kPartEdge:
            return hit.index == 1 || hit.index == 3 ? IDC_SIZENS : IDC_SIZEWE;
        default:
            return IDC_ARROW;
    }
}

}  // namespace

CFrameControl::CFrameControl() = default;

// A rectangle without area, or with its sides swapped, counts as empty and leaves the frame in
// kNone, where mouse moves are ignored.
CFrameControl::CFrameControl(const RECT& rc) : m_rc(rc), m_nState(IsRectEmpty(&rc) ? kNone : kIdle) {}

// The default constructor runs first and the assignment then copies every field, the drag flag and
// state included; only the hit part is reset afterwards.
CFrameControl::CFrameControl(const CFrameControl& other) : CFrameControl() {
    *this = other;
    m_hit = FrameHit{};
}

int CFrameControl::CornerLength() const {
    const RECT rc = Normalized(m_rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    int len = m_nCornerLen;
    // Small frames get shorter handles: 60 by 200 gives 60 / 5 = 12, and 15 by 200 gives 3, which
    // the minimum raises to 4. EdgeLength uses the same rule without a minimum.
    if (w < 100 || h < 100) len = std::min(w, h) / 5;
    return std::max(len, m_nMinCornerLen);
}

int CFrameControl::EdgeLength() const {
    const RECT rc = Normalized(m_rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    return w < 100 || h < 100 ? std::min(w, h) / 5 : m_nEdgeLen;
}

// The array order is part of the contract: entry i is the corner that HitTest reports as index i +
// 1 and DragTo resizes by that number. EdgeHandleLines follows the same rule for the edges.
std::array<CFrameControl::CornerLines, 4> CFrameControl::CornerHandleLines() const {
    const RECT r = Normalized(m_rc);
    const int n = CornerLength();
    return {{
        {{r.left, r.top, r.left + n, r.top}, {r.left, r.top, r.left, r.top + n}},
        {{r.right - n, r.top, r.right, r.top}, {r.right, r.top, r.right, r.top + n}},
        {{r.left, r.bottom, r.left + n, r.bottom}, {r.left, r.bottom - n, r.left, r.bottom}},
        {{r.right - n, r.bottom, r.right, r.bottom}, {r.right, r.bottom - n, r.right, r.bottom}},
    }};
}

std::array<RECT, 4> CFrameControl::EdgeHandleLines() const {
    const RECT r = Normalized(m_rc);
    const int half = EdgeLength() / 2;
    const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    return {{
        {mx - half, r.top, mx + half, r.top},
        {r.right, my - half, r.right, my + half},
        {mx - half, r.bottom, mx + half, r.bottom},
        {r.left, my - half, r.left, my + half},
    }};
}

void CFrameControl::Draw() {
    if (!m_hDC) return;
    const RECT r = Normalized(m_rc);
    CRenderEngine::DrawRect(m_hDC, r, m_nBorderWidth, m_clrBorder, PS_DOT);
    // A frame still being drawn (kNew) shows its border only; handles and label wait for kIdle.
    if (m_nState < kIdle) return;
    if (m_nShownParts & kShowCorners) {
        for (const CornerLines& c : CornerHandleLines()) {
            CRenderEngine::DrawLine(m_hDC, c.horizontal, m_nCornerWidth, m_clrCorner);
            CRenderEngine::DrawLine(m_hDC, c.vertical, m_nCornerWidth, m_clrCorner);
        }
    }
    if (m_nShownParts & kShowEdges) {
        for (const RECT& line : EdgeHandleLines()) CRenderEngine::DrawLine(m_hDC, line, m_nEdgeWidth, m_clrEdge);
    }
    if (m_nShownParts & kShowLabel) {
        // Bottom left is the fallback, used for corner 3 and for any value other than 1, 2 and 4.
        RECT box{r.left, r.bottom - kLabelSide, r.left + kLabelSide, r.bottom};
        if (m_nLabelCorner == 1) box = RECT{r.left, r.top, r.left + kLabelSide, r.top + kLabelSide};
        if (m_nLabelCorner == 2) box = RECT{r.right - kLabelSide, r.top, r.right, r.top + kLabelSide};
        if (m_nLabelCorner == 4) box = RECT{r.right - kLabelSide, r.bottom - kLabelSide, r.right, r.bottom};
        CRenderEngine::DrawColor(m_hDC, box, m_clrLabelBk);
        if (!m_strLabel.empty())
            CRenderEngine::DrawText(m_hDC, m_pManager, box, m_strLabel.c_str(), m_clrLabelText, kLabelFont,
                                    DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
}

FrameHit CFrameControl::HitTest(POINT pt) const {
    FrameHit hit;
    const RECT r = Normalized(m_rc);
    // The tests run from weak to strong. The body is only a first guess, a corner replaces it, and
    // an edge handle replaces a corner where both answer.
    if (m_nGrabParts & kGrabBody) {
        int grow = 0;
        // With the default widths of 4 the body grows by 5 on each side if corners are shown, and
        // by 4 if only edges are.
        if (m_nShownParts & kShowCorners) grow = std::max(m_nCornerWidth, 5);
        if ((m_nShownParts & kShowEdges) && m_nEdgeWidth > grow) grow = m_nEdgeWidth;
        RECT body = r;
        InflateRect(&body, grow, grow);
        if (PtInRect(&body, pt)) hit = FrameHit{kPartBody, 0};
    }
    // Handles answer where they are drawn.
    const bool drawn = m_nState >= kIdle;
    if (drawn && (m_nGrabParts & kGrabCorners) && (m_nShownParts & kShowCorners)) {
        const auto corners = CornerHandleLines();
        for (uint8_t i = 0; i < 4; ++i) {
            if (NearLine(corners[i].horizontal, pt) || NearLine(corners[i].vertical, pt)) {
                hit = FrameHit{kPartCorner, static_cast<uint8_t>(i + 1)};
                break;
            }
        }
    }
    if (drawn && (m_nGrabParts & kGrabEdges) && (m_nShownParts & kShowEdges)) {
        const auto edges = EdgeHandleLines();
        for (uint8_t i = 0; i < 4; ++i) {
            if (NearLine(edges[i], pt)) {
                hit = FrameHit{kPartEdge, static_cast<uint8_t>(i + 1)};
                break;
            }
        }
    }
    // The border counts only when no handle was hit, so handles lying on it can still be grabbed.
    // A top side at y 100 answers from 98 to 101.
    if ((m_nGrabParts & kGrabBody) && hit.part <= kPartBody) {
        const RECT bands[] = {
            {r.left, r.top - kLineGrab, r.right, r.top + kLineGrab},
            {r.left - kLineGrab, r.top, r.left + kLineGrab, r.bottom},
            {r.right - kLineGrab, r.top, r.right + kLineGrab, r.bottom},
            {r.left, r.bottom - kLineGrab, r.right, r.bottom + kLineGrab},
        };
        for (const RECT& band : bands) {
            if (PtInRect(&band, pt)) {
                hit = FrameHit{kPartBorder, 0};
                break;
            }
        }
    }
    return hit;
}

void CFrameControl::UpdateCursor(POINT pt, FrameHit& hit) {
    if (m_nState != kIdle) {
        // OnMouseMove comes through here in the middle of a drag as well. The index must survive,
        // because DragTo reads it to know which corner or edge is being pulled.
        hit.part = kPartNone;
        return;
    }
    hit = HitTest(pt);
    SetCursorShape(CursorOfHit(hit));
}

void CFrameControl::OnButtonDown(POINT pt) {
    // A new frame can start only inside the bounds. m_ptLast becomes its fixed corner, and the
    // state stays kNew until the button is released.
    if (m_nState == kNew) {
        if (PtInRect(&m_rcBounds, pt)) {
            m_ptLast = pt;
            m_bDragging = 1;
        }
        return;
    }
    if (m_hit.part == kPartNone) {
        m_bDragging = 0;
        return;
    }
    // A press on the body sets the flag too, but the state stays kIdle, so DragTo changes nothing.
    m_bDragging = 1;
    if (m_hit.part == kPartBorder) {
        m_nState = kMoving;
        // Only a move needs the starting point, since it works by differences; corners and edges
        // are set straight to the pointer.
        m_ptLast = pt;
    } else if (m_hit.part == kPartCorner) {
        m_nState = kCornerDrag;
    } else if (m_hit.part == kPartEdge) {
        m_nState = kEdgeDrag;
    }
}

void CFrameControl::OnMouseMove(POINT pt) {
    if (m_nState == kNone) return;
    UpdateCursor(pt, m_hit);
    if (m_bDragging) DragTo(pt);
}

void CFrameControl::OnButtonUp(POINT pt) {
    m_bDragging = 0;
    // Normalised first, so a frame drawn up or to the left has its area too.
    m_rc = Normalized(m_rc);
    // A click without a drag leaves no area, so the frame stays in kNew and the next press can
    // start it again.
    if (m_nState == kNew && !IsRectEmpty(&m_rc)) m_nState = kIdle;
    if (m_nState >= kMoving) m_nState = kIdle;
    // Runs after the state is back to kIdle, so m_hit is fresh for a second press made without
    // moving the mouse.
    UpdateCursor(pt, m_hit);
}

void CFrameControl::DragTo(POINT pt) {
    switch (m_nState) {
        case kNew:
            // Measured from the fixed corner, so the sides may be swapped until OnButtonUp orders
            // them.
            m_rc = RECT{m_ptLast.x, m_ptLast.y, pt.x, pt.y};
            break;
        case kMoving: {
            RECT moved = m_rc;
            OffsetRect(&moved, pt.x - m_ptLast.x, pt.y - m_ptLast.y);
            m_ptLast = pt;
            // A step that would cross the bounds is dropped whole, not shortened. m_ptLast has
            // already moved on, so the next step counts from the current pointer position.
            if (Inside(moved, m_rcBounds)) m_rc = moved;
            break;
        }
        case kCornerDrag: {
            RECT r = m_rc;
            switch (m_hit.index) {
                case 1:
                    r.left = pt.x, r.top = pt.y;
                    break;
                case 2:
                    r.top = pt.y, r.right = pt.x;
                    break;
                case 3:
                    r.bottom = pt.y, r.left = pt.x;
                    break;
                case 4:
                    r.bottom = pt.y, r.right = pt.x;
                    break;
                default:
                    return;
            }
            // Turned over: the opposite corner carries on (1 and 4, 2 and 3).
            if (IsTurnedOver(r)) {
                r = Normalized(r);
                m_hit.index = static_cast<uint8_t>(5 - m_hit.index);
            }
            // A pointer outside the bounds stops the frame at their side, while the part inside
            // keeps following.
            m_rc = ClippedTo(r, m_rcBounds);
            break;
        }
        case kEdgeDrag: {
            RECT r = m_rc;
            switch (m_hit.index) {
                case 1:
                    r.top = pt.y;
                    break;
                case 2:
                    r.right = pt.x;
                    break;
                case 3:
                    r.bottom = pt.y;
                    break;
                case 4:
                    r.left = pt.x;
                    break;
                default:
                    return;
            }
            if (IsTurnedOver(r)) {
                r = Normalized(r);
                // Opposite edges are two apart: top 1 becomes bottom 3, and left 4 becomes right
                // 2, so the pointer keeps hold of the side it is pulling.
                m_hit.index = static_cast<uint8_t>(m_hit.index <= 2 ? m_hit.index + 2 : m_hit.index - 2);
            }
            m_rc = ClippedTo(r, m_rcBounds);
            break;
        }
        default:
            break;
    }
}

// Only prepares the frame; the press that fixes its first corner must follow through OnButtonDown.
// Bounds, colours and label stay.
void CFrameControl::BeginNew() {
    m_nState = kNew;
    m_rc = RECT{};
}

void RelabelFrames(std::vector<CFrameControl>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i].SetLabel(std::to_string(i + 1));
}

int RemoveFrameOrAll(std::vector<CFrameControl>& frames, POINT pt) {
    // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0 and
    // does not wrap, even for an empty list.
    for (std::size_t i = frames.size(); i-- > 0;) {
        // Which parts can be hit depends on the grab parts: a frame with none set is passed over.
        if (frames[i].HitTest(pt).part == CFrameControl::kPartNone) continue;
        frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(i));
        RelabelFrames(frames);
        return static_cast<int>(i);
    }
    frames.clear();
    return -1;
}

void PressOnlyFrame(CFrameControl& frame, POINT pt, const RECT& rc) {
    const RECT bounds = frame.GetBounds();
    // The bounds must be set before the press, because OnButtonDown starts a new frame only inside
    // them. Bounds that already have an area are kept even if rc has changed.
    if (IsRectEmpty(&bounds)) frame.SetBounds(rc.left, rc.top, rc.right, rc.bottom);
    // This hit test only decides whether to start over; for a frame that is kept, OnButtonDown
    // goes by the part stored at the last mouse move or release.
    if (frame.HitTest(pt).part == CFrameControl::kPartNone) frame.BeginNew();
    frame.OnButtonDown(pt);
}
