#include "batch/PictureCut.h"

#include "batch/CutGeometry.h"
#include "canvas/WholePicture.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"

#include <opencv2/imgcodecs.hpp>

#include <mutex>

namespace {

const cv::Scalar kWhite(255, 255, 255);

cv::Rect ToCv(const RECT& r) { return cv::Rect(r.left, r.top, RectWidth(r), RectHeight(r)); }

void StoreListSize(const std::string& path, int width, int height) {
    std::lock_guard<std::recursive_mutex> lock(FileListLock());
    for (ImageUnitCells& cell : g_vecFileList) {
        if (cell.strFilePath == path) {
            cell.nWidth = width;
            cell.nHeight = height;
        }
    }
}

}  // namespace

SIZE EdgeClipResultSize(SIZE picture, const RECT& r, bool middleCut, bool verticalCut, bool rightPage) {
    const RECT crop = Intersect(r, MakeRect(0, 0, static_cast<int>(picture.cx), static_cast<int>(picture.cy)));
    if (RectWidth(crop) <= 0 || RectHeight(crop) <= 0) {
        return SIZE{1, 1};
    }
    SIZE size{RectWidth(crop), RectHeight(crop)};
    if (!middleCut) {
        size.cx = rightPage ? crop.right : picture.cx - crop.left;
    }
    if (!verticalCut) {
        size.cy = picture.cy;
    }
    return size;
}

cv::Mat BuildEdgeClipPicture(const cv::Mat& src, const RECT& r, bool middleCut, bool verticalCut, bool rightPage) {
    const RECT crop = Intersect(r, MakeRect(0, 0, src.cols, src.rows));
    const SIZE size = EdgeClipResultSize(SIZE{src.cols, src.rows}, crop, middleCut, verticalCut, rightPage);
    cv::Mat out(static_cast<int>(size.cy), static_cast<int>(size.cx), src.type(), kWhite);
    if (RectWidth(crop) <= 0 || RectHeight(crop) <= 0) {
        return out;
    }
    const int x = !middleCut && rightPage ? static_cast<int>(crop.left) : 0;
    const int y = verticalCut ? 0 : static_cast<int>(crop.top);
    src(ToCv(crop)).copyTo(out(cv::Rect(x, y, RectWidth(crop), RectHeight(crop))));
    return out;
}

cv::Mat BuildProCutPicture(const cv::Mat& src, const RECT& f, bool cutMode) {
    const RECT crop = Intersect(f, MakeRect(0, 0, src.cols, src.rows));
    const bool empty = RectWidth(crop) <= 0 || RectHeight(crop) <= 0;
    if (cutMode) {
        if (empty) {
            return cv::Mat(1, 1, src.type(), kWhite);
        }
        return src(ToCv(crop)).clone();
    }
    cv::Mat out(src.rows, src.cols, src.type(), kWhite);
    if (!empty) {
        src(ToCv(crop)).copyTo(out(ToCv(crop)));
    }
    return out;
}

bool EmptyCutPrompt::Decide(const std::string& fileName) {
    if (!m_bPromptOff) {
        bool tick = false;
        const int code = m_ask ? m_ask(fileName, &tick) : 0;
        m_bProceed = code == 1;
        if (tick && (code == 1 || code == 2)) {
            m_bPromptOff = true;
        }
    }
    return m_bProceed;
}

CutOutcome CutPictureFile(const std::string& path, const CropOf& cropOf, const BuildCut& build, EmptyCutPrompt& prompt,
                          const char* who) {
    if (!IsJPGFile(path)) {
        g_LogWriter.Error("[%s--%d]File [%s] is not JPG File", who, __LINE__, path.c_str());
        return CutOutcome::Failed;
    }
    cv::Mat picture;
    std::string why;
    if (!ReadWholePicture(path, picture, &why)) {
        g_LogWriter.Error("[%s--%d]File [%s] cannot be read: %s", who, __LINE__, path.c_str(), why.c_str());
        return CutOutcome::Failed;
    }
    const RECT whole = MakeRect(0, 0, picture.cols, picture.rows);
    const RECT crop = Intersect(cropOf(whole), whole);
    if (crop == whole) {
        return CutOutcome::Unchanged;
    }
    if (RectWidth(crop) <= 0 || RectHeight(crop) <= 0) {
        if (!prompt.Decide(CPublicData::GetFileName(path))) {
            return CutOutcome::Skipped;
        }
    }
    const cv::Mat result = build(picture, crop);
    int dpi = 0;
    if (!GetMyExifInfo(path, &dpi)) {
        g_LogWriter.Error("[%s--%d]GetMyExifInfo Failed", who, __LINE__);
        dpi = 0;
    }
    std::vector<unsigned char> jpeg;
    bool encoded = false;
    try {
        encoded = cv::imencode(".jpg", result, jpeg);
    } catch (const cv::Exception& e) {
        g_LogWriter.Error("[%s--%d]File [%s] cannot be encoded: %s", who, __LINE__, path.c_str(), e.what());
    }
    if (!encoded) {
        g_LogWriter.Error("[%s--%d]File [%s] not encoded, left as it was", who, __LINE__, path.c_str());
        return CutOutcome::Failed;
    }
    if (!WriteJpegAtomically(path, std::move(jpeg), dpi)) {
        g_LogWriter.Error("[%s--%d]File [%s] not written, left as it was", who, __LINE__, path.c_str());
        return CutOutcome::Failed;
    }
    StoreListSize(path, result.cols, result.rows);
    return CutOutcome::Written;
}
