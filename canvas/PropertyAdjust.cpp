/*
 * Applies contrast, sharpening and a stroke change to a picture in one of three orders, in memory
 * or from file to file. Both entry points meet in Adjust, which turns grey into colour first and
 * then runs the steps over one StepBuffers, so that one step's output is the next one's input.
 * They differ in who owns the pixels: a caller's picture is only read, while a decoded file may be
 * written in place. A step with a neutral setting returns before it touches the buffers.
 */
#include "canvas/PropertyAdjust.h"

#include "platform/base/WholePicture.h"

#include "core/ImageDrawing.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double kSharpenSigma = 3;

// The steps' pictures: each step writes the spare buffer from the current
// picture and the two swap, so a chain of steps needs two buffers and
// never writes the caller's picture, unless the picture is the steps' own
// (a decoded file), which a step that works pixel by pixel writes in place.
class StepBuffers {
public:
    StepBuffers(const cv::Mat& picture, bool pictureIsOurs)
        : m_picture(picture), m_current(picture), m_pictureIsOurs(pictureIsOurs) {}
    const cv::Mat& Current() const { return m_current; }
    bool MayWriteCurrent() const { return m_pictureIsOurs || !IsPicture(m_current); }
    cv::Mat& CurrentForWriting() { return m_current; }
    cv::Mat& Spare() { return m_spare; }
    void Advance() {
        std::swap(m_current, m_spare);
        // After the swap the spare may hold the caller's picture, which the next step would
        // overwrite. Releasing it drops this reference only and makes that step start from an
        // empty buffer.
        if (IsPicture(m_spare)) m_spare.release();
    }
    // The result, a buffer of its own.
    cv::Mat Take() const { return IsPicture(m_current) && !m_pictureIsOurs ? m_current.clone() : m_current; }

private:
    // Compares buffers, not headers: datastart is the same for each cv::Mat header on one
    // allocation.
    bool IsPicture(const cv::Mat& m) const { return !m.empty() && m.datastart == m_picture.datastart; }
    cv::Mat m_picture, m_current, m_spare;
    bool m_pictureIsOurs;
};

void ToColour(StepBuffers& b) {
    if (b.Current().channels() != 1) return;
    cv::cvtColor(b.Current(), b.Spare(), cv::COLOR_GRAY2BGR);
    b.Advance();
}

void Contrast(StepBuffers& b, int contrast) {
    if (contrast == 100) return;
    // Also true for a caller's grey picture, because ToColour has already moved on to a buffer
    // made here.
    if (b.MayWriteCurrent()) {
        // Pixel by pixel: in place, no fresh picture-sized buffer.
        AdjustBrightnessContrast(b.Current(), b.CurrentForWriting(), 0, contrast);
        return;
    }
    AdjustBrightnessContrast(b.Current(), b.Spare(), 0, contrast);
    b.Advance();
}

void Sharpen(StepBuffers& b, int amount, double scale) {
    if (amount == 0) return;
    UnsharpMask(b.Current(), b.Spare(), amount, kSharpenSigma * scale);
    b.Advance();
}

void Stroke(StepBuffers& b, int stroke, double scale) {
    if (stroke == 0) return;
    int side = std::abs(stroke) + 1;
    // The whole side is scaled, not the stroke: stroke 8 at scale 0.25 gives 9 * 0.25 = 2.25 and
    // so side 2, while stroke 1 gives 0.5, which lround makes 1 and the next line drops.
    if (scale != 1) side = static_cast<int>(std::lround(side * scale));
    if (side <= 1) return;  // a stroke thinner than a displayed pixel
    DilateOrErode(b.Current(), b.Spare(), stroke < 0 ? -side : side);
    b.Advance();
}

bool Adjust(const cv::Mat& picture, bool pictureIsOurs, cv::Mat& out, const PropertyAdjustSettings& s, double scale) {
    if (picture.empty() || s.order < 1 || s.order > 3) return false;
    // Written as a negation so that NaN, like zero and negative values, falls back to full size.
    if (!(scale > 0)) scale = 1;
    StepBuffers b(picture, pictureIsOurs);
    ToColour(b);
    switch (s.order) {
        case 1:
            Contrast(b, s.contrast);
            Sharpen(b, s.sharpen, scale);
            Stroke(b, s.stroke, scale);
            break;
        case 2:
            Sharpen(b, s.sharpen, scale);
            Contrast(b, s.contrast);
            Stroke(b, s.stroke, scale);
            break;
        default:
            Stroke(b, s.stroke, scale);
            Contrast(b, s.contrast);
            Sharpen(b, s.sharpen, scale);
            break;
    }
    out = b.Take();
    return true;
}

}  // namespace

bool AdjustPictureProperties(const cv::Mat& picture, cv::Mat& out, const PropertyAdjustSettings& s, double scale) {
    return Adjust(picture, false, out, s, scale);
}

bool AdjustPictureFile(const std::string& source, const std::string& target, const PropertyAdjustSettings& s) {
    if (s.order < 1 || s.order > 3) return false;
    // cv::Exception derives from std::exception, so an OpenCV error ends in the handler below as a
    // log line and false.
    try {
        int dpi = kDefaultJpegDpi;
        if (!GetMyExifInfo(source, &dpi))
            g_LogWriter.Error("[%s--%d]GetMyExifInfo Failed", "ImageControlEx2::BatchImgPropertyAdjust", __LINE__);
        cv::Mat picture;
        std::string why;
        if (!yp::base::ReadWholePicture(source, picture, &why)) {
            g_LogWriter.Error("[%s--%d]BatchImgPropertyAdjust Failed, %s: %s",
                              "ImageControlEx2::BatchImgPropertyAdjust", __LINE__, why.c_str(), source.c_str());
            return false;
        }
        cv::Mat adjusted;
        Adjust(picture, true, adjusted, s, 1);
        // If contrast ran in place, adjusted may share this buffer and keeps it alive; otherwise
        // the decoded pixels are freed before encoding needs memory.
        picture.release();
        std::vector<unsigned char> bytes;
        // Encoding runs first and the || stops there on failure, so the target is only reached
        // with complete bytes.
        if (!cv::imencode(CPublicData::GetFileExt(target), adjusted, bytes) ||
            !WriteJpegAtomically(target, std::move(bytes), dpi)) {
            g_LogWriter.Error("[%s--%d]BatchImgPropertyAdjust Failed, cannot write %s",
                              "ImageControlEx2::BatchImgPropertyAdjust", __LINE__, target.c_str());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        g_LogWriter.Error("[%s--%d]BatchImgPropertyAdjust Failed, %s", "ImageControlEx2::BatchImgPropertyAdjust",
                          __LINE__, e.what());
        return false;
    }
}
