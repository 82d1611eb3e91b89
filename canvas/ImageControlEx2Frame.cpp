// The crop frame of the preview control: placing it (command 6), the
// overlay painted after the picture (shading, cut lines, handles), the mouse
// handling, the hit test, dragging a frame part and drawing a new frame.
#include "canvas/ImageControlEx2.h"

#include "canvas/RubberBandControl.h"
#include "core/ui/VerLayoutUIProCut.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Turns mouse input into a crop frame and shades the picture around it. DoEvent offers events to
// HandleFrameEvent first; a press stores the hit code, and the moves after it either shift an edge
// through DragFramePart or, with no part hit, go to DrawNewFrame. DragFramePart moves the frame
// control at once, while DrawNewFrame only stores insets, which PlaceCropFrame turns into a
// position. Those insets are measured from the first placed frame, so a placement has to come
// before the drawing. At paint time the overlay reads the frame control's position and passes its
// edges on as cut lines.
constexpr DWORD kShade = 0xAF000000;
constexpr DWORD kHandleColour = 0xFFFFA302;
constexpr int kNear = 10;          // distance at which a corner or an edge is hit
constexpr int kFrameSlack = 3;     // edges answer this far outside the frame
constexpr int kMinNewFrame = 100;  // a drawn frame is at least this wide and high
constexpr int kParentEdge = 25;    // presses this near the parent's edges go on
constexpr int kCutLineWidth = 2;
constexpr DWORD kCutDashes[4] = {10, 10, 10, 10};
// Qt hands a translucent fill of more than about a hundred rows to its
// worker threads; for the shade's strips the hand-off costs more than the
// blend, so they are filled this many rows at a time (the same pixels).
constexpr LONG kShadeBandRows = 64;

void SetCursorShape(LPCTSTR shape) { ::SetCursor(LoadCursor(nullptr, shape)); }

// FrameHitTest replaces kHitNone by the arrow itself before it would come here, so the cross is
// not its answer for a miss.
LPCTSTR CursorOfCode(int code) {
    switch (code) {
        case ImageControlEx2::kHitTop:
        case ImageControlEx2::kHitBottom:
            return IDC_SIZENS;
        case ImageControlEx2::kHitLeft:
        case ImageControlEx2::kHitRight:
            return IDC_SIZEWE;
        case ImageControlEx2::kHitTopLeft:
        case ImageControlEx2::kHitBottomRight:
            return IDC_SIZENWSE;
        case ImageControlEx2::kHitBottomLeft:
        case ImageControlEx2::kHitTopRight:
            return IDC_SIZENESW;
        case ImageControlEx2::kHitInside:
            return IDC_SIZEALL;
        default:
            return IDC_CROSS;
    }
}

bool Near(int a, int b) { return std::abs(a - b) <= kNear; }

// The bands must meet without overlapping, since a translucent fill laid twice would come out
// darker. A strip from 0 to 150 is filled as 0-64, 64-128 and 128-150; a strip with no height
// draws nothing.
void Shade(HDC hDC, const RECT& rc) {
    for (LONG top = rc.top; top < rc.bottom; top += kShadeBandRows)
        CRenderEngine::DrawColor(hDC, RECT{rc.left, top, rc.right, std::min(top + kShadeBandRows, rc.bottom)}, kShade);
}

// An edge that merely touches the container already fails, and all four edges count, not just the
// one being dragged.
bool StrictlyInside(const RECT& f, const RECT& c) {
    return f.left > c.left && f.top > c.top && f.right < c.right && f.bottom < c.bottom;
}

}  // namespace

// Null is ignored and the frame set earlier stays.
void ImageControlEx2::SetRubberBand(RubberBandControl* frame) {
    if (frame) m_pRubberBand = frame;
}

CControlUI* ImageControlEx2::GetCropFrame() { return m_pRubberBand; }

void ImageControlEx2::SetCropFrameRect(int left, int top, int right, int bottom) {
    if (m_pRubberBand) m_pRubberBand->SetFrameRect(left, top, right, bottom);
}

// The mask (1 top, 2 bottom, 4 left, 8 right) is kept here for the edge-only hit test and the cut
// lines and is passed to the frame control too, so both must be changed together through this
// method.
void ImageControlEx2::SetFrameEdgeMask(uint16_t mask) {
    m_nEdgeMask = mask;
    if (m_pRubberBand) m_pRubberBand->SetEdgeMask(mask);
    NeedUpdate();
}

// ---- Command 6 and the overlay -------------------------------------------------

void ImageControlEx2::PlaceCropFrame() {
    // Without a scaled picture nothing is placed, and the reference for later insets is not taken
    // either.
    if (m_matScaled.empty() || !m_pRubberBand) return;
    const RECT& r = m_rcItem;
    const int m = m_nFrameMargin, width = r.right - r.left, height = r.bottom - r.top;
    // The insets are stored as negative numbers, hence the abs. A control at (10, 10, 810, 610)
    // with margin 0 and insets of -100, -50, -100, -50 gives the frame (110, 60, 710, 560).
    RECT f{r.left + m + std::abs(m_nInsetLeft), r.top + m + std::abs(m_nInsetTop),
           r.left + width - m - std::abs(m_nInsetRight), r.top + height - m - std::abs(m_nInsetBottom)};
    // Insets that leave no width or height, for instance after the control became smaller, fall
    // back to the whole control less the margin.
    if (f.left >= f.right || f.top >= f.bottom) f = RECT{r.left + m, r.top + m, r.left + width - m, r.top + height - m};
    m_pRubberBand->SetPos(f);
    // The reference is taken only while the flag is 0. Renewing it at each placement would make
    // the next drawn frame's insets relative to the previous drawn frame instead of the whole
    // picture.
    if (!m_bFrameRefSet) {
        m_rcFrameRef = m_pRubberBand->GetPos();
        m_bFrameRefSet = 1;
    }
}

void ImageControlEx2::PaintFrameOverlay(HDC hDC) {
    if (!m_bRedraw || !m_pRubberBand) return;
    const RECT f = m_pRubberBand->GetPos();
    if (f.right - f.left < 0 || f.bottom - f.top < 0) return;
    const RECT& c = m_rcItem;
    const int cw = c.right - c.left, ch = c.bottom - c.top;
    // Top and bottom strips take the full width and the side strips only the height between them,
    // so no pixel is shaded twice.
    Shade(hDC, RECT{c.left, c.top, c.left + cw, f.top});
    Shade(hDC, RECT{c.left, f.bottom, c.left + cw, c.top + ch});
    Shade(hDC, RECT{c.left, f.top, c.left + std::abs(f.left - c.left), f.bottom});
    Shade(hDC, RECT{f.right, f.top, f.right + std::abs(c.right - f.right), f.bottom});
    HandCutLines(f);
    const int L = f.left, T = f.top, R = f.right, B = f.bottom, mx = (L + R) / 2, my = (T + B) / 2;
    // The low four bits are the middles of the edges, with the same values as in the edge mask;
    // the high four are the corners. Corner boxes are 6 pixels wide, the middle ones 5.
    const struct {
        uint16_t bit;
        RECT rc;
    } handles[] = {
        {0x10, {L - 2, T - 2, L + 4, T + 4}},   {0x20, {R - 4, T - 2, R + 2, T + 4}},
        {0x40, {L - 2, B - 4, L + 4, B + 2}},   {0x80, {R - 4, B - 4, R + 2, B + 2}},
        {0x01, {mx - 2, T - 2, mx + 3, T + 3}}, {0x04, {L - 2, my - 3, L + 3, my + 2}},
        {0x08, {R - 3, my - 3, R + 2, my + 2}}, {0x02, {mx - 2, B - 3, mx + 3, B + 2}},
    };
    for (const auto& h : handles)
        if (m_nHandleMask & h.bit) CRenderEngine::DrawRoundRect(hDC, h.rc, 10, 0, 2, kHandleColour);
}

void ImageControlEx2::HandCutLines(const RECT& f) {
    // The class name is compared before the cast because only that layout can take cut lines;
    // under another one the call does nothing.
    if (!HasCutLineOwner() || f == RECT{} || !m_pParent) return;
    CControlUI* grand = m_pParent->GetParent();
    if (!grand || std::strcmp(grand->GetClass(), "VerLayoutUIProCut") != 0) return;
    auto* layout = static_cast<CVerLayoutUIProCut*>(grand->GetInterface("VerLayoutUIProCut"));
    if (!layout) return;
    // Zero needs its own branch: the code below would otherwise hand over four empty lines instead
    // of removing them.
    if (m_nEdgeMask == 0) {
        layout->ClearCutLines();
        return;
    }
    // The lines run across the whole outer layout, not just the picture, so the horizontal ones
    // take their ends from it, both shifted by the parent's left padding.
    const RECT g = grand->GetPos();
    const int pl = m_pParent->GetPadding().left;
    const struct {
        uint16_t bit;
        RECT line;
    } edges[] = {
        {1, {g.left + pl, f.top, g.right + pl, f.top}},
        {2, {g.left + pl, f.bottom, g.right + pl, f.bottom}},
        {4, {f.left, g.top, f.left, g.bottom}},
        {8, {f.right, g.top, f.right, g.bottom}},
    };
    // Chosen edges are packed to the front in the order top, bottom, left, right, and unused slots
    // stay zero. Mask 5 gives the ids 1, 4, 0, 0, so a slot's index does not tell which edge it
    // holds.
    RECT lines[4]{};
    BYTE ids[4]{};
    int n = 0;
    for (const auto& e : edges) {
        if (!(m_nEdgeMask & e.bit)) continue;
        lines[n] = e.line;
        ids[n] = static_cast<BYTE>(e.bit);
        ++n;
    }
    LOGBRUSH brush;
    brush.lbStyle = BS_SOLID;
    brush.lbColor = 0;  // black
    layout->SetCutLines(lines, ids, &brush, 4, 4, kCutDashes, kCutLineWidth);
}

// ---- Hit test and drags ------------------------------------------------------------

int32_t ImageControlEx2::FrameHitTest(int x, int y) {
    if (!m_bRedraw || !m_pRubberBand) return kHitNone;
    const RECT f = m_pRubberBand->GetPos();
    int code = kHitNone;
    if (!m_pRubberBand->GetEdgeOnlyMode()) {
        // Corners go first because a point near a corner is also near two edges, which would
        // otherwise win.
        if (Near(x, f.left) && Near(y, f.top))
            code = kHitTopLeft;
        else if (Near(x, f.right) && Near(y, f.top))
            code = kHitTopRight;
        else if (Near(x, f.right) && Near(y, f.bottom))
            code = kHitBottomRight;
        else if (Near(x, f.left) && Near(y, f.bottom))
            code = kHitBottomLeft;
        if (code == kHitNone) {
            // Edges answer up to 10 pixels inside the frame but only about 3 outside. With the
            // right edge at 710, x 712 hits it and x 716 does not, although it is within kNear.
            RECT slack = f;
            InflateRect(&slack, kFrameSlack, kFrameSlack);
            if (PtInRect(&slack, POINT{x, y})) {
                if (Near(x, f.left))
                    code = kHitLeft;
                else if (Near(x, f.right))
                    code = kHitRight;
                else if (Near(y, f.top))
                    code = kHitTop;
                else if (Near(y, f.bottom))
                    code = kHitBottom;
                else if (PtInRect(&f, POINT{x, y}))
                    code = kHitInside;
            }
        }
        if (code == kHitInside) return code;  // the cursor stays as it is
    } else {
        // One coordinate decides here, so an edge answers along its whole line, even beyond the
        // frame's corners, just as the cut lines run. An edge missing from the mask falls through
        // to the next test.
        if (Near(x, f.left) && (m_nEdgeMask & 4))
            code = kHitLeft;
        else if (Near(x, f.right) && (m_nEdgeMask & 8))
            code = kHitRight;
        else if (Near(y, f.top) && (m_nEdgeMask & 1))
            code = kHitTop;
        else if (Near(y, f.bottom) && (m_nEdgeMask & 2))
            code = kHitBottom;
    }
    ShowCursor(code == kHitNone ? IDC_ARROW : CursorOfCode(code));
    return code;
}

void ImageControlEx2::ShowCursor(LPCTSTR shape) {
    SetCursorShape(shape);
    // Over the frame the pointer is on the frame control: it shows the same.
    if (m_pRubberBand) m_pRubberBand->SetCursor(shape);
}

void ImageControlEx2::DragFramePart(POINT pt) {
    // The caller has checked that a part was hit and that the frame control exists; neither is
    // tested again here.
    ShowCursor(CursorOfCode(m_nHitCode));
    const RECT c = m_rcItem;
    const int m = m_nFrameMargin;
    RECT f = m_pRubberBand->GetPos();
    // A corner code sets two of these flags, so both of its edges follow the pointer.
    const bool top = m_nHitCode == kHitTop || m_nHitCode == kHitTopLeft || m_nHitCode == kHitTopRight;
    const bool bottom = m_nHitCode == kHitBottom || m_nHitCode == kHitBottomRight || m_nHitCode == kHitBottomLeft;
    const bool left = m_nHitCode == kHitLeft || m_nHitCode == kHitTopLeft || m_nHitCode == kHitBottomLeft;
    const bool right = m_nHitCode == kHitRight || m_nHitCode == kHitBottomRight || m_nHitCode == kHitTopRight;
    // The clamp stops at the margin. With margin 0 and a control top of 10, a pointer at y 2 gives
    // 10, which the StrictlyInside test below refuses, so the frame keeps its last accepted
    // position.
    if (top) f.top = std::max<LONG>(pt.y, c.top + m);
    if (bottom) f.bottom = std::min<LONG>(pt.y, c.bottom - m);
    if (left) f.left = std::max<LONG>(pt.x, c.left + m);
    if (right) f.right = std::min<LONG>(pt.x, c.right - m);
    // Kept inside the control less the margin, its size unchanged.
    if (f.left < c.left + m) OffsetRect(&f, c.left + m - f.left, 0);
    if (f.right > c.right - m) OffsetRect(&f, c.right - m - f.right, 0);
    if (f.top < c.top + m) OffsetRect(&f, 0, c.top + m - f.top);
    if (f.bottom > c.bottom - m) OffsetRect(&f, 0, c.bottom - m - f.bottom);
    // A step that leaves the control, turns the frame over or empties it is
    // dropped: the frame stays.
    if (!StrictlyInside(f, c) || f == RECT{} || f.right <= f.left || f.bottom <= f.top) return;
    // The insets and crop values are left as they are; DrawNewFrame is what computes them.
    m_pRubberBand->SetPos(f);
    NeedUpdate();
}

void ImageControlEx2::DrawNewFrame(POINT pt) {
    m_ptNewFrameEnd = pt;
    const RECT c = m_rcItem;
    const int m = m_nFrameMargin;
    // Corners of the drawn frame in order, whichever way it was dragged.
    POINT start{std::min(m_ptNewFrameStart.x, pt.x), std::min(m_ptNewFrameStart.y, pt.y)};
    POINT end{std::max(m_ptNewFrameStart.x, pt.x), std::max(m_ptNewFrameStart.y, pt.y)};
    if (m > 0) {
        start.x = std::max<LONG>(start.x, c.left + m);
        start.y = std::max<LONG>(start.y, c.top + m);
        end.y = std::min<LONG>(end.y, c.bottom - m);
        end.x = std::min<LONG>(end.x, c.right - m);
    }
    if (!m_pRubberBand->IsVisible()) m_pRubberBand->SetVisible(true);
    // The frame grows towards the side with room. With the control's left at 10, a drag from 60 to
    // 100 becomes 60-160, while one from 500 to 540 becomes 440-540.
    if (end.x - start.x < kMinNewFrame) {
        if (start.x - c.left < kMinNewFrame)
            end.x = start.x + kMinNewFrame;
        else
            start.x = end.x - kMinNewFrame;
    }
    if (end.y - start.y < kMinNewFrame) {
        if (start.y - c.top < kMinNewFrame)
            end.y = start.y + kMinNewFrame;
        else
            start.y = end.y - kMinNewFrame;
    }
    const RECT& ref = m_rcFrameRef;
    // Only distances are kept, always stored as zero or negative, and the frame control itself
    // does not move here; the next command 6 reads them back.
    m_nInsetLeft = -std::abs(start.x - ref.left);
    m_nInsetTop = -std::abs(start.y - ref.top);
    m_nInsetRight = -std::abs(end.x - ref.right);
    m_nInsetBottom = -std::abs(end.y - ref.bottom);
    // Source pixels; no scale (after ResetImageFile) gives none.
    auto toSource = [this](int inset, int limit) {
        // Written as a negated comparison so that a NaN scale is caught along with zero, before
        // the division.
        if (!(m_fScale > 0)) return 0;
        // The fraction is cut off and the result capped at the picture's size. An inset of -100 at
        // scale 0.25 gives 400 source pixels.
        return std::min(std::abs(static_cast<int>(inset / m_fScale)), limit);
    };
    m_nCropLeft = toSource(m_nInsetLeft, m_nImageWidth);
    m_nCropTop = toSource(m_nInsetTop, m_nImageHeight);
    m_nCropRight = toSource(m_nInsetRight, m_nImageWidth);
    m_nCropBottom = toSource(m_nInsetBottom, m_nImageHeight);
    NeedUpdate();
}

// ---- Mouse handling ----------------------------------------------------------------

bool ImageControlEx2::HandleFrameEvent(TEventUI& event) {
    // Returning true ends the event here; false lets DoEvent pass it on to the base class as well.
    const POINT pt = event.ptMouse;
    const RECT parent = m_pParent ? m_pParent->GetPos() : m_rcItem;
    const bool inParent = PtInRect(&parent, pt) != 0;
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled() && inParent && PtInRect(&m_rcItem, pt)) {
                if (m_bFrameMode && m_pRubberBand) {
                    if (!m_pRubberBand->IsVisible()) m_pRubberBand->SetVisible(true);
                    m_nHitCode = FrameHitTest(pt.x, pt.y);
                }
                m_bButtonDown = 1;
                m_ptPress = pt;
                m_rcItemAtPress = m_rcItem;
                if (m_bFrameMode) m_ptNewFrameStart = pt;
            }
            return false;
        // Consumed so that the base class does not put its own cursor over the shape chosen by the
        // hit test.
        case UIEVENT_SETCURSOR:
            return true;
        case UIEVENT_SCROLLWHEEL:
            if (m_pWatermarkSetWindow && m_watermark.nPosition == 9) ZoomWatermark(event);
            return false;
        case UIEVENT_BUTTONUP:
            if (inParent) {
                m_bButtonDown = 0;
                m_ptPress = pt;
                m_rcItemAtPress = m_rcItem;
                m_nHitCode = kHitNone;
                ::ReleaseCapture();
            }
            return false;
        case UIEVENT_MOUSEMOVE: {
            if (m_matView.empty()) return false;
            // A release outside the parent does not clear the flag below, so the real button state
            // is checked on each move; a non-negative result means the button is up.
            if (m_bButtonDown && GetAsyncKeyState(VK_LBUTTON) >= 0) m_bButtonDown = 0;
            if (m_bFrameMode) {
                // The returned code is dropped on purpose: m_nHitCode stays as it was at the
                // press, so a drag keeps its part even when the pointer crosses another one.
                if (m_pRubberBand && m_pRubberBand->IsVisible())
                    FrameHitTest(pt.x, pt.y);
                else
                    ShowCursor(IDC_CROSS);
            }
            // There is no test for the parent here, so an edge drag goes on when the pointer
            // leaves it, unlike drawing a new frame.
            if (m_nHitCode != kHitNone && m_bButtonDown) {
                if (m_pRubberBand) DragFramePart(pt);
                return false;
            }
            if (inParent && m_bButtonDown) {
                if (m_bFrameMode && m_pRubberBand) {
                    DrawNewFrame(pt);
                    return false;
                }
                const bool nearEdge = pt.x - parent.left <= kParentEdge || parent.right - pt.x <= kParentEdge ||
                                      pt.y - parent.top <= kParentEdge || parent.bottom - pt.y <= kParentEdge;
                return !nearEdge;
            }
            return false;
        }
        case UIEVENT_MOUSEHOVER:
            // Just the first hover reaches the base class until a leave resets the flag; the leave
            // below is paired the same way.
            if (m_bHover) return true;
            m_bHover = 1;
            return false;
        case UIEVENT_MOUSELEAVE:
            if (!m_bHover) return true;
            m_bHover = 0;
            return false;
        default:
            return false;
    }
}

void ImageControlEx2::DoEvent(TEventUI& event) {
    if (m_bRedraw && HandleFrameEvent(event)) return;
    CHorizontalLayoutUI::DoEvent(event);
}
