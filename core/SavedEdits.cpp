/*
 * Keeps an edited version of a list entry's page in a "saved" folder beside that page, for colour
 * conversion to start from. When a tool has rewritten a picture, its entry is copied out under the
 * list lock and the file work then runs on that copy with the lock released. A converted entry
 * gets the change repeated on its unconverted page; otherwise, or when that fails, the rewritten
 * file itself becomes the saved page.
 */
#include "core/SavedEdits.h"

#include "core/ColorMode.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "platform/base/FileReplace.h"

#include <cerrno>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

std::string SavedEditPath(const ImageUnitCells& record) {
    // The base picture wins over the import copy: with base picture /p/1.jpg the result is
    // /p/saved/1.jpg, whatever the import copy is.
    const std::string& page = !record.strBasePath.empty() ? record.strBasePath : record.strImportCopyPath;
    if (page.empty()) return {};
    const fs::path path(page);
    return (path.parent_path() / "saved" / path.filename()).string();
}

std::string WithSavedEdits(const ImageUnitCells& record, const std::string& fallback) {
    const std::string saved = SavedEditPath(record);
    std::error_code ec;
    return !saved.empty() && fs::is_regular_file(saved, ec) ? saved : fallback;
}

void ForgetSavedEdits(const ImageUnitCells& record) {
    const std::string saved = SavedEditPath(record);
    std::error_code ec;
    if (!saved.empty()) fs::remove(saved, ec);
}

namespace {

// Hands out a copy, since a reference into the list could dangle once the lock is released.
bool FindRecordOf(const std::string& file, ImageUnitCells* out) {
    std::lock_guard<std::recursive_mutex> hold(FileListLock());
    for (const ImageUnitCells& record : g_vecFileList)
        if (record.strFilePath == file) {
            *out = record;
            return true;
        }
    return false;
}

// The unconverted page with the change redo makes, moved over target; false
// (target as it was) when it cannot be made.
bool RedoOnPage(const std::string& page, const std::string& target,
                const std::function<bool(const std::string&)>& redo) {
    std::error_code ec;
    if (!fs::is_regular_file(page, ec)) return false;
    // Beside the target under a name of the same kind: the tools go by the extension.
    const fs::path work = fs::path(target).parent_path() / ("redo-" + fs::path(target).filename().string());
    // The chain stops at the first failure. A redo that reports success must still leave a file
    // that passes IsJPGFile before it may replace the target.
    bool done = fs::copy_file(page, work, fs::copy_options::overwrite_existing, ec) && redo(work.string()) &&
                IsJPGFile(work.string());
    if (done) {
        fs::rename(work, target, ec);
        done = !ec;
    }
    if (!done) fs::remove(work, ec);
    return done;
}

}  // namespace

void FollowRewrittenPicture(const std::string& file, const std::function<bool(const std::string& page)>& redo) {
    ImageUnitCells record;
    if (!FindRecordOf(file, &record)) return;
    const std::string target = SavedEditPath(record);
    if (target.empty()) return;
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (!IsColorMode(record.nColorMode, ColorMode::Unchanged)) {
        // Starting from earlier saved edits makes successive changes add up. The page is then the
        // target itself, which is why RedoOnPage changes a copy.
        const std::string page =
            WithSavedEdits(record, !record.strBasePath.empty() ? record.strBasePath : record.strImportCopyPath);
        if (RedoOnPage(page, target, redo)) return;
        LOG_INFO("the change to %s is kept for its colour modes as the picture itself", file.c_str());
    }
    if (!yp::base::CopyFileAtomically(file, target))
        LOG_ERROR("keeping the change to %s for its colour modes failed (errno %d)", file.c_str(), errno);
}
