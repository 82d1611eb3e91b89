// Page cut: automatic, by four points, by a rectangle; then black-edge repair,
// page filling, white corners and rotation by text orientation.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/pagora/PagoraInternal.h"

namespace pg {
namespace {

// Median colour of the page, sampled on a coarse grid: the paper.
cv::Vec3b PaperColour(const cv::Mat& page) {
    std::vector<int> c[3];
    int step = std::max(1, std::min(page.cols, page.rows) / 64);
    for (int y = step / 2; y < page.rows; y += step) {
        const cv::Vec3b* row = page.ptr<cv::Vec3b>(y);
        for (int x = step / 2; x < page.cols; x += step)
            for (int k = 0; k < 3; ++k) c[k].push_back(row[x][k]);
    }
    cv::Vec3b out(255, 255, 255);
    for (int k = 0; k < 3; ++k) {
        if (c[k].empty()) continue;
        auto mid = c[k].begin() + c[k].size() * 3 / 4;  // paper is the bright majority
        std::nth_element(c[k].begin(), mid, c[k].end());
        out[k] = std::uint8_t(*mid);
    }
    return out;
}

inline int Grey(const cv::Vec3b& p) { return (p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8; }

// From every border pixel walk inwards (at most depth pixels, only inside the
// range [from, to) along the border) over dark pixels and paint them.
void PaintDarkFromBorders(cv::Mat& page, int depthX, int depthY, int darkBelow, cv::Vec3b colour, int fromX, int toX,
                          int fromY, int toY) {
    // Depths and ranges stay inside the page, however small it is.
    depthX = std::min(depthX, page.cols);
    depthY = std::min(depthY, page.rows);
    fromX = std::max(fromX, 0), toX = std::min(toX, page.cols);
    fromY = std::max(fromY, 0), toY = std::min(toY, page.rows);
    auto dark = [&](int x, int y) { return Grey(page.at<cv::Vec3b>(y, x)) < darkBelow; };
    for (int x = fromX; x < toX; ++x) {
        for (int y = 0; y < depthY && dark(x, y); ++y) page.at<cv::Vec3b>(y, x) = colour;
        for (int y = page.rows - 1; y >= page.rows - depthY && dark(x, y); --y) page.at<cv::Vec3b>(y, x) = colour;
    }
    for (int y = fromY; y < toY; ++y) {
        for (int x = 0; x < depthX && dark(x, y); ++x) page.at<cv::Vec3b>(y, x) = colour;
        for (int x = page.cols - 1; x >= page.cols - depthX && dark(x, y); --x) page.at<cv::Vec3b>(y, x) = colour;
    }
}

int DarkLimit(const cv::Vec3b& paper) { return std::max(40, Grey(paper) * 55 / 100); }

void RepairBlackEdges(cv::Mat& page, const cv::Vec3b& paper) {
    int dx = std::max(2, page.cols * 3 / 100), dy = std::max(2, page.rows * 3 / 100);
    PaintDarkFromBorders(page, dx, dy, DarkLimit(paper), paper, 0, page.cols, 0, page.rows);
}

void FillPage(cv::Mat& page, const cv::Vec3b& paper) {
    PaintDarkFromBorders(page, page.cols / 4, page.rows / 4, DarkLimit(paper), paper, 0, page.cols, 0, page.rows);
}

void WhiteCorners(cv::Mat& page, const cv::Vec3b& paper) {
    int c = std::max(2, std::min(page.cols, page.rows) * 12 / 100);
    cv::Vec3b white(255, 255, 255);
    int lim = DarkLimit(paper);
    // Top and bottom rows near the left and right corners, and the sides near
    // the top and bottom corners.
    PaintDarkFromBorders(page, c, c, lim, white, 0, c, 0, c);
    PaintDarkFromBorders(page, c, c, lim, white, page.cols - c, page.cols, page.rows - c, page.rows);
}

// Text lines of a binarised page (ink = 255): [start, end) row ranges.
std::vector<std::pair<int, int>> TextRows(const cv::Mat& ink) {
    std::vector<int> sums(ink.rows);
    for (int y = 0; y < ink.rows; ++y) sums[y] = cv::countNonZero(ink.row(y));
    int peak = *std::max_element(sums.begin(), sums.end());
    std::vector<std::pair<int, int>> rows;
    int start = -1;
    for (int y = 0; y <= ink.rows; ++y) {
        bool on = y < ink.rows && sums[y] > std::max(1, peak / 10);
        if (on && start < 0) start = y;
        if (!on && start >= 0) {
            if (y - start >= 2) rows.emplace_back(start, y);
            start = -1;
        }
    }
    return rows;
}

double ProfileContrast(const cv::Mat& ink) {
    cv::Mat sums;
    cv::reduce(ink, sums, 1, cv::REDUCE_SUM, CV_64F);
    cv::Scalar mean, dev;
    cv::meanStdDev(sums, mean, dev);
    return mean[0] > 0 ? dev[0] / mean[0] : 0;
}

double Spread(const std::vector<int>& v) {
    double m = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
    double s = 0;
    for (int x : v) s += (x - m) * (x - m);
    return std::sqrt(s / v.size());
}

// Clockwise quarter turns (0..3) that bring the text upright: lines run
// across, and lines start at a common left margin (ragged right).
// The reduced copies take the detection's slots, free by now.
int TextQuarterTurns(const cv::Mat& page) {
    double f = std::min(1.0, 800.0 / std::max(page.cols, page.rows));
    const int w = cv::saturate_cast<int>(page.cols * f), h = cv::saturate_cast<int>(page.rows * f);
    cv::Mat small = Buffer(kSlotSmall, h, w, CV_8UC3), grey = Buffer(kSlotSmall2, h, w, CV_8UC1);
    cv::Mat ink = Buffer(kSlotMask, h, w, CV_8UC1);
    cv::resize(page, small, cv::Size(), f, f, cv::INTER_AREA);
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    if (cv::countNonZero(ink) < int(ink.total() / 500)) return 0;
    cv::Mat inkT = Buffer(kSlotScratch, ink.cols, ink.rows, CV_8UC1);
    cv::transpose(ink, inkT);
    bool vertical = ProfileContrast(inkT) > 1.3 * ProfileContrast(ink);
    cv::Mat upright;
    if (vertical) {
        upright = inkT;  // the transposed copy is not needed any more
        cv::rotate(ink, upright, cv::ROTATE_90_CLOCKWISE);
    } else {
        upright = ink;
    }
    std::vector<int> starts, ends;
    for (auto [y0, y1] : TextRows(upright)) {
        cv::Mat cols;
        cv::reduce(upright.rowRange(y0, y1), cols, 0, cv::REDUCE_MAX, CV_8U);
        int a = -1, b = -1;
        for (int x = 0; x < cols.cols; ++x)
            if (cols.at<std::uint8_t>(x)) {
                if (a < 0) a = x;
                b = x;
            }
        if (a >= 0) {
            starts.push_back(a);
            ends.push_back(b);
        }
    }
    bool flipped = starts.size() >= 3 && Spread(starts) > 2.0 * Spread(ends) + 2.0;
    int turns = (vertical ? 1 : 0) + (flipped ? 2 : 0);
    return turns % 4;
}

// Rotates into the spare slot; false when there was nothing to turn.
bool RotateQuarterTurns(cv::Mat& page, int turns, int spareSlot) {
    if (turns == 0) return false;
    bool swap = turns % 2 == 1;
    cv::Mat out = Buffer(spareSlot, swap ? page.cols : page.rows, swap ? page.rows : page.cols, page.type());
    static const int codes[4] = {0, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    cv::rotate(page, out, codes[turns]);
    page = out;
    return true;
}

// The finishing steps the block asks for. page lies in pageSlot, spareSlot is
// free; returns the slot that is free afterwards (for the colour mode).
int FinishPage(cv::Mat& page, const ImageProcessParam* param, int pageSlot, int spareSlot) {
    if (!param) return spareSlot;
    if (param->isRepairBlackEdge || param->isPageFilling || param->nCornerWhite) {
        cv::Vec3b paper = PaperColour(page);
        if (param->isRepairBlackEdge) RepairBlackEdges(page, paper);
        if (param->isPageFilling) FillPage(page, paper);
        if (param->nCornerWhite) WhiteCorners(page, paper);
    }
    if (param->isRotateByOri && RotateQuarterTurns(page, TextQuarterTurns(page), spareSlot)) return pageSlot;
    return spareSlot;
}

int CutQuadAndSave(const char* src, const cv::Mat& image, const Quad& quad, const char* work, const char* out,
                   const ImageProcessParam* param, int dpi) {
    int rc = CheckQuad(quad);
    if (rc != PG_OK) {
        PG_LOG_ERROR("corners do not form a convex quadrilateral---FileName:%s", src);
        return rc;
    }
    cv::Mat page;
    WarpQuad(image, quad, page);
    // The source is not needed any more: it takes the rotation or the colour.
    int spare = FinishPage(page, param, kSlotPage, kSlotSource);
    return SaveWorkAndOutput(work, out, page, param, dpi, spare);
}

}  // namespace
}  // namespace pg

using namespace pg;

int PG_CutSinglePageWithBase(const char* src, const char* work, const char* out, const ImageProcessParam* param,
                             PageCutResult* result) {
    if (IsEmptyPath(out)) {
        PG_LOG_ERROR("no output file given");
        return PG_ERR_PARAM;
    }
    cv::Mat image;
    int dpi = kDefaultDpi;
    int rc = LoadPicture(src, image, &dpi);
    if (rc != PG_OK) return rc;
    return Guarded(src, [&] {
        Quad quad;
        const char* why = nullptr;
        if (!FindPageQuad(image, kFileDetectSide, quad, &why)) {
            if (why)
                PG_LOG_ERROR("no page found, the outline is no page: %s---FileName:%s", why, src);
            else
                PG_LOG_ERROR("no page found---FileName:%s", src);
            return PG_ERR_NOT_FOUND;
        }
        int r = CutQuadAndSave(src, image, quad, work, out, param, dpi);
        if (r == PG_OK && result) {
            result->nValue = 0;
            for (int i = 0; i < 4; ++i) result->corners[i] = PG_Point2f{quad[i].x, quad[i].y};
        }
        return r;
    });
}

int PG_CutSinglePageByPoints_W(const char* src, const char* work, const char* out, PageCutResult cut,
                               const ImageProcessParam* param) {
    if (IsEmptyPath(out)) {
        PG_LOG_ERROR("no output file given");
        return PG_ERR_PARAM;
    }
    Quad quad;
    for (int i = 0; i < 4; ++i) quad[i] = cv::Point2f(cut.corners[i].x, cut.corners[i].y);
    if (CheckQuad(quad) != PG_OK) {
        PG_LOG_ERROR("corners do not form a convex quadrilateral---FileName:%s", src ? src : "");
        return PG_ERR_BAD_QUAD;
    }
    cv::Mat image;
    int dpi = kDefaultDpi;
    int rc = LoadPicture(src, image, &dpi);
    if (rc != PG_OK) return rc;
    return Guarded(src, [&] {
        for (cv::Point2f& p : quad) {
            p.x = std::clamp(p.x, 0.f, float(image.cols));
            p.y = std::clamp(p.y, 0.f, float(image.rows));
        }
        return CutQuadAndSave(src, image, quad, work, out, param, dpi);
    });
}

int PG_CutImageByRect_W(const char* src, const char* work, const char* out, PG_Rect rect,
                        const ImageProcessParam* param) {
    if (IsEmptyPath(out)) {
        PG_LOG_ERROR("no output file given");
        return PG_ERR_PARAM;
    }
    cv::Mat image;
    int dpi = kDefaultDpi;
    int rc = LoadPicture(src, image, &dpi);
    if (rc != PG_OK) return rc;
    return Guarded(src, [&] {
        // Clamped to the picture first: the width of a rectangle from any
        // two ints does not fit an int.
        const int l = std::clamp(std::min(rect.left, rect.right), 0, image.cols);
        const int r = std::clamp(std::max(rect.left, rect.right), 0, image.cols);
        const int t = std::clamp(std::min(rect.top, rect.bottom), 0, image.rows);
        const int b = std::clamp(std::max(rect.top, rect.bottom), 0, image.rows);
        const cv::Rect roi(l, t, r - l, b - t);
        if (roi.width <= 0 || roi.height <= 0) {
            PG_LOG_ERROR("empty rectangle (%d,%d,%d,%d)---FileName:%s", rect.left, rect.top, rect.right, rect.bottom,
                         src);
            return PG_ERR_EMPTY_IMAGE;
        }
        cv::Mat page = image(roi);  // the source is not needed afterwards: finish in place
        // page is a view into the source: without a rotation the colour mode
        // runs on it in place.
        int spare = FinishPage(page, param, kSlotSource, kSlotPage);
        return SaveWorkAndOutput(work, out, page, param, dpi, spare == kSlotPage ? kInPlace : spare);
    });
}
