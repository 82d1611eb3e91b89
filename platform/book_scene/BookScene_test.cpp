/*
 * Renders synthetic book pages, loose objects and page-turn sequences, and checks that the ground
 * truth returned with them agrees with the pixels. The scene tests fill a setup, call MakeScene or
 * MakeObjects, then sample the image at points derived from the returned corners, edges and holes,
 * with Grey as the brightness probe. Paper should read bright and the platen dark, so fixed grey
 * limits tell the two apart. The sequence tests walk the frame list first and then render chosen
 * frames to compare them.
 */
#include "platform/book_scene/BookScene.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace yp::book_scene {
namespace {

// Rounds to the nearest pixel and clamps it into the image, so a probe just past the border reads
// the border pixel instead of memory outside. Expects a non-empty 8-bit BGR image.
int Grey(const cv::Mat& img, cv::Point2f p) {
    const int x = std::clamp(int(std::lround(p.x)), 0, img.cols - 1);
    const int y = std::clamp(int(std::lround(p.y)), 0, img.rows - 1);
    const cv::Vec3b c = img.at<cv::Vec3b>(y, x);
    return (c[0] + c[1] + c[2]) / 3;
}

cv::Point2f Centre(const PageTruth& p) { return (p.corners[0] + p.corners[1] + p.corners[2] + p.corners[3]) * 0.25f; }

// A NORM_INF of zero means no byte differs, so the setup alone decides the picture even though
// rows are rendered in parallel. The second half would catch a seed that is ignored.
TEST(BookScene, SameSeedSamePicture) {
    SceneSetup s;
    s.curl = 0.5f;
    s.layout = Layout::Spread;
    s.handwriting = true;
    const Scene a = MakeScene(s), b = MakeScene(s);
    EXPECT_EQ(cv::norm(a.image, b.image, cv::NORM_INF), 0.0);
    s.seed = 2;
    const Scene c = MakeScene(s);
    EXPECT_GT(cv::norm(a.image, c.image, cv::NORM_L1), 0.0);
}

struct EdgeCase {
    // Becomes the suffix of the test name through the generator lambda below, so it must be unique
    // and hold just letters, digits or underscores.
    const char* name;
    cv::Size size;
    Layout layout;
    float curl;
    float rotation;
};

class Truth : public ::testing::TestWithParam<EdgeCase> {};

// The truth agrees with the pixels: paper inside the edges, platen outside,
// printed text just above every baseline.
TEST_P(Truth, EdgesAndBaselinesMatchThePixels) {
    const EdgeCase& c = GetParam();
    SceneSetup s;
    s.size = c.size;
    s.layout = c.layout;
    s.curl = c.curl;
    s.rotationDeg = c.rotation;
    s.seed = 7;
    const Scene sc = MakeScene(s);
    ASSERT_EQ(sc.pages.size(), c.layout == Layout::Spread ? 2u : 1u);
    // Probe distance from the edge, growing with the frame: 7.76 px at height 720 and about 21.6
    // px at 2448. The fixed 2 px keep probes off the blended rim in small frames.
    const float d = float(c.size.height) * 0.008f + 2.f;
    for (const PageTruth& p : sc.pages) {
        const cv::Point2f mid = Centre(p);
        int inside = 0, outside = 0, n = 0;
        for (const auto* edge : {&p.topEdge, &p.bottomEdge}) {
            // Leaves out two samples at either end, where the line to the page centre runs most
            // obliquely to the edge and a step along it gains little distance. Writing i + 2 <
            // size avoids an unsigned wrap on a short list.
            for (std::size_t i = 2; i + 2 < edge->size(); ++i) {
                const cv::Point2f e = (*edge)[i];
                cv::Point2f in = mid - e;
                in *= 1.f / std::hypot(in.x, in.y);
                ++n;
                // The comparison adds 0 or 1. Limits of 150 and 70 leave a wide gap, as the platen
                // renders at a grey of about 31.
                inside += Grey(sc.image, e + in * d) > 150;
                outside += Grey(sc.image, e - in * d) < 70;
            }
        }
        // Spread: the inner ends lie in the gutter shadow, so allow a few misses.
        EXPECT_GT(inside, n * 95 / 100) << c.name;
        EXPECT_GT(outside, n * 90 / 100) << c.name;
        for (int k = 0; k < 4; ++k) {
            const cv::Point2f corner = p.corners[std::size_t(k)];
            // Three percent of the way to the centre is just inside the corner. The limit is lower
            // than along the edges because two corners of a spread page lie in the gutter shadow.
            EXPECT_GT(Grey(sc.image, corner + (mid - corner) * 0.03f), 120) << c.name << " corner " << k;
        }
        ASSERT_GT(p.baselines.size(), 5u);
        int above = 0, samples = 0;
        for (const auto& line : p.baselines) {
            for (const cv::Point2f& b : line) {
                ++samples;
                bool text = false;
                // Climbs from one pixel above the baseline to 0.8 of the x-height and stops at the
                // first text pixel. Samples that fall between words find nothing, which is why 60%
                // hits are enough. The baselines must lie well inside the frame, since this lookup
                // does not clamp as Grey does.
                for (float up = 1.f; up < p.xHeight * 0.8f && !text; up += 1.f) {
                    const cv::Point2f q = b + cv::Point2f(0, -up);
                    text = sc.textMask.at<std::uint8_t>(int(q.y), int(q.x)) != 0;
                }
                above += text;
            }
        }
        EXPECT_GT(above, samples * 6 / 10) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Truth,
                         ::testing::Values(EdgeCase{"flat", {1280, 720}, Layout::Page, 0.f, 0.f},
                                           EdgeCase{"curved", {1280, 720}, Layout::Page, 0.9f, 0.f},
                                           EdgeCase{"rotated", {1280, 720}, Layout::Page, 0.4f, 4.f},
                                           EdgeCase{"spread", {1280, 720}, Layout::Spread, 0.6f, -2.f},
                                           EdgeCase{"capture", {3264, 2448}, Layout::Spread, 0.5f, 1.f}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(BookScene, SpreadHasItsSpineInTheGutterShadow) {
    SceneSetup s;
    s.layout = Layout::Spread;
    s.curl = 0.5f;
    s.blank = true;
    const Scene sc = MakeScene(s);
    ASSERT_TRUE(sc.spread);
    // Both corners are the same paper position, the end of the left page and the start of the
    // right. spineX is taken at mid height and the corners at the top, hence the tolerance.
    EXPECT_NEAR(sc.spineX, sc.pages[0].corners[1].x, 2.f);
    EXPECT_NEAR(sc.spineX, sc.pages[1].corners[0].x, 2.f);
    const float y = (sc.spine[0].y + sc.spine[1].y) / 2.f;
    const int gutter = Grey(sc.image, {sc.spineX, y});
    const int page = Grey(sc.image, Centre(sc.pages[1]));
    EXPECT_LT(gutter, page - 40);
    // A single page has no spine, and the renderer reports that as -1.
    s.layout = Layout::Page;
    EXPECT_LT(MakeScene(s).spineX, 0.f);
}

TEST(BookScene, HolesInkStampAndFingers) {
    SceneSetup s;
    s.layout = Layout::Spread;
    s.curl = 0.4f;
    s.holes = 3;
    s.handwriting = true;
    s.stamp = true;
    s.fingers = 2;
    const Scene sc = MakeScene(s);
    ASSERT_EQ(sc.holes.size(), 3u);
    for (const Hole& h : sc.holes) {
        EXPECT_GT(h.radius, 3.f);
        EXPECT_LT(Grey(sc.image, h.centre), 70);
        // 2.2 radii from the centre is clear of the hole, so paper must show there again.
        EXPECT_GT(Grey(sc.image, h.centre + cv::Point2f(h.radius * 2.2f, 0)), 150);
        EXPECT_EQ(sc.pageMask.at<std::uint8_t>(cv::Point(h.centre)), 0);
    }
    ASSERT_GT(cv::countNonZero(sc.inkMask), 200);
    ASSERT_GT(cv::countNonZero(sc.stampMask), 200);
    cv::Mat bgr[3];
    cv::split(sc.image, bgr);
    // Channels are in BGR order. The sum saturates at 255, so a pixel whose red is 215 or more
    // cannot count as blue.
    cv::Mat blue = bgr[0] > (bgr[2] + 40), red = bgr[2] > (bgr[0] + 40);
    // Every ink pixel looks blue, every stamp pixel red.
    EXPECT_GT(cv::countNonZero(blue & sc.inkMask), cv::countNonZero(sc.inkMask) * 9 / 10);
    EXPECT_GT(cv::countNonZero(red & sc.stampMask), cv::countNonZero(sc.stampMask) * 9 / 10);
    EXPECT_EQ(cv::countNonZero(sc.inkMask & sc.textMask), 0);
    // The setting of 2 means both outer margins, with two fingers drawn at each. Boxes 0 and 1
    // belong to the left margin, 2 and 3 to the right.
    ASSERT_EQ(sc.fingerBoxes.size(), 4u);
    EXPECT_GT(cv::countNonZero(sc.fingerMask), 400);
    EXPECT_EQ(cv::countNonZero(sc.fingerMask & sc.pageMask), 0);
    // Fingers cross the outer edges.
    EXPECT_LT(sc.fingerBoxes[0].x, sc.pages[0].corners[0].x);
    EXPECT_GT(sc.fingerBoxes[0].br().x, sc.pages[0].corners[0].x);
    EXPECT_GT(sc.fingerBoxes[3].br().x, sc.pages[1].corners[1].x);
}

TEST(BookScene, MasksOffAndTinyFramesAreFine) {
    SceneSetup s;
    s.masks = false;
    Scene sc = MakeScene(s);
    EXPECT_TRUE(sc.textMask.empty());
    EXPECT_FALSE(sc.image.empty());
    // The empty size is raised to 16 x 16. At 40 x 3000 the width governs: 0.96 * 40 / 1.255 is
    // 30.6 px for both pages, giving pages of 15 x 22 px. Masks are still off here.
    for (cv::Size size : {cv::Size(0, 0), cv::Size(16, 16), cv::Size(40, 3000)}) {
        s.size = size;
        s.layout = Layout::Spread;
        s.curl = 1.5f;
        s.holes = 6;
        s.fingers = 2;
        s.handwriting = s.stamp = true;
        sc = MakeScene(s);
        EXPECT_GE(sc.image.cols, 16);
        EXPECT_EQ(sc.image.type(), CV_8UC3);
    }
}

TEST(BookScene, ObjectsLieApartWithTheirCorners) {
    for (int count : {1, 5, 20}) {
        ObjectsSetup o;
        o.count = count;
        o.seed = std::uint64_t(count);
        const Scene sc = MakeObjects(o);
        ASSERT_EQ(int(sc.pages.size()), count);
        std::vector<cv::Rect> boxes;
        for (const PageTruth& p : sc.pages) {
            std::vector<cv::Point2f> pts(p.corners.begin(), p.corners.end());
            const cv::Rect b = cv::boundingRect(pts);
            // Intersecting with the frame leaves the box unchanged only if it lies wholly inside.
            EXPECT_EQ(b & cv::Rect(0, 0, o.size.width, o.size.height), b);
            for (const cv::Rect& other : boxes) EXPECT_EQ((b & other).area(), 0);
            boxes.push_back(b);
            EXPECT_GT(cv::contourArea(pts), 400.0);
            const cv::Point2f c = Centre(p);
            // Inside: paper (text lines are thin); just outside a corner: platen.
            int bright = 0;
            // Three bright corners out of four suffice, since one probe may land on a printed
            // line.
            for (int k = 0; k < 4; ++k) bright += Grey(sc.image, c + (p.corners[std::size_t(k)] - c) * 0.9f) > 150;
            EXPECT_GE(bright, 3);
            EXPECT_LT(Grey(sc.image, c + (p.corners[0] - c) * 1.08f), 70);
        }
    }
}

TEST(TurnSequence, EveryTurnIsInTheTruthAndStillFramesAreStill) {
    TurnSetup t;
    t.turns = 2;
    t.restingHands = 2;
    t.noise = false;
    TurnSequence seq(t);
    // Four events leave five still runs. A resting hand takes motionFrames / 2 in and again out,
    // so the sum holds for an even motionFrames.
    const int expected = t.stillFrames * 5 + 2 * t.motionFrames + 2 * (t.motionFrames + t.restFrames);
    ASSERT_EQ(seq.FrameCount(), expected);
    ASSERT_EQ(seq.TurnFrames().size(), 2u);
    cv::Mat f, g;
    int turnsSeen = 0;
    for (int i = 1; i < seq.FrameCount(); ++i) {
        const FrameInfo& a = seq.Info(i - 1);
        const FrameInfo& b = seq.Info(i);
        // The page number steps up on the first frame of a turn, not when the turn ends.
        if (b.page != a.page) {
            EXPECT_EQ(b.phase, Phase::Turning);
            ++turnsSeen;
        }
        if (a.phase != Phase::Still && b.phase == Phase::Still && a.phase == Phase::Turning) {
            // The recorded index is the first still frame after the turn. turnsSeen already
            // includes that turn, hence the - 1.
            EXPECT_EQ(seq.TurnFrames()[std::size_t(turnsSeen - 1)], i);
        }
    }
    EXPECT_EQ(turnsSeen, 2);
    const int settled = seq.TurnFrames()[0];
    seq.Frame(settled, f);
    seq.Frame(settled + 1, g);
    EXPECT_EQ(cv::norm(f, g, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(f, seq.PageScene(seq.Info(settled).page).image, cv::NORM_INF), 0.0);
    seq.Frame(0, g);
    EXPECT_GT(cv::norm(f, g, cv::NORM_L1) / double(f.total()), 5.0);  // a new page
    // The same page rendered at capture size lies where the preview shows it.
    SceneSetup big = seq.PageSetup(seq.Info(settled).page);
    const cv::Size preview = big.size;
    // Only the size changes, so the seed and layout stay the same. Page sizes are rounded to whole
    // pixels at both scales, so doubled positions can differ slightly.
    big.size = {preview.width * 2, preview.height * 2};
    const Scene capture = MakeScene(big);
    const Scene& shown = seq.PageScene(seq.Info(settled).page);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(capture.pages[0].corners[std::size_t(k)].x, shown.pages[0].corners[std::size_t(k)].x * 2, 3.0);
    // A resting hand stays put.
    for (int i = 1; i < seq.FrameCount(); ++i) {
        if (seq.Info(i).phase == Phase::Resting && seq.Info(i - 1).phase == Phase::Resting) {
            seq.Frame(i - 1, f);
            seq.Frame(i, g);
            EXPECT_EQ(cv::norm(f, g, cv::NORM_INF), 0.0);
            break;
        }
    }
}

TEST(TurnSequence, FlickerAndNoiseOnlyNudgeStillFrames) {
    TurnSetup t;
    t.turns = 1;
    t.flicker = true;
    t.noise = true;
    TurnSequence seq(t);
    cv::Mat a, b;
    double worst = 0;
    for (int i = 1; i < t.stillFrames; ++i) {
        seq.Frame(i - 1, a);
        seq.Frame(i, b);
        // Mean absolute difference per channel byte. The lower limit below proves that something
        // varies, the upper one that it stays mild.
        worst = std::max(worst, cv::norm(a, b, cv::NORM_L1) / double(a.total() * 3));
    }
    EXPECT_GT(worst, 0.5);
    EXPECT_LT(worst, 15.0);
    seq.Frame(-5, a);  // clamped
    seq.Frame(seq.FrameCount() + 5, b);
    EXPECT_EQ(a.size(), t.size);
}

}  // namespace
}  // namespace yp::book_scene
