#pragma once
// Page-turn watcher behind PG_PageTurningDetectFromData_Init/_Update; one
// object per watched stream, not thread-safe by itself.
#include <opencv2/core.hpp>

namespace pg {

class PageTurnWatcher {
public:
    // Takes a reference frame (24-bit BGR).
    void Init(const cv::Mat& bgr);
    // 1 when a page has been turned since the last report, else 0;
    // PG_ERR_NOT_INITIALIZED before Init.
    int Update(const cv::Mat& bgr);

private:
    void Reduce(const cv::Mat& bgr, int width, cv::Mat& grey, cv::Mat* skin);
    float Changed(const cv::Mat& a, const cv::Mat& b, float threshold, const cv::Mat& ignore);

    cv::Mat m_small, m_ycc, m_diff, m_skin, m_handSmall;
    cv::Mat m_reference, m_previous, m_current;
    cv::Size m_size;
    bool m_moving = false;
    bool m_ready = false;
    int m_still = 0;
    float m_peak = 0;
};

}  // namespace pg
