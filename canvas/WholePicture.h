#pragma once
// Reading a picture file whole or not at all (the preview control, the
// adjustment of files).
#include <opencv2/core.hpp>

#include <functional>
#include <string>

// Pictures larger than this many pixels are refused before decoding.
inline constexpr long long kMaxWholePicturePixels = 1LL << 28;

// Decodes the file as three-channel colour into picture (into its own
// pixels when it alone holds a buffer of the picture's size). False, with picture released and the
// reason in why, for a missing, empty, oversized, truncated or damaged file
// or one that is no picture. A JPEG is checked whole on a second thread
// while it decodes. Never throws.
bool ReadWholePicture(const std::string& path, cv::Mat& picture, std::string* why);
// The same for a picture that is only shown at shownScale(its size) (at most
// 1) of its size: a JPEG shown at half its size or less is decoded reduced
// by 2, 4 or 8, never below the shown size. fullSize gets the file's own
// size (empty on failure).
bool ReadPictureToShow(const std::string& path, cv::Mat& picture, std::string* why,
                       const std::function<double(cv::Size full)>& shownScale, cv::Size* fullSize);
