#include "platform/fotrik/Fotrik.h"

cv::Mat RotateBasic(const cv::Mat& source, int code) {
    int turn = 0;
    switch (code) {
        case kFotrikTurnRight:
            turn = cv::ROTATE_90_CLOCKWISE;
            break;
        case kFotrikTurnHalf:
            turn = cv::ROTATE_180;
            break;
        case kFotrikTurnLeft:
            turn = cv::ROTATE_90_COUNTERCLOCKWISE;
            break;
        default:
            return cv::Mat();
    }
    if (source.empty()) return cv::Mat();
    try {
        cv::Mat turned;
        cv::rotate(source, turned, turn);
        return turned;
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
}
