/*
 * Lays one or two picture files onto a page and writes it as a JPEG. ComposePages reads the sides
 * first, then makes a white canvas or loads the existing page, brings each side to the canvas's
 * type with ToType and places it through PasteFitted. The canvas stays in memory until it is
 * encoded, so the last step alone touches the page file. A sheet can be built in two calls: one
 * with the first side, a later one with first empty.
 */
#include "scan/PageComposer.h"

#include "core/JpegResolution.h"
#include "core/LogWriter.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace {

// The picture in the canvas's type (channels; 8-bit depth).
cv::Mat ToType(const cv::Mat& picture, int type) {
    // The result shares its pixels with picture here, so writing to it would change the source.
    if (picture.type() == type) return picture;
    cv::Mat eight = picture;
    // 1/257 maps the 16-bit range onto 8 bits: 65535 / 257 = 255. Other depths keep their values,
    // rounded and limited to 0..255.
    if (picture.depth() != CV_8U) picture.convertTo(eight, CV_8U, picture.depth() == CV_16U ? 1.0 / 257 : 1.0);
    const int from = eight.channels(), to = CV_MAT_CN(type);
    if (from == to) return eight;
    static const int codes[5][5] = {{0, 0, 0, 0, 0},
                                    {0, 0, 0, cv::COLOR_GRAY2BGR, cv::COLOR_GRAY2BGRA},
                                    {0, 0, 0, 0, 0},
                                    {0, cv::COLOR_BGR2GRAY, 0, 0, cv::COLOR_BGR2BGRA},
                                    {0, cv::COLOR_BGRA2GRAY, 0, cv::COLOR_BGRA2BGR, 0}};
    cv::Mat out;
    if (from > 4 || to > 4 || !codes[from][to]) return {};
    cv::cvtColor(eight, out, codes[from][to]);
    return out;
}

}  // namespace

// source must already have dest's type, as the pixels are copied without conversion.
void PasteFitted(const cv::Mat& source, cv::Mat& dest, int left, int top, int boxWidth, int boxHeight) {
    if (source.empty() || dest.empty() || boxWidth <= 0 || boxHeight <= 0) return;
    double factor = 1.0;
    // An 800 x 400 source in a 400 x 300 box gets min(0.5, 0.75) = 0.5, so it becomes 400 x 200
    // and starts 50 rows below the box's top.
    if (boxWidth < source.cols || boxHeight < source.rows)
        factor = std::min(std::min(1.0, static_cast<double>(boxWidth) / source.cols),
                          std::min(1.0, static_cast<double>(boxHeight) / source.rows));
    // A very thin source could be cut to 0 pixels, a size resize rejects.
    const int w = std::max(1, static_cast<int>(source.cols * factor));
    const int h = std::max(1, static_cast<int>(source.rows * factor));
    const cv::Rect target(left + (boxWidth - w) / 2, top + (boxHeight - h) / 2, w, h);
    const cv::Rect inside = target & cv::Rect(0, 0, dest.cols, dest.rows);
    if (inside.empty()) return;
    cv::Mat scaled;
    cv::resize(source, scaled, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    // A target starting at column -10 leaves inside.x at 0, so the copy begins at column 10 of the
    // scaled picture.
    scaled(cv::Rect(inside.x - target.x, inside.y - target.y, inside.width, inside.height)).copyTo(dest(inside));
}

int ComposePages(const std::string& first, const std::string& second, const std::string& page, int landscape, int paper,
                 int dpi) {
    double wMm = 210, hMm = 297;
    if (paper == 1) {
        wMm = 297;
        hMm = 420;
    }
    if (landscape) std::swap(wMm, hMm);
    // An inch is 25.4 mm: the 210 mm side at 50 dpi is 413.4, cut to 413 pixels.
    const int width = static_cast<int>(wMm / 25.4 * dpi), height = static_cast<int>(hMm / 25.4 * dpi);
    cv::Mat a, b;
    if (!first.empty()) a = cv::imread(first, cv::IMREAD_COLOR);
    if (!second.empty()) b = cv::imread(second, cv::IMREAD_COLOR);
    if ((!first.empty() && a.empty()) || (!second.empty() && b.empty())) {
        LOG_ERROR("Cannot read the side %s to compose %s", (!first.empty() && a.empty() ? first : second).c_str(),
                  page.c_str());
        return -1;
    }
    int pageDpi = dpi;
    cv::Mat canvas;
    if (!first.empty()) {
        // A dpi below 1 ends here, because a new page takes its size from it; an existing page
        // brings its own size.
        if (width < 1 || height < 1) {
            LOG_ERROR("No page of %d x %d pixels at %d dpi for %s", width, height, dpi, page.c_str());
            return -1;
        }
        const int type = !a.empty() ? a.type() : !b.empty() ? b.type() : CV_8UC4;
        canvas.create(height, width, type);
        canvas.setTo(cv::Scalar(255, 255, 255, 255));
    } else {
        canvas = cv::imread(page, cv::IMREAD_UNCHANGED);
        if (canvas.empty() || canvas.depth() != CV_8U) {
            LOG_ERROR("Cannot read the page %s to compose the second side into", page.c_str());
            return -1;
        }
        int own = 0;
        if (pageDpi < 1 && GetYelkJpegDpi(page, &own)) pageDpi = own;
    }
    const int W = canvas.cols, H = canvas.rows;
    // Halves round down: side by side, W = 413 gives columns 0..205 and 206..411, and column 412
    // stays as it was.
    const cv::Rect one = landscape == 1 ? cv::Rect(0, 0, W / 2, H) : cv::Rect(0, 0, W, H / 2);
    const cv::Rect two = landscape == 1 ? cv::Rect(W / 2, 0, W / 2, H) : cv::Rect(0, H / 2, W, H / 2);
    for (auto [picture, box] : {std::pair{&a, one}, std::pair{&b, two}}) {
        if (picture->empty()) continue;
        const cv::Mat same = ToType(*picture, canvas.type());
        if (same.empty()) {
            LOG_ERROR("A side of another picture type cannot be placed on %s", page.c_str());
            return -1;
        }
        PasteFitted(same, canvas, box.x, box.y, box.width, box.height);
    }
    std::vector<unsigned char> jpeg;
    try {
        // imencode can fail by returning false or by throwing; both ways leave jpeg empty for the
        // single test below.
        if (!cv::imencode(".jpg", canvas, jpeg)) jpeg.clear();
    } catch (const cv::Exception& e) {
        LOG_ERROR("Encoding the page %s failed: %s", page.c_str(), e.what());
        jpeg.clear();
    }
    if (jpeg.empty() || !WriteJpegAtomically(page, std::move(jpeg), pageDpi)) {
        LOG_ERROR("Writing the page %s failed", page.c_str());
        return -2;
    }
    return 0;
}
