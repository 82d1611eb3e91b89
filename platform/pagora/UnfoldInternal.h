#pragma once
// Inner pieces of the curved-page code: edge curves, the book outline, the
// two-directrix page model, spread splitting and finger removal.
#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/pagora/PagoraInternal.h"

namespace pg::unfold {

using Polyline = std::vector<cv::Point2f>;
using Segment = std::array<cv::Point2f, 2>;

// Brightness of a BGR pixel.
inline float Luma(const cv::Vec3b& c) { return 0.114f * c[0] + 0.587f * c[1] + 0.299f * c[2]; }
// The middle value (the upper of the two for an even count), 0 for none.
inline float Median(std::vector<float> v) {
    if (v.empty()) return 0.f;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}
// A print stroke at pixel x of a row (bright(i) the brightness of pixel i):
// darker than the paper within `width` pixels on both sides of it (the
// brightest on each side, the darker of the two) by over 12 levels and a
// quarter of that paper. Gives how much darker, with the paper's brightness.
template <class Bright>
float StrokeDip(Bright bright, int x, int width, float& paper) {
    float before = 0, after = 0;
    for (int j = 1; j <= width; ++j) {
        before = std::max(before, bright(x - j));
        after = std::max(after, bright(x + j));
    }
    paper = std::min(before, after);
    return paper - bright(x);
}
inline bool IsStroke(float dip, float paper) { return dip > std::max(12.f, 0.25f * paper); }

// Working-buffer slot of the curved-page code (see PagoraInternal.h): the
// flattened page; before it, the detection's reduced copies.
enum : int {
    kSlotFlat = kSlotFirstFree,
};

// --- Curves (CurveSpline.cpp) --------------------------------------------------
// Centripetal Catmull-Rom through the control points, about one point every
// two pixels, at most maxPoints. Repeated control points are skipped.
void SplineThrough(const cv::Point2f* ctrl, int count, Polyline& out, int maxPoints);
// Polyline length.
float Length(const Polyline& line);
// Chooses n control points along a dense curve (ends included), evenly by length.
Polyline PickControlPoints(const Polyline& dense, int n);
// Extends or trims a left-to-right curve so that it starts on the line through
// `left` and ends on the line through `right` (a side line with a (0, 0) end
// point is ignored).
void FitCurveToSides(Polyline& curve, const Segment* left, const Segment* right);

// --- Outline (CurveDetect.cpp) ----------------------------------------------------
// x = a * y + b through points (x, y), least squares; false for fewer than
// two points or all on one row.
bool FitLine(const std::vector<cv::Point2f>& points, float& a, float& b);
// Sub-pixel row of the strongest brightness step near y0 (within reach) in
// column x of the full picture, dark to bright going down when down is true
// (y0 unchanged where there is none); with rows true the same along row x.
float RefineEdge(const cv::Mat& bgr, float x, float y0, float reach, bool down, bool rows = false);
struct BookOutline {
    Polyline top, bottom;     // whole page or spread, left to right, source pixels
    Segment left{}, right{};  // side lines, top end first
    bool spread = false;
    Segment spine{};          // fold line, top end first (spreads); the page's middle otherwise
    float spineScore = 0;     // significance of the fold (see SplitSpine.cpp)
    bool pageBeside = false;  // another page-sized region lies beside the outline, not joined to it
};
// Finds the page or the open book on the platen (its scratch is kSlotFlat:
// flatten only after it has returned). PG_OK, PG_ERR_EMPTY_IMAGE
// for a tiny picture, PG_ERR_NOT_FOUND when no page stands out, PG_ERR_MODEL
// when its edges cannot be traced.
int DetectOutline(const cv::Mat& bgr, BookOutline& outline);
// (ShadedSlope.cpp) A single page whose outline ends at the crest of a
// steep slope in shade (leftSide: the slope lies beyond its left side):
// moves that side onto the slope's foot and carries the edges to it.
// nullptr when done, else why the foot is not sure (the outline is left as
// it was).
const char* CrossShadedSlope(const cv::Mat& bgr, float scale, bool leftSide, BookOutline& outline);
// The largest region other than best (at least minShare of its area) when it
// lies beside best, about as tall and over the same rows: both regions'
// boxes (left and right) and filled masks of the picture's size.
struct RegionPair {
    cv::Rect l, r;
    int overlap = 0;  // rows both boxes span
    cv::Mat left, right;
};
bool RegionBeside(const std::vector<std::vector<cv::Point>>& contours, std::size_t best, double minShare, cv::Size size,
                  RegionPair& pair);
// (ShadedBand.cpp) The page fallen apart into the mask's largest region
// (best) and the largest other one beside it across a band of paper in
// shade (the outer descent of a page lit from its spine's side): clearly
// brighter than the platen in the same columns above and below the page
// (platen and paper: the grey picture's levels). Fills both and the band
// into mask and says so; false, the mask untouched, where that is not sure.
bool JoinShadedBand(const cv::Mat& grey, const std::vector<std::vector<cv::Point>>& contours, std::size_t best,
                    double platen, double paper, cv::Mat& mask);
// The corner of a page joined so whose point lies off the paper: just inside
// it (toward the page's middle) no brighter than just outside it, by the
// band's margin over the platen (an edge carried on past where it bends to
// the corner). Its name, or nullptr.
const char* CornerOffThePaper(const cv::Mat& bgr, float scale, double platen, double paper, const BookOutline& o);
// Writes the outline into the edge record (control points and polylines).
void OutlineToRecord(const BookOutline& outline, EdgeAdjustRecord& record);

// --- Spread (SplitSpine.cpp) --------------------------------------------------------
// Decides whether the outline is an open book and where its spine lies: the
// fold in the edge curves first, the gutter's shadow or white space second.
// grey: the reduced grey picture the outline was found on, scale: source
// pixels per grey pixel. Fills outline.spread, spine and spineScore.
void FindSpine(const cv::Mat& grey, float scale, BookOutline& outline);
// Why a spread's outline cannot be its two pages (halves of very different
// widths, a fold that does not run with the sides), or nullptr.
const char* NotTwoPages(const BookOutline& outline);
// Splits a left-to-right curve at x of the line through the spine.
void SplitAtSpine(const Polyline& curve, const Segment& spine, Polyline& left, Polyline& right);

// --- Page model (UnfoldModel.cpp) ---------------------------------------------------
// Where every output pixel comes from: output column j, row i samples the
// source at colTop[j] + colStep[j] * (i + 0.5).
struct PagePlan {
    cv::Size size;
    std::vector<cv::Point2f> colTop, colStep;
};
// Fits the model (see UnfoldBetween) without touching any pixel.
int PlanUnfold(cv::Size src, const Polyline& top, const Polyline& bottom, PagePlan& plan);
void ApplyPlan(const cv::Mat& src, const PagePlan& plan, int slot, cv::Mat& page);
// Flattens the page between the top and bottom curves (left to right) of src
// into page (slot): each output column is the straight segment between the
// two curves at the same fraction across the page, columns spaced by arc
// length. PG_OK or PG_ERR_MODEL for curves that do not bound a page.
int UnfoldBetween(const cv::Mat& src, const Polyline& top, const Polyline& bottom, int slot, cv::Mat& page);
// Reads the user's record into curves: single page (whole width) or the two
// halves. PG_ERR_BAD_COUNT for counts beyond their limits, PG_ERR_MODEL for a
// curve with fewer than 3 control points.
int RecordCurves(const EdgeAdjustRecord& record, cv::Size picture, bool halves, Polyline top[2], Polyline bottom[2]);

// --- Fingers (FingerRemove.cpp) -------------------------------------------------------
// Paints skin-coloured (or, with glove, any non-paper) blobs that touch the
// left or right side of an unfolded page with the paper around them.
// Returns the number of pixels painted.
int RemoveFingers(cv::Mat& page, bool glove);

}  // namespace pg::unfold
