#include "core/WatermarkDrawing.h"

#include "core/TextConvert.h"
#include "core/TextToMat.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

// ---- Shared texts --------------------------------------------------------

namespace {

struct TextEntry {
    std::string text;
    uint32_t refs = 0;
};

std::mutex g_textLock;
std::vector<TextEntry> g_texts(1);  // entry 0: the empty text
std::vector<uint32_t> g_freeTexts;

uint32_t AcquireText(const std::string& text) {
    if (text.empty()) return 0;
    std::lock_guard<std::mutex> lock(g_textLock);
    uint32_t id;
    if (!g_freeTexts.empty()) {
        id = g_freeTexts.back();
        g_freeTexts.pop_back();
    } else {
        id = static_cast<uint32_t>(g_texts.size());
        g_texts.emplace_back();
    }
    g_texts[id] = {text, 1};
    return id;
}

void AddRef(uint32_t id) {
    if (id == 0) return;
    std::lock_guard<std::mutex> lock(g_textLock);
    ++g_texts[id].refs;
}

void ReleaseText(uint32_t id) {
    if (id == 0) return;
    std::lock_guard<std::mutex> lock(g_textLock);
    if (--g_texts[id].refs == 0) {
        g_texts[id].text.clear();
        g_texts[id].text.shrink_to_fit();
        g_freeTexts.push_back(id);
    }
}

constexpr double kSlant = 0.7072;

}  // namespace

WatermarkText::WatermarkText(const std::string& text) : m_id(AcquireText(text)) {}
WatermarkText::WatermarkText(const WatermarkText& other) : m_id(other.m_id) { AddRef(m_id); }
WatermarkText& WatermarkText::operator=(const WatermarkText& other) {
    if (this != &other) {
        AddRef(other.m_id);
        ReleaseText(m_id);
        m_id = other.m_id;
    }
    return *this;
}
WatermarkText::~WatermarkText() { ReleaseText(m_id); }

std::string WatermarkText::str() const {
    if (m_id == 0) return {};
    std::lock_guard<std::mutex> lock(g_textLock);
    return g_texts[m_id].text;
}

std::size_t WatermarkText::LiveEntries() {
    std::lock_guard<std::mutex> lock(g_textLock);
    return g_texts.size() - 1 - g_freeTexts.size();
}

// After the text table, so that they go before it at exit.
WatermarkParam g_watermarkParam;
WatermarkParam g_batchWatermarkParam;

// ---- Placement -----------------------------------------------------------

cv::Point PlacePictureWatermark(int W, int H, int w, int h, int code, cv::Point given) {
    if (code < 0 || code > 8) return given;
    const int col = code % 3, row = code / 3;
    const int x = col == 0 ? 0 : (col == 1 ? (W - w) / 2 : W - w);
    const int y = row == 0 ? 0 : (row == 1 ? (H - h) / 2 : H - h);
    return {x, y};
}

cv::Point StraightTextOrigin(int W, int H, int tw, int th, int hAlign, int vAlign) {
    int x = W / 2 - tw / 2;
    int y = H / 2 - th / 2;
    if (hAlign == 0) x = static_cast<int>(W * 0.025);
    if (hAlign == 2) x = static_cast<int>(W * 0.95 - tw);
    if (vAlign == 0) y = static_cast<int>(th * 0.025);
    if (vAlign == 2) y = static_cast<int>((hAlign == 2 ? H * 0.957 : H * 0.975) - th);
    return {x, y};
}

cv::Point SlantedTextOrigin(int W, int H, int D, int tw, int th, int hAlign, int vAlign) {
    const double k = kSlant;
    const double vH = (H - (tw + th) * k) * 0.5;
    const double vW = (W - (tw + th) * k) * 0.5;
    double x = D / 2 - tw / 2;
    double y = D / 2 - th / 2;
    switch (hAlign * 3 + vAlign) {
        case 0:
            x = (H - tw * 0.5 * 1.414) * k;
            y = tw / 2;
            break;
        case 1:
            x = (vH + th * k) * k;
            y = (vH + tw * k) * k;
            break;
        case 2:
            x = th * k;
            y = H * k - th * 0.5;
            break;
        case 3:
            x = D - (vW + th * k) * k - tw;
            y = (vW + tw * k) * k;
            break;
        case 4:
            break;
        case 5:
            x = (vW + th * k) * k;
            y = D - (vW + tw * k) * k - th;
            break;
        case 6:
            x = D - th * 0.5 - tw;
            y = (W - th * k) * k;
            break;
        case 7:
            x = D - vH * k - th * 0.5 - tw;
            y = D - (vH + tw * k) * 0.702 - th;
            break;
        case 8:
            x = D - (H - tw * k) * k - tw;
            y = D - tw * 0.5 - th;
            break;
        default:
            break;
    }
    if (hAlign < 0 || hAlign > 2 || vAlign < 0 || vAlign > 2) {
        x = D / 2 - tw / 2;
        y = D / 2 - th / 2;
    }
    return {static_cast<int>(x), static_cast<int>(y)};
}

// ---- Blending and text ----------------------------------------------------

bool BlendWatermarkOnto(cv::Mat& S, const cv::Mat& M, cv::Point at, int transparency) {
    if (S.empty() || M.empty() || S.type() != CV_8UC3 || M.type() != CV_8UC3) return false;
    // A box reaching out of the picture is clipped to it first: keying reads
    // the picture under every mark pixel.
    const cv::Rect box(at.x, at.y, M.cols, M.rows);
    const cv::Rect area = box & cv::Rect(0, 0, S.cols, S.rows);
    if (area.empty()) return false;
    cv::Mat mark = M(cv::Rect(area.x - box.x, area.y - box.y, area.width, area.height)).clone();
    cv::Mat under = S(area);
    for (int i = 0; i < mark.rows; ++i) {
        cv::Vec3b* m = mark.ptr<cv::Vec3b>(i);
        const cv::Vec3b* s = under.ptr<cv::Vec3b>(i);
        for (int j = 0; j < mark.cols; ++j)
            if (m[j][0] > 239 && m[j][1] > 239 && m[j][2] > 239) m[j] = s[j];
    }
    const float a = transparency / 100.0f;
    cv::Mat blended;
    cv::addWeighted(under, a, mark, 1 - a, 0, blended);
    blended.copyTo(under);
    return true;
}

cv::Mat BlendWatermarkInto(const cv::Mat& S, const cv::Mat& M, cv::Point at, int transparency) {
    cv::Mat result = S.clone();
    return BlendWatermarkOnto(result, M, at, transparency) ? result : cv::Mat();
}

int WatermarkTextUnits(const std::string& text) {
    int n = 0;
    for (char32_t c : Utf8ToUtf32Text(text)) n += c > 0xFF ? 2 : 1;
    return n;
}

// ---- Slanted text's canvas -----------------------------------------------

namespace {

// The inverse of an affine matrix, computed as cv::warpAffine computes it.
void InvertAffine(const cv::Mat& m, double M[6]) {
    for (int i = 0; i < 6; ++i) M[i] = m.at<double>(i / 3, i % 3);
    double d = M[0] * M[4] - M[1] * M[3];
    d = d != 0 ? 1. / d : 0;
    const double a11 = M[4] * d, a22 = M[0] * d;
    M[0] = a11;
    M[1] *= -d;
    M[3] *= -d;
    M[4] = a22;
    const double b1 = -M[0] * M[2] - M[1] * M[5];
    const double b2 = -M[3] * M[2] - M[4] * M[5];
    M[2] = b1;
    M[5] = b2;
}

// The part of cv::warpAffine(src, dst, ..., INTER_LINEAR, BORDER_CONSTANT)
// that falls in part, pixel for pixel the same: its fixed-point source
// positions (1/32 pixel, from the inverse matrix inv) are handed to cv::remap
// as the warp does it.
void WarpAffinePart(const cv::Mat& src, cv::Mat& dst, const double inv[6], cv::Rect part, const cv::Scalar& border,
                    cv::Mat& xy, cv::Mat& fraction) {
    constexpr int kAbBits = 10, kAbScale = 1 << kAbBits, kInterBits = 5, kTab = 1 << kInterBits;
    constexpr int kRound = kAbScale / kTab / 2;
    xy.create(part.height, part.width, CV_16SC2);
    fraction.create(part.height, part.width, CV_16UC1);
    std::vector<int> adelta(static_cast<std::size_t>(part.width)), bdelta(static_cast<std::size_t>(part.width));
    for (int x = 0; x < part.width; ++x) {
        adelta[static_cast<std::size_t>(x)] = cv::saturate_cast<int>(inv[0] * (x + part.x) * kAbScale);
        bdelta[static_cast<std::size_t>(x)] = cv::saturate_cast<int>(inv[3] * (x + part.x) * kAbScale);
    }
    for (int y = 0; y < part.height; ++y) {
        const int row = y + part.y;
        const int x0 = cv::saturate_cast<int>((inv[1] * row + inv[2]) * kAbScale) + kRound;
        const int y0 = cv::saturate_cast<int>((inv[4] * row + inv[5]) * kAbScale) + kRound;
        short* at = xy.ptr<short>(y);
        unsigned short* fr = fraction.ptr<unsigned short>(y);
        for (int x = 0; x < part.width; ++x) {
            const int X = (x0 + adelta[static_cast<std::size_t>(x)]) >> (kAbBits - kInterBits);
            const int Y = (y0 + bdelta[static_cast<std::size_t>(x)]) >> (kAbBits - kInterBits);
            at[2 * x] = cv::saturate_cast<short>(X >> kInterBits);
            at[2 * x + 1] = cv::saturate_cast<short>(Y >> kInterBits);
            fr[x] = static_cast<unsigned short>((Y & (kTab - 1)) * kTab + (X & (kTab - 1)));
        }
    }
    cv::Mat out = dst(part);
    cv::remap(src, out, xy, fraction, cv::INTER_LINEAR, cv::BORDER_CONSTANT, border);
}

// Columns [first, last] of a convex polygon between rows ya and yb; false
// when it has none there.
bool PolygonColumns(const cv::Point2d (&corner)[4], double ya, double yb, double& first, double& last) {
    first = 1e300;
    last = -1e300;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d p = corner[i], q = corner[(i + 1) % 4];
        if (p.y >= ya && p.y <= yb) {
            first = std::min(first, p.x);
            last = std::max(last, p.x);
        }
        if (p.y == q.y) continue;
        for (double y : {ya, yb}) {
            if (y < std::min(p.y, q.y) || y > std::max(p.y, q.y)) continue;
            const double x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    return first <= last;
}

// The page turned onto the canvas (D x D, white around it) as
// cv::warpAffine(page, canvas, turn, ...) makes it, but only where turning
// the canvas back into a W x H picture with `back` reads it; the rest of the
// canvas is left as it was. Half the canvas's pixels are not needed.
void TurnOntoCanvas(const cv::Mat& page, cv::Mat& canvas, int D, const cv::Mat& turn, const cv::Mat& back,
                    const cv::Scalar& white) {
    canvas.create(D, D, page.type());
    double inv[6], out[6];
    InvertAffine(turn, inv);
    InvertAffine(back, out);  // result pixel -> canvas position
    const int W = page.cols, H = page.rows;
    cv::Point2d corner[4];
    const cv::Point2d ends[4] = {{0, 0}, {W - 1.0, 0}, {W - 1.0, H - 1.0}, {0, H - 1.0}};
    for (int i = 0; i < 4; ++i)
        corner[i] = {out[0] * ends[i].x + out[1] * ends[i].y + out[2],
                     out[3] * ends[i].x + out[4] * ends[i].y + out[5]};
    // Bilinear reads reach one pixel past a position; a margin of three
    // covers that and the rounding to 1/32 pixel.
    constexpr int kBand = 32, kMargin = 3;
    cv::parallel_for_(cv::Range(0, (D + kBand - 1) / kBand), [&](const cv::Range& bands) {
        cv::Mat xy, fraction;
        for (int band = bands.start; band < bands.end; ++band) {
            const int top = band * kBand, rows = std::min(kBand, D - top);
            double first = 0, last = 0;
            if (!PolygonColumns(corner, top - kMargin, top + rows - 1 + kMargin, first, last)) continue;
            const int x0 = std::max(0, static_cast<int>(std::floor(first)) - kMargin);
            const int x1 = std::min(D, static_cast<int>(std::ceil(last)) + kMargin + 1);
            if (x1 <= x0) continue;
            WarpAffinePart(page, canvas, inv, cv::Rect(x0, top, x1 - x0, rows), white, xy, fraction);
        }
    });
}

}  // namespace

cv::Size TextBox(const std::string& text, const std::string& face, int n, int f) {
    // As the text is drawn: wide letters take more than the half of its
    // height each that the units count, and a face may set its ink below
    // the height.
    cv::Rect ink;
    const int drawn = TextToMatSize(text, f, face, false, false, &ink).width;
    if (drawn <= 0 || ink.empty()) return {n * f / 2, f};
    return {drawn, std::max(f, ink.br().y)};
}

bool DrawTextWatermarkOnto(cv::Mat& S, const std::string& text, const std::string& face, int f, COLORREF_T color,
                           int hAlign, int vAlign, int angle, int transparency, WatermarkWorkspace* ws) {
    const int n = WatermarkTextUnits(text);
    if (S.empty() || n == 0 || f < 1) return false;
    const int W = S.cols, H = S.rows;
    const double opacity = (100 - transparency) / 100.0f;
    const cv::Scalar colour((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
    const cv::Size box = TextBox(text, face, n, f);
    const int tw = box.width, th = box.height;
    if (angle <= 0) {
        const cv::Point o = StraightTextOrigin(W, H, tw, th, hAlign, vAlign);
        PutTextToMat(S, text, o.x, o.y, colour, f, face, false, false, opacity);
        return true;
    }
    // The picture turned by -angle on a white square of its diagonal, the
    // text written into it, the square turned back and its centre W x H
    // kept. Both turns warp in one step: the first straight from the picture
    // (the square's white is the warp's border) and only where the second
    // reads, the second only into the part that is kept.
    const cv::Scalar white(255, 255, 255, 255);
    const int D = static_cast<int>(std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H));
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(D / 2, D / 2), -angle, 1.0);
    const double ox = D / 2 - W / 2, oy = D / 2 - H / 2;
    turn.at<double>(0, 2) += turn.at<double>(0, 0) * ox + turn.at<double>(0, 1) * oy;
    turn.at<double>(1, 2) += turn.at<double>(1, 0) * ox + turn.at<double>(1, 1) * oy;
    // The canvas may be lent unless it holds the picture itself.
    const bool lend = ws && (ws->canvas.empty() || S.datastart != ws->canvas.datastart);
    cv::Mat local[2];
    cv::Mat& G = lend ? ws->canvas : local[0];
    cv::Mat& F = lend ? ws->turned : local[1];
    cv::Mat back = cv::getRotationMatrix2D(cv::Point2f(D / 2, D / 2), angle, 1.0);
    back.at<double>(0, 2) -= (D - W) / 2;
    back.at<double>(1, 2) -= (D - H) / 2;
    TurnOntoCanvas(S, G, D, turn, back, white);
    const cv::Point o = SlantedTextOrigin(W, H, D, tw, th, hAlign, vAlign);
    PutTextToMat(G, text, o.x, o.y, colour, f, face, false, false, opacity);
    cv::warpAffine(G, F, back, cv::Size(W, H), cv::INTER_LINEAR, cv::BORDER_CONSTANT, white);
    S = F;
    return true;
}

namespace {

// Whether the ink of a text whose box is tw x th, placed by the tables as
// DrawTextWatermarkOnto places it, lies inside the W x H picture (ink:
// where the drawn block holds ink).
bool TextInkFits(int W, int H, int tw, int th, cv::Rect2d ink, int hAlign, int vAlign, int angle) {
    // A hundredth of the page stays clear at the ends of the text (the
    // tables set its top and bottom margins).
    const double mx = std::max(1.0, W / 100.0), my = angle <= 0 ? 0.0 : std::max(1.0, H / 100.0);
    if (angle <= 0) {
        const cv::Point o = StraightTextOrigin(W, H, tw, th, hAlign, vAlign);
        return o.x + ink.x >= mx && o.y + ink.y >= my && o.x + ink.br().x <= W - mx && o.y + ink.br().y <= H - my;
    }
    const int D = static_cast<int>(std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H));
    const cv::Point o = SlantedTextOrigin(W, H, D, tw, th, hAlign, vAlign);
    cv::Mat back = cv::getRotationMatrix2D(cv::Point2f(D / 2, D / 2), angle, 1.0);
    back.at<double>(0, 2) -= (D - W) / 2;
    back.at<double>(1, 2) -= (D - H) / 2;
    const double* a = back.ptr<double>(0);
    const double* b = back.ptr<double>(1);
    const cv::Point2d tl(o.x + ink.x, o.y + ink.y), br(o.x + ink.br().x, o.y + ink.br().y);
    for (const cv::Point2d c : {tl, cv::Point2d(br.x, tl.y), cv::Point2d(tl.x, br.y), br}) {
        const double x = a[0] * c.x + a[1] * c.y + a[2], y = b[0] * c.x + b[1] * c.y + b[2];
        if (x < mx || y < my || x > W - mx || y > H - my) return false;
    }
    return true;
}

int FittedTextHeight(int W, int H, const std::string& text, const std::string& face, int f0, int hAlign, int vAlign,
                     int angle);

}  // namespace

int AutomaticTextHeight(int W, int H, const std::string& text, const std::string& face, int hAlign, int vAlign,
                        int angle) {
    const int n = WatermarkTextUnits(text);
    if (n == 0 || W < 1 || H < 1) return 0;
    const int f0 = std::max(1, static_cast<int>(W * 1.5 / n));
    // The pages of a batch mostly share their size: the last answers are kept.
    struct Answer {
        int W, H, hAlign, vAlign, angle, f;
        std::string text, face;
    };
    static std::mutex lock;
    static std::vector<Answer> answers;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const Answer& a : answers)
            if (a.W == W && a.H == H && a.hAlign == hAlign && a.vAlign == vAlign && a.angle == angle &&
                a.text == text && a.face == face)
                return a.f;
    }
    const int f = FittedTextHeight(W, H, text, face, f0, hAlign, vAlign, angle);
    std::lock_guard<std::mutex> guard(lock);
    if (answers.size() >= 16) answers.erase(answers.begin());
    answers.push_back({W, H, hAlign, vAlign, angle, f, text, face});
    return f;
}

namespace {

int FittedTextHeight(int W, int H, const std::string& text, const std::string& face, int f0, int hAlign, int vAlign,
                     int angle) {
    auto fits = [&](int f) {
        cv::Rect ink;
        const int tw = TextToMatSize(text, f, face, false, false, &ink).width;
        return tw <= 0 || ink.empty() || TextInkFits(W, H, tw, std::max(f, ink.br().y), ink, hAlign, vAlign, angle);
    };
    if (fits(f0)) return f0;
    // The largest height down to a tenth that fits, measured as drawn (ink
    // scales with the height); an alignment whose place no smaller text
    // fits either keeps the usual height.
    const int floor = std::max(1, f0 / 10);
    if (!fits(floor)) return f0;
    int lo = floor, hi = f0;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

}  // namespace

cv::Mat DrawTextWatermark(const cv::Mat& S, const std::string& text, const std::string& face, int f, COLORREF_T color,
                          int hAlign, int vAlign, int angle, int transparency) {
    // Slanted text only reads the picture.
    cv::Mat result = angle <= 0 ? S.clone() : S;
    return DrawTextWatermarkOnto(result, text, face, f, color, hAlign, vAlign, angle, transparency) ? result
                                                                                                    : cv::Mat();
}
