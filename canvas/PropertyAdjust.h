#pragma once
// Contrast, sharpness and stroke of a picture in a chosen order, for the
// preview and for files.
#include <opencv2/core.hpp>

#include <string>

struct PropertyAdjustSettings {
    int stroke = 0;      // 0 none; < 0 dilate with |stroke| + 1, > 0 erode with stroke + 1
    int contrast = 100;  // percent, 100 none
    int sharpen = 0;     // unsharp amount percent, 0 none
    int order = 1;       // 1 contrast, sharpness, stroke; 2 sharpness, contrast, stroke; 3 stroke, contrast, sharpness
};

// The stroke of a brightness step: "+" thins the dark strokes (dilation,
// lighter), "-" thickens them (erosion, darker).
constexpr int StrokeForBrightness(int step) { return -step; }

// The adjusted copy of picture (three-channel colour out, also for grey in).
// scale: display pixels per picture pixel; the stroke side and the blur
// radius of the sharpening shrink with it, so a picture adjusted at display
// size looks as the full-size result does shown at that size. False (out
// untouched) for an order other than 1-3 or an empty picture.
bool AdjustPictureProperties(const cv::Mat& picture, cv::Mat& out, const PropertyAdjustSettings& s, double scale = 1);

// Reads source, adjusts it and writes target (its extension picks the
// format) keeping the source's resolution: encoded in memory, the
// resolution patched in, the target replaced atomically. False, with one
// log line and target as it was, when anything fails or the order is not
// 1-3. Safe on any thread.
bool AdjustPictureFile(const std::string& source, const std::string& target, const PropertyAdjustSettings& s);
