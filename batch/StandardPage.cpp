/*
 * Lays one picture onto a page of fixed pixel size and replaces the file with the result.
 * StandardizeFile takes a record through checks, reading, ComposeStandardPage, JPEG coding, the
 * choice of a resolution and an atomic write. A failed step logs its reason and ends the work
 * before the list entry is touched, except that an unreadable resolution falls back to a default.
 * StandardPlacement is plain arithmetic and needs only the sizes, not the pixels.
 */
#include "batch/StandardPage.h"

#include "canvas/PreviewLayout.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "platform/base/WholePicture.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

constexpr const char* kWho = "CStandardWindow::BatchStandardCallBack";

// Keeps the record and the return value in step: the window reads the outcomes from its records
// after the run.
CutOutcome Finish(StandardThreadParam& record, CutOutcome outcome) {
    record.outcome = outcome;
    return outcome;
}

}  // namespace

int PaperPixels(int mm, int dpi) { return static_cast<int>(static_cast<long long>(mm) * dpi / 25.4); }

cv::Rect StandardPlacement(int width, int height, const StandardPageParam& page) {
    const uint32_t W = page.nPageWidth;
    const uint32_t H = page.nPageHeight;
    if (page.nFitMode == 3) return cv::Rect(0, 0, static_cast<int>(W), static_cast<int>(H));
    // An unknown mode is treated like mode 0, and an empty picture stops here before its size
    // could become a divisor below.
    if ((page.nFitMode != 1 && page.nFitMode != 2) || width <= 0 || height <= 0) return cv::Rect();
    int drawnW = width;
    int drawnH = height;
    const bool larger = W < static_cast<uint32_t>(width) || H < static_cast<uint32_t>(height);
    if (page.nFitMode == 2 || larger) {
        // The smaller ratio keeps both sides within the page. For 4000 x 3000 on 2480 x 3507 the
        // ratios are 0.62 and 1.169, so 0.62 gives 2480 x 1860.
        const float scale = std::min(static_cast<float>(W) / static_cast<float>(width),
                                     static_cast<float>(H) / static_cast<float>(height));
        drawnW = static_cast<int>(static_cast<float>(width) * scale);
        drawnH = static_cast<int>(static_cast<float>(height) * scale);
    }
    const int x = AlignOffset(static_cast<int>(W), drawnW, page.nHAlign);
    const int y = AlignOffset(static_cast<int>(H), drawnH, page.nVAlign);
    return cv::Rect(x, y, drawnW, drawnH);
}

cv::Mat ComposeStandardPage(const cv::Mat& picture, const StandardPageParam& page) {
    const cv::Scalar colour = ColorRefToBgr(page.crBackground);
    const int W = static_cast<int>(page.nPageWidth);
    const int H = static_cast<int>(page.nPageHeight);
    if (page.nFitMode == 3) {
        cv::Mat stretched;
        cv::resize(picture, stretched, cv::Size(W, H), 0, 0, cv::INTER_AREA);
        return stretched;
    }
    cv::Mat canvas(H, W, CV_8UC3, colour);
    // Clipped to the page, because taking a part of the canvas that reaches outside it would
    // throw.
    const cv::Rect drawn = StandardPlacement(picture.cols, picture.rows, page) & cv::Rect(0, 0, W, H);
    if (drawn.width > 0 && drawn.height > 0) {
        cv::Mat target = canvas(drawn);
        // target shares the canvas's memory and already has the right size and type, so the resize
        // writes into the canvas. With a picture of another type it would get a buffer of its own
        // and the canvas would stay bare.
        cv::resize(picture, target, drawn.size(), 0, 0, cv::INTER_AREA);
    }
    return canvas;
}

CutOutcome StandardizeFile(StandardThreadParam& record) {
    const std::string& source = record.strSource;
    try {
        if (!IsJPGFile(source)) {
            g_LogWriter.Error("[%s--%d]File [%s] is not JPG File", kWho, __LINE__, source.c_str());
            return Finish(record, CutOutcome::Failed);
        }
    } catch (...) {
        g_LogWriter.Error("[%s--%d]Catch unknow error last error code is%d", kWho, __LINE__, errno);
        return Finish(record, CutOutcome::Failed);
    }
    const long long pixels = static_cast<long long>(record.page.nPageWidth) * record.page.nPageHeight;
    if (record.page.nPageWidth == 0 || record.page.nPageHeight == 0 || pixels > kMaxStandardPagePixels) {
        g_LogWriter.Error("[%s--%d]Page %u x %u refused---FileName:%s", kWho, __LINE__, record.page.nPageWidth,
                          record.page.nPageHeight, source.c_str());
        return Finish(record, CutOutcome::Failed);
    }
    cv::Mat picture;
    std::string why;
    if (!yp::base::ReadWholePicture(source, picture, &why)) {
        g_LogWriter.Error("[%s--%d]File [%s] cannot be read: %s", kWho, __LINE__, source.c_str(), why.c_str());
        return Finish(record, CutOutcome::Failed);
    }
    cv::Mat page;
    std::vector<unsigned char> jpeg;
    try {
        page = ComposeStandardPage(picture, record.page);
        picture.release();
        if (!cv::imencode(".jpg", page, jpeg)) throw cv::Exception();
    } catch (const std::bad_alloc&) {
        g_LogWriter.Error("[%s--%d]Out of memory for page %u x %u---FileName:%s", kWho, __LINE__,
                          record.page.nPageWidth, record.page.nPageHeight, source.c_str());
        return Finish(record, CutOutcome::Failed);
    } catch (const cv::Exception& e) {
        g_LogWriter.Error("[%s--%d]Page not made: %s---FileName:%s", kWho, __LINE__, e.what(), source.c_str());
        return Finish(record, CutOutcome::Failed);
    }
    // Read before the write, which may replace this very file. 0 stands for no known resolution:
    // then the model's value is used, and a resolution in the record overrides both.
    int dpi = 0;
    if (!GetMyExifInfo(source, &dpi)) {
        g_LogWriter.Error("[%s--%d]GetMyExifInfo Failed", kWho, __LINE__);
        dpi = 0;
    }
    if (dpi == 0) dpi = CPublicData::DpiForModel(g_nCaptureWidth, 0);
    if (record.nDpi != 0) dpi = record.nDpi;
    const std::string& target = record.strOutput.empty() ? source : record.strOutput;
    if (!WriteJpegAtomically(target, std::move(jpeg), dpi)) {
        g_LogWriter.Error("[%s--%d]File [%s] not written (errno %d), left as it was", kWho, __LINE__, target.c_str(),
                          errno);
        return Finish(record, CutOutcome::Failed);
    }
    // Comes after the write, so the list does not take on a size the file lacks.
    UpdateFileRecord(record.nFileIndex, [&](ImageUnitCells& cell) {
        cell.nWidth = page.cols;
        cell.nHeight = page.rows;
    });
    return Finish(record, CutOutcome::Written);
}
