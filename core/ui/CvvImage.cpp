/*
 * Holds one 8-bit picture and moves it between files, other pictures and device contexts. The
 * reading and copying paths work out a channel count from the colour wish, build the result in a
 * local picture and assign it last, so a refused or failed input leaves the held picture as it
 * was. Replacing the picture also drops the region of interest, whose coordinates belonged to the
 * old one. Saving, copying from another holder and DrawToHDC work on the region, while Fill and
 * Show take the whole picture. Drawing hands the row origin to the bitmap header instead of moving
 * rows.
 */
#include "core/ui/CvvImage.h"

#include "core/LogWriter.h"
#include "core/PictureDecode.h"
#include "core/PublicData.h"
#include "core/ui/DcDrawing.h"
#include "platform/base/FileChecks.h"
#include "platform/base/FileReplace.h"
#include "platform/base/WholePicture.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

constexpr int kMaxSide = 10000;

// The unsigned cast turns a negative side into a huge number, so one comparison refuses both ends:
// 9999 passes, 10000 and -1 do not. Zero passes here.
bool SizeAllowed(int width, int height) {
    return static_cast<unsigned>(width) < kMaxSide && static_cast<unsigned>(height) < kMaxSide;
}

int ReadModeOf(int colorWish) {
    return colorWish == 0 ? cv::IMREAD_GRAYSCALE : colorWish > 0 ? cv::IMREAD_COLOR : cv::IMREAD_UNCHANGED;
}

// The image library's read; empty on failure (never throws).
cv::Mat ReadPicture(const std::string& path, int colorWish) {
    if (!yp::base::IsRegularFile(path)) return {};
    try {
        cv::Mat m = yp::base::ReadPictureUpright(path, ReadModeOf(colorWish));
        if (!m.empty() && m.depth() != CV_8U) {
            cv::Mat eight;
            // 16-bit samples are scaled so that the full range fits: 65535 / 257 = 255. Other
            // depths keep their values and are saturated to 0..255.
            m.convertTo(eight, CV_8U, m.depth() == CV_16U ? 1.0 / 257 : 1.0);
            m = eight;
        }
        return m;
    } catch (const cv::Exception& e) {
        LOG_ERROR("imread %s: %s", path.c_str(), e.what());
        return {};
    }
}

// A wish above 0 only widens grey to 3 channels; a source that already has 4 keeps them. A
// negative wish keeps the source's count.
int TargetChannels(int sourceChannels, int colorWish) {
    if (colorWish == 0) return 1;
    if (colorWish > 0) return sourceChannels > 1 ? sourceChannels : 3;
    return sourceChannels > 1 ? sourceChannels : 1;
}

// source converted to channels (a plain copy when they agree).
void ConvertChannels(const cv::Mat& source, cv::Mat& target, int channels) {
    const int from = source.channels();
    // Equal counts still make a real copy, so a target built from a view does not share pixels
    // with the picture behind it.
    if (from == channels)
        source.copyTo(target);
    else if (channels == 1)
        cv::cvtColor(source, target, from == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    else if (from == 1)
        cv::cvtColor(source, target, channels == 4 ? cv::COLOR_GRAY2BGRA : cv::COLOR_GRAY2BGR);
    else
        cv::cvtColor(source, target, channels == 4 ? cv::COLOR_BGR2BGRA : cv::COLOR_BGRA2BGR);
}

std::string LowerExtension(const std::string& path) {
    std::string ext = CPublicData::GetFileExt(path);
    // tolower is undefined for negative values, which a plain char above 127 can be; hence the
    // cast to unsigned char.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

CvvImage::~CvvImage() { Destroy(); }

bool CvvImage::Create(int width, int height, int bitsPerPixel, int origin) {
    if ((bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) || !SizeAllowed(width, height) ||
        (origin != 0 && origin != 1))
        return false;
    const int channels = bitsPerPixel / 8;
    // When size and depth agree, pixels and region stay and only the origin changes, so the same
    // rows are then read from the other end.
    if (m_image.empty() || m_image.cols != width || m_image.rows != height || m_image.channels() != channels) {
        Destroy();
        m_image = cv::Mat(height, width, CV_8UC(channels), cv::Scalar::all(0));
    }
    m_nOrigin = origin;
    return !m_image.empty();
}

bool CvvImage::Load(const std::string& path, int colorWish) {
    if (!yp::base::IsRegularFile(path)) return false;
    cv::Mat decoded;
    bool damaged = false;
    if (!DecodePicture(path, decoded, 0, nullptr, &damaged)) {
        g_LogWriter.Error("[%s--%d]CImage Load File Failed, filename:%s", "CvvImage::Load", __LINE__, path.c_str());
        return false;
    }
    // Taken before any second read or conversion, because GetChannels reports what was decoded: a
    // grey file loaded with wish 1 is held with 3 channels but reports 1.
    const int channels = decoded.channels();
    if (!SizeAllowed(decoded.cols, decoded.rows)) {
        LOG_ERROR("picture too large to hold (%d x %d): %s", decoded.cols, decoded.rows, path.c_str());
        return false;
    }
    // Alpha: the image library reads the file again in the wished kind.
    if (channels == 4) decoded = ReadPicture(path, colorWish);
    if (decoded.empty()) return false;
    const int target = TargetChannels(decoded.channels(), colorWish);
    if (target != decoded.channels()) {
        cv::Mat converted;
        ConvertChannels(decoded, converted, target);
        decoded = converted;
    }
    // Members change only from here on, after the last possible failure.
    m_image = decoded;
    m_bDamaged = damaged;
    if (damaged) LOG_ERROR("picture not whole, shown as far as it could be read: %s", path.c_str());
    m_roi = cv::Rect();
    m_nOrigin = 0;
    m_nChannels = channels;
    return true;
}

bool CvvImage::LoadRect(const std::string& path, int colorWish, RECT rect) {
    // Edges become extents, so a rectangle with left equal to right gives width 0, which the other
    // overload takes as up to the picture's edge.
    return LoadRect(path, colorWish, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

bool CvvImage::LoadRect(const std::string& path, int colorWish, int x, int y, int width, int height) {
    if (width < 0 || height < 0) return false;
    const cv::Mat picture = ReadPicture(path, colorWish);
    if (picture.empty()) return false;
    // Zero first becomes the full side and is cut back below: with 100 columns and x = 30, width
    // goes to 100 and then to 70.
    if (width == 0) width = picture.cols;
    if (height == 0) height = picture.rows;
    if (x >= picture.cols || y >= picture.rows || x + width < 0 || y + height < 0) return false;
    // The part left of the picture is cut off, not shifted in: x = -20 with width 50 becomes x = 0
    // with width 30.
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    width = std::min(width, picture.cols - x);
    height = std::min(height, picture.rows - y);
    if (width <= 0 || height <= 0) return false;
    const cv::Mat region = picture(cv::Rect(x, y, width, height));
    const int channels = TargetChannels(region.channels(), colorWish);
    // The limit applies to the clipped rectangle, so a small part of a larger picture can still be
    // held.
    if (!SizeAllowed(width, height)) return false;
    cv::Mat held;
    ConvertChannels(region, held, channels);
    m_image = held;
    m_roi = cv::Rect();
    m_nOrigin = 0;
    return true;
}

bool CvvImage::Save(const std::string& path, const std::vector<int>* params) {
    if (m_image.empty()) return false;
    try {
        cv::Mat out = View();
        if (m_nOrigin == 1) cv::flip(out, out, 0);
        std::vector<unsigned char> encoded;
        // Encoding goes to memory first, so a picture that cannot be encoded never touches the
        // file on disk.
        if (!cv::imencode(LowerExtension(path), out, encoded, params ? *params : std::vector<int>()) ||
            encoded.empty()) {
            LOG_ERROR("cannot encode %s", path.c_str());
            return false;
        }
        if (!yp::base::WriteFileAtomically(
                path, std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()))) {
            LOG_ERROR("cannot write %s, errno = %d", path.c_str(), errno);
            return false;
        }
        return true;
    } catch (const cv::Exception& e) {
        LOG_ERROR("cannot save %s: %s", path.c_str(), e.what());
        return false;
    }
}

void CvvImage::CopyOf(const cv::Mat& picture, int colorWish, int origin) {
    // Refused input is dropped silently; the caller gets no result and the old picture stays.
    if (picture.empty() || picture.depth() != CV_8U || picture.channels() > 4 ||
        !SizeAllowed(picture.cols, picture.rows))
        return;
    const int channels = TargetChannels(picture.channels(), colorWish);
    // The copy is finished before m_image is replaced, so the source may itself be a view of the
    // held picture.
    cv::Mat held;
    ConvertChannels(picture, held, channels);
    m_image = held;
    m_roi = cv::Rect();
    m_nOrigin = origin == 1 ? 1 : 0;
}

void CvvImage::CopyOf(CvvImage& other, int colorWish) {
    if (&other == this || other.m_image.empty()) return;
    // Only the other holder's region is copied; it becomes the whole picture here, with the same
    // origin.
    CopyOf(other.View(), colorWish, other.m_nOrigin);
}

void CvvImage::Destroy() {
    m_image.release();
    // GetRoi returns a stored region without looking at the picture, so a stale one must not
    // survive. Origin, channel count and damage flag are kept.
    m_roi = cv::Rect();
}

void CvvImage::Fill(int color) {
    if (m_image.empty()) return;
    const auto c = static_cast<unsigned>(color);
    // 0x00FF8040 gives channels 0 to 3 the values 64, 128, 255 and 0; a grey picture takes just
    // the 64.
    m_image.setTo(cv::Scalar(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, (c >> 24) & 0xFF));
}

void CvvImage::Show(HDC dc, int x, int y, int w, int h, int fromX, int fromY) {
    if (!dc || m_image.empty()) return;
    // Clamping needs at least one column and row, which the empty check above ensures.
    fromX = std::clamp(fromX, 0, m_image.cols - 1);
    fromY = std::clamp(fromY, 0, m_image.rows - 1);
    // Cut to what is left of the picture: 100 columns from 80 leave 20 of a wished 50. A negative
    // wish becomes 0.
    const int width = std::max(0, std::min(w, m_image.cols - fromX));
    const int height = std::max(0, std::min(h, m_image.rows - fromY));
    const BITMAPINFO256 info = DibInfoOf(m_image, m_nOrigin == 1);
    std::vector<unsigned char> padded;
    const void* bits = DibBitsOf(m_image, padded);
    SetStretchBltMode(dc, HALFTONE);
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), fromX, fromY, 0,
                      static_cast<UINT>(m_image.rows), bits, reinterpret_cast<const BITMAPINFO*>(&info),
                      DIB_RGB_COLORS);
}

void CvvImage::Show(const std::string& windowName) {
    if (!m_image.empty()) LOG_INFO("no debug window for %s here", windowName.c_str());
}

void CvvImage::DrawToHDC(HDC dc, RECT* rect) {
    if (!dc || !rect || m_image.empty()) return;
    const cv::Rect source = GetRoi();
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    // Equal sizes need no stretching, so Show copies 1:1, starting at the region's corner.
    if (w == source.width && h == source.height) {
        Show(dc, rect->left, rect->top, w, h, source.x, source.y);
        return;
    }
    // Width alone decides: 200 columns into 100 use HALFTONE, while shrinking only the height uses
    // COLORONCOLOR.
    SetStretchBltMode(dc, w < source.width ? HALFTONE : COLORONCOLOR);
    const BITMAPINFO256 info = DibInfoOf(m_image, m_nOrigin == 1);
    std::vector<unsigned char> padded;
    const void* bits = DibBitsOf(m_image, padded);
    StretchDIBits(dc, rect->left, rect->top, w, h, source.x, source.y, source.width, source.height, bits,
                  reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
}

int CvvImage::Width() const { return m_image.empty() ? 0 : GetRoi().width; }
int CvvImage::Height() const { return m_image.empty() ? 0 : GetRoi().height; }

void CvvImage::SetRoi(const cv::Rect& roi) {
    // Clipping keeps View inside the picture: with 100 columns, a region at x = 90 of width 30 is
    // stored with width 10. With no picture held, nothing remains and the region is removed.
    const cv::Rect inside = roi & cv::Rect(0, 0, m_image.cols, m_image.rows);
    m_roi = inside.area() > 0 ? inside : cv::Rect();
}

// A region without area means none is set; the full size is then taken from the picture at each
// call.
cv::Rect CvvImage::GetRoi() const { return m_roi.area() > 0 ? m_roi : cv::Rect(0, 0, m_image.cols, m_image.rows); }
