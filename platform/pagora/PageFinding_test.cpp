// Finding the page on photographs as people take them: coloured and mixed
// light, a one-sided lamp, the book turned on the platen, thumbs on the
// margins, pages with figures, and a page over the platen's edge onto a light
// desk. Small ray-traced photos; the photographer's truth decides.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/pagora/BookPhoto.h"
#include "platform/pagora/BookPhotoGrid.h"
#include "platform/pagora/Pagora.h"
#include "platform/pagora/PagoraInternal.h"
#include "platform/pagora/PagoraTestSupport.h"
#include "testing/TestHome.h"

namespace {

namespace fs = std::filesystem;
using pg::photo::Photo;
using pg::photo::PhotoSetup;

const cv::Size kSmall(800, 600);

// Lamp colours as BGR gains against red.
const cv::Vec3f kNeutral(1.f, 1.f, 1.f), kHalfBulb(0.81f, 0.93f, 1.f), kBulb(0.62f, 0.86f, 1.f),
    kCool(1.f, 0.95f, 0.82f);

std::string Write(const fs::path& dir, const std::string& name, const Photo& photo) {
    const std::string path = (dir / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(photo.jpeg.data(), 1, photo.jpeg.size(), f);
        std::fclose(f);
    }
    return path;
}

// --- Paper under a coloured lamp -------------------------------------------------------

cv::Vec3b Lit(cv::Vec3b c, cv::Vec3f light) {
    return {cv::saturate_cast<std::uint8_t>(c[0] * light[0]), cv::saturate_cast<std::uint8_t>(c[1] * light[1]),
            cv::saturate_cast<std::uint8_t>(c[2] * light[2])};
}

TEST(PaperBalance, PaperIsNoSkinUnderAnyLampAndSkinStaysSkin) {
    const cv::Vec3b paper(226, 236, 240), skin(112, 146, 204), shadedPaper(150, 160, 165);
    struct Case {
        const char* name;
        cv::Vec3f light;
    } cases[] = {{"neutral", kNeutral}, {"half a bulb", kHalfBulb}, {"bulb", kBulb}, {"cool", kCool}};
    for (const Case& c : cases) {
        // A page (paper with some print and a shaded strip) and a thumb on it.
        cv::Mat page(60, 80, CV_8UC3, cv::Scalar(paper[0], paper[1], paper[2]));
        page.rowRange(0, 10).setTo(cv::Scalar(shadedPaper[0], shadedPaper[1], shadedPaper[2]));
        cv::line(page, {5, 30}, {70, 30}, cv::Scalar(30, 30, 30), 2);
        page(cv::Rect(0, 40, 12, 12)).setTo(cv::Scalar(skin[0], skin[1], skin[2]));
        for (int y = 0; y < page.rows; ++y)
            for (int x = 0; x < page.cols; ++x) page.at<cv::Vec3b>(y, x) = Lit(page.at<cv::Vec3b>(y, x), c.light);
        const pg::PaperBalance b = pg::PaperBalance::FromPaper(page, cv::Mat());
        EXPECT_FALSE(b.IsSkin(Lit(paper, c.light))) << c.name;
        EXPECT_FALSE(b.IsSkin(Lit(shadedPaper, c.light))) << c.name;
        EXPECT_TRUE(b.IsSkin(Lit(skin, c.light))) << c.name;
        // The balance brings the paper's channels together.
        const cv::Vec3b lit = Lit(paper, c.light);
        const float bl = lit[0] * b.Gain(0), gr = lit[1] * b.Gain(1), rd = lit[2] * b.Gain(2);
        EXPECT_LT(std::max({bl, gr, rd}) - std::min({bl, gr, rd}), 16.f) << c.name;
    }
}

// --- The grid ----------------------------------------------------------------------------

using pg::photo::GridCell;
using pg::photo::Layout;
using pg::photo::Stress;

// A folder of its own for each cell's files.
struct CellFolder {
    fs::path dir = yp::testing::MakeTempDir("page-finding");
    std::string P(const std::string& name) const { return (dir / name).string(); }
};

class LightGrid : public ::testing::TestWithParam<GridCell>, protected CellFolder {};

// Every page found within 1 % of its diagonal, cut (flat pages) and
// flattened to its proportions; a spread into both its pages.
TEST_P(LightGrid, EveryPageFound) {
    const GridCell& c = GetParam();
    const std::string name = pg::photo::GridCellName(c);
    const Photo photo = pg::photo::TakePhoto(pg::photo::GridCellSetup(c));
    const std::string src = Write(dir, "photo.jpg", photo);

    auto record = std::make_unique<EdgeAdjustRecord>();
    ASSERT_EQ(PG_DetectEdge4UnfoldPage_W(src.c_str(), record.get()), PG_OK) << name;
    const auto found = pg::photo::RecordCorners(*record, photo.spread);
    for (std::size_t k = 0; k < found.size(); ++k)
        EXPECT_LT(pg::photo::CornerDistance(found[k], photo.pages[k].corners),
                  0.01f * pg::photo::Diagonal(photo.pages[k]))
            << name << " page " << k;

    ImageProcessParam p{};
    p.nParam76 = 2;
    p.nJpegQuality = 85;
    if (photo.spread) {
        ASSERT_EQ(
            PG_UnfoldPage2HalfByEdge_W(src.c_str(), nullptr, nullptr, P("o1.jpg").c_str(), P("o2.jpg").c_str(), &p),
            PG_OK)
            << name;
        ASSERT_TRUE(fs::exists(P("o2.jpg"))) << name << ": one page of two";
    } else {
        ASSERT_EQ(PG_UnfoldPageByEdge_W(src.c_str(), nullptr, P("o1.jpg").c_str(), &p), PG_OK) << name;
    }
    for (int k = 0; k < (photo.spread ? 2 : 1); ++k) {
        const cv::Mat out = cv::imread(P(k == 0 ? "o1.jpg" : "o2.jpg"));
        ASSERT_FALSE(out.empty()) << name;
        const cv::Size flat = photo.pages[std::size_t(k)].flatSize;
        const double want = double(flat.width) / flat.height;
        EXPECT_NEAR(double(out.cols) / out.rows, want, 0.04 * want) << name << " page " << k;
    }

    if (c.layout == Layout::Flat) {
        PageCutResult cut{};
        ASSERT_EQ(PG_CutSinglePageWithBase(src.c_str(), nullptr, P("cut.jpg").c_str(), &p, &cut), PG_OK) << name;
        std::array<cv::Point2f, 4> q;
        for (int i = 0; i < 4; ++i) q[std::size_t(i)] = {cut.corners[i].x, cut.corners[i].y};
        EXPECT_LT(pg::photo::CornerDistance(q, photo.pages[0].corners), 0.01f * pg::photo::Diagonal(photo.pages[0]))
            << name;
    }
}

std::vector<GridCell> LightCells() {
    std::vector<GridCell> cells;
    std::uint64_t seed = 1;
    // Every lamp colour on every layout.
    for (Layout layout : {Layout::Flat, Layout::Lifted, Layout::Spread})
        for (int lamp = 0; lamp < pg::photo::kLampColours; ++lamp)
            cells.push_back({layout, lamp, Stress::None, seed++});
    // The stresses, each under another lamp colour.
    int lamp = 0;
    auto next = [&] { return lamp++ % pg::photo::kLampColours; };
    for (Stress s : {Stress::Turn, Stress::LampLeft, Stress::LampRight, Stress::Thumbs, Stress::Figures, Stress::All})
        cells.push_back({Layout::Flat, next(), s, seed++});
    for (Stress s : {Stress::Turn, Stress::LampLeft, Stress::Thumbs, Stress::Figures})
        cells.push_back({Layout::Lifted, next(), s, seed++});
    for (Stress s : {Stress::LampLeft, Stress::Thumbs}) cells.push_back({Layout::Spread, next(), s, seed++});
    // Open books turned on the platen, and a thick book: its page block shows
    // beside the pages and at the fold's ends.
    for (int turned = 0; turned < 2; ++turned) cells.push_back({Layout::Spread, next(), Stress::Turn, seed++});
    cells.push_back({Layout::ThickSpread, next(), Stress::Turn, seed++});
    cells.push_back({Layout::ThickSpread, 0, Stress::None, seed++});
    // A lifted page under a lamp from the right: its spine's steep strip and
    // the corners beside it in shade, under every lamp colour.
    for (int colour = 0; colour < pg::photo::kLampColours; ++colour)
        cells.push_back({Layout::Lifted, colour, Stress::LampRight, seed++});
    return cells;
}

INSTANTIATE_TEST_SUITE_P(Cells, LightGrid, ::testing::ValuesIn(LightCells()),
                         [](const auto& i) { return pg::photo::GridCellName(i.param); });

// --- Outlines that may not be the page ---------------------------------------------------------

class HardGrid : public ::testing::TestWithParam<GridCell>, protected CellFolder {};

// A thick book under a one-sided lamp from either side: the shade cuts a
// page apart (a slope facing away from the lamp as dark as the platen) or
// hides the edges of the steep strip by the fold. Both pages are found
// within 1 % and flattened to their proportions.
TEST_P(HardGrid, BothPagesFoundUnderAOneSidedLamp) {
    const GridCell& c = GetParam();
    const std::string name = pg::photo::GridCellName(c);
    const Photo photo = pg::photo::TakePhoto(pg::photo::GridCellSetup(c));
    const std::string src = Write(dir, "photo.jpg", photo);
    auto record = std::make_unique<EdgeAdjustRecord>();
    ASSERT_EQ(PG_DetectEdge4UnfoldPage_W(src.c_str(), record.get()), PG_OK) << name;
    const auto found = pg::photo::RecordCorners(*record, photo.spread);
    ASSERT_EQ(found.size(), 2u) << name;
    for (std::size_t k = 0; k < found.size(); ++k)
        EXPECT_LT(pg::photo::CornerDistance(found[k], photo.pages[k].corners),
                  0.01f * pg::photo::Diagonal(photo.pages[k]))
            << name << " page " << k;
    ImageProcessParam p{};
    p.nJpegQuality = 85;
    const std::string o1 = P("o1.jpg"), o2 = P("o2.jpg");
    ASSERT_EQ(PG_UnfoldPage2HalfByEdge_W(src.c_str(), nullptr, nullptr, o1.c_str(), o2.c_str(), &p), PG_OK) << name;
    for (int k = 0; k < 2; ++k) {
        const cv::Mat out = cv::imread(k == 0 ? o1 : o2);
        ASSERT_FALSE(out.empty()) << name << ": one page of two";
        const cv::Size flat = photo.pages[std::size_t(k)].flatSize;
        const double want = double(flat.width) / flat.height;
        EXPECT_NEAR(double(out.cols) / out.rows, want, 0.04 * want) << name << " page " << k;
    }
}

std::vector<GridCell> HardCells() {
    std::vector<GridCell> cells;
    std::uint64_t seed = 500;
    for (int lamp = 0; lamp < pg::photo::kLampColours; ++lamp)
        for (Stress s : {Stress::LampLeft, Stress::LampRight}) cells.push_back({Layout::ThickSpread, lamp, s, seed++});
    return cells;
}

INSTANTIATE_TEST_SUITE_P(Cells, HardGrid, ::testing::ValuesIn(HardCells()),
                         [](const auto& i) { return pg::photo::GridCellName(i.param); });

// --- The fold of a thick book ----------------------------------------------------------------

// A thick book turned on the platen: the fold's V is rounded at its tip (the
// page block at head and tail), its ends are where the flanks meet. fold:
// how near the fold's ends must lie (fraction of the page diagonal).
struct FoldCell {
    GridCell cell;
    float fold;
};

class FoldGrid : public ::testing::TestWithParam<FoldCell>, protected CellFolder {};

TEST_P(FoldGrid, FoldEndsWhereTheFlanksMeet) {
    const GridCell& c = GetParam().cell;
    const std::string name = pg::photo::GridCellName(c);
    const Photo photo = pg::photo::TakePhoto(pg::photo::GridCellSetup(c));
    const std::string src = Write(dir, "photo.jpg", photo);
    auto record = std::make_unique<EdgeAdjustRecord>();
    ASSERT_EQ(PG_DetectEdge4UnfoldPage_W(src.c_str(), record.get()), PG_OK) << name;
    const auto found = pg::photo::RecordCorners(*record, true);
    ASSERT_EQ(found.size(), 2u) << name;
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_LT(pg::photo::CornerDistance(found[k], photo.pages[k].corners),
                  0.01f * pg::photo::Diagonal(photo.pages[k]))
            << name << " page " << k;
    // The left page's top-right and bottom-right corners are the fold's ends.
    const float diag = pg::photo::Diagonal(photo.pages[0]);
    for (std::size_t corner : {1u, 2u})
        EXPECT_LT(cv::norm(found[0][corner] - photo.pages[0].corners[corner]), GetParam().fold * diag)
            << name << " corner " << corner;
}

INSTANTIATE_TEST_SUITE_P(Cells, FoldGrid,
                         ::testing::Values(FoldCell{{Layout::ThickSpread, 0, Stress::All, 30}, 0.005f},
                                           FoldCell{{Layout::ThickSpread, 1, Stress::All, 31}, 0.005f},
                                           FoldCell{{Layout::ThickSpread, 1, Stress::All, 32}, 0.005f},
                                           FoldCell{{Layout::ThickSpread, 0, Stress::Turn, 41}, 0.01f},
                                           FoldCell{{Layout::ThickSpread, 2, Stress::Turn, 43}, 0.01f},
                                           FoldCell{{Layout::ThickSpread, 3, Stress::Turn, 45}, 0.01f}),
                         [](const auto& i) {
                             return pg::photo::GridCellName(i.param.cell) + "_" + std::to_string(i.param.cell.seed);
                         });

// --- A page lifted steeply from its spine ----------------------------------------------------

// One lifted single page through the outline and the unfold call: each
// refuses (writing nothing) or gives the page, corners within 1 % and the
// flattened page within `aspect` (4 %) of its proportions; found asks for
// the page.
void ExpectSinglePageOrRefusal(const fs::path& dir, const PhotoSetup& s, bool found, const char* name,
                               double aspect = 0.04) {
    const Photo photo = pg::photo::TakePhoto(s);
    const std::string src = Write(dir, "photo.jpg", photo), out = (dir / "o1.jpg").string();
    std::remove(out.c_str());
    const float diagonal = pg::photo::Diagonal(photo.pages[0]);
    auto record = std::make_unique<EdgeAdjustRecord>();
    const int rc = PG_DetectEdge4UnfoldPage_W(src.c_str(), record.get());
    if (found) {
        EXPECT_EQ(rc, PG_OK) << name;
    }
    if (rc == PG_OK) {
        EXPECT_LT(pg::photo::CornerDistance(pg::photo::RecordCorners(*record, false)[0], photo.pages[0].corners),
                  0.01f * diagonal)
            << name;
    }
    ImageProcessParam p{};
    p.nJpegQuality = 85;
    const int unfolded = PG_UnfoldPageByEdge_W(src.c_str(), nullptr, out.c_str(), &p);
    if (found) {
        EXPECT_EQ(unfolded, PG_OK) << name;
    }
    if (unfolded == PG_OK) {
        const cv::Mat flat = cv::imread(out);
        ASSERT_FALSE(flat.empty()) << name;
        const double want = double(photo.pages[0].flatSize.width) / photo.pages[0].flatSize.height;
        EXPECT_NEAR(double(flat.cols) / flat.rows, want, aspect * want) << name;
    } else {
        EXPECT_FALSE(fs::exists(out)) << name;
    }
}

// A single page lifted by lift from its spine, seen as the case says.
PhotoSetup LiftedPage(cv::Size size, std::uint64_t seed, float lift, float lampSide, bool spineRight, float tiltDeg,
                      float rotationDeg) {
    PhotoSetup s;
    s.size = size;
    s.seed = seed;
    s.lift = lift;
    s.lampSide = lampSide;
    s.spineRight = spineRight;
    s.tiltDeg = tiltDeg;
    if (tiltDeg > 0) s.tiltSideDeg = 2.f;
    s.rotationDeg = rotationDeg;
    return s;
}

// The slope from the spine up to the crest faces away from the lamp and is
// as dark as the platen: the crest looks like the page's side. Every call
// refuses (writing nothing) or gives the whole page; the page is found with
// the slope lit, bright enough to tell from the platen, or stepping down at
// its foot onto the darker platen right beside the page.
TEST(SteepLift, TheCrestIsNoSide) {
    struct Case {
        const char* name;
        float lift, lampSide;
        bool spineRight;
        float tiltDeg, rotationDeg;
        bool found;  // the page must be found
        cv::Size size = kSmall;
        std::uint64_t seed = 3;
        double aspect = 0.04;  // the flattened page's proportions within
    } cases[] = {
        {"lamp away from the slope", 0.3f, -0.4f, false, 0.f, 0.f, true},
        {"slope facing away from the light", 0.3f, 0.f, false, 0.f, 0.f, true},
        // ... the mask's side a little down the slope beyond the crest, its
        // column shorter than the crest's by 5-10 %.
        {"slope facing away, side beyond the crest", 0.3f, 0.f, false, 0.f, 0.f, true, kSmall, 1},
        {"less lifted", 0.2f, -0.4f, false, 0.f, 0.f, true},
        {"left-hand page", 0.3f, 0.4f, true, 0.f, 0.f, true},
        {"tilted camera", 0.25f, -0.4f, false, 4.f, 0.f, true},
        {"slope lit, tilted camera", 0.3f, 0.4f, false, 8.f, 0.f, true},
        // ... and the bottom edge drops two rows a column into its corner,
        // a few columns short of the side.
        {"slope lit, tilted camera, steep bottom corner", 0.3f, 0.4f, false, 8.f, 0.f, true, kSmall, 2},
        {"left-hand page, slope lit", 0.2f, -0.4f, true, 0.f, 0.f, true},
        // The slope's foot at the bottom corner lies beyond the mask.
        {"turned, slope shaded", 0.2f, 0.f, false, 0.f, 6.f, true},
        // ... and the edge runs steeply down the slope to that corner (as
        // an 8 MP picture shows it).
        {"turned, tilted camera, slope shaded", 0.2f, 0.f, false, 8.f, 6.f, true, {3264, 2448}, 1},
        // The mask's side runs onto the lit paper beside the slope over the
        // lowest rows: that run is no side.
        {"tilted camera, slope shaded", 0.2f, 0.f, false, 8.f, 0.f, true, {3264, 2448}, 5},
        // ... and the edge runs steeply down the slope to the corner beside
        // the side, short of the first column the mask gives.
        {"tilted camera, slope shaded, steep corner", 0.2f, 0.f, false, 8.f, 0.f, false, {3264, 2448}, 3},
        // The side found at the crest runs off along the lit paper toward the
        // bottom; the slope's foot still leans as the page's other side.
        {"tilted camera, slope facing away, side running off", 0.3f, 0.f, false, 8.f, 0.f, true, {3264, 2448}, 1},
        // The slope's top edge rises steeply from the corner: the step along
        // the side weakens before it ends, short of where it is lost.
        {"tilted camera, lamp away, steep top corner", 0.2f, -0.4f, false, 8.f, 0.f, true, kSmall, 5},
        // Deep shade darkens the paper beside the side near the bottom
        // corner: the step along the side weakens there well before it ends.
        {"tilted camera, lamp away, shaded bottom corner", 0.2f, -0.4f, false, 8.f, 0.f, true, kSmall, 14},
        // The paper at the slope's foot darkens for a few rows: the step
        // along the side falls under a sure step there and comes again,
        // mid-side or a few rows short of a corner.
        {"less lifted, step along the side broken", 0.2f, -0.4f, false, 0.f, 0.f, true, kSmall, 30},
        {"less lifted, turned, step broken short of the corner", 0.2f, -0.4f, false, 0.f, 6.f, true, kSmall, 14},
        {"left-hand page, lamp away, turned, step broken", 0.2f, 0.4f, true, 0.f, 6.f, true, kSmall, 36},
        // The slope's edges leave the corners at a slant, the bottom one
        // steeply: the step along the side runs on past each corner over
        // the pixels just inside it. Corners placed there lengthen the
        // spine's column, which flattens the lift and the page comes out
        // narrow.
        {"tilted camera, lamp away, slanting corners", 0.2f, -0.4f, false, 8.f, 0.f, true, kSmall, 11, 0.025},
        {"tilted camera, lamp away, turned, slanting corners", 0.2f, -0.4f, false, 8.f, 6.f, true, kSmall, 6, 0.025},
        // About half the mask's side runs along the crest, scattered: the
        // side is the line the other half lies on (as an 8 MP picture shows).
        {"turned, slope facing away, crest in half the rows", 0.3f, 0.f, false, 0.f, 6.f, true, {3264, 2448}, 2},
        // The tilted camera makes the spine's side about the tallest upright
        // column of the turned page, and its print runs up to the spine over
        // the foreshortened margin: that side lies on the platen, no crest.
        {"turned, tilted camera, slope lit", 0.2f, 0.4f, false, 8.f, 6.f, true, kSmall, 2},
        {"turned, tilted camera, lamp overhead", 0.2f, 0.f, false, 8.f, 6.f, true, kSmall, 6},
        // The step along the side fades under the sure level for a few rows
        // well inside the side, then runs on to the corner.
        {"left-hand page, tilted camera, step fading by the side", 0.3f, 0.4f, true, 8.f, 0.f, true, kSmall, 34},
        {"turned, tilted camera, lamp away, step fading by the side", 0.3f, -0.4f, false, 8.f, 6.f, true, kSmall, 36},
    };
    const fs::path dir = yp::testing::MakeTempDir("steep-lift");
    for (const Case& c : cases)
        ExpectSinglePageOrRefusal(
            dir, LiftedPage(c.size, c.seed, c.lift, c.lampSide, c.spineRight, c.tiltDeg, c.rotationDeg), c.found,
            c.name, c.aspect);
}

// The lamp lights the slope up from the spine; the outer descent from the
// crest faces away from it and its steepest columns fall as dark as the
// mask's cut: the page falls apart into the crest's part and the outer
// strip, too far apart for facing pages. The band between is shaded paper,
// brighter than the platen above and below it: the page is found whole.
TEST(SteepLift, TheShadedDescentIsNoGap) {
    struct Case {
        const char* name;
        float tiltDeg, rotationDeg;
        bool found;  // the page must be found
        std::uint64_t seed = 3;
    } cases[] = {
        // The crest's part alone has print running up to its side.
        {"left-hand page, lamp at the spine", 0.f, 0.f, true},
        // The outer strip looks like a second page beside it.
        {"left-hand page, lamp at the spine, turned", 0.f, 6.f, true},
        {"left-hand page, lamp at the spine, tilted camera", 8.f, 0.f, true},
        // The bottom edge bends up the lit slope to the spine's corner more
        // steeply than it is carried on: the corner lands on the platen.
        {"left-hand page, lamp at the spine, tilted camera, turned", 8.f, 6.f, false, 1},
        // Print by the band cuts notches a text line high into both
        // regions' borders, on a fifth of the rows.
        {"left-hand page, lamp at the spine, print by the band", 0.f, 0.f, true, 11},
        // The descent's steepest columns (under a tilted camera, a single
        // one) are barely brighter than the platen; print runs across them.
        {"left-hand page, lamp at the spine, darkest columns near the platen", 0.f, 0.f, true, 26},
        {"left-hand page, lamp at the spine, tilted camera, darkest column near the platen", 8.f, 0.f, true, 29},
    };
    const fs::path dir = yp::testing::MakeTempDir("shaded-descent");
    for (const Case& c : cases)
        ExpectSinglePageOrRefusal(dir, LiftedPage(kSmall, c.seed, 0.3f, -0.4f, true, c.tiltDeg, c.rotationDeg), c.found,
                                  c.name);
}

// A strongly lifted page's edges bend more and more as they rise toward the
// spine: a knee, not the V of a fold. The outline call gives the one page,
// as the unfold call flattens it, never a spread of it.
TEST(SteepLift, TheLiftIsNoFold) {
    struct Case {
        const char* name;
        float lampSide;
        bool spineRight;
        float tiltDeg, rotationDeg;
        std::uint64_t seed;
    } cases[] = {
        {"left-hand page", 0.f, true, 0.f, 0.f, 3},
        {"left-hand page, tilted camera, turned", 0.f, true, 8.f, 6.f, 2},
        {"right-hand page, one-sided lamp", 0.4f, false, 0.f, 0.f, 3},
        {"right-hand page, one-sided lamp, turned", 0.4f, false, 0.f, 6.f, 2},
    };
    const fs::path dir = yp::testing::MakeTempDir("lift-no-fold");
    for (const Case& c : cases)
        ExpectSinglePageOrRefusal(
            dir, LiftedPage(kSmall, c.seed, 0.3f, c.lampSide, c.spineRight, c.tiltDeg, c.rotationDeg), true, c.name);
}

// --- A page over the platen's edge ------------------------------------------------------------

struct OverCell {
    Layout layout;
    int desk;
    float overhang;
};

std::string OverName(const OverCell& c) {
    static const char* layouts[] = {"flat", "lifted", "spread"};
    static const char* desks[] = {"plain", "wood", "tiles"};
    return std::string(layouts[int(c.layout)]) + "_" + desks[c.desk] + "_" +
           std::to_string(int(std::lround(c.overhang * 100)));
}

class OverGrid : public ::testing::TestWithParam<OverCell>, protected CellFolder {};

// Part of the desk is no page: every call either refuses (and writes
// nothing) or gives the page itself.
TEST_P(OverGrid, NoCallReturnsTheDeskAsPage) {
    const OverCell& c = GetParam();
    const std::string name = OverName(c);
    const Photo photo = pg::photo::TakePhoto(pg::photo::OverhangSetup(c.layout, c.desk, c.overhang, kSmall));
    const std::string src = Write(dir, "photo.jpg", photo);
    auto near = [&](const std::array<cv::Point2f, 4>& q, std::size_t k) {
        return pg::photo::CornerDistance(q, photo.pages[k].corners) < 0.01f * pg::photo::Diagonal(photo.pages[k]);
    };

    auto record = std::make_unique<EdgeAdjustRecord>();
    if (PG_DetectEdge4UnfoldPage_W(src.c_str(), record.get()) == PG_OK) {
        const auto found = pg::photo::RecordCorners(*record, photo.spread);
        for (std::size_t k = 0; k < found.size(); ++k) EXPECT_TRUE(near(found[k], k)) << name << " page " << k;
    }
    ImageProcessParam p{};
    p.nJpegQuality = 85;
    const std::string o1 = P("o1.jpg"), o2 = P("o2.jpg");
    const int rc = photo.spread ? PG_UnfoldPage2HalfByEdge_W(src.c_str(), nullptr, nullptr, o1.c_str(), o2.c_str(), &p)
                                : PG_UnfoldPageByEdge_W(src.c_str(), nullptr, o1.c_str(), &p);
    if (rc == PG_OK) {
        const cv::Mat out = cv::imread(o1);
        ASSERT_FALSE(out.empty()) << name;
        const double want = double(photo.pages[0].flatSize.width) / photo.pages[0].flatSize.height;
        EXPECT_NEAR(double(out.cols) / out.rows, want, 0.04 * want) << name;
    } else {
        EXPECT_FALSE(fs::exists(o1) || fs::exists(o2)) << name;
    }
    if (!photo.spread) {
        PageCutResult cut{};
        const std::string co = P("cut.jpg");
        if (PG_CutSinglePageWithBase(src.c_str(), nullptr, co.c_str(), &p, &cut) == PG_OK) {
            std::array<cv::Point2f, 4> q;
            for (int i = 0; i < 4; ++i) q[std::size_t(i)] = {cut.corners[i].x, cut.corners[i].y};
            EXPECT_TRUE(near(q, 0)) << name << ": cut";
        } else {
            EXPECT_FALSE(fs::exists(co)) << name;
        }
    }
}

std::vector<OverCell> OverCells() {
    std::vector<OverCell> cells;
    for (Layout layout : {Layout::Flat, Layout::Lifted, Layout::Spread})
        for (int desk = 0; desk < 3; ++desk) cells.push_back({layout, desk, 0.02f + 0.02f * float(desk)});
    return cells;
}

INSTANTIATE_TEST_SUITE_P(Cells, OverGrid, ::testing::ValuesIn(OverCells()),
                         [](const auto& i) { return OverName(i.param); });

}  // namespace
