/*
 * Guards g_vecFileList: the functions that read or change it hold the lock for their whole call,
 * so a checked index stays valid while its record is used.
 */
#include "core/FileListAccess.h"

int g_nCurrentIndex = -1;

std::recursive_mutex& FileListLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::size_t FileListSize() {
    std::lock_guard<std::recursive_mutex> hold(FileListLock());
    return g_vecFileList.size();
}

bool CopyFileRecord(int index, ImageUnitCells* out) {
    std::lock_guard<std::recursive_mutex> hold(FileListLock());
    if (!out || index < 0 || index >= static_cast<int>(g_vecFileList.size())) return false;
    *out = g_vecFileList[index];
    return true;
}

bool UpdateFileRecord(int index, const std::function<void(ImageUnitCells&)>& change) {
    std::lock_guard<std::recursive_mutex> hold(FileListLock());
    if (index < 0 || index >= static_cast<int>(g_vecFileList.size())) return false;
    // The callback runs under the lock and must not resize the list while using its reference.
    change(g_vecFileList[index]);
    return true;
}
