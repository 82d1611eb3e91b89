/*
 * Converts pictures between file formats, makes small thumbnails and maps open failures to cause
 * codes. Conversion decodes and encodes with FreeImage, while thumbnails go through OpenCV. Both
 * encode completely in memory and only then hand the bytes to WriteFileAtomically, so a failed
 * decode or encode never touches the target. Conversion failures come back as a bool and a reason,
 * thumbnail failures as the fallback size.
 */
#include "core/PictureConvert.h"

#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "platform/base/FileReplace.h"
#include "platform/base/WholePicture.h"

#include <FreeImage.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// A colour (24-bit) copy of the picture; null when it cannot be read.
FIBITMAP* LoadColour(const std::string& path) {
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
    // The file's content decides the format. The extension is asked only when the content is not
    // recognised, so a PNG named .jpg still loads as PNG.
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
    if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(path.c_str());
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) return nullptr;
    FIBITMAP* bmp = FreeImage_Load(fif, path.c_str(), fif == FIF_JPEG ? JPEG_ACCURATE : 0);
    if (!bmp) return nullptr;
    // The converted bitmap is a separate one, so the decoded bitmap is freed here and the caller
    // must unload the returned one.
    FIBITMAP* colour = FreeImage_ConvertTo24Bits(bmp);
    FreeImage_Unload(bmp);
    return colour;
}

// Encodes by the target's extension and replaces the target atomically.
bool SaveByExtension(const std::string& target, FIBITMAP* picture, int flags) {
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(target.c_str());
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(fif)) return false;
    FIMEMORY* mem = FreeImage_OpenMemory();
    bool ok = false;
    if (mem && FreeImage_SaveToMemory(fif, picture, mem, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        // AcquireMemory lends a pointer into mem's own buffer, so the bytes must be written before
        // CloseMemory below.
        ok = FreeImage_AcquireMemory(mem, &data, &size) && size > 0 &&
             yp::base::WriteFileAtomically(target, std::string_view(reinterpret_cast<const char*>(data), size));
    }
    if (mem) FreeImage_CloseMemory(mem);
    return ok;
}

}  // namespace

int CheckFileCanOpen(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    switch (errno) {
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
            return 3;
        case EACCES:
        case EPERM:
            return 5;
        default:
            return 1;
    }
}

// The source is decoded before the target is looked at, so an unreadable source ends here with the
// target untouched. why may be null, as ConvertImageFile passes it.
bool ConvertImageFileReporting(const std::string& source, const std::string& target, int level, std::string* why) {
    FIBITMAP* picture = LoadColour(source);
    if (!picture) {
        if (why) *why = "cannot read " + source;
        return false;
    }
    // PNG: the flag's low bits are the zlib level (1-9).
    const int flags = level != 0 ? std::clamp(level, 1, 9) : 0;
    const bool ok = SaveByExtension(target, picture, flags);
    // Kept at once, because FreeImage_Unload and the logging below may change errno before the
    // message is built.
    const int error = errno;
    FreeImage_Unload(picture);
    if (!ok) {
        LOG_ERROR("write failed: %s", target.c_str());
        if (why) *why = "cannot write " + target + (error ? std::string(": ") + std::strerror(error) : std::string());
    }
    return ok;
}

int ConvertImageFile(const std::string& source, const std::string& target, int level) {
    ConvertImageFileReporting(source, target, level, nullptr);
    return 0;
}

ThumbnailSize MakeLibraryThumbnailFile(const std::string& picture, const std::string& thumbnail) {
    const ThumbnailSize fallback{50, 50};
    try {
        const cv::Mat src = yp::base::ReadPictureUpright(picture, cv::IMREAD_COLOR);
        if (src.empty()) return fallback;
        int w = src.cols;
        int h = src.rows;
        // A picture within both limits keeps its size. Otherwise the longer side is set and the
        // other follows from the ratio, cut to a whole number: 4000 x 3000 has ratio 1.33, and 75
        // / 1.33 = 56.25 gives 75 x 56.
        if (w > 75 || h > 105) {
            const double ratio = static_cast<double>(w) / h;
            if (w > h) {
                w = 75;
                h = static_cast<int>(75 / ratio);
            } else {
                h = 105;
                w = static_cast<int>(105 * ratio);
            }
        }
        cv::Mat small;
        // Very long pictures can reach 0 on the short side: 10000 x 50 has ratio 200, and 75 / 200
        // cuts to 0. resize refuses an empty size, hence the minimum of 1.
        cv::resize(src, small, cv::Size(std::max(w, 1), std::max(h, 1)), 0, 0, cv::INTER_AREA);
        std::vector<unsigned char> encoded;
        if (!cv::imencode(CPublicData::GetFileExt(thumbnail), small, encoded) || encoded.empty()) return fallback;
        if (!yp::base::WriteFileAtomically(
                thumbnail, std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size())))
            return fallback;
        return ThumbnailSize{small.cols, small.rows};
    } catch (const cv::Exception& e) {
        // OpenCV reports errors by throwing, for instance when imencode has no encoder for the
        // extension; callers get the fallback size instead.
        LOG_ERROR("thumbnail of %s failed: %s", picture.c_str(), e.what());
        return fallback;
    }
}
