/*
 * Turns mouse events into drags on the frames in g_vecSelectFrames and keeps a parallel list,
 * m_vecFrameRects, with their rectangles relative to the owner. A press picks or creates a frame
 * and sets m_nActive, moves inside the control go to that frame, and the release stores its
 * RelativeRect and sets m_nActive back to -1. Additions and removals have to reach both lists,
 * because an index from one is used in the other. Painting draws the frames on top of the base
 * class's background.
 */
#include "canvas/FrameSelectionControl.h"

#include <algorithm>
#include <string>

std::vector<CFrameControl> g_vecSelectFrames;

namespace {
constexpr int kMinRelativeSide = 2;
}

FrameSelectionControl::FrameSelectionControl(CControlUI* owner) : m_pOwner(owner) {
    g_vecSelectFrames.clear();
    m_vecFrameRects.clear();
}

FrameSelectionControl::~FrameSelectionControl() { m_vecFrameRects.clear(); }

LPCTSTR FrameSelectionControl::GetClass() const { return "FrameSelectionControlUI"; }

UINT FrameSelectionControl::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void FrameSelectionControl::DoInit() {
    if (m_pManager) {
        for (CFrameControl& frame : g_vecSelectFrames) {
            frame.SetPaintManager(m_pManager);
            frame.SetBounds(m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.bottom);
        }
    }
    CControlUI::DoInit();
}

void FrameSelectionControl::PaintBkImage(HDC hDC) {
    CControlUI::PaintBkImage(hDC);
    for (CFrameControl& frame : g_vecSelectFrames) {
        frame.SetDC(hDC);
        frame.Draw();
    }
}

// Shifts the frame to the origin's corner, then widens thin sides. With the owner at (100, 50), a
// frame {130, 80, 130, 200} gives {30, 30, 32, 150}.
RECT FrameSelectionControl::RelativeRect(const CFrameControl& frame) const {
    const RECT& origin = m_pOwner ? m_pOwner->GetPos() : m_rcItem;
    RECT rc = frame.GetRect();
    OffsetRect(&rc, -origin.left, -origin.top);
    rc.right = std::max<LONG>(rc.right, rc.left + kMinRelativeSide);
    rc.bottom = std::max<LONG>(rc.bottom, rc.top + kMinRelativeSide);
    return rc;
}

void FrameSelectionControl::DoEvent(TEventUI& event) {
    const POINT pt = event.ptMouse;
    const bool inside = PtInRect(&m_rcItem, pt);
    switch (event.Type) {
        case UIEVENT_DBLCLICK: {
            const int removed = RemoveFrameOrAll(g_vecSelectFrames, pt);
            // A negative result empties the rectangle list, an index within it erases that one
            // entry, and a larger value leaves the list alone.
            if (removed < 0)
                m_vecFrameRects.clear();
            else if (static_cast<std::size_t>(removed) < m_vecFrameRects.size())
                m_vecFrameRects.erase(m_vecFrameRects.begin() + removed);
            Invalidate();
            break;
        }
        case UIEVENT_BUTTONDOWN: {
            if (!inside) break;
            if (g_vecSelectFrames.size() == 1) {
                PressOnlyFrame(g_vecSelectFrames.front(), pt, m_rcItem);
            } else {
                CFrameControl frame;
                frame.SetBounds(m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.bottom);
                frame.SetShownParts(CFrameControl::kShowCorners | CFrameControl::kShowEdges);
                frame.SetGrabParts(CFrameControl::kGrabBody | CFrameControl::kGrabCorners | CFrameControl::kGrabEdges);
                frame.SetLabel(std::to_string(g_vecSelectFrames.size() + 1));
                frame.SetPaintManager(m_pManager);
                // The list holds a copy, so BeginNew and the press must go to the element in the
                // list; the local frame is gone after this block.
                g_vecSelectFrames.push_back(frame);
                // An empty entry keeps both lists the same length until the release writes the
                // measured rectangle.
                m_vecFrameRects.push_back(RECT{});
                g_vecSelectFrames.front().BeginNew();
                g_vecSelectFrames.front().OnButtonDown(pt);
            }
            m_nActive = 0;
            Invalidate();
            break;
        }
        case UIEVENT_BUTTONUP: {
            // A release with no drag under way only goes on to the base class. One outside the
            // control still ends a drag, as inside is not asked here.
            if (m_nActive < 0) break;
            if (m_nActive < static_cast<int32_t>(g_vecSelectFrames.size())) {
                CFrameControl& frame = g_vecSelectFrames[static_cast<std::size_t>(m_nActive)];
                frame.OnButtonUp(pt);
                if (frame.GetRect() == RECT{}) {
                    // A click without a drag leaves no frame.
                    g_vecSelectFrames.pop_back();
                    if (!m_vecFrameRects.empty()) m_vecFrameRects.pop_back();
                } else if (static_cast<std::size_t>(m_nActive) < m_vecFrameRects.size()) {
                    m_vecFrameRects[static_cast<std::size_t>(m_nActive)] = RelativeRect(frame);
                }
            }
            m_nActive = -1;
            Invalidate();
            break;
        }
        case UIEVENT_MOUSEMOVE: {
            // While the pointer is outside, a dragged frame keeps its last shape and follows again
            // once the pointer is back.
            if (!inside) break;
            if (m_nActive < 0) {
                // The first frame in list order with a corner, edge or border under the pointer
                // wins. The body does not count, so its inside shows the arrow.
                auto it = std::find_if(g_vecSelectFrames.begin(), g_vecSelectFrames.end(), [&](const CFrameControl& f) {
                    return f.HitTest(pt).part > CFrameControl::kPartBody;
                });
                if (it != g_vecSelectFrames.end())
                    it->OnMouseMove(pt);
                else
                    ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
            } else if (m_nActive < static_cast<int32_t>(g_vecSelectFrames.size())) {
                g_vecSelectFrames[static_cast<std::size_t>(m_nActive)].OnMouseMove(pt);
                Invalidate();
            }
            break;
        }
        case UIEVENT_SETCURSOR:
            return;  // the cursor chosen on the last move stays
        default:
            break;
    }
    CControlUI::DoEvent(event);
}
