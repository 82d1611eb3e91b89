#pragma once
// Pagora: the image-algorithm library (page detection and cut, curved-page
// unfolding and spread splitting, colour modes, hole filling, handwriting
// erasure, page-turn and multi-object detection) on OpenCV.
//
// Conventions:
// - Paths are UTF-8 (the "wide" _W paths of the design included).
// - Every call returns PG_OK (0) or one of the PG_ERR_* codes below. Callers
//   treat 4, 9 and 48 as out of memory and 30, 31, 44 and 49 as processing
//   failed; every other non-zero code is a plain failure.
// - Pixel buffers are 24-bit BGR, top-down, rows padded to a multiple of
//   4 bytes (stride = (width * 3 + 3) / 4 * 4).
// - A failing call writes nothing in place of the caller's output files and
//   logs one line (see PG_AppInitialize).
// - All calls are re-entrant and may run on several threads at once.
#include <cstdint>

#include "platform/pagora/EdgeRecords.h"
#include "platform/pagora/ImageProcessParam.h"
#include "platform/pagora/PageRecords.h"

// Result codes.
inline constexpr int PG_OK = 0;
inline constexpr int PG_ERR_PARAM = 1;             // null pointer or argument out of range
inline constexpr int PG_ERR_FILE_NOT_FOUND = 2;    // source file missing
inline constexpr int PG_ERR_FILE_READ = 3;         // source unreadable or not a picture
inline constexpr int PG_ERR_NO_MEMORY = 4;         // allocation failed
inline constexpr int PG_ERR_FILE_WRITE = 5;        // an output could not be written
inline constexpr int PG_ERR_BAD_COUNT = 7;         // a record's counts beyond their limits
inline constexpr int PG_ERR_BUFFER = 9;            // working buffer could not be set up
inline constexpr int PG_ERR_DISK_FULL = 28;        // no room for an output: the disk or the quota is full
inline constexpr int PG_ERR_EMPTY_IMAGE = 30;      // zero-size picture or crop
inline constexpr int PG_ERR_NOT_FOUND = 31;        // no page / edge / object found
inline constexpr int PG_ERR_BAD_QUAD = 44;         // quadrilateral not convex or degenerate
inline constexpr int PG_ERR_TOO_LARGE = 48;        // picture beyond the size limit
inline constexpr int PG_ERR_MODEL = 49;            // page model could not be fitted
inline constexpr int PG_ERR_NOT_INITIALIZED = 50;  // page-turn update without init

// Colour modes (ImageProcessParam::nTypeColor). There is no mode 6.
inline constexpr int PG_COLOR_UNCHANGED = 0;
inline constexpr int PG_COLOR_ENHANCE = 1;
inline constexpr int PG_COLOR_SHADING = 2;  // shading (background) removal
inline constexpr int PG_COLOR_SEAL = 3;     // keep stamps (nParam12: 1 red, 2 blue)
inline constexpr int PG_COLOR_GREY = 4;
inline constexpr int PG_COLOR_BW = 5;  // black-and-white threshold
inline constexpr int PG_COLOR_AUTO = 7;

// Largest picture accepted (pixels).
inline constexpr std::int64_t PG_MAX_PIXELS = 64LL * 1000 * 1000;

// --- Library lifetime -------------------------------------------------------

// Sets the log folder (daily file "%d-%d-%d_Pagora.log" in it, created when
// missing) and the model folder (relative paths against the current folder).
// May be called again; later calls replace both folders.
int PG_AppInitialize(const char* logFolder, const char* modelFolder);
// Releases per-process configuration (the page-turn watcher).
int PG_ReleaseLaserConfig();
// Releases the library: closes the log, drops cached working buffers of the
// calling thread. Operations keep working afterwards (logging goes nowhere).
int PG_AppRelease();

// Optional log hook: called with every log line (level 0 info, 1 error)
// in addition to the log file. Pass nullptr to remove.
using PG_LogCallback = void (*)(int level, const char* line);
void PG_SetLogCallback(PG_LogCallback callback);

// --- Page cut (file to file) -----------------------------------------------
// work: the processed page before the colour mode; out: the final page in the
// block's colour mode (JPEG with nJpegQuality, resolution of the source kept).

// Finds the page, cuts and straightens it; result receives its corners in
// source pixels (top-left, top-right, bottom-right, bottom-left).
int PG_CutSinglePageWithBase(const char* src, const char* work, const char* out, const ImageProcessParam* param,
                             PageCutResult* result);
// Cuts the quadrilateral of cut.corners (source pixels) by perspective.
int PG_CutSinglePageByPoints_W(const char* src, const char* work, const char* out, PageCutResult cut,
                               const ImageProcessParam* param);
// Cuts an axis-parallel rectangle (clipped to the picture).
int PG_CutImageByRect_W(const char* src, const char* work, const char* out, PG_Rect rect,
                        const ImageProcessParam* param);

// --- Curved pages ------------------------------------------------------------

// Flattens one curved book page.
int PG_UnfoldPageByEdge_W(const char* src, const char* work, const char* out, const ImageProcessParam* param);
// Flattens an open book into its left (1) and right (2) pages.
int PG_UnfoldPage2HalfByEdge_W(const char* src, const char* work1, const char* work2, const char* out1,
                               const char* out2, const ImageProcessParam* param);
// Detects the outline of a book page or spread into record (source pixels).
int PG_DetectEdge4UnfoldPage_W(const char* src, EdgeAdjustRecord* record);
// Computes the polyline of one curve from its control points (ctrlCount >= 2):
// writes at most kEdgeCurveMaxPoints points and their count.
int PG_GetCurveFromCtrlPoints(const PG_Point2f* ctrlPoints, int ctrlCount, PG_Point2f* points, int* pointCount);
// Unfolds one page by the user's edges; every curve needs >= 3 control points.
// reserved is set to 0 by the caller and not read.
int PG_UnfoldPageByEdgeOnManual_W(const char* src, const char* base, const char* out, const ImageProcessParam* param,
                                  const EdgeAdjustRecord* record, int* reserved);
// Unfolds a spread by the user's edges into a left and a right page.
int PG_UnfoldPage2HalfByEdgeOnManual_W(const char* src, const char* leftBase, const char* rightBase,
                                       const char* leftOut, const char* rightOut, const ImageProcessParam* param,
                                       const EdgeAdjustRecord* record);

// --- Colour, holes, handwriting (file to file) -------------------------------

// Rewrites src into dst in the block's colour mode (nTypeColor, level
// nParam08, variant nParam12) with JPEG quality nJpegQuality; dst may be src.
int PG_ColorConvert(const char* src, const char* dst, const ImageProcessParam* param);
// Fills punched holes whose radius lies in [minRadius, maxRadius] pixels.
int PG_Hole_Fill(const char* src, const char* dst, int minRadius, int maxRadius);
// Erases coloured handwriting; mode != 0 also whitens the background.
int PG_Handwritten_Erase(const char* src, const char* dst, unsigned char mode);

// --- Live detection on preview frames ----------------------------------------

// The page's four corners in pixels; PG_ERR_NOT_FOUND when there is none.
int PG_DetectSinglePageFromData(const unsigned char* pixels, int width, int height, PageCutResult* result,
                                const ImageProcessParam* param);
// Up to kMultiObjectMax separate objects, each with its corners in pixels.
int PG_DetectMultiPageFromData(const unsigned char* pixels, int width, int height, MultiObjectRecord* record, int mode);
// Starts (or restarts) the process's page-turn watch on a reference frame.
int PG_PageTurningDetectFromData_Init(const unsigned char* pixels, int width, int height, int mode, int reserved1,
                                      int reserved2);
// Feeds one frame: 1 when a page has been turned since the last report, 0 when
// not; bad input gives PG_ERR_EMPTY_IMAGE or PG_ERR_NOT_INITIALIZED (never 1).
int PG_PageTurningDetectFromData_Update(const unsigned char* pixels, int width, int height, int reserved1,
                                        int reserved2);
