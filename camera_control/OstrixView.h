#pragma once
// The live view's geometry and its mouse input: zoom, rotation, pan and the
// crop rectangle drawn with the mouse. Written on the host thread, read by
// the frame thread; every member is guarded by one lock, and the frame
// thread takes a consistent copy (Snapshot).
#include "platform/camera_sdk/LibVGR.h"

#include <functional>
#include <mutex>

namespace ostrix {

struct ViewSnapshot {
    int zoom = 100;
    int angle = 0;
    int panX = 0;
    int panY = 0;
    float overlay[8] = {};  // overlay corners, normalised to the unrotated frame
    bool HasOverlay() const;
};

class CamView {
public:
    // The client area the view is laid into (the window's size).
    using ClientSize = std::function<void(int* width, int* height)>;
    explicit CamView(ClientSize clientSize);

    // At open: zoom 100, angle 0, no pan, no drag, no rectangles, no corners.
    void ResetForOpen();
    // Clears the rectangles, the drag state and both corner sets.
    void ClearRectsDragCorners();
    // Zoom 100 and angle 0 (recording).
    void ResetZoomAngle();
    // 0, or 28 (VX_ERR_INVALID_ANGLE).
    int SetAngle(int angle);
    void Recompute();
    void ClearCorners();  // crop and overlay corners
    void ClearCropCorners();
    void SetOverlayCorners(const float corners[8]);

    void Wheel(short delta);
    void LButtonDown(bool open, int processType, int flags, int x, int y);
    void MouseMove(int flags, int x, int y);
    void LButtonUp();
    void LButtonDblClk(int processType);
    void RButtonUp();

    ViewSnapshot Snapshot() const;
    int Zoom() const;
    int MinZoom() const;
    VGR_RECT ImageRect() const;
    VGR_RECT VisibleRect() const;
    void CropCorners(float out[8]) const;
    bool Dragging() const;

private:
    void RecomputeLocked();

    ClientSize clientSize_;
    mutable std::mutex lock_;
    int zoom_ = 100;
    int minZoom_ = 100;
    int angle_ = 0;
    int panX_ = 0, panY_ = 0;
    bool dragging_ = false;
    bool drawing_ = false;  // drag draws the crop rectangle instead of panning
    int startX_ = 0, startY_ = 0, curX_ = 0, curY_ = 0;
    int panStartX_ = 0, panStartY_ = 0;
    VGR_RECT image_{};
    VGR_RECT visible_{};
    float crop_[8] = {};
    float overlay_[8] = {};
};

}  // namespace ostrix
