// Rendering of book scenes and multi-object scenes with their ground truth.
#include "platform/book_scene/BookScene.h"
#include "platform/book_scene/BookSceneInternal.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace yp::book_scene {

using detail::PageModel;
using detail::PageTexture;
using detail::Rng;

namespace {

const cv::Vec3f kPlaten(30.f, 31.f, 34.f);
const cv::Scalar kSkin(120, 152, 212);
const cv::Scalar kGlove(150, 128, 112);

// Hashes the position and seed into -3..3 (h % 7 is 0..6). With no running state, the grain does
// not depend on how rows are split between threads.
inline int Noise(int x, int y, std::uint32_t seed) {
    std::uint32_t h = std::uint32_t(x) * 0x8DA6B343u ^ std::uint32_t(y) * 0xD8163841u ^ seed;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return int(h % 7u) - 3;
}

// Adding 0.5 before the cast rounds to nearest: 30.4 gives 30 and 30.6 gives 31. The clamp keeps
// noise from wrapping at black or white.
inline std::uint8_t Sat(float v) { return std::uint8_t(std::clamp(v + 0.5f, 0.f, 255.f)); }

// Vignette of the platen light, 1 at the centre.
inline float Illumination(float x, float y, float cx, float cy, float invR2) {
    // invR2 is one over the squared half diagonal, so the light falls from 1 at the centre to 0.88
    // in the corner at (0, 0).
    const float dx = x - cx, dy = y - cy;
    return 1.f - 0.12f * (dx * dx + dy * dy) * invR2;
}

// Uses the same light, noise and rounding as the platen branch in SceneRenderer::Render. Change
// both together, or object scenes and book scenes will get different backgrounds.
void FillPlaten(cv::Mat& img, bool noise, std::uint32_t seed) {
    const float cx = float(img.cols) / 2.f, cy = float(img.rows) / 2.f;
    const float invR2 = 1.f / (cx * cx + cy * cy);
    cv::parallel_for_(cv::Range(0, img.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            auto* row = img.ptr<cv::Vec3b>(y);
            for (int x = 0; x < img.cols; ++x) {
                const float l = Illumination(float(x), float(y), cx, cy, invR2);
                const float n = noise ? float(Noise(x, y, seed)) : 0.f;
                row[x] = cv::Vec3b(Sat(kPlaten[0] * l + n), Sat(kPlaten[1] * l + n), Sat(kPlaten[2] * l + n));
            }
        }
    });
}

// The length of inward sets how far the finger reaches over the page; the stroke starts 2.2 such
// lengths outside the edge. A null mask skips the mask drawing. A finger wholly outside the image
// adds no box, so callers cannot rely on one box per call.
void DrawFinger(cv::Mat& img, cv::Mat* mask, cv::Point2f edge, cv::Point2f inward, float width,
                const cv::Scalar& colour, std::vector<cv::Rect>& boxes) {
    const cv::Point2f from = edge - inward * 2.2f, tip = edge + inward;
    const int th = std::max(3, int(std::lround(width)));
    const cv::Point a(int(std::lround(from.x)), int(std::lround(from.y)));
    const cv::Point b(int(std::lround(tip.x)), int(std::lround(tip.y)));
    cv::line(img, a, b, colour, th, cv::LINE_AA);
    // Knuckle shading and a nail, so that a finger is not one flat colour.
    const cv::Scalar darker(colour[0] * 0.82, colour[1] * 0.82, colour[2] * 0.82);
    const cv::Point2f k = edge - inward * 0.6f;
    // (inward.y, -inward.x) is at right angles to the finger, so this short stroke lies across it.
    cv::line(img, cv::Point(int(k.x), int(k.y)) - cv::Point(int(inward.y * 0.08f), int(-inward.x * 0.08f)),
             cv::Point(int(k.x), int(k.y)) + cv::Point(int(inward.y * 0.08f), int(-inward.x * 0.08f)), darker,
             std::max(1, th / 8), cv::LINE_AA);
    // Two pixels thicker than the picture stroke, to cover its soft antialiased rim. LINE_8 keeps
    // the mask at 0 or 255.
    if (mask) cv::line(*mask, a, b, cv::Scalar(255), th + 2, cv::LINE_8);
    // Bounds the centre line first, then grows by half the thickness plus one pixel on each side,
    // and finally clips to the image.
    cv::Rect box = cv::boundingRect(std::vector<cv::Point>{a, b});
    box.x -= th / 2 + 1;
    box.y -= th / 2 + 1;
    box.width += th + 2;
    box.height += th + 2;
    box &= cv::Rect(0, 0, img.cols, img.rows);
    if (box.area() > 0) boxes.push_back(box);
}

}  // namespace

// Kept from one Render call to the next, so two threads must not share a renderer.
struct SceneRenderer::Impl {
    PageTexture tex;
    PageModel model;
};

SceneRenderer::SceneRenderer() : impl_(new Impl) {}
SceneRenderer::~SceneRenderer() { delete impl_; }

// Works in stages that build on each other: size the page, draw the flat texture, build the page
// model, then look up a texture position for each image pixel. The ground truth follows through
// m.Map, the way from texture to image, so Map and the inverse lookup in the pixel loop must stay
// in step. Fingers come last, because they cover finished paper and cut into the masks.
void SceneRenderer::Render(const SceneSetup& requested, Scene& out) {
    SceneSetup setup = requested;
    setup.size.width = std::max(setup.size.width, 16);
    setup.size.height = std::max(setup.size.height, 16);
    const int W = setup.size.width, H = setup.size.height;
    const int sides = setup.layout == Layout::Spread ? 2 : 1;
    const float curl = std::clamp(setup.curl, 0.f, 1.5f);
    // Page height from the frame height, reduced for curl: at H = 720 and a fill of 0.9 it is 648
    // when flat and about 554 at curl 1.
    float ph = std::clamp(setup.pageFill, 0.1f, 1.f) * float(H) / (1.f + 0.17f * curl);
    const float aspect = 0.707f;
    const float maxW = 0.96f * float(W) / (1.f + 0.17f * curl);
    // When the pages would be too wide, the width sets the height. A flat spread in 720 x 720
    // wants 648 * 0.707 * 2 = 916 px but may use 691.2, so the height drops to about 489.
    if (ph * aspect * float(sides) > maxW) ph = maxW / (aspect * float(sides));
    // The minimum sizes also keep at least two texels in each direction, which the bilinear lookup
    // below needs.
    const int pageH = std::max(8, int(std::lround(ph)));
    const int pageW = std::max(6, int(std::lround(ph * aspect)));

    // One generator serves the texture, the model and later the fingers. The order of these draws
    // is part of what a seed means; an extra draw changes the pictures of existing seeds.
    Rng rng(setup.seed);
    PageTexture& tex = impl_->tex;
    detail::BuildPageTexture(setup, pageW, pageH, sides, tex, rng);
    PageModel& m = impl_->model;
    m.Build(setup, pageW, pageH, sides, rng.Uniform());

    // create keeps a buffer that already has the right size and type, so a Scene passed in again
    // is overwritten in place, along with any Mat that shares its pixels.
    out.image.create(H, W, CV_8UC3);
    out.spread = sides == 2;
    if (setup.masks) {
        for (cv::Mat* mk : {&out.textMask, &out.inkMask, &out.stampMask, &out.fingerMask, &out.pageMask}) {
            // create may hand back old contents, and the pixel loop writes no mask value where
            // platen shows, so clearing is required.
            mk->create(H, W, CV_8U);
            mk->setTo(0);
        }
    } else {
        // Without this a reused Scene would keep masks from an earlier picture. An empty Mat tells
        // the caller there are none.
        for (cv::Mat* mk : {&out.textMask, &out.inkMask, &out.stampMask, &out.fingerMask, &out.pageMask}) mk->release();
    }

    const std::uint32_t nseed = std::uint32_t(setup.seed * 2654435761u);
    const float cx = float(W) / 2.f, cy = float(H) / 2.f;
    const float invR2 = 1.f / (cx * cx + cy * cy);
    const int cols = int(m.colU.size());
    const int texW = tex.colour.cols, texH = tex.colour.rows;
    const bool masks = setup.masks, noise = setup.noise;

    // Plain locals: the byte writes below could alias anything reached through a reference.
    const float* colU = m.colU.data();
    const float* colInvS = m.colInvS.data();
    const float* colLight = m.colLight.data();
    const float mcx = m.c.x, mcy = m.c.y, cosT = m.cosT, sinT = m.sinT, y0 = m.y0, colX0 = float(m.colX0);
    const std::uint8_t* labels = tex.label.data;
    const std::size_t labelStep = tex.label.step;
    const std::uint8_t* texels = tex.colour.data;
    const std::size_t texStep = tex.colour.step;
    // A task writes just its own rows and otherwise reads shared data, so no locking is needed.
    cv::parallel_for_(cv::Range(0, H), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            auto* row = out.image.ptr<cv::Vec3b>(y);
            std::uint8_t* rowT = masks ? out.textMask.ptr(y) : nullptr;
            std::uint8_t* rowI = masks ? out.inkMask.ptr(y) : nullptr;
            std::uint8_t* rowS = masks ? out.stampMask.ptr(y) : nullptr;
            std::uint8_t* rowP = masks ? out.pageMask.ptr(y) : nullptr;
            const float dy = float(y) - mcy;
            for (int x = 0; x < W; ++x) {
                const float dx = float(x) - mcx;
                // Goes from image to page, undoing the rotation about m.c. Starting from the image
                // pixel gives each one a value, with no gaps where the page is stretched.
                const float xr = mcx + cosT * dx + sinT * dy;
                const float yr = mcy - sinT * dx + cosT * dy;
                const float l = Illumination(float(x), float(y), cx, cy, invR2);
                const float n = noise ? float(Noise(x, y, nseed)) : 0.f;
                bool paper = false;
                const float kf = xr - colX0;
                // A plain cast rounds towards zero and would turn -0.3 into column 0. With the
                // offset, 4095.7 becomes 4095 and then -1, which the next test rejects.
                const int k = int(kf + 4096.f) - 4096;  // floor without a libm call (kf > -4096 here or far outside)
                if (k >= 0 && k + 1 < cols) {
                    const float u0 = colU[k], u1 = colU[k + 1];
                    // A negative entry marks a column without paper. Blending it with a valid
                    // neighbour would give a false texture position, so both must be valid.
                    if (u0 >= 0.f && u1 >= 0.f) {
                        const float f = kf - float(k);
                        const float u = u0 + (u1 - u0) * f;
                        const float invS = colInvS[k] * (1.f - f) + colInvS[k + 1] * f;
                        const float light = colLight[k] * (1.f - f) + colLight[k + 1] * f;
                        // Distance from the centre line times the column's inverse scale, moved so
                        // that 0 is the top row of the texture.
                        const float v = (yr - mcy) * invS + mcy - y0;
                        if (u >= 0.f && v >= 0.f && u <= float(texW - 1) && v <= float(texH - 1)) {
                            // Stops one short of the last texel so that the right and lower
                            // neighbours exist. With texW = 458, u = 457 gives iu = 456 and fu =
                            // 1, which is exactly the last texel.
                            const int iu = std::min(int(u), texW - 2), iv = std::min(int(v), texH - 2);
                            const float fu = u - float(iu), fv = v - float(iv);
                            // Labels are codes and cannot be averaged, so the nearest one is
                            // taken. The bounds test above keeps the rounded index inside the
                            // texture.
                            const std::uint8_t lab = labels[std::size_t(v + 0.5f) * labelStep + std::size_t(u + 0.5f)];
                            // A hole leaves paper false, so the platen shows through and the masks
                            // stay 0 there.
                            if (lab != detail::kLabelHole) {
                                paper = true;
                                const std::uint8_t* t0 = texels + std::size_t(iv) * texStep + std::size_t(iu) * 3;
                                const std::uint8_t* t1 = t0 + texStep;
                                const float w00 = (1 - fu) * (1 - fv), w01 = fu * (1 - fv), w10 = (1 - fu) * fv,
                                            w11 = fu * fv;
                                const float g = light * l;
                                cv::Vec3b px;
                                for (int ch = 0; ch < 3; ++ch) {
                                    const float s = w00 * t0[ch] + w01 * t0[3 + ch] + w10 * t1[ch] + w11 * t1[3 + ch];
                                    // Noise is added after the shading, so its strength is the
                                    // same in the gutter shadow as on bright paper.
                                    px[ch] = Sat(s * g + n);
                                }
                                row[x] = px;
                                // A texel has one label, so text, ink and stamp masks cannot
                                // overlap, and each lies within the page mask.
                                if (masks) {
                                    rowP[x] = 255;
                                    rowT[x] = lab == detail::kLabelText ? 255 : 0;
                                    rowI[x] = lab == detail::kLabelInk ? 255 : 0;
                                    rowS[x] = lab == detail::kLabelStamp ? 255 : 0;
                                }
                            }
                        }
                    }
                }
                if (!paper)
                    row[x] = cv::Vec3b(Sat(kPlaten[0] * l + n), Sat(kPlaten[1] * l + n), Sat(kPlaten[2] * l + n));
            }
        }
    });

    // Ground truth.
    out.pages.assign(std::size_t(sides), PageTruth{});
    // Runs on across both sides, because tex.baselines holds the lines of the first page followed
    // by those of the second.
    std::size_t line = 0;
    for (int side = 0; side < sides; ++side) {
        PageTruth& p = out.pages[std::size_t(side)];
        // Both pages share one texture, the second starting at u = pageW.
        const float u0 = float(side * pageW), u1 = float((side + 1) * pageW);
        // Top left, top right, bottom right, bottom left. TurnSequence takes corners 1 and 2 as
        // the outer edge of the last page, so the order must not change.
        p.corners = {m.Map(u0, 0), m.Map(u1, 0), m.Map(u1, float(pageH)), m.Map(u0, float(pageH))};
        // About one point per four texels, so that the polyline follows the curl: a page 458 wide
        // gets 114 steps and 115 points.
        const int steps = std::max(8, pageW / 4);
        p.topEdge.clear();
        p.bottomEdge.clear();
        for (int i = 0; i <= steps; ++i) {
            const float u = u0 + (u1 - u0) * float(i) / float(steps);
            p.topEdge.push_back(m.Map(u, 0));
            p.bottomEdge.push_back(m.Map(u, float(pageH)));
        }
        p.baselines.clear();
        for (int k = 0; k < tex.lineCount[side]; ++k, ++line) {
            const auto& b = tex.baselines[line];
            std::vector<cv::Point2f> pts;
            const int n = std::max(2, int((b[1].x - b[0].x) / 6.f));
            for (int i = 0; i <= n; ++i) pts.push_back(m.Map(b[0].x + (b[1].x - b[0].x) * float(i) / float(n), b[0].y));
            p.baselines.push_back(std::move(pts));
        }
        p.xHeight = tex.xHeight;
        p.flatSize = cv::Size(pageW, pageH);
        p.holes.clear();
    }
    out.holes.clear();
    for (const Hole& h : tex.holes) {
        // The radius uses the scale at the hole's own column, as curl makes the scale vary across
        // the page.
        const Hole img{m.Map(h.centre.x, h.centre.y), h.radius * m.Scale(h.centre.x)};
        out.pages[0].holes.push_back(img);
        out.holes.push_back(img);
    }
    if (sides == 2) {
        out.spine = {m.Map(float(pageW), 0), m.Map(float(pageW), float(pageH))};
        // Taken at mid height, since rotation gives the two ends of the spine different x values.
        out.spineX = m.Map(float(pageW), float(pageH) / 2.f).x;
    } else {
        out.spine = {};
        out.spineX = -1.f;
    }

    // Fingers hold the book at its outer margins, over the page.
    out.fingerBoxes.clear();
    if (setup.fingers > 0) {
        const cv::Scalar colour = setup.glove ? kGlove : kSkin;
        cv::Mat* fm = masks ? &out.fingerMask : nullptr;
        // f = 0 is the left margin and f = 1 the right. Larger settings are cut to two, and each
        // margin gets two fingers.
        for (int f = 0; f < std::min(setup.fingers, 2); ++f) {
            const float u = f == 0 ? 0.f : float(texW);
            const float dir = f == 0 ? 1.f : -1.f;
            const float v = float(pageH) * rng.Uniform(0.8f, 0.84f);  // clear of the punched holes
            for (int k = 0; k < 2; ++k) {
                const float vv = v + float(k) * float(pageH) * 0.06f;
                const cv::Point2f e = m.Map(u, vv);
                // Mapping both ends makes the finger follow rotation and curl. It reaches 6.5% of
                // the page width inwards.
                const cv::Point2f in = m.Map(u + dir * float(pageW) * 0.065f, vv) - e;
                DrawFinger(out.image, fm, e, in, float(pageH) * 0.042f, colour, out.fingerBoxes);
            }
        }
        if (masks) {
            // Whatever a finger hides is no longer visible, so it leaves the content masks too.
            const cv::Mat notFinger = ~out.fingerMask;
            for (cv::Mat* mk : {&out.textMask, &out.inkMask, &out.stampMask, &out.pageMask}) *mk &= notFinger;
        }
    }
}

Scene MakeScene(const SceneSetup& setup) {
    SceneRenderer r;
    Scene s;
    r.Render(setup, s);
    return s;
}

// Builds the same kind of texture as Render but without curl, rotation or light. The generator
// starts from the seed and goes to the texture first, as in Render. pageSize is the size of one
// page, not of the pair.
FlatPages MakeFlatPages(const SceneSetup& setup, cv::Size pageSize, int sides) {
    Rng rng(setup.seed);
    PageTexture tex;
    detail::BuildPageTexture(setup, std::max(8, pageSize.width), std::max(8, pageSize.height), std::clamp(sides, 1, 2),
                             tex, rng);
    FlatPages out;
    out.colour = tex.colour;
    out.baselines = tex.baselines;
    out.xHeight = tex.xHeight;
    return out;
}

// Lays out a grid and puts one rotated sheet in each cell it uses. Masks, baselines and spine are
// not filled in, only the image and the page outlines with their sizes.
Scene MakeObjects(const ObjectsSetup& requested) {
    ObjectsSetup setup = requested;
    setup.count = std::clamp(setup.count, 1, 20);
    const int W = std::max(setup.size.width, 16), H = std::max(setup.size.height, 16);
    Scene out;
    out.image.create(H, W, CV_8UC3);
    FillPlaten(out.image, setup.noise, std::uint32_t(setup.seed * 2246822519u));
    Rng rng(setup.seed);
    // Picks a column count that makes cells roughly square, then trims it to what the rows need.
    // For 20 objects in 1280 x 720 this gives 6 columns, then 4 rows, then 5 columns.
    int cols = std::max(1, int(std::ceil(std::sqrt(double(setup.count) * W / H))));
    const int rows = (setup.count + cols - 1) / cols;
    cols = (setup.count + rows - 1) / rows;
    const float cw = float(W) / float(cols), ch = float(H) / float(rows);
    const cv::Vec3b papers[] = {{226, 236, 240}, {200, 236, 244}, {240, 226, 214}, {214, 230, 214}};
    for (int i = 0; i < setup.count; ++i) {
        const int gx = i % cols, gy = i / cols;
        const float w = cw * rng.Uniform(0.5f, 0.68f), h = ch * rng.Uniform(0.5f, 0.68f);
        // The largest rotation that keeps the object inside 92% of its cell.
        float ang = rng.Uniform(-setup.maxRotationDeg, setup.maxRotationDeg) * 3.14159265f / 180.f;
        // bw and bh are the bounding box of the turned sheet. Each miss cuts the angle to 70%, as
        // in 40, 28, 19.6 degrees. An upright sheet takes at most 68% of the cell, so shrinking
        // the angle leads to a fit.
        for (int tries = 0; tries < 20; ++tries) {
            const float bw = w * std::abs(std::cos(ang)) + h * std::abs(std::sin(ang));
            const float bh = w * std::abs(std::sin(ang)) + h * std::abs(std::cos(ang));
            if (bw <= cw * 0.92f && bh <= ch * 0.92f) break;
            ang *= 0.7f;
        }
        // The shift is at most 3% of the cell and half the box at most 46%, so the box ends within
        // 49% of the cell centre and neighbours cannot overlap.
        const cv::Point2f c(cw * (float(gx) + 0.5f) + rng.Uniform(-0.03f, 0.03f) * cw,
                            ch * (float(gy) + 0.5f) + rng.Uniform(-0.03f, 0.03f) * ch);
        PageTexture tex;
        const int tw = std::max(8, int(w)), th = std::max(8, int(h));
        tex.colour.create(th, tw, CV_8UC3);
        const cv::Vec3b pc = papers[rng.Int(0, 3)];
        tex.colour.setTo(cv::Scalar(pc[0], pc[1], pc[2]));
        tex.label = cv::Mat::zeros(th, tw, CV_8U);
        const cv::Rect area(tw / 10, th / 10, tw * 8 / 10, th * 8 / 10);
        detail::DrawTextLines(tex, area, std::clamp(th / 24, 2, 12), false, rng);
        const float cs = std::cos(ang), sn = std::sin(ang);
        // object (ox, oy) -> image c + R (o - centre)
        cv::Matx23f a(cs, -sn, 0, sn, cs, 0);
        const cv::Point2f oc(float(tw) / 2.f, float(th) / 2.f);
        // Chosen so that the middle of the sheet lands on c.
        a(0, 2) = c.x - (cs * oc.x - sn * oc.y);
        a(1, 2) = c.y - (sn * oc.x + cs * oc.y);
        PageTruth p;
        const cv::Point2f oc4[4] = {{0, 0}, {float(tw), 0}, {float(tw), float(th)}, {0, float(th)}};
        std::vector<cv::Point> poly;
        for (int k = 0; k < 4; ++k) {
            p.corners[std::size_t(k)] = cv::Point2f(a(0, 0) * oc4[k].x + a(0, 1) * oc4[k].y + a(0, 2),
                                                    a(1, 0) * oc4[k].x + a(1, 1) * oc4[k].y + a(1, 2));
            poly.emplace_back(int(std::floor(p.corners[std::size_t(k)].x)),
                              int(std::floor(p.corners[std::size_t(k)].y)));
        }
        // Limits the warp to the sheet's surroundings. The 2 px margin makes up for the floored
        // corners and the blended rim.
        cv::Rect roi = cv::boundingRect(poly);
        roi.x -= 2;
        roi.y -= 2;
        roi.width += 4;
        roi.height += 4;
        roi &= cv::Rect(0, 0, W, H);
        cv::Matx23f ar = a;
        // The warp writes into the cut-out, whose origin is roi's corner, so the translation moves
        // by the same amount.
        ar(0, 2) -= float(roi.x);
        ar(1, 2) -= float(roi.y);
        cv::Mat dst = out.image(roi);
        // dst shares pixels with out.image and already has the right size and type, so the result
        // lands in the picture. BORDER_TRANSPARENT leaves the platen around the sheet as it was.
        cv::warpAffine(tex.colour, dst, ar, roi.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
        p.flatSize = cv::Size(tw, th);
        p.xHeight = tex.xHeight;
        // The sheet is flat, so two points describe an edge. The bottom runs left to right like
        // the top.
        p.topEdge = {p.corners[0], p.corners[1]};
        p.bottomEdge = {p.corners[3], p.corners[2]};
        out.pages.push_back(std::move(p));
    }
    return out;
}

}  // namespace yp::book_scene
