#pragma once
// The watermark preview without the control: sizing and placing the box of
// a picture watermark, drawing picture and text watermarks into the scaled
// picture as the batch draws them, the wheel zoom of a free box and the
// suggested font size.
#include "core/WatermarkDrawing.h"

#include <opencv2/core.hpp>

// The watermark box as fractions of the preview picture (the batch
// watermark window's relative box).
struct RelativeWatermarkBox {
    float x = 0, y = 0, w = 0, h = 0;
};

// Top-left of a w x h box in a W x H view by position code: 0-8 the 3 x 3
// grid row by row, 9 keeps given, any other code (0, 0).
cv::Point PlaceWatermarkBox(int W, int H, int w, int h, int code, cv::Point given);
// The box of a new watermark picture (pw x ph) in a W x H view: half the
// view's width (or height, for a tall picture) keeping the picture's
// aspect, centred, then placed by the code.
cv::Rect SizeWatermarkBox(int W, int H, int pw, int ph, int code);

// The scaled picture with the picture watermark: mark resized into the box
// (placed by the code), tilted 45 degrees for rotate > 0, keyed and blended.
// A box reaching past the picture is taken from rel when given. The plain
// picture when there is nothing to draw.
cv::Mat PreviewPictureWatermark(const cv::Mat& scaled, const cv::Mat& mark, const WatermarkParam& param, cv::Rect box,
                                const RelativeWatermarkBox* rel);
// The scaled picture with the text watermark; the font height is the
// full-size height times scale (automatic when 0). The plain picture for an
// empty text.
cv::Mat PreviewTextWatermark(const cv::Mat& scaled, const WatermarkParam& param, float scale);
// The text height the preview draws with: the full-size height times scale,
// at least 1, or for 0 (automatic) 1.5 view widths over the text's units.
// 0 for an empty text.
int PreviewTextHeight(int viewWidth, const std::string& text, int fontSize, float scale);
// Dispatch by kind (0 picture, 1 text; other kinds draw nothing).
cv::Mat PreviewWatermark(const cv::Mat& scaled, const cv::Mat& mark, const WatermarkParam& param, cv::Rect box,
                         const RelativeWatermarkBox* rel, float scale);

// A suggested font height for n characters on a scaledWidth view.
int WatermarkFontSizeFor(int scaledWidth, int n);

// One wheel step on a free box in a W x H view: up grows it by a tenth
// while 1.1 times its extent stays inside the view, down shrinks it by a
// tenth while it is larger than a twentieth of the view. True when changed.
bool ZoomWatermarkBox(cv::Rect& box, int W, int H, int rotate, bool up);
