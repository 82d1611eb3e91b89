// The previews and saves of the page-edge control: the outline or the
// corners back in picture pixels, the image-algorithm library on working
// pictures in the temp folder's "manual" folder, and the results copied
// over the record's pictures whole, with their resolution.
#include "canvas/EdgePictureNames.h"
#include "canvas/ImageControlEx3.h"
#include "core/EdgeGeometry.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "platform/base/FileChecks.h"
#include "platform/base/FileReplace.h"
#include "platform/base/WholePicture.h"
#include "platform/pagora/Pagora.h"
#include "platform/win/WinTime.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The folder is created on demand, parents included, so every preview or save can call this
// without a set-up step. The error code overload keeps a failed creation from throwing, and an
// empty setting skips the creation and comes back as an empty string.
std::string ManualFolder() {
    const std::string folder = WorkingFolders.m_strManualDir;
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    return folder;
}

// Every curve needs three control points; otherwise the counts are logged
// under the operation's name.
bool EnoughControlPoints(const EdgeAdjustRecord& r, const char* function, int line) {
    if (r.LT.ctrlCount >= 3 && r.LB.ctrlCount >= 3 && r.RT.ctrlCount >= 3 && r.RB.ctrlCount >= 3) return true;
    g_LogWriter.Error(
        "[%s--%d]Invalid Edge Adjust For Control Point, LT.CPCnt = %d, LB.CPCnt = %d, RT.CPCnt = %d, RB.CPCnt = %d",
        function, line, r.LT.ctrlCount, r.LB.ctrlCount, r.RT.ctrlCount, r.RB.ctrlCount);
    return false;
}

// Failure is reported by an empty picture and a log line, never by a return code, so callers have
// to test empty() before they use the result.
cv::Mat LoadColour(const std::string& path) {
    cv::Mat picture;
    std::string why;
    if (!yp::base::ReadWholePicture(path, picture, &why))
        LOG_ERROR("Read Image Failed, %s, FileName = %s", why.c_str(), path.c_str());
    return picture;
}

// One picture, or both side by side on white with 20 pixels between them.
// A path given whose file is missing counts as not given.
cv::Mat LoadSideBySide(const std::string& first, const std::string& second) {
    const bool hasFirst = yp::base::PathExists(first), hasSecond = yp::base::PathExists(second);
    if (!hasFirst && !hasSecond) return cv::Mat();
    if (!hasSecond) return LoadColour(first);
    if (!hasFirst) return LoadColour(second);
    const cv::Mat a = LoadColour(first), b = LoadColour(second);
    // Both files exist but one may still fail to load. The other is then shown alone, and if both
    // failed the picture returned is empty as well.
    if (a.empty() || b.empty()) return a.empty() ? b : a;
    // Pages of 800 x 600 and 700 x 500 give a target 1520 wide and 600 high, with the second page
    // starting at x = 820. Both sit at the top, so the shorter one has white below it. Each
    // rectangle has exactly its page's size, because copyTo fills the target only when size and
    // type match; the pages must therefore be 8-bit with three channels.
    cv::Mat target(std::max(a.rows, b.rows), a.cols + b.cols + 20, CV_8UC3, cv::Scalar::all(255));
    a.copyTo(target(cv::Rect(0, 0, a.cols, a.rows)));
    b.copyTo(target(cv::Rect(a.cols + 20, 0, b.cols, b.rows)));
    return target;
}

// A file without a readable resolution and one that states less than 1 both end up with the
// default, so callers can write the value into a JPEG without checking it.
int DpiOf(const std::string& path) {
    int dpi = kDefaultJpegDpi;
    if (!GetMyExifInfo(path, &dpi) || dpi < 1) dpi = kDefaultJpegDpi;
    return dpi;
}

bool ReadJpeg(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || !is_jpeg(bytes.data(), bytes.size())) {
        LOG_ERROR("Not A Readable JPEG---FileName:%s", path.c_str());
        return false;
    }
    return true;
}

// The processed page and the shown file of a record replaced by working
// pictures, both with the shown file's resolution: both new files are
// written beside their targets first, so that a target that cannot be
// written leaves both old files in place.
bool ReplaceRecordPictures(const ImageUnitCells& record, const std::string& base, const std::string& result) {
    // The resolution has to be read before anything is replaced, since the new shown file takes
    // the place of the one it is read from.
    const int dpi = DpiOf(record.strFilePath);
    std::vector<unsigned char> shownBytes, baseBytes;
    if (!ReadJpeg(result, shownBytes) || !ReadJpeg(base, baseBytes)) return false;
    SetJpegDpiInBuffer(shownBytes, dpi);
    SetJpegDpiInBuffer(baseBytes, dpi);
    yp::base::FileReplace shown, processed;
    // The chain stops at the first failure, and no Commit is reached until both files are open and
    // fully written. A missing folder for the processed page is thus noticed while the shown file
    // is still the old one.
    if (!shown.Open(record.strFilePath) || !shown.Write(shownBytes.data(), shownBytes.size()) ||
        !processed.Open(record.strBasePath) || !processed.Write(baseBytes.data(), baseBytes.size())) {
        LOG_ERROR("Replace Failed---FileName:%s, BasePath:%s, GLE = %d", record.strFilePath.c_str(),
                  record.strBasePath.c_str(), errno);
        return false;
    }
    if (!shown.Commit() || !processed.Commit()) {
        LOG_ERROR("Replace Failed---FileName:%s, BasePath:%s, GLE = %d", record.strFilePath.c_str(),
                  record.strBasePath.c_str(), errno);
        return false;
    }
    return true;
}

// The test for an empty title must come first, because back() on an empty string is undefined.
bool IsRightHalfTitle(const std::string& source) {
    const std::string t = PictureTitle(source);
    return !t.empty() && t.back() == 'R';
}

}  // namespace

// Divides the view's coordinates by the scale: at 0.2 the factor is 5, so a point at x = 100 in
// the view lies at x = 500 in the picture. The scale must not be zero here. The pointers in both
// loops lead into the copy r, which leaves the caller's outline in view pixels.
EdgeAdjustRecord ImageControlEx3::OutlineInPicture(const EdgeAdjustRecord& view) const {
    EdgeAdjustRecord r = view;
    const float factor = static_cast<float>(1.0 / static_cast<double>(m_fScale));
    for (PG_Point2f* line : {r.lineLeft, r.lineMiddle, r.lineRight})
        for (int i = 0; i < 2; ++i) line[i] = ScalePt(line[i], factor);
    for (EdgeCurve* c : {&r.RT, &r.RB, &r.LT, &r.LB}) ScaleCurve(*c, factor);
    return r;
}

// One attempt with the given outline. The library writes working files, these are loaded again,
// and m_matPreview changes only after a picture was really loaded, so a failed attempt leaves the
// former preview in place.
int32_t ImageControlEx3::TryEdgePreview(const EdgeAdjustRecord& view) {
    ImageUnitCells record;
    if (m_nFileIndex < 0 || !CopyFileRecord(m_nFileIndex, &record)) return 0;
    const EdgeAdjustRecord outline = OutlineInPicture(view);
    const std::string folder = ManualFolder();
    cv::Mat preview;
    if (record.bySplitOrder == 0) {
        const PagePictureNames names = PagePreviewNames(folder, GetTickCount());
        int reserved = 0;
        if (PG_UnfoldPageByEdgeOnManual_W(m_strImageFile.c_str(), names.base.c_str(), names.result.c_str(),
                                          &record.processParam, &outline, &reserved) != PG_OK)
            return 0;
        preview = LoadColour(names.result);
    } else {
        const SpreadPictureNames names = SpreadNames(folder, m_strImageFile);
        if (PG_UnfoldPage2HalfByEdgeOnManual_W(m_strImageFile.c_str(), names.leftBase.c_str(), names.rightBase.c_str(),
                                               names.leftResult.c_str(), names.rightResult.c_str(),
                                               &record.processParam, &outline) != PG_OK)
            return 0;
        // From here on first and second mean the places on the screen, left and right, no longer
        // the library's sides; split order 2 exchanges them.
        std::string first = names.leftResult, second = names.rightResult;
        if (record.bySplitOrder == 2) std::swap(first, second);
        // Without the other half in the list only this one is shown.
        if (!yp::base::PathExists(OtherHalfPath(record.strFilePath))) {
            // This choice has to follow the swap. With a title ending in L and order 2, first
            // already holds the library's right result, and that one stays. SaveEdgeImage reaches
            // the same pairing by flipping its flag. The emptied path counts as not given in
            // LoadSideBySide.
            const std::string t = PictureTitle(m_strImageFile);
            if (!t.empty() && t.back() == 'L')
                second.clear();
            else
                first.clear();
        }
        preview = LoadSideBySide(first, second);
    }
    if (preview.empty()) return 0;
    m_matPreview = preview;
    return 1;
}

int32_t ImageControlEx3::PreviewEdgeImage() {
    if (!EnoughControlPoints(m_edgeEdit, "ImageControlEx3::PreviewEdgeImage", __LINE__)) return 0;
    if (TryEdgePreview(m_edgeEdit)) return 1;
    // Once more with the outline as it was detected (shown again).
    OnUiThread([this] { RestoreEdge(0); });
    // The second attempt reads m_edgeEdit afresh, so the restore on the UI thread has to be
    // finished by the time OnUiThread returns. There is no third attempt.
    return TryEdgePreview(m_edgeEdit);
}

// Saves call this as their last step, since leaving the mode drops the editing state they read
// their paths and outline from. Both calls touch the window and therefore run on the UI thread.
void ImageControlEx3::FinishSave() {
    OnUiThread([this] {
        ExitMode();
        if (m_pMainWindow) m_pMainWindow->LeaveAuxProcess();
    });
}

// Returns 1 once the current record's pictures are replaced and the mode is left. Each return of 0
// comes before FinishSave, so the user can correct the outline and try again.
int32_t ImageControlEx3::SaveEdgeImage() {
    ImageUnitCells record;
    if (m_nFileIndex < 0 || !CopyFileRecord(m_nFileIndex, &record)) return 0;
    // Too few control points: nothing is saved and the editing goes on.
    if (!EnoughControlPoints(m_edgeEdit, "ImageControlEx3::SaveEdgeImage", __LINE__)) return 0;
    const EdgeAdjustRecord outline = OutlineInPicture(m_edgeEdit);
    const std::string folder = ManualFolder();
    if (record.bySplitOrder == 0) {
        const PagePictureNames names = PagePreviewNames(folder, GetTickCount());
        int reserved = 0;
        if (PG_UnfoldPageByEdgeOnManual_W(m_strImageFile.c_str(), names.base.c_str(), names.result.c_str(),
                                          &record.processParam, &outline, &reserved) != PG_OK)
            return 0;
        // Only the local copy of the record is redirected to the destination file; the entry in
        // the list keeps its own path.
        record.strFilePath = m_strDestFile;
        if (!ReplaceRecordPictures(record, names.base, names.result)) return 0;
        FinishSave();
        return 1;
    }
    const SpreadPictureNames names = SpreadNames(folder, m_strImageFile);
    if (PG_UnfoldPage2HalfByEdgeOnManual_W(m_strImageFile.c_str(), names.leftBase.c_str(), names.rightBase.c_str(),
                                           names.leftResult.c_str(), names.rightResult.c_str(), &record.processParam,
                                           &outline) != PG_OK)
        return 0;
    bool right = IsRightHalfTitle(m_strImageFile);
    // For a title ending in L, right starts false; split order 2 turns it true, and the record
    // receives the library's right-hand files.
    if (record.bySplitOrder == 2) right = !right;
    const std::string& base = right ? names.rightBase : names.leftBase;
    const std::string& result = right ? names.rightResult : names.leftResult;
    if (!ReplaceRecordPictures(record, base, result)) return 0;
    // The outline is stored in picture pixels, and only after the files were replaced, so a failed
    // replacement leaves the old outline with the old pictures.
    UpdateFileRecord(m_nFileIndex, [&outline](ImageUnitCells& r) { r.edgeRecord = outline; });

    // The other half's record, when it is still listed.
    const std::string otherPath = OtherHalfPath(record.strFilePath);
    int otherIndex = -1;
    ImageUnitCells other;
    {
        // The lock covers the search alone. The record is copied out, so the slow file work below
        // does not block other users of the list.
        std::lock_guard lock(FileListLock());
        for (std::size_t i = 0; i < g_vecFileList.size(); ++i)
            if (g_vecFileList[i].strFilePath == otherPath && otherPath != record.strFilePath) {
                otherIndex = static_cast<int>(i);
                other = g_vecFileList[i];
                break;
            }
    }
    if (otherIndex >= 0) {
        const std::string& otherBase = right ? names.leftBase : names.rightBase;
        const std::string& otherResult = right ? names.leftResult : names.rightResult;
        // The partner takes the opposite pair of files but the same outline, because both pages
        // come from one library call. Its resolution is read from its own shown file. A failure
        // here is only logged: the current half is already saved, so the method still returns 1.
        if (ReplaceRecordPictures(other, otherBase, otherResult))
            UpdateFileRecord(otherIndex, [&outline](ImageUnitCells& r) { r.edgeRecord = outline; });
        else
            LOG_ERROR("The other half was not replaced---FileName = %s", other.strFilePath.c_str());
    }
    FinishSave();
    return 1;
}

bool ImageControlEx3::CutByCorners(const ImageUnitCells& record, PageCutResult* cut, std::string* base,
                                   std::string* result) const {
    // Written as a negated comparison so that a scale that is not a number is refused together
    // with zero and negative ones.
    if (!(m_fScale > 0)) return false;
    cut->nValue = record.cutResult.nValue;
    // Only the first four cut points are corners; the later ones are midpoints derived from them.
    // At a scale of 0.25 the view point (100, 50) becomes (400, 200).
    for (int i = 0; i < 4; ++i) cut->corners[i] = PG_Point2f{m_cutPoints[i].x / m_fScale, m_cutPoints[i].y / m_fScale};
    // The two values are overridden in a copy, so the listed record's parameters stay as they
    // were.
    ImageProcessParam param = record.processParam;
    param.ExW = -1;
    param.ExH = -1;
    const PagePictureNames names = CropPreviewNames(ManualFolder(), m_strImageFile, GetTickCount());
    *base = names.base;
    *result = names.result;
    return PG_CutSinglePageByPoints_W(m_strImageFile.c_str(), base->c_str(), result->c_str(), *cut, &param) == PG_OK;
}

int32_t ImageControlEx3::PreviewCutImage() {
    ImageUnitCells record;
    const bool listed = m_nFileIndex >= 0 && CopyFileRecord(m_nFileIndex, &record);
    if (!m_bChanged) {
        // Nothing changed: the shown file is the preview (none without it).
        if (!yp::base::PathExists(m_strDestFile) || !listed) return 0;
        cv::Mat shown = LoadColour(record.strFilePath);
        if (shown.empty()) return 0;
        m_matPreview = shown;
        return 1;
    }
    PageCutResult cut{};
    std::string base, result;
    // The order matters: CutByCorners fills in result, which PathExists then looks for.
    if (!listed || !CutByCorners(record, &cut, &base, &result) || !yp::base::PathExists(result)) return 0;
    cv::Mat preview = LoadColour(result);
    if (preview.empty()) return 0;
    m_matPreview = preview;
    return 1;
}

int32_t ImageControlEx3::SaveCutImage() {
    ImageUnitCells record;
    if (m_nFileIndex < 0 || !CopyFileRecord(m_nFileIndex, &record)) return 0;
    // Unchanged corners count as a successful save: the mode is left without rewriting or
    // re-encoding any file.
    if (!m_bChanged) {
        FinishSave();
        return 1;
    }
    PageCutResult cut{};
    std::string base, result;
    if (!CutByCorners(record, &cut, &base, &result)) return 0;
    record.strFilePath = m_strDestFile;
    if (!ReplaceRecordPictures(record, base, result)) return 0;
    // Stored last, so that the corners in the list describe the files on disk. The nValue goes in
    // unchanged, since CutByCorners copied it from this record.
    UpdateFileRecord(m_nFileIndex, [&cut](ImageUnitCells& r) { r.cutResult = cut; });
    FinishSave();
    return 1;
}
