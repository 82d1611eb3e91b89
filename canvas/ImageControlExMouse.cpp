// What the main view does with the mouse: the cursors of each edit mode,
// panning, drawing the selection or crop frame, the brush strokes of the
// manual denoise mode and the drawing objects of the drawing tools.
#include "canvas/DrawObject.h"
#include "canvas/ImageControlEx.h"
#include "canvas/RubberBandControl.h"
#include "core/PublicData.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>

namespace {

// Turns mouse events on the main view into framing, panning, brush strokes and drawing objects.
// DoEvent hands presses, moves and releases to three handlers, which share the frame hit code, the
// drag flag, the press point and the pointer state (5 a stroke, 6 a shape, 7 a press without a
// tool). A press away from the frame drops or hides what the frame held, moves extend the current
// action, and the release ends it. The pending and committed flags decide when a framed area is
// cut out of the picture, which has to happen before the frame is moved or its piece pasted.
constexpr int kGrab = 10;     // distance at which a point is on the frame's edge
constexpr int kPanEdge = 26;  // no panning this close to the panel's edges
constexpr DWORD kBrushMark = 0xAC666666;
constexpr int kFirstBrushCursor = 144;

struct BrushCursor {
    int size;
    int hotX, hotY;
};
// Resources 144-149: the brush size each one is drawn for and its hot spot.
constexpr BrushCursor kBrushCursors[6] = {{5, 2, 2},    {10, 8, 7},   {15, 12, 11},
                                          {20, 16, 14}, {25, 62, 63}, {30, 31, 31}};

// Inclusive: a point exactly 10 pixels away still counts.
bool Near(int a, int b) { return std::abs(a - b) <= kGrab; }

// Frames and drags can run up or left. PtInRect and IntersectRect treat a rectangle with swapped
// edges as empty, so the edges are ordered first.
RECT Normalized(RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

void SetSystemCursor(LPCTSTR id) { ::SetCursor(LoadCursor(nullptr, id)); }

}  // namespace

// ---- Cursors -----------------------------------------------------------------------

int ImageControlEx::BrushCursorId(int brushSize) {
    // Integer division gives each step of five its cursor: 10 to 14 give 2 + 143 = 145. The clamp
    // keeps sizes below 5 on 144 and sizes from 35 up on 149.
    return std::clamp(brushSize / 5 + kFirstBrushCursor - 1, kFirstBrushCursor, kFirstBrushCursor + 5);
}

// Side 0 makes LoadImage use the cursor's own size; above 20 the cursor grows with the brush, so
// 25 asks for 50 x 50.
int ImageControlEx::BrushCursorSide(int brushSize) { return brushSize > 20 ? 2 * brushSize : 0; }

void ImageControlEx::RegisterBrushCursors() {
    // The row index becomes the resource id, so the table must stay in the order BrushCursorId
    // computes: sizes 5, 10, 15 and so on.
    for (int i = 0; i < 6; ++i) {
        const BrushCursor& c = kBrushCursors[i];
        // The folder is joined without a separator, so it must already be set and end in a slash.
        const std::string picture =
            WorkingFolders.m_strProgramDir + "skin/brush_cursor_" + std::to_string(c.size) + ".png";
        RegisterCursorResource(kFirstBrushCursor + i, picture.c_str(), c.hotX, c.hotY);
    }
}

void ImageControlEx::SetModeCursor() {
    if (m_nEditMode == 13 && m_bAreaErase == 0) {
        // LR_SHARED leaves the handle with the system, so it is not destroyed here although this
        // runs on many mouse moves.
        const int side = BrushCursorSide(m_nBrushSize);
        ::SetCursor(
            static_cast<HCURSOR>(LoadImage(CPaintManagerUI::GetInstance(), MAKEINTRESOURCE(BrushCursorId(m_nBrushSize)),
                                           IMAGE_CURSOR, side, side, LR_SHARED | LR_MONOCHROME)));
        return;
    }
    switch (m_nEditMode) {
        case 0:
            SetSystemCursor(IDC_SIZEALL);
            break;
        case 1:
        case 2:
            SetSystemCursor(IDC_CROSS);
            break;
        default:
            SetSystemCursor(IDC_ARROW);
            break;
    }
}

// ---- Frame hit test ------------------------------------------------------------------

int ImageControlEx::HitTestFrame(int x, int y) {
    // Without a frame the test runs on an empty rectangle at the origin.
    const RECT f = m_pRubberBand ? m_pRubberBand->GetPos() : RECT{};
    RECT grown = f;
    InflateRect(&grown, kGrab, kGrab);
    const POINT pt{x, y};
    // PtInRect leaves out the right and bottom edges. With the frame's right edge at 500, x = 509
    // is still around the frame and 510 is not, while the corner tests, which use only Near,
    // accept 510.
    const bool around = PtInRect(&grown, pt);
    struct Hit {
        bool test;
        int code;
        LPCTSTR cursor;
    };
    // The first match wins, so corners come before edges: a point at a corner passes the edge
    // tests as well. Codes 1 to 4 are top, bottom, left and right; 5 to 8 are top left, bottom
    // right, bottom left and top right.
    const Hit hits[] = {
        {Near(x, f.left) && Near(y, f.top), 5, IDC_SIZENWSE},
        {Near(x, f.right) && Near(y, f.top), 8, IDC_SIZENESW},
        {Near(x, f.right) && Near(y, f.bottom), 6, IDC_SIZENWSE},
        {Near(x, f.left) && Near(y, f.bottom), 7, IDC_SIZENESW},
        {Near(x, f.left) && around, 3, IDC_SIZEWE},
        {Near(x, f.right) && around, 4, IDC_SIZEWE},
        {Near(y, f.top) && around, 1, IDC_SIZENS},
        {Near(y, f.bottom) && around, 2, IDC_SIZENS},
    };
    for (const Hit& h : hits)
        if (h.test) {
            SetSystemCursor(h.cursor);
            return h.code;
        }
    // Inside the frame the cursor is left as it is; the other results set one.
    if (PtInRect(&f, pt)) return 9;
    SetSystemCursor(IDC_CROSS);
    return 0;
}

// Works out where the frame would be with the hit edges at the pointer, without moving the frame
// itself. Codes that move no edge return an empty rectangle, and the cursor is set in either case.
RECT ImageControlEx::ResizeFrameByHit(int x, int y, int hit) {
    RECT r = m_pRubberBand ? m_pRubberBand->GetPos() : RECT{};
    const RECT& img = m_rcImage;
    // A corner code sets two flags: 5 moves left and top, while right and bottom keep their place.
    const bool left = hit == 3 || hit == 5 || hit == 7, right = hit == 4 || hit == 6 || hit == 8;
    const bool top = hit == 1 || hit == 5 || hit == 8, bottom = hit == 2 || hit == 6 || hit == 7;
    if (!left && !right && !top && !bottom) {
        if (hit == 9) {
            SetSystemCursor(IDC_SIZEALL);
            // Moving the whole frame clears the pending flag, so the area under its new place is
            // not cut until a new press or drag sets the flag again.
            m_bSelectionPending = false;
        } else {
            SetSystemCursor(IDC_CROSS);
        }
        return RECT{};
    }
    // Moved edges stay one pixel inside the picture: with the picture's left at 100 and the
    // pointer at 50, the edge goes to 101. Nothing stops an edge from passing the opposite one;
    // the caller drops such a result with IsRectEmpty.
    if (left) r.left = std::max(x, img.left + 1);
    if (top) r.top = std::max(y, img.top + 1);
    if (right) r.right = std::min(x, img.right - 1);
    if (bottom) r.bottom = std::min(y, img.bottom - 1);
    // This chain relies on the early return above: code 0 would otherwise pass as a top or bottom
    // edge.
    LPCTSTR cursor = hit <= 2                 ? IDC_SIZENS
                     : hit <= 4               ? IDC_SIZEWE
                     : (hit == 5 || hit == 6) ? IDC_SIZENWSE
                                              : IDC_SIZENESW;
    SetSystemCursor(cursor);
    return r;
}

// ---- Drawing tools -------------------------------------------------------------------

void ImageControlEx::BeginToolAction(POINT pt) {
    switch (m_nDrawTool) {
        case 0:
            // Without a tool, state 7 lets the release cut a pending selection.
            if (m_nPointerState == 0) m_nPointerState = 7;
            break;
        case 2:
        case 6:
        case 7: {
            // The press point is the stroke's first point. Assigning the new object destroys the
            // previous one, so a drawing not yet committed is lost here.
            auto stroke = std::make_unique<CDrawPen>();
            stroke->SetStyle(m_clrDraw, m_nPenStyle, static_cast<int>(m_fDrawScale), 0);
            stroke->AddPoint(pt);
            m_pDrawObject = std::move(stroke);
            m_nPointerState = 5;
            break;
        }
        case 10:
        case 12:
        case 14:
        case 15:
        case 16: {
            // Tools 10 and 12 become kinds 2 and 4; tools 14, 15 and 16 become 5, 6 and 7.
            const int kind = m_nDrawTool == 10 ? 2 : m_nDrawTool == 12 ? 4 : m_nDrawTool - 9;
            // The shape has no extent until a move or the release sets its rectangle.
            auto shape = std::make_unique<CDrawShape>(kind, RECT{});
            shape->SetStyle(m_clrDraw, m_clrDraw, m_nShapeLineWidth, m_nShapeFill, 0);
            m_pDrawObject = std::move(shape);
            m_nPointerState = 6;
            break;
        }
        default:
            m_nPointerState = 0;
            break;
    }
    // For shapes this is the fixed corner: moves and the release span the rectangle from here to
    // the pointer.
    m_ptToolLast = pt;
}

void ImageControlEx::RepaintDrawObject() {
    if (!m_pDrawObject) return;
    RECT area = Normalized(m_pDrawObject->GetRect());
    const RECT canvas{0, 0, m_szDrawCanvas.cx, m_szDrawCanvas.cy};
    RECT clipped;
    if (IntersectRect(&clipped, &area, &canvas)) InflateRect(&clipped, 10, 10);
    Invalidate();
}

// ---- Events ------------------------------------------------------------------------

void ImageControlEx::LiftPendingSelection() {
    // The global keeps the last result for other code to read; 0 means that nothing was cut.
    g_nSelectionCutResult = CutSelection();
    if (g_nSelectionCutResult == 0) {
        std::printf("获的框选图像出错!\n");
        std::fflush(stdout);
    }
    // Cleared after a failure too, so a failed cut is not tried again by itself.
    m_bSelectionPending = false;
}

void ImageControlEx::HideFrameAndControls() {
    for (CControlUI* c : {static_cast<CControlUI*>(m_pSizeLabel), static_cast<CControlUI*>(m_pConfirmButton),
                          static_cast<CControlUI*>(m_pCancelButton), static_cast<CControlUI*>(m_pRubberBand),
                          m_pCropButtonBar, static_cast<CControlUI*>(m_pCornerOverlay)})
        if (c) c->SetVisible(false);
    // Hiding is not enough: OnButtonUp recognises a crop click without a drag by the all-zero
    // frame position left here.
    for (CControlUI* c : {static_cast<CControlUI*>(m_pRubberBand), static_cast<CControlUI*>(m_pCornerOverlay),
                          m_pCropButtonBar, static_cast<CControlUI*>(m_pSizeLabel)})
        if (c) c->SetPos(RECT{});
    if (m_pSizeLabel) m_pSizeLabel->SetText("");
}

// First records what the press hit and where a drag starts, then, unless the frame was hit,
// settles the previous selection: cut if still pending, resize to the frame, paste, hide.
void ImageControlEx::OnButtonDown(const TEventUI& event) {
    if (!IsEnabled()) return;
    const POINT pt = event.ptMouse;
    const RECT parent = m_pParent ? m_pParent->GetPos() : m_rcItem;
    const bool framing = m_nEditMode == 1 || m_nEditMode == 2;
    // An enlarged picture can reach beyond its panel, so the point has to be in both.
    if (PtInRect(&parent, pt) && PtInRect(&m_rcImage, pt)) {
        if (m_pRubberBand && framing) {
            if (!m_pRubberBand->IsVisible()) {
                m_pRubberBand->SetVisible(true);
                m_bSelectionPending = true;
            }
            // The code holds for the whole drag; OnButtonUp sets it back to 0.
            m_nFrameHit = HitTestFrame(pt.x, pt.y);
        }
        // Mode 3 never starts a drag, so its moves neither pan nor frame.
        if (m_nEditMode != 3) m_bDragging = 1;
        m_ptDown = pt;
        m_rcControlAtDown = m_rcControl;
        if (framing) {
            m_rcSelection.left = pt.x;
            m_rcSelection.top = pt.y;
        }
        if (m_nEditMode == 2) m_bModified = 1;
        BeginToolAction(pt);
    }
    // A press on the frame belongs to the frame.
    if (m_nFrameHit != 0) return;
    try {
        // Held Ctrl (browsing) drops a piece the frame shows too, rather than
        // hiding it and leaving its area white.
        const bool shown = m_pRubberBand && m_pRubberBand->IsVisible();
        // The frame counts as holding the piece only if it shows the piece's own file, which tells
        // it from a crop frame drawn after an earlier selection. This must be evaluated before the
        // file is removed and the frame's image name cleared below.
        const bool floating = shown && !m_floatPiece.empty() && !m_strPieceFile.empty() &&
                              m_pRubberBand->GetImageFile() == m_strPieceFile;
        if (!m_bSelectionCommitted) {
            if (m_nEditMode == 1 && m_bSelectionPending) LiftPendingSelection();
            m_bSelectionCommitted = true;
        }
        if (m_nEditMode == 1) m_bSelectionPending = true;
        // Recording the press itself gives a click without movement its own brush point.
        if (m_nEditMode == 13 && m_bAreaErase == 0) m_vecBrushPoints.push_back(pt);
        int fw = 0, fh = 0;
        if (m_pRubberBand && m_fScale > 0) {
            // The frame is measured in screen pixels and the piece in picture pixels: at scale 2 a
            // frame 100 wide gives 50. A scale of 0 leaves the size at 0, which skips the resize.
            fw = static_cast<int>(m_pRubberBand->GetWidth() / m_fScale);
            fh = static_cast<int>(m_pRubberBand->GetHeight() / m_fScale);
        }
        if (!m_strPieceFile.empty()) std::remove(m_strPieceFile.c_str());
        if (m_pRubberBand) m_pRubberBand->SetImageFile("");
        // In mode 1 a shown frame is enough; in mode 0 it must also hold the piece, so a crop
        // frame is only hidden.
        const bool dropping = shown && (m_nEditMode == 1 || (m_nEditMode == 0 && floating));
        if (fw > 0 && fh > 0 && dropping && !m_floatPiece.empty())
            cv::resize(m_floatPiece, m_floatPiece, cv::Size(fw, fh), 0, 0, cv::INTER_LINEAR);
        // Pasting comes before HideFrameAndControls, which empties the frame's position.
        if (dropping) PasteSelection();
    } catch (...) {
        return;
    }
    HideFrameAndControls();
    // Lets the next selection be cut in its turn.
    m_bSelectionCommitted = false;
}

void ImageControlEx::OnMouseMove(TEventUI& event) {
    const POINT pt = event.ptMouse;
    if (!m_pViewImage || !PtInRect(&m_rcItem, pt)) {
        CHorizontalLayoutUI::DoEvent(event);
        return;
    }
    // Asks for the button's real state: if the release never reached this control, the flag would
    // stay set and the view would follow a pointer with no button down.
    if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) m_bDragging = 0;
    if (m_nFrameHit == 9) {
        SetSystemCursor(IDC_ARROW);
    } else if (!m_pRubberBand) {
        SetModeCursor();
    } else {
        RECT around = Normalized(m_pRubberBand->GetPos());
        InflateRect(&around, kGrab, kGrab);
        // A drag in progress goes on below even when the pointer comes near the frame.
        if (PtInRect(&around, pt) && !m_bDragging) {
            CHorizontalLayoutUI::DoEvent(event);  // the frame shows its own cursors
            return;
        }
        if (!m_pRubberBand->IsDragging()) SetModeCursor();
    }
    if (m_nPointerState == 5 && m_pDrawObject) {
        // The cast relies on the pointer state: BeginToolAction sets 5 together with a CDrawPen
        // and 6 together with a CDrawShape.
        auto* stroke = static_cast<CDrawPen*>(m_pDrawObject.get());
        stroke->AddPoint(pt);
        stroke->RecalcBounds();
        RepaintDrawObject();
    } else if (m_nPointerState == 6 && m_pDrawObject) {
        RepaintDrawObject();
        // The anchor stays at the press point, so each move replaces the whole rectangle, in
        // whichever direction the user drags.
        m_pDrawObject->SetRect(m_ptToolLast, pt);
        RepaintDrawObject();
    }
    if (m_nFrameHit == 0 || !m_bDragging) {
        if (!m_bDragging) return;
        if ((m_nEditMode == 1 || m_nEditMode == 2) && m_pRubberBand) {
            RECT dragged = Normalized(RECT{m_ptDown.x, m_ptDown.y, pt.x, pt.y});
            // The selection is cut to the picture. A drag with no width or height overlaps nothing
            // and leaves an empty frame.
            if (!IntersectRect(&m_rcSelection, &dragged, &m_rcImage)) m_rcSelection = RECT{};
            if (!m_pRubberBand->IsVisible()) m_pRubberBand->SetVisible(true);
            m_pRubberBand->SetPos(m_rcSelection);
            UpdateRelativeFrame();
            m_bSelectionPending = true;
            Invalidate();
            return;
        }
        const RECT p = m_pParent ? m_pParent->GetPos() : m_rcItem;
        // With the panel's left at 100, x = 125 is 25 away and refused, while 126 pans.
        if (pt.x - p.left < kPanEdge || p.right - pt.x < kPanEdge || pt.y - p.top < kPanEdge ||
            p.bottom - pt.y < kPanEdge) {
            CHorizontalLayoutUI::DoEvent(event);
            return;
        }
        // With this flag at 0, moves feed the brush and never pan; the panning below needs it
        // nonzero.
        if (m_bAreaErase == 0) {
            if (m_nEditMode == 13 && PtInRect(&m_rcImage, pt)) {
                const int r = m_nBrushSize / 2;
                if (m_pManager) {
                    HWND window = m_pManager->GetPaintWindow();
                    if (HDC dc = GetDC(window)) {
                        // The mark goes straight onto the window and is not stored; the stroke
                        // itself is the list of points recorded below.
                        CRenderEngine::DrawEllipse(dc, RECT{pt.x - r, pt.y - r, pt.x + r, pt.y + r}, m_nBrushSize,
                                                   kBrushMark);
                        ReleaseDC(window, dc);
                    }
                }
                m_vecBrushPoints.push_back(pt);
            }
            CHorizontalLayoutUI::DoEvent(event);
            return;
        }
        const int dx = pt.x - m_ptDown.x, dy = pt.y - m_ptDown.y;
        // Moving the start point makes each step relative to the last accepted one. A move refused
        // near the panel's edge returns before this, so the next accepted move covers that
        // distance as well.
        m_ptDown = pt;
        OffsetRect(&m_rcControlAtDown, dx, dy);
        SetPos(m_rcControlAtDown);
        return;
    }
    // The user drags the frame.
    if (!m_bSelectionCommitted) {
        // The first move on the frame cuts the pending area, before the frame is treated as moved.
        if (m_nEditMode == 1 && m_bSelectionPending) LiftPendingSelection();
        m_bSelectionCommitted = true;
    }
    // The preview only decides whether to repaint; it is not applied to the frame here.
    const RECT preview = ResizeFrameByHit(pt.x, pt.y, m_nFrameHit);
    if (!IsRectEmpty(&preview) && preview.left >= m_rcImage.left && preview.top >= m_rcImage.top &&
        preview.right <= m_rcImage.right && preview.bottom <= m_rcImage.bottom)
        Invalidate();
}

void ImageControlEx::OnButtonUp(const TEventUI& event) {
    const POINT pt = event.ptMouse;
    m_bDragging = 0;
    m_ptDown = pt;
    m_rcControlAtDown = m_rcControl;
    m_nFrameHit = 0;
    if (m_nEditMode == 2 && m_pRubberBand) {
        // All four edges at zero means no move has given the frame a place since it was last
        // hidden.
        const RECT f = m_pRubberBand->GetPos();
        if (f.left == 0 && f.top == 0 && f.right == 0 && f.bottom == 0) {
            // A click without a drag selects the whole picture for cropping.
            m_pRubberBand->SetPos(m_rcImage);
            m_pRubberBand->SetVisible(true);
            m_bFrameMoved = 1;
        }
    }
    if (m_pManager) m_pManager->ReleaseCapture();
    if (m_nPointerState == 5) {
        auto* stroke = static_cast<CDrawPen*>(m_pDrawObject.get());
        if (stroke) {
            stroke->AddPoint(pt);
            if (stroke->GetPoints().empty()) {
                m_pDrawObject.reset();
            } else {
                stroke->RecalcBounds();
                RepaintDrawObject();
            }
        }
        m_nPointerState = 0;
    } else if (m_nPointerState == 6) {
        // The release point counts even if no move event reported it.
        if (m_pDrawObject) m_pDrawObject->SetRect(m_ptToolLast, pt);
        m_nPointerState = 0;
    } else if (m_nPointerState == 7 && m_nEditMode == 1 && m_bSelectionPending) {
        LiftPendingSelection();
        // Marks the cut as done, so the next press pastes the piece instead of cutting again.
        m_bSelectionCommitted = true;
        if (m_pRubberBand) m_rcFrameAtCut = m_pRubberBand->GetPos();
    }
    m_nFrameHit = 0;
}

void ImageControlEx::DoEvent(TEventUI& event) {
    // A click works on the picture of the shown file.
    if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_BUTTONUP || event.Type == UIEVENT_DBLCLICK ||
        event.Type == UIEVENT_RBUTTONDOWN)
        FinishPendingImage();
    // In mode 15 these handlers are skipped, but events still reach the base class below.
    if (m_nEditMode != 15) {
        switch (event.Type) {
            case UIEVENT_BUTTONDOWN:
                OnButtonDown(event);
                break;
            case UIEVENT_BUTTONUP:
                OnButtonUp(event);
                break;
            case UIEVENT_MOUSEMOVE:
                OnMouseMove(event);
                // OnMouseMove passes the event to the base class itself where needed, so going on
                // would deliver it twice.
                return;
            default:
                break;
        }
    }
    switch (event.Type) {
        case UIEVENT_SETCURSOR:
            // Inside the control the request is swallowed, so the base class cannot replace the
            // cursor chosen on the last move.
            if (!PtInRect(&m_rcItem, event.ptMouse)) CHorizontalLayoutUI::DoEvent(event);
            return;
        case UIEVENT_MOUSEHOVER:
            // Only the first hover after entering clears the label; the flag is reset when the
            // mouse leaves.
            if (!m_bHover) {
                m_bHover = 1;
                if ((m_nEditMode == 1 || m_nEditMode == 2) && m_pSizeLabel) m_pSizeLabel->SetText("");
            }
            break;
        case UIEVENT_MOUSELEAVE:
            m_bHover = 0;
            break;
        default:
            break;
    }
    CHorizontalLayoutUI::DoEvent(event);
}
