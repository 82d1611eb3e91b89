// Page textures and the curved-page model.
//
// A page is a flat texture (u across, v down, page pixels). The book lies on the
// platen and is lifted toward the camera by a height profile z(u) that depends on
// u only (a generalised cylinder). The camera looks straight down from height D
// above the frame centre c, so a surface point at height z is magnified by
// s = D / (D - z) about c; its horizontal position is the arc length of the
// profile projected onto the platen. Every page column therefore maps to one
// straight vertical segment whose ends lie on the top and bottom edge curves, and
// a text line at v is the same fraction of the way between the two curves.
// Finally the whole book is rotated about the frame centre.
#include "platform/book_scene/BookScene.h"
#include "platform/book_scene/BookSceneInternal.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace yp::book_scene {
namespace detail {

namespace {

constexpr float kPi = 3.14159265358979f;

// Paper, print and ink colours (BGR).
const cv::Vec3b kPaper(226, 236, 240);
const cv::Vec3b kPrint(48, 44, 42);
const cv::Vec3b kBlueInk(165, 72, 24);
const cv::Vec3b kRedInk(46, 40, 196);
const cv::Vec3b kBlueStamp(170, 80, 40);

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzeeaaiioonnttss";

}  // namespace

// ---------------------------------------------------------------------------
// Texture

void DrawTextLines(PageTexture& tex, cv::Rect area, int lines, bool putText, Rng& rng) {
    if (lines <= 0 || area.width < 8 || area.height < 8) return;
    const float pitch = float(area.height) / float(lines);
    const float xh = std::max(2.f, pitch * 0.36f);
    tex.xHeight = xh;
    cv::Mat colour = tex.colour, label = tex.label;
    const cv::Scalar ink(kPrint[0], kPrint[1], kPrint[2]);
    for (int i = 0; i < lines; ++i) {
        const float base = float(area.y) + pitch * (float(i) + 0.72f);
        // Paragraph ends: a short last line now and then.
        const bool lastOfParagraph = rng.Uniform() < 0.18f;
        const float indent = (i > 0 && rng.Uniform() < 0.15f) ? xh * 3.f : 0.f;
        const float right =
            float(area.x + area.width) - (lastOfParagraph ? float(area.width) * rng.Uniform(0.3f, 0.7f) : 0.f);
        float x = float(area.x) + indent;
        float lineEnd = x;
        if (putText) {
            while (x < right - xh * 3.f) {
                const int letters = rng.Int(2, 8);
                std::string word;
                for (int k = 0; k < letters; ++k) word += kLetters[rng.Int(0, int(sizeof(kLetters)) - 2)];
                const double scale = xh / 15.0;
                const int thick = std::max(1, int(std::lround(xh / 6.f)));
                int bl = 0;
                const cv::Size sz = cv::getTextSize(word, cv::FONT_HERSHEY_SIMPLEX, scale, thick, &bl);
                if (x + float(sz.width) > right) break;
                const cv::Point org(int(std::lround(x)), int(std::lround(base)));
                cv::putText(colour, word, org, cv::FONT_HERSHEY_SIMPLEX, scale, ink, thick, cv::LINE_AA);
                cv::putText(label, word, org, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(kLabelText), thick,
                            cv::LINE_8);
                lineEnd = x + float(sz.width);
                x += float(sz.width) + xh * 0.9f;
            }
        } else {
            while (x < right - xh) {
                const int glyphs = rng.Int(2, 9);
                float wx = x;
                for (int g = 0; g < glyphs; ++g) {
                    const float w = xh * rng.Uniform(0.45f, 0.85f);
                    if (wx + w > right) break;
                    float top = base - xh, bottom = base;
                    const float r = rng.Uniform();
                    if (r < 0.22f)
                        top = base - xh * 1.45f;  // ascender
                    else if (r < 0.30f)
                        bottom = base + xh * 0.42f;  // descender
                    const cv::Rect box(cv::Point(int(std::lround(wx)), int(std::lround(top))),
                                       cv::Point(int(std::lround(wx + w)), int(std::lround(bottom))));
                    cv::rectangle(colour, box, ink, cv::FILLED);
                    cv::rectangle(label, box, cv::Scalar(kLabelText), cv::FILLED);
                    lineEnd = wx + w;
                    wx += w + xh * 0.16f;
                }
                x = wx + xh * 0.55f;
            }
        }
        if (lineEnd > float(area.x) + indent + xh) {
            tex.baselines.push_back({cv::Point2f(float(area.x) + indent, base), cv::Point2f(lineEnd, base)});
        }
    }
}

static void DrawHandwriting(PageTexture& tex, cv::Rect area, Rng& rng) {
    const int strokes = rng.Int(2, 4);
    const float th = std::max(2.f, float(area.height) * 0.0045f);
    const cv::Scalar ink(kBlueInk[0], kBlueInk[1], kBlueInk[2]);
    for (int s = 0; s < strokes; ++s) {
        std::vector<cv::Point> pts;
        const float x0 = float(area.x) + rng.Uniform(0.f, 0.5f) * float(area.width);
        const float len = rng.Uniform(0.25f, 0.45f) * float(area.width);
        const float y0 = float(area.y) + rng.Uniform(0.1f, 0.9f) * float(area.height);
        const float amp = float(area.height) * rng.Uniform(0.006f, 0.015f);
        const float freq = rng.Uniform(6.f, 14.f);
        const float phase = rng.Uniform(0.f, 6.f);
        for (int k = 0; k <= 60; ++k) {
            const float t = float(k) / 60.f;
            pts.emplace_back(int(std::lround(x0 + len * t)),
                             int(std::lround(y0 + amp * std::sin(phase + freq * t * kPi) + amp * 2.f * t)));
        }
        const int thick = int(std::lround(th));
        cv::polylines(tex.colour, pts, false, ink, thick, cv::LINE_AA);
        cv::polylines(tex.label, pts, false, cv::Scalar(kLabelInk), thick + 1, cv::LINE_8);
    }
    // A circled word.
    const cv::Point c(area.x + int(rng.Uniform(0.2f, 0.8f) * float(area.width)),
                      area.y + int(rng.Uniform(0.2f, 0.8f) * float(area.height)));
    const cv::Size ax(int(float(area.width) * 0.09f), int(float(area.height) * 0.025f));
    cv::ellipse(tex.colour, c, ax, rng.Uniform(-8.f, 8.f), 0, 340, ink, int(std::lround(th)), cv::LINE_AA);
    cv::ellipse(tex.label, c, ax, 0, 0, 360, cv::Scalar(kLabelInk), int(std::lround(th)) + 3, cv::LINE_8);
    // Redraw: the label ring above is wider than the stroke; keep the mask tight to visible ink.
    cv::Mat ring;
    cv::inRange(tex.colour, cv::Scalar(kBlueInk[0] - 60, 0, 0), cv::Scalar(255, kBlueInk[1] + 60, kBlueInk[2] + 60),
                ring);
    cv::Mat wasInk = tex.label == kLabelInk;
    cv::Mat stray = wasInk & ~ring;
    // Pixels marked as ink that show no ink go back to paper (their print was painted over).
    tex.label.setTo(kLabelPaper, stray);
}

static void DrawStamp(PageTexture& tex, cv::Rect area, bool blue, Rng& rng) {
    const cv::Vec3b c = blue ? kBlueStamp : kRedInk;
    const cv::Scalar ink(c[0], c[1], c[2]);
    const int r = std::max(6, int(float(std::min(area.width, area.height)) * 0.13f));
    const cv::Point centre(area.x + area.width - r - int(rng.Uniform(0.f, 0.2f) * float(area.width)),
                           area.y + area.height - r - int(rng.Uniform(0.f, 0.3f) * float(area.height)));
    const int th = std::max(2, r / 12);
    cv::Mat stampColour(tex.colour.size(), CV_8U, cv::Scalar(0));
    cv::circle(stampColour, centre, r, cv::Scalar(255), th, cv::LINE_8);
    cv::circle(stampColour, centre, r - 3 * th, cv::Scalar(255), std::max(1, th / 2), cv::LINE_8);
    // A star and a bar of "characters" inside.
    std::vector<cv::Point> star;
    for (int k = 0; k < 10; ++k) {
        const float a = -kPi / 2 + float(k) * kPi / 5;
        const float rr = (k % 2 == 0) ? float(r) * 0.3f : float(r) * 0.12f;
        star.emplace_back(centre.x + int(rr * std::cos(a)), centre.y + int(rr * std::sin(a)));
    }
    cv::fillPoly(stampColour, std::vector<std::vector<cv::Point>>{star}, cv::Scalar(255));
    for (int k = -2; k <= 2; ++k) {
        const cv::Point p(centre.x + k * r / 4, centre.y + r / 2);
        cv::rectangle(stampColour, cv::Rect(p.x - r / 10, p.y - r / 10, r / 6, r / 5), cv::Scalar(255), cv::FILLED);
    }
    tex.colour.setTo(ink, stampColour);
    tex.label.setTo(kLabelStamp, stampColour);
}

void BuildPageTexture(const SceneSetup& setup, int pageW, int pageH, int sides, PageTexture& tex, Rng& rng) {
    const int texW = pageW * sides;
    tex.colour.create(pageH, texW, CV_8UC3);
    tex.colour.setTo(cv::Scalar(kPaper[0], kPaper[1], kPaper[2]));
    tex.label.create(pageH, texW, CV_8U);
    tex.label.setTo(kLabelPaper);
    tex.baselines.clear();
    tex.holes.clear();
    tex.xHeight = 0.f;
    tex.pageW = pageW;
    tex.sides = sides;
    const int lines = setup.textLines > 0 ? setup.textLines : std::clamp(pageH / 22, 8, 40);
    for (int side = 0; side < sides; ++side) {
        const int ox = side * pageW;
        // Gutter margins are wider on spreads.
        const int mOuter = int(float(pageW) * 0.10f), mInner = int(float(pageW) * (sides == 2 ? 0.12f : 0.10f));
        const int left = ox + (sides == 2 && side == 1 ? mInner : mOuter);
        const int right = ox + pageW - (sides == 2 && side == 0 ? mInner : mOuter);
        const cv::Rect area(left, int(float(pageH) * 0.08f), right - left, int(float(pageH) * 0.84f));
        tex.textArea[side] = area;
        const std::size_t firstLine = tex.baselines.size();
        if (!setup.blank) DrawTextLines(tex, area, lines, setup.putText, rng);
        tex.lineCount[side] = int(tex.baselines.size() - firstLine);
    }
    if (setup.handwriting) DrawHandwriting(tex, tex.textArea[sides - 1], rng);
    if (setup.stamp) DrawStamp(tex, tex.textArea[sides - 1], setup.stampBlue, rng);
    if (setup.holes > 0) {
        const int n = std::min(setup.holes, 6);
        const float r = std::max(2.f, float(pageH) * 0.0125f);
        const float step = float(pageH) * std::min(0.27f, 0.5f / float(std::max(1, n - 1)));
        for (int k = 0; k < n; ++k) {
            const float v = float(pageH) * 0.5f + (float(k) - float(n - 1) / 2.f) * step;
            const cv::Point2f c(float(pageW) * 0.045f, v);
            tex.holes.push_back({c, r});
            cv::circle(tex.label, cv::Point(int(std::lround(c.x)), int(std::lround(c.y))), int(std::lround(r)),
                       cv::Scalar(kLabelHole), cv::FILLED, cv::LINE_8);
        }
    }
}

// ---------------------------------------------------------------------------
// Page model

void PageModel::Build(const SceneSetup& setup, int pageW_, int pageH_, int sides_, float seedShape) {
    pageW = pageW_;
    pageH = pageH_;
    sides = sides_;
    texW = pageW * sides;
    const float W = float(setup.size.width), H = float(setup.size.height);
    c = cv::Point2f(W / 2.f, H / 2.f);
    D = 1.6f * H;
    // Steepest climb about 0.66 at curl 1, so that the page stays readable.
    const float zmax = std::clamp(setup.curl, 0.f, 1.5f) * std::min(0.14f * D, 0.3f * float(pageW));
    // A single page rises from the spine on its left or its right.
    spineLeft = seedShape < 0.5f;
    // Profile, sampled every kStep page pixels.
    const int n = int(std::ceil(float(texW) / kStep)) + 1;
    z.assign(std::size_t(n), 0.f);
    for (int i = 0; i < n; ++i) {
        const float u = std::min(float(texW), float(i) * kStep);
        float zz;
        if (sides == 2) {
            const float d = std::min(1.f, std::abs(u - float(pageW)) / float(pageW));
            zz = zmax * std::sin(0.7f * kPi * d);
        } else {
            const float t = std::clamp(u / float(pageW), 0.f, 1.f);
            zz = zmax * std::sin(0.7f * kPi * (spineLeft ? t : 1.f - t));
        }
        z[std::size_t(i)] = zz;
    }
    X.assign(std::size_t(n), 0.f);
    for (int i = 1; i < n; ++i) {
        const float dz = z[std::size_t(i)] - z[std::size_t(i - 1)];
        // u is arc length on the page: a step of kStep climbs dz and advances the rest.
        X[std::size_t(i)] = X[std::size_t(i - 1)] + std::sqrt(std::max(kStep * kStep * 0.04f, kStep * kStep - dz * dz));
    }
    const float width = X.back();
    x0 = c.x + setup.offsetX * W - width / 2.f;
    y0 = c.y + setup.offsetY * H - float(pageH) / 2.f;
    const float th = setup.rotationDeg * kPi / 180.f;
    cosT = std::cos(th);
    sinT = std::sin(th);
    // Unrotated image x of every sample, kept non-decreasing (a fold hides what lies behind).
    xs.assign(std::size_t(n), 0.f);
    for (int i = 0; i < n; ++i) {
        const float s = D / (D - z[std::size_t(i)]);
        xs[std::size_t(i)] = c.x + (x0 + X[std::size_t(i)] - c.x) * s;
        if (i > 0) xs[std::size_t(i)] = std::max(xs[std::size_t(i)], xs[std::size_t(i - 1)]);
    }
    // Column tables over unrotated x: page u, 1/s and lighting.
    colX0 = int(std::floor(xs.front())) - 1;
    const int colX1 = int(std::ceil(xs.back())) + 1;
    const int cols = colX1 - colX0 + 1;
    colU.assign(std::size_t(cols), -1.f);
    colInvS.assign(std::size_t(cols), 1.f);
    colLight.assign(std::size_t(cols), 1.f);
    std::size_t j = 0;
    for (int k = 0; k < cols; ++k) {
        const float x = float(colX0 + k);
        if (x < xs.front() || x > xs.back()) continue;
        while (j + 1 < xs.size() && xs[j + 1] < x) ++j;
        const std::size_t j1 = std::min(j + 1, xs.size() - 1);
        const float span = xs[j1] - xs[j];
        const float f = span > 1e-6f ? (x - xs[j]) / span : 0.f;
        const float idx = float(j) + f;
        const float u = std::min(float(texW), idx * kStep);
        colU[std::size_t(k)] = u;
        const float zz = Interp(z, idx);
        colInvS[std::size_t(k)] = (D - zz) / D;
        // Lighting: surfaces tilted away from the light get darker; the gutter is shadowed.
        const float dz = (z[j1] - z[j]) / kStep;
        float light = 0.9f + 0.1f / std::sqrt(1.f + dz * dz) + 0.03f * zz / std::max(1.f, D * 0.14f);
        if (sides == 2 && setup.spineShadow) {
            const float d = std::abs(u - float(pageW)) / float(pageW);
            light *= 1.f - 0.42f * std::exp(-d / 0.035f);
        }
        colLight[std::size_t(k)] = std::min(1.f, light);
    }
}

float PageModel::Interp(const std::vector<float>& a, float idx) {
    if (idx <= 0.f) return a.front();
    const std::size_t i = std::size_t(idx);
    if (i + 1 >= a.size()) return a.back();
    const float f = idx - float(i);
    return a[i] * (1.f - f) + a[i + 1] * f;
}

cv::Point2f PageModel::Map(float u, float v) const {
    const float idx = std::clamp(u, 0.f, float(texW)) / kStep;
    const float zz = Interp(z, idx);
    const float s = D / (D - zz);
    const float xu = Interp(xs, idx);
    const float yu = c.y + (y0 + v - c.y) * s;
    const float dx = xu - c.x, dy = yu - c.y;
    return {c.x + cosT * dx - sinT * dy, c.y + sinT * dx + cosT * dy};
}

float PageModel::Scale(float u) const {
    const float idx = std::clamp(u, 0.f, float(texW)) / kStep;
    return D / (D - Interp(z, idx));
}

}  // namespace detail
}  // namespace yp::book_scene
