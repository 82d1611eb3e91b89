// Page-turn sequences: settled pages, turns (a hand lifts the page and lays it
// over), hands that come in and rest without turning, light flicker.
#include "platform/book_scene/BookScene.h"
#include "platform/book_scene/BookSceneInternal.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace yp::book_scene {

using detail::Rng;

namespace {

constexpr float kPi = 3.14159265358979f;
const cv::Scalar kSkin(118, 150, 210);

// A hand seen from above: palm, four fingers toward dir, the arm back to the frame edge.
void DrawHand(cv::Mat& img, cv::Point2f tip, cv::Point2f dir, float size) {
    // A zero direction falls back to pointing left instead of dividing by zero.
    const float n = std::hypot(dir.x, dir.y);
    dir = n > 0 ? dir * (1.f / n) : cv::Point2f(-1, 0);
    const cv::Point2f side(-dir.y, dir.x);
    // The palm sits 0.9 sizes behind tip. The longest fingers start 0.35 ahead of it and run 0.62,
    // so they end 0.07 sizes past tip.
    const cv::Point2f palm = tip - dir * (size * 0.9f);
    auto P = [](cv::Point2f p) { return cv::Point(int(std::lround(p.x)), int(std::lround(p.y))); };
    const float angle = std::atan2(dir.y, dir.x) * 180.f / kPi;
    cv::ellipse(img, P(palm), cv::Size(int(size * 0.55f), int(size * 0.45f)), angle, 0, 360, kSkin, cv::FILLED,
                cv::LINE_AA);
    const int th = std::max(2, int(size * 0.16f));
    // The half step centres the four fingers on the palm, at -1.5, -0.5, 0.5 and 1.5 spacings. The
    // outer two are shorter.
    for (int f = -2; f <= 1; ++f) {
        const cv::Point2f base = palm + side * (size * 0.18f * (float(f) + 0.5f)) + dir * (size * 0.35f);
        cv::line(img, P(base), P(base + dir * (size * (f == -2 || f == 1 ? 0.5f : 0.62f))), kSkin, th, cv::LINE_AA);
    }
    cv::line(img, P(palm - side * (size * 0.35f)), P(palm - side * (size * 0.6f) + dir * (size * 0.2f)), kSkin, th,
             cv::LINE_AA);
    // The arm runs back out of the frame.
    const cv::Point2f back = palm - dir * (size * 8.f);
    // The points go round the outline in order, as fillConvexPoly needs; swapping two would cross
    // the sides.
    std::vector<cv::Point> arm = {P(palm + side * (size * 0.38f)), P(palm - side * (size * 0.38f)),
                                  P(back - side * (size * 0.48f)), P(back + side * (size * 0.48f))};
    cv::fillConvexPoly(img, arm, kSkin * 0.92, cv::LINE_AA);
}

}  // namespace

// frames and progress run in parallel, one entry per frame, and grow together in Push. The scenes
// are rendered on demand and kept for reuse.
struct TurnSequence::Impl {
    TurnSetup setup;
    std::vector<FrameInfo> frames;
    std::vector<float> progress;  // per frame: progress of the motion it belongs to
    std::vector<int> turnFrames;
    std::map<int, Scene> scenes;
    SceneRenderer renderer;
    cv::Mat noise[3];
    cv::Mat mask;

    // Pages are rendered without grain because Frame adds its own on top, so a cached page can
    // serve many frames. The page number goes into the seed: seed 1 gives 7919 for page 0 and 7920
    // for page 1.
    SceneSetup SetupOfPage(int page) const {
        SceneSetup s;
        s.size = setup.size;
        s.seed = setup.seed * 7919u + std::uint64_t(page);
        s.layout = setup.layout;
        s.curl = setup.curl;
        s.noise = false;
        s.masks = false;
        return s;
    }

    const Scene& Get(int page) {
        auto it = scenes.find(page);
        if (it != scenes.end()) return it->second;
        // Keeps at most three pages. The one dropped is the lowest page number, not the least
        // recently used; in forward playback that is the oldest page.
        if (scenes.size() >= 3) scenes.erase(scenes.begin());
        Scene& sc = scenes[page];
        renderer.Render(SetupOfPage(page), sc);
        return sc;
    }

    void Push(Phase ph, int page, int count) {
        for (int i = 0; i < count; ++i) {
            frames.push_back({ph, page});
            // Stays strictly between 0 and 1: four frames get 0.2, 0.4, 0.6 and 0.8. Frame depends
            // on this, since a Hand value above 1 means the hand is leaving.
            progress.push_back(float(i + 1) / float(count + 1));
        }
    }
};

// Lays out the whole timetable up front without rendering a page. It begins with a still run, and
// each event is followed by another, so a turn has a settled frame after it.
TurnSequence::TurnSequence(const TurnSetup& requested) : impl_(new Impl) {
    Impl& d = *impl_;
    d.setup = requested;
    TurnSetup& s = d.setup;
    s.size.width = std::max(s.size.width, 32);
    s.size.height = std::max(s.size.height, 32);
    s.turns = std::clamp(s.turns, 0, 1000);
    s.stillFrames = std::max(1, s.stillFrames);
    // At least four, so that both halves of a resting hand's motion have two frames or more.
    s.motionFrames = std::max(4, s.motionFrames);
    s.restFrames = std::max(1, s.restFrames);
    s.restingHands = std::clamp(s.restingHands, 0, 1000);
    int page = 0;
    d.Push(Phase::Still, page, s.stillFrames);
    const int events = s.turns + s.restingHands;
    int restsLeft = s.restingHands, turnsLeft = s.turns;
    for (int e = 0; e < events; ++e) {
        // Alternate resting hands with turns, resting hands first.
        const bool rest = restsLeft > 0 && (turnsLeft == 0 || e % 2 == 0);
        if (rest) {
            --restsLeft;
            d.Push(Phase::Hand, page, s.motionFrames / 2);
            d.Push(Phase::Resting, page, s.restFrames);
            // With 12 motion frames the way in has progress 1/7 to 6/7. This second half becomes
            // 8/7 to 13/7, which Frame folds back to 6/7 down to 1/7.
            d.Push(Phase::Hand, page, s.motionFrames / 2);
            // Marks the way out: progress past 1 tells the renderer the hand is leaving.
            for (int i = 0; i < s.motionFrames / 2; ++i) d.progress[d.progress.size() - 1 - std::size_t(i)] += 1.f;
        } else {
            --turnsLeft;
            // Counted up before the push, so turning frames carry the new page and Frame finds the
            // old one at page - 1.
            ++page;
            d.Push(Phase::Turning, page, s.motionFrames);
            // The size after the push is the index of the next frame, the first still one of the
            // new page.
            d.turnFrames.push_back(int(d.frames.size()));
        }
        d.Push(Phase::Still, page, s.stillFrames);
    }
    if (s.noise) {
        // Makes three fixed grain plates with values 0 to 3. One 64-bit draw fills eight bytes,
        // and the inner test stops at the end of the row.
        Rng rng(s.seed ^ 0xA5A5A5A5ull);
        for (auto& nm : d.noise) {
            nm.create(s.size, CV_8UC3);
            for (int y = 0; y < nm.rows; ++y) {
                auto* p = nm.ptr<std::uint8_t>(y);
                for (int x = 0; x < nm.cols * 3; x += 8) {
                    const std::uint64_t r = rng.Next();
                    for (int k = 0; k < 8 && x + k < nm.cols * 3; ++k) p[x + k] = std::uint8_t((r >> (8 * k)) % 4u);
                }
            }
        }
    }
}

TurnSequence::~TurnSequence() { delete impl_; }

int TurnSequence::FrameCount() const { return int(impl_->frames.size()); }

// An index outside the sequence gets the nearest end, as in Frame. This works because the
// constructor puts in at least one frame.
const FrameInfo& TurnSequence::Info(int index) const {
    return impl_->frames[std::size_t(std::clamp(index, 0, FrameCount() - 1))];
}

const std::vector<int>& TurnSequence::TurnFrames() const { return impl_->turnFrames; }

// Negative pages become 0. There is no upper limit, so a page beyond the last turn is rendered as
// well.
const Scene& TurnSequence::PageScene(int page) { return impl_->Get(std::max(0, page)); }

SceneSetup TurnSequence::PageSetup(int page) const { return impl_->SetupOfPage(std::max(0, page)); }

// Draws the phase's picture first, then applies flicker, then grain, so the grain is not scaled by
// the flicker.
void TurnSequence::Frame(int index, cv::Mat& out) {
    Impl& d = *impl_;
    index = std::clamp(index, 0, FrameCount() - 1);
    const FrameInfo& info = d.frames[std::size_t(index)];
    const float p = d.progress[std::size_t(index)];
    const int W = d.setup.size.width, H = d.setup.size.height;
    const float handSize = float(H) * 0.11f;
    switch (info.phase) {
        case Phase::Still:
            // A real copy is needed: flicker and grain write into out and would otherwise spoil
            // the cached page.
            d.Get(info.page).image.copyTo(out);
            break;
        case Phase::Hand:
        case Phase::Resting: {
            const Scene& sc = d.Get(info.page);
            sc.image.copyTo(out);
            // The hand rests at the outer margin of the last page.
            const PageTruth& pg = sc.pages.back();
            const cv::Point2f rest = (pg.corners[1] + pg.corners[2]) * 0.5f + cv::Point2f(-float(W) * 0.03f, 0);
            // Three hand sizes beyond the right border, so the hand starts out of sight.
            const cv::Point2f outside(float(W) + handSize * 3.f, rest.y + float(H) * 0.1f);
            float t = 1.f;
            // Folds the leaving half back onto the same path. A resting hand keeps t = 1 and so
            // does not move.
            if (info.phase == Phase::Hand) t = p < 1.f ? p : 2.f - p;  // in, or on the way out
            DrawHand(out, outside + (rest - outside) * t, rest - outside, handSize);
            break;
        }
        case Phase::Turning: {
            const Scene& oldS = d.Get(info.page - 1);
            const Scene& newS = d.Get(info.page);
            const PageTruth& last = newS.pages.back();
            const cv::Point2f outer = (last.corners[1] + last.corners[2]) * 0.5f;
            const cv::Point2f outside(float(W) + handSize * 3.f, outer.y + float(H) * 0.1f);
            // A turn has three stages, split at 0.2 and 0.85 of its progress, and each rescales p
            // to its own 0..1 range.
            if (p < 0.2f) {  // the hand comes in
                oldS.image.copyTo(out);
                DrawHand(out, outside + (outer - outside) * (p / 0.2f), outer - outside, handSize);
            } else if (p < 0.85f) {  // the page swings over
                // Runs from 0 to pi across this stage; the page stands upright at p = 0.525.
                const float phi = kPi * (p - 0.2f) / 0.65f;
                if (newS.spread) {
                    oldS.image.copyTo(out);
                    const int sx = std::clamp(int(std::lround(newS.spineX)), 0, W);
                    // The lifted page uncovers the new right side at once, while the left still
                    // shows the old page until the turn ends.
                    newS.image.colRange(sx, W).copyTo(out.colRange(sx, W));
                    const cv::Point2f st = newS.spine[0], sb = newS.spine[1];
                    const float lift = 1.f + 0.12f * std::sin(phi);
                    auto E = [&](cv::Point2f s, cv::Point2f o) {
                        // The cosine takes the free edge from the outer margin (1) over the spine
                        // (0) to its mirror image on the left (-1).
                        cv::Point2f e = s + (o - s) * std::cos(phi);
                        // Stretches the edge about mid height to suggest that it is raised. At the
                        // half turn, y = 100 in a 720 frame becomes 360 - 260 * 1.12 = 68.8.
                        e.y = float(H) / 2.f + (e.y - float(H) / 2.f) * lift;
                        return e;
                    };
                    const cv::Point2f et = E(st, last.corners[1]), eb = E(sb, last.corners[2]);
                    std::vector<cv::Point> flap = {cv::Point(st), cv::Point(et), cv::Point(eb), cv::Point(sb)};
                    // Full brightness when the page lies flat, down to 0.72 when it stands
                    // upright.
                    const double shade = 0.72 + 0.28 * std::abs(std::cos(phi));
                    cv::fillConvexPoly(out, flap, cv::Scalar(226, 236, 240) * shade, cv::LINE_AA);
                    // Fingers toward the spine, the arm out to the right.
                    DrawHand(out, (et + eb) * 0.5f + (eb - et) * 0.25f, cv::Point2f(-1.f, -0.2f), handSize);
                } else {
                    // A new sheet slides in from the right over the old one.
                    oldS.image.copyTo(out);
                    const float q = (p - 0.2f) / 0.65f;
                    // The offset shrinks from 0.9 of the width to 0: for 1280 it is 1152 at the
                    // start and 576 halfway.
                    const int dx = int(std::lround((1.f - q) * float(W) * 0.9f));
                    std::vector<cv::Point> sheet;
                    for (const auto& c : last.corners) sheet.emplace_back(int(c.x) + dx, int(c.y));
                    d.mask.create(H, W, CV_8U);
                    d.mask.setTo(0);
                    cv::fillConvexPoly(d.mask, sheet, cv::Scalar(255));
                    const cv::Rect dst = cv::Rect(dx, 0, W - dx, H);
                    // The source starts at column 0 and the target at dx, so the sheet moves as a
                    // whole. The mask was drawn with shifted corners, hence it is cut with the
                    // target rectangle.
                    if (dst.width > 0) newS.image(cv::Rect(0, 0, W - dx, H)).copyTo(out(dst), d.mask(dst));
                    DrawHand(out,
                             cv::Point2f(float(sheet[1].x + sheet[2].x) / 2.f, float(sheet[1].y + sheet[2].y) / 2.f),
                             cv::Point2f(-1, 0), handSize);
                }
            } else {  // the hand leaves
                newS.image.copyTo(out);
                const float t = (p - 0.85f) / 0.15f;
                // After a spread turn the hand is at the left margin, where the page came down;
                // otherwise it is still at the outer edge. It leaves through the bottom of the
                // frame.
                const cv::Point2f from =
                    newS.spread ? (newS.pages[0].corners[0] + newS.pages[0].corners[3]) * 0.5f : outer;
                const cv::Point2f to(from.x + float(W) * 0.2f, float(H) + handSize * 6.f);
                DrawHand(out, from + (to - from) * t, from - to, handSize);
            }
            break;
        }
    }
    if (d.setup.flicker && (info.phase == Phase::Still || info.phase == Phase::Resting)) {
        // Seeding from the index makes a frame's flicker the same however often and in whatever
        // order frames are requested. The gain lies within 0.93 to 1.07.
        Rng r(d.setup.seed * 31u + std::uint64_t(index));
        if (r.Uniform() < 0.6f) out.convertTo(out, -1, 1.0 + double(r.Uniform(-0.07f, 0.07f)), 0);
    }
    if (d.setup.noise) {
        // Adding one plate and subtracting another gives grain of -3 to 3 around the picture. The
        // pairing changes from frame to frame and repeats after three.
        cv::add(out, d.noise[index % 3], out);
        cv::subtract(out, d.noise[(index + 1) % 3], out);
    }
}

}  // namespace yp::book_scene
