#include "platform/fotrik/Fotrik.h"

#include <new>

namespace {

// The library's code of a turn; -1 for an unknown one.
int TurnOf(int code) {
    switch (code) {
        case kFotrikTurnRight:
            return cv::ROTATE_90_CLOCKWISE;
        case kFotrikTurnHalf:
            return cv::ROTATE_180;
        case kFotrikTurnLeft:
            return cv::ROTATE_90_COUNTERCLOCKWISE;
        default:
            return -1;
    }
}

}  // namespace

bool HoldsPixelsAlone(const cv::Mat& picture) { return picture.u != nullptr && picture.u->refcount == 1; }

bool RotateBasic(const cv::Mat& picture, cv::Mat& target, int code) {
    const int turn = TurnOf(code);
    // Held here, the source outlives a release of target (they may be one
    // matrix); a target that shares pixels with anything, the source among
    // them, is never written into.
    const cv::Mat source = picture;
    const bool overlaps = target.datastart < source.dataend && source.datastart < target.dataend;
    if (!HoldsPixelsAlone(target) || overlaps) target.release();
    if (turn < 0 || source.empty()) {
        target.release();
        return false;
    }
    try {
        cv::rotate(source, target, turn);
        return true;
    } catch (const cv::Exception&) {
    } catch (const std::bad_alloc&) {}
    target.release();
    return false;
}

cv::Mat RotateBasic(const cv::Mat& source, int code) {
    cv::Mat turned;
    RotateBasic(source, turned, code);
    return turned;
}
