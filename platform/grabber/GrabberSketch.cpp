// Annotations: kept relative to the picture, drawn anti-aliased at any size.
#include "platform/grabber/GrabberSketch.h"

#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace vidrel {

namespace {

// Scales a relative point to pixels: (0.5, 0.25) on a 1920 x 1080 canvas becomes (960, 270).
cv::Point2f ToCanvas(cv::Point2f p, const cv::Mat& canvas) { return {p.x * canvas.cols, p.y * canvas.rows}; }

// A path drawn solid, dashed or dotted.
void DrawPath(cv::Mat& canvas, const std::vector<cv::Point2f>& path, bool closed, const cv::Scalar& colour,
              int thickness, int style) {
    if (path.empty()) return;
    // OpenCV reads these coordinates as fixed-point numbers with 4 fractional bits, so x = 10.5 is
    // passed as 168. Every drawing call below must be given the same shift, and a circle's radius
    // is shifted along with its centre.
    constexpr int kShift = 4;  // sub-pixel points
    auto fixed = [](cv::Point2f p) { return cv::Point(cvRound(p.x * (1 << kShift)), cvRound(p.y * (1 << kShift))); };
    std::vector<cv::Point2f> pts = path;
    if (closed && pts.size() > 2) pts.push_back(pts.front());
    // A path of one point has no segment to draw, so it becomes a filled dot as wide as the pen,
    // with a radius of at least one pixel.
    if (pts.size() == 1) {
        cv::circle(canvas, fixed(pts[0]), std::max(1, thickness / 2) << kShift, colour, cv::FILLED, cv::LINE_AA,
                   kShift);
        return;
    }
    if (style == 0) {
        std::vector<cv::Point> poly;
        for (auto p : pts) poly.push_back(fixed(p));
        cv::polylines(canvas, poly, false, colour, thickness, cv::LINE_AA, kShift);
        return;
    }
    // Dashes of 4 widths with gaps of 2, or dots every 2 widths.
    const float on = style == 1 ? 4.0f * thickness : 0.0f;
    // With a 3-pixel pen a dash is 12 pixels on and 6 off, a period of 18; dots sit 6 pixels
    // apart.
    const float period = style == 1 ? 6.0f * thickness : 2.0f * thickness;
    // How far into the pattern the current segment begins. It is carried from segment to segment,
    // since a freehand curve is made of many short ones and a pattern that restarted at each point
    // would run together into a solid line.
    float phase = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const cv::Point2f a = pts[i - 1], b = pts[i];
        const float len = static_cast<float>(cv::norm(b - a));
        if (len <= 0) continue;
        float t = 0;
        while (t < len) {
            const float inPeriod = std::fmod(phase + t, period);
            if (style == 2) {
                // The distance to the next multiple of the period. With period 6 and phase 4, dots
                // fall at 2 and 8 along a 10-pixel segment; the phase then becomes 14 mod 6 = 2,
                // so the next dot lies 4 pixels into the following segment.
                const float step = inPeriod == 0 ? 0 : period - inPeriod;
                if (t + step > len) break;
                t += step;
                const cv::Point2f p = a + (b - a) * (t / len);
                cv::circle(canvas, fixed(p), std::max(1, thickness / 2) << kShift, colour, cv::FILLED, cv::LINE_AA,
                           kShift);
                t += period;
                continue;
            }
            if (inPeriod < on) {
                // Draws what is left of the current dash, cut at the segment's end; the next
                // segment carries on with the rest through phase.
                const float end = std::min(len, t + (on - inPeriod));
                cv::line(canvas, fixed(a + (b - a) * (t / len)), fixed(a + (b - a) * (end / len)), colour, thickness,
                         cv::LINE_AA, kShift);
                t = end;
            } else {
                t += period - inPeriod;
            }
        }
        phase = std::fmod(phase + len, period);
    }
}

// FreeType faces by file; one per file, drawing serialised.
std::mutex g_faceLock;
// The caller must hold g_faceLock, because the map is changed here and the faces are shared. A
// file that will not load is remembered as a null face, so it is not opened again at each draw and
// the caller falls back to the built-in font.
cv::Ptr<cv::freetype::FreeType2> FaceOf(const std::string& file) {
    static std::map<std::string, cv::Ptr<cv::freetype::FreeType2>> faces;
    auto it = faces.find(file);
    if (it != faces.end()) return it->second;
    cv::Ptr<cv::freetype::FreeType2> face;
    try {
        face = cv::freetype::createFreeType2();
        face->loadFontData(file, 0);
    } catch (const cv::Exception&) {
        face.release();
    }
    faces[file] = face;
    return face;
}

// Projects p onto the line through a and b and limits the foot to the segment, so beyond an end
// the distance is measured to that end. When a and b coincide, t stays 0 and the result is the
// distance to that point.
float SegmentDistance(cv::Point2f p, cv::Point2f a, cv::Point2f b) {
    const cv::Point2f d = b - a;
    const float len2 = d.dot(d);
    float t = len2 > 0 ? (p - a).dot(d) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return static_cast<float>(cv::norm(p - (a + d * t)));
}

// The outline points of a mark in picture-relative units.
std::vector<cv::Point2f> Outline(const Mark& m) {
    if (m.points.empty()) return {};
    // Shapes are spanned by their first and last point. While a shape has only its first point the
    // two are equal, and the outline collapses onto it.
    const cv::Point2f a = m.points.front(), b = m.points.back();
    switch (m.shape) {
        case 10:
            // The first corner is repeated at the end: DrawMark draws paths open and Erase walks
            // neighbouring pairs, so both need the closing edge in the list.
            return {a, {b.x, a.y}, b, {a.x, b.y}, a};
        case 22:
            // The apex is at the top whichever way the drag went: from (0.2, 0.8) to (0.6, 0.4) it
            // is (0.4, 0.4), with the base at y = 0.8.
            return {{(a.x + b.x) / 2, std::min(a.y, b.y)},
                    {b.x, std::max(a.y, b.y)},
                    {a.x, std::max(a.y, b.y)},
                    {(a.x + b.x) / 2, std::min(a.y, b.y)}};
        case 16: {
            std::vector<cv::Point2f> out;
            const cv::Point2f c = (a + b) * 0.5f;
            const float rx = std::abs(b.x - a.x) / 2, ry = std::abs(b.y - a.y) / 2;
            // Steps of 5 degrees; i = 72 comes round to the starting angle and closes the ellipse.
            for (int i = 0; i <= 72; ++i) {
                const double t = i * CV_PI / 36;
                out.push_back({c.x + rx * static_cast<float>(std::cos(t)), c.y + ry * static_cast<float>(std::sin(t))});
            }
            return out;
        }
        case 4:
            return {a, b};
        default:
            return m.points;
    }
}

}  // namespace

void Sketch::Begin(int code, cv::Scalar bgr, float width, cv::Point2f p, std::int64_t expiresMs) {
    int shape = 0;
    // Each shape owns three codes, one per style: 23 is shape 22 with style 1. Codes such as 0, 26
    // and 255 match none and leave shape at 0, which still ends a mark in progress but starts no
    // new one.
    for (int s : {22, 16, 10, 4, 1})
        if (code >= s && code <= s + 2) {
            shape = s;
            break;
        }
    if (m_active) Touched();  // the one in progress is finished
    m_active = nullptr;
    if (shape == 0) return;
    Mark m;
    m.shape = shape;
    m.style = code - shape;
    m.bgr = bgr;
    m.width = width;
    m.points = {p};
    m.expiresMs = expiresMs;
    m_marks.push_back(std::move(m));
    // Taken only after push_back, which may move the whole vector and leave an earlier pointer
    // dangling.
    m_active = &m_marks.back();
}

// A curve collects every point; the other shapes keep two, the start and an end that follows the
// pointer. The version is not raised, because the mark in progress is not part of a layer.
void Sketch::Extend(cv::Point2f p) {
    if (!m_active) return;
    if (m_active->shape == 1)
        m_active->points.push_back(p);
    else if (m_active->points.size() < 2)
        m_active->points.push_back(p);
    else
        m_active->points.back() = p;
}

void Sketch::End() {
    if (!m_active) return;
    if (m_active->shape != 1 && m_active->points.size() < 2) m_marks.pop_back();  // a click draws no shape
    m_active = nullptr;
    Touched();
}

void Sketch::AddText(const std::string& text, const std::string& fontFile, float height, cv::Scalar bgr, cv::Point2f at,
                     std::int64_t expiresMs) {
    // Ending the mark in progress first keeps the rule that m_active is the last element, and no
    // pointer into the vector is held across the push_back.
    End();
    Mark m;
    m.shape = kTextShape;
    m.text = text;
    m.fontFile = fontFile;
    m.textHeight = height;
    m.bgr = bgr;
    m.points = {at};
    m.expiresMs = expiresMs;
    m_marks.push_back(std::move(m));
    Touched();
}

bool Sketch::Erase(cv::Point2f p, float radius) {
    const auto before = m_marks.size();
    Mark* keepActive = m_active;
    std::erase_if(m_marks, [&](const Mark& m) {
        // The mark in progress is spared. It is recognised by its address, which works because
        // each mark is tested before it is shifted down.
        if (&m == keepActive) return false;
        if (m.shape == kTextShape) {
            // The text's box, roughly: its height and a half-height per character.
            const cv::Point2f a = m.points.front();
            // An estimate, as no font is measured here: a 10-byte text of height 0.05 counts as
            // 0.3 wide.
            const float w = m.textHeight * 0.6f * static_cast<float>(m.text.size());
            return p.x >= a.x - radius && p.x <= a.x + w + radius && p.y >= a.y - radius &&
                   p.y <= a.y + m.textHeight + radius;
        }
        const auto line = Outline(m);
        if (line.size() == 1) return cv::norm(p - line[0]) <= radius;
        for (std::size_t i = 1; i < line.size(); ++i)
            if (SegmentDistance(p, line[i - 1], line[i]) <= radius + m.width / 2) return true;
        return false;
    });
    // The erased marks before it have shifted the spared one down. It is still the last, so the
    // pointer is set again from the back.
    if (keepActive) m_active = &m_marks.back();
    if (m_marks.size() == before) return false;
    Touched();
    return true;
}

// Removes the newest mark, which is the one in progress while drawing; the pointer to it must go
// too.
void Sketch::Undo() {
    if (m_marks.empty()) return;
    m_marks.pop_back();
    m_active = nullptr;
    Touched();
}

void Sketch::Clear() {
    m_marks.clear();
    m_active = nullptr;
    Touched();
}

bool Sketch::Expire(std::int64_t nowMs) {
    // Erasing would also shift the vector under m_active. An overdue mark goes at the first call
    // after the drawing ends.
    if (m_active) return false;  // nothing goes while a mark is being drawn
    const auto before = m_marks.size();
    std::erase_if(m_marks, [&](const Mark& m) { return m.expiresMs != 0 && m.expiresMs <= nowMs; });
    if (m_marks.size() == before) return false;
    Touched();
    return true;
}

// Prefers a built layer of the wanted size, else takes the slot used longest ago. A raised
// m_version makes both layers stale, but each is built again only when its own size is next asked
// for, so alternating between display and recording sizes costs no rebuild while the marks stay
// the same.
const InkLayer& Sketch::LayerFor(cv::Size size) const {
    Kept* kept = &m_kept[0];
    for (Kept& k : m_kept)
        if (k.version != 0 && k.layer.Size() == size) {
            kept = &k;
            break;
        } else if (k.used < kept->used) {
            kept = &k;
        }
    if (kept->version != m_version || kept->layer.Size() != size) {
        // The mark in progress is the last element, so leaving one off the count keeps it out of
        // the layer.
        kept->layer.Build(m_marks.data(), m_marks.size() - (m_active ? 1 : 0), size);
        kept->version = m_version;
    }
    kept->used = ++m_uses;
    return kept->layer;
}

void Sketch::Draw(cv::Mat& canvas) const { DrawOver(canvas, nullptr); }

void Sketch::DrawOver(cv::Mat& canvas, const std::function<void(int, int)>& fill) const {
    if (canvas.empty()) return;
    constexpr int kBand = 32;  // rows a band: a 1920-pixel band stays in the cache
    // Without finished marks no layer is built or blended.
    const InkLayer* layer = m_marks.size() > (m_active ? 1u : 0u) ? &LayerFor(canvas.size()) : nullptr;
    for (int y0 = 0; y0 < canvas.rows; y0 += kBand) {
        const int y1 = std::min(canvas.rows, y0 + kBand);
        if (fill) fill(y0, y1);
        if (layer) layer->BlendRows(canvas, y0, y1);
    }
    // Drawn after all the bands, since it may cross several of them and a later fill would paint
    // over it.
    if (m_active) DrawMark(*m_active, canvas);
}

void DrawMark(const Mark& m, cv::Mat& canvas) {
    if (m.points.empty() || canvas.empty()) return;
    cv::Scalar colour = m.bgr;
    colour[3] = 255;  // a 32-bit picture stays opaque
    if (m.shape == kTextShape) {
        const int height = std::max(4, cvRound(m.textHeight * canvas.rows));
        const cv::Point2f at = ToCanvas(m.points.front(), canvas);
        std::lock_guard g(g_faceLock);
        // FreeType draws on 24-bit pictures only.
        cv::Ptr<cv::freetype::FreeType2> face =
            m.fontFile.empty() || canvas.type() != CV_8UC3 ? nullptr : FaceOf(m.fontFile);
        if (face) {
            int baseline = 0;
            face->getTextSize(m.text, height, -1, &baseline);
            face->putText(canvas, m.text, cv::Point(cvRound(at.x), cvRound(at.y)), height, m.bgr, -1, cv::LINE_AA,
                          false);
        } else {
            // cv::putText takes the left end of the baseline, so the height is added to put the
            // mark's point at the top of the text. A height of 45 pixels gives scale 1.5 and
            // strokes of 3.
            cv::putText(canvas, m.text, cv::Point(cvRound(at.x), cvRound(at.y) + height), cv::FONT_HERSHEY_SIMPLEX,
                        height / 30.0, colour, std::max(1, height / 15), cv::LINE_AA);
        }
        return;
    }
    // The width follows the canvas height: 0.005 is 5 pixels at 1080 rows and 11 at 2160, and
    // never less than 1.
    const int thickness = std::max(1, cvRound(m.width * canvas.rows));
    std::vector<cv::Point2f> path;
    for (auto p : Outline(m)) path.push_back(ToCanvas(p, canvas));
    DrawPath(canvas, path, false, colour, thickness, m.style);
}

}  // namespace vidrel
