/*
 * Turns mouse events into edits of m_vecFrames, whose rectangles are in window coordinates like
 * m_rcItem. DoEvent sends a press to OnButtonDown, which picks or appends a frame and stores its
 * index in m_nSelected; moves then go to that frame until OnButtonUp keeps or drops it and sets
 * the index back to -1. Painting draws the frames in vector order, oldest first. A frame's label
 * is its position plus one, so whatever erases a frame must relabel the rest.
 */
#include "canvas/MultipleRectControl.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int kDiscardSide = 10;  // frames no larger than this both ways go on release

// A hit in a frame's body does not count, so with several frames allowed a press there starts a
// new frame instead of grabbing the old one.
bool IsHandleOrBorder(FrameHit hit) {
    return hit.part == CFrameControl::kPartCorner || hit.part == CFrameControl::kPartEdge ||
           hit.part == CFrameControl::kPartBorder;
}

}  // namespace

CMultipleRectControl::CMultipleRectControl() { SetBorderSize(RECT{0, 0, 0, 1}); }

CMultipleRectControl::~CMultipleRectControl() = default;

LPCTSTR CMultipleRectControl::GetClass() const { return "MultipleRectControlUI"; }

LPVOID CMultipleRectControl::GetInterface(LPCTSTR pstrName) {
    if (std::strcmp(pstrName, "MultipleRectControl") == 0) return this;
    return CControlUI::GetInterface(pstrName);
}

UINT CMultipleRectControl::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CMultipleRectControl::DoInit() { CControlUI::DoInit(); }

void CMultipleRectControl::ClearRects() {
    m_vecFrames.clear();
    m_nSelected = -1;
    Refresh();
}

void CMultipleRectControl::Refresh() {
    NeedUpdate();
    Invalidate();
}

std::vector<RECT> CMultipleRectControl::GetRectsInImage(float scale) const {
    std::vector<RECT> out;
    if (std::fabs(static_cast<double>(scale)) < 1e-6) return out;
    for (const CFrameControl& frame : m_vecFrames) {
        RECT rc = frame.GetRect();
        OffsetRect(&rc, -m_rcItem.left, -m_rcItem.top);
        out.push_back(RECT{static_cast<LONG>(rc.left / scale), static_cast<LONG>(rc.top / scale),
                           static_cast<LONG>(rc.right / scale), static_cast<LONG>(rc.bottom / scale)});
    }
    return out;
}

void CMultipleRectControl::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    // A control collapsed to no width or height leaves the frames their old bounds.
    if (rc.right - rc.left != 0 && rc.bottom - rc.top != 0)
        for (CFrameControl& frame : m_vecFrames) frame.SetBounds(rc.left, rc.top, rc.right, rc.bottom);
}

void CMultipleRectControl::PaintBkImage(HDC hDC) {
    CControlUI::PaintBkImage(hDC);
    for (CFrameControl& frame : m_vecFrames) {
        frame.SetDC(hDC);
        frame.Draw();
    }
}

CFrameControl& CMultipleRectControl::AppendNewFrame(uint8_t shown, uint8_t grab, uint8_t labelCorner,
                                                    bool setLabelCorner) {
    CFrameControl frame;
    frame.SetBounds(m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.bottom);
    frame.SetShownParts(shown);
    frame.SetGrabParts(grab);
    if (setLabelCorner) frame.SetLabelCorner(labelCorner);
    m_vecFrames.push_back(frame);
    // From here on the stored copy is set up, and the size already counts it, so the first label
    // is "1". The returned reference lasts only until m_vecFrames next grows or loses a frame.
    CFrameControl& added = m_vecFrames.back();
    added.BeginNew();
    added.SetLabel(std::to_string(m_vecFrames.size()));
    added.SetPaintManager(m_pManager);
    return added;
}

void CMultipleRectControl::OnButtonDown(POINT pt) {
    if (m_nMaxRects <= 1) {
        if (m_vecFrames.size() == 1)
            PressOnlyFrame(m_vecFrames.front(), pt, m_rcItem);
        else if (m_vecFrames.empty()) {
            AppendNewFrame(CFrameControl::kShowCorners | CFrameControl::kShowEdges, 7, 0, false).OnButtonDown(pt);
        }
        m_nSelected = 0;
        return;
    }
    // A press on a frame's border or handles works on that frame.
    for (std::size_t i = 0; i < m_vecFrames.size(); ++i) {
        CFrameControl& frame = m_vecFrames[i];
        if (!IsHandleOrBorder(frame.HitTest(pt))) continue;
        const RECT bounds = frame.GetBounds();
        if (IsRectEmpty(&bounds)) frame.SetBounds(m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.bottom);
        frame.OnButtonDown(pt);
        m_nSelected = static_cast<int32_t>(i);
        return;
    }
    if (m_nMaxRects > 0 && static_cast<int32_t>(m_vecFrames.size()) >= m_nMaxRects) {
        // Room is made before the append, because the new label is taken from the vector's size:
        // of nine frames, eight are left as 1 to 8 and the new one becomes 9.
        m_vecFrames.erase(m_vecFrames.begin());
        RelabelFrames(m_vecFrames);
    }
    AppendNewFrame(m_nFrameShownParts, m_nFrameGrabParts, m_nFrameLabelCorner, true).OnButtonDown(pt);
    m_nSelected = static_cast<int32_t>(m_vecFrames.size()) - 1;
}

void CMultipleRectControl::OnButtonUp(POINT pt) {
    // No press is being followed, for instance on the release after a double click.
    if (m_nSelected < 0) return;
    if (m_nSelected < static_cast<int32_t>(m_vecFrames.size())) {
        CFrameControl& frame = m_vecFrames[static_cast<std::size_t>(m_nSelected)];
        frame.OnButtonUp(pt);
        const RECT& rc = frame.GetRect();
        // Both sides must be small: 10 x 10 goes, 11 x 10 stays. A line of 100 x 0 is not small
        // and goes as empty.
        const bool small = rc.right - rc.left <= kDiscardSide && rc.bottom - rc.top <= kDiscardSide;
        if (IsRectEmpty(&rc) || small) {
            m_vecFrames.erase(m_vecFrames.begin() + m_nSelected);
            RelabelFrames(m_vecFrames);
        }
    }
    m_nSelected = -1;
    Refresh();
}

void CMultipleRectControl::OnMouseMove(POINT pt) {
    if (m_nSelected < 0) {
        // With no frame pressed, the first in vector order whose border or handle is under the
        // pointer gets the move; elsewhere the cursor is the arrow.
        for (CFrameControl& frame : m_vecFrames) {
            if (IsHandleOrBorder(frame.HitTest(pt))) {
                frame.OnMouseMove(pt);
                return;
            }
        }
        ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return;
    }
    if (m_nSelected < static_cast<int32_t>(m_vecFrames.size()))
        m_vecFrames[static_cast<std::size_t>(m_nSelected)].OnMouseMove(pt);
}

void CMultipleRectControl::DoEvent(TEventUI& event) {
    const bool mouse = event.Type == UIEVENT_DBLCLICK || event.Type == UIEVENT_BUTTONDOWN ||
                       event.Type == UIEVENT_BUTTONUP || event.Type == UIEVENT_MOUSEMOVE;
    if (!IsEnabled() || (!m_bEditable && mouse)) {
        CControlUI::DoEvent(event);
        return;
    }
    const POINT pt = event.ptMouse;
    const bool inside = PtInRect(&m_rcItem, pt);
    switch (event.Type) {
        case UIEVENT_DBLCLICK:
            RemoveFrameOrAll(m_vecFrames, pt);
            // The index could now point at another frame or past the end.
            m_nSelected = -1;
            Refresh();
            break;
        case UIEVENT_BUTTONDOWN:
            if (inside) {
                OnButtonDown(pt);
                Refresh();
            }
            break;
        case UIEVENT_BUTTONUP:
            // Not tied to inside: a drag let go beyond the control must still end, or the frame
            // would go on following the pointer.
            OnButtonUp(pt);
            break;
        case UIEVENT_MOUSEMOVE:
            if (inside) {
                OnMouseMove(pt);
                Refresh();
            }
            break;
        case UIEVENT_SETCURSOR:
            // Kept from the base class so that the cursor set during the last mouse move stays.
            return;
        default:
            break;
    }
    CControlUI::DoEvent(event);
}
