/*
 * Computes where a watermark goes on a scaled picture and draws it there. PreviewWatermark picks
 * the picture or the text path by kind. The picture path places the box, resizes the mark into it,
 * tilts it if asked and blends it, while the text path first settles a font height. Both return a
 * plain copy of the picture when nothing can be drawn, and an empty matrix only for an empty input
 * picture. The box functions keep no state, so the caller holds the box between calls.
 */
#include "canvas/WatermarkPreview.h"

#include "core/ImageDrawing.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {
constexpr int kTilt = 45;

// The squares are summed in double because int products could overflow for large sides. The root
// is cut down to a whole number, so 300 x 300 gives 424.
int Diagonal(int w, int h) {
    return static_cast<int>(std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h));
}
}  // namespace

cv::Point PlaceWatermarkBox(int W, int H, int w, int h, int code, cv::Point given) {
    // Code 9 has to be taken out before the range check, which would otherwise send a free box to
    // the corner.
    if (code == 9) return given;
    if (code < 0 || code > 8) return {0, 0};
    return PlacePictureWatermark(W, H, w, h, code, given);
}

cv::Rect SizeWatermarkBox(int W, int H, int pw, int ph, int code) {
    if (pw <= 0 || ph <= 0) return {};
    int w, h;
    // The longer side gets half the view and the other follows by the aspect. For a 100 x 400
    // picture in a 600 x 400 view, h is 200 and w is 200 / 400 * 100 = 50. The float division
    // keeps the fraction that an integer one would lose.
    if (pw >= ph) {
        w = W / 2;
        h = static_cast<int>(static_cast<float>(W / 2) / pw * ph);
    } else {
        h = H / 2;
        w = static_cast<int>(static_cast<float>(H / 2) / ph * pw);
    }
    // The centred point matters for code 9 alone; the other codes replace it.
    const cv::Point at = PlaceWatermarkBox(W, H, w, h, code, {(W - w) / 2, (H - h) / 2});
    return {at.x, at.y, w, h};
}

cv::Mat PreviewPictureWatermark(const cv::Mat& scaled, const cv::Mat& mark, const WatermarkParam& param, cv::Rect box,
                                const RelativeWatermarkBox* rel) {
    if (scaled.empty()) return {};
    if (mark.empty()) return scaled.clone();
    const int W = scaled.cols, H = scaled.rows;
    const cv::Point at = PlaceWatermarkBox(W, H, box.width, box.height, param.nPosition, box.tl());
    box = cv::Rect(at, box.size());
    // The test runs on the placed box, and only its right and bottom edges count. The fractions
    // then replace both position and size.
    if (rel && (box.x + box.width > W || box.y + box.height > H))
        box = cv::Rect(static_cast<int>(W * rel->x), static_cast<int>(H * rel->y), static_cast<int>(W * rel->w),
                       static_cast<int>(H * rel->h));
    // cv::resize throws on an empty target size, and small fractions in rel can truncate to 0 as
    // well.
    if (box.width < 1 || box.height < 1) return scaled.clone();
    cv::Mat sized;
    cv::resize(mark, sized, box.size(), 0, 0, cv::INTER_AREA);
    if (param.nRotate > 0) {
        cv::Mat tilted;
        RotateMatByAngle(sized, tilted, kTilt, true);
        sized = tilted;
        // Tilting changes the size of the mark, so the position codes have to be applied again
        // with the new size. A free box keeps its top-left corner and grows to the right and down.
        box = cv::Rect(PlaceWatermarkBox(W, H, sized.cols, sized.rows, param.nPosition, box.tl()), sized.size());
    }
    cv::Mat out = BlendWatermarkInto(scaled, sized, box.tl(), param.nTransparency);
    return out.empty() ? scaled.clone() : out;
}

int PreviewTextHeight(int viewWidth, const std::string& text, int fontSize, float scale) {
    // An empty text is tested first: its 0 units would divide the automatic size.
    const int units = WatermarkTextUnits(text);
    if (units == 0) return 0;
    // Size 40 at scale 0.5 gives 40.5 * 0.5 = 20.25, so 20. Size 1 at scale 0.1 gives 0.15, which
    // the lower bound lifts to 1.
    if (fontSize != 0) return std::max(1, static_cast<int>((fontSize + 0.5) * scale));
    return static_cast<int>(viewWidth * 1.5 / units);
}

cv::Mat PreviewTextWatermark(const cv::Mat& scaled, const WatermarkParam& param, float scale) {
    if (scaled.empty()) return {};
    const std::string text = param.strText.str();
    // The automatic size as the batch takes it: fitted to the page's shape.
    const int size = param.nFontSize == 0 ? AutomaticTextHeight(scaled.cols, scaled.rows, text, param.strFontName.str(),
                                                                param.nHAlign, param.nVAlign, param.nAngle)
                                          : PreviewTextHeight(scaled.cols, text, param.nFontSize, scale);
    // Catches the 0 that PreviewTextHeight returns for an empty text.
    if (size < 1) return scaled.clone();
    cv::Mat out = DrawTextWatermark(scaled, text, param.strFontName.str(), size, param.crColor, param.nHAlign,
                                    param.nVAlign, param.nAngle, param.nTransparency);
    return out.empty() ? scaled.clone() : out;
}

cv::Mat PreviewWatermark(const cv::Mat& scaled, const cv::Mat& mark, const WatermarkParam& param, cv::Rect box,
                         const RelativeWatermarkBox* rel, float scale) {
    if (scaled.empty()) return {};
    if (param.nKind == 0) return PreviewPictureWatermark(scaled, mark, param, box, rel);
    if (param.nKind == 1) return PreviewTextWatermark(scaled, param, scale);
    return scaled.clone();
}

int WatermarkFontSizeFor(int scaledWidth, int n) {
    if (scaledWidth <= 0 || n <= 0) return 0;
    // Each character is counted as two units, the width of a wide one: 4 characters on 600 give
    // 900 / 8 = 112.5, cut to 112.
    return static_cast<int>(scaledWidth * 1.5 / (n * 2));
}

bool ZoomWatermarkBox(cv::Rect& box, int W, int H, int rotate, bool up) {
    if (up) {
        int across = box.x + box.width, down = box.y + box.height;
        // A tilted box is measured by its diagonal alone, without its position. An upright one is
        // measured by its right and bottom edges, so its place in the view limits the growth.
        if (rotate > 0) across = down = Diagonal(box.width, box.height);
        if (!(W > 1.1 * across && H > 1.1 * down)) return false;
        box.width = static_cast<int>(box.width * 1.1);
        box.height = static_cast<int>(box.height * 1.1);
        return true;
    }
    // Both sides must be above their limit, so the first side to reach a twentieth of the view
    // stops the shrinking.
    if (!(box.width > W / 20 && box.height > H / 20)) return false;
    box.width = static_cast<int>(box.width * 0.9);
    box.height = static_cast<int>(box.height * 0.9);
    return true;
}
