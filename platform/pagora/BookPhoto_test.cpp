// Curved pages on realistic photographs (ray-traced book scenes): the
// photographer's own truth, then detection and unfolding across a grid of
// gutter darkness x lift x camera tilt x single page / spread, most cells at
// 2 MP and a few at 8 and 16 MP.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/pagora/BookPhoto.h"
#include "platform/pagora/Pagora.h"
#include "platform/pagora/PagoraTestSupport.h"
#include "platform/pagora/UnfoldQuality.h"
#include "testing/TestHome.h"

namespace {

namespace fs = std::filesystem;
using pg::photo::Photo;
using pg::photo::PhotoSetup;

const cv::Size k2MP(1632, 1224), k8MP(3264, 2448), k16MP(4608, 3456);

[[maybe_unused]] std::string WritePhoto(const fs::path& dir, const std::string& name, const Photo& photo) {
    const std::string path = (dir / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return path;
    std::fwrite(photo.jpeg.data(), 1, photo.jpeg.size(), f);
    std::fclose(f);
    return path;
}

// --- The photographer -----------------------------------------------------------------

TEST(BookPhoto, FlatPageTruthLiesOnThePaperEdge) {
    PhotoSetup s;
    s.size = k2MP;
    s.noise = 0;
    const Photo p = pg::photo::TakePhoto(s);
    ASSERT_EQ(p.pages.size(), 1u);
    cv::Mat grey;
    cv::cvtColor(p.image, grey, cv::COLOR_BGR2GRAY);
    const auto& c = p.pages[0].corners;
    // Untilted and flat: an upright rectangle of the page's size.
    EXPECT_NEAR(c[0].y, c[1].y, 1.0);
    EXPECT_NEAR(c[0].x, c[3].x, 1.0);
    EXPECT_NEAR(c[3].y - c[0].y, 0.78 * s.size.height, 2.0);
    EXPECT_LT(p.pages[0].sag, 0.002);
    // Paper just inside each corner, platen just outside.
    const cv::Point2f centre = (c[0] + c[2]) * 0.5f;
    for (const cv::Point2f& k : c) {
        const cv::Point2f in = k + (centre - k) * 0.02f, out = k - (centre - k) * 0.02f;
        EXPECT_GT(grey.at<std::uint8_t>(cv::Point(in)), 150);
        EXPECT_LT(grey.at<std::uint8_t>(cv::Point(out)), 90);
    }
}

TEST(BookPhoto, LiftSagsTheTopEdgeAndTheGutterDarkensTheSpine) {
    PhotoSetup s;
    s.size = k2MP;
    s.spread = true;
    s.lift = 0.25f;
    s.liftRight = 0.25f;
    s.gutter = 0.35f;
    s.tiltDeg = 3.f;
    s.noise = 0;
    const Photo p = pg::photo::TakePhoto(s);
    ASSERT_EQ(p.pages.size(), 2u);
    for (const auto& page : p.pages) {
        EXPECT_GT(page.sag, 0.03);
        EXPECT_LT(page.sag, 0.12);
    }
    // The spine's ends are the inner corners of both pages.
    EXPECT_LT(cv::norm(p.spine[0] - p.pages[0].corners[1]), 0.5);
    EXPECT_LT(cv::norm(p.spine[1] - p.pages[1].corners[3]), 0.5);
    // Paper at the spine is darker than on the crest by about the gutter.
    cv::Mat grey;
    cv::cvtColor(p.image, grey, cv::COLOR_BGR2GRAY);
    const cv::Point2f mid = (p.spine[0] + p.spine[1]) * 0.5f;
    const float w = cv::norm(p.pages[1].corners[1] - p.pages[1].corners[0]);
    const double atSpine = cv::mean(grey(cv::Rect(int(mid.x) - 1, int(mid.y) - 40, 3, 80)))[0];
    const double onPage = cv::mean(grey(cv::Rect(int(mid.x + 0.3f * w), int(mid.y) - 40, 3, 80)))[0];
    EXPECT_LT(atSpine, onPage * 0.8);
    EXPECT_GT(atSpine, 60);
}

TEST(BookPhoto, SameSeedSamePhoto) {
    PhotoSetup s;
    s.size = {640, 480};
    s.spread = true;
    s.lift = 0.1f;
    const Photo a = pg::photo::TakePhoto(s), b = pg::photo::TakePhoto(s);
    EXPECT_EQ(a.jpeg, b.jpeg);
    s.seed = 2;
    EXPECT_NE(pg::photo::TakePhoto(s).jpeg, a.jpeg);
}

// The part of a flattened page that is lit: the widest run of columns
// whose paper is at least 70 % as bright as the page's. The steep strip by
// a spine faces away from the light and was seen edge-on: flattened, it is
// dark and blurred, and holds no baselines to measure (its width is checked
// with the page's proportions).
cv::Mat LitPart(const cv::Mat& bgr) {
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    std::vector<float> level(std::size_t(grey.cols));
    std::vector<std::uint8_t> col(std::size_t(grey.rows));
    for (int x = 0; x < grey.cols; ++x) {
        for (int y = 0; y < grey.rows; ++y) col[std::size_t(y)] = grey.at<std::uint8_t>(y, x);
        std::nth_element(col.begin(), col.begin() + col.size() * 9 / 10, col.end());
        level[std::size_t(x)] = col[col.size() * 9 / 10];
    }
    std::vector<float> sorted = level;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() * 9 / 10, sorted.end());
    const float lit = 0.7f * sorted[sorted.size() * 9 / 10];
    int best = 0, bestStart = 0;
    for (int x = 0; x < grey.cols;) {
        if (level[std::size_t(x)] < lit) {
            ++x;
            continue;
        }
        const int start = x;
        while (x < grey.cols && level[std::size_t(x)] >= lit) ++x;
        if (x - start > best) {
            best = x - start;
            bestStart = start;
        }
    }
    return bgr.colRange(bestStart, bestStart + best).clone();
}

// --- Detection and unfolding across the grid ------------------------------------------------

struct Cell {
    bool spread;
    float gutter, lift, tilt;
    cv::Size size;
    std::uint64_t seed;
};

std::string CellName(const Cell& c) {
    char b[96];
    std::snprintf(b, sizeof b, "%s_gutter%02d_lift%02d_tilt%d_%dMP", c.spread ? "spread" : "page",
                  int(std::lround(c.gutter * 100)), int(std::lround(c.lift * 100)), int(c.tilt),
                  int(std::lround(c.size.area() / 1e6)));
    return b;
}

PhotoSetup CellSetup(const Cell& c) {
    PhotoSetup s;
    s.size = c.size;
    s.seed = c.seed;
    s.spread = c.spread;
    s.lift = c.lift;
    s.gutter = c.gutter;
    s.tiltDeg = c.tilt;
    s.tiltSideDeg = c.tilt * 0.4f;
    s.rotationDeg = float(int(c.seed % 5) - 2);
    s.spineRight = c.seed % 2 == 1;
    return s;
}

class PhotoGrid : public ::testing::TestWithParam<Cell> {
protected:
    fs::path dir = yp::testing::MakeTempDir("photo-grid");
    std::string P(const std::string& name) const { return (dir / name).string(); }
};

// A flat spread with a faint gutter shows nothing of its spine: it may stay one page.
bool NoSpineToSee(const Cell& c) { return c.spread && c.lift == 0.f && c.gutter < 0.3f; }

// Corners within 1 % of the page diagonal, on every cell. The flattened
// page keeps the flat page's proportions within 4 %; a strongly lifted single
// page under a tilted camera within 6 %: the steep strip at its spine is seen
// nearly edge-on, and its width comes from how much nearer the camera it
// rises, read off the foot of the strip, where the paper is darkest.
double AspectTolerance(const Cell& c) { return !c.spread && c.lift >= 0.2f && c.tilt > 0.f ? 0.06 : 0.04; }

TEST_P(PhotoGrid, EveryPageFoundWholeAndFlattened) {
    const Cell& c = GetParam();
    const Photo photo = pg::photo::TakePhoto(CellSetup(c));
    const std::string src = WritePhoto(dir, "photo.jpg", photo);
    const std::string name = CellName(c);

    auto record = std::make_unique<EdgeAdjustRecord>();
    ASSERT_EQ(PG_DetectEdge4UnfoldPage_W(src.c_str(), record.get()), PG_OK) << name;
    const auto found = pg::photo::RecordCorners(*record, c.spread);
    for (std::size_t k = 0; k < found.size(); ++k) {
        const float err = pg::photo::CornerDistance(found[k], photo.pages[k].corners);
        const float diag = pg::photo::Diagonal(photo.pages[k]);
        if (NoSpineToSee(c)) {
            // Its outer corners at least.
            EXPECT_LT(cv::norm(found[k][k == 0 ? 0 : 1] - photo.pages[k].corners[k == 0 ? 0 : 1]), 0.01f * diag);
            continue;
        }
        EXPECT_LT(err, 0.01f * diag) << name << " page " << k << ": corner off by " << err << " px, sag "
                                     << photo.pages[k].sag;
    }

    ImageProcessParam p{};
    p.nParam76 = 2;
    p.nJpegQuality = 85;
    int pages = 1;
    if (c.spread) {
        ASSERT_EQ(PG_UnfoldPage2HalfByEdge_W(src.c_str(), P("w1.jpg").c_str(), P("w2.jpg").c_str(), P("o1.jpg").c_str(),
                                             P("o2.jpg").c_str(), &p),
                  PG_OK)
            << name;
        // Both pages; never one page for two. Only a spread that shows no
        // spine may come out whole as one page.
        pages = fs::exists(P("o2.jpg")) ? 2 : 1;
        if (!NoSpineToSee(c)) {
            ASSERT_EQ(pages, 2) << name;
        }
    } else {
        ASSERT_EQ(PG_UnfoldPageByEdge_W(src.c_str(), P("w1.jpg").c_str(), P("o1.jpg").c_str(), &p), PG_OK) << name;
    }
    for (int k = 0; k < pages; ++k) {
        const cv::Mat out = cv::imread(P(k == 0 ? "o1.jpg" : "o2.jpg"));
        const cv::Size flat = photo.pages[std::size_t(k)].flatSize;
        // Nothing of the page lost: its proportions are the flat page's (a
        // spread kept whole is two pages wide).
        ASSERT_FALSE(out.empty()) << name << " page " << k;
        const bool both = c.spread && pages == 1;
        const double want = double(flat.width) * (both ? 2 : 1) / flat.height;
        EXPECT_NEAR(double(out.cols) / out.rows, want, AspectTolerance(c) * want) << name << " page " << k;
        for (int half = 0; half < (both ? 2 : 1); ++half) {
            const cv::Mat m = both ? out.colRange(half * out.cols / 2, (half + 1) * out.cols / 2) : out;
            const auto st = pg::unfold::MeasureBaselines(LitPart(m));
            EXPECT_GT(st.lines, 12) << name << " page " << k;
            EXPECT_LT(st.worst, 0.008) << name << " page " << k;
        }
    }
}

std::vector<Cell> GridCells() {
    std::vector<Cell> cells;
    std::uint64_t seed = 1;
    for (bool spread : {false, true})
        for (float gutter : {0.f, 0.15f, 0.3f, 0.4f})
            for (float lift : {0.f, 0.1f, 0.2f})
                for (float tilt : {0.f, 4.f}) cells.push_back({spread, gutter, lift, tilt, k2MP, seed++});
    // Full size: the hardest cells.
    cells.push_back({true, 0.3f, 0.2f, 3.f, k8MP, 101});
    cells.push_back({true, 0.4f, 0.25f, 3.f, k16MP, 102});
    cells.push_back({false, 0.3f, 0.25f, 3.f, k8MP, 103});
    cells.push_back({false, 0.f, 0.f, 2.f, k8MP, 104});
    return cells;
}

// Two pages too far apart to be joined into one book: the split and the
// outline fail and say so instead of giving one of them as the whole book.
TEST(PhotoGridSafety, PagesApartAreNoSinglePage) {
    const fs::path dir = yp::testing::MakeTempDir("apart");
    PhotoSetup s;
    s.size = k2MP;
    s.noise = 1;
    const Photo one = pg::photo::TakePhoto(s);
    cv::Mat pair(one.image.size(), CV_8UC3, cv::Scalar(40, 40, 40));
    const cv::Rect page = cv::Rect(cv::Point(one.pages[0].corners[0]), cv::Point(one.pages[0].corners[2]));
    const cv::Rect half(page.x, page.y, page.width * 2 / 3, page.height);
    one.image(half).copyTo(pair(cv::Rect(60, page.y, half.width, half.height)));
    one.image(half).copyTo(pair(cv::Rect(pair.cols - 60 - half.width, page.y, half.width, half.height)));
    const std::string src = pg::test::WriteJpeg(dir, "apart.jpg", pair);
    ImageProcessParam p{};
    p.nJpegQuality = 85;
    pg::test::LogCapture log;
    const std::string o1 = (dir / "o1.jpg").string(), o2 = (dir / "o2.jpg").string();
    EXPECT_EQ(PG_UnfoldPage2HalfByEdge_W(src.c_str(), nullptr, nullptr, o1.c_str(), o2.c_str(), &p), PG_ERR_NOT_FOUND);
    EXPECT_EQ(PG_UnfoldPageByEdge_W(src.c_str(), nullptr, o1.c_str(), &p), PG_ERR_NOT_FOUND);
    EXPECT_FALSE(fs::exists(o1) || fs::exists(o2));
    // Nor is one of them the book's outline.
    auto record = std::make_unique<EdgeAdjustRecord>();
    EXPECT_EQ(PG_DetectEdge4UnfoldPage_W(src.c_str(), record.get()), PG_ERR_NOT_FOUND);
    bool said = false;
    for (const std::string& l : log.Taken()) said = said || l.find("second page lies beside") != std::string::npos;
    EXPECT_TRUE(said);
}

INSTANTIATE_TEST_SUITE_P(Cells, PhotoGrid, ::testing::ValuesIn(GridCells()),
                         [](const auto& i) { return CellName(i.param); });

}  // namespace
