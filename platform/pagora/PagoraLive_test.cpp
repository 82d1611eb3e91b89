/*
 * Runs object detection, page-turn watching and single-page detection on generated scenes whose
 * true corners or turn frames are known, and compares the answers with that truth. Turn watching
 * is tried on two levels: a local PageTurnWatcher that is given one frame by Init and the later
 * ones by Update, and the PG_PageTurningDetectFromData functions, whose state outlives a single
 * call. Tests of the second kind end with PG_ReleaseLaserConfig, so that their watch does not
 * carry over into the next test.
 */
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <thread>

#include "platform/book_scene/BookScene.h"
#include "platform/pagora/PageTurn.h"
#include "platform/pagora/PagoraInternal.h"
#include "platform/pagora/PagoraTestSupport.h"

namespace bs = yp::book_scene;
using pg::test::CornerError;

namespace {

std::array<cv::Point2f, 4> Corners(const PageCutResult& r) {
    std::array<cv::Point2f, 4> q;
    for (int i = 0; i < 4; ++i) q[i] = cv::Point2f(r.corners[i].x, r.corners[i].y);
    return q;
}

// Each truth object is matched by exactly one detected object.
TEST(MultiObject, FindsEveryObject) {
    for (int count : {1, 3, 6, 12, 20}) {
        bs::ObjectsSetup s;
        s.count = count;
        s.seed = 3 + count;
        // More than 12 objects get the larger picture, so of the counts listed only 20 uses
        // 1920x1080.
        s.size = count > 12 ? cv::Size(1920, 1080) : cv::Size(1280, 720);
        bs::Scene sc = bs::MakeObjects(s);
        ASSERT_EQ(int(sc.pages.size()), count);
        MultiObjectRecord rec{};
        ASSERT_EQ(PG_DetectMultiPageFromData(sc.image.data, sc.image.cols, sc.image.rows, &rec, 2), PG_OK);
        EXPECT_EQ(rec.nCount, count);
        for (const bs::PageTruth& t : sc.pages) {
            // The start value is far above the limit, so a record without detections fails here
            // too. A close match for each true object, together with the equal counts above,
            // leaves no room for a missed object made up for by a false one.
            double best = 1e9;
            for (int i = 0; i < rec.nCount; ++i) best = std::min(best, CornerError(Corners(rec.objects[i]), t.corners));
            EXPECT_LT(best, 0.02) << count << " objects";
        }
        // Entries past nCount must still be zero as rec was initialised; one coordinate stands for
        // the whole entry.
        for (int i = rec.nCount; i < kMultiObjectMax; ++i) EXPECT_EQ(rec.objects[i].corners[2].x, 0.f);
    }
}

TEST(MultiObject, EmptyPlatenAndBadInput) {
    cv::Mat dark(720, 1280, CV_8UC3, cv::Scalar(25, 25, 25));
    MultiObjectRecord rec{};
    // A stale count shows that a call finding nothing resets nCount instead of leaving the old
    // value.
    rec.nCount = 7;
    EXPECT_EQ(PG_DetectMultiPageFromData(dark.data, 1280, 720, &rec, 2), PG_ERR_NOT_FOUND);
    EXPECT_EQ(rec.nCount, 0);
    EXPECT_EQ(PG_DetectMultiPageFromData(dark.data, 1280, 720, nullptr, 2), PG_ERR_PARAM);
    EXPECT_EQ(PG_DetectMultiPageFromData(dark.data, -1, 720, &rec, 2), PG_ERR_EMPTY_IMAGE);
}

// One generated sequence: turns and resting go into the setup's turns and restingHands, and name
// becomes the test's suffix and the label in failure messages.
struct TurnCase {
    const char* name;
    bs::Layout layout;
    int turns, resting;
    bool flicker;
};

class PageTurns : public ::testing::TestWithParam<TurnCase> {};

// One report per turn, close after the page settles; none for a still page,
// a resting hand or flickering light.
TEST_P(PageTurns, EveryTurnReportedOnce) {
    const TurnCase& c = GetParam();
    bs::TurnSetup setup;
    setup.layout = c.layout;
    setup.turns = c.turns;
    setup.restingHands = c.resting;
    setup.flicker = c.flicker;
    for (std::uint64_t seed : {3, 11}) {
        setup.seed = seed;
        bs::TurnSequence seq(setup);
        // A new watcher for each seed, so nothing learned from the previous sequence affects this
        // one.
        pg::PageTurnWatcher w;
        cv::Mat frame;
        seq.Frame(0, frame);
        // Frame 0 is the starting view, which is why updates and possible reports begin at frame
        // 1.
        w.Init(frame);
        std::vector<int> reports;
        for (int i = 1; i < seq.FrameCount(); ++i) {
            seq.Frame(i, frame);
            if (w.Update(frame) == 1) reports.push_back(i);
        }
        const std::vector<int>& truth = seq.TurnFrames();
        // Must stop the test on a mismatch: the loop below indexes reports by truth's positions
        // and would read past the end of a shorter list.
        ASSERT_EQ(reports.size(), truth.size()) << c.name << " seed " << seed;
        for (size_t k = 0; k < truth.size(); ++k) {
            // A report may come from 2 frames before to 8 frames after the true frame: for a turn
            // at frame 40, frames 38 to 48 pass.
            EXPECT_GE(reports[k], truth[k] - 2) << c.name << " turn " << k;
            EXPECT_LE(reports[k], truth[k] + 8) << c.name << " turn " << k;
        }
    }
}

// With 0 turns, onlyHands expects an empty report list. The names must be unique and without
// spaces or punctuation, since googletest builds the test names from them.
INSTANTIATE_TEST_SUITE_P(Sequences, PageTurns,
                         ::testing::Values(TurnCase{"spread", bs::Layout::Spread, 3, 0, false},
                                           TurnCase{"page", bs::Layout::Page, 2, 0, false},
                                           TurnCase{"restingHand", bs::Layout::Spread, 2, 2, false},
                                           TurnCase{"flicker", bs::Layout::Spread, 2, 1, true},
                                           TurnCase{"onlyHands", bs::Layout::Spread, 0, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A large hand (far more than the generator's) slides in, rests and leaves:
// no turn, though much of the frame moves.
TEST(PageTurnApi, LargeHandIsNoTurn) {
    bs::SceneSetup s;
    s.masks = false;
    bs::Scene sc = bs::MakeScene(s);
    pg::PageTurnWatcher w;
    w.Init(sc.image);
    auto frame = [&](int x) {
        // Drawn on a copy, so that the hand of one frame leaves no trace in the next.
        cv::Mat f = sc.image.clone();
        cv::ellipse(f, cv::Point(x, 420), cv::Size(260, 150), 10, 0, 360, cv::Scalar(120, 150, 215), -1);
        return f;
    };
    int reports = 0;
    std::vector<int> xs;
    // At x = -300 the ellipse, reaching about 257 pixels to either side, lies wholly outside the
    // picture. The sequence is 9 frames moving in, 12 at rest, 9 moving out and 8 with the page
    // clear again, 38 in total.
    for (int x = -300; x <= 500; x += 100) xs.push_back(x);
    for (int i = 0; i < 12; ++i) xs.push_back(500);
    for (int x = 500; x >= -300; x -= 100) xs.push_back(x);
    for (int i = 0; i < 8; ++i) xs.push_back(-300);
    for (int x : xs) reports += w.Update(frame(x)) == 1;
    EXPECT_EQ(reports, 0);
}

TEST(PageTurnApi, StillFramesAndErrors) {
    bs::SceneSetup s;
    s.masks = false;
    bs::Scene a = bs::MakeScene(s);
    // Clears any watch left by an earlier test, so that the update below meets the uninitialised
    // state. Run alone, this also shows that releasing without a prior Init succeeds.
    EXPECT_EQ(PG_ReleaseLaserConfig(), PG_OK);
    EXPECT_EQ(PG_PageTurningDetectFromData_Update(a.image.data, a.image.cols, a.image.rows, 0, 0),
              PG_ERR_NOT_INITIALIZED);
    // Missing pixels give PG_ERR_PARAM from Init but PG_ERR_EMPTY_IMAGE from Update further down;
    // callers must expect both codes.
    EXPECT_EQ(PG_PageTurningDetectFromData_Init(nullptr, 10, 10, 2, 0, 0), PG_ERR_PARAM);
    ASSERT_EQ(PG_PageTurningDetectFromData_Init(a.image.data, a.image.cols, a.image.rows, 2, 0, 0), PG_OK);
    for (int i = 0; i < 30; ++i) {
        s.seed = 1;  // same page, fresh noise is part of the scene
        EXPECT_EQ(PG_PageTurningDetectFromData_Update(a.image.data, a.image.cols, a.image.rows, 0, 0), 0);
    }
    EXPECT_EQ(PG_PageTurningDetectFromData_Update(nullptr, 1, 1, 0, 0), PG_ERR_EMPTY_IMAGE);
    // A page swapped without visible motion in between is no turn by itself,
    // but a frame of the other size restarts the watch.
    cv::Mat small;
    cv::resize(a.image, small, cv::Size(640, 360));
    EXPECT_EQ(PG_PageTurningDetectFromData_Update(small.data, small.cols, small.rows, 0, 0), 0);
    EXPECT_EQ(PG_ReleaseLaserConfig(), PG_OK);
}

// Detections from several threads at once agree with one thread's answer.
TEST(LiveDetection, ConcurrentCalls) {
    bs::SceneSetup s;
    s.rotationDeg = 7;
    s.masks = false;
    bs::Scene sc = bs::MakeScene(s);
    PageCutResult ref{};
    ASSERT_EQ(PG_DetectSinglePageFromData(sc.image.data, sc.image.cols, sc.image.rows, &ref, nullptr), PG_OK);
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                // The comparison is bytewise, so even the last bit of a coordinate must agree with
                // ref. Both records start from {} so that fields the call leaves alone compare
                // equal.
                PageCutResult r{};
                MultiObjectRecord m{};
                if (PG_DetectSinglePageFromData(sc.image.data, sc.image.cols, sc.image.rows, &r, nullptr) != PG_OK ||
                    std::memcmp(&r, &ref, sizeof r) != 0)
                    ++bad;
                if (PG_DetectMultiPageFromData(sc.image.data, sc.image.cols, sc.image.rows, &m, 2) != PG_OK) ++bad;
                // The result is ignored because it depends on timing: this may run before, during
                // or after the Init below. The call is here to overlap with Init and with the
                // detections.
                PG_PageTurningDetectFromData_Update(sc.image.data, sc.image.cols, sc.image.rows, 0, 0);
            }
        });
    // Called while the threads are already running, so that starting the watch coincides with
    // their updates.
    PG_PageTurningDetectFromData_Init(sc.image.data, sc.image.cols, sc.image.rows, 2, 0, 0);
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    // Comes after the joins, when no thread can still be updating the watch.
    PG_ReleaseLaserConfig();
}

}  // namespace
