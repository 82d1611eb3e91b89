#pragma once
// The crop quadrilateral of the page-edge control drawn over its view
// picture (the four edges, then the corner and midpoint marks), and the
// step that brings such an overlay from one quadrilateral to the next by
// redrawing only the bands the shapes cover, with the same pixels as
// drawing it anew.
#include "canvas/CutQuadrilateral.h"

#include <opencv2/core.hpp>

#include <vector>

// The quadrilateral drawn onto picture.
void DrawCutShapes(cv::Mat& picture, const CutPoints& points);

// overlay holds view with the shapes of drawn on it; afterwards it holds
// view with those of next. The rectangles it rewrote (inside the picture;
// none when the shapes land on the same pixels).
std::vector<cv::Rect> RedrawCutShapes(cv::Mat& overlay, const cv::Mat& view, const CutPoints& drawn,
                                      const CutPoints& next);

// The rectangles of an 8-bit 3-channel picture copied into a 4-channel one
// of its size (opaque), as a device picture of it.
void CopyRectsToDevicePicture(const cv::Mat& picture, cv::Mat& device, const std::vector<cv::Rect>& rects);
