#include "core/PictureDecode.h"

#include <FreeImage.h>

#include <mutex>

namespace {

void EnsureDecoder() {
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

FREE_IMAGE_FORMAT FormatOf(const std::string& path) {
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
    if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(path.c_str());
    return fif != FIF_UNKNOWN && FreeImage_FIFSupportsReading(fif) ? fif : FIF_UNKNOWN;
}

// An 8-bit grey, 24-bit or 32-bit bitmap of the decoded one (which it frees).
FIBITMAP* Normalised(FIBITMAP* bmp) {
    const unsigned bpp = FreeImage_GetBPP(bmp);
    const FREE_IMAGE_COLOR_TYPE kind = FreeImage_GetColorType(bmp);
    FIBITMAP* result = nullptr;
    if (FreeImage_GetImageType(bmp) != FIT_BITMAP)
        result = kind == FIC_RGBALPHA ? FreeImage_ConvertTo32Bits(bmp) : FreeImage_ConvertTo24Bits(bmp);
    else if (bpp == 24 || bpp == 32)
        return bmp;
    else if (bpp <= 8 && kind == FIC_MINISBLACK)
        result = FreeImage_ConvertTo8Bits(bmp);
    else if (bpp <= 8 && kind == FIC_MINISWHITE)
        result = FreeImage_ConvertToGreyscale(bmp);
    else
        result = FreeImage_ConvertTo24Bits(bmp);
    FreeImage_Unload(bmp);
    return result;
}

}  // namespace

bool DecodePicture(const std::string& path, cv::Mat& picture, int jpegSizeHint) {
    EnsureDecoder();
    const FREE_IMAGE_FORMAT fif = FormatOf(path);
    if (fif == FIF_UNKNOWN) return false;
    const int flags = fif == FIF_JPEG && jpegSizeHint > 0 ? (JPEG_FAST | (jpegSizeHint << 16)) : 0;
    FIBITMAP* bmp = FreeImage_Load(fif, path.c_str(), flags);
    if (!bmp) return false;
    bmp = Normalised(bmp);
    if (!bmp) return false;
    const int channels = static_cast<int>(FreeImage_GetBPP(bmp)) / 8;
    // The decoder's rows run bottom-up: turned over while copied.
    const cv::Mat rows(static_cast<int>(FreeImage_GetHeight(bmp)), static_cast<int>(FreeImage_GetWidth(bmp)),
                       CV_8UC(channels), FreeImage_GetBits(bmp), FreeImage_GetPitch(bmp));
    cv::flip(rows, picture, 0);
    FreeImage_Unload(bmp);
    return !picture.empty();
}
