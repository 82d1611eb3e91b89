#pragma once
// The page-edge control: the picture of a captured page with its detected
// outline, corrected by hand. Mode 1 edits the outline of an open book
// (three lines, four curves) for unfolding; mode 2 the four corners of a
// single page for cutting; mode 0 only shows a picture. The previews and
// saves run the image-algorithm library; they may run on a worker thread
// (the progress dialogs), and what they change of the control and its
// owner then happens on the thread that made the control.
#include "canvas/CutQuadrilateral.h"
#include "canvas/UiThreadCall.h"
#include "core/Globals.h"
#include "core/ImageUnitCells.h"
#include "platform/dui/UIlib.h"
#include "platform/pagora/EdgeRecords.h"
#include "platform/pagora/PageRecords.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>

class CAuxPreviewWindow;

// What the control calls on the main window.
class IEdgeControlOwner {
public:
    virtual ~IEdgeControlOwner() = default;
    // A part drawn anew is complete: "AucProcessPreViewBtn" and
    // "AucProcessSaveBtn" are enabled.
    virtual void EnableAuxActionButtons() = 0;
    // A save succeeded: the owner leaves the editing.
    virtual void LeaveAuxProcess() = 0;
};

class ImageControlEx3 : public CHorizontalLayoutUI {
public:
    static constexpr int kEditing = 10;
    static constexpr int kGrabReach = 5;  // mode 1, view pixels
    static constexpr int kCutReach = 8;   // mode 2, control pixels

    // Display only (the effect preview).
    explicit ImageControlEx3(CAuxPreviewWindow* owner);
    // The main window's control.
    explicit ImageControlEx3(IEdgeControlOwner* mainWindow);
    ~ImageControlEx3() override;

    LPCTSTR GetClass() const override;               // "ImageControlEx3UI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "ImageControlEx3"
    UINT GetControlFlags() const override;
    void DoEvent(TEventUI& event) override;
    void PaintBkImage(HDC hDC) override;
    // A picture is stretched over the whole control.
    bool CoversRectOpaquely() const override;

    // ---- Mode and picture ---------------------------------------------------
    void SetMode(int32_t mode) { m_nMode = mode; }
    int32_t GetMode() const { return m_nMode; }
    void ResetEditState();
    int32_t GetEditState() const { return m_nEditState; }
    void SetViewSize(int32_t width, int32_t height);
    // Loads and scales the picture (mode 1 also detects the outline).
    void SetImageFile(const std::string& path);
    // Display only: the picture shown, copied.
    void SetImage(const cv::Mat& picture);
    void SetDestFile(const std::string& path) { m_strDestFile = path; }
    std::string GetImageFile() const { return m_strImageFile; }
    std::string GetDestFile() const { return m_strDestFile; }
    void SetFileIndex(int32_t index) { m_nFileIndex = index; }
    int32_t GetFileIndex() const { return m_nFileIndex; }
    // The last preview (shares its pixels).
    cv::Mat GetImage() const { return m_matPreview; }
    int32_t GetViewImageWidth() const;
    int32_t GetViewImageHeight() const;
    CImageSize GetViewImageSize() const;
    float GetScale() const { return m_fScale; }
    // Ratios of the overlay to the control; repaints.
    void RefreshView();
    void ExitMode();

    // ---- Outline (mode 1) ---------------------------------------------------
    void DrawEdgeOverlay();
    // Clears one part (a selector bit) and starts drawing it anew.
    void DeleteLine(int32_t part);
    // 0: the whole detected outline back; a bit: that part when it is
    // missing (a line without both points, a curve below 2 points).
    void RestoreEdge(int32_t part);
    void SetSelectedParts(int32_t parts) { m_nSelectedParts = parts; }
    int32_t GetSelectedParts() const { return m_nSelectedParts; }
    int32_t GetDrawingPart() const { return m_nDrawingPart; }
    void SetDrawingPart(int32_t part) { m_nDrawingPart = part; }
    int32_t GetDragPart() const { return m_nDragPart; }
    int32_t GetDragHandle() const { return m_nDragHandle; }
    const EdgeAdjustRecord& GetEdgeEdit() const { return m_edgeEdit; }
    const EdgeAdjustRecord& GetEdgeDetected() const { return m_edgeDetected; }
    // The outline being edited, in view pixels (tests and the bench set it).
    void SetEdgeEdit(const EdgeAdjustRecord& record) { m_edgeEdit = record; }
    bool IsChanged() const { return m_bChanged; }

    // ---- Quadrilateral (mode 2) ---------------------------------------------
    void DrawCutOverlay();
    // The file's stored corners become the quadrilateral.
    void InitCutPoints();
    // Corners in picture pixels.
    void SetCutPoints(PG_Point2f c0, PG_Point2f c1, PG_Point2f c2, PG_Point2f c3);
    const CutPoints& GetCutPoints() const { return m_cutPoints; }
    int32_t GetCutHandle() const { return m_nCutHandle; }

    // ---- Previews and saves (any thread) ------------------------------------
    // 1 when a new preview is in GetImage(), 0 when there is none (refused
    // outline, no record, the library failed with the edited and the
    // detected outline).
    int32_t PreviewEdgeImage();
    // 1 saved and the mode left; 0 nothing saved, the mode stays.
    int32_t SaveEdgeImage();
    // 1 when a preview is in GetImage(); 0 when the library failed or wrote nothing.
    int32_t PreviewCutImage();
    // 1 saved (or nothing changed) and the mode left; 0 nothing saved.
    int32_t SaveCutImage();

    // The pictures, for tests and the bench.
    const cv::Mat& SourceImage() const { return m_matSource; }
    const cv::Mat& ViewImage() const { return m_matView; }
    const cv::Mat& OverlayImage() const { return m_matOverlay; }

private:
    void ReleaseImages();
    // The overlay was drawn anew or replaced: no shapes known on it, no
    // device copy of it.
    void OverlayReplaced();
    // Host-window pixels to view pixels (mode 1 by the ratios, mode 2 by
    // the control's corner only).
    PG_Point2f ToView(POINT pt) const;
    bool InsideParentAndSelf(POINT pt) const;
    bool InsideParent(POINT pt) const;
    void DoEdgeEvent(TEventUI& event);
    void DoCutEvent(TEventUI& event);
    bool PassHoverOrLeave(TEventUI& event);
    bool GrabEdgeHandle(PG_Point2f p);
    bool HitTestLineBody(const PG_Point2f* line, PG_Point2f p);
    void AddEdgePoint(PG_Point2f p);
    void OnEdgeMouseMove(PG_Point2f p);
    void MoveEdgeHandle(int32_t part, PG_Point2f p, int32_t handle);
    void HoverCutHandle(POINT pt);
    void MoveCutHandle(int32_t handle, POINT pt);
    void EndEdgeDrag();
    void EnableOwnerButtons();
    // Runs work on the control's thread.
    void OnUiThread(const std::function<void()>& work);
    void FinishSave();
    // The outline in picture pixels.
    EdgeAdjustRecord OutlineInPicture(const EdgeAdjustRecord& view) const;
    int32_t TryEdgePreview(const EdgeAdjustRecord& view);
    // The corners in picture pixels cut by the library into working
    // pictures; false when it failed.
    bool CutByCorners(const ImageUnitCells& record, PageCutResult* cut, std::string* base, std::string* result) const;

    CAuxPreviewWindow* m_pAuxPreviewWindow = nullptr;
    IEdgeControlOwner* m_pMainWindow = nullptr;
    UiThreadCall m_uiThread;

    int32_t m_nMode = 0;
    int32_t m_nEditState = 0;
    std::string m_strImageFile;
    std::string m_strDestFile;
    int32_t m_nFileIndex = -1;
    int32_t m_nViewWidth = 0;
    int32_t m_nViewHeight = 0;
    float m_fScale = 1.0f;
    cv::Mat m_matSource;
    cv::Mat m_matView;
    cv::Mat m_matOverlay;
    cv::Mat m_matPreview;
    // The overlay as the device shows it (4 channels), kept in step for
    // 1:1 paints; and the quadrilateral the overlay shows, once drawn.
    cv::Mat m_matDevice;
    bool m_bDeviceValid = false;
    CutPoints m_cutDrawn{};
    bool m_bCutDrawn = false;
    float m_fRatioX = 1.0f;
    float m_fRatioY = 1.0f;
    bool m_bChanged = false;
    EdgeAdjustRecord m_edgeEdit{};
    EdgeAdjustRecord m_edgeDetected{};
    int32_t m_nSelectedParts = 0;
    int32_t m_nDrawingPart = 0;
    int32_t m_nDragPart = 0;
    int32_t m_nDragHandle = -1;
    PG_Point2f m_lineAtGrab[2]{};
    POINT m_ptButtonDown{};
    CutPoints m_cutPoints{};
    CutPoints m_cutPointsAtGrab{};
    int32_t m_nCutHandle = 0;
    bool m_bButtonDown = false;
    bool m_bHover = false;
};
