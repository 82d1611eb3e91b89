#pragma once
// Page-cut and multi-object records filled by the image-algorithm library.
#include <cstddef>
#include <cstdint>

#include "platform/pagora/EdgeRecords.h"

// Four page corners in pixels: top-left, top-right, bottom-right, bottom-left.
struct PageCutResult {
    std::int32_t nValue;  // 0 unless an operation sets it
    PG_Point2f corners[4];
};
static_assert(sizeof(PageCutResult) == 36);

inline constexpr int kMultiObjectMax = 20;

// Up to 20 separate objects on the platen, each with its four corners; then
// the number of valid entries.
struct MultiObjectRecord {
    PageCutResult objects[kMultiObjectMax];
    std::int32_t nCount;
};
static_assert(sizeof(MultiObjectRecord) == 724);

// An axis-parallel rectangle in pixels.
struct PG_Rect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};
static_assert(sizeof(PG_Rect) == 16);
