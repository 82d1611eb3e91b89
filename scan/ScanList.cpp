/*
 * Searches the scan items from the front for a file and counts merged synthesis pairs.
 */
#include "scan/ScanList.h"

#include "core/PublicData.h"

#include <algorithm>

int FindScanItem(const std::vector<ImageUnitCells>& items, const std::string& path) {
    const std::string title = CPublicData::GetFileTitle(path);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (CPublicData::GetFileTitle(items[i].strFilePath) == title) return static_cast<int>(i);
    return -1;
}

int FindResultItem(const std::vector<ImageUnitCells>& items, const std::string& fileName) {
    // An empty name would otherwise match an item whose strSparePath is empty.
    if (fileName.empty()) return -1;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].strFilePath == fileName || items[i].strSparePath == fileName) return static_cast<int>(i);
    return -1;
}

int CountMergedPairs(const std::vector<std::int32_t>& sides, int handled) {
    // A negative handled counts as 0; sides {0,1,1,0,1} with handled 4 gives 1, from index 1.
    const std::size_t n = std::min(sides.size(), static_cast<std::size_t>(std::max(handled, 0)));
    int count = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (sides[i] == 1 && (i == 0 || sides[i - 1] == 0)) ++count;
    return count;
}
