#pragma once
// Drawing text into pictures with FreeType (faces found through fontconfig).
#include <opencv2/core.hpp>

#include <string>

// Draws UTF-8 text into an 8-bit picture of 1 or 3 channels: the block's
// top-left at (x, y), lines split at "\n", character height fontHeight
// pixels, colour as blue, green, red; each pixel becomes a x colour +
// (1 - a) x old with a the glyph coverage x opacity, only where the block
// overlaps the picture. The face is matched by fontconfig, preferring fonts
// that hold every character of the text. Raises the image library's
// assertion error for an empty picture or another channel count.
void PutTextToMat(cv::Mat& dst, const std::string& text, int x, int y, cv::Scalar colour, int fontHeight,
                  const std::string& face, bool italic, bool underline, double opacity);
// The size of the block PutTextToMat draws for the text (width of its
// widest line x its lines' height) and where its ink lies in it (empty when
// none); 0 x 0 when no font draws it.
cv::Size TextToMatSize(const std::string& text, int fontHeight, const std::string& face, bool italic = false,
                       bool underline = false, cv::Rect* ink = nullptr);
// The family fontconfig draws the face with for text (the face itself when
// installed); "" when fontconfig finds none.
std::string MatchFontFamily(const std::string& face, const std::string& text);
// Drops the rendered text blocks kept for the next calls (the last few
// texts, sizes and faces drawn are kept, so that a batch renders its text
// once).
void ClearTextToMatCache();
