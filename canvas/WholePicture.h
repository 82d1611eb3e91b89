#pragma once
// Reading a picture file whole or not at all (the preview control, the
// adjustment of files).
#include <opencv2/core.hpp>

#include <string>

// Pictures larger than this many pixels are refused before decoding.
inline constexpr long long kMaxWholePicturePixels = 1LL << 28;

// Decodes the file as three-channel colour into picture (into its own
// pixels when it alone holds a buffer of the picture's size). False, with picture released and the
// reason in why, for a missing, empty, oversized, truncated or damaged file
// or one that is no picture. A JPEG is checked whole on a second thread
// while it decodes. Never throws.
bool ReadWholePicture(const std::string& path, cv::Mat& picture, std::string* why);
