/*
 * Shows one picture, lets it be zoomed and cropped, and saves it. A file is decoded at once by
 * SetImageFile or in the background by BeginImageFile, and both end in TakePictures, which takes
 * ownership of the view picture and the original. A background load is completed by the loader's
 * message or earlier, by the first method that calls FinishPendingImage because it needs the
 * pictures. Painting fits the picture, records where it landed in m_rcImage and then places the
 * crop frame, so the conversions between screen and picture depend on the last paint. Saving
 * writes the view picture; the original only decides whether the file is grey.
 */
#include "canvas/ImageControlEx.h"

#include "canvas/DrawObject.h"
#include "canvas/MultipleRectControl.h"
#include "canvas/RubberBandControl.h"
#include "canvas/ViewPictureLoader.h"
#include "canvas/ViewScrollBars.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PictureEncode.h"
#include "core/PublicData.h"
#include "core/ui/CvvImage.h"
#include "core/ui/DcDrawing.h"

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

int g_nSelectionCutResult = 0;

namespace {

constexpr LPCTSTR kMultipleRectControl = "MultipleRectControl";
constexpr DWORD kFrameLineColour = 0xFF20232D;
constexpr DWORD kBandColour = 0xFFE0E0E0;
constexpr DWORD kOutlineWhite = 0xFFFFFFFF;
constexpr DWORD kOutlineOrange = 0xFFFFA302;
// Posted by the loader's thread to the view's wake handle.
constexpr UINT kPicturesDecoded = WM_APP + 2;

// Signed on purpose of use: a rectangle turned over gives a negative width, which callers test for
// or normalise away.
int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }

// A CvvImage can exist without a picture, as the placeholder during a load does, so both the
// holder and its image are tested.
bool HoldsPicture(CvvImage* holder) { return holder && holder->GetImage(); }

}  // namespace

ImageControlEx::ImageControlEx(ImageViewHost* mainWindow) : m_pMainWindow(mainWindow) { RegisterBrushCursors(); }

ImageControlEx::ImageControlEx() = default;

ImageControlEx::~ImageControlEx() {
    CancelPendingImage();
    // The loader posts to m_hLoadWake, so it goes before the handle. The handle in turn must go
    // before the view, because its handler captured this.
    m_pLoader.reset();
    if (m_hLoadWake) UnregisterWindowHandle(m_hLoadWake);
    DeleteImages();
    if (!m_strPieceFile.empty()) std::remove(m_strPieceFile.c_str());
}

LPCTSTR ImageControlEx::GetClass() const { return "ImageControlExUI"; }

LPVOID ImageControlEx::GetInterface(LPCTSTR pstrName) {
    if (std::strcmp(pstrName, "ImageControlEx") == 0) return this;
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

UINT ImageControlEx::GetControlFlags() const { return UIFLAG_SETCURSOR; }

CControlUI* ImageControlEx::FindChild(LPCTSTR name) const {
    for (CControlUI* c : m_items)
        if (c->GetName() == name) return c;
    return nullptr;
}

void ImageControlEx::SetPos(RECT rc, bool bNeedInvalidate) {
    CHorizontalLayoutUI::SetPos(rc, bNeedInvalidate);
    // The region control covers the whole view rather than taking a share of the horizontal
    // layout, so it is placed again after the layout has run.
    if (CControlUI* rects = FindChild(kMultipleRectControl)) rects->SetPos(m_rcItem, bNeedInvalidate);
    if (m_pScrollBars) m_pScrollBars->Sync();
}

void ImageControlEx::SetVisible(bool bVisible) {
    CHorizontalLayoutUI::SetVisible(bVisible);
    if (m_pScrollBars) m_pScrollBars->Sync();
}

void ImageControlEx::AttachScrollBars(CContainerUI* panel, RECT edges) {
    // Only the first call with a panel has an effect; later ones keep the existing bars.
    if (m_pScrollBars || !panel) return;
    m_pScrollBars = std::make_unique<ViewScrollBars>(this, panel, edges);
    m_pScrollBars->Sync();
}

// ---- Loading -------------------------------------------------------------------

void ImageControlEx::DeleteImages() {
    ViewPictureChanged();
    m_replay.Clear();
    delete m_pViewImage;
    delete m_pOriginalImage;
    // Cleared pointers make a second call harmless: SetImageFile deletes the pictures before
    // decoding and TakePictures does so again.
    m_pViewImage = nullptr;
    m_pOriginalImage = nullptr;
}

// Returns the channel count of the original, or 0 when decoding fails or throws. The path is
// stored before the decode, so it names the new file even after a failure.
int ImageControlEx::SetImageFile(const std::string& path) {
    CancelPendingImage();
    try {
        // The old pictures go first: the decode reuses their memory.
        DeleteImages();
        m_strImageFile = path;
        return TakePictures(DecodeViewPictures(path, false));
    } catch (...) {
        return 0;
    }
}

// Returns the original's channel count, 0 without a usable picture. The view holder is set even
// then, to an empty one if need be. A failed load leaves the visibility as it was, while a load
// lacking either picture hides the view.
int ImageControlEx::TakePictures(ViewPictures pictures) {
    DeleteImages();
    m_bShowsDamaged = pictures.loaded && pictures.damaged;
    m_pViewImage = pictures.view ? pictures.view.release() : new CvvImage;
    if (!pictures.loaded) return 0;
    if (!HoldsPicture(m_pViewImage) || !pictures.original) {
        SetVisible(false);
        return 0;
    }
    SetVisible(true);
    m_pOriginalImage = pictures.original.release();
    return m_pOriginalImage->GetChannels();
}

// Returns before the picture is there; arrived is called later with the channel count, 0 on
// failure. It is never called if the load is cancelled first. Until then the view has an empty
// holder and no original.
void ImageControlEx::BeginImageFile(const std::string& path, std::function<void(int channels)> arrived) {
    CancelPendingImage();
    DeleteImages();
    m_pViewImage = new CvvImage;
    m_strImageFile = path;
    // The wake handle and loader are made on the first background load and serve the later ones
    // too.
    if (!m_pLoader) {
        m_hLoadWake = RegisterWindowHandle([this](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            // Only the current load is taken in; a dropped one's message finds it not ready.
            if (msg == kPicturesDecoded && m_pPendingLoad && m_pPendingLoad->Ready()) FinishPendingImage();
            return 0;
        });
        m_pLoader = std::make_unique<ViewPictureLoader>(m_hLoadWake, kPicturesDecoded);
    }
    m_pendingArrived = std::move(arrived);
    m_pPendingLoad = m_pLoader->Start(path);
    Invalidate();
}

// Completes the pending load, whether called by the loader's message or by a method that cannot go
// on without the pictures. Without a pending load it does nothing, so it can stand at the head of
// such methods.
void ImageControlEx::FinishPendingImage() {
    if (!m_pPendingLoad) return;
    // The pending state moves into locals first. The callback below may call a getter, which comes
    // back here and must find nothing pending, or start another load, whose state must not be
    // overwritten.
    const std::shared_ptr<ViewPictureRequest> request = std::move(m_pPendingLoad);
    m_pPendingLoad.reset();
    const std::function<void(int)> arrived = std::move(m_pendingArrived);
    m_pendingArrived = nullptr;
    ViewPictures pictures = request->Take();
    // Taken out before the pictures are moved into TakePictures, which has no use for it.
    cv::Mat undo = std::move(pictures.undo);
    int channels = 0;
    try {
        channels = TakePictures(std::move(pictures));
    } catch (...) {}
    // SaveUndoImage was called while the load ran and left only its state number. The loader's
    // undo picture now fills the gap, or an empty one if no picture arrived.
    if (m_bPendingUndo) {
        m_bPendingUndo = false;
        m_undoImage = HoldsPicture(m_pViewImage) ? std::move(undo) : cv::Mat();
        m_nUndoState = m_nPendingUndoState;
    }
    RefreshView();
    // Called last, so the callback sees the new pictures, the undo state and a refreshed view.
    if (arrived) arrived(channels);
}

void ImageControlEx::CancelPendingImage() {
    if (!m_pPendingLoad) return;
    m_pPendingLoad->Cancel();
    m_pPendingLoad.reset();
    m_pendingArrived = nullptr;
    // A remembered undo request belongs to the dropped load and must not be applied to the next
    // one.
    m_bPendingUndo = false;
}

CvvImage* ImageControlEx::GetViewImage() {
    // Completes a pending load first, so callers do not get the empty placeholder.
    FinishPendingImage();
    return m_pViewImage;
}

CvvImage* ImageControlEx::GetOriginalImage() {
    FinishPendingImage();
    return m_pOriginalImage;
}

int ImageControlEx::GetUndoState() {
    FinishPendingImage();
    return m_nUndoState;
}

const cv::Mat& ImageControlEx::GetUndoImage() {
    FinishPendingImage();
    return m_undoImage;
}

// Gives -1 without a holder or a file name. Unlike GetViewImage it does not complete a pending
// load, so during one it asks the empty placeholder.
int ImageControlEx::GetImageWidth() const {
    if (!m_pViewImage || m_strImageFile.empty()) return -1;
    return m_pViewImage->Width();
}

int ImageControlEx::GetImageHeight() const {
    if (!m_pViewImage || m_strImageFile.empty()) return -1;
    return m_pViewImage->Height();
}

CImageSize ImageControlEx::GetViewImageSize() const { return CImageSize(GetImageWidth(), GetImageHeight()); }

// Loads both pictures from m_strSourceFile but leaves m_strImageFile alone. The replay is marked
// untracked outside the try, so that happens after a failed load as well.
void ImageControlEx::ShowSourceImage() {
    FinishPendingImage();
    try {
        DeleteImages();
        m_pViewImage = new CvvImage;
        m_pViewImage->Load(m_strSourceFile, 1);
        m_pOriginalImage = new CvvImage;
        m_pOriginalImage->Load(m_strSourceFile, 1);
    } catch (...) {}
    // Not the picture of the file it saves into.
    m_replay.Untracked();
}

void ImageControlEx::ReloadViewImage() {
    FinishPendingImage();
    try {
        ViewPictureChanged();
        m_replay.Clear();
        delete m_pViewImage;
        m_pViewImage = new CvvImage;
        m_pViewImage->Load(m_strImageFile, 1);
        // The original follows the view only if the file could be read; after a failed load it
        // keeps its old content.
        if (m_pOriginalImage && m_pViewImage->GetImage()) m_pOriginalImage->CopyOf(*m_pViewImage, -1);
    } catch (...) {}
    Invalidate();
}

// The path is used for this one load and not stored: ReloadViewImage goes on reading
// m_strImageFile.
void ImageControlEx::ReloadImageFile(const std::string& path) {
    FinishPendingImage();
    try {
        DeleteImages();
        m_pViewImage = new CvvImage;
        m_pViewImage->Load(path, 1);
        m_pOriginalImage = new CvvImage;
        m_pOriginalImage->Load(path, 1);
    } catch (...) {}
    Invalidate();
}

void ImageControlEx::ReloadOriginalImage() {
    FinishPendingImage();
    try {
        delete m_pOriginalImage;
        m_pOriginalImage = new CvvImage;
        m_pOriginalImage->Load(m_strImageFile, 1);
        StoreOriginalSize();
    } catch (...) {}
    // The edits that started from the old original cannot be made again.
    if (!m_replay.IsClean()) m_replay.Untracked();
}

void ImageControlEx::TakeReloadedImages(std::unique_ptr<CvvImage> view, std::unique_ptr<CvvImage> original) {
    // Both pictures or none: if one is missing, the other is freed with its pointer and the view
    // stays as it is.
    if (!view || !original) return;
    // A load still pending would otherwise arrive later and replace the pictures taken here.
    FinishPendingImage();
    ViewPictureChanged();
    m_replay.Clear();
    delete m_pViewImage;
    m_pViewImage = view.release();
    delete m_pOriginalImage;
    m_pOriginalImage = original.release();
    StoreOriginalSize();
    Invalidate();
}

// Needs an original picture. The record at the current index may belong to another file, so the
// size is written only when its path is this view's, and only when it differs.
void ImageControlEx::StoreOriginalSize() {
    const int w = m_pOriginalImage->Width(), h = m_pOriginalImage->Height();
    UpdateFileRecord(g_nCurrentIndex, [&](ImageUnitCells& record) {
        if (record.strFilePath == m_strImageFile && (record.nWidth != w || record.nHeight != h)) {
            record.nWidth = w;
            record.nHeight = h;
        }
    });
}

void ImageControlEx::RefreshView() {
    ViewPictureChanged();
    Invalidate();
}

// ---- View operations -------------------------------------------------------------

void ImageControlEx::ZoomAtPoint(float factor, POINT pt) {
    FinishPendingImage();
    const RECT r = m_rcItem;
    if (!PtInRect(&r, pt)) return;
    if (!HoldsPicture(m_pViewImage) || !HoldsPicture(m_pOriginalImage)) return;
    if (m_pViewImage->Width() == 0 || m_pViewImage->Height() == 0 || m_pOriginalImage->Width() == 0 ||
        m_pOriginalImage->Height() == 0)
        return;
    const float rw = static_cast<float>(Width(r)), rh = static_cast<float>(Height(r));
    // NaN would pass the comparison with 0, so isfinite has to catch it.
    if (rw <= 0 || rh <= 0 || !std::isfinite(factor) || factor <= 0) return;
    const float fx = (pt.x - r.left) / rw, fy = (pt.y - r.top) / rh;
    const float nw = rw * factor, nh = rh * factor;
    // Growing stops before a side passes the largest size, shrinking before
    // one falls below the smallest.
    if (factor > 1 && std::max(nw, nh) > kMaxZoomSide) return;
    if (factor < 1 && std::min(nw, nh) < kMinZoomSide) return;
    // The next paint puts the crop frame back by its stored shares, once the new picture area is
    // known.
    if (m_pRubberBand) m_bZoomed = 1;
    const int left = static_cast<int>(pt.x - nw * fx), top = static_cast<int>(pt.y - nh * fy);
    SetPos(RECT{left, top, left + static_cast<int>(nw), top + static_cast<int>(nh)});
}

void ImageControlEx::SetEditMode(int mode) {
    m_nEditMode = mode;
    // The formula regions edit with the mouse in mode 15 only.
    if (CControlUI* child = FindChild(kMultipleRectControl)) {
        auto* rects = static_cast<CMultipleRectControl*>(child->GetInterface(kMultipleRectControl));
        // Modes other than 15 and 0 leave the regions as they were.
        if (rects && mode == 15) rects->SetEditable(true);
        if (rects && mode == 0) rects->SetEditable(false);
    }
}

// Acts in edit modes 1 and 2 only. Besides hiding the controls it moves the frame, button bar and
// label to an empty rectangle and clears the modified flag.
void ImageControlEx::HideCropControls() {
    if (!m_pRubberBand || (m_nEditMode != 1 && m_nEditMode != 2)) return;
    if (m_pSizeLabel) m_pSizeLabel->SetVisible(false);
    if (m_pConfirmButton) m_pConfirmButton->SetVisible(false);
    if (m_pCancelButton) m_pCancelButton->SetVisible(false);
    m_pRubberBand->SetVisible(false);
    if (m_pCropButtonBar) m_pCropButtonBar->SetVisible(false);
    if (m_pCornerOverlay) m_pCornerOverlay->SetVisible(false);
    m_pRubberBand->SetPos(RECT{});
    if (m_pCropButtonBar) m_pCropButtonBar->SetPos(RECT{});
    if (m_pSizeLabel) {
        m_pSizeLabel->SetPos(RECT{});
        m_pSizeLabel->SetText("");
    }
    m_nFrameHit = 0;
    m_bModified = 0;
}

// ---- Floating children ---------------------------------------------------------

void ImageControlEx::SetRubberBand(RubberBandControl* frame) {
    if (frame) m_pRubberBand = frame;
}

void ImageControlEx::SetSizeLabel(CLabelUI* label) {
    if (label) m_pSizeLabel = label;
}

void ImageControlEx::SetCropButtons(CButtonUI* confirm, CButtonUI* cancel, CControlUI* bar) {
    // The bar may be null, and its uses test for that; the two buttons are taken only as a pair.
    if (!confirm || !cancel) return;
    m_pConfirmButton = confirm;
    m_pCancelButton = cancel;
    m_pCropButtonBar = bar;
}

// Builds two rows of two marks inside a floating overlay that starts hidden. The order top-left,
// top-right, bottom-left, bottom-right matters, because PaintCropOverlay sets the paddings by
// index.
bool ImageControlEx::CreateCornerButtons() {
    m_nCornerSize = kCornerSize;
    static constexpr LPCTSTR kNames[4] = {"LefTop_Pic", "RightTop_Pic", "LefBottom_Pic", "RightBottom_Pic"};
    static constexpr LPCTSTR kImages[4] = {"../corner_leftTop.png", "../corner_righttop.png", "../corner_leftdown.png",
                                           "../corner_rightdown.png"};
    m_pCornerOverlay = new CVerticalLayoutUI;
    m_pCornerRowTop = new CHorizontalLayoutUI;
    m_pCornerRowBottom = new CHorizontalLayoutUI;
    for (int i = 0; i < 4; ++i) {
        auto* mark = new CButtonUI;
        mark->SetName(kNames[i]);
        mark->SetFixedWidth(kCornerSize);
        mark->SetFixedHeight(kCornerSize);
        mark->SetNormalImage(kImages[i]);
        // The marks only show the corners; presses go to the frame and view.
        mark->SetMouseEnabled(false);
        m_pCornerButtons[i] = mark;
        (i < 2 ? m_pCornerRowTop : m_pCornerRowBottom)->Add(mark);
    }
    m_pCornerOverlay->Add(m_pCornerRowTop);
    m_pCornerOverlay->Add(m_pCornerRowBottom);
    m_pCornerOverlay->SetFloat(true);
    m_pCornerOverlay->SetMouseEnabled(false);
    m_pCornerOverlay->SetVisible(false);
    return Add(m_pCornerOverlay);
}

// Works from the inside out: marks leave their rows, rows the overlay, the overlay the view. The
// pointers are cleared at the end because painting tests them before use.
void ImageControlEx::RemoveCornerButtons() {
    for (int i = 0; i < 4; ++i) {
        if (m_pCornerButtons[i]) (i < 2 ? m_pCornerRowTop : m_pCornerRowBottom)->Remove(m_pCornerButtons[i]);
        m_pCornerButtons[i] = nullptr;
    }
    if (m_pCornerOverlay) {
        if (m_pCornerRowTop) m_pCornerOverlay->Remove(m_pCornerRowTop);
        if (m_pCornerRowBottom) m_pCornerOverlay->Remove(m_pCornerRowBottom);
        Remove(m_pCornerOverlay);
    }
    m_pCornerOverlay = nullptr;
    m_pCornerRowTop = nullptr;
    m_pCornerRowBottom = nullptr;
}

// ---- Geometry --------------------------------------------------------------------

void ImageControlEx::UpdateScale() {
    if (HoldsPicture(m_pViewImage) && m_pViewImage->Width() > 0)
        m_fScale = static_cast<float>(Width(m_rcImage)) / static_cast<float>(m_pViewImage->Width());
}

// The result holds left, top, width and height in picture pixels, not four edges. With the picture
// area starting at (100, 50) and scale 0.5, a frame {200, 100, 300, 250} gives {200, 100, 200,
// 300}. It is empty without a frame or a positive scale.
RECT ImageControlEx::GetFrameRectInImage() {
    FinishPendingImage();
    if (!m_pRubberBand) return RECT{};
    UpdateScale();
    const float s = m_fScale;
    if (s <= 0) return RECT{};
    const RECT f = m_pRubberBand->GetPos();
    return RECT{static_cast<LONG>((f.left - m_rcImage.left) / s), static_cast<LONG>((f.top - m_rcImage.top) / s),
                static_cast<LONG>(Width(f) / s), static_cast<LONG>(Height(f) / s)};
}

// Stores the frame as shares of the picture area, in the order left, top, width, height, so it can
// be placed again at another zoom. An area without size leaves the old shares.
void ImageControlEx::UpdateRelativeFrame() {
    if (!m_pRubberBand) return;
    CDuiRect f(m_pRubberBand->GetPos());
    f.Normalize();
    const float w = static_cast<float>(Width(m_rcImage)), h = static_cast<float>(Height(m_rcImage));
    if (w <= 0 || h <= 0) return;
    m_rcFrameRel[0] = (f.left - m_rcImage.left) / w;
    m_rcFrameRel[1] = (f.top - m_rcImage.top) / h;
    m_rcFrameRel[2] = Width(f) / w;
    m_rcFrameRel[3] = Height(f) / h;
}

// Reverses UpdateRelativeFrame; the caller makes sure there is a frame. With the picture area
// {100, 100, 900, 700}, shares 0.25, 0.5, 0.5, 0.25 give {300, 400, 700, 550}.
void ImageControlEx::PlaceFrameFromRelative() {
    const float w = static_cast<float>(Width(m_rcImage)), h = static_cast<float>(Height(m_rcImage));
    const int left = static_cast<int>(w * m_rcFrameRel[0] + m_rcImage.left);
    const int top = static_cast<int>(h * m_rcFrameRel[1] + m_rcImage.top);
    const int right = static_cast<int>(w * m_rcFrameRel[2] + left);
    const int bottom = static_cast<int>(h * m_rcFrameRel[3] + top);
    m_pRubberBand->SetPos(RECT{left, top, right, bottom});
}

// ---- Painting --------------------------------------------------------------------

void ImageControlEx::PaintBkImage(HDC hDC) {
    if (m_strImageFile.empty() || g_bProcessDialogOpen != 0) {
        CHorizontalLayoutUI::PaintBkImage(hDC);
        return;
    }
    m_rcControl = RECT{m_rcItem.left, m_rcItem.top, m_rcItem.left + GetWidth(), m_rcItem.top + GetHeight()};
    RECT rc = m_rcControl;
    CImageSize reference;
    if (m_pMainWindow) {
        RECT panel;
        reference = m_pMainWindow->GetImagePanelRect(&panel);
    } else if (m_pParent) {
        const RECT& parent = m_pParent->GetPos();
        reference = CImageSize(Width(parent), Height(parent));
    }
    if (Width(rc) >= reference.Width() && Height(rc) >= reference.Height()) {
        // Zoomed in: the control is larger than the panel that clips it.
        if (HoldsPicture(m_pViewImage)) PaintPicture(hDC, rc, false);
    } else if (HoldsPicture(m_pViewImage)) {
        PaintPicture(hDC, rc, true);
    }
    // PaintPicture has narrowed rc to the picture without its band. This must be stored before the
    // steps below, which all measure the frame against m_rcImage.
    m_rcImage = rc;
    if (m_bFrameMoved && m_pRubberBand) {
        m_bFrameMoved = 0;
        UpdateRelativeFrame();
        UpdateScale();
    }
    if (m_pRubberBand && m_pRubberBand->IsVisible()) {
        if (m_bZoomed) {
            PlaceFrameFromRelative();
            m_bZoomed = 0;
            UpdateScale();
        }
        PaintCropOverlay(hDC);
        // Renewed at each paint with a visible frame, so the limits follow the picture when it is
        // zoomed or moved.
        m_pRubberBand->SetLimitRect(rc.left, rc.top, rc.right, rc.bottom);
    } else if (m_pCornerOverlay) {
        m_pCornerOverlay->SetVisible(false);
    }
}

// On entry rc is the space to fill, on return the area the picture itself takes. If the band
// leaves no room, nothing is drawn and rc stays unchanged.
void ImageControlEx::PaintPicture(HDC hDC, RECT& rc, bool framed) {
    CvvImage& image = *m_pViewImage;
    // The shift lets one routine serve both the cache, which gets it as a callback, and the direct
    // drawing below, which passes no shift.
    auto draw = [&](HDC dc, POINT shift) {
        RECT target = rc;
        OffsetRect(&target, shift.x, shift.y);
        if (framed)
            DrawImageWithShadowBorder(dc, image, target, 0, kFrameLineColour, m_nMargin, kBandColour, 1.0);
        else
            image.DrawToHDC(dc, &target);
    };
    // What the drawing covers: the picture, or the picture and its band.
    RECT covered = rc, inner = rc;
    if (framed) {
        inner = ShadowBorderPictureRect(rc, 0, m_nMargin);
        if (inner.right <= inner.left) return;  // no room: nothing is drawn
        covered = inner;
        InflateRect(&covered, m_nMargin, m_nMargin);
    }
    // The parent clips the view: only that part is kept.
    RECT area = covered;
    if (m_pParent) {
        const RECT parent = m_pParent->GetPos();
        if (!IntersectRect(&area, &covered, &parent)) area = RECT{};
    }
    const cv::Mat& picture = *image.GetImage();
    ViewPaintCache::Key key;
    // The key holds the address and layout of the pixels, not their values: an edit in place
    // leaves it the same.
    key.pixels = picture.data;
    key.cols = picture.cols;
    key.rows = picture.rows;
    key.type = picture.type();
    key.step = picture.step;
    key.roi = image.GetRoi();
    key.target = rc;
    key.area = area;
    key.style = framed ? 1 : 0;
    // When the cache reports that it did not paint, the picture is drawn straight to hDC.
    if (!m_paintCache.Paint(hDC, key, draw)) draw(hDC, POINT{0, 0});
    rc = inner;
}

void ImageControlEx::PaintCropOverlay(HDC hDC) {
    const RECT f = m_pRubberBand->GetPos();
    const int fw = Width(f), fh = Height(f);
    // Also catches a frame turned over during a drag, whose width or height is negative.
    if (fw < 5 || fh < 5) {
        if (m_pSizeLabel) m_pSizeLabel->SetText("");
        if (m_pCropButtonBar) m_pCropButtonBar->SetVisible(false);
        return;
    }
    if (m_pSizeLabel) {
        char text[32];
        // These are screen pixels; GetFrameRectInImage gives the size in picture pixels.
        std::snprintf(text, sizeof text, "%d x %d", fw, fh);
        m_pSizeLabel->SetText(text);
        m_pSizeLabel->SetPos(RECT{f.left + 2, f.bottom - 30, f.left + 102, f.bottom - 5});
    }
    const int c = m_nCornerSize;
    const int m = std::min(std::abs(fw), std::abs(fh));
    // Small frames have no room for the corner marks. At a mark size of 30 the limit is 48, so a
    // 45 x 200 frame gets the short dashes and no marks.
    const bool small = m < 2 * c - 12;
    const RECT outline{f.left - 1, f.top - 1, f.right + 2, f.bottom + 2};
    CRenderEngine::DrawRect(hDC, outline, 2, kOutlineWhite);
    static constexpr DWORD kShortDash[2] = {5, 3};
    static constexpr DWORD kLongDash[2] = {8, 4};
    const int corner = small ? 10 : 8;
    CRenderEngine::DrawRoundRect(hDC, outline, corner, corner, 2, kOutlineOrange, PS_USERSTYLE, 2,
                                 small ? kShortDash : kLongDash);
    if (!m_pCornerOverlay) return;
    if (fw <= 0 || small) {
        m_pCornerOverlay->SetVisible(false);
        return;
    }
    const RECT o{f.left - 5, f.top - 4, f.right + 6, f.bottom + 6};
    const int wo = Width(o), ho = Height(o);
    // Paddings that push the marks to the far corners. A 200 x 160 frame has a 211 x 170 overlay;
    // with marks of 30, across is 211 - 60 - 2 = 149 and down, within a row of half the height, 85
    // - 30 - 2 = 53.
    const int across = std::abs(wo - 2 * c - 2), down = std::abs(ho / 2 - c - 2);
    if (m_pCornerButtons[1]) m_pCornerButtons[1]->SetPadding(RECT{across, 0, 0, 0});
    if (m_pCornerButtons[2]) m_pCornerButtons[2]->SetPadding(RECT{0, down, 0, 0});
    if (m_pCornerButtons[3]) m_pCornerButtons[3]->SetPadding(RECT{across, down, 0, 0});
    m_pCornerOverlay->SetPos(o);
    m_pCornerOverlay->SetVisible(true);
}

// ---- Saving and undo ---------------------------------------------------------------

bool ImageControlEx::SaveEx(const std::string& path, const std::vector<int>& params) {
    FinishPendingImage();
    int dpi = 0;
    // The resolution is read from the file at path before it is replaced, so it can be passed on
    // to the new one. Failing to read it does not stop the save; 0 is passed then.
    if (!GetMyExifInfo(path, &dpi)) {
        LOG_ERROR("GetMyExifInfo Failed");
        dpi = 0;
    }
    if (!m_pOriginalImage || !HoldsPicture(m_pViewImage)) return false;
    bool written = false;
    try {
        CvvImage grey;
        const cv::Mat* picture = m_pViewImage->GetImage();
        // The view may have been loaded in colour; a one-channel original has it written back as
        // grey.
        if (m_pOriginalImage->GetChannels() == 1) {
            grey.CopyOf(*m_pViewImage, 0);
            picture = grey.GetImage();
        }
        if (picture) written = WritePictureAtomically(path, *picture, params, dpi);
    } catch (const cv::Exception& e) {
        LOG_ERROR("encoding %s failed: %s", path.c_str(), e.what());
    } catch (...) {
        LOG_ERROR("saving %s failed", path.c_str());
    }
    if (!written) {
        LOG_ERROR("Save Failed, the file is left as it was: %s", path.c_str());
        return false;
    }
    // Reached only after a successful write, so a failed save leaves the picture marked as
    // modified.
    m_bModified = 0;
    return true;
}

void ImageControlEx::SaveUndoImage(int state) {
    if (m_pPendingLoad) {
        // There are no pixels to copy yet, so only the wish and its state number are kept for
        // FinishPendingImage.
        m_bPendingUndo = true;
        m_nPendingUndoState = state;
        return;
    }
    try {
        m_undoImage.release();
        // Assigning a cv::Mat would share the pixels, and later edits in place would change the
        // undo picture too, hence the clone.
        if (HoldsPicture(m_pViewImage)) m_undoImage = m_pViewImage->GetImage()->clone();
        m_nUndoState = state;
    } catch (...) {}
}
