#include "core/ui/ShellThumbnail.h"

#include "core/LogWriter.h"
#include "core/PictureDecode.h"
#include "core/PublicData.h"
#include "platform/base/FileReplace.h"
#include "platform/base/JpegDcPicture.h"
#include "platform/base/PictureOrientation.h"
#include "platform/base/WholePicture.h"
#include "platform/grabber/YelkCammerGrabberImp.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <thread>

namespace {

constexpr int kFailed = -2147467259;  // E_FAIL

std::atomic<bool> g_useShell{true};
std::atomic<bool> g_useDc{true};

std::string LowerExtension(const std::string& path) {
    std::string ext = CPublicData::GetFileExt(path);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The walk of a JPEG's codes shared among up to four parts on the image
// library's thread pool.
constexpr int kMostWalkParts = 4;

void OnPool(int count, const std::function<void(int)>& task) {
    cv::parallel_for_(
        cv::Range(0, count),
        [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i) task(i);
        },
        count);
}

int WalkParts() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(std::min(cores, cv::getNumThreads()), 1, kMostWalkParts);
}

// A JPEG's bytes at the decoder's 1/8 scale made from its DC values alone
// (grey pictures one channel), when that is the scale the decoder would take
// for side; false leaves the picture to the decoder (other kinds of JPEG,
// damaged or cut files, small pictures).
bool EighthFromDcValues(const std::vector<unsigned char>& jpeg, int side, cv::Mat& picture, cv::Size* whole) {
    if (!g_useDc || jpeg.empty()) return false;
    // The walk's buffers serve the thread's next picture: megabytes taken and
    // given back for each one would break up the heap.
    thread_local yp::base::JpegDcPicture kept;
    yp::base::JpegDcPicture& dc = kept;  // the walk's parts run on other threads
    if (!dc.Decode(jpeg.data(), jpeg.size(), side, OnPool, WalkParts())) return false;
    picture = cv::Mat(dc.Height(), dc.Width(), CV_8UC(dc.Channels()), const_cast<unsigned char*>(dc.Pixels())).clone();
    *whole = cv::Size(dc.FullWidth(), dc.FullHeight());
    return true;
}

cv::Mat FirstVideoFrame(const std::string& path) {
    CYelkCammerGrabberImp* grabber = CYelkCammerGrabberImp::CreateSelfInstance(nullptr);
    std::vector<std::uint8_t> bgr;
    int w = 0, h = 0;
    cv::Mat out;
    if (grabber->GetFirstFrame(path, bgr, &w, &h)) out = cv::Mat(h, w, CV_8UC3, bgr.data()).clone();
    grabber->Release();
    return out;
}

// A black top-down 24-bit DIB section; its rows in *bits.
HBITMAP NewSection(int width, int height, void** bits) {
    BITMAPINFO256 info;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 24;
    HBITMAP bitmap =
        CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, bits, nullptr, 0);
    return bitmap && *bits ? bitmap : nullptr;
}

// A DIB section holding the picture.
HBITMAP BitmapOf(const cv::Mat& bgr) {
    void* bits = nullptr;
    HBITMAP bitmap = NewSection(bgr.cols, bgr.rows, &bits);
    if (!bitmap) return nullptr;
    cv::Mat rows(bgr.rows, bgr.cols, CV_8UC3, bits, DibRowBytes(bgr.cols, 24));
    bgr.copyTo(rows);
    return bitmap;
}

// The bitmap's pixels as a top-down BGR picture, copied through a DIB
// section of our own (whatever the bitmap's depth and row order).
cv::Mat PixelsOf(HBITMAP bitmap, const BITMAP& info) {
    void* bits = nullptr;
    HBITMAP copy = NewSection(info.bmWidth, info.bmHeight, &bits);
    if (!copy) return {};
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    HBITMAP oldFrom = SelectObject(from, bitmap);
    HBITMAP oldTo = SelectObject(to, copy);
    const bool ok = BitBlt(to, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY) != FALSE;
    cv::Mat out;
    if (ok) {
        const cv::Mat rows(info.bmHeight, info.bmWidth, CV_8UC3, bits, DibRowBytes(info.bmWidth, 24));
        out = rows.clone();
    }
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(copy);
    return out;
}

// The file replaced whole; flushNew as FileReplace::SetFlushNewFiles.
bool WriteEncoded(const std::string& path, const std::vector<unsigned char>& bytes, bool flushNew) {
    yp::base::FileReplace file;
    if (!file.Open(path)) return false;
    file.SetFlushNewFiles(flushNew);
    return file.Write(bytes.data(), bytes.size()) && file.Commit();
}

ThumbnailSize SaveBitmap(HBITMAP* bitmap, const std::string& path, bool flushNew) {
    if (!bitmap || !*bitmap) {
        LOG_ERROR("Invalid HBITMAP Pointer");
        return {};
    }
    BITMAP info;
    if (GetObject(*bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
        LOG_ERROR("Handle is not a bitmap");
        return {};
    }
    HBITMAP taken = *bitmap;
    *bitmap = nullptr;
    ThumbnailSize result;
    const cv::Mat pixels = PixelsOf(taken, info);
    std::vector<unsigned char> encoded;
    if (!pixels.empty() && cv::imencode(".jpg", pixels, encoded) && WriteEncoded(path, encoded, flushNew))
        result = ThumbnailSize{info.bmWidth, info.bmHeight};
    else
        LOG_ERROR("CImage::Save Failed, FileNamed:%s, nRetSave = %d, GLE = %d", path.c_str(), -1, errno);
    DeleteObject(taken);
    return result;
}

}  // namespace

void UseShellThumbnails(bool use) { g_useShell = use; }
void UseDcThumbnails(bool use) { g_useDc = use; }

int GetShellThumbnail(const std::string& path, HBITMAP* bitmap, const SIZE* size) {
    if (!bitmap) return kFailed;
    *bitmap = nullptr;
    const int side = std::max(1, size ? static_cast<int>(std::min(size->cx, size->cy)) : kShellThumbnailSide);
    cv::Mat picture;
    cv::Size whole;  // the picture's own size: a JPEG decodes scaled down
    try {
        const std::string ext = LowerExtension(path);
        if (ext == ".jpg" || ext == ".jpeg") {
            // The file's bytes serve the thread's next picture too; the
            // decoder takes them when the DC values do not do.
            thread_local std::vector<unsigned char> jpeg;
            ReadJpegFile(path, jpeg);
            if (EighthFromDcValues(jpeg, side, picture, &whole)) {
                const int orientation = yp::base::JpegOrientation(jpeg.data(), jpeg.size());
                yp::base::TurnUpright(picture, orientation);
                yp::base::ShownSize(orientation, whole.width, whole.height, &whole.width, &whole.height);
            } else if (!DecodePicture(path, jpeg, picture, side, &whole)) {
                whole = cv::Size();
            }
            if (picture.channels() != 3 && !picture.empty()) {
                cv::Mat colour;
                cv::cvtColor(picture, colour, picture.channels() == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGRA2BGR);
                picture = colour;
            }
        } else if (ext == ".mp4" || ext == ".wmv")
            picture = FirstVideoFrame(path);
        if (picture.empty() && ext != ".mp4" && ext != ".wmv")
            picture = yp::base::ReadPictureUpright(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception& e) {
        LOG_ERROR("thumbnail of %s: %s", path.c_str(), e.what());
        picture.release();
    }
    if (picture.empty()) {
        LOG_ERROR("no thumbnail for %s", path.c_str());
        return kFailed;
    }
    if (whole.width <= 0 || whole.height <= 0) whole = picture.size();
    const double scale =
        std::min(1.0, std::min(static_cast<double>(side) / whole.width, static_cast<double>(side) / whole.height));
    const cv::Size fitted(std::max(1, static_cast<int>(whole.width * scale + 0.5)),
                          std::max(1, static_cast<int>(whole.height * scale + 0.5)));
    if (fitted != picture.size()) {
        cv::Mat small;
        cv::resize(picture, small, fitted, 0, 0, cv::INTER_AREA);
        picture = small;
    }
    *bitmap = BitmapOf(picture);
    return *bitmap ? 0 : kFailed;
}

ThumbnailSize SaveBitmapToFile(HBITMAP* bitmap, const std::string& path) { return SaveBitmap(bitmap, path, true); }

ThumbnailSize MakeThumbnailFile(const std::string& picture, const std::string& thumbnail) {
    const ThumbnailSize fallback{50, 50};
    HBITMAP bitmap = nullptr;
    if (g_useShell && GetShellThumbnail(picture, &bitmap) >= 0 && bitmap) {
        // A cache file under a fresh name, rebuilt every run: not flushed.
        const ThumbnailSize s = SaveBitmap(&bitmap, thumbnail, false);
        return s.cx != 0 && s.cy != 0 ? s : fallback;
    }
    return MakeLibraryThumbnailFile(picture, thumbnail);
}
