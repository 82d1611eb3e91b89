/*
 * Checks that caching and threading do not change a single pixel. Draws are described as data, run
 * on a known background and compared with a reference made right after ClearTextToMatCache. The
 * results depend on the fonts installed, so pictures are compared with each other and not with
 * stored ones.
 */
#include "core/TextToMat.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A picture with every value of every channel somewhere, so that a blend
// that goes wrong for some of them shows.
cv::Mat Ramp(int type) {
    cv::Mat m(64, 256, type);
    for (int y = 0; y < m.rows; ++y) {
        unsigned char* p = m.ptr<unsigned char>(y);
        // The channels of a pixel share one value, which grows by 1 per column and 7 per row and
        // wraps at 256: column 10 in row 2 holds 24.
        for (int i = 0; i < m.cols * m.channels(); ++i) p[i] = static_cast<unsigned char>(i / m.channels() + y * 7);
    }
    return m;
}

struct Draw {
    std::string text = "Ab水";
    int x = 12, y = 4;
    cv::Scalar colour{30, 140, 250};
    int height = 40;
    std::string face = "DejaVu Sans";
    bool italic = false, underline = false;
    double opacity = 0.6;
    int type = CV_8UC3;

    cv::Mat Run() const {
        cv::Mat m = Ramp(type);
        PutTextToMat(m, text, x, y, colour, height, face, italic, underline, opacity);
        return m;
    }
};

// The size test comes first because cv::norm raises an error for pictures of different sizes.
bool Same(const cv::Mat& a, const cv::Mat& b) { return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0; }

TEST(TextToMat, KeptTextsDrawLikeFreshOnes) {
    std::vector<std::pair<const char*, Draw>> cases;
    Draw d;
    cases.emplace_back("as it is", d);
    // Resetting d to the defaults before each change makes a case differ from the first in the
    // named respect alone.
    d = {}, d.text = "Ab水印";
    cases.emplace_back("other text", d);
    d = {}, d.height = 41;
    cases.emplace_back("other height", d);
    d = {}, d.face = "Noto Serif CJK SC";
    cases.emplace_back("other face", d);
    d = {}, d.italic = true;
    cases.emplace_back("italic", d);
    d = {}, d.underline = true;
    cases.emplace_back("underlined", d);
    d = {}, d.colour = {250, 20, 10};
    cases.emplace_back("other colour", d);
    d = {}, d.opacity = 1.0;
    cases.emplace_back("opaque", d);
    d = {}, d.x = -7, d.y = 30;
    cases.emplace_back("moved, cut at the edges", d);
    d = {}, d.type = CV_8UC1;
    cases.emplace_back("grey picture", d);
    d = {}, d.text = "two\nlines";
    cases.emplace_back("two lines", d);

    // Each drawn fresh, then again after all the others were drawn.
    std::vector<cv::Mat> fresh;
    for (const auto& [what, draw] : cases) {
        // Emptying the cache forces a new render, so the reference cannot come from a kept block.
        ClearTextToMatCache();
        fresh.push_back(draw.Run());
        EXPECT_GT(cv::norm(fresh.back(), Ramp(draw.type), cv::NORM_L1), 0) << what << " drew something";
    }
    // The last clear left one block in the cache. Round 0 renders the missing ones, and round 1
    // draws from kept blocks.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_TRUE(Same(cases[i].second.Run(), fresh[i])) << cases[i].first << ", round " << round;
    for (std::size_t i = 1; i < cases.size(); ++i) {
        // The grey picture has another type, which cv::norm does not compare with a colour one.
        if (cases[i].second.type != cases[0].second.type) continue;
        EXPECT_FALSE(Same(fresh[i], fresh[0])) << cases[i].first << " differs from the first";
    }
}

TEST(TextToMat, ThreadsDrawingAtOnceDrawAsOneDoes) {
    std::vector<Draw> draws(4);
    draws[1].text = "other";
    draws[2].height = 25;
    draws[3].face = "Noto Sans CJK SC";
    std::vector<cv::Mat> alone;
    for (const Draw& d : draws) {
        ClearTextToMatCache();
        alone.push_back(d.Run());
    }
    ClearTextToMatCache();
    // One counter per thread, so the counting needs no lock; they are summed after the join.
    std::vector<int> wrong(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                // The offset t makes the threads start on different draws, so they compete for the
                // shared face and the caches.
                const std::size_t k = static_cast<std::size_t>(i + t) % draws.size();
                if (!Same(draws[k].Run(), alone[k])) ++wrong[static_cast<std::size_t>(t)];
                // Clearing while the other thread may be drawing mixes hits, renders and dropped
                // blocks.
                if (i % 10 == 9) ClearTextToMatCache();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong[0] + wrong[1], 0);
}

}  // namespace
