#include "core/PictureDecode.h"

#include "platform/base/JpegScan.h"
#include "platform/base/PictureOrientation.h"
#include "platform/base/WholePicture.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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

// The smallest scale the decoder offers whose longer side keeps at least
// `side` pixels (1/1 when none does, or no hint).
tjscalingfactor ScaleFor(int width, int height, int side) {
    tjscalingfactor best{1, 1};
    if (side <= 0) return best;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    const int longer = std::max(width, height);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom || TJSCALED(longer, f) < side) continue;
        if (f.num * best.denom < best.num * f.denom) best = f;
    }
    return best;
}

struct TurboHandle {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// TurboJPEG's decode of a grey or colour JPEG; false, with nothing decoded,
// for what it does not read without an error or warning (CMYK pictures,
// damaged or cut files): those are left to the other decoder.
bool DecodeWithTurbo(const std::vector<unsigned char>& jpeg, cv::Mat& picture, int sizeHint, cv::Size* whole) {
    const std::unique_ptr<void, TurboHandle> handle(tjInitDecompress());
    if (!handle) return false;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                            &subsampling, &colourspace) != 0)
        return false;
    const bool grey = colourspace == TJCS_GRAY;
    if (!grey && colourspace != TJCS_YCbCr && colourspace != TJCS_RGB) return false;
    const tjscalingfactor scale = ScaleFor(width, height, sizeHint);
    const int w = TJSCALED(width, scale), h = TJSCALED(height, scale);
    if (w <= 0 || h <= 0) return false;
    cv::Mat out;
    try {
        out.create(h, w, grey ? CV_8UC1 : CV_8UC3);
    } catch (const cv::Exception&) {
        return false;
    }
    const int flags = TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE | TJFLAG_STOPONWARNING;
    if (tjDecompress2(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.data, w,
                      static_cast<int>(out.step), h, grey ? TJPF_GRAY : TJPF_BGR, flags) != 0)
        return false;
    picture = out;
    if (whole) *whole = cv::Size(width, height);
    return true;
}

// The size a JPEG's frame header gives (CMYK and cut files included).
std::optional<cv::Size> JpegHeaderSize(const std::vector<unsigned char>& jpeg) {
    if (jpeg.empty()) return std::nullopt;
    const std::unique_ptr<void, TurboHandle> handle(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (!handle ||
        tjDecompressHeader3(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                            &subsampling, &colourspace) != 0 ||
        width <= 0 || height <= 0)
        return std::nullopt;
    return cv::Size(width, height);
}

}  // namespace

bool ReadJpegFile(const std::string& path, std::vector<unsigned char>& bytes) {
    constexpr off_t kLargest = off_t(1) << 30;
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 3 && st.st_size < kLargest) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
            if (got >= 3 && !(bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)) break;
        }
        if (got != bytes.size() || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) bytes.clear();
    }
    ::close(fd);
    return !bytes.empty();
}

bool DecodePicture(const std::string& path, cv::Mat& picture, int jpegSizeHint, cv::Size* wholeSize, bool* damaged) {
    std::vector<unsigned char> jpeg;
    ReadJpegFile(path, jpeg);
    return DecodePicture(path, jpeg, picture, jpegSizeHint, wholeSize, damaged);
}

namespace {

// A decoded JPEG and its whole size as the picture is shown.
void Upright(const std::vector<unsigned char>& jpeg, cv::Mat& picture, cv::Size* wholeSize) {
    const int orientation = yp::base::JpegOrientation(jpeg.data(), jpeg.size());
    if (orientation == 1) return;
    yp::base::TurnUpright(picture, orientation);
    if (wholeSize)
        yp::base::ShownSize(orientation, wholeSize->width, wholeSize->height, &wholeSize->width, &wholeSize->height);
}

}  // namespace

bool DecodePicture(const std::string& path, const std::vector<unsigned char>& jpeg, cv::Mat& picture, int jpegSizeHint,
                   cv::Size* wholeSize, bool* damaged) {
    if (damaged) *damaged = false;
    if (!jpeg.empty() && DecodeWithTurbo(jpeg, picture, jpegSizeHint, wholeSize)) {
        Upright(jpeg, picture, wholeSize);
        return true;
    }
    if (!DecodePictureWithFreeImage(path, picture, jpegSizeHint)) return false;
    // What the first decoder refused is told apart: a CMYK picture is whole.
    if (damaged && !jpeg.empty())
        *damaged = yp::base::CheckJpegCompleteness(jpeg.data(), jpeg.size()) != yp::base::JpegCompleteness::Whole;
    // The other decoder tells only what it decoded, which a size hint may
    // have reduced: a JPEG's own size is in its frame header.
    if (wholeSize) *wholeSize = JpegHeaderSize(jpeg).value_or(picture.size());
    if (!jpeg.empty()) Upright(jpeg, picture, wholeSize);
    return true;
}

bool DecodePictureWithFreeImage(const std::string& path, cv::Mat& picture, int jpegSizeHint) {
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
