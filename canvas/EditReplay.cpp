/*
 * Records each edit as a function that changes two pictures, the view and the original it is
 * rebuilt from, and Apply runs them in order on copies of another page. Turns replace both
 * pictures, while the free turn, adjustment and crop replace the view alone.
 */
#include "canvas/EditReplay.h"

#include "canvas/ImageControlEx.h"
#include "core/ImageDrawing.h"
#include "platform/fotrik/Fotrik.h"

void EditReplay::Clear() {
    m_steps.clear();
    m_bUntracked = false;
    m_start = {};
}

void EditReplay::Add(cv::Size before, Step step) {
    if (m_bUntracked) return;
    // Only the size before the first edit is kept, since Apply starts there; later sizes follow
    // from the steps.
    if (m_steps.empty()) m_start = before;
    m_steps.push_back(std::move(step));
}

// As the view turns: both pictures become the turned view.
void EditReplay::Turn(cv::Size before, int code, const std::string& direction) {
    if (direction != "L" && direction != "R" && direction != "LR" && direction != "TB") return;
    Add(before, [code, direction](cv::Mat& view, cv::Mat& original) {
        if (direction == "L" || direction == "R") {
            cv::Mat turned = RotateBasic(view, code);
            if (turned.empty()) return;
            view = turned;
        } else {
            // cv::Mat headers share pixels, so the flip in place gets its own copy first.
            view = view.clone();
            if (!FlipImageInPlace(&view, direction == "LR" ? 1 : 0)) return;
        }
        original = view.clone();
    });
}

// The free turn and the rebuilt adjustments start from the original.
void EditReplay::AnyAngle(cv::Size before, int angle) {
    // Angles do not add up: 10 and then 15 leaves the original turned by 15.
    Add(before, [angle](cv::Mat& view, cv::Mat& original) { view = RotatePicture(original, angle); });
}

void EditReplay::Adjust(cv::Size before, int stroke, int contrast, int sharpness, int order) {
    Add(before, [=](cv::Mat& view, cv::Mat& original) {
        cv::Mat adjusted = AdjustPicture(original, stroke, contrast, sharpness, order);
        if (!adjusted.empty()) view = adjusted;
    });
}

void EditReplay::Crop(cv::Size before, const cv::Rect& frame, bool keepSize) {
    Add(before, [frame, keepSize](cv::Mat& view, cv::Mat&) {
        cv::Mat cut = CropPicture(view, frame, keepSize);
        if (!cut.empty()) view = cut;
    });
}

cv::Mat EditReplay::Apply(const cv::Mat& page) const {
    if (m_bUntracked || page.empty()) return {};
    // With no edits a page of any size is accepted, as m_start is not set yet.
    if (m_steps.empty()) return page.clone();
    if (page.size() != m_start) return {};
    cv::Mat view = page.clone(), original = page.clone();
    for (const Step& step : m_steps) step(view, original);
    return view;
}
