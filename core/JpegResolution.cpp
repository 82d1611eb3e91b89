/*
 * Reads and writes the resolution of pictures, tests whether data is a JPEG, recompresses JPEG
 * files and gathers the facts shown for a file. Sizes of JPEGs come from libjpeg's header reader,
 * and other pictures go through FreeImage without decoding pixels. GetImageInfo sits on top: it
 * picks a reader by mode and extension, and where no resolution is stated the default takes its
 * place. Finished files are written atomically, from data held complete in memory.
 */
#include "core/JpegResolution.h"

#include "core/JpegErrorTrap.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "platform/base/FileReplace.h"
#include "platform/base/PictureDensity.h"
#include "platform/base/PictureOrientation.h"
#include "platform/grabber/YelkCammerGrabberImp.h"
#include "platform/win/WinTypes.h"

#include <FreeImage.h>
#include <jpeglib.h>

#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>

namespace {

// Reads the header of an in-memory JPEG; false on any library error.
bool ReadHeader(const unsigned char* buffer, std::size_t length, int* width, int* height, bool logFailure) {
    if (!buffer || length == 0) return false;
    jpeg_decompress_struct cinfo{};
    JpegErrorTrap trap;
    cinfo.err = ArmJpegErrorTrap(trap);
    // A library error returns here through longjmp. The point is set before jpeg_create_decompress
    // because that call can fail too. The zeroed cinfo makes the destroy call harmless even then,
    // since libjpeg skips an object without a memory manager.
    if (setjmp(trap.jump)) {
        if (logFailure) LOG_ERROR("jpeg_decompress!------ErrMsg = %s", trap.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from the caller's buffer, which must stay alive until the destroy
    // call.
    jpeg_mem_src(&cinfo, buffer, static_cast<unsigned long>(length));
    // TRUE demands an image: a stream holding only tables is an error and takes the jump above.
    const int rc = jpeg_read_header(&cinfo, TRUE);
    const bool ok = rc == JPEG_HEADER_OK;
    if (ok && width) *width = static_cast<int>(cinfo.image_width);
    if (ok && height) *height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Covers the empty file as well as a failed tellg(), which gives -1.
    if (size <= 0) return false;
    out.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), size);
    // A short read sets the stream's fail state, so a partly filled buffer is reported as false.
    return static_cast<bool>(in);
}

// The start-of-image marker and the first marker's lead byte.
bool StartsAsJpeg(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[3] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    return head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

void EnsureFreeImage() {
    // FreeImage is set up on first use; a second thread arriving meanwhile waits until that has
    // finished.
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

std::string FormatTime(const struct timespec& ts) {
    std::tm tm{};
    const std::time_t t = ts.tv_sec;
    // If the conversion fails, the zeroed fields print as "1900-01-00 00:00:00".
    if (!localtime_r(&t, &tm)) tm = {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string LowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/file" has no extension. The result
    // keeps its dot, as in ".jpg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Width, height and resolution through the header-only decoders.
bool ReadPictureGeometry(const std::string& path, ImageFileInfo* info) {
    int w = 0, h = 0;
    // JPEGs are tried first, whatever the file is called, because this path accounts for the EXIF
    // orientation.
    if (ReadJpegHeaderSize(path, &w, &h)) {
        int dpi = kDefaultJpegDpi;
        GetMyExifInfo(path, &dpi);
        info->nWidth = w;
        info->nHeight = h;
        info->nDpi = dpi > 0 ? dpi : kDefaultJpegDpi;
        return true;
    }
    EnsureFreeImage();
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
    if (fif == FIF_UNKNOWN) return false;
    // Loads the header only, which is enough for size and resolution and spares decoding a large
    // picture.
    FIBITMAP* bmp = FreeImage_Load(fif, path.c_str(), FIF_LOAD_NOPIXELS);
    if (!bmp) return false;
    info->nWidth = static_cast<int32_t>(FreeImage_GetWidth(bmp));
    info->nHeight = static_cast<int32_t>(FreeImage_GetHeight(bmp));
    // FreeImage states dots per metre: 11811 is about 300 dpi. A picture without a resolution
    // gives 0 and gets the default.
    const int dpi = yp::base::DotsPerMeterToDpi(FreeImage_GetDotsPerMeterX(bmp));
    info->nDpi = dpi > 0 ? dpi : kDefaultJpegDpi;
    FreeImage_Unload(bmp);
    return true;
}

}  // namespace

bool GetYelkJpegDpi(const std::string& path, int* dpi) {
    yp::base::PictureDensity density;
    // EINVAL is not treated as a failure to open the file. It falls through to the check below,
    // which decides by whether a density was stated.
    if (!yp::base::ReadPictureFileDensity(path, &density) && errno != EINVAL) {
        LOG_ERROR("fopen failed---FileName:%s, GLE = %d", path.c_str(), errno);
        return false;
    }
    if (!density.Stated()) {
        LOG_ERROR("Resolution is not specified in DPI");
        return false;
    }
    // Only the horizontal density is handed out; a null pointer merely asks whether one is stated.
    if (dpi) *dpi = density.xDpi;
    return true;
}

bool SetYelkJpegDpi(const std::string& path, int dpi) {
    if (yp::base::WriteJpegFileDpi(path, dpi)) return true;
    // A failure with EINVAL is reported by the return value alone, without a log entry.
    if (errno != EINVAL) LOG_ERROR("fopen failed---FileName:%s, GLE = %d", path.c_str(), errno);
    return false;
}

bool GetMyExifInfo(const std::string& path, int* dpi) {
    if (!dpi) return false;
    try {
        int value = kDefaultJpegDpi;
        // True does not mean that the file states a resolution: a missing or unreadable one also
        // yields the default and true. GetYelkJpegDpi tells the two apart.
        if (!GetYelkJpegDpi(path, &value)) value = kDefaultJpegDpi;
        *dpi = value;
        return true;
    } catch (...) {
        LOG_ERROR("Catch unknow error.");
        return false;
    }
}

bool SetMyExifInfo(const std::string& path, int dpi) {
    if (dpi < 1) return false;
    try {
        return SetYelkJpegDpi(path, dpi);
    } catch (...) {
        LOG_ERROR("catch unknow error code is %x", static_cast<unsigned>(GetLastError()));
        return false;
    }
}

bool SetJpegDpiInBuffer(std::vector<unsigned char>& jpeg, int dpi) { return yp::base::SetPictureDpi(jpeg, dpi); }

bool WriteJpegAtomically(const std::string& path, std::vector<unsigned char> jpeg, int dpi) {
    if (jpeg.empty()) return false;
    // The buffer was passed by value, so the caller's data keeps its density. A dpi below 1 leaves
    // the stated one alone, and the file is written even if the density could not be set.
    if (dpi >= 1) SetJpegDpiInBuffer(jpeg, dpi);
    return yp::base::WriteFileAtomically(path,
                                         std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
}

bool FreeImage_SaveJPEGWithQuality(const std::string& source, const std::string& target, int quality) {
    // From 90 upwards nothing is written or logged, so false can also mean that no recompression
    // was wanted.
    if (quality >= 90) return false;
    EnsureFreeImage();
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(source.c_str(), 0);
    if (fif != FIF_JPEG) {
        LOG_ERROR("FREE_IMAGE_FORMAT Is Not FIF_JPEG! FileName:%s,format = %d", source.c_str(), static_cast<int>(fif));
        return false;
    }
    FIBITMAP* bmp = FreeImage_Load(FIF_JPEG, source.c_str(), JPEG_DEFAULT);
    if (!bmp) {
        LOG_ERROR("Unable to load image! FileName:%s,GLE = %d", source.c_str(), errno);
        return false;
    }
    // The number selects one of three FreeImage levels and is not passed on as such: 50 gives bad,
    // 51 to 75 normal, 76 to 89 good.
    const int flag = quality < 51 ? JPEG_QUALITYBAD : (quality <= 75 ? JPEG_QUALITYNORMAL : JPEG_QUALITYGOOD);
    bool ok = false;
    FIMEMORY* mem = FreeImage_OpenMemory();
    // Encoding into memory first means that a failed encoding leaves the target untouched. The
    // source is already loaded, so both paths may name the same file.
    if (mem && FreeImage_SaveToMemory(FIF_JPEG, bmp, mem, flag)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        // The acquired pointer belongs to the memory stream, so the write has to happen before
        // FreeImage_CloseMemory.
        if (FreeImage_AcquireMemory(mem, &data, &size) && size > 0)
            ok = yp::base::WriteFileAtomically(target, std::string_view(reinterpret_cast<const char*>(data), size));
    }
    if (!ok) LOG_ERROR("Unable to save image! FileName:%s,GLE = %d", target.c_str(), errno);
    if (mem) FreeImage_CloseMemory(mem);
    FreeImage_Unload(bmp);
    return ok;
}

// Only the header is parsed: a picture cut off later in its pixel data still counts as a JPEG.
bool is_jpeg(const unsigned char* buffer, std::size_t length) {
    return ReadHeader(buffer, length, nullptr, nullptr, true);
}

bool IsJPGFile(const std::string& path) {
    try {
        struct stat st {};
        // Folders, devices and empty files are turned away before anything is opened.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
        // A file that does not start as a JPEG (a video, say) is not one:
        // no need to read it whole, nor to log the decoder's refusal.
        if (!StartsAsJpeg(path)) return false;
        std::vector<unsigned char> data;
        if (!ReadWholeFile(path, data)) return false;
        return is_jpeg(data.data(), data.size());
    } catch (const std::exception& e) {
        LOG_ERROR("exception caught---ErrMsg = %s, ErrCode = %d", e.what(), errno);
        return false;
    } catch (...) {
        LOG_ERROR("Catch unknow error, GLE = %d", errno);
        return false;
    }
}

bool ReadJpegHeaderSize(const std::string& path, int* width, int* height) {
    // The header lies in the first segments; 256 KiB covers large EXIF
    // blocks, the whole file is read when the header is not complete there.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> head(256 * 1024);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer ends the read in a fail state, but gcount() still tells how
    // many bytes arrived.
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8) return false;
    int w = 0, h = 0;
    // A header cut off at 256 KiB makes libjpeg fail. That is expected here, so it is not logged,
    // and the second attempt sees the whole file.
    if (!ReadHeader(head.data(), head.size(), &w, &h, false)) {
        std::vector<unsigned char> all;
        if (!ReadWholeFile(path, all) || !ReadHeader(all.data(), all.size(), &w, &h, false)) return false;
    }
    // The size the picture shows at: turned by its EXIF orientation.
    yp::base::ShownSize(yp::base::ReadJpegFileOrientation(path), w, h, width, height);
    return true;
}

// Units are powers of 1024. KB values are cut to whole numbers, so 1023 bytes read "0 KB" and 1536
// read "1 KB", while 1572864 read "1.50 MB".
std::string FormatFileSizeText(unsigned long long bytes) {
    char buf[64];
    if (bytes >= 1073741824ULL)
        std::snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(bytes) / 1073741824.0);
    else if (bytes < 1048576ULL)
        std::snprintf(buf, sizeof buf, "%d KB", static_cast<int>(bytes / 1024));
    else
        std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(bytes) / 1048576.0);
    return buf;
}

int GetImageInfo(ImageFileInfo* info, const std::string& path, int mode) {
    if (!info) return 0;
    // Mode 1 fills in size and resolution only and returns 1 even if the picture could not be
    // read. A caller who needs to notice that must preset the fields.
    if (mode == 1) {
        ReadPictureGeometry(path, info);
        return 1;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        LOG_ERROR("Open File Failed---ErrorCode = %d,filename = %s", errno, path.c_str());
        return 0;
    }
    // Linux keeps no creation time on every file system: the status-change
    // time stands in for it.
    info->strCreateTime = FormatTime(st.st_ctim);
    info->strModifyTime = FormatTime(st.st_mtim);
    info->strSize = FormatFileSizeText(static_cast<unsigned long long>(st.st_size));
    // Cleared first so that a picture or video that cannot be read shows 0 x 0 instead of values
    // from an earlier call.
    info->nWidth = 0;
    info->nHeight = 0;
    const std::string ext = LowerExtension(path);
    if (ext == ".jpg" || ext == ".jpeg") {
        ReadPictureGeometry(path, info);
        return 1;
    }
    if (ext == ".mp4" || ext == ".wmv") {
        CYelkCammerGrabberImp* grabber = CYelkCammerGrabberImp::CreateSelfInstance(nullptr);
        const std::string infoDir = CPublicData::GetInfoDir();
        // The folder name is joined without a separator, so it has to end in a slash.
        if (!infoDir.empty()) grabber->SetLogFile(infoDir + "QX_log/Vidrel.log");
        int duration = 0, width = 0, height = 0;
        // The duration is required by the call but not kept.
        if (grabber->GetMediaInfo(path, &duration, &width, &height)) {
            info->nWidth = width;
            info->nHeight = height;
        }
        grabber->Release();
    }
    // Videos end here too: they return 0 even with their size filled in, so 0 does not mean that
    // the record is empty.
    return 0;
}
