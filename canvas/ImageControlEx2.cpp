/*
 * Keeps one picture in three forms: the source as decoded, a copy scaled for display, and the view
 * that gets painted. A load decodes the file, picks the scale and builds the other two, while
 * adjustments and page layouts put their result into the view. Commands wait in a pending slot
 * until the next paint, which carries them out before drawing and then posts a message to the
 * notify window. For a plain fitted view the source may be decoded smaller than the file, so
 * operations that depend on its full size read the file again first.
 */
#include "canvas/ImageControlEx2.h"

#include "canvas/PreviewLayout.h"
#include "canvas/RubberBandControl.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/PublicData.h"
#include "core/ui/DcDrawing.h"
#include "platform/base/FileChecks.h"
#include "platform/base/WholePicture.h"

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <system_error>

namespace {

constexpr DWORD kShadowCanvas = 0xFF20232D;
constexpr DWORD kShadowBand = 0xFF818181;
constexpr int kShadowBandWidth = 10;
constexpr double kShadowOpacity = 0.25;
constexpr const char* kModalPreviewFile = "ModalPreView.jpg";

}  // namespace

// The overloads below delegate here and store at most one owner pointer. The two with an unnamed
// parameter drop the pointer, so its type serves only to pick the overload.
ImageControlEx2::ImageControlEx2() = default;
ImageControlEx2::ImageControlEx2(CBatchEdgeClipping* owner) : ImageControlEx2() { m_pBatchEdgeClipping = owner; }
ImageControlEx2::ImageControlEx2(CBatchHandwrittenEraseWindow*) : ImageControlEx2() {}
ImageControlEx2::ImageControlEx2(CBatchFillHoleWindow*) : ImageControlEx2() {}
ImageControlEx2::ImageControlEx2(CDUIPrintingDialog* owner) : ImageControlEx2() { m_pPrintingDialog = owner; }
ImageControlEx2::ImageControlEx2(CHueContrastWindow* owner) : ImageControlEx2() { m_pHueContrastWindow = owner; }
ImageControlEx2::ImageControlEx2(CModalWindow* owner) : ImageControlEx2() { m_pModalWindow = owner; }
ImageControlEx2::ImageControlEx2(CProCutWindow* owner) : ImageControlEx2() { m_pProCutWindow = owner; }
ImageControlEx2::ImageControlEx2(CQuickPdfWindow* owner) : ImageControlEx2() { m_pQuickPdfWindow = owner; }
ImageControlEx2::ImageControlEx2(CStandardWindow* owner) : ImageControlEx2() { m_pStandardWindow = owner; }
ImageControlEx2::ImageControlEx2(IWatermarkSetWindowOwner* owner) : ImageControlEx2() { m_pWatermarkSetWindow = owner; }
ImageControlEx2::ImageControlEx2(IWatermarkWindowOwner* owner) : ImageControlEx2() { m_pWatermarkWindow = owner; }

ImageControlEx2::~ImageControlEx2() { ReleaseImages(); }

LPCTSTR ImageControlEx2::GetClass() const { return "ImageControlEx2UI"; }

LPVOID ImageControlEx2::GetInterface(LPCTSTR pstrName) {
    if (std::strcmp(pstrName, "ImageControlEx2") == 0) return this;
    // The result travels as an untyped pointer, so the cast must happen here: the interface's part
    // of the object need not start at the same address as the object itself.
    if (std::strcmp(pstrName, kCropFrameViewInterface) == 0) return static_cast<ICropFrameView*>(this);
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

// The control keeps the cursor its hit test chose.
UINT ImageControlEx2::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

// Drops the four pictures only. The file name, the stored size and the scale stay, so a caller
// that wants an empty view resets those itself, as SetImageFile does.
void ImageControlEx2::ReleaseImages() {
    m_matSource.release();
    m_matScaled.release();
    m_matView.release();
    m_matWatermark.release();
}

// ---- Loading and scale ---------------------------------------------------------

void ImageControlEx2::SetImageFile(const std::string& path, int32_t viewWidth, int32_t viewHeight, int32_t pageMode) {
    m_strImageFile = path;
    m_strImageFileAnsi = path;  // the image reader takes the UTF-8 path as it is
    m_fScale = 1.0f;
    const bool page = pageMode == 1;
    m_bPageMode = page;
    auto asMissing = [&] {
        ReleaseImages();
        m_nImageWidth = m_nImageHeight = 0;
        // A page with a known size still gets its display scale without a picture, so that an
        // empty page can be laid out.
        if (page && m_szPage.cx != 0 && m_szPage.cy != 0)
            m_fScale = PreviewDisplayScale(0, 0, viewWidth, viewHeight, 0, true, m_szPage.cx, m_szPage.cy);
    };
    try {
        std::string why;
        if (!yp::base::PathExists(path)) {
            asMissing();
            if (!path.empty())
                g_LogWriter.Error("[%s--%d]File Not Exist, FileName = %s", "ImageControlEx2::SetImageFile", __LINE__,
                                  path.c_str());
            return;
        }
        // Handed to the reader so that it can work out the shown scale from the file's full size
        // and decode no more than the display needs. It is the same calculation as the one for
        // m_fScale below.
        const auto shownScale = [&](cv::Size full) {
            return PreviewDisplayScale(full.width, full.height, viewWidth, viewHeight, m_nFrameMargin, page,
                                       m_szPage.cx, m_szPage.cy);
        };
        cv::Size full;
        m_bReducedSource = false;
        // Only a view that shows nothing but the fitted picture may hold a reduced source; page
        // layouts place the picture from its full size and need every pixel.
        const bool read = ShowsFittedOnly() && !page
                              ? yp::base::ReadPictureToShow(m_strImageFileAnsi, m_matSource, &why, shownScale, &full)
                              : yp::base::ReadWholePicture(m_strImageFileAnsi, m_matSource, &why);
        if (!read) {
            // Nothing of an earlier picture may stay under the new name.
            asMissing();
            g_LogWriter.Error("[%s--%d]Read Image Failed, %s, FileName = %s", "ImageControlEx2::SetImageFile", __LINE__,
                              why.c_str(), path.c_str());
            return;
        }
        // A whole read does not touch full, so the decoded size is the picture's size then.
        if (full.empty()) full = m_matSource.size();
        // From here on the stored width and height are those of the file, not of m_matSource. A
        // 4000 x 3000 file decoded at 1000 x 750 sets the flag and still counts as 4000 x 3000.
        m_bReducedSource = full != m_matSource.size();
        m_nImageWidth = full.width;
        m_nImageHeight = full.height;
        m_fScale = PreviewDisplayScale(m_nImageWidth, m_nImageHeight, viewWidth, viewHeight, m_nFrameMargin, page,
                                       m_szPage.cx, m_szPage.cy);
        BuildScaled();
    } catch (const cv::Exception& e) {
        g_LogWriter.Error("[%s--%d]CV Exception Raised,ErrMsg = %s", "ImageControlEx2::SetImageFile", __LINE__,
                          e.what());
    } catch (...) {
        g_LogWriter.Error("[%s--%d]Unknow Exception Raised, GLE = %d", "ImageControlEx2::SetImageFile", __LINE__,
                          errno);
    }
}

void ImageControlEx2::BuildScaled() {
    // Written as a negation so that a NaN scale ends here too, as well as zero and negative ones.
    if (!(m_fScale > 0)) {
        // No room in the panel: no scaled picture.
        m_matScaled.release();
        m_matView.release();
        return;
    }
    // Measured from the full size, so a reduced source gives the same result: 4000 x 3000 at 0.2
    // becomes 800 x 600 even when only 1000 x 750 was decoded.
    const int w = static_cast<int>(m_nImageWidth * m_fScale), h = static_cast<int>(m_nImageHeight * m_fScale);
    if (w >= 1 && h >= 1) {
        cv::resize(m_matSource, m_matScaled, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        // A deep copy, because plain assignment of a cv::Mat shares the pixels and a change to the
        // view would then reach the scaled picture.
        m_matView = m_matScaled.clone();
    } else {
        // A very long, thin picture can lose a side to truncation, and cv::resize throws on an
        // empty target: 20000 x 3 at 0.04 would be 800 x 0. The picture is kept unscaled instead.
        m_matScaled = m_matSource.clone();
        m_matView = m_matSource.clone();
    }
}

// Replaces a reduced source with the whole picture and does nothing when it is whole already. The
// scaled and view pictures are not rebuilt. After a failed read the flag stays set, so the next
// call tries again and callers must still cope with a reduced source.
void ImageControlEx2::EnsureFullSource() {
    if (!m_bReducedSource) return;
    std::string why;
    // Read into a separate picture so that a failure leaves m_matSource as it was.
    cv::Mat whole;
    if (!yp::base::ReadWholePicture(m_strImageFileAnsi, whole, &why)) {
        // The reduced picture stays on show.
        g_LogWriter.Error("[%s--%d]Read Image Failed, %s, FileName = %s", "ImageControlEx2::EnsureFullSource", __LINE__,
                          why.c_str(), m_strImageFileAnsi.c_str());
        return;
    }
    m_matSource = whole;
    m_bReducedSource = false;
    m_nImageWidth = m_matSource.cols;
    m_nImageHeight = m_matSource.rows;
}

void ImageControlEx2::ResetImageFile(const std::string& path) {
    m_strImageFile = path;
    m_strImageFileAnsi = path;
    m_bReducedSource = false;
    std::string why;
    if (!yp::base::ReadWholePicture(path, m_matSource, &why) && !path.empty())
        g_LogWriter.Error("[%s--%d]Read Image Failed, %s, FileName = %s", "ImageControlEx2::ResetImageFile", __LINE__,
                          why.c_str(), path.c_str());
    m_nImageWidth = m_matSource.cols;
    m_nImageHeight = m_matSource.rows;
    // Zero stands until SetPos, SetScale or another load gives a scale. No scaled or view picture
    // is built here; SetScale makes them from the new source.
    m_fScale = 0;
    m_bPageMode = false;
    NeedUpdate();
}

void ImageControlEx2::SetScale(float scale) {
    // Stored even without a picture.
    m_fScale = scale;
    if (m_matSource.empty()) return;
    // Enlarging a reduced source would blur it, so the file is read whole once the target outgrows
    // the decoded pixels. With 1000 x 750 decoded from 4000 x 3000, a scale of 0.2 needs 800 x 600
    // and keeps it, while 0.5 needs 2000 x 1500 and reads again.
    if (m_bReducedSource && (m_nImageWidth * scale > m_matSource.cols || m_nImageHeight * scale > m_matSource.rows))
        EnsureFullSource();
    if (!m_bReducedSource) {
        m_nImageWidth = m_matSource.cols;
        m_nImageHeight = m_matSource.rows;
    }
    const int w = static_cast<int>(m_nImageWidth * scale), h = static_cast<int>(m_nImageHeight * scale);
    try {
        if (w < 1 || h < 1) {
            m_matView = m_matSource.clone();
            return;
        }
        cv::resize(m_matSource, m_matScaled, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        m_matView = m_matScaled.clone();
    } catch (const cv::Exception& e) {
        g_LogWriter.Error("[%s--%d]CV Exception Raised,ErrMsg = %s", "ImageControlEx2::SetScale", __LINE__, e.what());
    }
}

void ImageControlEx2::SetPos(RECT rc, bool bNeedInvalidate) {
    // A page keeps its page scale: the scaled picture was built at it.
    if (!m_matSource.empty() && !m_bPageMode) {
        // Fits the whole picture by the tighter side: 4000 x 3000 in a 1000 x 600 control gives
        // min(0.25, 0.2) = 0.2. Only the scale changes here; m_matScaled keeps the size it was
        // built at, which ImgPropertyAdjust allows for.
        const float w = static_cast<float>(rc.right - rc.left), h = static_cast<float>(rc.bottom - rc.top);
        m_fScale = std::min(w / m_nImageWidth, h / m_nImageHeight);
    }
    CHorizontalLayoutUI::SetPos(rc, bNeedInvalidate);
}

// The full size of the file even when the source is reduced, or -1 without a picture or a file
// name. GetImageSize reports 0 x 0 instead and does not look at the name.
int32_t ImageControlEx2::GetImageWidth() const {
    return m_matSource.empty() || m_strImageFile.empty() ? -1 : m_nImageWidth;
}
int32_t ImageControlEx2::GetImageHeight() const {
    return m_matSource.empty() || m_strImageFile.empty() ? -1 : m_nImageHeight;
}
int32_t ImageControlEx2::GetViewImageWidth() const {
    return m_matView.empty() || m_strImageFile.empty() ? -1 : m_matView.cols;
}
int32_t ImageControlEx2::GetViewImageHeight() const {
    return m_matView.empty() || m_strImageFile.empty() ? -1 : m_matView.rows;
}
CImageSize ImageControlEx2::GetImageSize() const {
    return m_matSource.empty() ? CImageSize(0, 0) : CImageSize(m_nImageWidth, m_nImageHeight);
}
CImageSize ImageControlEx2::GetViewImageSize() const {
    return m_matView.empty() ? CImageSize(0, 0) : CImageSize(m_matView.cols, m_matView.rows);
}

void ImageControlEx2::SetPageSize(int32_t cx, int32_t cy) {
    // Two zeros mean a page as large as the picture. The size is taken at this moment, so a
    // picture loaded later does not change it.
    if (cx == 0 && cy == 0) {
        m_szPage = m_matSource.empty() ? SIZE{0, 0} : SIZE{m_nImageWidth, m_nImageHeight};
        return;
    }
    m_szPage = SIZE{cx, cy};
}

void ImageControlEx2::SetNotifyWindow(HWND hwnd, int32_t msg) {
    // The message number only switches the notification on when it is not zero; RunPendingCommand
    // posts WM_PREVIEW_COMMAND_DONE whatever its value.
    m_hNotifyWnd = hwnd;
    m_nNotifyMsg = msg;
}

void ImageControlEx2::RefreshView() {
    if (m_bRedraw) Invalidate();
}

// ---- Deferred commands and painting ---------------------------------------------

void ImageControlEx2::RunPendingCommand() {
    const int32_t command = m_nPendingCommand;
    // A finished command has kCommandDoneOffset added, which takes it out of this range, so later
    // paints do not run it again but can still tell which one it was.
    if (command < 5 || command > 11) return;
    // The page layouts place the picture from its full size.
    if (command == 5 || command == 10) EnsureFullSource();
    try {
        switch (command) {
            case 5: {
                PageLayout page{m_szPage.cx, m_szPage.cy, m_fScale, m_nFitMode, m_nHAlign, m_nVAlign, m_crPage};
                m_matView = LayoutPage(m_matScaled, m_matSource, page);
                m_nPendingCommand = command + kCommandDoneOffset;
                break;
            }
            case 6:
                PlaceCropFrame();
                m_nPendingCommand = command + kCommandDoneOffset;
                break;
            case 7:
            case 8:
                // Marked done before the work, so a paint started from within it finds nothing
                // pending, and a new command set there is not overwritten afterwards.
                m_nPendingCommand = command + kCommandDoneOffset;
                RunWatermarkPreview();
                break;
            case 9:
                m_nPendingCommand = command + kCommandDoneOffset;
                // Goes back to the unadjusted display picture; without a scaled picture the view
                // stays as it is.
                if (!m_matScaled.empty()) m_matView = m_matScaled.clone();
                break;
            case 10: {
                PageLayout page{m_szPage.cx, m_szPage.cy, m_fScale, m_nFitMode, m_nHAlign, m_nVAlign, m_crPage};
                const int pw = m_pParent ? m_pParent->GetFixedWidth() : 0;
                const int ph = m_pParent ? m_pParent->GetFixedHeight() : 0;
                LayoutPrintPage(m_matScaled, m_matSource, page, pw, ph, m_matView);
                m_nPendingCommand = command + kCommandDoneOffset;
                break;
            }
            case 11: {
                std::string why;
                // No separator is added, so the folder must end with one. The picture goes
                // straight into the view, leaving the source and scaled pictures alone.
                const std::string path = WorkingFolders.m_strTempDir + kModalPreviewFile;
                if (!yp::base::ReadWholePicture(path, m_matView, &why))
                    g_LogWriter.Error("[%s--%d]Read Image Failed, %s, FileName = %s", "ImageControlEx2::PaintBkImage",
                                      __LINE__, why.c_str(), path.c_str());
                m_nPendingCommand = command + kCommandDoneOffset;
                break;
            }
            default:
                break;
        }
    } catch (const cv::Exception& e) {
        // A command that threw counts as done too; otherwise each paint would run it and fail
        // again.
        m_nPendingCommand = command + kCommandDoneOffset;
        g_LogWriter.Error("[%s--%d]CV Exception Raised,ErrMsg = %s", "ImageControlEx2::PaintBkImage", __LINE__,
                          e.what());
    }
    // Posted rather than sent, so the window handles it after this paint. It goes out after a
    // failed command as well, so it means finished, not succeeded.
    if (m_hNotifyWnd && m_nNotifyMsg)
        ::PostMessage(m_hNotifyWnd, WM_PREVIEW_COMMAND_DONE, reinterpret_cast<WPARAM>(this), 0);
}

void ImageControlEx2::PaintBkImage(HDC hDC) {
    RunPendingCommand();
    if (m_matView.empty() && m_strImageFile.empty()) {
        CHorizontalLayoutUI::PaintBkImage(hDC);
        return;
    }
    RECT target = m_rcItem;
    if (m_nFrameMargin > 0) InflateRect(&target, -m_nFrameMargin, -m_nFrameMargin);
    // Compared with the value RunPendingCommand leaves behind, so this list and kCommandDoneOffset
    // must change together. Any other value, including that of a view that never had a command,
    // gets the shadow border.
    switch (m_nPendingCommand) {
        case 35:
        case 36:
        case 39:
        case 40:
        case 41:
            StretchMatToDC(hDC, m_matView, &target);
            break;
        default:
            DrawMatWithShadowBorder(hDC, m_matView, target, 0, kShadowCanvas, kShadowBandWidth, kShadowBand,
                                    kShadowOpacity);
            break;
    }
    if (m_pRubberBand && m_pRubberBand->IsVisible()) PaintFrameOverlay(hDC);
}

// ---- Property adjustment ---------------------------------------------------------

void ImageControlEx2::ImgPropertyAdjust(int32_t stroke, int32_t contrast, int32_t sharpen, int32_t order,
                                        int32_t fullSize) {
    if (order < 1 || order > 3) return;
    // The stroke and sharpening scale below divides by the source width, which must be the full
    // one: 800 / 4000 gives 0.2, while a source reduced to 1000 would give 0.8 and far too strong
    // an effect.
    EnsureFullSource();
    try {
        const PropertyAdjustSettings settings{stroke, contrast, sharpen, order};
        if (fullSize == 1) {
            cv::Mat out;
            // The result goes to a separate picture, so a failed adjustment leaves the view alone.
            // Each call starts from the source or scaled picture, so repeated calls do not add up.
            if (AdjustPictureProperties(m_matSource, out, settings)) m_matView = out;
            return;
        }
        // At display size the scaled picture is adjusted, strokes and
        // sharpening shrunk to its scale: the full-size result as shown.
        const int w = static_cast<int>(m_matSource.cols * m_fScale);
        const int h = static_cast<int>(m_matSource.rows * m_fScale);
        if (h != 0 && w > 0 && !m_matScaled.empty()) {
            cv::Mat out;
            const double scale = static_cast<double>(m_matScaled.cols) / m_matSource.cols;
            if (AdjustPictureProperties(m_matScaled, out, settings, scale)) {
                // SetPos may have changed the scale since m_matScaled was built: 800 x 600 made at
                // 0.2 is brought to 1000 x 750 when the scale is now 0.25.
                if (out.size() != cv::Size(w, h)) cv::resize(out, out, cv::Size(w, h), 0, 0, cv::INTER_AREA);
                m_matView = out;
            }
        }
    } catch (const cv::Exception& e) {
        g_LogWriter.Error("[%s--%d]ImgPropertyAdjust WithType Failed, %s", "ImageControlEx2::ImgPropertyAdjust",
                          __LINE__, e.what());
    }
    NeedUpdate();
}

bool ImageControlEx2::BatchImgPropertyAdjust(const std::string& source, const std::string& target, int32_t stroke,
                                             int32_t contrast, int32_t sharpen, int32_t order) {
    // Works from file to file and leaves the shown picture alone. The order is passed on without
    // the 1-3 check made above.
    return AdjustPictureFile(source, target, PropertyAdjustSettings{stroke, contrast, sharpen, order});
}
