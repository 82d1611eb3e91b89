#pragma once
// Drawing shared by the preview renderer and the recorder.
#include "platform/camera_sdk/LibVGR.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>

namespace vgr {

// Fonts for overlay texts; one per thread that draws.
class TextPainter {
public:
    TextPainter();
    ~TextPainter();
    // Empty path: the system font. False when the file cannot be loaded
    // (texts then fall back to the built-in Latin font).
    bool Load(const std::string& fontFile);
    void Draw(void* textList, cv::Mat& canvas);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Draws the picture into canvas (CV_8UC3, the window's size) as the view
// shows it: stretched to the canvas at zoom 100, rotated clockwise by angle,
// zoomed in percent about the centre and moved by the pan offset. The rest
// of the canvas is black.
void DrawView(const VGR_PICTURE& picture, int panX, int panY, int angle, int zoom, cv::Mat& canvas);
// Maps a point normalised to the unrotated picture into canvas pixels.
cv::Point2f FrameToCanvas(float fx, float fy, cv::Size canvas, int panX, int panY, int angle, int zoom);
void DrawOverlay(int itemCount, const VGR_ITEM* items, int mode, cv::Size pictureSize, int panX, int panY, int angle,
                 int zoom, cv::Mat& canvas);

}  // namespace vgr
