/*
 * The record's own fields are tested before the disk, and pairedPageListed runs only for a half
 * page of style 1.
 */
#include "main_window/AuxAvailability.h"

#include "platform/base/FileChecks.h"

bool IsAuxProcessAvailable(const ImageUnitCells& record, const std::function<bool()>& pairedPageListed) {
    if (record.strBasePath.empty() || record.strSourcePath.empty()) return false;
    if (!yp::base::PathExists(record.strBasePath) || !yp::base::PathExists(record.strSourcePath)) return false;
    if (record.nScanStyle == 2) {
        bool anyX = false;
        // One non-zero x among the corners counts as a cut; corners with only y set do not.
        for (const PG_Point2f& corner : record.cutResult.corners) anyX = anyX || corner.x != 0;
        return anyX;
    }
    if (record.nScanStyle == 1) return record.nHalfPage == 0 || pairedPageListed();
    return false;
}
