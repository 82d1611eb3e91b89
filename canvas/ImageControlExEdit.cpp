// Editing the main view's picture: free and quarter turns, mirrors, the
// brightness, contrast and sharpness rebuild, the crop, the undo copy, the
// copy of the picture to the clipboard and the brush mode's backup file.
#include "canvas/ImageControlEx.h"

#include "canvas/PropertyAdjust.h"
#include "canvas/RubberBandControl.h"
#include "core/ImageDrawing.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ui/CvvImage.h"
#include "core/ui/DcDrawing.h"
#include "platform/fotrik/Fotrik.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinTime.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>

namespace {

bool Holds(CvvImage* holder) { return holder && holder->GetImage(); }

// Gives 0 x 0 for a missing holder or picture, which lets the edits below pass their size to
// m_replay before they check the holder.
cv::Size SizeOf(CvvImage* holder) { return Holds(holder) ? holder->GetImage()->size() : cv::Size(); }

// The holder's picture becomes picture (three-channel, a buffer nobody else
// writes) without a copy; CopyOf where the holder cannot take it as it is.
void TakePicture(CvvImage& holder, const cv::Mat& picture) {
    // Assigning the cv::Mat shares the pixel buffer by reference count, which is why the caller
    // must not write to the picture afterwards. The region of interest is reset first because it
    // was set for the old picture.
    cv::Mat* held = holder.GetImage();
    if (held && holder.Origin() == 0 && picture.type() == CV_8UC3) {
        holder.ResetRoi();
        *held = picture;
        return;
    }
    holder.CopyOf(picture, 1);
}

}  // namespace

// The box around the turned picture, with one pixel added before the fraction is cut off: 4000 x
// 3000 at 90 degrees gives 3001 x 4001, and 100 x 100 at 45 degrees gives 142 x 142. The absolute
// values make angles of either sign come out alike.
CImageSize RotatedSize(int width, int height, int angle) {
    const double theta = angle * CV_PI / 180.0;
    const double s = std::fabs(std::sin(theta)), c = std::fabs(std::cos(theta));
    return CImageSize(static_cast<int>(height * s + width * c + 1), static_cast<int>(height * c + width * s + 1));
}

cv::Mat RotatePicture(const cv::Mat& source, int angle) {
    const CImageSize size = RotatedSize(source.cols, source.rows, angle);
    const double phi = angle * CV_PI / 180.0;
    const double c = std::cos(phi), s = std::sin(phi);
    // Inverse map: each target pixel samples the source about both centres.
    const double tx = (size.Width() - 1) * 0.5, ty = (size.Height() - 1) * 0.5;
    const double sx = (source.cols - 1) * 0.5, sy = (source.rows - 1) * 0.5;
    // The constant terms cancel at the target's centre, which therefore samples exactly the
    // source's centre. At 90 degrees the target's top left corner samples the source's bottom
    // left, so positive angles turn clockwise.
    const cv::Matx23d map(c, s, sx - c * tx - s * ty, -s, c, sy + s * tx - c * ty);
    cv::Mat target;
    // The flag tells OpenCV that the matrix already leads from target to source; without it the
    // matrix would be inverted and the picture turned the other way. Corners outside the source
    // become white.
    cv::warpAffine(source, target, map, cv::Size(size.Width(), size.Height()), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return target;
}

void ImageControlEx::RotateAnyAngle(int angle) {
    FinishPendingImage();
    m_replay.AnyAngle(SizeOf(m_pOriginalImage), angle);
    try {
        if (Holds(m_pOriginalImage) && m_pViewImage) {
            // Each call starts from the original, so the angle is absolute: 10 and then 15 shows
            // 15 degrees, and repeated turns do not blur the picture further.
            const cv::Mat rotated = RotatePicture(*m_pOriginalImage->GetImage(), angle);
            m_pViewImage->CopyOf(rotated, -1);
        }
    } catch (...) {
        g_LogWriter.Error("[%s--%d]RotateAnyAngle Failed", "ImageControlEx::RotateAnyAngle", __LINE__);
    }
    ViewPictureChanged();
    m_bModified = 1;
    Invalidate();
}

void ImageControlEx::RotationImage(int code, const std::string& direction) {
    FinishPendingImage();
    m_replay.Turn(SizeOf(m_pOriginalImage), code, direction);
    try {
        if (Holds(m_pViewImage) && m_pOriginalImage) {
            cv::Mat* view = m_pViewImage->GetImage();
            if (direction == "L" || direction == "R") {
                // Unlike the free turn, this starts from the view and writes the result to the
                // original too, so edits visible in the view become part of what later turns and
                // adjustments start from. An empty result leaves both pictures alone.
                const cv::Mat turned = RotateBasic(*view, code);
                if (!turned.empty()) {
                    m_pViewImage->CopyOf(turned, -1);
                    m_pOriginalImage->CopyOf(turned, -1);
                }
            } else if (direction == "LR" || direction == "TB") {
                if (FlipImageInPlace(view, direction == "LR" ? 1 : 0)) m_pOriginalImage->CopyOf(*view, -1);
            }
        }
    } catch (...) {
        g_LogWriter.Error("[%s--%d]RotationImage Failed", "ImageControlEx::RotationImage", __LINE__);
    }
    ViewPictureChanged();
    m_bModified = 1;
    Invalidate();
}

cv::Mat AdjustPicture(const cv::Mat& original, int brightness, int contrast, int sharpness, int order) {
    PropertyAdjustSettings settings;
    settings.stroke = brightness;
    settings.contrast = contrast;
    settings.sharpen = sharpness;
    settings.order = order;
    cv::Mat adjusted;
    // An empty picture stands for failure, which the caller takes as a sign to keep the view.
    return AdjustPictureProperties(original, adjusted, settings) ? adjusted : cv::Mat();
}

void ImageControlEx::ImgPropertyAdjust(int brightness, int contrast, int sharpness, int order) {
    FinishPendingImage();
    // Must come before the replay entry and the modified flag, so that an order outside 1 to 3
    // leaves no trace.
    if (order < 1 || order > 3) return;
    m_replay.Adjust(SizeOf(m_pOriginalImage), brightness, contrast, sharpness, order);
    try {
        if (Holds(m_pOriginalImage) && m_pViewImage) {
            const cv::Mat adjusted =
                AdjustPicture(*m_pOriginalImage->GetImage(), brightness, contrast, sharpness, order);
            // The view can take over the buffer because the local reference ends right here.
            if (!adjusted.empty()) TakePicture(*m_pViewImage, adjusted);
        }
    } catch (...) {
        g_LogWriter.Error("[%s--%d]ImgPropertyAdjust Failed", "ImageControlEx::ImgPropertyAdjust", __LINE__);
    }
    ViewPictureChanged();
    m_bModified = 1;
    Invalidate();
}

cv::Mat CropPicture(const cv::Mat& picture, const cv::Rect& frame, bool keepSize) {
    // The frame is cut to the picture: at 800 x 600 a frame of 200 x 200 at (700, 500) leaves 100
    // x 100. With keepSize that part stays in place on an 800 x 600 white picture. The results own
    // their pixels, so the source may be overwritten with them.
    const cv::Rect r = frame & cv::Rect(0, 0, picture.cols, picture.rows);
    if (r.width < 1 || r.height < 1) return {};
    if (!keepSize) return picture(r).clone();
    cv::Mat result(picture.size(), picture.type(), cv::Scalar::all(255));
    picture(r).copyTo(result(r));
    return result;
}

void ImageControlEx::CropImage(int keepSize) {
    FinishPendingImage();
    if (!m_pRubberBand || !Holds(m_pViewImage)) return;
    // This rectangle carries the width and height in right and bottom, not the far edges, as the
    // calls below show.
    const RECT r = GetFrameRectInImage();
    if (r.right < 1 || r.bottom < 1) return;
    const cv::Mat result =
        CropPicture(*m_pViewImage->GetImage(), cv::Rect(r.left, r.top, r.right, r.bottom), keepSize != 0);
    if (result.empty()) return;
    // Recorded only once the crop has given a picture, so the replay holds no crop that never
    // happened.
    m_replay.Crop(SizeOf(m_pOriginalImage), cv::Rect(r.left, r.top, r.right, r.bottom), keepSize != 0);
    m_pViewImage->CopyOf(result, -1);
    ViewPictureChanged();
    HideCropControls();
    m_bModified = 1;
    Invalidate();
}

int ImageControlEx::RestoreUndoImage() {
    FinishPendingImage();
    try {
        if (!m_undoImage.empty() && m_pViewImage) {
            m_replay.Untracked();
            m_pViewImage->CopyOf(m_undoImage, -1);
            ViewPictureChanged();
            m_bModified = 1;
            Invalidate();
        }
    } catch (...) {}
    // The state is returned whether or not a picture was restored, so it does not tell success.
    return m_nUndoState;
}

HBITMAP ImageControlEx::CopyImageToClipboard(HWND owner) {
    FinishPendingImage();
    if (!Holds(m_pViewImage)) return nullptr;
    HBITMAP bitmap = IplImageToBitmap(m_pViewImage->GetImage());
    if (!bitmap) return nullptr;
    if (OpenClipboard(owner)) {
        EmptyClipboard();
        // Once this call succeeds the system owns the bitmap, and the returned handle must not be
        // deleted. The clipboard has to be opened and emptied first, in this order.
        SetClipboardData(CF_BITMAP, bitmap);
        CloseClipboard();
    }
    return bitmap;
}

void ImageControlEx::SetBrushMode(int on) {
    FinishPendingImage();
    m_bAreaErase = on ? 0 : 1;
    m_nEditMode = on ? 13 : 0;
    // An existing backup is kept, so switching the brush again does not overwrite the earlier
    // state with a later one. The check does not depend on the on flag.
    if (!m_strTempFile.empty() && PathFileExists(m_strTempFile)) return;
    // The tick count has at most 10 digits, so the name needs 18 characters and the terminator.
    char name[64];
    std::snprintf(name, sizeof(name), "temp%lu.jpg", static_cast<unsigned long>(GetTickCount()));
    m_strTempFile = CPublicData::GetYelkTempPath() + name;
    if (!m_strImageFile.empty() && !CopyFile(m_strImageFile, m_strTempFile, FALSE))
        LOG_ERROR("Copy Failed---%s to %s", m_strImageFile.c_str(), m_strTempFile.c_str());
}

int ImageControlEx::DeleteTempFile() {
    if (m_strTempFile.empty() || !PathFileExists(m_strTempFile)) return 0;
    // The name stays in the member after the deletion; SetBrushMode then finds the file gone and
    // makes a new backup.
    return DeleteFile(m_strTempFile) ? 1 : 0;
}

bool ImageControlEx::SaveCopyTo(const std::string& path) {
    FinishPendingImage();
    if (!Holds(m_pViewImage) || path.empty()) return false;
    int dpi = 0;
    if (!GetMyExifInfo(m_strImageFile, &dpi)) dpi = 0;
    try {
        std::vector<unsigned char> encoded;
        std::string ext = CPublicData::GetFileExt(path);
        if (ext.empty()) ext = ".jpg";
        // The extension chooses the encoder, and OpenCV throws for one it does not know; the
        // handler below turns that into false. Encoding to memory first means the target is not
        // touched when it fails.
        if (!cv::imencode(ext, *m_pViewImage->GetImage(), encoded)) return false;
        return WriteJpegAtomically(path, std::move(encoded), dpi);
    } catch (...) {
        return false;
    }
}
