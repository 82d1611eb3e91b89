#pragma once
// The main image view: shows the current page fitted into its panel or
// zoomed about the pointer (zooming moves and sizes the control itself; the
// panel clips it), and draws the crop frame's outline, size label and corner
// marks. It keeps the view picture (what the user sees and edits) and the
// original picture of the file (the source of recomputed adjustments).
#include "canvas/EditReplay.h"
#include "canvas/ImageControlExPaintCache.h"
#include "core/Globals.h"
#include "platform/dui/UIlib.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDrawObject;
class CvvImage;
class RubberBandControl;
class ViewPictureLoader;
class ViewScrollBars;
class ViewPictureRequest;
struct ViewPictures;

// The picture operations behind the view's editing.
CImageSize RotatedSize(int width, int height, int angle);
cv::Mat RotatePicture(const cv::Mat& source, int angle);
// Empty for an order other than 1-3; always three channels.
cv::Mat AdjustPicture(const cv::Mat& original, int brightness, int contrast, int sharpness, int order);
// Empty for a frame without a pixel inside the picture.
cv::Mat CropPicture(const cv::Mat& picture, const cv::Rect& frame, bool keepSize);

// What the view needs of the main window that owns it.
class ImageViewHost {
public:
    virtual ~ImageViewHost() = default;
    // The position rectangle of the image panel; returns its size.
    virtual CImageSize GetImagePanelRect(RECT* rc) = 0;
};

// 1 after the last lift of a selection succeeded (Ctrl+C copies it then).
extern int g_nSelectionCutResult;

class ImageControlEx : public CHorizontalLayoutUI {
public:
    // Zoom stops where a side of the control would pass these.
    static constexpr int kMaxZoomSide = 32000;
    static constexpr int kMinZoomSide = 16;
    static constexpr int kCornerSize = 23;

    // The main window's view.
    explicit ImageControlEx(ImageViewHost* mainWindow);
    // A view of any other window: it calls nothing on its owner.
    ImageControlEx();
    ~ImageControlEx() override;

    LPCTSTR GetClass() const override;               // "ImageControlExUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "ImageControlEx"
    UINT GetControlFlags() const override;           // wants set-cursor events
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetVisible(bool bVisible = true) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkImage(HDC hDC) override;

    // ---- Loading and queries (UTF-8 paths) -----------------------------
    // Loads both pictures in colour; the original's channel count, 0 when
    // the file gives no picture (the view then hides itself).
    int SetImageFile(const std::string& path);
    // SetImageFile with the decode on a thread of the view's own: until the
    // pictures are in, the view shows none and its picture size is 0.
    // arrived runs on this thread with SetImageFile's result once they are
    // in (and the view was repainted). A later SetImageFile or BeginImageFile
    // drops the load unseen; every operation that reads the pictures (and a
    // click on the view) first waits for it.
    void BeginImageFile(const std::string& path, std::function<void(int channels)> arrived);
    bool IsImagePending() const { return m_pPendingLoad != nullptr; }
    // The picture last loaded is a JPEG that is not whole: the view shows
    // what could be read of it.
    bool ShowsDamagedPicture() const { return m_bShowsDamaged; }
    // Waits for a pending load and takes its pictures in; nothing without one.
    void FinishPendingImage();
    std::string GetImageFile() const { return m_strImageFile; }
    // Size of the view picture; -1 without a picture file.
    int GetImageWidth() const;
    int GetImageHeight() const;
    CImageSize GetViewImageSize() const;
    void SetSourceFile(const std::string& path) { m_strSourceFile = path; }
    void ShowSourceImage();
    void ReloadViewImage();
    void ReloadImageFile(const std::string& path);
    void ReloadOriginalImage();
    // Both pictures decoded elsewhere (a worker) from the view's file: the
    // same as ReloadViewImage and then ReloadOriginalImage, without the
    // decodes. Null pictures change nothing.
    void TakeReloadedImages(std::unique_ptr<CvvImage> view, std::unique_ptr<CvvImage> original);
    void RefreshView();

    // ---- View operations -------------------------------------------------
    void ZoomAtPoint(float factor, POINT pt);
    // Scroll bars in panel, the container that clips the view, for where
    // the view reaches past it (once; the panel owns the bars), edges in
    // from its borders.
    void AttachScrollBars(CContainerUI* panel, RECT edges = {});
    ViewScrollBars* GetScrollBars() const { return m_pScrollBars.get(); }
    void SetEditMode(int mode);
    void SetAreaEraseMode(int on) { m_bAreaErase = on; }
    void SetBrushSize(int size) { m_nBrushSize = size; }
    void SetDrawTool(int tool) { m_nDrawTool = tool; }
    void HideCropControls();
    // The crop frame was moved or resized by the user.
    void NotifyFrameMoved() { m_bFrameMoved = 1; }

    // ---- Floating children -----------------------------------------------
    void SetRubberBand(RubberBandControl* frame);
    void SetSizeLabel(CLabelUI* label);
    void SetCropButtons(CButtonUI* confirm, CButtonUI* cancel, CControlUI* bar);
    bool CreateCornerButtons();
    void RemoveCornerButtons();

    // ---- Selection and mouse --------------------------------------------
    // Lifts the framed area as the floating piece (the area turns white);
    // 1 on success, 0 without a frame or for a frame without picture pixels.
    int CutSelection();
    // Drops the floating piece at the frame's place, squeezed where it would
    // overhang the picture; false without a piece or a usable frame.
    bool PasteSelection();
    // Drops the piece at the frame's size and hides the frame.
    void ApplySelection();
    // Lifts a pending selection and hides the frame: the area stays white.
    bool DeleteSelection();
    // The view picture again from the file when the frame was abandoned.
    bool RestoreViewImage();
    // The piece at the size the frame shows onto the clipboard; *copied 1
    // after a copy, 0 without a shown frame, unchanged without a piece.
    int CopySelectionToClipboard(HWND owner, int* copied);
    // Draws the current drawing object into the view picture.
    bool CommitDrawObject();
    // Brush cursors 144-149: the resource for a brush size (the nearest for
    // sizes outside 5-34) and the size it is shown at (0: its own).
    static int BrushCursorId(int brushSize);
    static int BrushCursorSide(int brushSize);
    // Registers the brush cursor pictures of the program's skin folder.
    static void RegisterBrushCursors();
    // Hit code of a point against the crop frame; sets its cursor.
    int HitTestFrame(int x, int y);
    // The rectangle a drag of the frame's part hit to (x, y) would give.
    RECT ResizeFrameByHit(int x, int y, int hit);

    const cv::Mat& GetFloatPiece() const { return m_floatPiece; }
    const std::vector<POINT>& GetBrushPoints() const { return m_vecBrushPoints; }
    CDrawObject* GetDrawObject() const { return m_pDrawObject.get(); }
    int GetPointerState() const { return m_nPointerState; }
    bool IsSelectionPending() const { return m_bSelectionPending; }
    const RECT& GetFrameAtCut() const { return m_rcFrameAtCut; }
    const std::string& GetPieceFile() const { return m_strPieceFile; }

    // ---- Saving and undo -------------------------------------------------
    // Writes the view picture (grey when the original is one-channel) to
    // path with its resolution kept: encoded in memory and replacing the
    // file atomically, so a failure leaves the old file as it was. False
    // when nothing was written.
    bool SaveEx(const std::string& path, const std::vector<int>& params = {});
    // Made when a pending load's pictures are in.
    void SaveUndoImage(int state);
    // The view picture written to another file (format by its extension)
    // with the shown file's resolution, replacing it atomically.
    bool SaveCopyTo(const std::string& path);
    // The undo copy back into the view (none: unchanged); its state.
    int RestoreUndoImage();
    // The edits since the picture was loaded from its file.
    const EditReplay& GetEditReplay() const { return m_replay; }

    // ---- Editing ----------------------------------------------------------
    // The original turned by angle degrees (clockwise on screen), white
    // corners; each call starts again from the original.
    void RotateAnyAngle(int angle);
    // Quarter turns (code 0 right, 1 half, 2 left; direction "L" or "R") and
    // mirrors ("LR", "TB") of both pictures.
    void RotationImage(int code, const std::string& direction);
    // Brightness step, contrast percent, sharpness amount from the original
    // in order 1 (contrast, sharpness, brightness), 2 (sharpness first) or
    // 3 (brightness first); another order changes nothing.
    void ImgPropertyAdjust(int brightness, int contrast, int sharpness, int order);
    // To the crop frame: the frame alone, or (keepSize) white around it.
    void CropImage(int keepSize);
    // The whole view picture onto the clipboard; the bitmap (null: none).
    HBITMAP CopyImageToClipboard(HWND owner);
    // The manual denoise brush (edit mode 13) on or off; the first call
    // keeps a backup copy of the file in the temp folder.
    void SetBrushMode(int on);
    // Deletes the backup copy; 1 when one was deleted.
    int DeleteTempFile();

    // ---- Geometry --------------------------------------------------------
    // The crop frame in view-picture pixels as (x, y, width, height); stores
    // the display scale. All zero without a frame.
    RECT GetFrameRectInImage();
    // Where the picture was last drawn, in window client coordinates.
    const RECT& GetImageRect() const { return m_rcImage; }
    float GetDisplayScale() const { return m_fScale; }
    CvvImage* GetViewImage();
    CvvImage* GetOriginalImage();
    int GetUndoState();
    // The undo copy (empty without one).
    const cv::Mat& GetUndoImage();

    // Read and cleared by the owner.
    int m_bModified = 0;
    int m_nEditMode = 0;
    int m_bDragging = 0;

private:
    void DeleteImages();
    // The decoded pictures in place of the held ones; SetImageFile's result.
    int TakePictures(ViewPictures pictures);
    void CancelPendingImage();
    // The original picture's size into the current record when it shows this file.
    void StoreOriginalSize();
    void UpdateRelativeFrame();
    void PlaceFrameFromRelative();
    void UpdateScale();
    void PaintCropOverlay(HDC hDC);
    // The view picture into rc: bare, or framed with its band (rc becomes
    // the picture's rectangle); from the painted copy where it still holds.
    void PaintPicture(HDC hDC, RECT& rc, bool framed);
    // The view picture's pixels changed: the painted copy is dropped.
    void ViewPictureChanged() { m_paintCache.Drop(); }
    CControlUI* FindChild(LPCTSTR name) const;
    void SetModeCursor();
    void BeginToolAction(POINT pt);
    void RepaintDrawObject();
    // CutSelection from a mouse handler: result stored, failure reported.
    void LiftPendingSelection();
    void HideFrameAndControls();
    void OnButtonDown(const TEventUI& event);
    void OnMouseMove(TEventUI& event);
    void OnButtonUp(const TEventUI& event);

    std::vector<POINT> m_vecBrushPoints;
    int m_nBrushSize = -1;
    float m_fDrawScale = 1.0f;
    int m_nDrawTool = 0;
    SIZE m_szDrawCanvas{12000, 10000};
    POINT m_ptToolLast;
    std::unique_ptr<CDrawObject> m_pDrawObject;
    int m_nPointerState = 0;
    int m_nPenStyle = 2;
    int m_nShapeLineWidth = 1;
    int m_nShapeFill = 0;
    DWORD m_clrDraw = 0xFFFF0000;
    std::string m_strImageFile;
    std::string m_strSourceFile;
    CvvImage* m_pViewImage = nullptr;
    CvvImage* m_pOriginalImage = nullptr;
    cv::Mat m_undoImage;
    EditReplay m_replay;
    int m_nUndoState = 0;
    ImageViewHost* m_pMainWindow = nullptr;
    RECT m_rcImage;
    RECT m_rcControl;
    POINT m_ptDown;
    RECT m_rcControlAtDown;
    float m_rcFrameRel[4] = {0, 0, 0, 0};
    int m_bFrameMoved = 0;
    int m_bZoomed = 0;
    int m_bHover = 0;
    int m_bAreaErase = 1;
    RubberBandControl* m_pRubberBand = nullptr;
    CLabelUI* m_pSizeLabel = nullptr;
    CButtonUI* m_pConfirmButton = nullptr;
    CButtonUI* m_pCancelButton = nullptr;
    CControlUI* m_pCropButtonBar = nullptr;
    CVerticalLayoutUI* m_pCornerOverlay = nullptr;
    CHorizontalLayoutUI* m_pCornerRowTop = nullptr;
    CHorizontalLayoutUI* m_pCornerRowBottom = nullptr;
    CButtonUI* m_pCornerButtons[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_nCornerSize = 0;
    int m_nFrameHit = 0;
    RECT m_rcSelection;
    bool m_bSelectionPending = false;
    cv::Mat m_floatPiece;
    RECT m_rcFrameAtCut;
    std::string m_strTempFile;
    std::string m_strPieceFile;
    float m_fScale = 1.0f;
    bool m_bSelectionCommitted = false;
    int m_nMargin = 5;
    ViewPaintCache m_paintCache;
    // The asynchronous load: its thread and wake handle (made on first use).
    std::unique_ptr<ViewPictureLoader> m_pLoader;
    std::unique_ptr<ViewScrollBars> m_pScrollBars;
    HWND m_hLoadWake = nullptr;
    std::shared_ptr<ViewPictureRequest> m_pPendingLoad;
    std::function<void(int)> m_pendingArrived;
    bool m_bPendingUndo = false;
    bool m_bShowsDamaged = false;
    int m_nPendingUndoState = 0;
};
