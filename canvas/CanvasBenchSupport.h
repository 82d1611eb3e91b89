#pragma once
// What the canvas benchmarks share: milliseconds between two clock reads, a
// failure count that becomes the exit code, checks of each timed result and
// medians of repeated runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace canvas_bench {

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

}  // namespace canvas_bench
