/*
 * Turns camera data into pixel buffers, converts, scales and clips such buffers, and writes them
 * or the original JPEG data to disk. The handle owns a TurboJPEG decoder that exists between
 * startup and cleanup; decoding JPEG needs it, while the other operations just require a non-null
 * handle. Result buffers come from VUT_Alloc, have rows of VIM_Stride bytes and pass to the caller
 * on success. Both ways of saving go through the file helpers of yp::base and turn errno into an
 * error code when writing fails.
 */
#include "platform/base/FileReplace.h"
#include "platform/base/JpegScan.h"
#include "platform/base/PictureDensity.h"
#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/camera_sdk/VimInternal.h"

#include <cstdio>  // before jpeglib.h
#include <jpeglib.h>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

namespace {

struct ImageComponent {
    std::mutex lock;  // guards the decoder
    tjhandle decoder = nullptr;
};

// Guards the size arithmetic as well as the input: at the limit a 24-bit picture has 32768 * 3 *
// 32768 = 3221225472 bytes, more than an int can hold, which is why sizes are multiplied as
// std::size_t.
bool SizeOk(int width, int height) { return width > 0 && height > 0 && width <= 32768 && height <= 32768; }

unsigned char* NewPicture(int width, int height, int bits = 24) {
    return static_cast<unsigned char*>(
        VUT_Alloc(static_cast<std::size_t>(VIM_Stride(width, bits)) * static_cast<std::size_t>(height)));
}

// Wraps the memory without copying or owning it, so the buffer must outlive the result. The
// const_cast is there because cv::Mat has no read-only form; a view of a source must not be
// written to.
cv::Mat View(int width, int height, const unsigned char* pixels, int bits = 24) {
    return cv::Mat(height, width, bits == 8 ? CV_8UC1 : CV_8UC3, const_cast<unsigned char*>(pixels),
                   static_cast<std::size_t>(VIM_Stride(width, bits)));
}

}  // namespace

void* VIM_Create() { return new (std::nothrow) ImageComponent; }

int VIM_Startup(void* image) {
    auto* c = static_cast<ImageComponent*>(image);
    if (!c) return VIM_ERR_PARAM;
    std::lock_guard g(c->lock);
    // A second start keeps the existing decoder, so repeated calls do not leak one.
    if (!c->decoder) c->decoder = tjInitDecompress();
    return c->decoder ? VIM_OK : VIM_ERR_MEMORY;
}

int VIM_Cleanup(void* image) {
    auto* c = static_cast<ImageComponent*>(image);
    if (!c) return VIM_ERR_PARAM;
    std::lock_guard g(c->lock);
    if (c->decoder) tjDestroy(c->decoder);
    // Resetting the pointer lets cleanup run twice and lets a later start create a new decoder.
    c->decoder = nullptr;
    return VIM_OK;
}

int VIM_Delete(void* image) {
    if (!image) return VIM_ERR_PARAM;
    // Cleanup has given the lock back by the time the component is deleted. No other thread may
    // still be using the handle.
    VIM_Cleanup(image);
    delete static_cast<ImageComponent*>(image);
    return VIM_OK;
}

int VIM_JPEG_To_DIB(void* image, const void* data, int length, int, int* width, int* height, unsigned char** pixels) {
    // The largest int as wanted size rules out the reduced scales and marks the call as no
    // preview, so the picture is decoded at full size.
    return VIM_JPEG_To_DIB_Scaled(image, data, length, 0x7FFFFFFF, 0x7FFFFFFF, width, height, pixels, nullptr);
}

int VIM_JPEG_To_DIB_Scaled(void* image, const void* data, int length, int minWidth, int minHeight, int* width,
                           int* height, unsigned char** pixels, int* whole) {
    auto* c = static_cast<ImageComponent*>(image);
    if (!c || !data || length <= 0 || !width || !height || !pixels) return VIM_ERR_PARAM;
    *pixels = nullptr;
    // From here on a failure leaves *pixels null and *whole 0, while *width and *height are
    // written on success alone.
    if (whole) *whole = 0;
    std::lock_guard g(c->lock);
    if (!c->decoder) return VIM_ERR_FAILED;
    int w = 0, h = 0, sub = 0, space = 0;
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    if (tjDecompressHeader3(c->decoder, bytes, static_cast<unsigned long>(length), &w, &h, &sub, &space) != 0 ||
        !SizeOk(w, h))
        return VIM_ERR_DECODE;
    const bool preview = minWidth != 0x7FFFFFFF;  // a picture to look at, not to keep
    const cv::Point full(w, h);
    // The smallest DCT scale whose picture still comes to three quarters of
    // the wanted size: the preview is drawn at about the size it is decoded at.
    for (int denom = 8; denom >= 2; denom /= 2) {
        const tjscalingfactor f{1, denom};
        // For a frame of 2592 x 1944 and a wanted 640 x 480, 1/8 gives 324 * 4 = 1296, below 640 *
        // 3 = 1920, and is passed over; 1/4 gives 648 x 486, where 2592 and 1944 reach 1920 and
        // 1440, and is taken. The long long factors keep the largest int from overflowing.
        if (TJSCALED(w, f) * 4LL >= minWidth * 3LL && TJSCALED(h, f) * 4LL >= minHeight * 3LL) {
            w = TJSCALED(w, f);
            h = TJSCALED(h, f);
            break;
        }
    }
    unsigned char* out = NewPicture(w, h);
    if (!out) return VIM_ERR_MEMORY;
    // Camera frames often lack Huffman tables; the decoder supplies the standard ones.
    // A preview frame is decoded in strips on several threads where it can be.
    int scale = 1;
    while (scale < 8 && TJSCALED(full.x, (tjscalingfactor{1, scale})) != w) scale *= 2;
    bool clean = false;
    // scale is the denominator found again from the chosen width, 1 for full size. When the strip
    // decoder declines, the ordinary decoder below fills the same buffer.
    if (preview && vim::DecodeInStrips(bytes, static_cast<std::size_t>(length), scale,
                                       TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE, out, VIM_Stride(w), &clean)) {
        if (whole) *whole = clean ? 1 : 0;
        *width = w;
        *height = h;
        *pixels = out;
        return VIM_OK;
    }
    if (tjDecompress2(c->decoder, bytes, static_cast<unsigned long>(length), out, w, VIM_Stride(w), h, TJPF_BGR,
                      TJFLAG_FASTDCT | (preview ? TJFLAG_FASTUPSAMPLE : 0)) != 0) {
        // An error that is not fatal, as with a damaged or cut-off frame, still yields a picture;
        // *whole stays 0 to tell the caller. A fatal one frees the buffer, which nobody else owns
        // yet.
        if (tjGetErrorCode(c->decoder) == TJERR_FATAL) {
            VUT_Free(out);
            return VIM_ERR_DECODE;
        }
    } else if (whole) {
        *whole = 1;  // no warning: every MCU and the end marker were there
    }
    *width = w;
    *height = h;
    *pixels = out;
    return VIM_OK;
}

int VIM_YUY2_To_DIB(void* image, int width, int height, const void* data, int, unsigned char** pixels) {
    // YUY2 stores two pixels in four bytes that share one U and one V, so the width must be even.
    if (!image || !data || !pixels || !SizeOk(width, height) || (width & 1)) return VIM_ERR_PARAM;
    *pixels = nullptr;
    unsigned char* out = NewPicture(width, height);
    if (!out) return VIM_ERR_MEMORY;
    // No row step is given, so the rows are taken as packed: data must hold width * height * 2
    // bytes, 614400 for 640 x 480.
    const cv::Mat src(height, width, CV_8UC2, const_cast<void*>(data));
    // dst has exactly the size and type cvtColor produces, so OpenCV writes into out. With a
    // mismatch it would allocate other memory and out would stay unfilled; the conversions below
    // depend on this too.
    cv::Mat dst = View(width, height, out);
    cv::cvtColor(src, dst, cv::COLOR_YUV2BGR_YUY2);
    *pixels = out;
    return VIM_OK;
}

int VIM_BGR_To_RGB(void* image, int width, int height, const unsigned char* pixels, unsigned char** out) {
    if (!image || !pixels || !out || !SizeOk(width, height)) return VIM_ERR_PARAM;
    *out = NewPicture(width, height);
    if (!*out) return VIM_ERR_MEMORY;
    cv::Mat dst = View(width, height, *out);
    // The conversion swaps the first and third byte of a pixel, so it turns RGB into BGR just as
    // well.
    cv::cvtColor(View(width, height, pixels), dst, cv::COLOR_BGR2RGB);
    return VIM_OK;
}

namespace {

int Scale(const unsigned char* pixels, int width, int height, int newWidth, int newHeight, unsigned char** out,
          int interpolation) {
    if (!pixels || !out || !SizeOk(width, height) || !SizeOk(newWidth, newHeight)) return VIM_ERR_PARAM;
    *out = NewPicture(newWidth, newHeight);
    if (!*out) return VIM_ERR_MEMORY;
    cv::Mat dst = View(newWidth, newHeight, *out);
    cv::resize(View(width, height, pixels), dst, dst.size(), 0, 0, interpolation);
    return VIM_OK;
}

}  // namespace

int VIM_RGB_SCALE(void* image, const unsigned char* pixels, int width, int height, int newWidth, int newHeight,
                  unsigned char** out, int mode) {
    if (!image) return VIM_ERR_PARAM;
    return Scale(pixels, width, height, newWidth, newHeight, out, mode == 0 ? cv::INTER_NEAREST : cv::INTER_LINEAR);
}

int VIM_RGB_AA_SCALE(void* image, int width, int height, const unsigned char* pixels, int newWidth, int newHeight,
                     unsigned char** out) {
    if (!image) return VIM_ERR_PARAM;
    // Area averaging is used when both sides get smaller. If one side stays equal or grows, as
    // from 800 x 600 to 400 x 600, the cubic filter is used.
    const bool shrink = newWidth < width && newHeight < height;
    return Scale(pixels, width, height, newWidth, newHeight, out, shrink ? cv::INTER_AREA : cv::INTER_CUBIC);
}

int VIM_DIB_CLIP(void* image, int bits, int width, int height, const unsigned char* pixels, int left, int top,
                 int clipWidth, int clipHeight, unsigned char** out) {
    // The sizes are checked first, so the subtractions cannot overflow as left + clipWidth could
    // for a huge left. With a width of 640 and a clip of 200, left may go up to 440.
    if (!image || !pixels || !out || (bits != 24 && bits != 8) || !SizeOk(width, height) ||
        !SizeOk(clipWidth, clipHeight) || left < 0 || top < 0 || left > width - clipWidth || top > height - clipHeight)
        return VIM_ERR_PARAM;
    *out = NewPicture(clipWidth, clipHeight, bits);
    if (!*out) return VIM_ERR_MEMORY;
    cv::Mat dst = View(clipWidth, clipHeight, *out, bits);
    View(width, height, pixels, bits)(cv::Rect(left, top, clipWidth, clipHeight)).copyTo(dst);
    return VIM_OK;
}

int VIM_RGB_To_GRAY(void* image, int width, int height, const unsigned char* pixels, unsigned char** grey) {
    if (!image || !pixels || !grey || !SizeOk(width, height)) return VIM_ERR_PARAM;
    *grey = NewPicture(width, height, 8);
    if (!*grey) return VIM_ERR_MEMORY;
    cv::Mat dst = View(width, height, *grey, 8);
    // The source is read with blue first, and the result has one byte a pixel in rows of
    // VIM_Stride(width, 8) bytes.
    cv::cvtColor(View(width, height, pixels), dst, cv::COLOR_BGR2GRAY);
    return VIM_OK;
}

namespace {

// mgr must stay the first member: libjpeg hands back a pointer to it, and JpegExit casts that
// pointer to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg's own handler ends the process, and a replacement must not return. The jump lands in
// WriteJpeg, whose frame is still active while libjpeg runs.
void JpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

bool WriteJpeg(std::FILE* f, int order, int width, int height, const unsigned char* pixels, int quality, int dpiX,
               int dpiY) {
    jpeg_compress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    // Set before the first libjpeg call that can fail. cinfo starts zeroed, so destroying it is
    // valid even if creation itself failed.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = order == 1 ? JCS_EXT_BGR : JCS_RGB;
    // Needs the input colour space set above, and resets other settings, so quality and density
    // have to follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality < 1 ? 1 : quality, TRUE);
    cinfo.write_JFIF_header = TRUE;
    // Unit 1 means dots per inch. A density of zero or less is replaced by the default.
    cinfo.density_unit = 1;
    cinfo.X_density = static_cast<UINT16>(dpiX > 0 ? yp::base::ClampDpi(dpiX) : yp::base::kDefaultDpi);
    cinfo.Y_density = static_cast<UINT16>(dpiY > 0 ? yp::base::ClampDpi(dpiY) : yp::base::kDefaultDpi);
    jpeg_start_compress(&cinfo, TRUE);
    const int stride = VIM_Stride(width);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines advances next_scanline, which moves both the row pointer and the
        // loop.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<std::size_t>(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

int VIM_DIB_To_JPEG_EX(void* image, int order, int width, int height, const unsigned char* pixels, const char* path,
                       int quality, int dpiX, int dpiY) {
    if (!image || !pixels || !path || !*path || !SizeOk(width, height) || quality < 0 || quality > 100)
        return VIM_ERR_PARAM;
    const bool ok = yp::base::ReplaceFileFrom(path, [&](const std::string& temp) {
        std::FILE* f = std::fopen(temp.c_str(), "wbe");
        if (!f) return false;
        // Cleared so that a value left from an earlier call is not taken for the reason of a
        // failed write.
        errno = 0;
        const bool written = WriteJpeg(f, order, width, height, pixels, quality, dpiX, dpiY);
        const int writeError = errno;
        // Closing writes out what is still buffered, so a full disk may show up only here; success
        // needs both results. fclose can also change errno, which is why it was saved before.
        const bool closed = std::fclose(f) == 0;
        if (!written && writeError) errno = writeError;  // the refused write's reason
        return closed && written;
    });
    return ok ? VIM_OK : vim::WriteError(errno);
}

int VIM_JPEG_Save(void* image, const void* data, int length, int angle, const char* path, int dpi, int* width,
                  int* height) {
    auto* c = static_cast<ImageComponent*>(image);
    if (!c || !data || length <= 0 || !path || !*path || !width || !height) return VIM_ERR_PARAM;
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return VIM_ERR_PARAM;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // A copy, because the Huffman tables, the turn and the density change the data. The picture is
    // not decoded to pixels, so saving costs no quality, and the handle's decoder is not needed.
    std::vector<unsigned char> jpeg(bytes, bytes + length);
    if (!yp::base::AddStandardHuffmanTables(&jpeg)) return VIM_ERR_DECODE;
    if (angle != 0) {
        tjhandle t = tjInitTransform();
        if (!t) return VIM_ERR_MEMORY;
        tjtransform turn{};
        turn.op = angle == 90 ? TJXOP_ROT90 : angle == 180 ? TJXOP_ROT180 : TJXOP_ROT270;
        turn.options = TJXOPT_PERFECT;  // no edge blocks left unturned
        unsigned char* out = nullptr;
        unsigned long outSize = 0;
        const int rc =
            tjTransform(t, jpeg.data(), static_cast<unsigned long>(jpeg.size()), 1, &out, &outSize, &turn, 0);
        if (rc == 0) jpeg.assign(out, out + outSize);
        // out was allocated by TurboJPEG and has to go back through tjFree; after a failure it may
        // still be null, which tjFree accepts.
        tjFree(out);
        tjDestroy(t);
        // With 16 x 16 blocks, as in 4:2:0 data, 1920 x 1080 cannot turn by 90 because 1080 = 67 *
        // 16 + 8 leaves a partial row of blocks. Nothing has been written at this point.
        if (rc != 0) return VIM_ERR_TURN;
    }
    yp::base::JpegHeader header;
    // The header is read after the turn, so the reported size is the turned one: 640 x 480 turned
    // by 90 gives 480 x 640. The caller gets it once the file is written.
    if (!yp::base::SetPictureDpi(jpeg, dpi > 0 ? dpi : yp::base::kDefaultDpi) ||
        !yp::base::ParseJpegHeader(jpeg.data(), jpeg.size(), &header) || !SizeOk(header.width, header.height))
        return VIM_ERR_DECODE;
    if (!yp::base::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size())))
        return vim::WriteError(errno);
    *width = header.width;
    *height = header.height;
    return VIM_OK;
}

// The texts are string literals: they stay valid and must not be freed.
const char* VIM_GetErrorStr(int code) {
    switch (code) {
        case VIM_OK:
            return "success";
        case VIM_ERR_FAILED:
            return "the image component failed";
        case VIM_ERR_DECODE:
            return "the data is not a readable picture";
        case VIM_ERR_PARAM:
            return "invalid parameter";
        case VIM_ERR_FILE_TYPE:
            return "the file is not a picture";
        case VIM_ERR_WRITE:
            return "the file cannot be written";
        case VIM_ERR_MEMORY:
            return "out of memory";
        case VIM_ERR_READ:
            return "the file cannot be read";
        case VIM_ERR_TURN:
            return "the picture cannot be turned without loss";
        case VIM_ERR_DISK_FULL:
            return "the disk is full";
        case VIM_ERR_CANCELLED:
            return "cancelled";
        default:
            return "unknown error";
    }
}
