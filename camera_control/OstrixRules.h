#pragma once
// Small fixed rules of the camera object: accepted capture sizes, frame
// thinning, the overlay drawn over a frame, and the translation of
// component errors into VXError values.
#include "platform/camera_sdk/LibVGR.h"

#include <cstdint>
#include <vector>

namespace ostrix {

bool IsCaptureSize(int width, int height);

// Frame thinning over a running counter that open resets: at 15 frames per
// second 2 of every 3 frames are kept, at 25 2 of every 5, else all.
bool KeepFrame(int frameRate, std::int32_t counter);

// One detected object's outline (frame pixels or normalised; see ChooseOverlay).
struct Quad {
    float x[4];
    float y[4];
};

struct OverlayChoice {
    bool texts = false;  // draw text lists 1 and 2
    std::vector<VGR_ITEM> items;
    int mode = VGR_OVERLAY_NONE;
};

// processType: 0..4; objects: the detected objects, normalised to the frame;
// overlay: the view's overlay corners (all zero: none); detectMode 3 or 4.
OverlayChoice ChooseOverlay(bool recording, int processType, bool multiObject, const std::vector<Quad>& objects,
                            const float overlay[8], int detectMode);

// Component error -> VXError.
int DeviceOpenError(int vdvError);       // 5 -> 17; 6, 22 -> 18; other -> 1
int WaterMarkError(int vgrError);        // 2 -> 1, 5 -> 5, 6 -> 4, 7 -> 26, other unchanged
int ListAddError(int vimError);          // 4 -> 4, 9 -> 7, other -> 1
int PdfError(int vimError);              // 5 -> 11, 6 -> 21, 9 -> 7, 10 -> 24, 30/47 -> 12, 59 -> 29
int HttpError(int vutError);             // 5 -> 24, 9 -> 12, 10 -> 22, other -> 1
int RecorderStartError(int vreError);    // 8 -> 7, 21 -> 29, other -> 1
int ProcessError(int processError);      // 4/9/48 -> 7, 30/31/44/49 -> 29, other -> 1

}  // namespace ostrix
