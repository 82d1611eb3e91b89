// Placeholders of the curved-page operations until their real code lands.
#include "platform/pagora/Pagora.h"

// Reads none of its arguments and writes no file; the return code is the whole result.
int PG_UnfoldPageByEdge_W(const char*, const char*, const char*, const ImageProcessParam*)
{
    return PG_ERR_MODEL;
}

int PG_UnfoldPage2HalfByEdge_W(const char*, const char*, const char*, const char*, const char*,
                               const ImageProcessParam*)
{
    return PG_ERR_MODEL;
}

// The EdgeAdjustRecord is left untouched, so a caller must not read edges from it after
// PG_ERR_NOT_FOUND.
int PG_DetectEdge4UnfoldPage_W(const char*, EdgeAdjustRecord*)
{
    return PG_ERR_NOT_FOUND;
}

int PG_GetCurveFromCtrlPoints(const PG_Point2f*, int, PG_Point2f*, int* pointCount)
{
    // The count is optional. Setting it to 0 gives a caller that loops over the points an empty
    // curve; the point buffer is not written.
    if (pointCount)
        *pointCount = 0;
    return PG_ERR_PARAM;
}

// The int* is not written either, so it keeps whatever the caller put there.
int PG_UnfoldPageByEdgeOnManual_W(const char*, const char*, const char*, const ImageProcessParam*,
                                  const EdgeAdjustRecord*, int*)
{
    return PG_ERR_MODEL;
}

int PG_UnfoldPage2HalfByEdgeOnManual_W(const char*, const char*, const char*, const char*,
                                       const char*, const ImageProcessParam*,
                                       const EdgeAdjustRecord*)
{
    return PG_ERR_MODEL;
}
