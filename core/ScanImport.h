#pragma once
// The merge of a finished scan into the main window's file list: a
// thread-pool work routine.
#include "core/ImageUnitCells.h"
#include "platform/win/WinTypes.h"

// context: a ScanImportRecord allocated with new, owned from here on and
// deleted before the routine returns (a null context does nothing). By the
// scan mode of the last scan (g_nLastScanMode):
//  0 appends every scanned record whose file is not listed yet;
//  1 replaces the record at g_nRescanIndex by the first scanned one; of the
//    other scanned records before the last two, pictures of the insert mode
//    ("Insert_..." files in the scan storage or working folders) are deleted
//    unless one of the last two is such a picture too;
//  2 inserts the scanned records at g_nRescanIndex in capture order,
//    skipping files already listed.
// The list changes under FileListLock. Posts WM_IMPORT_MERGED when the
// scanned list held records and could be merged, else WM_IMPORT_FINISHED
// (an index outside the list merges nothing and is logged). Returns 0.
DWORD ImportScannedFiles(LPVOID context);

// The merge itself on a given list (the routine above runs it on
// g_vecFileList under its lock): true when merged.
bool MergeScannedRecords(std::vector<ImageUnitCells>& list, std::vector<ImageUnitCells> scanned, int mode, int index);
