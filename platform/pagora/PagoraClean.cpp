// Punched-hole filling and handwriting erasure.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "platform/pagora/PagoraInternal.h"
#include "platform/pagora/RunComponents.h"

namespace pg {
namespace {

constexpr int kCleanQuality = 95;

cv::Vec3b RingMedian(const cv::Mat& image, cv::Point2f c, float r0, float r1) {
    std::vector<std::uint8_t> ch[3];
    int x0 = std::max(0, int(c.x - r1)), x1 = std::min(image.cols - 1, int(c.x + r1));
    int y0 = std::max(0, int(c.y - r1)), y1 = std::min(image.rows - 1, int(c.y + r1));
    int step = std::max(1, int(r1 / 24));
    for (int y = y0; y <= y1; y += step)
        for (int x = x0; x <= x1; x += step) {
            float d = std::hypot(x - c.x, y - c.y);
            if (d < r0 || d > r1) continue;
            const cv::Vec3b& p = image.at<cv::Vec3b>(y, x);
            for (int k = 0; k < 3; ++k) ch[k].push_back(p[k]);
        }
    cv::Vec3b out(255, 255, 255);
    for (int k = 0; k < 3; ++k) {
        if (ch[k].empty()) continue;
        auto mid = ch[k].begin() + ch[k].size() / 2;
        std::nth_element(ch[k].begin(), mid, ch[k].end());
        out[k] = *mid;
    }
    return out;
}

// Whether component i of the dark mask stands in print: another dark blob
// of about its height lies beside it on its rows within half its height (a
// word space is a fraction of the letters' height; a hole's margin to the
// text is wider), or above or below it in
// its columns within twice its height (the lines of a paragraph). A punched
// hole stands alone in the margin.
bool InPrint(const RunComponents& dark, int i) {
    const cv::Mat& stats = dark.Stats();
    const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    const cv::Rect around[] = {
        cv::Rect(x - h / 2, y + h / 4, h / 2, h - h / 2),  // left, on its rows
        cv::Rect(x + w, y + h / 4, h / 2, h - h / 2),      // right
        cv::Rect(x + w / 4, y - 2 * h, w - w / 2, 2 * h),  // above, in its columns
        cv::Rect(x + w / 4, y + h, w - w / 2, 2 * h),      // below
    };
    for (const cv::Rect& r : around)
        if (dark.AnyIn(r, i, [&](int j) {
                const int jh = stats.at<int>(j, cv::CC_STAT_HEIGHT), ja = stats.at<int>(j, cv::CC_STAT_AREA);
                return jh * 5 >= h * 2 && jh <= h * 5 / 2 && ja * 20 >= area;
            }))
            return true;
    return false;
}

// The picture reduced by f (area average), in grey. With sides that are
// whole multiples of f every output pixel is the mean of its own f x f block,
// so the reduction runs in bands of rows and no reduced colour copy is held.
void ReducedGrey(const cv::Mat& image, int f, cv::Mat& grey) {
    const cv::Size size(std::max(1, image.cols / f), std::max(1, image.rows / f));
    if (f == 1 || image.cols % f != 0 || image.rows % f != 0) {
        cv::Mat small;
        cv::resize(image, small, size, 0, 0, cv::INTER_AREA);
        cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
        return;
    }
    grey.create(size, CV_8UC1);
    constexpr int kBandRows = 64;
    cv::Mat band;
    for (int y = 0; y < size.height; y += kBandRows) {
        const int rows = std::min(kBandRows, size.height - y);
        cv::resize(image.rowRange(y * f, (y + rows) * f), band, cv::Size(size.width, rows), 0, 0, cv::INTER_AREA);
        cv::Mat out = grey.rowRange(y, y + rows);
        cv::cvtColor(band, out, cv::COLOR_BGR2GRAY);
    }
}

}  // namespace

// Holes: round regions clearly darker than the paper around them, of the
// given radius, near a page edge, alone: a blob that fills its box as a
// printed block does, or that stands in a line of print, is no hole. Found on a reduced copy; each is painted
// with the paper colour of a ring around it, over a slightly grown area so
// that no dark rim remains.
int FillHoles(cv::Mat& image, int minRadius, int maxRadius) {
    // Holes lie near an edge of the paper: of the page when one stands out
    // on a platen, else of the picture.
    cv::Rect paper(0, 0, image.cols, image.rows);
    Quad page;
    if (FindPageQuad(image, 640, page))
        paper = cv::boundingRect(std::vector<cv::Point2f>(page.begin(), page.end())) & paper;
    int margin = std::min(paper.width, paper.height) / 5;

    // Reduction: holes keep at least about 5 pixels of radius.
    int f = image.total() > 2000000 ? std::clamp(minRadius / 5, 2, 4) : 1;
    cv::Mat grey;
    ReducedGrey(image, f, grey);
    cv::Mat paperSmall;
    PaperEstimate(grey, paperSmall);
    BackgroundSampler level(paperSmall, grey.size());
    cv::Mat dark(grey.size(), CV_8UC1);
    std::vector<std::uint8_t> bg(grey.cols);
    for (int y = 0; y < grey.rows; ++y) {
        level.Row(y, bg.data());
        const std::uint8_t* g = grey.ptr<std::uint8_t>(y);
        std::uint8_t* d = dark.ptr<std::uint8_t>(y);
        // Dark against the paper: below 60% of the local paper, or plainly dark.
        for (int x = 0; x < grey.cols; ++x) d[x] = (g[x] * 10 < bg[x] * 6 || g[x] < 60) ? 255 : 0;
    }
    grey.release();
    // Kept as runs: a label picture would cost four bytes per reduced pixel.
    const RunComponents components(dark);
    dark.release();
    const cv::Mat& stats = components.Stats();
    const cv::Mat& centroids = components.Centroids();
    const int n = components.Count();
    int filled = 0;
    for (int i = 1; i < n; ++i) {
        int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        int area = stats.at<int>(i, cv::CC_STAT_AREA);
        double r = std::sqrt(area / CV_PI) * f;
        if (r < minRadius || r > maxRadius) continue;
        if (w * 4 < h * 3 || h * 4 < w * 3)  // not round
            continue;
        double outer = std::max(w, h) / 2.0;
        if (area < 0.72 * CV_PI * outer * outer)  // not a filled disc
            continue;
        if (area * 100 > w * h * 86)  // a disc fills pi/4 of its box, a block all of it
            continue;
        outer *= f;
        cv::Point2f c(float((centroids.at<double>(i, 0) + 0.5) * f), float((centroids.at<double>(i, 1) + 0.5) * f));
        float edge = std::min({std::abs(c.x - paper.x), std::abs(c.y - paper.y), std::abs(paper.br().x - c.x),
                               std::abs(paper.br().y - c.y)});
        if (edge > std::max<double>(margin, 3 * r)) continue;
        if (InPrint(components, i)) continue;
        float grow = float(std::max(3.0, r * 0.2)) + f;
        cv::Vec3b colour = RingMedian(image, c, float(outer) + 2 * grow, float(outer) + 4 * grow);
        cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP), w, h);
        cv::Rect full(box.x * f, box.y * f, box.width * f, box.height * f);
        int g = int(std::ceil(grow));
        cv::Rect roi = cv::Rect(full.x - g, full.y - g, full.width + 2 * g, full.height + 2 * g) &
                       cv::Rect(0, 0, image.cols, image.rows);
        cv::Mat region = cv::Mat::zeros(roi.size(), CV_8UC1);
        cv::Mat own = components.Mask(i, box), ownFull;
        cv::resize(own, ownFull, full.size(), 0, 0, cv::INTER_NEAREST);
        cv::Rect inRoi =
            cv::Rect(full.x - roi.x, full.y - roi.y, full.width, full.height) & cv::Rect(0, 0, roi.width, roi.height);
        ownFull(cv::Rect(inRoi.x + roi.x - full.x, inRoi.y + roi.y - full.y, inRoi.width, inRoi.height))
            .copyTo(region(inRoi));
        cv::dilate(region, region, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * g + 1, 2 * g + 1)));
        image(roi).setTo(colour, region);
        ++filled;
    }
    return filled;
}

// Handwriting: thin strokes of coloured ink. Large coloured areas (pictures)
// and the dark grey print are kept; the strokes take the paper's colour. The
// stroke mask is kept at half size on large pictures (a quarter of the bytes).
void EraseHandwriting(cv::Mat& image, bool whiteBackground) {
    const int h = image.total() > 2000000 ? 2 : 1;
    cv::Mat ink = Buffer(kSlotMask, (image.rows + h - 1) / h, (image.cols + h - 1) / h, CV_8UC1);
    ink.setTo(0);
    cv::parallel_for_(cv::Range(0, ink.rows), [&](const cv::Range& r) {
        for (int my = r.start; my < r.end; ++my) {
            std::uint8_t* d = ink.ptr<std::uint8_t>(my);
            for (int y = my * h; y < std::min(image.rows, (my + 1) * h); ++y) {
                const cv::Vec3b* p = image.ptr<cv::Vec3b>(y);
                for (int x = 0; x < image.cols; ++x) {
                    int mx = std::max({p[x][0], p[x][1], p[x][2]}), mn = std::min({p[x][0], p[x][1], p[x][2]});
                    if (mx - mn > 40 && mn < 200) d[x / h] = 255;
                }
            }
        }
    });
    // Large coloured areas: what survives an opening three strokes wide,
    // found on a reduced copy of the mask.
    int stroke = std::max(3, std::min(image.cols, image.rows) / 150);
    int f = std::clamp(stroke / 2, h, 4);
    cv::Mat small;
    cv::resize(ink, small, cv::Size(std::max(1, image.cols / f), std::max(1, image.rows / f)), 0, 0, cv::INTER_AREA);
    cv::threshold(small, small, 127, 255, cv::THRESH_BINARY);
    int k = std::max(3, (3 * stroke / f) | 1);
    cv::morphologyEx(small, small, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)));
    cv::dilate(small, small, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));
    cv::Mat wide = Buffer(kSlotScratch2, ink.rows, ink.cols, CV_8UC1);
    cv::resize(small, wide, wide.size(), 0, 0, cv::INTER_NEAREST);
    cv::subtract(ink, wide, ink);
    cv::Mat strokes = wide;  // the strokes, grown by two pixels, replace the wide mask
    int grow = h == 1 ? 5 : 3;
    cv::dilate(ink, strokes, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(grow, grow)));

    cv::Mat paperSmall;
    PaperEstimate(image, paperSmall);
    BackgroundSampler paper(paperSmall, image.size());
    cv::parallel_for_(cv::Range(0, image.rows), [&](const cv::Range& r) {
        std::vector<cv::Vec3b> bg(image.cols);
        for (int y = r.start; y < r.end; ++y) {
            const std::uint8_t* m = strokes.ptr<std::uint8_t>(y / h);
            if (cv::countNonZero(strokes.row(y / h)) == 0) continue;
            cv::Vec3b* p = image.ptr<cv::Vec3b>(y);
            paper.Row(y, &bg[0][0]);
            const cv::Vec3b* b = bg.data();
            for (int x = 0; x < image.cols; ++x) {
                if (!m[x / h]) continue;
                int mx = std::max({p[x][0], p[x][1], p[x][2]}), mn = std::min({p[x][0], p[x][1], p[x][2]});
                if (mx - mn < 30 && mx < 120)  // print under the grown rim: keep
                    continue;
                p[x] = b[x];
            }
        }
    });
    if (whiteBackground) {
        ImageProcessParam white{};
        white.nTypeColor = PG_COLOR_SHADING;
        white.nParam08 = 1;
        cv::Mat out;
        ApplyColorMode(image, out, &white, kSlotSource);
        if (out.data != image.data) out.copyTo(image);
    }
}

}  // namespace pg

using namespace pg;

int PG_Hole_Fill(const char* src, const char* dst, int minRadius, int maxRadius) {
    if (IsEmptyPath(src) || IsEmptyPath(dst)) {
        PG_LOG_ERROR("missing source or destination path");
        return PG_ERR_PARAM;
    }
    if (minRadius < 1 || maxRadius < minRadius) {
        PG_LOG_ERROR("bad hole radius limits %d..%d---FileName:%s", minRadius, maxRadius, src);
        return PG_ERR_PARAM;
    }
    cv::Mat image;
    int dpi = kDefaultDpi;
    int rc = LoadPicture(src, image, &dpi);
    if (rc != PG_OK) return rc;
    return Guarded(src, [&] {
        FillHoles(image, minRadius, maxRadius);
        return SavePicture(dst, image, kCleanQuality, dpi);
    });
}

int PG_Handwritten_Erase(const char* src, const char* dst, unsigned char mode) {
    if (IsEmptyPath(src) || IsEmptyPath(dst)) {
        PG_LOG_ERROR("missing source or destination path");
        return PG_ERR_PARAM;
    }
    cv::Mat image;
    int dpi = kDefaultDpi;
    int rc = LoadPicture(src, image, &dpi);
    if (rc != PG_OK) return rc;
    return Guarded(src, [&] {
        EraseHandwriting(image, mode != 0);
        return SavePicture(dst, image, kCleanQuality, dpi);
    });
}
