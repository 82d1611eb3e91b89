/*
 * Checks the run-based labelling against OpenCV's connectedComponentsWithStats on a set of
 * generated masks. For each mask the count, label order, statistics and centroids must match
 * exactly, and then each component's cut-out mask. Random rectangles, some reaching past the
 * borders, finally compare the components met by AnyIn with those found by reading the label
 * picture pixel by pixel.
 */
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <set>

#include "platform/book_scene/BookScene.h"
#include "platform/pagora/RunComponents.h"

namespace {

// Masks with what trips a labelling: diagonal touches, arms that join below
// their first pixels, runs at the borders, one row or column, nothing, all.
std::vector<std::pair<std::string, cv::Mat>> Masks() {
    std::vector<std::pair<std::string, cv::Mat>> out;
    std::mt19937 rng(7);
    for (double density : {0.05, 0.3, 0.5, 0.7}) {
        // Odd sides leave cut 2 x 2 blocks at the right and bottom borders. The matrix is created
        // anew in each round because the list stores headers that share the pixels.
        cv::Mat m(97, 131, CV_8UC1);
        std::bernoulli_distribution on(density);
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x) m.at<std::uint8_t>(y, x) = on(rng) ? 255 : 0;
        out.emplace_back("noise " + std::to_string(density), m);
    }
    cv::Mat u = cv::Mat::zeros(20, 20, CV_8UC1);
    // Its key is 1 (row 1, column 2) against 6 for the right arm, although the right arm's run is
    // stored first.
    u.colRange(2, 4).rowRange(1, 15).setTo(255);    // left arm, first in raster order
    u.colRange(12, 14).rowRange(0, 15).setTo(255);  // right arm starts a row higher
    u.rowRange(14, 16).colRange(2, 14).setTo(255);  // joined at the bottom
    u.at<std::uint8_t>(16, 15) = 255;               // a corner touch
    u.at<std::uint8_t>(19, 0) = u.at<std::uint8_t>(0, 19) = 255;
    out.emplace_back("u shape", u);
    cv::Mat diag = cv::Mat::zeros(30, 30, CV_8UC1);
    // Each row holds one pixel that meets the next only at a corner, so all 30 must form one
    // component.
    for (int i = 0; i < 30; ++i) diag.at<std::uint8_t>(i, 29 - i) = 255;
    out.emplace_back("anti-diagonal", diag);
    out.emplace_back("one row", cv::Mat(1, 50, CV_8UC1, cv::Scalar(255)));
    cv::Mat col = cv::Mat::zeros(40, 1, CV_8UC1);
    // The value 1 checks that any non-zero pixel counts as set, not just 255.
    col.rowRange(3, 9).setTo(1);
    col.rowRange(12, 13).setTo(1);
    out.emplace_back("one column", col);
    out.emplace_back("empty", cv::Mat::zeros(16, 16, CV_8UC1));
    out.emplace_back("full", cv::Mat(16, 16, CV_8UC1, cv::Scalar(255)));
    // Print on a page as the hole search sees it.
    yp::book_scene::SceneSetup s;
    s.size = cv::Size(900, 700);
    s.holes = 3;
    cv::Mat grey, ink;
    cv::cvtColor(yp::book_scene::MakeScene(s).image, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, ink, 120, 255, cv::THRESH_BINARY_INV);
    out.emplace_back("page", ink);
    return out;
}

TEST(RunComponents, AgreeWithTheLabelPicture) {
    for (const auto& [name, mask] : Masks()) {
        SCOPED_TRACE(name);
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
        const pg::RunComponents runs(mask);
        ASSERT_EQ(runs.Count(), n);
        // Starts at 1 because the class does not measure the background.
        for (int l = 1; l < n; ++l) {
            for (int k = 0; k < cv::CC_STAT_MAX; ++k) ASSERT_EQ(runs.Stats().at<int>(l, k), stats.at<int>(l, k)) << l;
            // Exact comparison works because the coordinate sums are whole numbers, divided once
            // by the area.
            ASSERT_EQ(runs.Centroids().at<double>(l, 0), centroids.at<double>(l, 0)) << l;
            ASSERT_EQ(runs.Centroids().at<double>(l, 1), centroids.at<double>(l, 1)) << l;
            // One pixel larger on each side, so for a component at the border the box leaves the
            // picture and Mask has to clip.
            const cv::Rect box(stats.at<int>(l, cv::CC_STAT_LEFT) - 1, stats.at<int>(l, cv::CC_STAT_TOP) - 1,
                               stats.at<int>(l, cv::CC_STAT_WIDTH) + 2, stats.at<int>(l, cv::CC_STAT_HEIGHT) + 2);
            const cv::Rect inside = box & cv::Rect(0, 0, mask.cols, mask.rows);
            cv::Mat expected = cv::Mat::zeros(box.size(), CV_8UC1);
            // Moves the visible part into box coordinates: a box starting at (-1, -1) is filled
            // from (1, 1).
            cv::Mat(labels(inside) == l).copyTo(expected(inside - box.tl()));
            ASSERT_EQ(cv::countNonZero(runs.Mask(l, box) != expected), 0) << l;
        }
        // The components met by rectangles, one of them left out.
        std::mt19937 rng(3);
        for (int t = 0; t < 40; ++t) {
            std::uniform_int_distribution<int> px(-5, mask.cols + 5), py(-5, mask.rows + 5), sz(0, 25);
            const cv::Rect r(px(rng), py(rng), sz(rng), sz(rng));
            // Cycles through the components: with n = 4 it takes 1, 2, 3, 1. With none, 0 excludes
            // nothing, as no run has that label.
            const int except = n > 1 ? 1 + t % (n - 1) : 0;
            std::set<int> want, got;
            const cv::Rect part = r & cv::Rect(0, 0, mask.cols, mask.rows);
            for (int y = part.y; y < part.y + part.height; ++y)
                for (int x = part.x; x < part.x + part.width; ++x)
                    if (int j = labels.at<int>(y, x); j > 0 && j != except) want.insert(j);
            // Returning false keeps the search going, and the set absorbs labels reported once per
            // run.
            runs.AnyIn(r, except, [&](int j) {
                got.insert(j);
                return false;
            });
            ASSERT_EQ(got, want) << r;
            if (!want.empty()) {
                // Stopping at the highest expected label checks that a true from the callback is
                // passed on.
                EXPECT_TRUE(runs.AnyIn(r, except, [&](int j) { return j == *want.rbegin(); })) << r;
            }
        }
    }
}

}  // namespace
