// A single page lifted steeply from its spine and lit from the spine's side
// turns its outer descent, from the crest down toward the outer side, away
// from the lamp: across its steepest columns the paper may fall below the
// mask's cut and the page falls apart into two regions, the crest's and the
// outer strip's, too far apart to be facing pages. The band between them is
// still paper in shade, clearly brighter than the platen in the same
// columns above and below the page (a gap between two sheets is platen,
// darkened further by their contact shadows): where every column of the
// band is, the two regions are one page and the band is filled; its
// steepest columns may be barely brighter than the platen, then print
// running across them tells paper. A page so joined whose outline puts a
// corner off the paper (the edge carried on past where it bends up the lit
// slope to the spine) is not sure.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/pagora/UnfoldInternal.h"

namespace pg::unfold {
namespace {

// How much brighter than the platen shaded paper is at the least (the
// platen's grain and a gap's contact shadow stay below it).
float Margin(double platen, double paper) { return std::max(6.f, 0.06f * static_cast<float>(paper - platen)); }

// Whether print crosses columns xa..xb of the band: strokes (darker than
// the paper within a stroke's width on both sides) on over an eighth of
// its middle rows. A gap between two sheets is bare platen.
bool PrintAcross(const cv::Mat& grey, const std::vector<cv::Vec3i>& band, int xa, int xb) {
    constexpr int kStroke = 2;
    int rows = 0, inked = 0;
    for (std::size_t i = band.size() / 5; i < band.size() - band.size() / 5; ++i) {
        const int a = std::max(xa, band[i][1] + kStroke + 1), b = std::min(xb, band[i][2] - kStroke - 1);
        if (a > b) continue;
        const std::uint8_t* g = grey.ptr(band[i][0]);
        const auto bright = [g](int x) { return static_cast<float>(g[x]); };
        ++rows;
        for (int x = a; x <= b; ++x) {
            float paper;
            const float dip = StrokeDip(bright, x, kStroke, paper);
            if (IsStroke(dip, paper)) {
                ++inked;
                break;
            }
        }
    }
    return rows >= 16 && inked * 8 > rows;
}

}  // namespace

bool JoinShadedBand(const cv::Mat& grey, const std::vector<std::vector<cv::Point>>& contours, std::size_t best,
                    double platen, double paper, cv::Mat& mask) {
    RegionPair pair;
    if (!RegionBeside(contours, best, 0.2, mask.size(), pair)) return false;
    const cv::Rect &l = pair.l, &r = pair.r;
    const cv::Mat &left = pair.left, &right = pair.right;
    if (r.x - (l.x + l.width) > std::max(l.width, r.width)) return false;

    // The band row by row: the left region's last column, the right's first.
    // Print near a region's border cuts notches into it, a text line high:
    // on the regions closed upright the band's ends lie on the paper's
    // border; it is filled from the regions' own.
    const int notch = (std::max(l.height, r.height) / 16) | 1;
    const cv::Mat upright = cv::getStructuringElement(cv::MORPH_RECT, {1, notch});
    cv::Mat shutLeft(left.size(), CV_8U, cv::Scalar(0)), shutRight(right.size(), CV_8U, cv::Scalar(0));
    auto shut = [&](const cv::Mat& region, const cv::Rect& box, cv::Mat& out) {
        // The region's box with a kernel's height of bare rows above and below.
        const cv::Rect around = (box + cv::Size(0, 2 * notch) - cv::Point(0, notch)) & cv::Rect({}, region.size());
        cv::Mat part = out(around);
        cv::morphologyEx(region(around), part, cv::MORPH_CLOSE, upright);
    };
    shut(left, l, shutLeft);
    shut(right, r, shutRight);
    const int rowA = std::max(l.y, r.y), rowB = std::min(l.y + l.height, r.y + r.height);
    const int rowLimit = std::max(l.width, r.width);
    auto ends = [&](const cv::Mat& a, const cv::Mat& b, int y, int& xl, int& xr) {
        const std::uint8_t* pl = a.ptr(y);
        const std::uint8_t* pr = b.ptr(y);
        xl = l.x + l.width - 1;
        xr = r.x;
        while (xl >= l.x && !pl[xl]) --xl;
        while (xr < r.x + r.width && !pr[xr]) ++xr;
        return xl >= l.x && xr < r.x + r.width;
    };
    std::vector<cv::Vec3i> band, fill;  // y, xl, xr
    for (int y = rowA; y < rowB; ++y) {
        int xl, xr, fl, fr;
        if (!ends(shutLeft, shutRight, y, xl, xr) || xr <= xl + 1 || xr - xl > rowLimit) continue;
        band.push_back({y, xl, xr});
        fill.push_back(ends(left, right, y, fl, fr) ? cv::Vec3i(y, fl, fr) : band.back());
    }
    if (band.size() < 16 || static_cast<int>(band.size()) * 10 < pair.overlap * 8) return false;

    // The paper in each column of the band on its middle rows (the median:
    // print on it is a small part) against the platen in the same column
    // above and below the page, clear of its contact shadow.
    const int xa = std::min_element(band.begin(), band.end(), [](auto& p, auto& q) { return p[1] < q[1]; })->val[1];
    const int xb = std::max_element(band.begin(), band.end(), [](auto& p, auto& q) { return p[2] < q[2]; })->val[2];
    const int top = std::min(l.y, r.y), bottom = std::max(l.y + l.height, r.y + r.height), h = bottom - top;
    const float margin = Margin(platen, paper);
    std::vector<float> inBand, beyond;
    int weakA = xb, weakB = xa;  // columns above the platen by less than the margin
    for (int x = xa + 1; x < xb; ++x) {
        inBand.clear();
        beyond.clear();
        for (std::size_t i = band.size() / 5; i < band.size() - band.size() / 5; ++i)
            if (x > band[i][1] && x < band[i][2]) inBand.push_back(grey.at<std::uint8_t>(band[i][0], x));
        for (int y = top - h / 8; y < top - h / 30; ++y)
            if (y >= 0) beyond.push_back(grey.at<std::uint8_t>(y, x));
        for (int y = bottom + h / 30; y < bottom + h / 8; ++y)
            if (y < grey.rows) beyond.push_back(grey.at<std::uint8_t>(y, x));
        if (inBand.size() < band.size() / 4) continue;  // a column only the band's ends reach
        if (beyond.size() < 4) return false;
        const float shade = Median(inBand), floor = Median(beyond);
        if (shade < floor + 0.5f * margin) return false;  // platen, whatever crosses it
        if (shade < floor + margin) {
            weakA = std::min(weakA, x);
            weakB = std::max(weakB, x);
        }
    }
    // Its darkest columns may lie under that margin (the steepest part of the
    // descent): paper still where print runs across them and a little
    // beside them.
    constexpr int kBeside = 4;
    if (weakA <= weakB && !PrintAcross(grey, band, weakA - kBeside, weakB + kBeside)) return false;
    for (const cv::Vec3i& p : fill) {
        std::uint8_t* m = mask.ptr(p[0]);
        for (int x = p[1]; x <= p[2]; ++x) m[x] = 255;
    }
    cv::bitwise_or(mask, left, mask);
    cv::bitwise_or(mask, right, mask);
    PG_LOG_INFO("a band of the page in shade joined, %d columns wide", xb - xa - 1);
    return true;
}

const char* CornerOffThePaper(const cv::Mat& bgr, float scale, double platen, double paper, const BookOutline& o) {
    const std::array<cv::Point2f, 4> corners = {o.top.front(), o.top.back(), o.bottom.back(), o.bottom.front()};
    const cv::Point2f centre = 0.25f * (corners[0] + corners[1] + corners[2] + corners[3]);
    const float reach = 3.f * scale, margin = Margin(platen, paper);
    static const char* const names[] = {"top left", "top right", "bottom right", "bottom left"};
    auto luma = [&](cv::Point2f at) {
        const int x = std::clamp(static_cast<int>(std::lround(at.x)), 1, bgr.cols - 2);
        const int y = std::clamp(static_cast<int>(std::lround(at.y)), 1, bgr.rows - 2);
        float sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                sum += Luma(bgr.at<cv::Vec3b>(y + dy, x + dx));
            }
        return sum / 9.f;
    };
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const cv::Point2f towards = centre - corners[i];
        const float len = std::max(1.f, static_cast<float>(cv::norm(towards)));
        const cv::Point2f in = corners[i] + towards * (reach / len), out = corners[i] - towards * (reach / len);
        if (luma(in) < luma(out) + margin) return names[i];
    }
    return nullptr;
}

}  // namespace pg::unfold
