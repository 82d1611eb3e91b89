#pragma once
// Rectangle rules of the two cut windows: cut-line and baseline boxes to
// picture rectangles and back, slider thumbs to picture pixels and back, and
// a page's own crop frame (view pixels) to picture pixels. Pure functions.
#include "platform/dui/UIBase.h"

#include <string>
#include <vector>

// One box of cut lines or baselines: its control name (the edge it sets is
// the part after the last "_") and its text.
struct CutBox {
    std::string name;
    std::string text;
};
using CutBoxes = std::vector<CutBox>;

// "Left", "Right", "Top", "Bottom" (also "up", "down", "left", "right"):
// the part of a box name after its last "_".
std::string CutBoxEdge(const std::string& name);
// The box text as a decimal number: leading blanks, a sign and digits;
// anything that is no number reads 0, huge values saturate.
int CutBoxNumber(const std::string& text);

// The platform's multiply-divide: a * b / c rounded half away from zero,
// -1 when c is 0 or the result does not fit.
int MulDiv(int a, int b, int c);

RECT MakeRect(int left, int top, int right, int bottom);
int RectWidth(const RECT& r);
int RectHeight(const RECT& r);
RECT NormalizeRect(const RECT& r);
// a intersected with b; the empty rectangle when they do not meet.
RECT Intersect(const RECT& a, const RECT& b);
bool RectInside(const RECT& inner, const RECT& outer);

// Book pages: the cut rectangle that four cut-line boxes give on picture q.
// "EditL_Left" and "EditR_Right" hold the kept page width from the gutter
// ("--" for no cut); the other boxes strip widths. Empty with fewer than four.
RECT BaselineRectFromEdits(const RECT& q, const CutBoxes& boxes);
// The inverse: box texts for cut rectangle r on picture p.
void WriteEditsFromRect(const RECT& p, const RECT& r, CutBoxes& boxes);

// Slider thumbs rectangle t over span (the preview in slider values) to
// picture pixels: the whole picture when the scale is 0 or t is the span.
RECT ThumbsToSourceRect(const RECT& t, const RECT& span, const RECT& picture, float scale);
// Picture rectangle b to thumbs over span at scale; empty when it leaves the span.
RECT PictureRectToThumbs(const RECT& b, const RECT& picture, const RECT& span, float scale);
// The thumbs that show the cut lines of the boxes.
RECT BaselineToThumbsRect(const CutBoxes& boxes, const RECT& picture, const RECT& span, float scale);

// A frame drawn in display rectangle d (view pixels) over a picture of
// size: the picture rectangle it frames (not clipped).
RECT FrameToSourceRect(const RECT& frame, const RECT& display, SIZE size);

// The span of a preview in slider values (leftPadding: the preview's left
// padding inside its panel; 0 in the batch cut window).
struct SliderRanges {
    int hMin = 0;
    int hMax = 0;
    int vMin = 0;
    int vMax = 0;
};
RECT PreviewSpan(const RECT& preview, const RECT& panel, const SliderRanges& ranges, int leftPadding = 0);
// Thumbs rectangle from the thumb values (the vertical slider grows upward),
// and the values that show a rectangle.
RECT ThumbsFromValues(int h1, int h2, int v1, int v2, int vMax);
struct ThumbValues {
    int h1 = 0;
    int h2 = 0;
    int v1 = 0;
    int v2 = 0;
};
ThumbValues ValuesFromThumbs(const RECT& thumbs, int vMax);

// Batch cut: the frame four baselines ("_up", "_down", "_left", "_right")
// give on picture r; margin mode measures from the edges, centre mode from
// the centre ("--" for the picture edge). Empty with fewer than four.
RECT FrameFromBaselines(const RECT& r, const CutBoxes& boxes, bool marginMode);
// The inverse, normalised values.
void BaselinesFromFrame(const RECT& frame, const RECT& r, bool marginMode, CutBoxes& boxes);
// Slider frame to picture pixels for the batch cut: the null rectangle at
// scale 0, else as ThumbsToSourceRect.
RECT SliderFrameToPicture(const RECT& sliderFrame, const RECT& display, const RECT& picture, float scale);
// Slider frame to window coordinates over view v.
RECT SliderFrameToWindow(const RECT& sliderFrame, const RECT& display, const RECT& view);

// Fit (w, h) into (availW, availH), aspect kept, never enlarged.
SIZE FitSize(int w, int h, int availW, int availH);
