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

}  // namespace
