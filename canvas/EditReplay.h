#pragma once
// The edits made to the view's picture since it was loaded, kept so they
// can be made again to another picture of the same page (its unconverted
// colours): quarter turns and mirrors, the free turn, the brightness,
// contrast and sharpness rebuild and the crop. Any other change to the
// picture makes the list unreplayable.
#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

class EditReplay {
public:
    // A picture of this size was loaded: no edits yet.
    void Clear();
    // Each is recorded with the size of the original picture before it.
    void Turn(cv::Size before, int code, const std::string& direction);
    void AnyAngle(cv::Size before, int angle);
    void Adjust(cv::Size before, int stroke, int contrast, int sharpness, int order);
    void Crop(cv::Size before, const cv::Rect& frame, bool keepSize);
    // A change that cannot be made again.
    void Untracked() { m_bUntracked = true; }

    bool IsClean() const { return !m_bUntracked && m_steps.empty(); }
    bool IsReplayable() const { return !m_bUntracked; }
    // page with the same edits; empty when they cannot be made again or
    // page is not of the size the edits started from.
    cv::Mat Apply(const cv::Mat& page) const;

private:
    using Step = std::function<void(cv::Mat& view, cv::Mat& original)>;
    void Add(cv::Size before, Step step);

    std::vector<Step> m_steps;
    cv::Size m_start;
    bool m_bUntracked = false;
};
