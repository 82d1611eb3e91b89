#pragma once
// Whether the manual re-cut or re-unfold can be offered for a record: it
// needs both its unprocessed and its processed picture, a cut result for a
// single page, and the other half of a split spread.
#include "core/ImageUnitCells.h"

#include <functional>

bool IsAuxProcessAvailable(const ImageUnitCells& record, const std::function<bool()>& pairedPageListed);
