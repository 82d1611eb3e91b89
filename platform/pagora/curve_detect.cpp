// Outline of a book page or an open book on the darker platen: the paper is
// segmented on a reduced copy (skin-coloured fingers left out), the side lines
// are fitted robustly, the top and bottom edges are traced column by column
// and refined to sub-pixel precision on the full picture.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "platform/pagora/unfold_internal.h"

namespace pg::unfold {
namespace {

constexpr int kDetectSide = 1024;  // longest side of the reduced copy

// x = a * y + b through points (x, y), refitted twice without the outliers.
bool FitSide(const std::vector<cv::Point2f>& pts, float& a, float& b)
{
    std::vector<cv::Point2f> use = pts;
    for (int iter = 0; iter < 3; ++iter) {
        if (use.size() < 8)
            return false;
        double sy = 0, sx = 0, syy = 0, sxy = 0;
        for (const auto& p : use) {
            sy += p.y;
            sx += p.x;
            syy += double(p.y) * p.y;
            sxy += double(p.x) * p.y;
        }
        double n = static_cast<double>(use.size());
        double den = n * syy - sy * sy;
        if (std::abs(den) < 1e-9)
            return false;
        a = static_cast<float>((n * sxy - sx * sy) / den);
        b = static_cast<float>((sx - a * sy) / n);
        std::vector<float> res;
        for (const auto& p : use)
            res.push_back(std::abs(p.x - (a * p.y + b)));
        std::vector<float> sorted = res;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        float cut = std::max(1.5f, 3.f * sorted[sorted.size() / 2]);
        std::vector<cv::Point2f> keep;
        for (std::size_t i = 0; i < use.size(); ++i)
            if (res[i] <= cut)
                keep.push_back(use[i]);
        if (keep.size() == use.size())
            break;
        use.swap(keep);
    }
    return true;
}

inline float Luma(const cv::Vec3b& c)
{
    return 0.114f * c[0] + 0.587f * c[1] + 0.299f * c[2];
}

// Sub-pixel position of the paper edge near y0 in column x of the full picture:
// the strongest brightness step (dark to bright going down when down is true).
float RefineEdge(const cv::Mat& bgr, float x, float y0, float reach, bool down)
{
    int xc = std::clamp(static_cast<int>(std::lround(x)), 1, bgr.cols - 2);
    int ya = std::max(1, static_cast<int>(std::floor(y0 - reach)));
    int yb = std::min(bgr.rows - 1, static_cast<int>(std::ceil(y0 + reach)));
    if (yb - ya < 3)
        return y0;
    // col[i] is row ya - 1 + i; d[i] the step from row ya - 2 + i to ya - 1 + i.
    std::vector<float> col(static_cast<std::size_t>(yb - ya + 2));
    for (int y = ya - 1; y <= yb; ++y) {
        const cv::Vec3b* r = bgr.ptr<cv::Vec3b>(y);
        col[static_cast<std::size_t>(y - ya + 1)] = Luma(r[xc - 1]) + Luma(r[xc]) + Luma(r[xc + 1]);
    }
    std::vector<float> d(col.size(), 0.f);
    float best = 0;
    std::size_t bi = 0;
    for (std::size_t i = 1; i < col.size(); ++i) {
        d[i] = (col[i] - col[i - 1]) * (down ? 1.f : -1.f);
        if (d[i] > best) {
            best = d[i];
            bi = i;
        }
    }
    if (best <= 0 || bi < 2 || bi + 1 >= d.size())
        return y0;
    // Parabola through the step and its neighbours; the step into row
    // ya - 1 + bi lies at that row's top border.
    float l = d[bi - 1], c = d[bi], r = d[bi + 1];
    float den = l - 2 * c + r;
    float off = std::abs(den) > 1e-6f ? 0.5f * (l - r) / den : 0.f;
    return static_cast<float>(ya - 1) + static_cast<float>(bi) + std::clamp(off, -0.5f, 0.5f);
}

// Moving average over +-r samples.
void Smooth(Polyline& c, int r)
{
    if (c.size() < static_cast<std::size_t>(2 * r + 1))
        return;
    Polyline out = c;
    for (std::size_t i = static_cast<std::size_t>(r); i + static_cast<std::size_t>(r) < c.size(); ++i) {
        float s = 0;
        for (int k = -r; k <= r; ++k)
            s += c[i + static_cast<std::size_t>(k)].y;
        out[i].y = s / static_cast<float>(2 * r + 1);
    }
    c.swap(out);
}

}  // namespace

int DetectOutline(const cv::Mat& bgr, BookOutline& o)
{
    o = BookOutline{};
    if (bgr.empty() || std::min(bgr.cols, bgr.rows) < 32) {
        PG_LOG_ERROR("picture too small for a page (%d x %d)", bgr.cols, bgr.rows);
        return PG_ERR_EMPTY_IMAGE;
    }
    const float scale = std::max(1.f, static_cast<float>(std::max(bgr.cols, bgr.rows)) / kDetectSide);
    const int sw = std::max(1, static_cast<int>(std::lround(bgr.cols / scale)));
    const int sh = std::max(1, static_cast<int>(std::lround(bgr.rows / scale)));
    cv::Mat small = Buffer(kSlotSmall, sh, sw, CV_8UC3);
    cv::resize(bgr, small, small.size(), 0, 0, cv::INTER_AREA);
    cv::Mat grey = Buffer(kSlotGrey, sh, sw, CV_8U);
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);

    cv::Mat mask = Buffer(kSlotPageMask, sh, sw, CV_8U);
    double t = cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::Scalar brightMean = cv::mean(grey, mask);
    cv::Mat dark = Buffer(kSlotMask, sh, sw, CV_8U);
    cv::bitwise_not(mask, dark);
    cv::Scalar darkMean = cv::mean(grey, dark);
    double fraction = cv::countNonZero(mask) / static_cast<double>(mask.total());
    if (brightMean[0] - darkMean[0] < 40 || fraction < 0.03 || fraction > 0.97) {
        PG_LOG_ERROR("no page stands out from the platen (threshold %.0f, paper %.0f, platen %.0f, %.0f%%)", t,
                     brightMean[0], darkMean[0], fraction * 100);
        return PG_ERR_NOT_FOUND;
    }
    // Fingers are bright too: leave skin colours out of the paper.
    {
        cv::Mat ycc = Buffer(kSlotSmall2, sh, sw, CV_8UC3);
        cv::cvtColor(small, ycc, cv::COLOR_BGR2YCrCb);
        cv::inRange(ycc, cv::Scalar(60, 140, 77), cv::Scalar(255, 180, 127), dark);
        mask.setTo(0, dark);
    }
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::size_t best = contours.size();
    double bestArea = 0;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        double a = cv::contourArea(contours[i]);
        if (a > bestArea) {
            bestArea = a;
            best = i;
        }
    }
    if (best == contours.size() || bestArea < 0.03 * sw * sh) {
        PG_LOG_ERROR("no page-sized object found (largest %.0f of %d pixels)", bestArea, sw * sh);
        return PG_ERR_NOT_FOUND;
    }
    mask.setTo(0);
    cv::drawContours(mask, contours, static_cast<int>(best), cv::Scalar(255), cv::FILLED);
    const cv::Rect box = cv::boundingRect(contours[best]);
    if (box.width < 16 || box.height < 16) {
        PG_LOG_ERROR("page too small (%d x %d)", box.width, box.height);
        return PG_ERR_NOT_FOUND;
    }

    // Side lines from the middle rows.
    std::vector<cv::Point2f> lefts, rights;
    for (int y = box.y + box.height / 8; y < box.y + box.height * 7 / 8; ++y) {
        const std::uint8_t* r = mask.ptr(y);
        int a = box.x, b = box.x + box.width - 1;
        while (a <= b && !r[a])
            ++a;
        while (b >= a && !r[b])
            --b;
        if (a < b) {
            lefts.emplace_back(static_cast<float>(a), static_cast<float>(y));
            rights.emplace_back(static_cast<float>(b + 1), static_cast<float>(y));
        }
    }
    float la, lb, ra, rb;
    if (!FitSide(lefts, la, lb) || !FitSide(rights, ra, rb)) {
        PG_LOG_ERROR("page sides could not be fitted");
        return PG_ERR_MODEL;
    }
    // Top and bottom edges, column by column between the side lines. A column
    // near a slanted side would meet the side first: the upper half's side
    // lines bound the top edge, the lower half's the bottom edge; the ends are
    // extended to the side lines afterwards.
    Polyline top, bottom;
    const float yTop = static_cast<float>(box.y), yMid = static_cast<float>(box.y + box.height / 2),
                yBot = static_cast<float>(box.y + box.height);
    const float width = (ra - la) * yMid + (rb - lb);
    const float margin = std::max(2.f, width * 0.015f);
    auto trace = [&](float ya, float yb, bool fromTop, Polyline& out) {
        const float xl = std::max(la * ya + lb, la * yb + lb) + margin;
        const float xr = std::min(ra * ya + rb, ra * yb + rb) - margin;
        for (int x = std::max(0, static_cast<int>(std::ceil(xl))); x <= std::min(sw - 1, static_cast<int>(xr)); ++x) {
            int a = box.y, b = box.y + box.height - 1;
            if (fromTop) {
                while (a <= b && !mask.at<std::uint8_t>(a, x))
                    ++a;
                if (a < b)
                    out.emplace_back((static_cast<float>(x) + 0.5f) * scale, static_cast<float>(a) * scale);
            } else {
                while (b >= a && !mask.at<std::uint8_t>(b, x))
                    --b;
                if (a < b)
                    out.emplace_back((static_cast<float>(x) + 0.5f) * scale, static_cast<float>(b + 1) * scale);
            }
        }
    };
    trace(yTop, yMid, true, top);
    trace(yMid, yBot, false, bottom);
    if (top.size() < 16 || bottom.size() < 16) {
        PG_LOG_ERROR("page edges could not be traced (%zu columns)", top.size());
        return PG_ERR_MODEL;
    }
    // Sub-pixel edges on the full picture, then a light smoothing.
    const float reach = scale * 1.5f + 2.f;
    for (auto& p : top)
        p.y = RefineEdge(bgr, p.x, p.y, reach, true);
    for (auto& p : bottom)
        p.y = RefineEdge(bgr, p.x, p.y, reach, false);
    Smooth(top, 2);
    Smooth(bottom, 2);
    auto side = [&](float a, float b, float y0, float y1) {
        return Segment{cv::Point2f((a * y0 + b) * scale, y0 * scale), cv::Point2f((a * y1 + b) * scale, y1 * scale)};
    };
    const float yt = static_cast<float>(box.y), yb = static_cast<float>(box.y + box.height);
    o.left = side(la, lb, yt, yb);
    o.right = side(ra, rb, yt, yb);
    FitCurveToSides(top, &o.left, &o.right);
    FitCurveToSides(bottom, &o.left, &o.right);
    o.top = std::move(top);
    o.bottom = std::move(bottom);
    // Side lines end on the curves.
    o.left = {o.top.front(), o.bottom.front()};
    o.right = {o.top.back(), o.bottom.back()};
    FindSpine(grey, scale, o);
    return PG_OK;
}

void OutlineToRecord(const BookOutline& o, EdgeAdjustRecord& r)
{
    r = EdgeAdjustRecord{};
    auto put = [](PG_Point2f* dst, const Segment& s) {
        dst[0] = {s[0].x, s[0].y};
        dst[1] = {s[1].x, s[1].y};
    };
    put(r.lineLeft, o.left);
    put(r.lineRight, o.right);
    put(r.lineMiddle, o.spine);
    Polyline halves[4];
    SplitAtSpine(o.top, o.spine, halves[0], halves[2]);
    SplitAtSpine(o.bottom, o.spine, halves[1], halves[3]);
    EdgeCurve* curves[4] = {&r.LT, &r.LB, &r.RT, &r.RB};
    for (int i = 0; i < 4; ++i) {
        // Enough control points to follow a curl, few enough to drag by hand.
        Polyline ctrl = PickControlPoints(halves[i], 12);
        EdgeCurve& c = *curves[i];
        c.ctrlCount = static_cast<int>(std::min<std::size_t>(ctrl.size(), kEdgeCurveMaxCtrlPoints));
        for (int k = 0; k < c.ctrlCount; ++k)
            c.ctrlPoints[k] = {ctrl[static_cast<std::size_t>(k)].x, ctrl[static_cast<std::size_t>(k)].y};
        if (c.ctrlCount >= 2)
            PG_GetCurveFromCtrlPoints(c.ctrlPoints, c.ctrlCount, c.points, &c.pointCount);
    }
}

}  // namespace pg::unfold

int PG_DetectEdge4UnfoldPage_W(const char* src, EdgeAdjustRecord* record)
{
    using namespace pg;
    if (!record) {
        PG_LOG_ERROR("no record given");
        return PG_ERR_PARAM;
    }
    try {
        cv::Mat image;
        int rc = LoadPicture(src, image, nullptr);
        if (rc != PG_OK)
            return rc;
        unfold::BookOutline outline;
        rc = unfold::DetectOutline(image, outline);
        if (rc != PG_OK) {
            PG_LOG_ERROR("no page outline, rc = %d---FileName:%s", rc, src);
            return rc;
        }
        unfold::OutlineToRecord(outline, *record);
        return PG_OK;
    } catch (const cv::Exception& e) {
        PG_LOG_ERROR("edge detection failed: %s---FileName:%s", e.what(), src ? src : "");
        return PG_ERR_MODEL;
    } catch (const std::bad_alloc&) {
        PG_LOG_ERROR("out of memory---FileName:%s", src ? src : "");
        return PG_ERR_NO_MEMORY;
    }
}
