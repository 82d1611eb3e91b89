#pragma once
// Look-ups on a scan list (the items of a ScanSession in capture order) and
// the counts the strip positions need.
#include "core/ImageUnitCells.h"

#include <cstdint>
#include <string>
#include <vector>

// The first item whose result file has the same title (name without folder
// and extension) as path; -1 when none.
int FindScanItem(const std::vector<ImageUnitCells>& items, const std::string& path);
// The first item whose result path or second name equals fileName; -1.
int FindResultItem(const std::vector<ImageUnitCells>& items, const std::string& fileName);
// Synthesis pairs merged so far: over the first min(size, handled) side
// flags, the entries 1 whose predecessor is 0 (a first entry 1 counts).
int CountMergedPairs(const std::vector<std::int32_t>& sides, int handled);
