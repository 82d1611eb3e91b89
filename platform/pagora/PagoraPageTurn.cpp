// Page-turn watch on preview frames: something moves, the scene settles, and
// either a page swept across or the settled page differs from the page before
// the movement (skin-coloured changes, i.e. a resting hand, and global light
// changes do not count).
#include <opencv2/imgproc.hpp>

#include <memory>
#include <mutex>

#include "platform/pagora/PageTurn.h"
#include "platform/pagora/PagoraInternal.h"

namespace pg {

namespace {
constexpr int kWidth = 160;      // motion is watched at this width
constexpr int kFineWidth = 320;  // settled pages are compared at this width
constexpr int kSettleFrames = 3;
constexpr float kMotionStart = 0.01f;  // fraction of pixels moving
constexpr float kMotionStill = 0.004f;
constexpr float kSweep = 0.06f;       // peak motion of a page sweeping across
constexpr float kTurnChange = 0.02f;  // settled page changed this much: turned
}  // namespace

void PageTurnWatcher::Reduce(const cv::Mat& bgr, int width, cv::Mat& grey, cv::Mat* skin) {
    int h = std::max(1, int(std::lround(double(bgr.rows) * width / bgr.cols)));
    cv::resize(bgr, m_small, cv::Size(width, h), 0, 0, cv::INTER_AREA);
    cv::Mat g8;
    cv::cvtColor(m_small, g8, cv::COLOR_BGR2GRAY);
    double mean = std::max(1.0, cv::mean(g8)[0]);
    g8.convertTo(grey, CV_32F, 128.0 / mean);  // light level cancelled
    if (skin) {
        cv::cvtColor(m_small, m_ycc, cv::COLOR_BGR2YCrCb);
        cv::inRange(m_ycc, cv::Scalar(50, 135, 80), cv::Scalar(255, 180, 130), *skin);
    }
}

float PageTurnWatcher::Changed(const cv::Mat& a, const cv::Mat& b, float threshold, const cv::Mat& ignore) {
    cv::absdiff(a, b, m_diff);
    cv::Mat changed = m_diff > threshold;
    if (!ignore.empty()) changed.setTo(0, ignore);
    return float(cv::countNonZero(changed)) / float(changed.total());
}

void PageTurnWatcher::Init(const cv::Mat& bgr) {
    Reduce(bgr, kWidth, m_previous, nullptr);
    Reduce(bgr, kFineWidth, m_reference, nullptr);
    m_size = bgr.size();
    m_moving = false;
    m_still = 0;
    m_ready = true;
}

int PageTurnWatcher::Update(const cv::Mat& bgr) {
    if (!m_ready) return PG_ERR_NOT_INITIALIZED;
    if (bgr.size() != m_size) {
        Init(bgr);
        return 0;
    }
    Reduce(bgr, kWidth, m_current, &m_handSmall);
    float motion = Changed(m_current, m_previous, 25.f, cv::Mat());
    // What moves besides skin: a page sweeping across, not a large hand.
    cv::dilate(m_handSmall, m_handSmall, cv::Mat());
    float sweep = Changed(m_current, m_previous, 25.f, m_handSmall);
    std::swap(m_current, m_previous);  // m_previous = this frame
    if (!m_moving) {
        if (motion > kMotionStart) {
            m_moving = true;
            m_still = 0;
            m_peak = sweep;
        }
        return 0;
    }
    m_peak = std::max(m_peak, sweep);
    m_still = motion < kMotionStill ? m_still + 1 : 0;
    if (m_still < kSettleFrames) return 0;
    m_moving = false;
    cv::Mat fine, skinGrown;
    Reduce(bgr, kFineWidth, fine, &m_skin);
    cv::dilate(m_skin, skinGrown, cv::Mat(), cv::Point(-1, -1), 3);
    float change = Changed(fine, m_reference, 24.f, skinGrown);
    // A page sweeping across counts even when the new page looks much like
    // the old one; smaller movements count when the page visibly changed.
    if (m_peak >= kSweep || change > kTurnChange) {
        m_reference = fine;
        return 1;
    }
    return 0;
}

namespace {

struct SharedWatcher {
    std::mutex lock;
    std::unique_ptr<PageTurnWatcher> watcher;
};

SharedWatcher& Shared() {
    static SharedWatcher s;
    return s;
}

}  // namespace
}  // namespace pg

using namespace pg;

int PG_PageTurningDetectFromData_Init(const unsigned char* pixels, int width, int height, int /*mode*/,
                                      int /*reserved1*/, int /*reserved2*/) {
    int rc = CheckPixels(pixels, width, height);
    if (rc != PG_OK) {
        PG_LOG_ERROR("bad frame for page-turn watch (%d x %d)", width, height);
        return rc;
    }
    try {
        SharedWatcher& s = Shared();
        std::lock_guard lock(s.lock);
        if (!s.watcher) s.watcher = std::make_unique<PageTurnWatcher>();
        s.watcher->Init(WrapPixels(pixels, width, height));
        return PG_OK;
    } catch (const cv::Exception& e) {
        PG_LOG_ERROR("page-turn init failed: %s", e.what());
        return PG_ERR_MODEL;
    } catch (const std::bad_alloc&) {
        return PG_ERR_NO_MEMORY;
    }
}

int PG_PageTurningDetectFromData_Update(const unsigned char* pixels, int width, int height, int /*reserved1*/,
                                        int /*reserved2*/) {
    int rc = CheckPixels(pixels, width, height);
    if (rc != PG_OK) return rc == PG_ERR_PARAM ? PG_ERR_EMPTY_IMAGE : rc;
    try {
        SharedWatcher& s = Shared();
        std::lock_guard lock(s.lock);
        if (!s.watcher) return PG_ERR_NOT_INITIALIZED;
        return s.watcher->Update(WrapPixels(pixels, width, height));
    } catch (const cv::Exception& e) {
        PG_LOG_ERROR("page-turn update failed: %s", e.what());
        return PG_ERR_MODEL;
    } catch (const std::bad_alloc&) {
        return PG_ERR_NO_MEMORY;
    }
}

int PG_ReleaseLaserConfig() {
    SharedWatcher& s = Shared();
    std::lock_guard lock(s.lock);
    s.watcher.reset();
    return PG_OK;
}
