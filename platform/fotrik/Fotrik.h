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
// The same into target, whose pixels are reused when it alone holds a
// buffer of the turned size and type (a worker turning many pictures then
// takes no fresh memory per picture; fresh pages cost more than the turn).
// False, target released, for an empty source or an unknown code.
bool RotateBasic(const cv::Mat& source, cv::Mat& target, int code);

// Whether picture's pixels are its own buffer that no other matrix shares,
// so writing into it changes no other picture.
bool HoldsPixelsAlone(const cv::Mat& picture);
