/*
 * Keeps the book on one series of captures, from the moment each is listed until its files are
 * ready to be taken over. A picture is added uncounted, counted as scanned by Announce, and
 * counted as handled by MarkFinal. ComposeSides may then fold a second side into the item before
 * it, and PrepareHandBack finishes sizes and resolutions. The list shares its state with the
 * owner's two counters and the global side flags, so a step that removes an item must keep these
 * in line. Items are addressed by index, and an index goes stale once Withdraw or ComposeSides has
 * erased an item.
 */
#include "scan/ScanSession.h"

#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "platform/base/FileReplace.h"
#include "scan/PageComposer.h"
#include "scan/ScanList.h"
#include "scan/ScanWindowOwner.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <utility>

namespace {

void RemoveFile(const std::string& path) {
    if (path.empty()) return;
    // With an error code passed in, a file that is already gone or cannot be deleted raises no
    // exception.
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

int ScanSession::ScannedCount() const { return m_pOwner ? m_pOwner->m_nScannedCount : 0; }

int ScanSession::HandledCount() const { return m_pOwner ? m_pOwner->m_nHandledCount : 0; }

int ScanSession::FindScanItem(const std::string& path) const { return ::FindScanItem(m_vecScanItems, path); }

// The pointer leads into the vector, so use it before anything adds or removes an item.
ImageUnitCells* ScanSession::FindResultRecord(const std::string& fileName) {
    const int i = FindResultItem(m_vecScanItems, fileName);
    return i < 0 ? nullptr : &m_vecScanItems[static_cast<std::size_t>(i)];
}

// Only the list entry goes: counters, side flags and the two path sets stay as they are.
void ScanSession::RemoveResultRecord(const std::string& fileName) {
    const int i = FindResultItem(m_vecScanItems, fileName);
    if (i >= 0) m_vecScanItems.erase(m_vecScanItems.begin() + i);
}

// Compares the whole path exactly. An empty path matches nothing, even if an item has no result
// path yet.
bool ScanSession::HasResultPath(const std::string& path) const {
    if (path.empty()) return false;
    for (const ImageUnitCells& i : m_vecScanItems)
        if (i.strFilePath == path) return true;
    return false;
}

int ScanSession::CountMergedPairs() const { return ::CountMergedPairs(g_vecItemSecondSide, HandledCount()); }

// Recordings are passed over, and an empty list counts as final.
bool ScanSession::AllPicturesFinal() const {
    for (const ImageUnitCells& item : m_vecScanItems)
        if (item.nMediaKind == 0 && !m_setFinal.count(item.strFilePath)) return false;
    return true;
}

void ScanSession::AddRecording(const ImageUnitCells& item) {
    if (m_pOwner) ++m_pOwner->m_nScannedCount;
    m_vecScanItems.push_back(item);
}

void ScanSession::Announce(const ImageUnitCells& item) {
    if (item.nMediaKind != 0) {
        // AddRecording has already counted the recording, so only its flag is added here, to keep
        // the flags in step with the captures.
        g_vecItemSecondSide.push_back(0);
        return;
    }
    m_setAnnounced.insert(item.strFilePath);
    if (m_pOwner) ++m_pOwner->m_nScannedCount;
    g_vecItemSecondSide.push_back(g_bSynthesisSecondSide);
}

ScanSession::Withdrawn ScanSession::Withdraw(int index) {
    // Copied before the erase below, because the caller still needs the item's paths.
    Withdrawn out{m_vecScanItems[static_cast<std::size_t>(index)], false};
    LOG_ERROR("The capture %s is not kept", out.item.strFilePath.c_str());
    // The erase reports whether the path was announced, so the count and flag are undone only for
    // a picture that received them.
    if (m_setAnnounced.erase(out.item.strFilePath)) {
        out.wasAnnounced = true;
        if (m_pOwner) --m_pOwner->m_nScannedCount;
        // The side flags stay for the pairs merged away from the list.
        const std::size_t side = static_cast<std::size_t>(index + CountMergedPairs());
        // Merged pairs have one list item but two flags: with one pair merged away, the item at
        // index 2 has its flag at 3.
        if (side < g_vecItemSecondSide.size())
            g_vecItemSecondSide.erase(g_vecItemSecondSide.begin() + static_cast<std::ptrdiff_t>(side));
    }
    m_vecScanItems.erase(m_vecScanItems.begin() + index);
    return out;
}

int ScanSession::KeepUnprocessed(int index) {
    const ImageUnitCells& item = m_vecScanItems[static_cast<std::size_t>(index)];
    if (FileExists(item.strFilePath) || yp::base::CopyFileAtomically(item.strSourcePath, item.strFilePath, false))
        return 0;
    // Read before logging, which could overwrite errno. A failure that left errno at 0 is returned
    // as EIO, since 0 means success.
    const int error = errno;
    LOG_ERROR("Cannot keep %s as %s, errno = %d", item.strSourcePath.c_str(), item.strFilePath.c_str(), error);
    return error != 0 ? error : EIO;
}

bool ScanSession::MarkFinal(int index, bool video) {
    const ImageUnitCells& item = m_vecScanItems[static_cast<std::size_t>(index)];
    // A picture whose file went meanwhile (its folder removed) is no capture.
    if (!video && item.nMediaKind == 0 && !FileExists(item.strFilePath)) return false;
    // Each successful call adds one, so call this once per item.
    if (m_pOwner) ++m_pOwner->m_nHandledCount;
    m_setFinal.insert(item.strFilePath);
    return true;
}

// Expects the first side directly before its second side in the list. Styles other than 4 pass
// through unchanged.
ScanSession::Composed ScanSession::ComposeSides(int index) {
    const ImageUnitCells& item = m_vecScanItems[static_cast<std::size_t>(index)];
    if (item.nScanStyle != 4) return {index, false};
    if (item.bFrontSide) {
        for (const std::string& page : {item.strFilePath, item.strBasePath})
            if (FileExists(page)) ComposePages(page, "", page, item.nOrientation, item.nPaperType, item.nDpi);
        return {index, false};
    }
    if (index == 0) return {index, false};
    const ImageUnitCells& front = m_vecScanItems[static_cast<std::size_t>(index - 1)];
    // These pairs hold copies of the paths: the result is composed first, then the work copy if
    // there is one.
    const std::pair<std::string, std::string> pages[] = {{item.strFilePath, front.strFilePath},
                                                         {item.strBasePath, front.strBasePath}};
    for (const auto& [side, page] : pages) {
        if (page.empty() || !FileExists(side)) continue;
        const char* where = "ScanPreviewWindow::AddScannedFile";
        if ((m_pOwner ? m_pOwner->CheckFileValidityWithWndMsg(page, where) : 0) != 0 ||
            ComposePages("", side, page, item.nOrientation, item.nPaperType, item.nDpi) != 0) {
            LOG_ERROR("The first side of %s cannot be read; the second side stays its own page",
                      item.strFilePath.c_str());
            return {index, false};
        }
    }
    // The second side lives on in the first side's page.
    RemoveFile(item.strFilePath);
    RemoveFile(item.strBasePath);
    RemoveFile(item.strSourcePath);
    // Must follow the deletions, as item refers into the vector. A second side at index 3 is then
    // shown by the item at 2.
    m_vecScanItems.erase(m_vecScanItems.begin() + index);
    return {index - 1, true};
}

void ScanSession::SetWorkCopyPath(int index) {
    ImageUnitCells& done = m_vecScanItems[static_cast<std::size_t>(index)];
    if (done.nMediaKind != 0) return;
    // Trailing slashes are dropped, so "/work//" and "a.jpg" give "/work/a.jpg". A lone "/" is
    // kept.
    std::string base = WorkingFolders.m_strBaseDir;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    done.strBasePath = base + "/" + CPublicData::GetFileName(done.strFilePath);
}

void ScanSession::PrepareHandBack(int customDpi) {
    // Other modes, or an empty list, leave the insert position untouched. The lock covers reading
    // the shared list's size.
    if (g_nLastScanMode == 0 && !m_vecScanItems.empty()) {
        std::lock_guard lock(FileListLock());
        g_nRescanIndex = static_cast<int>(g_vecFileList.size());
    }
    for (ImageUnitCells& item : m_vecScanItems) {
        if (item.nMediaKind != 0) {
            // A recording's size is known once its file is finished.
            if (item.nWidth <= 0 || item.nHeight <= 0) {
                ImageFileInfo info;
                GetImageInfo(&info, item.strFilePath, 0);
                item.nWidth = info.nWidth;
                item.nHeight = info.nHeight;
                if (info.nWidth <= 0 || info.nHeight <= 0)
                    LOG_ERROR("The recording %s reads as no video", item.strFilePath.c_str());
            }
            continue;
        }
        // With -1 each picture keeps its own resolution, which is still written to its files.
        if (customDpi != -1) item.nDpi = customDpi;
        for (const std::string& file : {item.strBasePath, item.strFilePath})
            if (FileExists(file) && !SetYelkJpegDpi(file, item.nDpi))
                LOG_ERROR("Cannot write %d dpi into %s", item.nDpi, file.c_str());
    }
}
