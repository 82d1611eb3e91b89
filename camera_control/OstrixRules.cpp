/*
 * Decides which capture sizes and frames the camera code accepts, what is drawn over the preview,
 * and which of its own error numbers stands for a failure reported by a library underneath. The
 * functions work from their arguments alone and change no shared state, so they can be called in
 * any order and from any thread. Most error translators turn an unknown number into 1, while
 * WaterMarkError passes it through and PictureWriteError calls it a write failure.
 */
#include "camera_control/OstrixRules.h"

#include "camera_control/DLL_OstrixImp.h"
#include "platform/camera_sdk/LibVIM.h"
#include "platform/pagora/Pagora.h"

#include <algorithm>

namespace ostrix {

bool IsCaptureSize(int width, int height) {
    static const int sizes[][2] = {{1600, 1200}, {2592, 1944}, {3264, 2448}, {4000, 3000},
                                   {4160, 3120}, {4320, 3240}, {4608, 3456}};
    return std::any_of(std::begin(sizes), std::end(sizes),
                       [&](const int* s) { return s[0] == width && s[1] == height; });
}

bool KeepFrame(int frameRate, std::int32_t counter) {
    // Folds negative counters onto 0 and up: -1 becomes 0 and -2 becomes 1. Adding 1 before
    // negating keeps the smallest 32-bit value from overflowing.
    if (counter < 0) counter = -(counter + 1);
    // Dropping one frame in three here, and three in five at 25, leaves 10 frames per second in
    // both cases.
    if (frameRate == 15) return counter % 3 != 1;                      // 1st and 3rd
    if (frameRate == 25) return counter % 5 == 0 || counter % 5 == 3;  // 1st and 4th
    return true;
}

namespace {

VGR_ITEM ItemOf(const float c[8]) { return VGR_ITEM{0, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]}; }

bool AnySet(const float c[8]) {
    // Eight zeros mean that no overlay has been set.
    return std::any_of(c, c + 8, [](float v) { return v != 0.0f; });
}

}  // namespace

OverlayChoice ChooseOverlay(bool recording, int processType, bool multiObject, const std::vector<Quad>& objects,
                            const float overlay[8], int detectMode) {
    OverlayChoice c;
    // The cases are tried in order of priority. Recording returns the default choice, with no
    // items or texts added.
    if (recording) return c;
    if (processType == 1 && multiObject && !objects.empty()) {
        // Detected objects replace the single overlay, and this return comes before texts is
        // switched on.
        for (const Quad& q : objects) {
            const float p[8] = {q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3]};
            c.items.push_back(ItemOf(p));
        }
        c.mode = VGR_OVERLAY_QUADS;
        return c;
    }
    c.texts = true;
    if (processType == 4) {
        // Corners are fractions of the picture, so these four points outline all of it.
        const float whole[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        c.items.push_back(ItemOf(whole));
        c.mode = detectMode == 4 ? VGR_OVERLAY_SPLIT_FRAME : VGR_OVERLAY_SPLIT;
        return c;
    }
    if (AnySet(overlay)) c.items.push_back(ItemOf(overlay));
    // Process type 3 keeps the quad mode even with nothing to draw yet.
    c.mode = (processType == 3 || !c.items.empty()) ? VGR_OVERLAY_QUADS : VGR_OVERLAY_NONE;
    return c;
}

int DeviceOpenError(int e) {
    if (e == 0) return 0;
    if (e == 5) return 17;
    if (e == 6 || e == 22) return 18;
    if (e == 24) return 35;  // another program has the camera
    if (e == 25) return 36;  // no USB bandwidth for the stream
    return 1;
}

int WaterMarkError(int e) {
    switch (e) {
        case 2:
            return 1;
        case 5:
            return 5;
        case 6:
            return 4;
        case 7:
            return 26;
        default:
            // Numbers without their own case, 0 for success among them, are returned unchanged.
            return e;
    }
}

int ListAddError(int e) {
    if (e == 0) return 0;
    if (e == 4) return 4;
    if (e == 9) return 7;
    return 1;
}

int PdfError(int e) {
    switch (e) {
        case 0:
            return 0;
        case 5:
            return 11;
        case 6:
            return 21;
        case 9:
            return 7;
        case 10:
            return 24;
        case 30:
        case 47:
            return 12;
        case 59:
            return 29;
        default:
            return 1;
    }
}

int HttpError(int e) {
    switch (e) {
        case 0:
            return 0;
        case 5:
            return 24;
        case 9:
            return 12;
        case 10:
            return 22;
        default:
            return 1;
    }
}

int RecorderStartError(int e) {
    if (e == 0) return 0;
    if (e == 8) return 7;
    if (e == 21) return 29;
    return 1;
}

int ProcessError(int e) {
    switch (e) {
        case 0:
            return 0;
        case 4:
        case 9:
        case 48:
            return 7;
        case 30:
        case 31:
        case 44:
        case 49:
            return 29;
        case PG_ERR_DISK_FULL:
            return CDLL_OstrixImp::VX_ERR_DISK_FULL;
        default:
            return 1;
    }
}

int PictureWriteError(int vimError) {
    if (vimError == VIM_OK) return CDLL_OstrixImp::VX_OK;
    return vimError == VIM_ERR_DISK_FULL ? CDLL_OstrixImp::VX_ERR_DISK_FULL : CDLL_OstrixImp::VX_ERR_FILE_WRITE;
}

}  // namespace ostrix
