// Run-length connected components: runs of each row are joined with the
// touching runs of the row above (union-find), then numbered in raster order.
#include "platform/pagora/RunComponents.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>

namespace pg {
namespace {

// Follows the links to the run that is its own parent. Each step also points i at its grandparent,
// which shortens the chain for later calls. Unions link the larger index to the smaller, so the
// walk goes backward and must end.
int Root(std::vector<int>& parent, int i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

}  // namespace

// One scan of the pixels yields the runs; joining, numbering and measuring then work on the runs
// alone. A mask with nothing set yields no runs and the count stays 1, for the background.
RunComponents::RunComponents(const cv::Mat& mask) : m_size(mask.size()) {
    CV_Assert(mask.type() == CV_8UC1);
    m_rowStart.assign(std::size_t(mask.rows) + 1, 0);
    auto forRuns = [&](auto fn) {
        for (int y = 0; y < mask.rows; ++y) {
            const std::uint8_t* p = mask.ptr<std::uint8_t>(y);
            for (int x = 0; x < mask.cols;) {
                if (!p[x]) {
                    ++x;
                    continue;
                }
                const int x0 = x;
                while (x < mask.cols && p[x]) ++x;
                fn(x0, x);
            }
            // Row y owns the runs from m_rowStart[y] up to, but not including, m_rowStart[y + 1].
            // The counting pass stores zeros here, as m_runs is still empty; the second pass
            // stores the real ends.
            m_rowStart[std::size_t(y) + 1] = int(m_runs.size());
        }
    };
    std::size_t count = 0;
    forRuns([&](int, int) { ++count; });
    m_runs.reserve(count);  // counted first: no doubling of a large vector
    forRuns([&](int x0, int x1) { m_runs.push_back({x0, x1, 0}); });
    std::vector<int> parent(m_runs.size());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = int(i);
    for (int y = 1; y < mask.rows; ++y) {
        // Runs touch across rows when their columns overlap or meet at a corner.
        int k = m_rowStart[std::size_t(y) - 1];
        const int kEnd = m_rowStart[std::size_t(y)];
        for (int i = m_rowStart[std::size_t(y)]; i < m_rowStart[std::size_t(y) + 1]; ++i) {
            const Run& a = m_runs[std::size_t(i)];
            while (k < kEnd && m_runs[std::size_t(k)].x1 < a.x0) ++k;
            // k stays on the first touching run, since the next run of this row may touch it too.
            // x1 is one past the last pixel, so equality is a meeting at a corner: above a run
            // starting at 5, [2, 5) touches; above one starting at 6 it does not.
            for (int j = k; j < kEnd && m_runs[std::size_t(j)].x0 <= a.x1; ++j) {
                const int ra = Root(parent, i), rb = Root(parent, j);
                // Keeping the smaller index as root preserves the backward links that Root relies
                // on.
                if (ra != rb) parent[std::size_t(std::max(ra, rb))] = std::min(ra, rb);
            }
        }
    }
    // Numbered in the raster order of their first 2 x 2 block (two pixels
    // of one block always touch, so no two components share a block). The
    // block's index fits 32 bits for any picture the library takes.
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::uint32_t> first(m_runs.size(), kNone);
    std::vector<int> roots;
    for (int y = 0; y < mask.rows; ++y)
        for (int k = m_rowStart[std::size_t(y)]; k < m_rowStart[std::size_t(y) + 1]; ++k) {
            const int r = Root(parent, k);
            // In a mask 20 wide, a run at row 1, column 2 gets 0 * 20 + 1 = 1 and one at row 0,
            // column 12 gets 6: the lower run comes first, unlike in plain pixel order.
            const auto key =
                std::uint32_t(std::size_t(y / 2) * std::size_t(mask.cols) + std::size_t(m_runs[std::size_t(k)].x0 / 2));
            if (first[std::size_t(r)] == kNone) roots.push_back(r);
            // The minimum is needed because two rows share a row of blocks, so a later run may
            // hold the smaller key.
            first[std::size_t(r)] = std::min(first[std::size_t(r)], key);
        }
    std::sort(roots.begin(), roots.end(), [&](int a, int b) { return first[std::size_t(a)] < first[std::size_t(b)]; });
    // Overwriting the keys must wait until the sort that compares them is done.
    for (int r : roots) first[std::size_t(r)] = std::uint32_t(m_count++);  // a root's key becomes its label
    for (std::size_t i = 0; i < m_runs.size(); ++i) m_runs[i].label = int(first[std::size_t(Root(parent, int(i)))]);
    // Row 0, the background, stays zero in both tables.
    m_stats = cv::Mat::zeros(m_count, cv::CC_STAT_MAX, CV_32S);
    m_centroids = cv::Mat::zeros(m_count, 2, CV_64F);
    for (int l = 1; l < m_count; ++l) {
        int* s = m_stats.ptr<int>(l);
        s[cv::CC_STAT_LEFT] = mask.cols;
        s[cv::CC_STAT_TOP] = mask.rows;
        s[cv::CC_STAT_WIDTH] = -1;   // right end until the end
        s[cv::CC_STAT_HEIGHT] = -1;  // bottom row until the end
    }
    for (int y = 0; y < mask.rows; ++y)
        for (int k = m_rowStart[std::size_t(y)]; k < m_rowStart[std::size_t(y) + 1]; ++k) {
            const Run& run = m_runs[std::size_t(k)];
            int* s = m_stats.ptr<int>(run.label);
            double* c = m_centroids.ptr<double>(run.label);
            const int len = run.x1 - run.x0;
            s[cv::CC_STAT_LEFT] = std::min(s[cv::CC_STAT_LEFT], run.x0);
            s[cv::CC_STAT_TOP] = std::min(s[cv::CC_STAT_TOP], y);
            s[cv::CC_STAT_WIDTH] = std::max(s[cv::CC_STAT_WIDTH], run.x1 - 1);
            s[cv::CC_STAT_HEIGHT] = std::max(s[cv::CC_STAT_HEIGHT], y);
            s[cv::CC_STAT_AREA] += len;
            // The sum of the run's columns: [3, 6) gives (3 + 6 - 1) * 3 / 2 = 12, which is 3 + 4
            // + 5.
            c[0] += double(run.x0 + run.x1 - 1) * len / 2;
            c[1] += double(y) * len;
        }
    for (int l = 1; l < m_count; ++l) {
        int* s = m_stats.ptr<int>(l);
        // Turns the last column into a width: left 3 and right 5 give 5 - (3 - 1) = 3.
        s[cv::CC_STAT_WIDTH] -= s[cv::CC_STAT_LEFT] - 1;
        s[cv::CC_STAT_HEIGHT] -= s[cv::CC_STAT_TOP] - 1;
        double* c = m_centroids.ptr<double>(l);
        // The area is at least 1, since each label comes from a run and runs are never empty.
        c[0] /= s[cv::CC_STAT_AREA];
        c[1] /= s[cv::CC_STAT_AREA];
    }
}

// Run ends rise along a row, which allows a binary search. With runs [2, 5) and [8, 9), x = 4
// finds the first and x = 5 the second; past the last run it returns the start of the next row. y
// must be a row of the mask.
std::size_t RunComponents::FirstEndingAfter(int y, int x) const {
    auto first = m_runs.begin() + m_rowStart[std::size_t(y)], last = m_runs.begin() + m_rowStart[std::size_t(y) + 1];
    return std::size_t(std::upper_bound(first, last, x, [](int v, const Run& r) { return v < r.x1; }) - m_runs.begin());
}

cv::Mat RunComponents::Mask(int label, const cv::Rect& box) const {
    cv::Mat out = cv::Mat::zeros(box.size(), CV_8UC1);
    const cv::Rect r = box & cv::Rect(0, 0, m_size.width, m_size.height);
    for (int y = r.y; y < r.y + r.height; ++y)
        for (std::size_t k = FirstEndingAfter(y, r.x); k < std::size_t(m_rowStart[std::size_t(y) + 1]); ++k) {
            const Run& run = m_runs[k];
            // Runs are ordered by column, so no later run of this row can reach the box.
            if (run.x0 >= r.x + r.width) break;
            if (run.label != label) continue;
            // Clipped in mask coordinates, then shifted by the box's own corner, not the clipped
            // one, so a box that sticks out keeps its offset.
            const int a = std::max(run.x0, r.x), b = std::min(run.x1, r.x + r.width);
            out.row(y - box.y).colRange(a - box.x, b - box.x).setTo(255);
        }
    return out;
}

}  // namespace pg
