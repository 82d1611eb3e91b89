/*
 * Turns mouse input and view settings into zoom, pan, picture rectangles and crop corners. A
 * button press decides whether the drag pans or draws, the moves that follow apply it, and changes
 * of zoom, angle or pan by input lead to RecomputeLocked, which lays out the picture again. The
 * drawn rectangle is held twice: relative to the picture as shown, and turned back into the
 * unrotated frame for the overlay. Public methods take the one lock themselves, so a method that
 * already holds it must not call another that locks.
 */
#include "camera_control/OstrixView.h"

#include <algorithm>
#include <cstring>

namespace ostrix {

namespace {
constexpr int kMouseLeft = 0x0001;
constexpr int kMouseControl = 0x0008;
}  // namespace

// All eight values at zero mean that there is no overlay; one non-zero value is enough to count as
// set.
bool ViewSnapshot::HasOverlay() const {
    return std::any_of(std::begin(overlay), std::end(overlay), [](float v) { return v != 0.0f; });
}

CamView::CamView(ClientSize clientSize) : clientSize_(std::move(clientSize)) {}

// Leaves both rectangles empty, so Recompute has to run before mouse positions can be mapped to
// the picture.
void CamView::ResetForOpen() {
    std::lock_guard g(lock_);
    zoom_ = 100;
    minZoom_ = 100;
    angle_ = 0;
    panX_ = panY_ = 0;
    dragging_ = drawing_ = false;
    image_ = visible_ = VGR_RECT{};
    std::memset(crop_, 0, sizeof crop_);
    std::memset(overlay_, 0, sizeof overlay_);
}

void CamView::ClearRectsDragCorners() {
    std::lock_guard g(lock_);
    dragging_ = drawing_ = false;
    image_ = visible_ = VGR_RECT{};
    std::memset(crop_, 0, sizeof crop_);
    std::memset(overlay_, 0, sizeof overlay_);
}

// Keeps the pan, the corners and the old rectangles; the layout follows only with the next
// recompute.
void CamView::ResetZoomAngle() {
    std::lock_guard g(lock_);
    zoom_ = 100;
    minZoom_ = 100;
    angle_ = 0;
}

// A quarter turn lowers the minimum zoom to 75 and scales the current zoom with it, so 120 becomes
// 90; turning back divides by 0.75 and gives 120 again. Other angles are refused before any state
// changes.
int CamView::SetAngle(int angle) {
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return 28;
    std::lock_guard g(lock_);
    // Corners drawn at another angle no longer fit the picture; setting the same angle again keeps
    // them.
    if (angle != angle_) {
        std::memset(crop_, 0, sizeof crop_);
        std::memset(overlay_, 0, sizeof overlay_);
    }
    angle_ = angle;
    if (angle == 90 || angle == 270) {
        // The minimum doubles as the mark of a quarter turn, so going from 90 to 270 does not
        // shrink the zoom a second time.
        if (minZoom_ == 100) {
            zoom_ = static_cast<int>(zoom_ * 0.75);
            minZoom_ = 75;
        }
    } else if (minZoom_ == 75) {
        zoom_ = static_cast<int>(zoom_ / 0.75);
        minZoom_ = 100;
    }
    RecomputeLocked();
    return 0;
}

void CamView::Recompute() {
    std::lock_guard g(lock_);
    RecomputeLocked();
}

// The caller must hold lock_. The size callback runs under that lock too, so it must not call back
// into this view. Without a callback the client area counts as 0 x 0.
void CamView::RecomputeLocked() {
    int w = 0, h = 0;
    if (clientSize_) clientSize_(&w, &h);
    image_ = VGR_ImageRect(w, h, angle_, zoom_, panX_, panY_);
    visible_ = VGR_RECT{std::max(0, image_.left), std::max(0, image_.top), std::min(w, image_.right),
                        std::min(h, image_.bottom)};
}

void CamView::ClearCorners() {
    std::lock_guard g(lock_);
    std::memset(crop_, 0, sizeof crop_);
    std::memset(overlay_, 0, sizeof overlay_);
}

void CamView::ClearCropCorners() {
    std::lock_guard g(lock_);
    std::memset(crop_, 0, sizeof crop_);
}

void CamView::SetOverlayCorners(const float corners[8]) {
    std::lock_guard g(lock_);
    std::memcpy(overlay_, corners, sizeof overlay_);
}

// Only the sign bit of delta counts: each call moves the zoom by 10, whatever the distance. The
// wheel is ignored during a drag, which relies on a steady layout.
void CamView::Wheel(short delta) {
    std::lock_guard g(lock_);
    if (dragging_) return;
    if (!(static_cast<unsigned short>(delta) & 0x8000)) {
        zoom_ += 10;
    } else if (zoom_ - 10 >= minZoom_) {
        zoom_ -= 10;
    }
    RecomputeLocked();
}

void CamView::LButtonDown(bool open, int processType, int flags, int x, int y) {
    std::lock_guard g(lock_);
    if (!open || dragging_) return;
    // The kind of drag is settled here for its whole length. In type 3 a plain drag draws at
    // minimum zoom; once zoomed in, it pans unless control is held.
    drawing_ = processType == 3 && ((flags & kMouseControl) || zoom_ == minZoom_);
    if (drawing_) {
        // A picture panned out of the window can leave right below left, and std::clamp needs
        // ordered bounds, hence the inner max.
        x = std::clamp(x, visible_.left, std::max(visible_.left, visible_.right));
        y = std::clamp(y, visible_.top, std::max(visible_.top, visible_.bottom));
    }
    startX_ = curX_ = x;
    startY_ = curY_ = y;
    panStartX_ = panX_;
    panStartY_ = panY_;
    dragging_ = true;
}

void CamView::MouseMove(int flags, int x, int y) {
    std::lock_guard g(lock_);
    if (!dragging_ || !(flags & kMouseLeft)) return;
    if (!drawing_) {
        curX_ = x;
        curY_ = y;
        // The pan is worked out from the start of the drag and not added up per move, so lost or
        // repeated moves do no harm.
        panX_ = panStartX_ + (x - startX_);
        panY_ = panStartY_ + (y - startY_);
        RecomputeLocked();
        return;
    }
    // Letting go of control while zoomed in freezes the rectangle; the drag itself goes on.
    if (!(flags & kMouseControl) && zoom_ != minZoom_) return;
    // the cursor stays inside the visible picture
    x = std::clamp(x, visible_.left, std::max(visible_.left, visible_.right));
    y = std::clamp(y, visible_.top, std::max(visible_.top, visible_.bottom));
    curX_ = x;
    curY_ = y;
    const float L = static_cast<float>(image_.left), T = static_cast<float>(image_.top);
    const float R = static_cast<float>(image_.right), B = static_cast<float>(image_.bottom);
    // An empty picture would lead to a division by zero below.
    if (R <= L || B <= T) return;
    const float s = static_cast<float>(startX_), t = static_cast<float>(startY_);
    const float c = static_cast<float>(x), d = static_cast<float>(y);
    const float view[8] = {s, t, c, t, c, d, s, d};
    // These corners are relative to the picture as shown and keep the drag order, starting at the
    // pressed point. With a picture from 0 to 800, x = 200 gives 0.25.
    for (int i = 0; i < 4; ++i) {
        crop_[2 * i] = (view[2 * i] - L) / (R - L);
        crop_[2 * i + 1] = (view[2 * i + 1] - T) / (B - T);
    }
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (int i = 0; i < 4; ++i) {
        const float px = view[2 * i], py = view[2 * i + 1];
        float fx, fy;
        // Undoes the rotation. With u, v as the position in the shown picture, 90 gives (v, 1 -
        // u), 180 gives (1 - u, 1 - v) and 270 gives (1 - v, u). On quarter turns the frame's x is
        // therefore divided by the shown height.
        switch (angle_) {
            case 90:
                fx = (py - T) / (B - T);
                fy = (R - px) / (R - L);
                break;
            case 180:
                fx = (R - px) / (R - L);
                fy = (B - py) / (B - T);
                break;
            case 270:
                fx = (B - py) / (B - T);
                fy = (px - L) / (R - L);
                break;
            default:
                fx = (px - L) / (R - L);
                fy = (py - T) / (B - T);
                break;
        }
        minX = std::min(minX, fx);
        minY = std::min(minY, fy);
        maxX = std::max(maxX, fx);
        maxY = std::max(maxY, fy);
    }
    // Built from the extremes, so the box starts at its top left corner whichever way the mouse
    // was dragged.
    const float box[8] = {minX, minY, maxX, minY, maxX, maxY, minX, maxY};
    std::memcpy(overlay_, box, sizeof overlay_);
}

// The corners stay, so the rectangle outlives the drag; drawing_ is decided anew at the next
// press.
void CamView::LButtonUp() {
    std::lock_guard g(lock_);
    dragging_ = false;
}

// Takes no lock here, because ClearCorners does so itself and the mutex is not recursive.
void CamView::LButtonDblClk(int processType) {
    if (processType == 3) ClearCorners();
}

// Returns to the minimum for the current angle, 75 on a quarter turn, and ends a running drag.
// Angle and corners are kept.
void CamView::RButtonUp() {
    std::lock_guard g(lock_);
    zoom_ = minZoom_;
    dragging_ = drawing_ = false;
    panX_ = panY_ = 0;
    RecomputeLocked();
}

// Copying under one hold of the lock keeps angle and overlay matched; separate getters could fall
// on either side of a SetAngle.
ViewSnapshot CamView::Snapshot() const {
    std::lock_guard g(lock_);
    ViewSnapshot s;
    s.zoom = zoom_;
    s.angle = angle_;
    s.panX = panX_;
    s.panY = panY_;
    std::memcpy(s.overlay, overlay_, sizeof s.overlay);
    return s;
}

int CamView::Zoom() const {
    std::lock_guard g(lock_);
    return zoom_;
}
int CamView::MinZoom() const {
    std::lock_guard g(lock_);
    return minZoom_;
}
VGR_RECT CamView::ImageRect() const {
    std::lock_guard g(lock_);
    return image_;
}
VGR_RECT CamView::VisibleRect() const {
    std::lock_guard g(lock_);
    return visible_;
}
void CamView::CropCorners(float out[8]) const {
    std::lock_guard g(lock_);
    // The size comes from crop_, since out is only a pointer here; the caller provides room for
    // eight floats.
    std::memcpy(out, crop_, sizeof crop_);
}
bool CamView::Dragging() const {
    std::lock_guard g(lock_);
    return dragging_;
}

}  // namespace ostrix
