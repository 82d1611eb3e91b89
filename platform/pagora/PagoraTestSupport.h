#pragma once
// Helpers of the library's tests: pictures written as files, log capture.
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/PictureDensity.h"
#include "platform/pagora/Pagora.h"

namespace pg::test {

// Writes img as a JPEG; dpi > 0 stores that resolution, 0 leaves the encoder's
// header (no resolution).
inline std::string WriteJpeg(const std::filesystem::path& dir, const std::string& name, const cv::Mat& img, int dpi = 0,
                             int quality = 92) {
    std::vector<std::uint8_t> bytes;
    cv::imencode(".jpg", img, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    if (dpi > 0) yp::base::SetPictureDpi(bytes, dpi);
    std::string path = (dir / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

inline int FileDpi(const std::string& path) {
    yp::base::PictureDensity d;
    return yp::base::ReadPictureFileDensity(path, &d) ? d.DpiOrDefault() : -1;
}

// Collects the library's log lines while alive.
class LogCapture {
public:
    LogCapture() {
        PG_SetLogCallback(&LogCapture::Hook);
        Lines().clear();
    }
    ~LogCapture() { PG_SetLogCallback(nullptr); }
    static std::vector<std::string> Taken() {
        std::lock_guard lock(Mutex());
        return Lines();
    }

private:
    static void Hook(int, const char* line) {
        std::lock_guard lock(Mutex());
        Lines().push_back(line);
    }
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> v;
        return v;
    }
};

// Corner error of a detected quadrilateral against the truth, as a fraction
// of the page diagonal (the largest of the four).
template <typename A, typename B>
double CornerError(const A& found, const B& truth) {
    double diag = std::hypot(truth[2].x - truth[0].x, truth[2].y - truth[0].y);
    double worst = 0;
    for (int i = 0; i < 4; ++i)
        worst = std::max(worst, double(std::hypot(found[i].x - truth[i].x, found[i].y - truth[i].y)));
    return worst / diag;
}

}  // namespace pg::test
