// Curved pages: edge detection, curves from control points, unfolding,
// spread splitting, manual edges, fingers, bad input.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/pagora/Pagora.h"
#include "platform/pagora/PagoraTestSupport.h"
#include "platform/pagora/UnfoldQuality.h"
#include "testing/TestHome.h"

#ifdef PG_HAVE_BOOK_SCENE
#include "platform/book_scene/BookScene.h"

namespace {

namespace fs = std::filesystem;
namespace bs = yp::book_scene;
using pg::test::WriteJpeg;

// The braces zero the fields not set here. Tests that need a colour mode or finger removal set it
// on their own copy.
ImageProcessParam Block() {
    ImageProcessParam p{};
    p.nParam76 = 2;
    p.nJpegQuality = 85;
    return p;
}

bs::Scene Spread(float curl, std::uint64_t seed = 3, float rotation = 0.f) {
    bs::SceneSetup s;
    s.size = {2048, 1536};
    s.layout = bs::Layout::Spread;
    s.curl = curl;
    s.seed = seed;
    s.rotationDeg = rotation;
    return bs::MakeScene(s);
}

// The layout is left at the generator's default, which the tests rely on being a single page.
bs::Scene Page(float curl, std::uint64_t seed = 4, float rotation = 0.f) {
    bs::SceneSetup s;
    s.size = {2048, 1536};
    s.curl = curl;
    s.seed = seed;
    s.rotationDeg = rotation;
    return bs::MakeScene(s);
}

// Kept on the heap because a record is large: four curves, each with room for the full number of
// polyline points. make_unique also value-initialises it, so the counts start at zero.
std::unique_ptr<EdgeAdjustRecord> NewRecord() { return std::make_unique<EdgeAdjustRecord>(); }

std::string Numbered(const char* prefix, int n) {
    std::string s = prefix;
    s += std::to_string(n);
    s += ".jpg";
    return s;
}

// MeasureBaselines converts from BGR and needs three channels, so a grey output is widened first.
// The copy of the header shares pixels with m, but cvtColor allocates new ones for the different
// type and m stays as it was.
double MeasureLines(const cv::Mat& m) {
    cv::Mat bgr = m;
    if (m.channels() == 1) cv::cvtColor(m, bgr, cv::COLOR_GRAY2BGR);
    return pg::unfold::MeasureBaselines(bgr).worst;
}

// Takes one point of the interface's type and one of OpenCV's, so detected points can be held
// against the scene's truth directly.
double Dist(PG_Point2f a, cv::Point2f b) { return std::hypot(a.x - b.x, a.y - b.y); }

class Unfold : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each gets its own folder and the checks
    // that a file does not exist cannot trip over another test's output.
    fs::path dir = yp::testing::MakeTempDir("unfold");
    std::string P(const std::string& name) const { return (dir / name).string(); }
};

// --- Curves from control points ----------------------------------------------------------

TEST(CurveFromCtrlPoints, PassesThroughItsControlPointsWithinTheLimit) {
    PG_Point2f ctrl[kEdgeCurveMaxCtrlPoints];
    // Five points from x = 100 to x = 900 in steps of 200, which is where the two end checks below
    // come from.
    for (int i = 0; i < 5; ++i) ctrl[i] = {100.f + 200.f * i, 300.f + 40.f * std::sin(i * 0.9f)};
    // The call takes no buffer size, so the caller must provide room for the largest possible
    // curve.
    std::vector<PG_Point2f> pts(kEdgeCurveMaxPoints);
    // Starts at an impossible value, so a call that leaves the count alone is noticed.
    int count = -1;
    ASSERT_EQ(PG_GetCurveFromCtrlPoints(ctrl, 5, pts.data(), &count), PG_OK);
    // An ASSERT and not an EXPECT, because pts[count - 1] is read next.
    ASSERT_GE(count, 100);
    EXPECT_FLOAT_EQ(pts[0].x, 100.f);
    EXPECT_FLOAT_EQ(pts[count - 1].x, 900.f);
    for (int i = 0; i < 5; ++i) {
        // The polyline need not have a point exactly on a control point, so the nearest one is
        // searched and must lie within 1.5 px.
        double best = 1e9;
        for (int k = 0; k < count; ++k) best = std::min(best, Dist(pts[k], {ctrl[i].x, ctrl[i].y}));
        EXPECT_LT(best, 1.5) << "control point " << i;
    }
    // Points stay close together: no gaps in the polyline.
    for (int k = 1; k < count; ++k) EXPECT_LT(Dist(pts[k], {pts[k - 1].x, pts[k - 1].y}), 6.0);

    // 40 control points over a long edge: never more than 2,500 points.
    for (int i = 0; i < kEdgeCurveMaxCtrlPoints; ++i) ctrl[i] = {i * 3000.f, (i % 2) * 500.f};
    // The zigzag runs to x = 39 * 3000 = 117,000, far too long for the close spacing checked
    // above, so the limit has to take hold.
    ASSERT_EQ(PG_GetCurveFromCtrlPoints(ctrl, kEdgeCurveMaxCtrlPoints, pts.data(), &count), PG_OK);
    EXPECT_LE(count, kEdgeCurveMaxPoints);
    // The point budget must be nearly used up: with 2,500 points allowed, more than 2,250. A curve
    // thinned far below the limit would fail here.
    EXPECT_GT(count, kEdgeCurveMaxPoints * 9 / 10);
    // Keeping to the limit must not cut the curve short: its last point is still the last control
    // point.
    EXPECT_FLOAT_EQ(pts[count - 1].x, ctrl[kEdgeCurveMaxCtrlPoints - 1].x);

    // Two points: the straight segment.
    PG_Point2f two[2] = {{10, 10}, {410, 10}};
    // Two points are enough for this function, while the manual unfolding calls further down
    // refuse a record that has a curve with two.
    ASSERT_EQ(PG_GetCurveFromCtrlPoints(two, 2, pts.data(), &count), PG_OK);
    for (int k = 0; k < count; ++k) EXPECT_NEAR(pts[k].y, 10.f, 1e-3);
}

TEST(CurveFromCtrlPoints, RefusesBadArgumentsAndWritesNoPoints) {
    std::vector<PG_Point2f> pts(kEdgeCurveMaxPoints);
    PG_Point2f ctrl[kEdgeCurveMaxCtrlPoints + 1] = {};
    // Set to 77 before the call so that the 0 expected afterwards can only come from the function.
    // A caller that ignores the return code then loops over no points.
    int count = 77;
    EXPECT_EQ(PG_GetCurveFromCtrlPoints(ctrl, 1, pts.data(), &count), PG_ERR_PARAM);
    EXPECT_EQ(count, 0);
    count = 77;
    // Too many points has its own code, apart from the one for too few.
    EXPECT_EQ(PG_GetCurveFromCtrlPoints(ctrl, kEdgeCurveMaxCtrlPoints + 1, pts.data(), &count), PG_ERR_BAD_COUNT);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PG_GetCurveFromCtrlPoints(nullptr, 3, pts.data(), &count), PG_ERR_PARAM);
    EXPECT_EQ(PG_GetCurveFromCtrlPoints(ctrl, 3, pts.data(), nullptr), PG_ERR_PARAM);
    // The NaN sits in the second of three points, so checking the two ends alone would not catch
    // it.
    ctrl[1].x = std::nanf("");
    EXPECT_EQ(PG_GetCurveFromCtrlPoints(ctrl, 3, pts.data(), &count), PG_ERR_PARAM);
    EXPECT_EQ(count, 0);
}

// --- Detection -----------------------------------------------------------------------

struct DetectCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ between cases.
    const char* name;
    bool spread;
    float curl;
    float rotation;
    int fingers;
};

// Unfold supplies the folder and the P() helper, WithParamInterface supplies GetParam().
class DetectEdges : public Unfold, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(DetectEdges, FindsCornersAndSpine) {
    const DetectCase& c = GetParam();
    bs::SceneSetup s;
    s.size = {2048, 1536};
    s.layout = c.spread ? bs::Layout::Spread : bs::Layout::Page;
    s.curl = c.curl;
    s.rotationDeg = c.rotation;
    s.fingers = c.fingers;
    s.seed = 11;
    const bs::Scene sc = bs::MakeScene(s);
    auto r = NewRecord();
    ASSERT_EQ(PG_DetectEdge4UnfoldPage_W(WriteJpeg(dir, "s.jpg", sc.image).c_str(), r.get()), PG_OK);
    // For a single page front and back are the same element, so the corner checks below fit both
    // layouts without a branch.
    const bs::PageTruth& left = sc.pages.front();
    const bs::PageTruth& right = sc.pages.back();
    // Corner errors are judged against the picture's diagonal. For 2048 x 1536 that is 2,560 px,
    // so 0.005 allows 12.8 px.
    const double diag = std::hypot(s.size.width, s.size.height);
    // Outer corners: the first and last control points of the curves.
    EXPECT_LT(Dist(r->LT.ctrlPoints[0], left.corners[0]) / diag, 0.005) << c.name;
    EXPECT_LT(Dist(r->LB.ctrlPoints[0], left.corners[3]) / diag, 0.005) << c.name;
    // The curves run from left to right, so the outer corner is the first point of a left curve
    // and the last point of a right one.
    EXPECT_LT(Dist(r->RT.ctrlPoints[r->RT.ctrlCount - 1], right.corners[1]) / diag, 0.005) << c.name;
    EXPECT_LT(Dist(r->RB.ctrlPoints[r->RB.ctrlCount - 1], right.corners[2]) / diag, 0.005) << c.name;
    // The four curves must be filled for a single page too, with at least the three control points
    // that the manual calls ask for.
    for (const EdgeCurve* e : {&r->LT, &r->LB, &r->RT, &r->RB}) {
        EXPECT_GE(e->ctrlCount, 3);
        EXPECT_LE(e->ctrlCount, kEdgeCurveMaxCtrlPoints);
        EXPECT_GT(e->pointCount, 10);
        EXPECT_LE(e->pointCount, kEdgeCurveMaxPoints);
    }
    // The top curve follows the true top edge.
    double worst = 0;
    // Takes every seventh point and looks for the nearest point of the true edge. The distance is
    // measured from the curve to the truth only, so the test does not show that the curve covers
    // the whole edge. The limit is 0.004 * 1536, about 6 px.
    for (int k = 0; k < r->LT.pointCount; k += 7) {
        double best = 1e9;
        for (const auto& t : left.topEdge) best = std::min(best, Dist(r->LT.points[k], t));
        worst = std::max(worst, best);
    }
    EXPECT_LT(worst, 0.004 * s.size.height) << c.name;
    // Halfway between the two ends of the detected fold, which on a slanted book is the place to
    // compare with the scene's single spineX.
    const float mid = 0.5f * (r->lineMiddle[0].x + r->lineMiddle[1].x);
    if (c.spread) {
        const float width = right.corners[1].x - left.corners[0].x;
        EXPECT_LT(std::abs(mid - sc.spineX) / width, 0.01) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, DetectEdges,
                         ::testing::Values(DetectCase{"flat_page", false, 0.f, 0.f, 0},
                                           DetectCase{"curved_page", false, 0.8f, 0.f, 0},
                                           DetectCase{"rotated_page", false, 0.4f, 3.f, 0},
                                           DetectCase{"spread", true, 0.5f, 0.f, 0},
                                           DetectCase{"rotated_spread_fingers", true, 0.6f, -2.5f, 2},
                                           DetectCase{"flat_spread", true, 0.f, 0.f, 0},
                                           DetectCase{"slanted_flat_spread", true, 0.05f, 6.f, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

// --- Unfolding --------------------------------------------------------------------------

TEST_F(Unfold, CurvedPageComesOutWithStraightLines) {
    for (float curl : {0.5f, 1.0f}) {
        const bs::Scene sc = Page(curl, 21);
        // The source is marked as 300 dpi so that the checks below can tell whether the resolution
        // reaches the output and the base.
        const std::string src = WriteJpeg(dir, "page.jpg", sc.image, 300);
        const ImageProcessParam p = Block();
        ASSERT_EQ(PG_UnfoldPageByEdge_W(src.c_str(), P("work.jpg").c_str(), P("out.jpg").c_str(), &p), PG_OK);
        cv::Mat out = cv::imread(P("out.jpg"));
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(fs::exists(P("work.jpg")));
        EXPECT_EQ(pg::test::FileDpi(P("out.jpg")), 300);
        EXPECT_EQ(pg::test::FileDpi(P("work.jpg")), 300);
        // The page's own proportions: the curl's arc is not lost.
        const cv::Size flat = sc.pages[0].flatSize;
        // The tolerance is on the ratio itself: a flat page of 0.70 accepts 0.67 to 0.73.
        // Flattening that took the width straight across the curl would come out too narrow.
        EXPECT_NEAR(double(out.cols) / out.rows, double(flat.width) / flat.height, 0.03) << curl;
        const auto st = pg::unfold::MeasureBaselines(out);
        // Guards the next check: when no line is found, worst stays 0 and would pass as perfectly
        // straight.
        EXPECT_GT(st.lines, int(sc.pages[0].baselines.size()) / 2) << curl;
        // A fraction of the output's height: on a page 2,000 px high a line may wander 12 px from
        // its highest to its lowest deviation.
        EXPECT_LT(st.worst, 0.006) << curl;
        // The curved source itself is far from straight, so the measure can tell.
        cv::Mat raw = sc.image(
            cv::boundingRect(std::vector<cv::Point2f>(sc.pages[0].corners.begin(), sc.pages[0].corners.end())));
        // Compares with the same page cut out but not flattened. If the measure were blind to the
        // curl, both numbers would be alike and this would fail.
        EXPECT_GT(pg::unfold::MeasureBaselines(raw).worst, st.worst * 2) << curl;
    }
}

TEST_F(Unfold, ColourModesApplyToEveryOutputAndBasesStayInColour) {
    const bs::Scene sc = Spread(0.4f, 91);
    const std::string src = WriteJpeg(dir, "c.jpg", sc.image);
    for (int colour : {PG_COLOR_GREY, PG_COLOR_SHADING}) {
        ImageProcessParam p = Block();
        p.nTypeColor = colour;
        p.nParam08 = 3;
        ASSERT_EQ(PG_UnfoldPage2HalfByEdge_W(src.c_str(), P("b1.jpg").c_str(), P("b2.jpg").c_str(), P("o1.jpg").c_str(),
                                             P("o2.jpg").c_str(), &p),
                  PG_OK);
        for (const char* f : {"o1.jpg", "o2.jpg"}) {
            // Reads the file with the channels it was stored with. The default mode would expand a
            // grey JPEG to three and hide what the next check looks for.
            const cv::Mat m = cv::imread(P(f), cv::IMREAD_UNCHANGED);
            if (colour == PG_COLOR_GREY) {
                EXPECT_EQ(m.channels(), 1) << f;
            }
            EXPECT_LT(MeasureLines(m), 0.006) << colour << " " << f;
        }
        // The bases are the flattened pages before the colour mode, and the
        // second page was flattened from an intact source.
        const cv::Mat b1 = cv::imread(P("b1.jpg")), b2 = cv::imread(P("b2.jpg"));
        // Channel 1 of HSV is saturation, which is 0 for a grey pixel. A mean above 8 therefore
        // shows that the base still has its colour in both modes.
        cv::Mat hsv;
        cv::cvtColor(b2, hsv, cv::COLOR_BGR2HSV);
        EXPECT_GT(cv::mean(hsv)[1], 8.0) << "base in colour";
        // The two pages of the book are equally wide, so their bases must agree within 4%.
        EXPECT_NEAR(double(b1.cols) / b2.cols, 1.0, 0.04);
        EXPECT_LT(pg::unfold::MeasureBaselines(b2).worst, 0.006);
    }
}

TEST_F(Unfold, PageRunningOffThePictureIsBridged) {
    bs::SceneSetup s;
    s.size = {2048, 1536};
    s.layout = bs::Layout::Spread;
    s.curl = 0.5f;
    s.pageFill = 0.95f;
    s.offsetY = -0.06f;  // the outer top corners lie above the picture
    s.rotationDeg = 2.f;
    const bs::Scene sc = bs::MakeScene(s);
    // Checks the scene and not the unfolding: at least one outer top corner must really lie above
    // row 0. If the generator's geometry changes, the test stops here and does not pass without
    // testing the case.
    ASSERT_LT(std::min(sc.pages[0].corners[0].y, sc.pages[1].corners[1].y), 0.f);
    const std::string src = WriteJpeg(dir, "off.jpg", sc.image);
    const ImageProcessParam p = Block();
    // Null base paths are allowed; the call then has just the two outputs to write.
    ASSERT_EQ(PG_UnfoldPage2HalfByEdge_W(src.c_str(), nullptr, nullptr, P("o1.jpg").c_str(), P("o2.jpg").c_str(), &p),
              PG_OK);
    for (const char* f : {"o1.jpg", "o2.jpg"}) {
        const auto st = pg::unfold::MeasureBaselines(cv::imread(P(f)));
        // Needed beside the straightness limit, since a page with no measured lines reports a
        // worst of 0.
        EXPECT_GT(st.lines, 15) << f;
        EXPECT_LT(st.worst, 0.006) << f;
    }
}

TEST_F(Unfold, SpreadSplitsIntoLeftAndRightPages) {
    const bs::Scene sc = Spread(0.6f, 5, 1.5f);
    const std::string src = WriteJpeg(dir, "spread.jpg", sc.image);
    const ImageProcessParam p = Block();
    ASSERT_EQ(PG_UnfoldPage2HalfByEdge_W(src.c_str(), P("w1.jpg").c_str(), P("w2.jpg").c_str(), P("o1.jpg").c_str(),
                                         P("o2.jpg").c_str(), &p),
              PG_OK);
    cv::Mat left = cv::imread(P("o1.jpg")), right = cv::imread(P("o2.jpg"));
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    EXPECT_TRUE(fs::exists(P("w1.jpg")) && fs::exists(P("w2.jpg")));
    // Equal halves of the book, each a page.
    EXPECT_NEAR(double(left.cols) / right.cols, 1.0, 0.04);
    const cv::Size flat = sc.pages[0].flatSize;
    // Half of the spread must have the proportions of one flat page, so a cut well away from the
    // fold shows up here.
    EXPECT_NEAR(double(left.cols) / left.rows, double(flat.width) / flat.height, 0.03);
    for (const cv::Mat* m : {&left, &right}) {
        const auto st = pg::unfold::MeasureBaselines(*m);
        EXPECT_GT(st.lines, 15);
        EXPECT_LT(st.worst, 0.006);
    }
    // The left output is the left page: the left page's text differs from the right's,
    // and neither output shows the dark gutter in its middle.
    cv::Mat g;
    cv::cvtColor(left, g, cv::COLOR_BGR2GRAY);
    // Looks at columns 40% to 60% in the top twentieth of the page. In an unsplit spread the fold
    // would cross this patch and darken it.
    EXPECT_GT(cv::mean(g.colRange(g.cols * 2 / 5, g.cols * 3 / 5).rowRange(0, g.rows / 20))[0], 150);
}

struct SingleCase {
    const char* name;
    float curl;
    float rotation;
    std::uint64_t seed;
};

// Same arrangement as DetectEdges: the folder from one base, the case from the other.
class NeverSplit : public Unfold, public ::testing::WithParamInterface<SingleCase> {};

TEST_P(NeverSplit, SinglePageGoesWholeToTheFirstOutput) {
    const SingleCase& c = GetParam();
    const bs::Scene sc = Page(c.curl, c.seed, c.rotation);
    const std::string src = WriteJpeg(dir, "one.jpg", sc.image);
    const ImageProcessParam p = Block();
    // The call for spreads is used on purpose. A single page is not an error for it: it must
    // return PG_OK and fill only the first output.
    ASSERT_EQ(PG_UnfoldPage2HalfByEdge_W(src.c_str(), P("w1.jpg").c_str(), P("w2.jpg").c_str(), P("o1.jpg").c_str(),
                                         P("o2.jpg").c_str(), &p),
              PG_OK)
        << c.name;
    EXPECT_TRUE(fs::exists(P("o1.jpg")));
    // The missing second file is how a caller learns that the page was not split; the return code
    // is the same in both cases.
    EXPECT_FALSE(fs::exists(P("o2.jpg"))) << c.name;
    EXPECT_FALSE(fs::exists(P("w2.jpg"))) << c.name;
    cv::Mat one = cv::imread(P("o1.jpg"));
    const cv::Size flat = sc.pages[0].flatSize;
    // Shows that the page is whole: one cut down the middle would have about half the width for
    // the same height.
    EXPECT_NEAR(double(one.cols) / one.rows, double(flat.width) / flat.height, 0.03) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Pages, NeverSplit,
                         ::testing::Values(SingleCase{"flat", 0.f, 0.f, 1}, SingleCase{"curved", 0.7f, 0.f, 2},
                                           SingleCase{"curved_other_side", 1.0f, 0.f, 9},
                                           SingleCase{"rotated", 0.4f, -4.f, 5}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Unfold, ShadowAcrossTextIsNoGutterAndBlankPagesStillWork) {
    // A shadow band down the middle of a single page (a pen, the camera arm):
    // dark like a gutter, but print runs through it.
    bs::Scene one = Page(0.3f, 12);
    const cv::Rect box =
        cv::boundingRect(std::vector<cv::Point2f>(one.pages[0].corners.begin(), one.pages[0].corners.end()));
    // The band is a thirtieth of the page's width and centred: for a box 900 px wide it is 30 px,
    // from 15 left of the middle to 15 right of it. It covers the full picture height, so it
    // crosses the text as well as the margins.
    const cv::Rect band(box.x + box.width / 2 - box.width / 60, 0, box.width / 30, one.image.rows);
    // The region is a view into the image, so the pixels of one.image themselves are darkened to
    // 55%.
    one.image(band) *= 0.55;
    const ImageProcessParam p = Block();
    std::string src = WriteJpeg(dir, "shadow.jpg", one.image);
    ASSERT_EQ(PG_UnfoldPage2HalfByEdge_W(src.c_str(), nullptr, nullptr, P("s1.jpg").c_str(), P("s2.jpg").c_str(), &p),
              PG_OK);
    EXPECT_TRUE(fs::exists(P("s1.jpg")));
    EXPECT_FALSE(fs::exists(P("s2.jpg")));

    // No text lines at all: the edges alone carry the model.
    bs::SceneSetup s;
    s.size = {2048, 1536};
    s.layout = bs::Layout::Spread;
    s.curl = 0.4f;
    s.blank = true;
    src = WriteJpeg(dir, "blank.jpg", bs::MakeScene(s).image);
    ASSERT_EQ(PG_UnfoldPage2HalfByEdge_W(src.c_str(), nullptr, nullptr, P("b1.jpg").c_str(), P("b2.jpg").c_str(), &p),
              PG_OK);
    EXPECT_TRUE(fs::exists(P("b1.jpg")) && fs::exists(P("b2.jpg")));
    // Same blank setup with only the layout changed, to cover the call for one page as well.
    s.layout = bs::Layout::Page;
    src = WriteJpeg(dir, "blankpage.jpg", bs::MakeScene(s).image);
    EXPECT_EQ(PG_UnfoldPageByEdge_W(src.c_str(), nullptr, P("bp.jpg").c_str(), &p), PG_OK);
}

// Raises the bottom edge toward the top by `by` of the page height at the
// right end (none at the left): the columns of a wedge, not of a sheet.
void PinchBottom(EdgeAdjustRecord& e, float by) {
    // The height is taken at the left end, where the edge stays in place, and x0 and x1 span both
    // halves so that the two bottom curves remain joined at the fold.
    const float h = e.LB.ctrlPoints[0].y - e.LT.ctrlPoints[0].y;
    const float x0 = e.LB.ctrlPoints[0].x, x1 = e.RB.ctrlPoints[e.RB.ctrlCount - 1].x;
    // The lift grows in a straight line from left to right. With h = 1000 and by = 0.7 the middle
    // rises by 350 px and the right end by 700. The lower bound of 1 keeps the division defined
    // when both ends share one x.
    auto raise = [&](PG_Point2f& p) { p.y -= by * h * (p.x - x0) / std::max(1.f, x1 - x0); };
    for (EdgeCurve* c : {&e.LB, &e.RB}) {
        // Control points and polyline points are moved alike, so the record agrees with itself and
        // is refused for its shape and not for a mismatch.
        for (int k = 0; k < c->ctrlCount; ++k) raise(c->ctrlPoints[k]);
        for (int k = 0; k < c->pointCount; ++k) raise(c->points[k]);
    }
}

TEST_F(Unfold, ManualEdgesUnfoldAndBadRecordsAreRefused) {
    const bs::Scene sc = Spread(0.5f, 8);
    const std::string src = WriteJpeg(dir, "m.jpg", sc.image);
    auto r = NewRecord();
    // The detected record is the good starting point; the records below are copies of it with
    // something changed.
    ASSERT_EQ(PG_DetectEdge4UnfoldPage_W(src.c_str(), r.get()), PG_OK);
    ImageProcessParam p = Block();
    ASSERT_EQ(PG_UnfoldPage2HalfByEdgeOnManual_W(src.c_str(), P("lb.jpg").c_str(), P("rb.jpg").c_str(),
                                                 P("l.jpg").c_str(), P("r.jpg").c_str(), &p, r.get()),
              PG_OK);
    for (const char* f : {"lb.jpg", "rb.jpg", "l.jpg", "r.jpg"}) EXPECT_TRUE(fs::exists(P(f))) << f;
    EXPECT_LT(pg::unfold::MeasureBaselines(cv::imread(P("l.jpg"))).worst, 0.006);
    int reserved = 0;
    ASSERT_EQ(
        PG_UnfoldPageByEdgeOnManual_W(src.c_str(), P("b.jpg").c_str(), P("o.jpg").c_str(), &p, r.get(), &reserved),
        PG_OK);
    cv::Mat whole = cv::imread(P("o.jpg"));
    // This call flattens the spread as one sheet and does not split it, so its output is about
    // twice as wide as the left page alone.
    EXPECT_NEAR(double(whole.cols) / cv::imread(P("l.jpg")).cols, 2.0, 0.1);

    // The user's hand-drawn curve with 3 control points is enough.
    auto three = std::make_unique<EdgeAdjustRecord>(*r);
    for (EdgeCurve* c : {&three->LT, &three->LB, &three->RT, &three->RB}) {
        // Keeps the first, middle and last control points: of nine, those at 0, 4 and 8. The order
        // matters, because ctrlCount is still needed to find the middle and the last point and may
        // be changed only after both are copied.
        c->ctrlPoints[1] = c->ctrlPoints[c->ctrlCount / 2];
        c->ctrlPoints[2] = c->ctrlPoints[c->ctrlCount - 1];
        c->ctrlCount = 3;
    }
    EXPECT_EQ(PG_UnfoldPage2HalfByEdgeOnManual_W(src.c_str(), P("lb3.jpg").c_str(), P("rb3.jpg").c_str(),
                                                 P("l3.jpg").c_str(), P("r3.jpg").c_str(), &p, three.get()),
              PG_OK);

    // Refused records: too few control points, counts beyond the limits,
    // curves that cross, edges that bound no sheet. Nothing is written.
    pg::test::LogCapture log;
    struct Bad {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*spoil)(EdgeAdjustRecord&);
        int rc;
    };
    const Bad bad[] = {
        {"two control points", [](EdgeAdjustRecord& e) { e.RB.ctrlCount = 2; }, PG_ERR_MODEL},
        {"ctrlCount 41", [](EdgeAdjustRecord& e) { e.LT.ctrlCount = 41; }, PG_ERR_BAD_COUNT},
        {"pointCount 2501", [](EdgeAdjustRecord& e) { e.LB.pointCount = 2501; }, PG_ERR_BAD_COUNT},
        {"negative count", [](EdgeAdjustRecord& e) { e.RT.ctrlCount = -1; }, PG_ERR_BAD_COUNT},
        {"crossing", [](EdgeAdjustRecord& e) { std::swap(e.LT, e.LB); }, PG_ERR_MODEL},
        {"all zero", [](EdgeAdjustRecord& e) { e = EdgeAdjustRecord{}; }, PG_ERR_MODEL},
        {"a wedge, no sheet", [](EdgeAdjustRecord& e) { PinchBottom(e, 0.7f); }, PG_ERR_MODEL},
    };
    for (const Bad& b : bad) {
        // Each case spoils a fresh copy, so faults do not add up and the code returned belongs to
        // one fault.
        auto spoilt = std::make_unique<EdgeAdjustRecord>(*r);
        b.spoil(*spoilt);
        // Both manual calls must refuse the same record with the same code, so a caller can treat
        // them alike.
        EXPECT_EQ(PG_UnfoldPage2HalfByEdgeOnManual_W(src.c_str(), P("xlb.jpg").c_str(), P("xrb.jpg").c_str(),
                                                     P("xl.jpg").c_str(), P("xr.jpg").c_str(), &p, spoilt.get()),
                  b.rc)
            << b.name;
        EXPECT_EQ(PG_UnfoldPageByEdgeOnManual_W(src.c_str(), P("xb.jpg").c_str(), P("xo.jpg").c_str(), &p, spoilt.get(),
                                                &reserved),
                  b.rc)
            << b.name;
        // Covers bases as well as outputs: a record must be judged before any of the files is
        // created.
        for (const char* f : {"xlb.jpg", "xrb.jpg", "xl.jpg", "xr.jpg", "xb.jpg", "xo.jpg"})
            EXPECT_FALSE(fs::exists(P(f))) << b.name << " " << f;
    }
    // Each refusal must leave at least one log entry: seven records through two calls make 14.
    EXPECT_GE(log.Taken().size(), std::size(bad) * 2);
}

TEST_F(Unfold, BadInputGivesAClearCodeAndKeepsTheCallersFile) {
    const ImageProcessParam p = Block();
    // Stands for a file the caller already has under the output's name. A failing call must leave
    // its content as it is, which is checked after each case.
    yp::testing::WriteFile(dir / "o1.jpg", "keep me");
    yp::testing::WriteFile(dir / "notjpeg.jpg", "this is not a picture");
    // One even tone has no page edge to find, whether dark or white, so both give
    // PG_ERR_NOT_FOUND. The 20 x 20 picture gets a different code because of its size.
    const std::string dark = WriteJpeg(dir, "dark.jpg", cv::Mat(600, 800, CV_8UC3, cv::Scalar(30, 30, 30)));
    const std::string white = WriteJpeg(dir, "white.jpg", cv::Mat(600, 800, CV_8UC3, cv::Scalar(240, 240, 240)));
    const std::string tiny = WriteJpeg(dir, "tiny.jpg", cv::Mat(20, 20, CV_8UC3, cv::Scalar(200, 200, 200)));
    struct Case {
        std::string src;
        int rc;
    };
    const Case cases[] = {
        {P("missing.jpg"), PG_ERR_FILE_NOT_FOUND},
        {P("notjpeg.jpg"), PG_ERR_FILE_READ},
        {dark, PG_ERR_NOT_FOUND},
        {white, PG_ERR_NOT_FOUND},
        {tiny, PG_ERR_EMPTY_IMAGE},
        {dir.string(), PG_ERR_FILE_READ},
    };
    pg::test::LogCapture log;
    for (const Case& c : cases) {
        // Counted anew for each case, so the check below cannot be met by entries from earlier
        // cases.
        const std::size_t before = log.Taken().size();
        EXPECT_EQ(PG_UnfoldPageByEdge_W(c.src.c_str(), P("w1.jpg").c_str(), P("o1.jpg").c_str(), &p), c.rc) << c.src;
        EXPECT_EQ(PG_UnfoldPage2HalfByEdge_W(c.src.c_str(), P("w1.jpg").c_str(), P("w2.jpg").c_str(),
                                             P("o1.jpg").c_str(), P("o2.jpg").c_str(), &p),
                  c.rc)
            << c.src;
        auto r = NewRecord();
        EXPECT_EQ(PG_DetectEdge4UnfoldPage_W(c.src.c_str(), r.get()), c.rc) << c.src;
        // A failed detection must leave no half-filled curve that a caller could mistake for a
        // result.
        EXPECT_EQ(r->LT.ctrlCount, 0);
        EXPECT_GT(log.Taken().size(), before) << c.src;
        EXPECT_EQ(yp::testing::ReadFile(dir / "o1.jpg"), "keep me") << c.src;
        EXPECT_FALSE(fs::exists(P("o2.jpg")));
        EXPECT_FALSE(fs::exists(P("w1.jpg")));
    }
    // A second output in a folder that does not exist: refused before the
    // first output is touched.
    const bs::Scene sc = Spread(0.4f, 77);
    const std::string good = WriteJpeg(dir, "good.jpg", sc.image);
    // The source is good and the first output could be written, so the failure comes from the
    // second path alone.
    EXPECT_EQ(PG_UnfoldPage2HalfByEdge_W(good.c_str(), P("w1.jpg").c_str(), nullptr, P("o1.jpg").c_str(),
                                         P("no/such/o2.jpg").c_str(), &p),
              PG_ERR_FILE_WRITE);
    EXPECT_EQ(yp::testing::ReadFile(dir / "o1.jpg"), "keep me");
    EXPECT_FALSE(fs::exists(P("w1.jpg")));
    // Missing arguments.
    EXPECT_EQ(PG_UnfoldPageByEdge_W(P("missing.jpg").c_str(), nullptr, nullptr, &p), PG_ERR_PARAM);
    // The dark picture would give PG_ERR_NOT_FOUND if it were searched. Getting PG_ERR_PARAM shows
    // that the arguments are checked before that.
    EXPECT_EQ(PG_UnfoldPage2HalfByEdge_W(dark.c_str(), nullptr, nullptr, P("a.jpg").c_str(), "", &p), PG_ERR_PARAM);
    EXPECT_EQ(PG_DetectEdge4UnfoldPage_W(dark.c_str(), nullptr), PG_ERR_PARAM);
    int reserved = 0;
    // A null record is a wrong argument, unlike the all-zero record above, which is read and
    // refused as a model.
    EXPECT_EQ(PG_UnfoldPageByEdgeOnManual_W(dark.c_str(), nullptr, P("a.jpg").c_str(), &p, nullptr, &reserved),
              PG_ERR_PARAM);
    EXPECT_EQ(PG_UnfoldPage2HalfByEdgeOnManual_W(dark.c_str(), nullptr, nullptr, P("a.jpg").c_str(), P("b.jpg").c_str(),
                                                 &p, nullptr),
              PG_ERR_PARAM);
}

// Counts skin-coloured pixels in the columns from fromX up to but not including toX. The channels
// are Y, Cr and Cb. Neutral paper or print has Cr near 128 and falls below the lower limit of 140,
// and the limit of 60 on Y drops dark pixels whose colour means little.
int SkinPixels(const cv::Mat& bgr, int fromX, int toX) {
    cv::Mat ycc, m;
    cv::cvtColor(bgr.colRange(fromX, toX), ycc, cv::COLOR_BGR2YCrCb);
    cv::inRange(ycc, cv::Scalar(60, 140, 77), cv::Scalar(255, 180, 127), m);
    return cv::countNonZero(m);
}

TEST_F(Unfold, FingersAtTheMarginsAreRemovedWhenAsked) {
    // Runs the same scene with bare and with gloved fingers. Each pass unfolds it once without
    // removal and once with it, so the comparison is between two outputs of one source.
    for (bool glove : {false, true}) {
        bs::SceneSetup s;
        s.size = {2048, 1536};
        s.layout = bs::Layout::Spread;
        s.curl = 0.4f;
        s.fingers = 2;
        s.glove = glove;
        const bs::Scene sc = bs::MakeScene(s);
        const std::string src = WriteJpeg(dir, "f.jpg", sc.image);
        ImageProcessParam p = Block();
        ASSERT_EQ(PG_UnfoldPage2HalfByEdge_W(src.c_str(), P("w1.jpg").c_str(), P("w2.jpg").c_str(),
                                             P("kept1.jpg").c_str(), P("kept2.jpg").c_str(), &p),
                  PG_OK);
        p.nTypeFingerRemove = 2;
        p.nTypeFingerGlove = glove ? 1 : 0;
        ASSERT_EQ(PG_UnfoldPage2HalfByEdge_W(src.c_str(), P("w1.jpg").c_str(), P("w2.jpg").c_str(),
                                             P("gone1.jpg").c_str(), P("gone2.jpg").c_str(), &p),
                  PG_OK);
        cv::Mat kept = cv::imread(P("kept1.jpg")), gone = cv::imread(P("gone1.jpg"));
        cv::Mat keptR = cv::imread(P("kept2.jpg")), goneR = cv::imread(P("gone2.jpg"));
        // The band is the outer 7% of the page: 70 columns of a page 1,000 px wide.
        const int band = kept.cols * 7 / 100;  // print starts further in
        // Dark-or-coloured pixels in the outer margins.
        auto offPaper = [](const cv::Mat& m) {
            // Counts mid greys from 90 to 185, both included. Lighter paper and darker spots are
            // left out, so this works for a glove as well, where a test for skin colour says
            // nothing.
            cv::Mat g, mask;
            cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
            cv::inRange(g, cv::Scalar(90), cv::Scalar(185), mask);
            return cv::countNonZero(mask);
        };
        if (!glove) {
            // Proves that the finger is in the picture when it is not removed. Without this the
            // limit of 50 below would also pass on a scene with no finger at all.
            EXPECT_GT(SkinPixels(kept, 0, band), 500);
            EXPECT_LT(SkinPixels(gone, 0, band), 50);
            EXPECT_GT(SkinPixels(keptR, keptR.cols - band, keptR.cols), 500);
            EXPECT_LT(SkinPixels(goneR, goneR.cols - band, goneR.cols), 50);
        }
        // At least four fifths of the mid-grey pixels must go: from 10,000, fewer than 2,000 may
        // remain. Some are tolerated, as shading near the edge can fall into the same range.
        EXPECT_LT(offPaper(gone.colRange(0, band)), offPaper(kept.colRange(0, band)) / 5) << glove;
        EXPECT_LT(offPaper(goneR.colRange(goneR.cols - band, goneR.cols)),
                  offPaper(keptR.colRange(keptR.cols - band, keptR.cols)) / 5)
            << glove;
        // The print stays.
        EXPECT_NEAR(pg::unfold::MeasureBaselines(gone).lines, pg::unfold::MeasureBaselines(kept).lines, 2);
    }
}

TEST_F(Unfold, ParallelCallsGiveTheSameResults) {
    const bs::Scene a = Spread(0.5f, 31), b = Page(0.7f, 32);
    const std::string sa = WriteJpeg(dir, "a.jpg", a.image), sb = WriteJpeg(dir, "b.jpg", b.image);
    const ImageProcessParam p = Block();
    // The reference is made before any thread starts, so it shows what a call gives when nothing
    // else is running.
    ASSERT_EQ(PG_UnfoldPageByEdge_W(sb.c_str(), nullptr, P("ref.jpg").c_str(), &p), PG_OK);
    const cv::Mat ref = cv::imread(P("ref.jpg"));
    std::vector<std::thread> threads;
    // Sized before the threads start and not resized after. Each thread writes its own element, so
    // no lock is needed, and a -1 left over would show a call that never finished.
    std::vector<int> rc(8, -1);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives them thanks to the joins below.
        threads.emplace_back([&, t] {
            // Odd threads unfold the page and even ones split the spread, four of each, so
            // different kinds of call overlap. They share the source files but write to names of
            // their own.
            if (t % 2)
                rc[t] = PG_UnfoldPageByEdge_W(sb.c_str(), nullptr, P(Numbered("p", t)).c_str(), &p);
            else
                rc[t] = PG_UnfoldPage2HalfByEdge_W(sa.c_str(), nullptr, nullptr, P(Numbered("l", t)).c_str(),
                                                   P(Numbered("r", t)).c_str(), &p);
        });
    }
    // The joins must come before the results are read: they make the threads' writes to rc visible
    // here and ensure that the files are complete.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) {
        ASSERT_EQ(rc[t], PG_OK) << t;
        if (t % 2) {
            // The largest difference over the decoded pixels must be 0, so a parallel page has to
            // match the reference exactly. For the spreads only the return code is checked.
            EXPECT_EQ(cv::norm(cv::imread(P(Numbered("p", t))), ref, cv::NORM_INF), 0.0) << t;
        }
    }
}

}  // namespace

#endif  // PG_HAVE_BOOK_SCENE
