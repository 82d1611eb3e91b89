/*
 * Decodes one JPEG file, turns or mirrors the pixels, encodes them again and replaces the file,
 * then stores the new size in its list entry. Whatever must survive, namely the grey format and
 * the resolution, is read from the old file before the replacement. Each failure on the way
 * returns before the record is touched, so file and record stay in step. The large pixel buffers
 * belong to the thread and are reused by its next file.
 */
#include "batch/FlipWork.h"

#include "core/FileListAccess.h"
#include "core/ImageDrawing.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "platform/base/PictureDensity.h"
#include "platform/base/WholePicture.h"
#include "platform/fotrik/Fotrik.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <new>
#include <vector>

namespace {

constexpr const char* kWho = "CFlipWindow::ChangeModal";
constexpr int kDefaultFlipQuality = 95;

// The pictures of one worker, kept from file to file: a fresh buffer of an
// 8 MP picture faults in more slowly than it turns, and the allocator hands
// the freed pair of them back to the system after every file.
struct FlipBuffers {
    cv::Mat picture;
    cv::Mat turned;
    cv::Mat grey;
};
// One set per thread, so workers need no lock here; a result that shares these pixels holds good
// only until the same thread handles its next file.
thread_local FlipBuffers t_buffers;

// The picture changed by the mode (the turned ones into buffers.turned);
// empty for an unknown mode.
cv::Mat Apply(FlipBuffers& buffers, int mode) {
    // The returned matrix shares its pixels with the buffers instead of copying them. Quarter and
    // half turns need a second buffer, while the two mirrorings work inside the decoded picture.
    cv::Mat& picture = buffers.picture;
    switch (mode) {
        case kFlipTurnLeft:
            return RotateBasic(picture, buffers.turned, kFotrikTurnLeft) ? buffers.turned : cv::Mat();
        case kFlipTurnRight:
            return RotateBasic(picture, buffers.turned, kFotrikTurnRight) ? buffers.turned : cv::Mat();
        case kFlipTurnHalf:
            return RotateBasic(picture, buffers.turned, kFotrikTurnHalf) ? buffers.turned : cv::Mat();
        case kFlipUpsideDown:
            // Flip code 0 swaps the rows top to bottom; code 1 swaps the columns left to right.
            return FlipImageInPlace(&picture, 0) ? picture : cv::Mat();
        case kFlipMirror:
            return FlipImageInPlace(&picture, 1) ? picture : cv::Mat();
        default:
            return cv::Mat();
    }
}

}  // namespace

int FlipJpegQuality(int recordQuality) { return recordQuality != 0 ? recordQuality : kDefaultFlipQuality; }

int JpegChannelCount(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::vector<unsigned char> head(256 * 1024);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer ends the read early, so the vector is cut to the bytes that
    // really arrived before the parser sees it.
    head.resize(static_cast<std::size_t>(in.gcount()));
    yp::base::JpegHeader header;
    if (!yp::base::ParseJpegHeader(head.data(), head.size(), &header)) return 0;
    return header.components == 1 ? 1 : 3;
}

CutOutcome FlipFile(const std::string& path, int mode, int quality, int index) {
    if (!IsJPGFile(path)) {
        g_LogWriter.Error("[%s--%d]File [%s] is not JPG File", kWho, __LINE__, path.c_str());
        return CutOutcome::Failed;
    }
    // Taken from the file header because the decoded picture is handled as BGR below and no longer
    // tells whether the file was grey.
    const bool grey = JpegChannelCount(path) == 1;
    FlipBuffers& buffers = t_buffers;
    std::string why;
    if (!yp::base::ReadWholePicture(path, buffers.picture, &why)) {
        g_LogWriter.Error("[%s--%d]File [%s] cannot be read: %s", kWho, __LINE__, path.c_str(), why.c_str());
        return CutOutcome::Failed;
    }
    std::vector<unsigned char> jpeg;
    cv::Mat result;
    try {
        result = Apply(buffers, mode);
        if (result.empty()) {
            g_LogWriter.Error("[%s--%d]Mode %d not applied---FileName:%s", kWho, __LINE__, mode, path.c_str());
            return CutOutcome::Failed;
        }
        if (grey) {
            cv::cvtColor(result, buffers.grey, cv::COLOR_BGR2GRAY);
            result = buffers.grey;
        }
        // Values outside the encoder's range are pulled in: 0 becomes 1 and 120 becomes 100.
        const std::vector<int> params{cv::IMWRITE_JPEG_QUALITY, std::clamp(quality, 1, 100)};
        // A plain false from the encoder is turned into an exception so that it shares the handler
        // below.
        if (!cv::imencode(".jpg", result, jpeg, params)) throw cv::Exception();
    } catch (const std::bad_alloc&) {
        g_LogWriter.Error("[%s--%d]Out of memory---FileName:%s", kWho, __LINE__, path.c_str());
        return CutOutcome::Failed;
    } catch (const cv::Exception& e) {
        g_LogWriter.Error("[%s--%d]Not encoded: %s---FileName:%s", kWho, __LINE__, e.what(), path.c_str());
        return CutOutcome::Failed;
    }
    // The resolution has to be read before the write, which replaces the file holding it.
    int dpi = kDefaultJpegDpi;
    if (!GetMyExifInfo(path, &dpi)) dpi = kDefaultJpegDpi;
    if (!WriteJpegAtomically(path, std::move(jpeg), dpi)) {
        g_LogWriter.Error("[%s--%d]File [%s] not written (errno %d), left as it was", kWho, __LINE__, path.c_str(),
                          errno);
        return CutOutcome::Failed;
    }
    // Done only after a successful write. A picture of 80 by 60 turned left is recorded with width
    // 60 and height 80.
    UpdateFileRecord(index, [&](ImageUnitCells& cell) {
        cell.nWidth = result.cols;
        cell.nHeight = result.rows;
    });
    return CutOutcome::Written;
}
