#include "canvas/PropertyAdjust.h"

#include "canvas/WholePicture.h"

#include "core/ImageDrawing.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace {

constexpr double kSharpenSigma = 3;

void ToColour(cv::Mat& p) {
    if (p.channels() == 1) cv::cvtColor(p, p, cv::COLOR_GRAY2BGR);
}

void Contrast(cv::Mat& p, int contrast) {
    if (contrast != 100) AdjustBrightnessContrast(p, 0, contrast);
}

void Sharpen(cv::Mat& p, int amount, double scale) {
    if (amount == 0) return;
    cv::Mat q;
    UnsharpMask(p, q, amount, kSharpenSigma * scale);
    p = q;
}

void Stroke(cv::Mat& p, int stroke, double scale) {
    if (stroke == 0) return;
    int side = std::abs(stroke) + 1;
    if (scale != 1) side = static_cast<int>(std::lround(side * scale));
    if (side <= 1) return;  // a stroke thinner than a displayed pixel
    cv::Mat q;
    DilateOrErode(p, q, stroke < 0 ? -side : side);
    p = q;
}

}  // namespace

bool AdjustPictureProperties(const cv::Mat& picture, cv::Mat& out, const PropertyAdjustSettings& s, double scale) {
    if (picture.empty() || s.order < 1 || s.order > 3) return false;
    if (!(scale > 0)) scale = 1;
    cv::Mat p = picture.clone();
    ToColour(p);
    switch (s.order) {
        case 1:
            Contrast(p, s.contrast);
            Sharpen(p, s.sharpen, scale);
            Stroke(p, s.stroke, scale);
            break;
        case 2:
            Sharpen(p, s.sharpen, scale);
            Contrast(p, s.contrast);
            Stroke(p, s.stroke, scale);
            break;
        default:
            Stroke(p, s.stroke, scale);
            Contrast(p, s.contrast);
            Sharpen(p, s.sharpen, scale);
            break;
    }
    ToColour(p);
    out = p;
    return true;
}

bool AdjustPictureFile(const std::string& source, const std::string& target, const PropertyAdjustSettings& s) {
    if (s.order < 1 || s.order > 3) return false;
    try {
        int dpi = kDefaultJpegDpi;
        if (!GetMyExifInfo(source, &dpi))
            g_LogWriter.Error("[%s--%d]GetMyExifInfo Failed", "ImageControlEx2::BatchImgPropertyAdjust", __LINE__);
        cv::Mat picture;
        std::string why;
        if (!ReadWholePicture(source, picture, &why)) {
            g_LogWriter.Error("[%s--%d]BatchImgPropertyAdjust Failed, %s: %s",
                              "ImageControlEx2::BatchImgPropertyAdjust", __LINE__, why.c_str(), source.c_str());
            return false;
        }
        cv::Mat adjusted;
        AdjustPictureProperties(picture, adjusted, s);
        std::vector<unsigned char> bytes;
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
