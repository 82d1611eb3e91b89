// The floating piece of the frame selection: lifting the framed area out of
// the view picture, dropping it back, committing, deleting or abandoning it,
// and copying it to the clipboard; drawing objects committed into the picture.
#include "canvas/DrawObject.h"
#include "canvas/ImageControlEx.h"
#include "canvas/RubberBandControl.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ui/CvvImage.h"
#include "core/ui/DcDrawing.h"
#include "platform/win/WinTime.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>

namespace {

bool Holds(CvvImage* holder) { return holder && holder->GetImage(); }

}  // namespace

// Returns 1 when a piece was lifted and 0 when there is nothing to lift: no frame, no picture, an
// empty frame, or a frame wholly beside the picture.
int ImageControlEx::CutSelection() {
    FinishPendingImage();
    if (!m_pRubberBand || !Holds(m_pViewImage)) return 0;
    const RECT r = GetFrameRectInImage();  // x, y, width, height
    if (r.right <= 0 || r.bottom <= 0) return 0;
    cv::Mat& view = *m_pViewImage->GetImage();
    const cv::Rect area(r.left, r.top, r.right, r.bottom);
    // A frame at x = -10 and 100 wide gives an inside part at x = 0 and 90 wide, which lands at x
    // = 10 in the piece; the 10 columns outside the picture stay white.
    const cv::Rect inside = area & cv::Rect(0, 0, view.cols, view.rows);
    if (inside.empty()) return 0;
    cv::Mat piece(area.size(), view.type(), cv::Scalar::all(255));
    view(inside).copyTo(piece(inside - area.tl()));
    m_floatPiece = piece;

    char name[64];
    std::snprintf(name, sizeof name, "temp%lu.jpg", static_cast<unsigned long>(GetTickCount()));
    m_strPieceFile = CPublicData::GetYelkTempPath() + name;
    m_strTempFile = m_strPieceFile;
    try {
        // A failed write, whether reported by false or by an exception, is logged and the cut goes
        // on, because pasting uses the piece in memory and not the file.
        if (!cv::imwrite(m_strPieceFile, m_floatPiece))
            LOG_ERROR("writing the piece %s failed", m_strPieceFile.c_str());
    } catch (const cv::Exception& e) {
        LOG_ERROR("writing the piece %s failed: %s", m_strPieceFile.c_str(), e.what());
    }
    m_pRubberBand->SetImageFile(m_strPieceFile);
    // The whole area it came from turns white.
    view(inside).setTo(cv::Scalar::all(255));
    m_replay.Untracked();
    // The white was written in place, so the picture keeps its address, size and type. A paint key
    // made of these cannot show the change, which therefore has to be announced.
    ViewPictureChanged();
    Invalidate();
    m_bModified = 1;
    return 1;
}

// Puts the piece at the frame's place. The work is done on a clone, so a false return leaves the
// view picture as it was; the piece itself is kept for the caller to release.
bool ImageControlEx::PasteSelection() {
    FinishPendingImage();
    if (m_floatPiece.empty() || !m_pRubberBand || !Holds(m_pViewImage)) return false;
    const RECT r = GetFrameRectInImage();
    if (r.right <= 0 || r.bottom <= 0) return false;
    const RECT f = m_pRubberBand->GetPos();
    if (f.left < m_rcImage.left || f.top < m_rcImage.top) return false;
    // From window to picture pixels: a frame 100 pixels right of the picture's edge at scale 1.25
    // gives dx = 80.
    const int dx = static_cast<int>((f.left - m_rcImage.left) / m_fScale);
    const int dy = static_cast<int>((f.top - m_rcImage.top) / m_fScale);
    cv::Mat work = m_pViewImage->GetImage()->clone();
    // With another type the final copyTo would allocate a new matrix for its temporary target and
    // leave work unchanged.
    if (work.empty() || work.type() != m_floatPiece.type()) return false;
    // Where it would overhang the right or bottom edge the piece is squeezed.
    int pw = m_floatPiece.cols, ph = m_floatPiece.rows;
    if (work.rows < dy + ph) ph = work.rows - dy;
    // In a picture 800 wide, a piece 200 wide at dx = 700 gets pw = 100: the whole piece is scaled
    // to half its width, not cut off.
    if (work.cols < dx + pw) pw = work.cols - dx;
    if (pw <= 0 || ph <= 0) return false;
    cv::Mat fitted;
    cv::resize(m_floatPiece, fitted, cv::Size(pw, ph), 0, 0, cv::INTER_LINEAR);
    fitted.copyTo(work(cv::Rect(dx, dy, pw, ph)));
    m_pViewImage->CopyOf(work, -1);
    m_replay.Untracked();
    ViewPictureChanged();
    m_pRubberBand->SetImageFile("");
    return true;
}

// Scales the piece to the frame's present size, pastes it and ends the selection. The closing
// steps run whether or not the paste succeeded.
void ImageControlEx::ApplySelection() {
    FinishPendingImage();
    if (m_floatPiece.empty()) return;
    if (!m_strTempFile.empty()) std::remove(m_strTempFile.c_str());
    if (m_pRubberBand && m_fScale > 0) {
        const int fw = static_cast<int>(m_pRubberBand->GetWidth() / m_fScale);
        const int fh = static_cast<int>(m_pRubberBand->GetHeight() / m_fScale);
        // A frame smaller than one picture pixel leaves the piece at its own size, since
        // cv::resize does not accept an empty target size.
        if (fw > 0 && fh > 0) cv::resize(m_floatPiece, m_floatPiece, cv::Size(fw, fh), 0, 0, cv::INTER_LINEAR);
    }
    if (!PasteSelection()) {
        std::printf("图像融合出错\n");
        std::fflush(stdout);
    }
    m_bSelectionPending = false;
    m_floatPiece.release();
    HideCropControls();
    Invalidate();
}

bool ImageControlEx::DeleteSelection() {
    FinishPendingImage();
    // An empty rectangle makes CopySelectionToClipboard return 0, as it has no cut size to scale
    // from.
    m_rcFrameAtCut = RECT{};
    if (m_nPointerState == 7 && m_nEditMode == 1 && m_bSelectionPending) {
        LiftPendingSelection();
        m_bSelectionCommitted = true;
    }
    if (!m_pRubberBand) return false;
    m_pRubberBand->SetImageFile("");
    m_pRubberBand->SetVisible(false);
    if (m_pCornerOverlay) m_pCornerOverlay->SetVisible(false);
    m_pRubberBand->CollapseFrame();
    Invalidate();
    return true;
}

// Reloads the view picture from its file, but just in edit mode 1 with the frame hidden. True
// comes back in the other cases too and does not tell that a reload took place.
bool ImageControlEx::RestoreViewImage() {
    FinishPendingImage();
    if (m_pRubberBand && !m_pRubberBand->IsVisible() && m_nEditMode == 1) {
        // Announced before the old picture is deleted, because a new one of the same size may get
        // the same address and would then look unchanged to a paint key.
        ViewPictureChanged();
        m_replay.Clear();
        delete m_pViewImage;
        m_pViewImage = new CvvImage;
        m_pViewImage->Load(m_strImageFile, 1);
        m_floatPiece.release();
        m_pRubberBand->SetImageFile("");
    }
    return true;
}

// The result is 1 once the bitmap was handed over, else 0. copied may be null; it is written when
// the frame is missing or hidden and on success.
int ImageControlEx::CopySelectionToClipboard(HWND owner, int* copied) {
    FinishPendingImage();
    if (!m_pRubberBand || !m_pRubberBand->IsVisible()) {
        if (copied) *copied = 0;
        return 0;
    }
    const int cutWidth = m_rcFrameAtCut.right - m_rcFrameAtCut.left;
    const int cutHeight = m_rcFrameAtCut.bottom - m_rcFrameAtCut.top;
    if (m_floatPiece.empty() || cutWidth == 0 || cutHeight == 0) return 0;
    // The piece at the size the frame shows it now.
    const float ex = static_cast<float>(m_pRubberBand->GetWidth()) / cutWidth;
    const float ey = static_cast<float>(m_pRubberBand->GetHeight()) / cutHeight;
    // A frame cut at 200 wide and now 300 wide gives ex = 1.5, so a piece of 160 columns is copied
    // as 240.
    const int w = static_cast<int>(m_floatPiece.cols * ex), h = static_cast<int>(m_floatPiece.rows * ey);
    if (w < 1 || h < 1) return 0;
    cv::Mat shown;
    // Area averaging avoids moiré when shrinking; the width alone chooses the method.
    cv::resize(m_floatPiece, shown, cv::Size(w, h), 0, 0, w < m_floatPiece.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
    HBITMAP bitmap = IplImageToBitmap(&shown);
    if (!bitmap) return 0;
    if (!OpenClipboard(owner)) {
        DeleteObject(bitmap);
        return 0;
    }
    EmptyClipboard();
    // From here the clipboard owns the bitmap, so it is deleted above just when the clipboard
    // could not be opened.
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
    if (copied) *copied = 1;
    return 1;
}

bool ImageControlEx::CommitDrawObject() {
    FinishPendingImage();
    if (!m_pDrawObject || !Holds(m_pViewImage)) return false;
    UpdateScale();
    // Written as a negation so that a scale that is not a number is refused along with zero and
    // negative ones.
    if (!(m_fScale > 0)) return false;
    cv::Mat& view = *m_pViewImage->GetImage();
    const bool drawn = DrawObjectIntoPicture(*m_pDrawObject, view, POINT{m_rcImage.left, m_rcImage.top}, m_fScale);
    // Done even when nothing was reported as drawn, since the drawing works directly on the view's
    // pixels; the modified mark waits for success.
    m_replay.Untracked();
    ViewPictureChanged();
    if (!drawn) return false;
    m_bModified = 1;
    Invalidate();
    return true;
}
