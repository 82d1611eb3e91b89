/*
 * Works out the scale a picture is shown at and places pictures on a page-sized canvas. LayoutPage
 * and LayoutPrintPage both turn the page into whole pixels, make a filled canvas and draw by fit
 * mode, with FittedSize giving the size, AlignOffset the position and ResizeInto the clipped
 * drawing. Sizes are cut to int, so a page side below one pixel counts as no area and is caught
 * before a canvas is made. No state is kept between calls.
 */
#include "canvas/PreviewLayout.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// The picture resized (area) into the rectangle of the canvas, the part
// that lies on the canvas.
void ResizeInto(const cv::Mat& picture, cv::Mat& canvas, cv::Rect at, int interpolation = cv::INTER_AREA) {
    // cv::resize throws on an empty picture or size, and FittedSize can cut a very thin picture
    // down to 0.
    if (picture.empty() || at.width < 1 || at.height < 1) return;
    const cv::Rect visible = at & cv::Rect(0, 0, canvas.cols, canvas.rows);
    if (visible.empty()) return;
    cv::Mat resized;
    cv::resize(picture, resized, at.size(), 0, 0, interpolation);
    // The visible part is taken relative to the target's corner: a target starting at x = -20 is
    // copied from its column 20 on.
    resized(cv::Rect(visible.x - at.x, visible.y - at.y, visible.width, visible.height)).copyTo(canvas(visible));
}

// Fitted size keeping the aspect ratio; shrinkOnly keeps a picture that fits.
cv::Size FittedSize(cv::Size picture, int pw, int ph, bool shrinkOnly) {
    if (shrinkOnly && pw >= picture.width && ph >= picture.height) return picture;
    // The smaller ratio makes both sides fit: 1000 x 500 in 500 x 500 gives min(0.5, 1) and so 500
    // x 250. The picture must have an area, which the callers check.
    const float f = std::min(static_cast<float>(pw) / picture.width, static_cast<float>(ph) / picture.height);
    return {static_cast<int>(picture.width * f), static_cast<int>(picture.height * f)};
}

cv::Rect Aligned(int pw, int ph, cv::Size size, const PageLayout& page) {
    return {AlignOffset(pw, size.width, page.hAlign), AlignOffset(ph, size.height, page.vAlign), size.width,
            size.height};
}

}  // namespace

float PreviewDisplayScale(int width, int height, int viewW, int viewH, int margin, bool pageMode, int pageCx,
                          int pageCy) {
    if (pageMode) {
        if (pageCx == 0 || pageCy == 0) return 1.0f;
        return std::min(static_cast<float>(viewW) / pageCx, static_cast<float>(viewH) / pageCy);
    }
    if (width <= 0 || height <= 0) return 0;
    if (margin <= 0) return std::min(static_cast<float>(viewW) / width, static_cast<float>(viewH) / height);
    // 4000 x 3000 in 400 x 300 with margin 10 gives min(380 / 4000, 280 / 3000), about 0.093.
    return std::min(static_cast<float>(viewW - 2 * margin) / width, static_cast<float>(viewH - 2 * margin) / height);
}

int AlignOffset(int avail, int size, int align) {
    if (align == 1) return (avail - size) / 2;
    if (align == 2) return avail - size;
    return 0;
}

// 0x000000FF is red and becomes (0, 0, 255); the top byte is ignored.
cv::Scalar ColorRefToBgr(uint32_t color) { return cv::Scalar((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF); }

cv::Mat LayoutPage(const cv::Mat& scaled, const cv::Mat& source, const PageLayout& page) {
    const int pw = static_cast<int>(page.pageCx * page.scale);
    const int ph = static_cast<int>(page.pageCy * page.scale);
    if (pw < 1 || ph < 1) return {};
    cv::Mat canvas(ph, pw, CV_8UC3, ColorRefToBgr(page.pageColor));
    if (scaled.empty()) return canvas;
    switch (page.fitMode) {
        case 1:
        case 2:
            ResizeInto(scaled, canvas, Aligned(pw, ph, FittedSize(scaled.size(), pw, ph, page.fitMode == 1), page));
            break;
        case 3:
            // Prefers the source, so that pixels already scaled once are not resampled.
            ResizeInto(source.empty() ? scaled : source, canvas, cv::Rect(0, 0, pw, ph));
            break;
        case 0: {
            // No fitting: the picture at its own size by the alignments, the
            // part of it that lies on the page.
            const cv::Size part(std::min(pw, scaled.cols), std::min(ph, scaled.rows));
            // The alignment also chooses the part that is cut out: a picture 1000 wide, centred on
            // a page 500 wide, is copied from column 250 to column 0.
            const cv::Rect from(AlignOffset(scaled.cols, part.width, page.hAlign),
                                AlignOffset(scaled.rows, part.height, page.vAlign), part.width, part.height);
            scaled(from).copyTo(canvas(Aligned(pw, ph, part, page)));
            break;
        }
        default:
            break;
    }
    return canvas;
}

bool LayoutPrintPage(const cv::Mat& scaled, const cv::Mat& source, const PageLayout& page, int parentW, int parentH,
                     cv::Mat& view) {
    // Tested before view is touched, so a refused call leaves it as it was.
    if (scaled.empty() || page.fitMode < 0 || page.fitMode > 2) return false;
    if (page.pageCx <= 0 || page.pageCy <= 0) {
        view.release();
        return true;
    }
    // The scale comes from the parent panel; page.scale and page.pageColor are not read here.
    const float s = std::min(static_cast<float>(parentW) / page.pageCx, static_cast<float>(parentH) / page.pageCy);
    const int pw = static_cast<int>(page.pageCx * s), ph = static_cast<int>(page.pageCy * s);
    if (pw < 1 || ph < 1) {
        view.release();
        return true;
    }
    cv::Mat canvas(ph, pw, scaled.empty() ? CV_8UC3 : scaled.type(), cv::Scalar::all(255));
    if (page.fitMode == 0) {
        const cv::Mat& from = source.empty() ? scaled : source;
        const int rw = static_cast<int>(from.cols * s), rh = static_cast<int>(from.rows * s);
        if (rw >= 1 && rh >= 1) {
            cv::Mat actual;
            cv::resize(from, actual, cv::Size(rw, rh), 0, 0, cv::INTER_LINEAR);
            const cv::Size part(std::min(pw, rw), std::min(ph, rh));
            // The cut keeps the top left part; the alignment only places it on the page.
            actual(cv::Rect(0, 0, part.width, part.height)).copyTo(canvas(Aligned(pw, ph, part, page)));
        }
    } else if (page.fitMode == 1) {
        ResizeInto(scaled, canvas, Aligned(pw, ph, FittedSize(scaled.size(), pw, ph, false), page));
    } else {
        ResizeInto(scaled, canvas, cv::Rect(0, 0, pw, ph));
    }
    // Shares the canvas's pixels instead of copying them; the buffer view held before is not
    // written to.
    view = canvas;
    return true;
}
