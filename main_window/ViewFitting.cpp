/*
 * Picks a picture's size for a panel and centres the result. Both size functions turn away an
 * empty picture first, which also keeps zero out of the divisions by w and h, and then choose a
 * fit by mode. Fractions of a pixel are dropped.
 */
#include "main_window/ViewFitting.h"

#include <algorithm>

namespace {

int Trunc(float v) { return static_cast<int>(v); }

CImageSize FitWhole(int pw, int ph, int w, int h) {
    // The smaller ratio makes both sides fit: 2000 x 1000 in 800 x 600 takes 0.4, not 0.6, and
    // gives 800 x 400.
    const float scale = std::min(static_cast<float>(pw) / w, static_cast<float>(ph) / h);
    return CImageSize(Trunc(w * scale), Trunc(h * scale));
}

CImageSize FitHeight(int pw, int ph, int w, int h) {
    int fw = Trunc(w * (static_cast<float>(ph) / h));
    int fh = ph;
    // Still wider than the panel: both sides shrink, so the aspect stays.
    if (fw > pw) {
        // Needs fw before it is overwritten, or the ratio would be 1. 2000 x 1000 in 800 x 600
        // becomes 1200 x 600, then 800 x 400.
        fh = Trunc(fh * (static_cast<float>(pw) / fw));
        fw = pw;
    }
    return CImageSize(fw, fh);
}

}  // namespace

CImageSize ComputeViewFitSize(int pw, int ph, int w, int h, int editMode, int displayMode) {
    if (w <= 0 || h <= 0) return CImageSize(0, 0);
    if (editMode == 1 || editMode == 2) return FitWhole(pw, ph, w, h);
    // Only the width counts here, so the resulting height may still exceed the panel.
    if (displayMode == DISPLAY_FIT_WIDTH && w > pw) return CImageSize(pw, Trunc(h * (static_cast<float>(pw) / w)));
    if (displayMode == DISPLAY_FIT_HEIGHT && h > ph) return FitHeight(pw, ph, w, h);
    return CImageSize(w, h);
}

CImageSize ComputeEdgeFitSize(int pw, int ph, int w, int h, int displayMode) {
    if (w <= 0 || h <= 0) return CImageSize(0, 0);
    if (w <= pw && h <= ph) return CImageSize(w, h);
    // Also reached when only the height is too large, so it can enlarge: 400 x 1200 in 800 x 600
    // gives 800 x 2400.
    if (displayMode == DISPLAY_FIT_WIDTH) return CImageSize(pw, Trunc(h * (static_cast<float>(pw) / w)));
    if (displayMode == DISPLAY_FIT_HEIGHT) return FitHeight(pw, ph, w, h);
    return FitWhole(pw, ph, w, h);
}

RECT CenterInPanel(const RECT& panel, const CImageSize& size) {
    const int pw = panel.right - panel.left;
    const int ph = panel.bottom - panel.top;
    const int w = size.Width();
    const int h = size.Height();
    // Each half is truncated on its own, so an odd size loses a pixel: width 101 spans 50 to
    // either side of the middle.
    return RECT{panel.left + pw / 2 - w / 2, panel.top + ph / 2 - h / 2, panel.left + pw / 2 + w / 2,
                panel.top + ph / 2 + h / 2};
}

int DisplayModeOfOption(const std::string& name) {
    if (name == "Display_lr") return DISPLAY_FIT_WIDTH;
    if (name == "Display_ud") return DISPLAY_FIT_HEIGHT;
    if (name == "Display_121") return DISPLAY_ONE_TO_ONE;
    // 0 is a real mode, so an unknown name needs a value outside the modes.
    return -1;
}
