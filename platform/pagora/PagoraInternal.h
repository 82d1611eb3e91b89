#pragma once
// Shared inner helpers of the library (not part of its interface): log lines,
// per-thread working buffers, reading and writing pictures, colour modes.
#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/PictureDensity.h"
#include "platform/pagora/Pagora.h"

namespace pg {

using yp::base::kDefaultDpi;

// --- Log ---------------------------------------------------------------------
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
#define PG_LOG_ERROR(fmt, ...) ::pg::Log(1, "[%s--%d]" fmt, __FUNCTION__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define PG_LOG_INFO(fmt, ...) ::pg::Log(0, "[%s--%d]" fmt, __FUNCTION__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
std::string LogFolder();
std::string ModelFolder();

// --- Working buffers -----------------------------------------------------------
// Per-thread buffers that grow and are kept between calls, so that a full-size
// picture does not cost fresh pages on every call. A slot hands out a
// continuous Mat header over its storage; two buffers in use at the same time
// need different slots. Slots 0..7 are used by the shared helpers and the
// cut/colour code, 8..15 are free for the curved-page code.
enum Slot : int {
    kSlotSource = 0,   // the decoded source picture
    kSlotPage = 1,     // the cut / processed page
    kSlotColor = 2,    // the colour-mode output
    kSlotScratch = 3,  // full-size temporary
    kSlotScratch2 = 4,
    kSlotSmall = 5,  // reduced copies for detection
    kSlotSmall2 = 6,
    kSlotMask = 7,
    kSlotFirstFree = 8,
    kSlotCount = 16,
    kInPlace = -1,  // for ApplyColorMode / SaveWorkAndOutput: write over the page
};
// Asking a slot for more than it holds replaces its storage: headers handed
// out earlier for that slot are then invalid.
cv::Mat Buffer(int slot, int rows, int cols, int type);
// Encoded-file byte buffers of the calling thread (0..3); 0 holds the source
// file until it is decoded (LoadPicture), then the output's bytes.
std::vector<std::uint8_t>& Bytes(int index);
// Drops the calling thread's buffers.
void ReleaseBuffers();

// --- Pictures ------------------------------------------------------------------
// Wraps a caller's 24-bit BGR buffer (rows padded to 4 bytes) without copying.
cv::Mat WrapPixels(const unsigned char* pixels, int width, int height);
// Validates a frame's arguments: PG_OK, PG_ERR_PARAM or PG_ERR_EMPTY_IMAGE.
int CheckPixels(const unsigned char* pixels, int width, int height);

// Reads a picture in colour (3 channels) into slot kSlotSource; dpi receives
// its stated resolution (kDefaultDpi when none). Logs and returns an error code.
int LoadPicture(const char* path, cv::Mat& image, int* dpi);
// Writes a picture by the path's extension (JPEG for anything unknown) with
// the given quality and, for JPEG, the resolution. The file is written beside
// the target and renamed over it, so a failure leaves the old file intact.
int SavePicture(const char* path, const cv::Mat& image, int quality, int dpi, int bytesIndex = 0);
// SavePicture's two halves: encoding into the thread's byte buffer, and
// writing encoded bytes whole.
int EncodePicture(const char* path, const cv::Mat& image, int quality, int dpi, int bytesIndex);
int WriteEncoded(const char* path, const std::vector<std::uint8_t>& bytes);
// Whether two paths' extensions ask for the same file format.
bool SameFormat(const char* a, const char* b);
// The block's JPEG quality (80 when 0 or out of range).
int JpegQuality(const ImageProcessParam* param);
bool IsEmptyPath(const char* path);

// --- Colour modes ----------------------------------------------------------------
// The colour mode the block asks for (0 for unknown values).
int ColorMode(const ImageProcessParam* param);
// Converts src to dst in the block's colour mode; dst may be 1 or 3 channels.
// Three-channel results go to the given slot (which may hold src itself: the
// conversion then runs in place) or, for kInPlace, over src; one-channel
// results go to the given slot when src does not lie in it, else to
// kSlotColor. The unchanged mode returns src.
void ApplyColorMode(const cv::Mat& src, cv::Mat& dst, const ImageProcessParam* param, int slot = kSlotColor);
// Writes the base picture (work, may be null/empty) and the output in the
// block's colour mode. Both files are encoded in parallel, except with
// kInPlace (the base is written first, then the colour mode overwrites
// page). colourSlot as for ApplyColorMode: pass kSlotSource when the source
// is no longer needed and page does not lie in it.
int SaveWorkAndOutput(const char* work, const char* out, const cv::Mat& page, const ImageProcessParam* param, int dpi,
                      int colourSlot = kSlotColor);

// Fills punched holes in place; returns how many.
int FillHoles(cv::Mat& image, int minRadius, int maxRadius);
// Erases coloured handwriting in place, optionally whitening the paper.
void EraseHandwriting(cv::Mat& image, bool whiteBackground);

// Paper estimate: a smooth picture of the page without its ink, at about
// 1/8 size (same channels as src; uses slots kSlotSmall and kSlotSmall2).
void PaperEstimate(const cv::Mat& src, cv::Mat& small);
// Full-size rows of a reduced paper estimate, interpolated as a bilinear
// resize would, without a full-size buffer.
class BackgroundSampler {
public:
    BackgroundSampler(const cv::Mat& small, cv::Size full);
    // Writes full.width * channels bytes.
    void Row(int y, std::uint8_t* out) const;

private:
    cv::Mat m_small;
    cv::Size m_full;
    int m_channels;
    std::vector<int> m_x0, m_x1, m_wx;
};

}  // namespace pg

namespace pg {

// Runs an operation, turning OpenCV errors and allocation failures into a
// log line and PG_ERR_MODEL / PG_ERR_NO_MEMORY.
template <typename Fn>
int Guarded(const char* src, Fn fn) {
    try {
        return fn();
    } catch (const cv::Exception& e) {
        PG_LOG_ERROR("processing failed: %s---FileName:%s", e.what(), src ? src : "");
        return PG_ERR_MODEL;
    } catch (const std::bad_alloc&) {
        PG_LOG_ERROR("out of memory---FileName:%s", src ? src : "");
        return PG_ERR_NO_MEMORY;
    }
}

// --- Paper colour --------------------------------------------------------------
// Channel gains that turn the paper neutral grey (a lamp's colour cast divided
// out), read off the upper quarter of each channel over the paper pixels.
class PaperBalance {
public:
    // paper: 8-bit mask of the pixels that are paper (empty: all of bgr).
    static PaperBalance FromPaper(const cv::Mat& bgr, const cv::Mat& paper);
    // Balances a BGR picture in place.
    void Apply(cv::Mat& bgr) const;
    // Skin in YCrCb terms (Y >= 60, Cr 140..180, Cb 77..127) after the balance.
    bool IsSkin(const cv::Vec3b& bgr) const;
    float Gain(int channel) const { return m_gain[channel]; }

private:
    float m_gain[3] = {1.f, 1.f, 1.f};
};

// --- Page geometry -------------------------------------------------------------
using Quad = std::array<cv::Point2f, 4>;  // top-left, top-right, bottom-right, bottom-left

// Reduced size at which the file cut looks for the page.
inline constexpr int kFileDetectSide = 800;
// Finds the largest bright object (the page) on the darker platen, working on
// a copy reduced to maxSide pixels; corners in bgr's pixels, refined by line
// fits along each side. False when no page stands out, or when the largest
// bright region is no sheet (why, when given, then says what is wrong).
bool FindPageQuad(const cv::Mat& bgr, int maxSide, Quad& quad, const char** why = nullptr);
// Finds up to maxCount separate bright objects, largest first then sorted
// top-to-bottom, left-to-right. With maxCount 1, a region that is no sheet
// is left out (why says why).
int FindObjectQuads(const cv::Mat& bgr, int maxSide, int maxCount, std::vector<Quad>& quads,
                    const char** why = nullptr);
// Sorts four corners into top-left, top-right, bottom-right, bottom-left.
Quad OrderCorners(const Quad& corners);
// PG_OK, or PG_ERR_BAD_QUAD when the corners (in this order) do not form a
// clockwise convex quadrilateral of some size.
int CheckQuad(const Quad& quad);
// Cuts quad out of src by perspective into a page buffer.
void WarpQuad(const cv::Mat& src, const Quad& quad, cv::Mat& page);

}  // namespace pg
