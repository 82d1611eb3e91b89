// Fingers that hold the book at its outer margins: blobs of skin colour (or,
// for gloves, of any colour clearly off the paper that is not print) that
// touch the page's left or right side are painted with the paper around them.
#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "platform/pagora/UnfoldInternal.h"

namespace pg::unfold {
namespace {

// Paper colour of a band: the median of its bright pixels.
cv::Vec3b PaperOf(const cv::Mat& band, const cv::Mat& exclude) {
    std::vector<std::uint8_t> ch[3];
    for (int y = 0; y < band.rows; y += 2) {
        const cv::Vec3b* r = band.ptr<cv::Vec3b>(y);
        const std::uint8_t* e = exclude.ptr(y);
        for (int x = 0; x < band.cols; x += 2) {
            if (e[x]) continue;
            for (int c = 0; c < 3; ++c) ch[c].push_back(r[x][c]);
        }
    }
    cv::Vec3b out(255, 255, 255);
    for (int c = 0; c < 3; ++c) {
        if (ch[c].empty()) continue;
        // The upper part of the distribution is paper, not print.
        auto at = ch[c].begin() + static_cast<std::ptrdiff_t>(ch[c].size() * 3 / 4);
        std::nth_element(ch[c].begin(), at, ch[c].end());
        out[c] = *at;
    }
    return out;
}

int CleanBand(cv::Mat band, const PaperBalance& light, bool glove, bool leftSide) {
    // Skin as it would look under white light: a warm lamp turns paper skin-coloured.
    cv::Mat ycc = band.clone();
    light.Apply(ycc);
    cv::cvtColor(ycc, ycc, cv::COLOR_BGR2YCrCb);
    cv::Mat mask;
    cv::inRange(ycc, cv::Scalar(60, 140, 77), cv::Scalar(255, 180, 127), mask);
    if (glove) {
        // Off the paper, brighter than print: a glove whatever its colour.
        cv::Vec3b paper = PaperOf(band, mask);
        float paperY = 0.114f * paper[0] + 0.587f * paper[1] + 0.299f * paper[2];
        cv::Mat off(band.size(), CV_8U);
        for (int y = 0; y < band.rows; ++y) {
            const cv::Vec3b* r = band.ptr<cv::Vec3b>(y);
            const cv::Vec3b* q = ycc.ptr<cv::Vec3b>(y);
            std::uint8_t* o = off.ptr(y);
            for (int x = 0; x < band.cols; ++x) {
                int dist = std::abs(r[x][0] - paper[0]) + std::abs(r[x][1] - paper[1]) + std::abs(r[x][2] - paper[2]);
                o[x] = (dist > 60 && q[x][0] > 75 && q[x][0] < paperY - 30) ? 255 : 0;
            }
        }
        mask |= off;
    }
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
    cv::Mat labels, stats, centroids;
    int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    const int edgeX = leftSide ? 0 : band.cols - 1;
    const int minArea = std::max(20, static_cast<int>(band.total() / 2000));
    std::vector<std::uint8_t> keep(static_cast<std::size_t>(n), 0);
    bool any = false;
    for (int i = 1; i < n; ++i) {
        int x = stats.at<int>(i, cv::CC_STAT_LEFT), w = stats.at<int>(i, cv::CC_STAT_WIDTH);
        bool touches = leftSide ? x <= edgeX + 2 : x + w - 1 >= edgeX - 2;
        if (touches && stats.at<int>(i, cv::CC_STAT_AREA) >= minArea) {
            keep[static_cast<std::size_t>(i)] = 1;
            any = true;
        }
    }
    if (!any) return 0;
    cv::Mat finger(band.size(), CV_8U);
    for (int y = 0; y < band.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        std::uint8_t* f = finger.ptr(y);
        for (int x = 0; x < band.cols; ++x) f[x] = keep[static_cast<std::size_t>(l[x])] ? 255 : 0;
    }
    // Anti-aliased rims and the shadow beside a finger go too.
    cv::dilate(finger, finger, cv::getStructuringElement(cv::MORPH_ELLIPSE, {7, 7}));
    cv::Vec3b paper = PaperOf(band, finger);
    band.setTo(cv::Scalar(paper[0], paper[1], paper[2]), finger);
    return cv::countNonZero(finger);
}

}  // namespace

int RemoveFingers(cv::Mat& page, bool glove) {
    if (page.empty() || page.cols < 16 || page.rows < 16) return 0;
    // Fingers reach a little into the margin; print starts further in.
    const int w = std::max(4, page.cols * 12 / 100);
    const PaperBalance light = PaperBalance::FromPaper(page, cv::Mat());
    int painted = CleanBand(page.colRange(0, w), light, glove, true);
    painted += CleanBand(page.colRange(page.cols - w, page.cols), light, glove, false);
    return painted;
}

}  // namespace pg::unfold
