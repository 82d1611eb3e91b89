#pragma once
// How straight the text lines of a flattened page are, measured on its pixels
// alone (so that any unfolding can be judged the same way): the page is cut
// into vertical strips; in each strip every text line's body gives a baseline
// (the row where its ink falls off most, so descenders do not count); baselines of neighbouring strips are chained into
// lines, and a line's crookedness is the peak-to-peak deviation of its baselines from their best straight line. Header
// only: used by the tests and the bench.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pg::unfold {

struct BaselineStats {
    int lines = 0;      // text lines measured
    double worst = 0;   // largest peak-to-peak deviation / page height
    double median = 0;  // median of the lines' deviations / page height
};

inline BaselineStats MeasureBaselines(const cv::Mat& bgr, int strips = 16) {
    BaselineStats st;
    if (bgr.empty() || bgr.cols < 64 || bgr.rows < 64) return st;
    cv::Mat grey, ink;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, ink, 0, 1, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    // Leave out the borders, where platen or shadow may remain.
    const int x0 = bgr.cols * 5 / 100, x1 = bgr.cols * 95 / 100;
    const int y0 = bgr.rows * 4 / 100, y1 = bgr.rows * 96 / 100;
    const int sw = (x1 - x0) / strips;
    struct Base {
        float y;
        int strip;
    };
    std::vector<std::vector<float>> perStrip(static_cast<std::size_t>(strips));
    std::vector<float> pitches;
    for (int s = 0; s < strips; ++s) {
        cv::Mat roi = ink(cv::Rect(x0 + s * sw, y0, sw, y1 - y0));
        cv::Mat prof;
        cv::reduce(roi, prof, 1, cv::REDUCE_SUM, CV_32S);
        const int* p = prof.ptr<int>();
        const int rows = prof.rows;
        const int on = std::max(2, sw / 6);
        for (int y = 0; y < rows;) {
            if (p[y] < on) {
                ++y;
                continue;
            }
            int a = y, peak = 0;
            while (y < rows && p[y] >= on / 2) {
                peak = std::max(peak, p[y]);
                ++y;
            }
            int b = y - 1;
            // The baseline: where the ink falls off most, going down.
            int base = b, drop = 0;
            for (int k = a; k <= b; ++k) {
                int below = k + 1 < rows ? p[k + 1] : 0;
                if (p[k] - below > drop) {
                    drop = p[k] - below;
                    base = k;
                }
            }
            if (b - a >= 3 && peak > 0)
                perStrip[static_cast<std::size_t>(s)].push_back(static_cast<float>(y0 + base) + 0.5f);
        }
        auto& v = perStrip[static_cast<std::size_t>(s)];
        for (std::size_t i = 1; i < v.size(); ++i) pitches.push_back(v[i] - v[i - 1]);
    }
    if (pitches.empty()) return st;
    std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
    const float pitch = pitches[pitches.size() / 2];
    // Chains from left to right.
    std::vector<std::vector<Base>> chains;
    std::vector<std::size_t> open;  // chains that reached the previous strip
    for (int s = 0; s < strips; ++s) {
        std::vector<std::size_t> next;
        std::vector<bool> used(chains.size(), false);
        for (float y : perStrip[static_cast<std::size_t>(s)]) {
            std::size_t best = chains.size();
            float bestD = pitch * 0.35f;
            for (std::size_t c : open) {
                float d = std::abs(chains[c].back().y - y);
                if (!used[c] && d < bestD) {
                    bestD = d;
                    best = c;
                }
            }
            if (best == chains.size()) {
                chains.push_back({});
                used.push_back(false);
            }
            chains[best].push_back({y, s});
            used[best] = true;
            next.push_back(best);
        }
        open = next;
    }
    std::vector<double> devs;
    for (const auto& raw : chains) {
        if (static_cast<int>(raw.size()) < strips * 2 / 3) continue;
        // Median of three neighbours: a strip where most letters hang below the
        // line (descenders) is not a bend; a bend spans many strips.
        std::vector<Base> c = raw;
        auto med3 = [](float a, float b, float d) { return std::max(std::min(a, b), std::min(std::max(a, b), d)); };
        const std::size_t n3 = raw.size();
        for (std::size_t i = 0; i < n3; ++i) {
            std::size_t m = std::clamp<std::size_t>(i, 1, n3 - 2);  // the ends take their inner neighbours
            c[i].y = med3(raw[m - 1].y, raw[m].y, raw[m + 1].y);
        }
        double sx = 0, sy = 0, sxx = 0, sxy = 0, n = static_cast<double>(c.size());
        for (const Base& b : c) {
            sx += b.strip;
            sy += b.y;
            sxx += double(b.strip) * b.strip;
            sxy += double(b.strip) * b.y;
        }
        double den = n * sxx - sx * sx;
        double a = den != 0 ? (n * sxy - sx * sy) / den : 0, k = (sy - a * sx) / n;
        double lo = 1e30, hi = -1e30;
        for (const Base& b : c) {
            double r = b.y - (a * b.strip + k);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        devs.push_back((hi - lo) / bgr.rows);
    }
    if (devs.empty()) return st;
    std::sort(devs.begin(), devs.end());
    st.lines = static_cast<int>(devs.size());
    st.worst = devs.back();
    st.median = devs[devs.size() / 2];
    return st;
}

}  // namespace pg::unfold
