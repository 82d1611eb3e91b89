// The watermark side of the preview control: the watermark picture and its
// box, the drawing of commands 7 and 8, the wheel zoom of a free box.
#include "canvas/ImageControlEx2.h"

#include "core/LogWriter.h"
#include "platform/base/WholePicture.h"

void ImageControlEx2::SetWatermarkParam(const WatermarkParam& param) { m_watermark = param; }

// Works from the scaled picture and the stored position, so the picture and the watermark
// parameters have to be set first. An unreadable file is logged and the box keeps its rectangle.
void ImageControlEx2::SetWatermarkImage(const std::string& path) {
    std::string why;
    if (!yp::base::ReadWholePicture(path, m_matWatermark, &why)) {
        g_LogWriter.Error("[%s--%d]Read Watermark Image Failed, %s, FileName = %s",
                          "ImageControlEx2::SetWatermarkImage", __LINE__, why.c_str(), path.c_str());
        return;
    }
    if (m_matScaled.empty()) return;
    m_rcWatermark = SizeWatermarkBox(m_matScaled.cols, m_matScaled.rows, m_matWatermark.cols, m_matWatermark.rows,
                                     m_watermark.nPosition);
}

int32_t ImageControlEx2::CalcWatermarkFontSize(int32_t characters) const {
    if (m_matScaled.empty()) return 0;
    return WatermarkFontSizeFor(m_matScaled.cols, characters);
}

// The relative box is passed only when a batch window owns the control; otherwise the null pointer
// leaves m_rcWatermark as the one box given.
void ImageControlEx2::RunWatermarkPreview() {
    if (m_matScaled.empty()) return;
    RelativeWatermarkBox rel;
    if (m_pWatermarkWindow) rel = m_pWatermarkWindow->GetRelativeWatermarkBox();
    cv::Mat view = PreviewWatermark(m_matScaled, m_matWatermark, m_watermark, m_rcWatermark,
                                    m_pWatermarkWindow ? &rel : nullptr, m_fScale);
    // An empty result leaves the last view in place.
    if (!view.empty()) m_matView = view;
}

void ImageControlEx2::ZoomWatermark(TEventUI& event) {
    if (m_matScaled.empty()) return;
    const bool up = LOWORD(event.wParam) == SB_LINEUP;
    if (!up && LOWORD(event.wParam) != SB_LINEDOWN) return;
    // A refused zoom ends here, without asking the settings window for a new preview.
    if (!ZoomWatermarkBox(m_rcWatermark, m_matScaled.cols, m_matScaled.rows, m_watermark.nRotate, up)) return;
    // The box has a new size now, so its corner is worked out again from the new width and height;
    // a free box keeps its corner.
    const cv::Point at = PlaceWatermarkBox(m_matScaled.cols, m_matScaled.rows, m_rcWatermark.width,
                                           m_rcWatermark.height, m_watermark.nPosition, m_rcWatermark.tl());
    m_rcWatermark.x = at.x;
    m_rcWatermark.y = at.y;
    if (!up) m_nPendingCommand = 8;
    m_pWatermarkSetWindow->ApplyWatermarkPreview();
}
