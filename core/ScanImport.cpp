/*
 * Merges the records of a finished scan into a file list by appending, replacing one record or
 * inserting, and reports the outcome to the main window. The pool routine holds the list lock for
 * the whole merge and posts its message afterwards. A rescan can also delete files from disk,
 * limited to those that both name and folder mark as insert pictures.
 */
#include "core/ScanImport.h"

#include "core/FileListAccess.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "platform/win/WinMessages.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

// Matches files directly in the folder, not in subfolders: for /s it accepts /s/a.jpg but not
// /s/x/a.jpg. The added slash keeps /s from matching /sub.jpg, and an unset folder matches
// nothing.
bool InFolder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    std::string dir = folder;
    if (dir.back() != '/') dir += '/';
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
           path.find('/', dir.size()) == std::string::npos;
}

// A picture the insert mode made: its name begins with "Insert_" and it lies
// in the scan storage folder or a working folder of the program.
bool IsInsertPicture(const std::string& path) {
    if (CPublicData::GetFileName(path).rfind("Insert_", 0) != 0) return false;
    const WorkingFoldersRecord& f = WorkingFolders;
    for (const std::string* dir : {&f.m_strScanStorageDir, &f.m_strCurrentScanDir, &f.m_strSourcesDir, &f.m_strBaseDir})
        if (InFolder(path, *dir)) return true;
    return false;
}

bool Listed(const std::vector<ImageUnitCells>& list, const std::string& path) {
    return std::any_of(list.begin(), list.end(), [&](const ImageUnitCells& r) { return r.strFilePath == path; });
}

}  // namespace

bool MergeScannedRecords(std::vector<ImageUnitCells>& list, std::vector<ImageUnitCells> scanned, int mode, int index) {
    if (scanned.empty()) {
        LOG_INFO("No scanned files to merge (mode %d)", mode);
        return false;
    }
    switch (mode) {
        case 0:
            // Listed sees the records appended so far, so a path that occurs twice in scanned is
            // added once.
            for (ImageUnitCells& r : scanned)
                if (!Listed(list, r.strFilePath)) list.push_back(std::move(r));
            return true;
        case 1: {
            if (index < 0 || index >= static_cast<int>(list.size())) {
                LOG_ERROR("Rescan index %d outside the file list of %d, nothing merged", index,
                          static_cast<int>(list.size()));
                return false;
            }
            // Copied, not moved: with exactly two scanned records the first is also the last but
            // one, and its path is read again below.
            list[static_cast<std::size_t>(index)] = scanned.front();
            if (scanned.size() >= 2) {
                const bool keep = IsInsertPicture(scanned.back().strFilePath) ||
                                  IsInsertPicture(scanned[scanned.size() - 2].strFilePath);
                // The first record is in the list now: its file stays.
                for (std::size_t i = 1; i + 2 < scanned.size(); ++i) {
                    if (keep || !IsInsertPicture(scanned[i].strFilePath)) continue;
                    std::error_code ec;
                    std::filesystem::remove(scanned[i].strFilePath, ec);
                }
            }
            return true;
        }
        case 2: {
            // Unlike a rescan, an insert accepts an index equal to the list size, which puts the
            // records at the end.
            if (index < 0 || index > static_cast<int>(list.size())) {
                LOG_ERROR("Insert index %d outside the file list of %d, nothing merged", index,
                          static_cast<int>(list.size()));
                return false;
            }
            auto at = list.begin() + index;
            for (ImageUnitCells& r : scanned) {
                if (Listed(list, r.strFilePath)) continue;
                // An insert can reallocate the vector, so the position is taken from its return
                // value. The + 1 steps past the new record and keeps the capture order.
                at = list.insert(at, std::move(r)) + 1;
            }
            return true;
        }
        default:
            return false;
    }
}

DWORD ImportScannedFiles(LPVOID context) {
    std::unique_ptr<ScanImportRecord> record(static_cast<ScanImportRecord*>(context));
    if (!record) return 0;
    bool merged = false;
    // An exception leaves merged false, so the window still gets WM_IMPORT_FINISHED. The lock ends
    // with this block, before the message is posted.
    try {
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        merged = MergeScannedRecords(g_vecFileList, std::move(record->vecScanned), g_nLastScanMode, g_nRescanIndex);
    } catch (const std::exception& e) {
        LOG_ERROR("Merging the scanned files failed: %s", e.what());
    }
    if (record->hMainWnd) PostMessage(record->hMainWnd, merged ? WM_IMPORT_MERGED : WM_IMPORT_FINISHED, 0, 0);
    return 0;
}
