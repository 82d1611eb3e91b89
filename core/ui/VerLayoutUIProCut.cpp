#include "core/ui/VerLayoutUIProCut.h"

#include "core/PublicData.h"

#include <algorithm>
#include <cstring>

namespace {

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

LPCTSTR CursorFor(int edge) {
    return edge == 1 || edge == 2 ? IDC_SIZENS : edge == 4 || edge == 8 ? IDC_SIZEWE : IDC_ARROW;
}

}  // namespace

CVerLayoutUIProCut::CVerLayoutUIProCut() {
    const std::string mark = CPublicData::GetProgramDir() + "skin/procut_left_center.png";
    m_pCenterMark = CRenderEngine::LoadImage(mark.c_str());
}

CVerLayoutUIProCut::~CVerLayoutUIProCut() {
    if (m_pCenterMark) CRenderEngine::FreeImage(m_pCenterMark);
    if (m_hPen) DeleteObject(m_hPen);
}

LPCTSTR CVerLayoutUIProCut::GetClass() const { return "VerLayoutUIProCut"; }

LPVOID CVerLayoutUIProCut::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::strcmp(pstrName, "VerLayoutUIProCut") == 0) return this;
    return CVerticalLayoutUI::GetInterface(pstrName);
}

void CVerLayoutUIProCut::SetFrameControl(CControlUI* control) { m_pFrameControl = control; }

void CVerLayoutUIProCut::SetCutLines(const RECT* lines, const BYTE* ids, const LOGBRUSH* brush, int count,
                                     DWORD dashCount, const DWORD* dashes, int width) {
    if (count <= 0 || !lines || !ids) return;
    if (static_cast<std::size_t>(count) == m_lines.size()) {
        bool same = true;
        for (int j = 0; j < count && same; ++j) same = SameRect(lines[j], m_lines[static_cast<std::size_t>(j)]);
        if (same) return;
    }
    m_lines.clear();
    m_dragAreas.clear();
    for (int j = 0; j < count; ++j) {
        m_lines.push_back(lines[j]);
        RECT area = lines[j];
        // A line's rectangle may run either way; its grab area is the box around it.
        if (area.left > area.right) std::swap(area.left, area.right);
        if (area.top > area.bottom) std::swap(area.top, area.bottom);
        InflateRect(&area, kGrabMargin, kGrabMargin);
        m_dragAreas[ids[j]] = area;
    }
    if (m_hPen) DeleteObject(m_hPen);
    LOGBRUSH solid;
    m_hPen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_USERSTYLE, static_cast<DWORD>(std::max(width, 1)),
                          brush ? brush : &solid, dashCount, dashes);
    NeedUpdate();
}

void CVerLayoutUIProCut::ClearCutLines() {
    m_lines.clear();
    m_dragAreas.clear();
    m_nDraggedEdge = 0;
    Invalidate();
}

void CVerLayoutUIProCut::ShowCenterMark(int show) {
    m_nShowCenterMark = show;
    Invalidate();
}

void CVerLayoutUIProCut::DoPaint(HDC hDC, const RECT& rcPaint) {
    CVerticalLayoutUI::DoPaint(hDC, rcPaint);
    for (const RECT& line : m_lines) {
        CRenderEngine::DrawLine(hDC, line, 2, 0xFFFFFFFF);
        if (m_hPen) {
            HGDIOBJ old = SelectObject(hDC, m_hPen);
            MoveToEx(hDC, line.left, line.top, nullptr);
            LineTo(hDC, line.right, line.bottom);
            SelectObject(hDC, old);
        }
    }
    if (m_nShowCenterMark && m_pFrameControl && m_pCenterMark && m_pCenterMark->hBitmap) {
        const RECT& view = m_pFrameControl->GetPos();
        const int cx = (view.left + view.right) / 2, cy = (view.top + view.bottom) / 2;
        const RECT dest{cx - 15, cy - 15, cx + 15, cy + 15};
        const RECT part{0, 0, m_pCenterMark->nX, m_pCenterMark->nY};
        CRenderEngine::DrawImage(hDC, m_pCenterMark->hBitmap, dest, dest, part, RECT{}, true);
    }
}

BYTE CVerLayoutUIProCut::EdgeAt(POINT pt) const {
    for (const auto& [id, area] : m_dragAreas)
        if (PtInRect(&area, pt)) return id;
    return 0;
}

void CVerLayoutUIProCut::DragTo(POINT pt) {
    auto* view = static_cast<ICropFrameView*>(m_pFrameControl->GetInterface(kCropFrameViewInterface));
    CControlUI* frame = view ? view->GetCropFrame() : nullptr;
    if (!frame) return;
    RECT rc = frame->GetPos();
    switch (m_nDraggedEdge) {
        case kEdgeTop:
            rc.top = pt.y;
            break;
        case kEdgeBottom:
            rc.bottom = pt.y;
            break;
        case kEdgeLeft:
            rc.left = pt.x;
            break;
        case kEdgeRight:
            rc.right = pt.x;
            break;
        default:
            return;
    }
    if (rc.left > rc.right) std::swap(rc.left, rc.right);
    if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
    RECT inside;
    const RECT& bounds = m_pFrameControl->GetPos();
    if (!IntersectRect(&inside, &rc, &bounds)) {
        // Dragged out of the view: the edge collapses onto the opposite one.
        inside = frame->GetPos();
        switch (m_nDraggedEdge) {
            case kEdgeTop:
                inside.top = inside.bottom;
                break;
            case kEdgeBottom:
                inside.bottom = inside.top;
                break;
            case kEdgeLeft:
                inside.left = inside.right;
                break;
            default:
                inside.right = inside.left;
                break;
        }
    }
    if (inside.right - inside.left > 0 || inside.bottom - inside.top > 0) {
        view->SetCropFrameRect(inside.left, inside.top, inside.right, inside.bottom);
        m_pFrameControl->NeedUpdate();
    }
}

void CVerLayoutUIProCut::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SETCURSOR) return;
    CVerticalLayoutUI::DoEvent(event);
    if (!m_pFrameControl) return;
    int edge = m_nDraggedEdge;
    if (edge == 0) edge = EdgeAt(event.ptMouse);
    if (IsMouseEvent(event.Type)) ::SetCursor(LoadCursor(nullptr, CursorFor(edge)));
    switch (event.Type) {
        case UIEVENT_BUTTONUP:
            m_nDraggedEdge = 0;
            break;
        case UIEVENT_BUTTONDOWN:
            if (edge != 0) m_nDraggedEdge = edge;
            break;
        case UIEVENT_MOUSEMOVE:
            if (m_nDraggedEdge == 0) break;
            if (GetAsyncKeyState(VK_LBUTTON) >= 0) {
                m_nDraggedEdge = 0;  // released outside the window
                break;
            }
            DragTo(event.ptMouse);
            break;
        default:
            break;
    }
}
