#pragma once
// The preview control of the batch and output windows: one picture scaled
// to its panel, optionally laid out on a page, with a crop frame, watermark
// and adjustment previews. Owners queue a command (5-11) that runs at the
// next paint; the control then posts WM_PREVIEW_COMMAND_DONE to the owner.
#include "canvas/PropertyAdjust.h"
#include "canvas/WatermarkPreview.h"
#include "core/Globals.h"
#include "core/WatermarkDrawing.h"
#include "core/ui/VerLayoutUIProCut.h"
#include "platform/dui/UIlib.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>

class RubberBandControl;
class CBatchEdgeClipping;
class CBatchHandwrittenEraseWindow;
class CBatchFillHoleWindow;
class CDUIPrintingDialog;
class CHueContrastWindow;
class CModalWindow;
class CProCutWindow;
class CQuickPdfWindow;
class CStandardWindow;

// What the preview reads of the batch watermark window: its watermark box
// as fractions of its preview picture.
class IWatermarkWindowOwner {
public:
    virtual ~IWatermarkWindowOwner() = default;
    virtual RelativeWatermarkBox GetRelativeWatermarkBox() const = 0;
};

// What the preview calls on the watermark settings dialog after a wheel
// step: copy the settings in, set command 8, repaint.
class IWatermarkSetWindowOwner {
public:
    virtual ~IWatermarkSetWindowOwner() = default;
    virtual void ApplyWatermarkPreview() = 0;
};

class ImageControlEx2 : public CHorizontalLayoutUI, public ICropFrameView {
public:
    // Hit codes of the crop frame.
    enum FrameHitCode : int32_t {
        kHitNone = 0,
        kHitTop = 300,
        kHitBottom = 301,
        kHitLeft = 302,
        kHitRight = 303,
        kHitTopLeft = 304,
        kHitBottomRight = 305,
        kHitBottomLeft = 306,
        kHitTopRight = 307,
        kHitInside = 308,
    };
    static constexpr int32_t kCommandDoneOffset = 30;

    // One constructor per owner kind; the pointer is kept for the kinds the
    // control reads or calls (the others are only told apart).
    explicit ImageControlEx2(CBatchEdgeClipping* owner);
    explicit ImageControlEx2(CBatchHandwrittenEraseWindow* owner);
    explicit ImageControlEx2(CBatchFillHoleWindow* owner);
    explicit ImageControlEx2(CDUIPrintingDialog* owner);
    explicit ImageControlEx2(CHueContrastWindow* owner);
    explicit ImageControlEx2(CModalWindow* owner);
    explicit ImageControlEx2(CProCutWindow* owner);
    explicit ImageControlEx2(CQuickPdfWindow* owner);
    explicit ImageControlEx2(CStandardWindow* owner);
    explicit ImageControlEx2(IWatermarkSetWindowOwner* owner);
    explicit ImageControlEx2(IWatermarkWindowOwner* owner);
    ~ImageControlEx2() override;

    LPCTSTR GetClass() const override;               // "ImageControlEx2UI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "ImageControlEx2"
    UINT GetControlFlags() const override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkImage(HDC hDC) override;

    // Loading and scale.
    void SetImageFile(const std::string& path, int32_t viewWidth, int32_t viewHeight, int32_t pageMode);
    void ResetImageFile(const std::string& path);
    void SetScale(float scale);
    float GetScale() const { return m_fScale; }
    std::string GetImageFile() const { return m_strImageFile; }
    int32_t GetImageWidth() const;
    int32_t GetImageHeight() const;
    int32_t GetViewImageWidth() const;
    int32_t GetViewImageHeight() const;
    CImageSize GetImageSize() const;
    CImageSize GetViewImageSize() const;

    // Page layout and frame settings.
    void SetPageSize(int32_t cx, int32_t cy);
    void SetPageColor(uint32_t color) { m_crPage = color; }
    void SetHAlign(int32_t align) { m_nHAlign = align; }
    void SetVAlign(int32_t align) { m_nVAlign = align; }
    void SetFitMode(int32_t mode) { m_nFitMode = mode; }
    void SetDpi(int32_t dpi) { m_nDpi = dpi; }
    void SetOutsideMode(int32_t mode) { m_nOutsideMode = mode; }
    void SetFrameMargin(int32_t margin) { m_nFrameMargin = margin; }

    // Deferred commands and the owner.
    void SetPendingCommand(int32_t command) { m_nPendingCommand = command; }
    int32_t GetPendingCommand() const { return m_nPendingCommand; }
    void SetNotifyWindow(HWND hwnd, int32_t msg);
    void RefreshView();

    // Crop frame.
    void SetRubberBand(RubberBandControl* frame);
    // The crop-frame layout around the control reaches the frame here.
    CControlUI* GetCropFrame() override;
    void SetCropFrameRect(int left, int top, int right, int bottom) override;
    RubberBandControl* GetRubberBand() const { return m_pRubberBand; }
    void SetFrameEdgeMask(uint16_t mask);
    uint16_t GetFrameEdgeMask() const { return m_nEdgeMask; }
    void SetHandleMask(uint16_t mask) { m_nHandleMask = mask; }
    // The frame part at the point; sets its cursor.
    int32_t FrameHitTest(int x, int y);
    int32_t GetHitCode() const { return m_nHitCode; }
    // The distances of a drawn frame from the first placed one (as
    // negative numbers) and in source pixels (magnitudes).
    RECT GetFrameInsets() const { return RECT{m_nInsetLeft, m_nInsetTop, m_nInsetRight, m_nInsetBottom}; }
    RECT GetCropValues() const { return RECT{m_nCropLeft, m_nCropTop, m_nCropRight, m_nCropBottom}; }

    // Watermark preview.
    void SetWatermarkParam(const WatermarkParam& param);
    const WatermarkParam& GetWatermarkParam() const { return m_watermark; }
    void SetWatermarkImage(const std::string& path);
    int32_t CalcWatermarkFontSize(int32_t characters) const;

    // Property adjustment: the adjusted source into the view (at display
    // size for fullSize 0); the batch twin for files on any thread, true
    // when it wrote the target.
    void ImgPropertyAdjust(int32_t stroke, int32_t contrast, int32_t sharpen, int32_t order, int32_t fullSize);
    static bool BatchImgPropertyAdjust(const std::string& source, const std::string& target, int32_t stroke,
                                       int32_t contrast, int32_t sharpen, int32_t order);

    // The pictures, for the owners and tests.
    const cv::Mat& SourceImage() const { return m_matSource; }
    const cv::Mat& ScaledImage() const { return m_matScaled; }
    const cv::Mat& ViewImage() const { return m_matView; }

    // Set by the owners directly.
    int32_t m_bRedraw = 1;     // 0: no mouse handling, frame overlay or RefreshView
    int32_t m_bFrameMode = 0;  // 1: presses drive the crop frame
    cv::Rect m_rcWatermark;    // watermark box in view pixels

private:
    ImageControlEx2();
    void ReleaseImages();
    void BuildScaled();
    void RunPendingCommand();
    void RunWatermarkPreview();
    bool HasCutLineOwner() const { return m_pBatchEdgeClipping || m_pProCutWindow; }
    // The watermark previews only show the picture fitted: it may be decoded
    // reduced (m_bReducedSource; m_nImageWidth and m_nImageHeight stay the
    // file's size). Full-size work decodes it whole first.
    bool ShowsFittedOnly() const { return m_pWatermarkWindow || m_pWatermarkSetWindow; }
    void EnsureFullSource();
    // Crop frame (ImageControlEx2Frame.cpp).
    void PlaceCropFrame();
    void ShowCursor(LPCTSTR shape);
    void PaintFrameOverlay(HDC hDC);
    void HandCutLines(const RECT& frame);
    void DragFramePart(POINT pt);
    void DrawNewFrame(POINT pt);
    bool HandleFrameEvent(TEventUI& event);
    void ZoomWatermark(TEventUI& event);

    // Owners.
    CBatchEdgeClipping* m_pBatchEdgeClipping = nullptr;
    CDUIPrintingDialog* m_pPrintingDialog = nullptr;
    CHueContrastWindow* m_pHueContrastWindow = nullptr;
    CModalWindow* m_pModalWindow = nullptr;
    CProCutWindow* m_pProCutWindow = nullptr;
    CQuickPdfWindow* m_pQuickPdfWindow = nullptr;
    CStandardWindow* m_pStandardWindow = nullptr;
    IWatermarkSetWindowOwner* m_pWatermarkSetWindow = nullptr;
    IWatermarkWindowOwner* m_pWatermarkWindow = nullptr;

    cv::Mat m_matSource, m_matScaled, m_matView, m_matWatermark;
    std::string m_strImageFile;
    std::string m_strImageFileAnsi;
    int32_t m_nImageWidth = 0, m_nImageHeight = 0;
    float m_fScale = 1.0f;
    bool m_bPageMode = false;  // loaded in page mode: the scale is the page's
    bool m_bReducedSource = false;
    SIZE m_szPage;
    int32_t m_nDpi = 0;
    uint32_t m_crPage = 0xFFFF0000;
    int32_t m_nHAlign = 0, m_nVAlign = 0, m_nFitMode = 0, m_nOutsideMode = 0;
    int32_t m_nFrameMargin = 0;
    int32_t m_nPendingCommand = 0;
    HWND m_hNotifyWnd = nullptr;
    int32_t m_nNotifyMsg = 0;
    RubberBandControl* m_pRubberBand = nullptr;
    uint16_t m_nEdgeMask = 15;
    uint16_t m_nHandleMask = 0;
    int32_t m_nHitCode = 0;
    int32_t m_bButtonDown = 0;
    int32_t m_bHover = 0;
    POINT m_ptPress;
    RECT m_rcItemAtPress;
    POINT m_ptNewFrameStart, m_ptNewFrameEnd;
    RECT m_rcFrameRef;
    int32_t m_bFrameRefSet = 0;
    int32_t m_nInsetLeft = 0, m_nInsetRight = 0, m_nInsetTop = 0, m_nInsetBottom = 0;
    int32_t m_nCropLeft = 0, m_nCropRight = 0, m_nCropTop = 0, m_nCropBottom = 0;
    WatermarkParam m_watermark;
};
