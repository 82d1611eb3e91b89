#pragma once
// Drawing text into pictures with FreeType (faces found through
// fontconfig), and rotating pictures on a white canvas.
#include <opencv2/core.hpp>

#include <string>

// Draws UTF-8 text into an 8-bit picture of 1 or 3 channels: the block's
// top-left at (x, y), lines split at "\n", character height fontHeight
// pixels, colour as blue, green, red; each pixel becomes a x colour +
// (1 - a) x old with a the glyph coverage x opacity. The face is matched by
// fontconfig, preferring fonts that hold every character of the text.
void PutTextToMat(cv::Mat& dst, const std::string& text, int x, int y, cv::Scalar colour, int fontHeight,
                  const std::string& face, bool italic, bool underline, double opacity);

// Rotates about the centre by angle degrees (counter-clockwise), bilinear,
// white outside. expand: the source is first centred on a white square of
// side floor(sqrt(w^2 + h^2)) and the result has that size.
void RotateMatByAngle(const cv::Mat& src, cv::Mat& dst, double angle, bool expand);

// Characters of a UTF-8 text, each above U+00FF counted twice.
int WatermarkTextUnits(const std::string& text);
