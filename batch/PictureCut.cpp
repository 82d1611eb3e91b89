/*
 * Cuts a decoded picture to a rectangle and replaces its file with the result. CutPictureFile
 * drives the work: it finds the crop, leaves early when nothing would change, asks EmptyCutPrompt
 * when nothing would remain, and then calls the caller's build function. EdgeClipInPlace and
 * ProCutInPlace make the new picture on the source's own pixels, so the decoded picture is used up
 * by the cut. The file list is updated last, after the file has been replaced.
 */
#include "batch/PictureCut.h"

#include "batch/CutGeometry.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "platform/base/WholePicture.h"

#include <opencv2/imgcodecs.hpp>

#include <mutex>

namespace {

const cv::Scalar kWhite(255, 255, 255);

cv::Rect ToCv(const RECT& r) { return cv::Rect(r.left, r.top, RectWidth(r), RectHeight(r)); }

// Whitens the parts of area that lie outside keep (keep inside area).
void WhitenOutside(cv::Mat& m, const RECT& area, const RECT& keep) {
    // The top and bottom strips take the full width and the side strips just the height of keep,
    // so no pixel is painted twice. For an area of 100 x 80 and keep (10, 5, 90, 70) they are 100
    // x 5, 100 x 10 and twice 10 x 65.
    const cv::Rect strips[] = {
        cv::Rect(area.left, area.top, RectWidth(area), keep.top - area.top),
        cv::Rect(area.left, keep.bottom, RectWidth(area), area.bottom - keep.bottom),
        cv::Rect(area.left, keep.top, keep.left - area.left, RectHeight(keep)),
        cv::Rect(keep.right, keep.top, area.right - keep.right, RectHeight(keep)),
    };
    for (const cv::Rect& strip : strips) {
        if (strip.width > 0 && strip.height > 0) m(strip).setTo(kWhite);
    }
}

void StoreListSize(const std::string& path, int width, int height) {
    std::lock_guard<std::recursive_mutex> lock(FileListLock());
    // The loop does not stop at the first match: entries that share the path get the new size too.
    for (ImageUnitCells& cell : g_vecFileList) {
        if (cell.strFilePath == path) {
            cell.nWidth = width;
            cell.nHeight = height;
        }
    }
}

}  // namespace

cv::Mat EdgeClipInPlace(cv::Mat& src, const RECT& r, bool middleCut, bool verticalCut, bool rightPage) {
    const RECT crop = Intersect(r, MakeRect(0, 0, src.cols, src.rows));
    if (RectWidth(crop) <= 0 || RectHeight(crop) <= 0) {
        return cv::Mat(1, 1, src.type(), kWhite);
    }
    // The kept part of the picture: the crop, widened to the gutter edge
    // without middle cut and to the full height without vertical cut.
    const int x0 = !middleCut && rightPage ? 0 : static_cast<int>(crop.left);
    const int x1 = !middleCut && !rightPage ? src.cols : static_cast<int>(crop.right);
    const int y0 = verticalCut ? static_cast<int>(crop.top) : 0;
    const int y1 = verticalCut ? static_cast<int>(crop.bottom) : src.rows;
    const RECT kept = MakeRect(x0, y0, x1, y1);
    WhitenOutside(src, kept, crop);
    return src(ToCv(kept));
}

cv::Mat ProCutInPlace(cv::Mat& src, const RECT& f, bool cutMode) {
    const RECT whole = MakeRect(0, 0, src.cols, src.rows);
    const RECT crop = Intersect(f, whole);
    const bool empty = RectWidth(crop) <= 0 || RectHeight(crop) <= 0;
    if (cutMode) {
        return empty ? cv::Mat(1, 1, src.type(), kWhite) : src(ToCv(crop));
    }
    // An empty crop gives WhitenOutside no rectangle inside the area to work around, so the whole
    // picture is whitened directly.
    if (empty) {
        src.setTo(kWhite);
    } else {
        WhitenOutside(src, whole, crop);
    }
    return src;
}

// Must follow the same rules as EdgeClipInPlace, or the size told beforehand would differ from the
// picture made.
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

bool EmptyCutPrompt::Decide(const std::string& fileName) {
    if (!m_bPromptOff) {
        bool tick = false;
        const int code = m_ask ? m_ask(fileName, &tick) : 0;
        m_bProceed = code == 1;
        // A tick counts only with a real answer, 1 or 2, so a question that could not be asked
        // does not silence the later ones.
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
    // A rectangle that is the whole picture needs no decoding at all.
    int headerWidth = 0;
    int headerHeight = 0;
    // An unreadable header is no failure here: the full decode below decides. cropOf may thus be
    // called twice and has to work from the size it is given.
    if (ReadJpegHeaderSize(path, &headerWidth, &headerHeight) && headerWidth > 0 && headerHeight > 0) {
        const RECT header = MakeRect(0, 0, headerWidth, headerHeight);
        if (Intersect(cropOf(header), header) == header) {
            return CutOutcome::Unchanged;
        }
    }
    cv::Mat picture;
    std::string why;
    if (!yp::base::ReadWholePicture(path, picture, &why)) {
        g_LogWriter.Error("[%s--%d]File [%s] cannot be read: %s", who, __LINE__, path.c_str(), why.c_str());
        return CutOutcome::Failed;
    }
    const RECT whole = MakeRect(0, 0, picture.cols, picture.rows);
    const RECT crop = Intersect(cropOf(whole), whole);
    if (crop == whole) {
        return CutOutcome::Unchanged;
    }
    if (RectWidth(crop) <= 0 || RectHeight(crop) <= 0) {
        // Asked before build changes any pixel. After a yes, build receives the empty crop and
        // must still return a picture.
        if (!prompt.Decide(CPublicData::GetFileName(path))) {
            return CutOutcome::Skipped;
        }
    }
    const cv::Mat result = build(picture, crop);  // may be a view into picture
    int dpi = 0;
    if (!GetMyExifInfo(path, &dpi)) {
        g_LogWriter.Error("[%s--%d]GetMyExifInfo Failed", who, __LINE__);
        // A missing resolution does not stop the cut; the file is then written with 0.
        dpi = 0;
    }
    std::vector<unsigned char> jpeg;
    bool encoded = false;
    try {
        // The encoder can report failure by returning false or by throwing; both leave encoded
        // false and the old file in place.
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
    // Stored after the write has succeeded, so a failed cut leaves the old size in the list. The
    // size comes from result, not crop, as build may keep more than the crop.
    StoreListSize(path, result.cols, result.rows);
    return CutOutcome::Written;
}
