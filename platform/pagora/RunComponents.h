#pragma once
// Connected components (8-connected) of a binary mask kept as runs of each
// row rather than as a label picture: a few bytes per run instead of four per
// pixel. Components are numbered 1..count-1 (0 is the background) in the
// order the image library's labelling gives them.
#include <opencv2/core.hpp>

#include <vector>

namespace pg {

class RunComponents {
public:
    explicit RunComponents(const cv::Mat& mask);  // 8-bit, non-zero is set
    int Count() const { return m_count; }         // components + 1
    // Per component, as connectedComponentsWithStats gives them.
    const cv::Mat& Stats() const { return m_stats; }          // CV_32S, count x CC_STAT_MAX
    const cv::Mat& Centroids() const { return m_centroids; }  // CV_64F, count x 2
    // Calls fn(label) for every run of another component than `except` that
    // meets rect (clipped to the mask); stops when fn returns true.
    template <typename Fn>
    bool AnyIn(const cv::Rect& rect, int except, Fn fn) const;
    // 255 where component `label` lies inside box, 0 elsewhere (box-sized).
    cv::Mat Mask(int label, const cv::Rect& box) const;

private:
    struct Run {
        int x0, x1;  // [x0, x1)
        int label;
    };
    cv::Size m_size;
    std::vector<Run> m_runs;
    std::vector<int> m_rowStart;  // rows + 1 entries
    int m_count = 1;
    cv::Mat m_stats, m_centroids;
    // First run of row y that ends after x.
    std::size_t FirstEndingAfter(int y, int x) const;
};

template <typename Fn>
bool RunComponents::AnyIn(const cv::Rect& rect, int except, Fn fn) const {
    const cv::Rect r = rect & cv::Rect(0, 0, m_size.width, m_size.height);
    for (int y = r.y; y < r.y + r.height; ++y)
        for (std::size_t k = FirstEndingAfter(y, r.x);
             k < std::size_t(m_rowStart[y + 1]) && m_runs[k].x0 < r.x + r.width; ++k)
            if (m_runs[k].label != except && fn(m_runs[k].label)) return true;
    return false;
}

}  // namespace pg
