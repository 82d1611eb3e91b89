/*
 * Draws styled lines and changes pictures held in OpenCV matrices. The line styles place their
 * dots and dashes with Along, using the length from GetDistanceF; the picture functions are
 * independent of each other and return early on an empty picture. They differ in how the result is
 * stored: some write into the target's buffer, others build a new one and assign it at the end,
 * which matters when matrices share pixels.
 */
#include "core/ImageDrawing.h"

#include "core/LogWriter.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

cv::Point Rounded(float x, float y) { return cv::Point(cvRound(x), cvRound(y)); }

// Point at distance d from start towards end: along y for a vertical line,
// along x for a horizontal one, else along the unit direction.
cv::Point2f Along(cv::Point2f start, cv::Point2f end, float length, float d) {
    // From (5, 20) towards (5, 0) a distance of 10 gives (5, 10). Coinciding points also end here,
    // so the division by length below never meets zero.
    if (start.x == end.x) return {start.x, start.y + (end.y >= start.y ? d : -d)};
    if (start.y == end.y) return {start.x + (end.x >= start.x ? d : -d), start.y};
    return {start.x + (end.x - start.x) / length * d, start.y + (end.y - start.y) / length * d};
}

}  // namespace

void DrawStyledLine(cv::Mat& picture, cv::Point2f start, cv::Point2f end, cv::Scalar colour, int thickness, int style) {
    if (picture.empty() || thickness < 1) return;
    const float length = GetDistanceF(start.x, start.y, end.x, end.y);
    if (style == kLineDotted) {
        // Counts in units of the thickness: length 30 and thickness 3 give 10 steps, with dots at
        // 0, 9, 18 and 27. A line shorter than its thickness gets no dot.
        const int steps = static_cast<int>(length / static_cast<float>(thickness));
        for (int i = 0; i < steps; i += 3) {
            const cv::Point2f c = Along(start, end, length, static_cast<float>(i * thickness));
            cv::circle(picture, Rounded(c.x, c.y), thickness, colour, cv::FILLED);
        }
    } else if (style == kLineDashed) {
        if (length == 0) return;
        const bool slanted = start.x != end.x && start.y != end.y;
        const float shift = slanted ? 0.5f : 0.0f;
        // Whole periods only: length 25 gives two dashes, 0 to 5 and 10 to 15, and the rest stays
        // blank.
        const int dashes = static_cast<int>(length / 10);
        for (int k = 0; k < dashes; ++k) {
            const cv::Point2f a = Along(start, end, length, static_cast<float>(10 * k));
            const cv::Point2f b = Along(start, end, length, static_cast<float>(10 * k + 5));
            cv::line(picture, Rounded(a.x + shift, a.y + shift), Rounded(b.x + shift, b.y + shift), colour, thickness,
                     cv::LINE_8);
        }
    } else {
        // A style value other than dotted or dashed is drawn solid.
        cv::line(picture, Rounded(start.x, start.y), Rounded(end.x, end.y), colour, thickness, cv::LINE_AA);
    }
}

float GetDistanceF(float x1, float y1, float x2, float y2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

float GetDistance(int x1, int y1, int x2, int y2) {
    return GetDistanceF(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
}

float GetPointToLineDistance(cv::Point2f p, cv::Point2f a, cv::Point2f b) {
    // This is twice the area of the triangle p, a, b, so dividing by the base gives the height.
    // For a (0, 0), b (10, 0) and p (3, 4) it is 40, and 40 / 10 = 4.
    const float cross = (a.y - b.y) * p.x + (b.x - a.x) * p.y + (a.x * b.y - a.y * b.x);
    return std::fabs(cross) / GetDistanceF(a.x, a.y, b.x, b.y);
}

int AdjustBrightnessContrast(cv::Mat& picture, int brightness, int contrast) {
    if (picture.empty()) return 0;
    // The result gets its own buffer, so other matrices sharing the old pixels keep them
    // unchanged.
    cv::Mat out;
    AdjustBrightnessContrast(picture, out, brightness, contrast);
    picture = out;
    return 0;
}

int AdjustBrightnessContrast(const cv::Mat& source, cv::Mat& target, int brightness, int contrast) {
    if (source.empty()) return 0;
    // -1 keeps the source's depth. With brightness 20 and contrast 150 a pixel of 100 becomes 170,
    // while 200 would give 320 and is cut to 255 in 8 bits.
    source.convertTo(target, -1, contrast / 100.0, brightness);
    return 0;
}

int UnsharpMask(const cv::Mat& source, cv::Mat& target, int amount, double sigma) {
    if (source.empty()) return 0;
    const double a = amount / 100.0;
    // The short way overwrites target before source is last read, so the two must not share a
    // buffer. Matrices over outside memory both have a null u and therefore take the longer way
    // too.
    if (source.depth() == CV_8U && (target.empty() || target.u != source.u)) {
        // Whole-number pixels differ from their blur by less than 1 only
        // where they equal it, and there the weighted sum is the pixel
        // itself: the kept pixels need no pass of their own, and the blur
        // can take the result's buffer.
        cv::GaussianBlur(source, target, cv::Size(), sigma, sigma);
        // With amount 50, a pixel of 100 whose blur is 90 becomes 1.5 x 100 - 0.5 x 90 = 105.
        cv::addWeighted(source, 1 + a, target, -a, 0, target);
        return 0;
    }
    // For other depths or a shared buffer the steps use buffers of their own and target is
    // assigned last, so source stays readable throughout.
    cv::Mat blurred;
    cv::GaussianBlur(source, blurred, cv::Size(), sigma, sigma);
    cv::Mat sharpened;
    cv::addWeighted(source, 1 + a, blurred, -a, 0, sharpened);
    cv::Mat diff;
    cv::absdiff(source, blurred, diff);
    // Channel by channel (the mask has the picture's channels).
    source.copyTo(sharpened, diff < 1);
    target = sharpened;
    return 0;
}

int DilateOrErode(const cv::Mat& source, cv::Mat& target, int size) {
    if (source.empty()) return 0;
    if (size < 1) {
        const int side = -size;
        // A size of -5 gives a 5 x 5 square; for 0 the empty kernel makes OpenCV use its 3 x 3
        // default. Dilation takes the brightest neighbour, so it thins dark strokes on white
        // paper, and erosion thickens them.
        const cv::Mat kernel = side > 0 ? cv::Mat::ones(side, side, CV_8U) : cv::Mat();
        cv::dilate(source, target, kernel);
    } else {
        cv::erode(source, target, cv::Mat::ones(size, size, CV_8U));
    }
    return 0;
}

void RotateMatByAngle(const cv::Mat& source, cv::Mat& target, int angle, bool squareCanvas) {
    if (source.empty()) return;
    const cv::Scalar white(255, 255, 255, 255);
    if (squareCanvas) {
        // The side is the picture's diagonal, which leaves room for the corners at any angle. A
        // 400 x 300 source gives 500 and is placed at (50, 100).
        const int side = static_cast<int>(
            std::sqrt(static_cast<double>(source.rows) * source.rows + static_cast<double>(source.cols) * source.cols));
        cv::Mat canvas(side, side, source.type(), white);
        source.copyTo(
            canvas(cv::Rect(side / 2 - source.cols / 2, side / 2 - source.rows / 2, source.cols, source.rows)));
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(side / 2, side / 2), angle, 1.0);
        cv::warpAffine(canvas, target, m, cv::Size(side, side), cv::INTER_LINEAR, cv::BORDER_CONSTANT, white);
    } else {
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(source.cols / 2, source.rows / 2), angle, 1.0);
        // warpAffine cannot work in place, so a separate result lets source and target be the same
        // matrix; the other branch already reads from its canvas.
        cv::Mat out;
        cv::warpAffine(source, out, m, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, white);
        target = out;
    }
}

cv::Mat* FlipImageInPlace(cv::Mat* picture, int flipCode) {
    if (!picture || picture->empty()) return nullptr;
    // An OpenCV error is logged and becomes null, so callers test the pointer instead of catching.
    // On success it is the caller's own picture, not a new one to free.
    try {
        cv::flip(*picture, *picture, flipCode);
        return picture;
    } catch (const cv::Exception& e) {
        LOG_ERROR("flip failed: %s", e.what());
        return nullptr;
    }
}
