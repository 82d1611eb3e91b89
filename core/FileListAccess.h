#pragma once
// Access to the main window's file list from any thread: the scanned-file
// merge and the batch delete change it from their workers while the user
// interface reads it. Every access takes the one lock of the list.
#include "core/ImageUnitCells.h"

#include <functional>
#include <mutex>

// Index of the current file in g_vecFileList (-1 none); user-interface thread.
extern int g_nCurrentIndex;

// The lock of g_vecFileList (re-entrant); hold it only for the access itself.
std::recursive_mutex& FileListLock();
std::size_t FileListSize();
// A copy of record index; false (out untouched) when there is none.
bool CopyFileRecord(int index, ImageUnitCells* out);
// Changes record index in place under the lock; false when there is none.
bool UpdateFileRecord(int index, const std::function<void(ImageUnitCells&)>& change);
