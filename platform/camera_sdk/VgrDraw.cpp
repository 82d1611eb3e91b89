#include "platform/camera_sdk/VgrDraw.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace vgr {

namespace {

// (u, v) in the image rectangle -> (fx, fy) in the unrotated picture, as
// f(u, v) = (a*u + b*v + c, d*u + e*v + f).
struct Turn {
    float a, b, c, d, e, f;
};

Turn TurnOf(int angle) {
    switch (angle) {
        case 90:
            return {0, 1, 0, -1, 0, 1};  // (v, 1 - u)
        case 180:
            return {-1, 0, 1, 0, -1, 1};  // (1 - u, 1 - v)
        case 270:
            return {0, -1, 1, 1, 0, 0};  // (1 - v, u)
        default:
            return {1, 0, 0, 0, 1, 0};
    }
}

// The picture wholly inside the canvas (zoom at most 100, no pan past the
// edges): scaled, then turned, into its rectangle, and the margins cleared.
// The same mapping as the warp below, in a fraction of its time.
void DrawWhole(const cv::Mat& src, const VGR_RECT& r, int angle, cv::Mat& canvas) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    cv::Mat target = canvas(cv::Rect(r.left, r.top, w, h));
    if (angle == 90 || angle == 180 || angle == 270) {
        thread_local cv::Mat scaled;
        cv::resize(src, scaled, angle == 180 ? cv::Size(w, h) : cv::Size(h, w), 0, 0, cv::INTER_LINEAR);
        cv::rotate(scaled, target,
                   angle == 90    ? cv::ROTATE_90_CLOCKWISE
                   : angle == 180 ? cv::ROTATE_180
                                  : cv::ROTATE_90_COUNTERCLOCKWISE);
    } else {
        cv::resize(src, target, target.size(), 0, 0, cv::INTER_LINEAR);
    }
    const cv::Scalar black(0, 0, 0);
    if (r.top > 0) canvas.rowRange(0, r.top).setTo(black);
    if (r.bottom < canvas.rows) canvas.rowRange(r.bottom, canvas.rows).setTo(black);
    if (r.left > 0) canvas(cv::Rect(0, r.top, r.left, h)).setTo(black);
    if (r.right < canvas.cols) canvas(cv::Rect(r.right, r.top, canvas.cols - r.right, h)).setTo(black);
}

// The book as shown: the largest bright region inside box of the canvas,
// as a turned rectangle in canvas points. False when the view holds no
// such region (an even picture, or one bright everywhere).
bool FindBookOutline(const cv::Mat& canvas, cv::Rect box, std::vector<cv::Point>* outline) {
    box &= cv::Rect(0, 0, canvas.cols, canvas.rows);
    if (box.width < 16 || box.height < 16) return false;
    // A small copy is enough for an outline and keeps the frame thread quick.
    const double scale = std::min(1.0, 160.0 / std::max(box.width, box.height));
    cv::Mat small, grey, mask;
    cv::resize(canvas(box), small, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    cv::Scalar mean, deviation;
    cv::meanStdDev(grey, mean, deviation);
    if (deviation[0] < 12) return false;
    cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // Close the printed lines into the page.
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const auto largest = std::max_element(contours.begin(), contours.end(), [](const auto& a, const auto& b) {
        return cv::contourArea(a) < cv::contourArea(b);
    });
    if (largest == contours.end()) return false;
    const double share = cv::contourArea(*largest) / (static_cast<double>(mask.cols) * mask.rows);
    if (share < 0.05 || share > 0.95) return false;
    cv::Point2f corners[4];
    cv::minAreaRect(*largest).points(corners);
    outline->clear();
    for (const cv::Point2f& c : corners)
        outline->emplace_back(cvRound(c.x / scale) + box.x, cvRound(c.y / scale) + box.y);
    return true;
}

}  // namespace

void DrawView(const VGR_PICTURE& picture, int panX, int panY, int angle, int zoom, cv::Mat& canvas) {
    const VGR_RECT r = VGR_ImageRect(canvas.cols, canvas.rows, angle, zoom, panX, panY);
    const cv::Mat src(picture.height, picture.width, CV_8UC3, picture.pixels,
                      static_cast<std::size_t>((picture.width * 3 + 3) & ~3));
    if (r.left >= 0 && r.top >= 0 && r.right <= canvas.cols && r.bottom <= canvas.rows && r.right > r.left &&
        r.bottom > r.top) {
        DrawWhole(src, r, angle, canvas);
        return;
    }
    const float iw = static_cast<float>(std::max(1, r.right - r.left));
    const float ih = static_cast<float>(std::max(1, r.bottom - r.top));
    const float sw = static_cast<float>(picture.width), sh = static_cast<float>(picture.height);
    const Turn t = TurnOf(angle);
    // u = (dx + 0.5 - L) / iw, v = (dy + 0.5 - T) / ih; sx = fx * sw - 0.5, sy = fy * sh - 0.5
    const float ux = 1 / iw, u0 = (0.5f - r.left) / iw;
    const float vy = 1 / ih, v0 = (0.5f - r.top) / ih;
    cv::Matx23f m(sw * t.a * ux, sw * t.b * vy, sw * (t.a * u0 + t.b * v0 + t.c) - 0.5f,  //
                  sh * t.d * ux, sh * t.e * vy, sh * (t.d * u0 + t.e * v0 + t.f) - 0.5f);
    cv::warpAffine(src, canvas, m, canvas.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                   cv::Scalar(0, 0, 0));
}

cv::Point2f FrameToCanvas(float fx, float fy, cv::Size canvas, int panX, int panY, int angle, int zoom) {
    float u = fx, v = fy;
    switch (angle) {
        case 90:
            u = 1 - fy;
            v = fx;
            break;
        case 180:
            u = 1 - fx;
            v = 1 - fy;
            break;
        case 270:
            u = fy;
            v = 1 - fx;
            break;
        default:
            break;
    }
    const VGR_RECT r = VGR_ImageRect(canvas.width, canvas.height, angle, zoom, panX, panY);
    return {r.left + u * (r.right - r.left), r.top + v * (r.bottom - r.top)};
}

void DrawOverlay(int itemCount, const VGR_ITEM* items, int mode, cv::Size, int panX, int panY, int angle, int zoom,
                 cv::Mat& canvas) {
    if (mode == VGR_OVERLAY_NONE || itemCount <= 0 || !items) return;
    const cv::Scalar quadColour(0, 255, 0), guideColour(0, 200, 255);
    auto corner = [&](const VGR_ITEM& it, int i) {
        const float* p = &it.x0 + 2 * i;
        const cv::Point2f c = FrameToCanvas(p[0], p[1], canvas.size(), panX, panY, angle, zoom);
        return cv::Point(cvRound(c.x), cvRound(c.y));
    };
    auto outline = [&](const VGR_ITEM& it) {
        std::vector<cv::Point> pts;
        for (int i = 0; i < 4; ++i) pts.push_back(corner(it, i));
        cv::polylines(canvas, pts, true, quadColour, 2, cv::LINE_8);
    };
    if (mode == VGR_OVERLAY_QUADS) {
        for (int i = 0; i < itemCount; ++i) outline(items[i]);
        return;
    }
    const VGR_ITEM& it = items[0];
    // The frame goes round the book in the view, not round the item (which
    // is the whole picture in book mode); no book, no frame. Found before
    // the guide is drawn over the picture.
    std::vector<cv::Point> book;
    if (mode == VGR_OVERLAY_SPLIT_FRAME) {
        std::vector<cv::Point> pts;
        for (int i = 0; i < 4; ++i) pts.push_back(corner(it, i));
        if (!FindBookOutline(canvas, cv::boundingRect(pts), &book)) book.clear();
    }
    // the guide joins the middles of the top and the bottom edge
    const cv::Point2f top((it.x0 + it.x1) / 2, (it.y0 + it.y1) / 2);
    const cv::Point2f bottom((it.x2 + it.x3) / 2, (it.y2 + it.y3) / 2);
    const cv::Point2f a = FrameToCanvas(top.x, top.y, canvas.size(), panX, panY, angle, zoom);
    const cv::Point2f b = FrameToCanvas(bottom.x, bottom.y, canvas.size(), panX, panY, angle, zoom);
    cv::line(canvas, cv::Point(cvRound(a.x), cvRound(a.y)), cv::Point(cvRound(b.x), cvRound(b.y)), guideColour, 2,
             cv::LINE_8);
    if (!book.empty()) cv::polylines(canvas, book, true, quadColour, 2, cv::LINE_8);
}

}  // namespace vgr
