#pragma once
// Picture helpers shared by the image views, the batch tools and the
// watermark code: styled lines, point and line geometry, brightness and
// contrast, sharpening, growing and shrinking strokes, rotating, flipping.
// Pictures are 8-bit matrices (blue, green, red for colour).
#include <opencv2/core.hpp>

inline constexpr int kLineSolid = 0;
inline constexpr int kLineDotted = 1;
inline constexpr int kLineDashed = 2;

// Draws a line into the picture: 0 solid anti-aliased, 1 dots of radius
// thickness every 3 thicknesses, 2 dashes of 5 every 10 pixels. A thickness
// below 1 draws nothing.
void DrawStyledLine(cv::Mat& picture, cv::Point2f start, cv::Point2f end, cv::Scalar colour, int thickness, int style);

float GetDistanceF(float x1, float y1, float x2, float y2);
float GetDistance(int x1, int y1, int x2, int y2);
// Distance of p from the straight line through a and b; not finite when a == b.
float GetPointToLineDistance(cv::Point2f p, cv::Point2f a, cv::Point2f b);

// picture = saturate(v x contrast / 100 + brightness) as a new buffer. 0.
int AdjustBrightnessContrast(cv::Mat& picture, int brightness, int contrast);
// The same from source into target (written as an image-library output:
// its buffer is reused when it has the size and type). 0.
int AdjustBrightnessContrast(const cv::Mat& source, cv::Mat& target, int brightness, int contrast);
// Unsharp masking: Gaussian sigma 3 (or the sigma given), amount percent;
// pixels whose difference to the blur is below 1 keep their value. target
// is written as an image-library output (not the source's buffer). 0.
int UnsharpMask(const cv::Mat& source, cv::Mat& target, int amount, double sigma = 3);
// size < 1 dilates with a |size| square (0: 3 x 3), size >= 1 erodes. 0.
int DilateOrErode(const cv::Mat& source, cv::Mat& target, int size);
// Rotates by angle degrees (counter-clockwise) about the centre, bilinear,
// white outside. squareCanvas: the source is first centred on a white square
// of side floor(sqrt(w^2 + h^2)) and the target has that size; otherwise
// the target has the source's size. An empty source does nothing.
void RotateMatByAngle(const cv::Mat& source, cv::Mat& target, int angle, bool squareCanvas);
// Flips onto itself (0 about the horizontal axis, > 0 vertical, < 0 both);
// the picture, or null on failure.
cv::Mat* FlipImageInPlace(cv::Mat* picture, int flipCode);
