// Page and object outlines: threshold the reduced picture, take the bright
// regions' contours, fit a quadrilateral, refine each side by a line fit.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "platform/pagora/PagoraInternal.h"

namespace pg {
namespace {

double Cross(cv::Point2f a, cv::Point2f b, cv::Point2f c) {
    return double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x);
}

// Bright-object mask of a reduced grey picture; false when the picture has no
// contrast to speak of.
bool BrightMask(const cv::Mat& bgr, int maxSide, bool onePage, cv::Mat& mask, double& scale) {
    // Reduced by a whole factor to at least maxSide: area averaging then takes
    // its fast path (the last rows and columns that fill no block are left out).
    const int factor = std::max(1, std::max(bgr.cols, bgr.rows) / std::max(1, maxSide));
    scale = 1.0 / factor;
    const cv::Size size(bgr.cols / factor, bgr.rows / factor);
    cv::Mat small = Buffer(kSlotSmall, size.height, size.width, CV_8UC3);
    cv::resize(bgr(cv::Rect(0, 0, size.width * factor, size.height * factor)), small, size, 0, 0, cv::INTER_AREA);
    cv::Mat grey = Buffer(kSlotSmall2, size.height, size.width, CV_8UC1);
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    cv::Scalar mean, stddev;
    cv::meanStdDev(grey, mean, stddev);
    if (stddev[0] < 12.0) return false;
    mask = Buffer(kSlotMask, size.height, size.width, CV_8UC1);
    cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // Fingers holding the page are bright too: skin colours are not page,
    // judged under white light for one page (a warm lamp turns paper
    // skin-coloured); objects of many colours have no one paper colour.
    if (onePage) PaperBalance::FromPaper(small, mask).Apply(small);
    cv::cvtColor(small, small, cv::COLOR_BGR2YCrCb);  // the colour copy is not needed any more
    cv::inRange(small, cv::Scalar(40, 138, 77), cv::Scalar(255, 180, 127), grey);
    mask.setTo(0, grey);
    cv::Mat k = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5));
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN, k);
    return true;
}

// A quadrilateral for one contour (reduced coordinates).
bool ContourQuad(const std::vector<cv::Point>& contour, Quad& quad) {
    std::vector<cv::Point> hull;
    cv::convexHull(contour, hull);
    double perimeter = cv::arcLength(hull, true);
    std::vector<cv::Point> approx;
    for (double eps = 0.01; eps < 0.2; eps += 0.01) {
        cv::approxPolyDP(hull, approx, eps * perimeter, true);
        if (approx.size() <= 4) break;
    }
    if (approx.size() == 4) {
        for (int i = 0; i < 4; ++i) quad[i] = cv::Point2f(approx[i]);
    } else {
        cv::Point2f pts[4];
        cv::minAreaRect(hull).points(pts);
        for (int i = 0; i < 4; ++i) quad[i] = pts[i];
    }
    quad = OrderCorners(quad);
    return true;
}

bool Intersect(const cv::Vec4f& a, const cv::Vec4f& b, cv::Point2f& p) {
    double d = double(a[0]) * b[1] - double(a[1]) * b[0];
    if (std::abs(d) < 1e-9) return false;
    double t = (double(b[2] - a[2]) * b[1] - double(b[3] - a[3]) * b[0]) / d;
    p = cv::Point2f(float(a[2] + t * a[0]), float(a[3] + t * a[1]));
    return true;
}

// Refits each side to the contour points near its middle part, moved half a
// pixel outwards (contour points are the outermost object pixels).
void RefineQuad(const std::vector<cv::Point>& contour, Quad& quad) {
    cv::Point2f centre = (quad[0] + quad[1] + quad[2] + quad[3]) * 0.25f;
    double diag = cv::norm(quad[2] - quad[0]);
    double band = std::max(2.0, 0.015 * diag);
    cv::Vec4f lines[4];
    for (int i = 0; i < 4; ++i) {
        cv::Point2f a = quad[i], b = quad[(i + 1) % 4];
        cv::Point2f d = b - a;
        double len = cv::norm(d);
        if (len < 8) return;
        std::vector<cv::Point2f> pts;
        for (const cv::Point& c : contour) {
            cv::Point2f p(c);
            double t = ((p - a).dot(d)) / (len * len);
            if (t < 0.1 || t > 0.9) continue;
            double dist = std::abs(Cross(a, b, p)) / len;
            if (dist <= band) pts.push_back(p);
        }
        if (pts.size() < 8) return;
        cv::fitLine(pts, lines[i], cv::DIST_HUBER, 0, 0.01, 0.01);
        cv::Point2f n(-lines[i][1], lines[i][0]);
        cv::Point2f on(lines[i][2], lines[i][3]);
        if ((centre - on).dot(n) > 0) n = -n;
        lines[i][2] += 0.5f * n.x;
        lines[i][3] += 0.5f * n.y;
    }
    Quad refined;
    for (int i = 0; i < 4; ++i) {
        if (!Intersect(lines[(i + 3) % 4], lines[i], refined[i])) return;
        if (cv::norm(refined[i] - quad[i]) > 0.04 * diag) return;
    }
    quad = refined;
}

// Whether a quadrilateral (reduced coordinates) found for one region can be a
// sheet: no side runs along the picture's border (the region goes on beyond
// the picture, as a light desk past the platen does), opposite sides about as
// long, and the region fills it. Says why not.
const char* NotASheet(const std::vector<cv::Point>& contour, const Quad& q, cv::Size frame) {
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f a = q[i], b = q[(i + 1) % 4];
        const float lo = 1.5f, hx = float(frame.width) - 2.5f, hy = float(frame.height) - 2.5f;
        if ((a.x <= lo && b.x <= lo) || (a.x >= hx && b.x >= hx) || (a.y <= lo && b.y <= lo) ||
            (a.y >= hy && b.y >= hy))
            return "a side runs along the picture's border";
    }
    for (int i = 0; i < 2; ++i) {
        const double s0 = cv::norm(q[i + 1] - q[i]), s1 = cv::norm(q[(i + 3) % 4] - q[i + 2]);
        if (std::min(s0, s1) < 0.6 * std::max(s0, s1)) return "opposite sides of very different lengths";
    }
    const std::vector<cv::Point2f> poly(q.begin(), q.end());
    if (cv::contourArea(contour) < 0.85 * cv::contourArea(poly)) return "the region does not fill its corners";
    return nullptr;
}

void ToFull(Quad& quad, double scale, const cv::Mat& full) {
    for (cv::Point2f& p : quad) {
        p.x = std::clamp(float((p.x + 0.5) / scale - 0.5), 0.f, float(full.cols));
        p.y = std::clamp(float((p.y + 0.5) / scale - 0.5), 0.f, float(full.rows));
    }
}

}  // namespace

Quad OrderCorners(const Quad& corners) {
    cv::Point2f c = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    Quad q = corners;
    std::sort(q.begin(), q.end(), [&](const cv::Point2f& a, const cv::Point2f& b) {
        return std::atan2(a.y - c.y, a.x - c.x) < std::atan2(b.y - c.y, b.x - c.x);
    });
    // Angles run clockwise on screen (y down); start at the top-left corner.
    int first = 0;
    for (int i = 1; i < 4; ++i)
        if (q[i].x + q[i].y < q[first].x + q[first].y) first = i;
    Quad out;
    for (int i = 0; i < 4; ++i) out[i] = q[(first + i) % 4];
    return out;
}

int CheckQuad(const Quad& quad) {
    for (const cv::Point2f& p : quad)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return PG_ERR_BAD_QUAD;
    double area = 0;
    for (int i = 0; i < 4; ++i) {
        // Every turn clockwise on screen (y down): positive cross products.
        if (Cross(quad[i], quad[(i + 1) % 4], quad[(i + 2) % 4]) <= 0) return PG_ERR_BAD_QUAD;
        if (cv::norm(quad[(i + 1) % 4] - quad[i]) < 2.0) return PG_ERR_BAD_QUAD;
        area += Cross(quad[0], quad[i], quad[(i + 1) % 4]);
    }
    return area / 2 >= 16.0 ? PG_OK : PG_ERR_BAD_QUAD;
}

void WarpQuad(const cv::Mat& src, const Quad& quad, cv::Mat& page) {
    double w = std::max(cv::norm(quad[1] - quad[0]), cv::norm(quad[2] - quad[3]));
    double h = std::max(cv::norm(quad[3] - quad[0]), cv::norm(quad[2] - quad[1]));
    int W = std::max(1, int(std::lround(w))), H = std::max(1, int(std::lround(h)));
    // Never more pixels than the source holds (keeps the buffers bounded).
    double area = double(W) * H, limit = double(src.cols) * src.rows;
    if (area > limit) {
        double f = std::sqrt(limit / area);
        W = std::max(1, int(W * f));
        H = std::max(1, int(H * f));
    }
    cv::Point2f from[4] = {quad[0], quad[1], quad[2], quad[3]};
    cv::Point2f to[4] = {{0, 0}, {float(W), 0}, {float(W), float(H)}, {0, float(H)}};
    cv::Mat m = cv::getPerspectiveTransform(from, to);
    page = Buffer(kSlotPage, H, W, src.type());
    cv::warpPerspective(src, page, m, page.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
}

bool FindPageQuad(const cv::Mat& bgr, int maxSide, Quad& quad, const char** why) {
    std::vector<Quad> quads;
    if (FindObjectQuads(bgr, maxSide, 1, quads, why) < 1) return false;
    quad = quads[0];
    return true;
}

int FindObjectQuads(const cv::Mat& bgr, int maxSide, int maxCount, std::vector<Quad>& quads, const char** why) {
    quads.clear();
    if (why) *why = nullptr;
    if (bgr.empty() || bgr.type() != CV_8UC3 || bgr.cols < 8 || bgr.rows < 8) return 0;
    cv::Mat mask;
    double scale = 1;
    if (!BrightMask(bgr, maxSide, maxCount == 1, mask, scale)) return 0;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    double frame = double(mask.cols) * mask.rows;
    // Largest first; objects below 0.4% of the frame are noise. A single page
    // must cover at least 3% of the frame.
    std::vector<std::pair<double, int>> order;
    for (int i = 0; i < int(contours.size()); ++i) {
        double a = cv::contourArea(contours[i]);
        if (a >= frame * (maxCount == 1 ? 0.03 : 0.004)) order.emplace_back(a, i);
    }
    std::sort(order.begin(), order.end(), std::greater<>());
    if (int(order.size()) > maxCount) order.resize(maxCount);
    for (const auto& [area, index] : order) {
        Quad q;
        ContourQuad(contours[index], q);
        RefineQuad(contours[index], q);
        q = OrderCorners(q);
        if (maxCount == 1) {
            // One page: an outline that is no sheet is not returned as the page.
            if (const char* no = NotASheet(contours[index], q, mask.size())) {
                if (why) *why = no;
                continue;
            }
        }
        ToFull(q, scale, bgr);
        if (CheckQuad(q) == PG_OK) quads.push_back(q);
    }
    if (maxCount > 1) {
        // Reading order: rows of objects top to bottom, left to right inside a row.
        std::sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) {
            cv::Point2f ca = (a[0] + a[2]) * 0.5f, cb = (b[0] + b[2]) * 0.5f;
            float rowTolerance = 0.25f * std::min(a[3].y - a[0].y, b[3].y - b[0].y);
            if (std::abs(ca.y - cb.y) > std::max(rowTolerance, 1.f)) return ca.y < cb.y;
            return ca.x < cb.x;
        });
    }
    return int(quads.size());
}

}  // namespace pg

using namespace pg;

int PG_DetectSinglePageFromData(const unsigned char* pixels, int width, int height, PageCutResult* result,
                                const ImageProcessParam* /*param*/) {
    if (!result) return PG_ERR_PARAM;
    int rc = CheckPixels(pixels, width, height);
    if (rc != PG_OK) return rc;
    try {
        Quad q;
        if (!FindPageQuad(WrapPixels(pixels, width, height), 640, q)) return PG_ERR_NOT_FOUND;
        result->nValue = 0;
        for (int i = 0; i < 4; ++i) result->corners[i] = PG_Point2f{q[i].x, q[i].y};
        return PG_OK;
    } catch (const cv::Exception& e) {
        PG_LOG_ERROR("detection failed: %s", e.what());
        return PG_ERR_MODEL;
    } catch (const std::bad_alloc&) {
        return PG_ERR_NO_MEMORY;
    }
}

int PG_DetectMultiPageFromData(const unsigned char* pixels, int width, int height, MultiObjectRecord* record,
                               int /*mode*/) {
    if (!record) return PG_ERR_PARAM;
    int rc = CheckPixels(pixels, width, height);
    if (rc != PG_OK) return rc;
    try {
        std::vector<Quad> quads;
        int n = FindObjectQuads(WrapPixels(pixels, width, height), 640, kMultiObjectMax, quads);
        *record = MultiObjectRecord{};
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 4; ++k) record->objects[i].corners[k] = PG_Point2f{quads[i][k].x, quads[i][k].y};
        record->nCount = n;
        return n > 0 ? PG_OK : PG_ERR_NOT_FOUND;
    } catch (const cv::Exception& e) {
        PG_LOG_ERROR("detection failed: %s", e.what());
        return PG_ERR_MODEL;
    } catch (const std::bad_alloc&) {
        return PG_ERR_NO_MEMORY;
    }
}
