#pragma once
// What the bench programs share: milliseconds between clock reads, checks of
// each timed result (a failure becomes the exit code), medians of repeated
// runs, the figures printed beside their floors, and generated photographs.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace yp::bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

inline int g_failures = 0;

inline bool Check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        ++g_failures;
    }
    return ok;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Median time in ms of runs of step after one warm-up run; step returns
// false when its result is wrong, which is reported and ends the runs.
inline double TimeMedian(int runs, const std::string& what, const std::function<bool()>& step) {
    if (!Check(step(), what + " (warm-up)")) return 0;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        const bool ok = step();
        times.push_back(Ms(t0, Clock::now()));
        if (!Check(ok, what)) break;
    }
    return Median(times);
}

// Whether YP_BENCH_ONLY (a comma list of section names; every section when
// unset or empty) names section.
inline bool Wanted(const std::string& section) {
    const char* only = std::getenv("YP_BENCH_ONLY");
    if (!only || !*only) return true;
    const std::string list = std::string(",") + only + ",";
    return list.find("," + section + ",") != std::string::npos;
}

struct Figure {
    std::string what;
    double value;
    double floor;
    std::string unit;
};

inline std::vector<Figure>& Figures() {
    static std::vector<Figure> figures;
    return figures;
}

// A figure and its floor (value <= floor meets it; 0: a figure without one).
inline void Record(const std::string& what, double value, double floor, const std::string& unit) {
    Figures().push_back({what, value, floor, unit});
}

// Every recorded figure beside its floor; the exit code: 1 when a step failed.
inline int PrintFigures() {
    std::printf("\nFigures beside their floors:\n");
    for (const Figure& f : Figures()) {
        std::printf("  %-70s %8.2f %-2s", f.what.c_str(), f.value, f.unit.c_str());
        if (f.floor > 0)
            std::printf(" (floor <= %.2f %s) %s\n", f.floor, f.unit.c_str(), f.value <= f.floor ? "met" : "MISSED");
        else
            std::printf("\n");
    }
    if (g_failures) std::printf("%d steps failed\n", g_failures);
    return g_failures ? 1 : 0;
}

// A photograph-like colour picture: shading, shapes and sensor noise (an
// 8 MP JPEG of it at quality 92 has about 3 MB).
inline cv::Mat MakePhoto(int width, int height, int seed) {
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < m.rows; ++y) {
        auto* row = m.ptr<cv::Vec3b>(y);
        for (int x = 0; x < m.cols; ++x)
            row[x] = cv::Vec3b(static_cast<uchar>((x * 255 / m.cols + seed * 40) & 255),
                               static_cast<uchar>(y * 255 / m.rows), static_cast<uchar>(((x + y) / 24) & 255));
    }
    cv::RNG rng(seed);
    for (int i = 0; i < 300; ++i)
        cv::circle(m, {rng.uniform(0, m.cols), rng.uniform(0, m.rows)}, rng.uniform(10, 200),
                   cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)), rng.uniform(1, 12),
                   cv::LINE_AA);
    cv::Mat noise(m.size(), CV_16SC3), wide;
    cv::randn(noise, 0, 8);
    m.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(m, CV_8UC3);
    return m;
}

inline bool WritePhoto(const std::string& path, int width, int height, int seed) {
    return cv::imwrite(path, MakePhoto(width, height, seed), {cv::IMWRITE_JPEG_QUALITY, 92});
}

}  // namespace yp::bench
