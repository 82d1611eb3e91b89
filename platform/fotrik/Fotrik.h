#pragma once
// The small image helper library: turning a picture by quarter turns.
#include <opencv2/core.hpp>

// Codes of RotateBasic.
inline constexpr int kFotrikTurnRight = 0;  // a quarter turn clockwise
inline constexpr int kFotrikTurnHalf = 1;   // a half turn
inline constexpr int kFotrikTurnLeft = 2;   // a quarter turn counter-clockwise

// A new picture: source turned by code. The source is left as it is. An
// empty picture for an empty source or an unknown code; never throws.
cv::Mat RotateBasic(const cv::Mat& source, int code);
