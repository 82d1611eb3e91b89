/*
 * Shows a scaled picture on which the user corrects a page outline (mode 1) or a cropping
 * quadrilateral (mode 2). SetImageFile reads the file and makes the plain view from it; the draw
 * functions copy that view into the overlay and add the shapes, and PaintBkImage puts the overlay
 * on screen. The view size and the mode must be set before the file, since the scale and the edge
 * detection depend on them. Shapes are kept in view pixels, and mouse events change them and draw
 * again. Code that gives the overlay new contents must also reset its two caches through
 * OverlayReplaced.
 */
#include "canvas/ImageControlEx3.h"

#include "canvas/ImageControlEx3Overlay.h"
#include "core/EdgeGeometry.h"
#include "core/FileListAccess.h"
#include "core/ImageDrawing.h"
#include "core/LogWriter.h"
#include "core/ui/DcDrawing.h"
#include "platform/base/FileChecks.h"
#include "platform/base/WholePicture.h"
#include "platform/pagora/Pagora.h"

#include <opencv2/imgproc.hpp>

#include <cstring>

namespace {

// OpenCV's order is blue, green, red, so this is an orange.
const cv::Scalar kOutlineColour(58, 151, 255);
constexpr int kMarkRadius = 5;

// The order in which a press tests the selected parts.
constexpr int kGrabOrder[] = {kEdgePartLeft, kEdgePartMiddle, kEdgePartRight, kEdgePartLT,
                              kEdgePartRT,   kEdgePartLB,     kEdgePartRB};

// A point at (0, 0) stands for one that is not set, so a real point exactly at the origin counts
// as missing too.
bool IsZero(PG_Point2f p) { return p.x == 0 && p.y == 0; }

float Distance(PG_Point2f a, PG_Point2f b) { return GetDistanceF(a.x, a.y, b.x, b.y); }

cv::Point2f Cv(PG_Point2f p) { return cv::Point2f(p.x, p.y); }

// Takes a single part, not a mix of several: a value that is none of the three lines gives null,
// and callers use that to go on to the curves.
PG_Point2f* LineOf(EdgeAdjustRecord& r, int part) {
    switch (part) {
        case kEdgePartLeft:
            return r.lineLeft;
        case kEdgePartMiddle:
            return r.lineMiddle;
        case kEdgePartRight:
            return r.lineRight;
        default:
            return nullptr;
    }
}

EdgeCurve* CurveOf(EdgeAdjustRecord& r, int part) {
    switch (part) {
        case kEdgePartLT:
            return &r.LT;
        case kEdgePartRT:
            return &r.RT;
        case kEdgePartLB:
            return &r.LB;
        case kEdgePartRB:
            return &r.RB;
        default:
            return nullptr;
    }
}

// A curve needs at least two control points; with fewer, its old points stay as they are.
void Recompute(EdgeCurve& c) {
    if (c.ctrlCount >= 2) PG_GetCurveFromCtrlPoints(c.ctrlPoints, c.ctrlCount, c.points, &c.pointCount);
}

}  // namespace

ImageControlEx3::ImageControlEx3(CAuxPreviewWindow* owner) : m_pAuxPreviewWindow(owner) {}
ImageControlEx3::ImageControlEx3(IEdgeControlOwner* mainWindow) : m_pMainWindow(mainWindow) {}
ImageControlEx3::~ImageControlEx3() { ReleaseImages(); }

LPCTSTR ImageControlEx3::GetClass() const { return "ImageControlEx3UI"; }

LPVOID ImageControlEx3::GetInterface(LPCTSTR pstrName) {
    if (std::strcmp(pstrName, "ImageControlEx3") == 0) return this;
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

// The control keeps the cursor its mouse moves chose.
UINT ImageControlEx3::GetControlFlags() const { return UIFLAG_SETCURSOR; }

void ImageControlEx3::ReleaseImages() {
    m_matSource.release();
    m_matView.release();
    m_matOverlay.release();
    m_matPreview.release();
    m_matDevice.release();
    OverlayReplaced();
}

// To be called whenever the overlay gets other contents. Otherwise a paint could show the old
// device copy, and DrawCutOverlay would repair only narrow bands of a picture that is no longer
// there.
void ImageControlEx3::OverlayReplaced() {
    m_bDeviceValid = false;
    m_bCutDrawn = false;
}

// Starts editing with nothing selected, hovered or changed. The mode, the pictures and the shapes
// stay.
void ImageControlEx3::ResetEditState() {
    m_nEditState = kEditing;
    m_nCutHandle = 0;
    m_bChanged = false;
    m_nSelectedParts = 0;
}

// Takes effect at the next SetImageFile, where the scale is worked out.
void ImageControlEx3::SetViewSize(int32_t width, int32_t height) {
    m_nViewWidth = width;
    m_nViewHeight = height;
}

void ImageControlEx3::SetImageFile(const std::string& path) {
    // Stored before the checks, so a file that fails to load is remembered too, and PaintBkImage
    // then no longer falls back to the base class.
    m_strImageFile = path;
    // A missing file clears the pictures without a log line, while one that exists but cannot be
    // read is logged.
    if (!yp::base::PathExists(path)) {
        ReleaseImages();
        return;
    }
    std::string why;
    if (!yp::base::ReadWholePicture(path, m_matSource, &why)) {
        LOG_ERROR("Read Image Failed, %s, FileName = %s", why.c_str(), path.c_str());
        ReleaseImages();
        return;
    }
    const float sx = static_cast<float>(m_nViewWidth) / m_matSource.cols;
    const float sy = static_cast<float>(m_nViewHeight) / m_matSource.rows;
    // The smaller ratio lets the whole picture fit. For 1600 x 900 in a view of 800 x 600 the
    // ratios are 0.5 and 0.667, so it is shown at 800 x 450.
    m_fScale = sx < sy ? sx : sy;
    if (m_nMode == 1) {
        EdgeAdjustRecord detected{};
        // Detection reads the file itself and answers in its full-size pixels, so lines and curves
        // are scaled to the view before they are stored.
        PG_DetectEdge4UnfoldPage_W(path.c_str(), &detected);
        for (PG_Point2f* line : {detected.lineLeft, detected.lineMiddle, detected.lineRight})
            for (int i = 0; i < 2; ++i) line[i] = ScalePt(line[i], m_fScale);
        for (EdgeCurve* c : {&detected.RT, &detected.RB, &detected.LT, &detected.LB}) ScaleCurve(*c, m_fScale);
        m_edgeEdit = detected;
        // This second copy is left alone by the editing, so that RestoreEdge can bring back single
        // parts or the whole outline.
        m_edgeDetected = detected;
    }
    OverlayReplaced();
    const int w = static_cast<int>(m_matSource.cols * m_fScale), h = static_cast<int>(m_matSource.rows * m_fScale);
    // A very flat picture can lose a side when the fraction is cut: 4000 x 3 at 0.1 gives a height
    // of 0, and cv::resize throws on an empty size.
    if (w < 1 || h < 1) {
        // No room to show it in.
        m_matView.release();
        m_matOverlay.release();
        return;
    }
    // Only the plain view is made here. It reaches the screen when a draw function copies it into
    // the overlay.
    cv::resize(m_matSource, m_matView, cv::Size(w, h), 0, 0, cv::INTER_AREA);
}

void ImageControlEx3::SetImage(const cv::Mat& picture) {
    // A copy of its own, because a plain assignment would share pixels with the caller and later
    // drawing would change them.
    m_matOverlay = picture.clone();
    OverlayReplaced();
}

// The view sizes are those of the overlay, so they stay at -1 until something has been drawn or
// set, even if a file is loaded.
int32_t ImageControlEx3::GetViewImageWidth() const { return m_matOverlay.empty() ? -1 : m_matOverlay.cols; }
int32_t ImageControlEx3::GetViewImageHeight() const { return m_matOverlay.empty() ? -1 : m_matOverlay.rows; }
CImageSize ImageControlEx3::GetViewImageSize() const {
    return m_matOverlay.empty() ? CImageSize(-1, -1) : CImageSize(m_matOverlay.cols, m_matOverlay.rows);
}

void ImageControlEx3::RefreshView() {
    const int cw = m_rcItem.right - m_rcItem.left, ch = m_rcItem.bottom - m_rcItem.top;
    // A control without a size yet keeps its ratios.
    if (!m_matOverlay.empty() && cw > 0 && ch > 0) {
        // Overlay pixels for each control pixel: an overlay 800 wide in a control 400 wide gives
        // 2, and ToView then turns a mouse offset of 100 into 200.
        m_fRatioX = static_cast<float>(m_matOverlay.cols) / cw;
        m_fRatioY = static_cast<float>(m_matOverlay.rows) / ch;
    }
    Invalidate();
}

// With mode 0 the events go to the base class again. The stored file path is kept.
void ImageControlEx3::ExitMode() {
    m_nEditState = 0;
    m_nCutHandle = 0;
    m_bChanged = false;
    m_nSelectedParts = 0;
    m_nMode = 0;
    ReleaseImages();
}

// ---- Overlays -------------------------------------------------------------------

void ImageControlEx3::DrawEdgeOverlay() {
    if (m_matView.empty()) return;
    // Starting from the plain view removes the outline of the last drawing, which has no other way
    // of being erased.
    m_matView.copyTo(m_matOverlay);
    OverlayReplaced();
    for (int part : {kEdgePartLeft, kEdgePartMiddle, kEdgePartRight}) {
        const PG_Point2f* line = LineOf(m_edgeEdit, part);
        const bool selected = (m_nSelectedParts & part) != 0;
        DrawStyledLine(m_matOverlay, Cv(line[0]), Cv(line[1]), kOutlineColour, selected ? 2 : 1, kLineSolid);
        if (!selected) continue;
        // A selected line gets a square of 5 pixels to each side around both ends, showing where
        // it can be grabbed.
        for (int i = 0; i < 2; ++i)
            cv::rectangle(m_matOverlay, cv::Point2f(line[i].x - kMarkRadius, line[i].y - kMarkRadius),
                          cv::Point2f(line[i].x + kMarkRadius, line[i].y + kMarkRadius), kOutlineColour, 1,
                          cv::LINE_AA);
    }
    for (int part : {kEdgePartLT, kEdgePartRT, kEdgePartLB, kEdgePartRB}) {
        const EdgeCurve& c = *CurveOf(m_edgeEdit, part);
        const bool selected = (m_nSelectedParts & part) != 0;
        // The count is held within the array, whatever the record says. With fewer than two points
        // no segment is drawn.
        const int count = std::min<int>(std::max<int>(c.pointCount, 0), kEdgeCurveMaxPoints);
        for (int i = 1; i < count; ++i)
            DrawStyledLine(m_matOverlay, Cv(c.points[i - 1]), Cv(c.points[i]), kOutlineColour, selected ? 2 : 1,
                           kLineSolid);
        if (!selected) continue;
        // Control points are limited in the same way, and those at (0, 0) are skipped as not set.
        const int marks = std::min<int>(std::max<int>(c.ctrlCount, 0), kEdgeCurveMaxCtrlPoints);
        for (int i = 0; i < marks; ++i)
            if (!IsZero(c.ctrlPoints[i]))
                cv::circle(m_matOverlay, cv::Point(cvRound(c.ctrlPoints[i].x), cvRound(c.ctrlPoints[i].y)), kMarkRadius,
                           kOutlineColour, 1, cv::LINE_AA);
    }
    RefreshView();
}

void ImageControlEx3::DrawCutOverlay() {
    if (m_matView.empty()) return;
    // Bands can be repaired only if the overlay still holds the last cut drawing in the size and
    // type of the view. After a new file or an outline drawing the full copy below is needed.
    if (m_bCutDrawn && m_matOverlay.size() == m_matView.size() && m_matOverlay.type() == m_matView.type()) {
        // Only the bands of the shapes are drawn again (a hover changes none).
        const std::vector<cv::Rect> rewritten = RedrawCutShapes(m_matOverlay, m_matView, m_cutDrawn, m_cutPoints);
        // The same bands go into the device copy, so the next paint need not convert the whole
        // picture.
        if (m_bDeviceValid) CopyRectsToDevicePicture(m_matOverlay, m_matDevice, rewritten);
    } else {
        m_matView.copyTo(m_matOverlay);
        m_bDeviceValid = false;
        DrawCutShapes(m_matOverlay, m_cutPoints);
    }
    // Kept for the next call, which must restore the background under the shapes as they were
    // drawn, not as they are by then.
    m_cutDrawn = m_cutPoints;
    m_bCutDrawn = true;
    RefreshView();
}

void ImageControlEx3::InitCutPoints() {
    ImageUnitCells record;
    // Without a valid index or a record the points stay as they were.
    if (m_nFileIndex < 0 || !CopyFileRecord(m_nFileIndex, &record)) return;
    const PG_Point2f* c = record.cutResult.corners;
    SetCutPoints(c[0], c[1], c[2], c[3]);
}

void ImageControlEx3::SetCutPoints(PG_Point2f c0, PG_Point2f c1, PG_Point2f c2, PG_Point2f c3) {
    const PG_Point2f corners[4] = {c0, c1, c2, c3};
    for (int i = 0; i < 4; ++i) {
        // The corners arrive in full-size pixels, so the file must be loaded first for m_fScale to
        // match it.
        m_cutPointsAtGrab[i] = ScalePt(corners[i], m_fScale);
        m_cutPoints[i] = m_cutPointsAtGrab[i];
    }
    // The midpoints are derived from the four corners and complete the eight handles. Both sets
    // get them, as the next drag starts from the one kept for grabbing.
    UpdateCutMidpoints(m_cutPoints);
    UpdateCutMidpoints(m_cutPointsAtGrab);
}

// ---- Drawing parts anew ---------------------------------------------------------

void ImageControlEx3::DeleteLine(int32_t part) {
    // Empties the part and makes it the one that AddEdgePoint fills with the next presses. Nothing
    // is redrawn here.
    if (PG_Point2f* line = LineOf(m_edgeEdit, part)) {
        line[0] = line[1] = PG_Point2f{0, 0};
    } else if (EdgeCurve* c = CurveOf(m_edgeEdit, part)) {
        std::memset(c, 0, sizeof(EdgeCurve));
    } else {
        // A value that names no line or curve also stops a drawing already under way.
        m_nDrawingPart = 0;
        return;
    }
    m_nDrawingPart = part;
}

void ImageControlEx3::RestoreEdge(int32_t part) {
    // Part 0 means the whole outline: all edits are dropped, a part being drawn is given up, and
    // the result is shown at once.
    if (part == 0) {
        m_edgeEdit = m_edgeDetected;
        m_nDrawingPart = 0;
        m_bChanged = false;
        DrawEdgeOverlay();
        return;
    }
    if (PG_Point2f* line = LineOf(m_edgeEdit, part)) {
        // Only a line with a missing end gets the detected one back; a complete line stays as the
        // user drew it.
        if (IsZero(line[0]) || IsZero(line[1])) {
            const PG_Point2f* detected = LineOf(m_edgeDetected, part);
            line[0] = detected[0];
            line[1] = detected[1];
        }
    } else if (EdgeCurve* c = CurveOf(m_edgeEdit, part)) {
        // Likewise for a curve: two control points are enough to keep it.
        if (c->ctrlCount < 2) *c = *CurveOf(m_edgeDetected, part);
    }
}

void ImageControlEx3::EnableOwnerButtons() {
    // The pointer is set only by the constructor for the main window; a control made for the other
    // owner has no buttons to enable here.
    if (m_pMainWindow) m_pMainWindow->EnableAuxActionButtons();
}

void ImageControlEx3::AddEdgePoint(PG_Point2f p) {
    // No part has been emptied for drawing, so the press adds nothing.
    if (m_nDrawingPart == 0) return;
    if (PG_Point2f* line = LineOf(m_edgeEdit, m_nDrawingPart)) {
        // A line takes two presses. DeleteLine left both ends at (0, 0), so the first press sets
        // the start, and the second finds it set, stores the end and finishes the part.
        if (!IsZero(line[0])) {
            line[1] = p;
            m_nDrawingPart = 0;
            EnableOwnerButtons();
        } else {
            line[0] = p;
        }
    } else if (EdgeCurve* c = CurveOf(m_edgeEdit, m_nDrawingPart)) {
        // The count is checked before writing, so a full curve ignores further points.
        if (c->ctrlCount >= 0 && c->ctrlCount < kEdgeCurveMaxCtrlPoints) {
            c->ctrlPoints[c->ctrlCount] = p;
            ++c->ctrlCount;
        }
        if (c->ctrlCount >= 2) {
            Recompute(*c);
            m_bChanged = true;
        }
        // A count of 15 or more ends the drawing. The buttons are already enabled from the third
        // point on, while more points can follow.
        if (c->ctrlCount > 14) m_nDrawingPart = 0;
        if (c->ctrlCount >= 3) EnableOwnerButtons();
    }
    DrawEdgeOverlay();
}

// ---- Grabbing and dragging the outline -----------------------------------------

bool ImageControlEx3::HitTestLineBody(const PG_Point2f* line, PG_Point2f p) {
    if (IsZero(line[0]) || IsZero(line[1])) return false;
    const PG_Point2f a = line[0].y <= line[1].y ? line[0] : line[1];
    const PG_Point2f b = line[0].y <= line[1].y ? line[1] : line[0];
    const float d = GetPointToLineDistance(Cv(p), Cv(a), Cv(b));
    // Written with a negation so that a distance that is not a number counts as a miss.
    if (!(d <= kGrabReach)) return false;
    // The ends are kept as they were when grabbed, because moving the whole line is measured from
    // them.
    m_lineAtGrab[0] = line[0];
    m_lineAtGrab[1] = line[1];
    return true;
}

bool ImageControlEx3::GrabEdgeHandle(PG_Point2f p) {
    for (int part : kGrabOrder) {
        if ((m_nSelectedParts & part) == 0) continue;
        int handle = -1;
        if (PG_Point2f* line = LineOf(m_edgeEdit, part)) {
            // The ends come before the body: a press near an end also lies near the line and would
            // otherwise move all of it. Handles 0 and 1 are the ends, 2 is the body.
            if (Distance(p, line[0]) <= kGrabReach)
                handle = 0;
            else if (Distance(p, line[1]) <= kGrabReach)
                handle = 1;
            else if (HitTestLineBody(line, p))
                handle = 2;
        } else {
            const EdgeCurve& c = *CurveOf(m_edgeEdit, part);
            // Here the handle is the index of the control point, and the first one within reach
            // wins.
            const int count = std::min<int>(c.ctrlCount, kEdgeCurveMaxCtrlPoints);
            for (int i = 0; i < count && handle < 0; ++i)
                if (Distance(p, c.ctrlPoints[i]) <= kGrabReach) handle = i;
        }
        if (handle >= 0) {
            m_nDragPart = m_nSelectedParts;
            m_nDragHandle = handle;
            return true;
        }
    }
    return false;
}

void ImageControlEx3::OnEdgeMouseMove(PG_Point2f p) {
    // During a drag each move goes to the grabbed handle, and the cursor keeps its shape.
    if (m_nDragPart != 0) {
        MoveEdgeHandle(m_nDragPart, p, m_nDragHandle);
        return;
    }
    // The first selected line, then the first selected curve.
    bool over = false;
    for (int part : {kEdgePartMiddle, kEdgePartLeft, kEdgePartRight}) {
        if ((m_nSelectedParts & part) == 0) continue;
        const PG_Point2f* line = LineOf(m_edgeEdit, part);
        over = Distance(p, line[0]) < kGrabReach || Distance(p, line[1]) < kGrabReach ||
               GetPointToLineDistance(Cv(p), Cv(line[0]), Cv(line[1])) < kGrabReach;
        break;
    }
    if (!over) {
        for (int part : {kEdgePartLT, kEdgePartRT, kEdgePartLB, kEdgePartRB}) {
            if ((m_nSelectedParts & part) == 0) continue;
            const EdgeCurve& c = *CurveOf(m_edgeEdit, part);
            const int count = std::min<int>(c.ctrlCount, kEdgeCurveMaxCtrlPoints);
            for (int i = 0; i < count && !over; ++i) over = Distance(p, c.ctrlPoints[i]) < kGrabReach;
            break;
        }
    }
    ::SetCursor(LoadCursor(nullptr, over ? IDC_SIZEALL : IDC_ARROW));
}

void ImageControlEx3::MoveEdgeHandle(int32_t part, PG_Point2f p, int32_t handle) {
    // A handle of -1 means that nothing is grabbed, and without an overlay there are no limits to
    // hold the point in.
    if (handle < 0 || m_matOverlay.empty()) return;
    const int w = m_matOverlay.cols, h = m_matOverlay.rows;
    if (p.x < 0 || p.x > w || p.y < 0 || p.y > h) p = ClampPoint2f(p, 0, 0, w, h);
    if (PG_Point2f* line = LineOf(m_edgeEdit, part)) {
        m_bChanged = true;
        if (handle == 0 || handle == 1) {
            line[handle] = p;
        } else if (handle == 2) {
            // The shift is taken from the place of the press, not from the last move. After a
            // press at x = 100, a move to 130 puts the ends 30 to the right of where they were
            // grabbed, so small errors do not add up.
            const PG_Point2f down = ToView(m_ptButtonDown);
            const float dx = p.x - down.x, dy = p.y - down.y;
            // Each end is held inside the picture by itself, so a line pushed against the border
            // can change its slope or length.
            for (int i = 0; i < 2; ++i)
                line[i] = ClampPoint2f(PG_Point2f{m_lineAtGrab[i].x + dx, m_lineAtGrab[i].y + dy}, 0, 0, w, h);
        }
    } else if (EdgeCurve* c = CurveOf(m_edgeEdit, part)) {
        if (handle >= c->ctrlCount || handle >= kEdgeCurveMaxCtrlPoints) return;
        c->ctrlPoints[handle] = p;
        // The drawn points derive from the control points and must follow at once, since
        // DrawEdgeOverlay draws only the stored ones.
        Recompute(*c);
        m_bChanged = true;
    } else {
        return;
    }
    DrawEdgeOverlay();
}

void ImageControlEx3::EndEdgeDrag() {
    m_nDragPart = 0;
    m_nDragHandle = -1;
}

// ---- The quadrilateral ----------------------------------------------------------

void ImageControlEx3::HoverCutHandle(POINT pt) {
    // Cut points are in view pixels, so adding the control's corner is enough to compare them with
    // the mouse.
    auto within = [&](int i) {
        const int x = static_cast<int>(m_cutPoints[i].x + m_rcItem.left);
        const int y = static_cast<int>(m_cutPoints[i].y + m_rcItem.top);
        return GetDistance(x, y, pt.x, pt.y) <= kCutReach;
    };
    // A hovered handle stays hovered while it is within reach, whatever
    // else comes near.
    if (m_nCutHandle >= 1 && m_nCutHandle <= 8 && within(m_nCutHandle - 1)) {
        ::SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
        return;
    }
    for (int i = 0; i < 8; ++i) {
        if (!within(i)) continue;
        // The handle number also carries the state: 0 is none, 1 to 8 a hovered point, 11 to 18
        // the same point while dragged.
        m_nCutHandle = i + 1;
        ::SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
        return;
    }
    m_nCutHandle = 0;
    ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void ImageControlEx3::MoveCutHandle(int32_t handle, POINT pt) {
    // Only the numbers of a drag pass; subtracting 11 gives the index 0 to 7.
    if (m_matView.empty() || handle < 11 || handle > 18) return;
    const PG_Point2f mouse{static_cast<float>(pt.x - m_rcItem.left), static_cast<float>(pt.y - m_rcItem.top)};
    const int index = MoveCutPoint(m_cutPoints, m_cutPointsAtGrab, handle - 11, mouse, m_matView.cols, m_matView.rows);
    // MoveCutPoint answers with the index to go on with, so the drag follows that handle even if
    // it differs from the one passed in.
    m_nCutHandle = index + 11;
}

// ---- Events ---------------------------------------------------------------------

PG_Point2f ImageControlEx3::ToView(POINT pt) const {
    const float x = static_cast<float>(pt.x - m_rcItem.left), y = static_cast<float>(pt.y - m_rcItem.top);
    // The outline may be shown stretched, so its mouse positions are turned into overlay pixels.
    // The quadrilateral uses plain control offsets.
    if (m_nMode == 1) return PG_Point2f{x * m_fRatioX, y * m_fRatioY};
    return PG_Point2f{x, y};
}

bool ImageControlEx3::InsideParent(POINT pt) const {
    const CControlUI* parent = GetParent();
    // A control without a parent has nothing to lie outside of, so any point counts as inside.
    if (!parent) return true;
    const RECT& rc = parent->GetPos();
    return ::PtInRect(&rc, pt) != FALSE;
}

bool ImageControlEx3::InsideParentAndSelf(POINT pt) const {
    return InsideParent(pt) && ::PtInRect(&m_rcItem, pt) != FALSE;
}

// Hover passes once until the next leave; a leave passes only after a hover.
bool ImageControlEx3::PassHoverOrLeave(TEventUI& event) {
    if (event.Type == UIEVENT_MOUSEHOVER) {
        // True means that the event is dealt with, so a repeated hover is swallowed here without
        // reaching the base class.
        if (m_bHover) return true;
        m_bHover = true;
        CHorizontalLayoutUI::DoEvent(event);
        return true;
    }
    if (event.Type == UIEVENT_MOUSELEAVE) {
        if (!m_bHover) return true;
        m_bHover = false;
        CHorizontalLayoutUI::DoEvent(event);
        return true;
    }
    return false;
}

void ImageControlEx3::DoEvent(TEventUI& event) {
    if (m_nMode == 1)
        DoEdgeEvent(event);
    else if (m_nMode == 2)
        DoCutEvent(event);
    else
        CHorizontalLayoutUI::DoEvent(event);
}

void ImageControlEx3::DoEdgeEvent(TEventUI& event) {
    if (PassHoverOrLeave(event)) return;
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled() && InsideParentAndSelf(event.ptMouse)) {
                const PG_Point2f p = ToView(event.ptMouse);
                // Grabbing comes first: a press on a handle of a selected part moves it, and only
                // a miss can add a point to the part being drawn.
                if (!GrabEdgeHandle(p) && m_nSelectedParts != 0) AddEdgePoint(p);
                // The reference point for moving a whole line; MoveEdgeHandle reads it at each
                // later move.
                m_ptButtonDown = event.ptMouse;
            }
            break;
        case UIEVENT_SETCURSOR:
            // Left without calling the base class, so the cursor chosen during the last mouse move
            // stays.
            return;
        case UIEVENT_BUTTONUP:
            // A release outside the parent does not end the drag here; the next mouse move out
            // there does.
            if (InsideParent(event.ptMouse) && m_nEditState == kEditing) {
                EndEdgeDrag();
                m_ptButtonDown = event.ptMouse;
            }
            m_lineAtGrab[0] = m_lineAtGrab[1] = PG_Point2f{0, 0};
            break;
        case UIEVENT_MOUSEMOVE:
            if (m_matOverlay.empty()) break;
            if (InsideParent(event.ptMouse)) {
                if (m_nEditState == kEditing) OnEdgeMouseMove(ToView(event.ptMouse));
            } else if (m_nDragPart != 0) {
                // Leaving the parent drops the handle, and the part stays where the last move
                // inside put it.
                EndEdgeDrag();
            }
            break;
        default:
            break;
    }
    CHorizontalLayoutUI::DoEvent(event);
}

void ImageControlEx3::DoCutEvent(TEventUI& event) {
    if (PassHoverOrLeave(event)) return;
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled() && InsideParentAndSelf(event.ptMouse)) {
                m_bButtonDown = true;
                m_ptButtonDown = event.ptMouse;
                // Adding 10 turns the hovered handle into a dragged one, 3 into 13. A press away
                // from the handles grabs nothing.
                if (m_nEditState == kEditing && m_nCutHandle >= 1 && m_nCutHandle <= 8) m_nCutHandle += 10;
            }
            break;
        case UIEVENT_SETCURSOR:
            return;
        case UIEVENT_BUTTONUP:
            if (m_nEditState == kEditing && m_nCutHandle >= 11 && m_nCutHandle <= 18) {
                m_nCutHandle -= 10;
                // The finished shape becomes the starting point of the next drag, and the handle
                // goes back to being hovered.
                m_cutPointsAtGrab = m_cutPoints;
            }
            m_bButtonDown = false;
            m_ptButtonDown = event.ptMouse;
            break;
        case UIEVENT_MOUSEMOVE:
            if (m_matOverlay.empty() || m_nEditState != kEditing) break;
            // A drag goes on outside the control as well. MoveCutHandle passes the view size along
            // with each mouse position.
            if (m_nCutHandle >= 11 && m_nCutHandle <= 18) {
                MoveCutHandle(m_nCutHandle, event.ptMouse);
                DrawCutOverlay();
                m_bChanged = true;
            } else {
                HoverCutHandle(event.ptMouse);
                DrawCutOverlay();
            }
            break;
        default:
            break;
    }
    CHorizontalLayoutUI::DoEvent(event);
}

void ImageControlEx3::PaintBkImage(HDC hDC) {
    // With neither a picture nor a file name the control paints like its base class.
    if (m_matOverlay.empty() && m_strImageFile.empty()) {
        CHorizontalLayoutUI::PaintBkImage(hDC);
        return;
    }
    RECT rc{m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.bottom};
    if (m_matOverlay.type() == CV_8UC3 && rc.right - rc.left == m_matOverlay.cols &&
        rc.bottom - rc.top == m_matOverlay.rows) {
        // 1:1 from the device copy: the same pixels without converting them
        // at every paint.
        if (!m_bDeviceValid) {
            // Converted once after each full change of the overlay; the cut drawing then keeps
            // this copy up to date band by band.
            cv::cvtColor(m_matOverlay, m_matDevice, cv::COLOR_BGR2BGRA);
            m_bDeviceValid = true;
        }
        StretchMatToDC(hDC, m_matDevice, &rc);
        return;
    }
    StretchMatToDC(hDC, m_matOverlay, &rc);
}

bool ImageControlEx3::CoversRectOpaquely() const {
    // Pictures without alpha, in a rectangle without round corners.
    const int channels = m_matOverlay.channels();
    // The test for empty is needed by itself, because a new cv::Mat reports 8 bits and one channel
    // and would pass the others.
    return !m_matOverlay.empty() && m_matOverlay.depth() == CV_8U && (channels == 1 || channels == 3) &&
           m_cxyBorderRound.cx == 0 && m_cxyBorderRound.cy == 0;
}

void ImageControlEx3::OnUiThread(const std::function<void()>& work) {
    // Run returns false when the work can no longer be handed over. The update is then lost, and
    // the log line is its only trace.
    if (!m_uiThread.Run(work)) LOG_ERROR("The control's thread is gone; a view update was dropped");
}
